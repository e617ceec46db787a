#include "widgets/buttons/k_expandable_fab_class.h"

#include "widgets/style/material_icons.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <cmath>

#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"

namespace k_expandable_fab_detail {
// A small round button with one icon.
class RoundIconButton : public QToolButton {
public:
    RoundIconButton(char16_t icon, QColor fill, QColor fg, int size, QWidget *parent)
        : QToolButton(parent), m_icon(icon), m_fill(fill), m_fg(fg) {
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(MaterialIcons::spokenName(icon));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(r.translated(0, 1.5));
        p.setBrush(m_fill);
        p.drawEllipse(r);
        KitIcons::paint(p, r, m_icon, m_fg, 22);
    }

private:
    char16_t m_icon;
    QColor m_fill, m_fg;
};
} // namespace k_expandable_fab_detail

KExpandableFabClass::KExpandableFabClass(double distance, QList<QWidget *> children, QWidget *parent)
    : QWidget(parent), m_distance(distance), m_children(std::move(children)) {
    using k_expandable_fab_detail::RoundIconButton;
    // Stacked bottom to top: the close button, the fanned children, the open button.
    m_closeBtn = new RoundIconButton(0xe5cd, Qt::white, KitColors::primary, 40, this);
    m_closeBtn->setObjectName("fabClose");
    m_closeBtn->setAccessibleName(QStringLiteral("Close menu"));
    connect(m_closeBtn, &QAbstractButton::clicked, this, &KExpandableFabClass::toggle);
    for (QWidget *c : m_children) {
        c->setParent(this);
        auto *eff = new QGraphicsOpacityEffect(c);
        eff->setOpacity(0);
        c->setGraphicsEffect(eff);
        c->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_effects.append(eff);
    }
    m_openBtn = new RoundIconButton(0xe9bd, KitColors::primary, Qt::white, 40, this);
    m_openBtn->setObjectName("fabOpen");
    m_openFocus = m_openBtn->focusPolicy();
    m_openBtn->setAccessibleName(QStringLiteral("Open menu"));
    m_openEffect = new QGraphicsOpacityEffect(m_openBtn);
    m_openEffect->setOpacity(1);
    m_openBtn->setGraphicsEffect(m_openEffect);
    connect(m_openBtn, &QAbstractButton::clicked, this, &KExpandableFabClass::toggle);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(250);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    setMinimumSize(110, 110);
    layoutChildren();
}

double KExpandableFabClass::directionOf(int i) const {
    const int n = int(m_children.size());
    return n <= 1 ? 0.0 : i * 90.0 / (n - 1);
}

QPointF KExpandableFabClass::fanOffset(int i) const {
    const double rad = directionOf(i) * M_PI / 180.0;
    return {m_distance * std::cos(rad), m_distance * std::sin(rad)};
}

void KExpandableFabClass::toggle() {
    // Opened or closed from the keyboard (the focus on one of the fan's buttons), the focus goes
    // with it: to the first action fanned out, and back to the open button, so it is neither left
    // on the faded open button, with the actions behind it in the Tab order, nor dropped with the
    // close button as it hides. The window's own keyboard is asked, so this holds too when another
    // window is the active one (a screen reader's press).
    const bool keyboard = isAncestorOf(window()->focusWidget());
    m_open = !m_open;
    layoutChildren(); // opened, the actions are there at once
    if (keyboard) {
        QWidget *to = m_openBtn;
        if (m_open)
            for (QWidget *c : m_children)
                if (c->focusPolicy() & Qt::TabFocus) {
                    to = c;
                    break;
                }
        to->setFocus(Qt::TabFocusReason);
    }
    // Standard easing forward, ease-out-quad back.
    QEasingCurve forward(QEasingCurve::BezierSpline);
    forward.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    m_anim->stop();
    m_anim->setEasingCurve(m_open ? forward : QEasingCurve(QEasingCurve::OutQuad));
    m_anim->setStartValue(m_progress);
    m_anim->setEndValue(m_open ? 1.0 : 0.0);
    m_anim->start();
}

void KExpandableFabClass::setProgress(double p) {
    m_progress = p;
    layoutChildren();
}

void KExpandableFabClass::resizeEvent(QResizeEvent *) { layoutChildren(); }

void KExpandableFabClass::keyPressEvent(QKeyEvent *e) {
    // Escape closes an open fan, as its close button does.
    if (e->key() == Qt::Key_Escape && m_open) {
        toggle();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void KExpandableFabClass::layoutChildren() {
    const int w = width();
    // Close button centred in a 50 x 56 area at the corner.
    m_closeBtn->move(w - 50 + (50 - m_closeBtn->width()) / 2, (56 - m_closeBtn->height()) / 2);
    m_closeBtn->setVisible(m_open || m_progress > 0);
    for (int i = 0; i < m_children.size(); ++i) {
        QWidget *c = m_children[i];
        const QSize s = c->sizeHint().isValid() ? c->sizeHint() : c->size();
        c->resize(s);
        const QPointF off = fanOffset(i) * m_progress;
        c->move(int(w - (off.x() + 4) - s.width()), int(off.y() + 4));
        m_effects[i]->setOpacity(m_progress);
        c->setAttribute(Qt::WA_TransparentForMouseEvents, m_progress < 1.0);
        // Closed, the buttons are gone: not reached with Tab, not listed by a screen reader.
        c->setVisible(m_open || m_progress > 0);
    }
    // The open button shrinks to 70 % and fades as the fan opens.
    const double scale = 1.0 - 0.3 * qMin(1.0, m_progress * 2);
    const int size = qRound(40 * scale);
    m_openBtn->setFixedSize(size, size);
    m_openBtn->move(w - 45 - size / 2 + 0, 28 - size / 2);
    m_openEffect->setOpacity(m_progress <= 0.25 ? 1.0 : qMax(0.0, 1.0 - (m_progress - 0.25) / 0.75));
    m_openBtn->setAttribute(Qt::WA_TransparentForMouseEvents, m_open);
    // Open, it has faded away: Tab passes it by (from the last action on to what follows the fan).
    m_openBtn->setFocusPolicy(m_open ? Qt::NoFocus : m_openFocus);
    m_openBtn->raise();
}
