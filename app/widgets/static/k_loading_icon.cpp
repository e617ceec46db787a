#include "widgets/static/k_loading_icon.h"

#include "widgets/kit_accessibility.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "widgets/style/app_style.h"

namespace k_loading_icon_detail {
constexpr int kCycleMs = 1400;
constexpr int kSize = 50;
} // namespace k_loading_icon_detail

KLoadingIcon::KLoadingIcon(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kLoadingIcon"));
    // Painted: read as a progress bar named "Loading".
    KitAccessibility::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(QStringLiteral("Loading"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(boxHeight());
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

int KLoadingIcon::boxHeight() const {
    if (const QWidget *w = window(); w && w != this && w->height() > 0)
        return w->height() / 2;
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return s->availableGeometry().height() / 2;
    return 200;
}

QSize KLoadingIcon::sizeHint() const { return {k_loading_icon_detail::kSize, boxHeight()}; }

bool KLoadingIcon::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        setFixedHeight(boxHeight());
    return QWidget::event(e);
}

void KLoadingIcon::showEvent(QShowEvent *) {
    m_elapsed.start();
    m_timer.start();
}

void KLoadingIcon::hideEvent(QHideEvent *) { m_timer.stop(); }

void KLoadingIcon::paintEvent(QPaintEvent *) {
    using namespace k_loading_icon_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::green);
    const qreal dot = kSize / 5.0;
    const qreal gap = (kSize - 3 * dot) / 2.0;
    const qreal left = (width() - kSize) / 2.0;
    const qreal baseY = height() / 2.0 + dot / 2;
    const qint64 t = m_elapsed.isValid() ? m_elapsed.elapsed() % kCycleMs : 0;
    for (int i = 0; i < 3; ++i) {
        const double phase = std::fmod(double(t) / kCycleMs - i * 0.16 + 1.0, 1.0);
        const double lift = phase < 0.4 ? std::sin(phase / 0.4 * M_PI) : 0.0;
        const QPointF c(left + dot / 2 + i * (dot + gap), baseY - dot / 2 - lift * dot * 1.2);
        p.drawEllipse(c, dot / 2, dot / 2);
    }
}
