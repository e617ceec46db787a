/*
 * Draws flat scroll bars and shaded tool buttons in place of Fusion's, and adjusts the hint and
 * selection colours of the palette. ensureInstalled wraps the running style by name, and the
 * constructor notes whether the base is Fusion. Both draw methods test that flag and hand what
 * they do not draw to the base, while the palette step applies over whatever base there is. Scroll
 * bar geometry still comes from subControlRect, so the parts are painted where the base expects
 * the pointer.
 */
#include "widgets/style/widget_style.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>
#include <QStyleOptionSlider>
#include <algorithm>

#include "widgets/style/app_style.h"

namespace widget_style_detail {
// A small chevron pointing along the bar, in the middle of `r`.
void drawArrow(QPainter *p, const QRect &r, Qt::ArrowType dir, const QColor &color) {
    // Leaves out an arrow with no room to be legible, which also covers an empty rectangle.
    if (r.width() < 6 || r.height() < 6)
        return;
    const QPointF c = QRectF(r).center();
    // Half the triangle's base, and also its height: a 16-pixel button gives 3.2, so the arrow is
    // 6.4 across and 3.2 from base to tip.
    const qreal a = std::min(r.width(), r.height()) * 0.2;
    QPolygonF tri;
    switch (dir) {
    case Qt::UpArrow: tri << QPointF(c.x() - a, c.y() + a / 2) << QPointF(c.x() + a, c.y() + a / 2) << QPointF(c.x(), c.y() - a / 2); break;
    case Qt::DownArrow: tri << QPointF(c.x() - a, c.y() - a / 2) << QPointF(c.x() + a, c.y() - a / 2) << QPointF(c.x(), c.y() + a / 2); break;
    case Qt::LeftArrow: tri << QPointF(c.x() + a / 2, c.y() - a) << QPointF(c.x() + a / 2, c.y() + a) << QPointF(c.x() - a / 2, c.y()); break;
    // Takes the right arrow, and whatever other value is passed.
    default: tri << QPointF(c.x() - a / 2, c.y() - a) << QPointF(c.x() - a / 2, c.y() + a) << QPointF(c.x() + a / 2, c.y()); break;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawPolygon(tri);
}
} // namespace widget_style_detail

// Asks the base for its name instead of trusting baseKey, since Qt picks the style itself when the
// key is empty or unknown. The answer is kept from construction, so it holds as long as the base
// is not exchanged.
WidgetStyle::WidgetStyle(const QString &baseKey)
    : QProxyStyle(baseKey), m_overFusion(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

void WidgetStyle::polish(QPalette &palette) {
    // The base goes first, so that it cannot overwrite the colours set below. The Disabled group
    // keeps what the base gave it.
    QProxyStyle::polish(palette);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Judged by the field's own background, so a dark theme gets a light grey hint and a light
        // one the dark grey.
        const bool lightField = palette.color(group, QPalette::Base).lightnessF() > 0.5;
        palette.setColor(group, QPalette::PlaceholderText, lightField ? KitColors::mutedText : QColor(0xBB, 0xBB, 0xBB));
        // The selection highlight is darkened until its light text reads (Fusion's read at 3.7:1);
        // a dark theme's dark text on a light highlight is left alone.
        const QColor text = palette.color(group, QPalette::HighlightedText);
        const QColor fill = palette.color(group, QPalette::Highlight);
        if (text.lightnessF() > fill.lightnessF())
            palette.setColor(group, QPalette::Highlight, KitColors::darkenedToRead(fill, text));
    }
}

void WidgetStyle::ensureInstalled() {
    // Does nothing before the application exists, and a repeated call finds the style already in
    // place.
    if (!qApp || qobject_cast<WidgetStyle *>(QApplication::style()))
        return;
    // The proxy gets a base of its own, made from the name: setStyle takes ownership of the new
    // style and may delete the old one, so the running object must not be wrapped.
    QApplication::setStyle(new WidgetStyle(QApplication::style()->name()));
}

void WidgetStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    // The cast yields null when the option is not a slider's, and the base then draws the control.
    if (!m_overFusion || control != CC_ScrollBar || !bar || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    using namespace widget_style_detail;
    // Solid fills only: the groove, the handle where the base style puts it (so it is pressed and
    // dragged where it is drawn) and two small arrows in its step buttons.
    const bool enabled = bar->state & State_Enabled;
    const bool vertical = bar->orientation == Qt::Vertical;
    // Paired with the restore at the end, so the antialiasing, pen and brush set here do not leak
    // into the caller's painting.
    painter->save();
    painter->fillRect(bar->rect, QColor(0xF1, 0xF1, 0xF1));
    const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    // With an empty range there is nothing to scroll, so only the groove and arrows appear.
    if (bar->maximum > bar->minimum && slider.isValid()) {
        const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
        const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
        // The order decides: disabled outranks the rest, and pressed comes before hovered because
        // the pointer is usually over a handle being dragged.
        const QColor handle = !enabled  ? QColor(0xE0, 0xE0, 0xE0) // still shows where the view is
                              : pressed ? QColor(0x75, 0x75, 0x75)
                              : hovered ? QColor(0x9E, 0x9E, 0x9E)
                                        : QColor(0xBD, 0xBD, 0xBD);
        // A fifth of the bar's thickness stays free on each side, at least 2 pixels: a 16-pixel
        // bar has an inset of 3 and a handle 10 across, an 8-pixel bar an inset of 2 and a handle
        // 4 across.
        const int inset = std::max(2, (vertical ? slider.width() : slider.height()) / 5);
        painter->fillRect(vertical ? slider.adjusted(inset, 1, -inset, -1) : slider.adjusted(1, inset, -1, -inset), handle);
    }
    const QColor arrow = enabled ? QColor(0x75, 0x75, 0x75) : QColor(0xBD, 0xBD, 0xBD);
    // Switched on only after the rectangles, for the arrows' slanted edges.
    painter->setRenderHint(QPainter::Antialiasing);
    drawArrow(painter, subControlRect(control, bar, SC_ScrollBarSubLine, widget), vertical ? Qt::UpArrow : Qt::LeftArrow, arrow);
    drawArrow(painter, subControlRect(control, bar, SC_ScrollBarAddLine, widget), vertical ? Qt::DownArrow : Qt::RightArrow, arrow);
    painter->restore();
}

void WidgetStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const {
    // Tool buttons without auto-raise keep the base's panel. The option's state is read only once
    // the element is known to be a tool button's panel.
    if (!m_overFusion || element != PE_PanelButtonTool || !(option->state & State_AutoRaise)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // State_On counts as pressed, so a checked button keeps its shade when the pointer leaves; an
    // unchecked one at rest paints nothing and shows its background.
    const bool down = option->state & (State_Sunken | State_On);
    if (!down && !(option->state & State_MouseOver))
        return;
    // Black at low opacity darkens a white background and a coloured bar alike, and keeps a white
    // icon readable on either.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Over white, alpha 28 leaves a grey of 227 and alpha 56 one of 199, so pressing shows as a
    // second, darker step after hovering.
    painter->setBrush(QColor(0, 0, 0, down ? 56 : 28));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->restore();
}
