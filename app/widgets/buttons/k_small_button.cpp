#include "widgets/buttons/k_small_button.h"
#include "widgets/kit_keyboard.h"

#include <QPainter>

KSmallButton::KSmallButton(const QString &text, std::function<void()> onTap, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected) {
    KitKeyboard::ensureInstalled();
    setText(text);
    setCheckable(true);
    setAutoExclusive(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void KSmallButton::setSelected(bool s) {
    m_selected = s;
    if (!s && isChecked()) {
        // The checked button of a row refuses to be unchecked: the owner may select none.
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
    } else {
        setChecked(s);
    }
    update();
}

QFont KSmallButton::labelFont() const {
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QSize KSmallButton::sizeHint() const {
    const QFontMetrics fm(labelFont());
    return {fm.horizontalAdvance(text()) + 24, fm.height() + 4 + 10 + 24};
}

void KSmallButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
    const QFontMetrics fm(labelFont());
    p.setFont(labelFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), fm.height()), Qt::AlignCenter, text());
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(inner.center().x() - 5, inner.bottom() - 10, 10, 10));
    }
}
