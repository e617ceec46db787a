/*
 * The parts draw themselves with QPainter from values kept in the widget, so a new colour needs a
 * repaint and no style sheet. The glyph label first paints its background and glyph, then lets
 * QLabel draw the text inside contents margins that updateMargins has widened to clear the glyph.
 * The badge reuses that label with the icon as its text, while the box and the tile replace their
 * base class's painting altogether.
 */
#include "news_card_parts.h"

#include <QPainter>

#include "widgets/style/material_icons.h"

namespace news_card_parts_detail {
constexpr int kGlyphGap = 4;
}

NewsGlyphLabel::NewsGlyphLabel(char16_t glyph, int glyphSize, const QColor &glyphColor, const QString &text, QWidget *parent)
    : QLabel(text, parent), m_glyph(glyph), m_glyphSize(glyphSize), m_glyphColor(glyphColor) {
    setTextFormat(Qt::PlainText);
    updateMargins();
}

void NewsGlyphLabel::setBackground(const QColor &color, int radius, const QMargins &padding) {
    m_background = color;
    m_radius = radius;
    m_padding = padding;
    updateMargins();
    update();
}

void NewsGlyphLabel::updateMargins() {
    // The padding is kept apart from the contents margins, so a second call starts from the plain
    // padding and does not add the glyph's room twice. With a left padding of 8 and a glyph of 16
    // the text starts at 8 + 16 + 4 = 28.
    QMargins m = m_padding;
    if (m_glyph)
        m.setLeft(m.left() + m_glyphSize + news_card_parts_detail::kGlyphGap);
    setContentsMargins(m);
    if (m_glyph)
        setMinimumHeight(m_glyphSize + m_padding.top() + m_padding.bottom());
}

void NewsGlyphLabel::paintEvent(QPaintEvent *e) {
    if (m_background.isValid() || m_glyph) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_background.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_background);
            p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        }
        if (m_glyph) {
            p.setFont(MaterialIcons::font(m_glyphSize));
            p.setPen(m_glyphColor);
            const QRect box(m_padding.left(), (height() - m_glyphSize) / 2, m_glyphSize, m_glyphSize);
            p.drawText(box, Qt::AlignCenter, MaterialIcons::glyph(m_glyph));
        }
    }
    QLabel::paintEvent(e);
}

NewsGlyphLabel *newsGlyphBadge(const char *icon, int size, const QColor &color, const QColor &background, int radius,
                               QWidget *parent) {
    // A glyph of 0 switches off the label's own glyph painting and margin; the icon is the text
    // itself, in the icon font set next.
    auto *l = new NewsGlyphLabel(0, 0, {}, MaterialIcons::glyph(MaterialIcons::byName(QString::fromLatin1(icon))), parent);
    l->setFont(MaterialIcons::font(size));
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setBackground(background, radius);
    return l;
}

NewsRoundedBox::NewsRoundedBox(const QColor &background, int radius, QWidget *parent)
    : QFrame(parent), m_background(background), m_radius(radius) {}

void NewsRoundedBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

NewsTileButton::NewsTileButton(const QString &accessibleName, QWidget *parent) : QPushButton(parent) {
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // A tile fills its grid cell; a push button would otherwise keep the height of its contents.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NewsTileButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focus = hasFocus();
    const qreal pen = focus ? 2 : 1;
    p.setPen(QPen(focus ? QColor(0x32, 0x79, 0xB6) : QColor(0xDD, 0xDD, 0xDD), pen));
    p.setBrush(Qt::white);
    // Half the pen's width comes off each side (0.5 or 1 pixel), because a stroke is centred on
    // its path and its outer half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 8, 8);
}
