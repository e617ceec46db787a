#include "widgets/static/loading_indicator.h"

#include "widgets/kit_accessibility.h"

#include <QPainter>
#include <algorithm>

#include "widgets/style/app_style.h"

LoadingIndicator::LoadingIndicator(int size, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(KitColors::primary) {
    setFixedSize(size, size);
    // Painted: read as a progress bar named "Loading".
    KitAccessibility::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(QStringLiteral("Loading"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

LoadingIndicator *LoadingIndicator::forPage(const QString &objectName, const QString &spokenText, QWidget *parent) {
    auto *ring = new LoadingIndicator(36, parent);
    ring->setStroke(4);
    ring->setObjectName(objectName);
    ring->setAccessibleName(spokenText);
    return ring;
}

void LoadingIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_stroke / 2 + 1;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_track.alpha() > 0) {
        p.setPen(QPen(m_track, m_stroke));
        p.drawEllipse(r);
    }
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (m_progress) {
        p.drawArc(r, 90 * 16, -qRound(*m_progress * 360 * 16)); // from the top, clockwise
        return;
    }
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void LoadingIndicator::setProgress(std::optional<qreal> fraction) {
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == m_progress)
        return;
    m_progress = fraction;
    // A ring filled to its share stands still.
    if (m_progress)
        m_timer.stop();
    else if (isVisible())
        m_timer.start();
    update();
}

void LoadingIndicator::showEvent(QShowEvent *) {
    if (!m_progress)
        m_timer.start();
}
void LoadingIndicator::hideEvent(QHideEvent *) { m_timer.stop(); }
