#include "widgets/buttons/k_outlined_button.h"

#include <QPainter>

#include "widgets/style/app_style.h"
#include "widgets/kit_keyboard.h"

KOutlinedButton::KOutlinedButton(const QString &text, std::function<void()> onTap, bool disabled, QColor color,
                                 QWidget *parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)), m_disabled(disabled), m_color(color) {
    KitKeyboard::ensureInstalled();
    setText(text);
    setFixedHeight(45 + kTextPadding.top() + kTextPadding.bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_disabled && m_onTap) {
            auto f = m_onTap;
            f();
        }
    });
}

QColor KOutlinedButton::fillColor() const {
    if (m_color.isValid())
        return m_color;
    return m_disabled ? QColor(Qt::white) : KitColors::withAlpha(QColor::fromRgba(0xFF9E9E9E), 0.3);
}

void KOutlinedButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).marginsRemoved(kTextPadding.toMarginsF());
    p.setPen(m_disabled ? QPen(KitColors::withAlpha(Qt::black, 0.54), 0.5) : Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(box, 6, 6);
    KTextStyle st = kTextFieldStyle();
    st.family = AppFonts::poppinsFamily();
    p.setFont(st.font());
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, QFontMetrics(st.font()).elidedText(text(), Qt::ElideRight, int(box.width()) - 8));
}
