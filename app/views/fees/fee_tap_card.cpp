#include "views/fees/fee_tap_card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <utility>

#include "widgets/kit_accessibility.h"

FeeTapCard::FeeTapCard(const QString &accessibleName, QWidget *parent) : QFrame(parent) {
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setContentsMargins(0, 0, 0, 0);
    KitAccessibility::setPressable(this, [this] { tap(); });
}

void FeeTapCard::setBorder(const QColor &color, int width) {
    m_border = color;
    m_borderWidth = width;
    update();
}

void FeeTapCard::setElevated(bool on) {
    m_elevated = on;
    update();
}

void FeeTapCard::tap() {
    const auto handler = onTap;
    if (handler)
        handler();
}

void FeeTapCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && std::exchange(m_doubleClicked, false)) {
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        tap();
        e->accept();
        return;
    }
    QFrame::mouseReleaseEvent(e);
}

// Qt takes the second press of a double click for a press of its own, and its release tapped the
// card again: the page it opens (a plan, the custom request, an invoice's plans) was pushed twice.
// The first click has already tapped it.
void FeeTapCard::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        m_doubleClicked = true;
        e->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(e);
}

void FeeTapCard::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        tap();
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

void FeeTapCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, m_elevated ? -4 : -2.5);
    // A soft shadow, deeper when raised.
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, m_elevated ? 3 : 1.5), 12, 12);
    p.fillPath(shadow, QColor(15, 23, 42, m_elevated ? 40 : 22));
    QPainterPath card;
    card.addRoundedRect(box, 12, 12);
    p.fillPath(card, hasFocus() ? QColor(0xF8, 0xFB, 0xFF) : QColor(Qt::white));
    if (m_borderWidth > 0) {
        p.setPen(QPen(m_border, m_borderWidth));
        p.drawPath(card);
    }
    if (hasFocus()) {
        // The keyboard's place, in a ring of its own inside any border: on a bordered card (the
        // chosen fee, the start date) only the faint fill told it, and a pale ring on the others.
        const qreal inset = m_borderWidth > 0 ? m_borderWidth + 2.0 : 1.0;
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), 12 - inset / 2, 12 - inset / 2);
        p.setPen(QPen(QColor(0x1D, 0x4E, 0xD8), 2));
        p.drawPath(ring);
    }
}
