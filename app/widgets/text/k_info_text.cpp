#include "widgets/text/k_info_text.h"

#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/kit_text.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace k_info_text_detail {
constexpr int kMinHeight = 48;
} // namespace k_info_text_detail

KInfoText::KInfoText(const QString &text, KInfoTextOptions options, QWidget *parent)
    : QWidget(parent), m_text(text), m_o(std::move(options)) {
    KitAccessibility::ensureInstalled();
    setFont(effectiveStyle().font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (m_o.onTap) {
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab and pressed with Enter or Space, like a link; read as its text without
        // the arrow.
        setFocusPolicy(Qt::TabFocus);
        KitKeyboard::ensureInstalled();
        KitAccessibility::setPressable(this, [this] {
            auto action = m_o.onTap; // the action may delete this text
            action();
        }, QAccessible::Link);
    } else {
        // Without an action the text lets taps through to what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        KitAccessibility::setRole(this, QAccessible::StaticText);
    }
    setAccessibleName(m_text);
}

QString KInfoText::shownText() const { return m_o.onTap ? m_text + QStringLiteral(" >") : m_text; }

void KInfoText::setText(const QString &text) {
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

KTextStyle KInfoText::effectiveStyle() const {
    if (m_o.style)
        return *m_o.style;
    KTextStyle s = kInfoText();
    s.color = m_o.color;
    s.weight = m_o.fontWeight;
    return s;
}

Qt::Alignment KInfoText::textAlignment() const {
    const bool centreLeft = (m_o.alignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft &&
                            (m_o.alignment & Qt::AlignVertical_Mask) == Qt::AlignVCenter;
    return centreLeft ? Qt::AlignLeft : Qt::AlignHCenter;
}

QStringList KInfoText::layoutLines(int width) const {
    // A line break in the text starts a new line: the layout takes only the line separator as one,
    // and a plain '\n' left in a line was drawn as further lines over the lines below it.
    QString text = shownText();
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator)).replace(QLatin1Char('\n'), QChar::LineSeparator);
    return KitText::linesWithin(text, font(), width, m_o.maxLines);
}

QStringList KInfoText::visibleLines() const { return layoutLines(std::max(1, width())); }

QSize KInfoText::sizeHint() const {
    const QFontMetricsF fm(font());
    const int w = int(std::ceil(fm.horizontalAdvance(shownText()))) + 2;
    return {w, std::max(k_info_text_detail::kMinHeight, int(std::ceil(fm.lineSpacing())))};
}

QSize KInfoText::minimumSizeHint() const { return {0, k_info_text_detail::kMinHeight}; }

int KInfoText::heightForWidth(int w) const {
    const QFontMetricsF fm(font());
    const int lines = std::max<qsizetype>(1, layoutLines(w).size());
    return std::max(k_info_text_detail::kMinHeight, int(std::ceil(lines * fm.lineSpacing())) + 4);
}

void KInfoText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_pressed) {
        p.fillRect(rect(), QColor(0, 0, 0, 20));
    }
    const KTextStyle s = effectiveStyle();
    p.setFont(font());
    p.setPen(s.color.isValid() ? s.color : palette().color(QPalette::WindowText));
    const QFontMetricsF fm(font());
    const QStringList lines = visibleLines();
    const qreal blockH = lines.size() * fm.lineSpacing();
    qreal y = 0;
    const auto v = m_o.alignment & Qt::AlignVertical_Mask;
    if (v == Qt::AlignBottom)
        y = height() - blockH;
    else if (v != Qt::AlignTop)
        y = (height() - blockH) / 2;
    const Qt::Alignment h = textAlignment();
    for (const QString &l : lines) {
        p.drawText(QRectF(0, y, width(), fm.lineSpacing()), h | Qt::AlignVCenter, l);
        y += fm.lineSpacing();
    }
}

void KInfoText::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void KInfoText::mouseReleaseEvent(QMouseEvent *e) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_o.onTap)
        m_o.onTap();
}

void KInfoText::keyPressEvent(QKeyEvent *e) {
    const int k = e->key();
    if (m_o.onTap && !e->isAutoRepeat() && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
        auto action = m_o.onTap; // the action may delete this text
        action();
        return;
    }
    QWidget::keyPressEvent(e);
}

void KInfoText::leaveEvent(QEvent *) {
    m_pressed = false;
    update();
}
