#include "widgets/buttons/k_floating_action_button.h"

#include "widgets/style/material_icons.h"

#include <QPainter>

#include "widgets/buttons/k_button.h"
#include "widgets/kit_env.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"

KFloatingActionButton::KFloatingActionButton(const QString &label, char16_t icon, QColor color,
                                             std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_color(color) {
    KitKeyboard::ensureInstalled();
    setText(label);
    if (label.isEmpty())
        setAccessibleName(MaterialIcons::spokenName(icon)); // an icon only: read by the icon's name
    setCursor(Qt::PointingHandCursor);
    if (KButton::keepsTrueColours(m_color))
        SafeImage::guard(this);
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

QSize KFloatingActionButton::sizeHint() const {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return {QFontMetrics(f).horizontalAdvance(text()) + 24 + 24 + 12 + 8, 56};
}

void KFloatingActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawRoundedRect(box.translated(0, 2), 16, 16);
    p.setBrush(m_color);
    p.drawRoundedRect(box, 16, 16);
    KitIcons::paint(p, QRectF(box.left() + 16, box.center().y() - 12, 24, 24), m_icon, Qt::white, 24);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box.adjusted(16 + 24 + 12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}
