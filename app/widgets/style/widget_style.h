#pragma once
// The program's widget style: the platform's own, with flat scroll bars over Fusion. Fusion's bars
// are gradients and lines, which Qt's raster painter hands to a thread pool past about 96 lines and
// waits for: a list that grows page by page repaints its bar with every page (a 740-pixel bar:
// ~0.2-0.3 ms a paint, against ~0.03 ms for solid fills). The flat bar is a light groove, a grey
// handle (darker under the pointer and while dragged) and two small arrows, where Fusion places
// them, so pressing and dragging work as before.
// Over Fusion too, a flat (auto-raise) tool button under the pointer or pressed gets a see-through
// dark shade instead of Fusion's near-white raised panel, which hid the white icons of the
// buttons on coloured bars (a conversation's back button) as soon as the pointer reached them.
// A field's hint (its placeholder) is drawn in a grey that reads on the field, not in Qt's text
// colour at half strength (about 4:1 on white).
#include <QProxyStyle>

class WidgetStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that name (the platform's, or one asked for with -style); empty: the default.
    explicit WidgetStyle(const QString &baseKey = {});
    // Installs the style for the whole program once, before any screen is built (an existing
    // window is polished again). Needs the QApplication.
    static void ensureInstalled();

    using QProxyStyle::polish;
    void polish(QPalette &palette) override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    bool m_overFusion = false;
};
