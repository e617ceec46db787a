#include "widgets/buttons/button_ring.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTimer>

#include "widgets/kit_accessibility.h"

namespace button_ring_detail {
// Held by the button while it turns; gives the button its icon back when it goes.
class Turner : public QTimer {
public:
    Turner(QAbstractButton *button, const QColor &color) : QTimer(button), m_button(button), m_color(color), m_icon(button->icon()) {
        setObjectName(QStringLiteral("buttonRing"));
        setInterval(60);
        connect(this, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            paint();
        });
        paint();
        start();
    }
    void restore() { m_button->setIcon(m_icon); }

private:
    // Three quarters of a ring at the button's icon size.
    void paint() {
        const QSize side = m_button->iconSize();
        const qreal dpr = m_button->devicePixelRatioF();
        QPixmap pm(side * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_color, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const qreal d = qMin(side.width(), side.height()) - 4;
        p.drawArc(QRectF((side.width() - d) / 2, (side.height() - d) / 2, d, d), -m_angle * 16, 270 * 16);
        p.end();
        QIcon icon;
        // The same ring whether the button is on or off (a turning button is usually off).
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Disabled);
        m_button->setIcon(icon);
    }

    QAbstractButton *m_button;
    QColor m_color;
    QIcon m_icon;
    int m_angle = 0;
};

Turner *turnerOf(const QAbstractButton *button) {
    return button ? button->findChild<Turner *>(QStringLiteral("buttonRing"), Qt::FindDirectChildrenOnly) : nullptr;
}
} // namespace button_ring_detail

void ButtonRing::setTurning(QAbstractButton *button, bool turning, const QColor &color) {
    using namespace button_ring_detail;
    if (!button)
        return;
    Turner *turner = turnerOf(button);
    if (turning && !turner) {
        new Turner(button, color);
    } else if (!turning && turner) {
        turner->stop();
        turner->restore();
        delete turner;
    }
    if (button->property(kTurningProperty).toBool() != turning) {
        // The sheet's rules for a turning button apply from now (or no longer).
        button->setProperty(kTurningProperty, turning);
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
    KitAccessibility::setBusy(button, turning);
}

bool ButtonRing::isTurning(const QAbstractButton *button) { return button_ring_detail::turnerOf(button) != nullptr; }
