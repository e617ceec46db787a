#include "widgets/buttons/safe_floating_action_button.h"

#include "widgets/style/material_icons.h"

#include <QEvent>
#include <QPainter>

#include "widgets/kit_env.h"
#include "widgets/kit_keyboard.h"

SafeFloatingActionButton::SafeFloatingActionButton(char16_t icon, std::function<void()> onPressed,
                                                   QColor backgroundColor, QWidget *page)
    : QAbstractButton(page), m_icon(icon), m_color(backgroundColor) {
    KitKeyboard::ensureInstalled();
    setAccessibleName(MaterialIcons::spokenName(icon)); // an icon only: read by the icon's name
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    if (page)
        page->installEventFilter(this);
    place();
    raise();
}

bool SafeFloatingActionButton::eventFilter(QObject *o, QEvent *e) {
    if (o == parent() && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
        place();
    return QAbstractButton::eventFilter(o, e);
}

void SafeFloatingActionButton::place() {
    if (auto *p = parentWidget())
        move(p->width() - width() - 16, p->height() - height() - 20);
}

void SafeFloatingActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawEllipse(box.translated(0, 2));
    p.setBrush(m_color);
    p.drawEllipse(box);
    KitIcons::paint(p, box, m_icon, Qt::white, 24);
}
