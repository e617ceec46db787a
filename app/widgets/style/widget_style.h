#pragma once
// The program's widget style: the platform's own, with tall scroll bars painted a band at a time.
// Qt's raster painter hands any gradient or blended fill of more than about 96 lines to a thread
// pool and waits for it; for a 15-pixel-wide bar that costs several times the fill itself (a
// 900-pixel bar: ~0.55 ms a paint against ~0.11 ms in bands), and a list that grows page by page
// repaints its bar with every page. Each band is painted into a small picture of its own and drawn
// in place: the same pixels. Only over the Fusion style, whose bars are gradients and lines; other
// styles may fill with patterns tied to the window's pixel grid and are left to paint whole.
// Over Fusion too, a flat (auto-raise) tool button under the pointer or pressed gets a see-through
// dark shade instead of Fusion's near-white raised panel, which hid the white icons of the
// buttons on coloured bars (a conversation's back button) as soon as the pointer reached them.
#include <QProxyStyle>

class WidgetStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that name (the platform's, or one asked for with -style); empty: the default.
    explicit WidgetStyle(const QString &baseKey = {});
    // Installs the style for the whole program once, before any screen is built (an existing
    // window is polished again). Needs the QApplication.
    static void ensureInstalled();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // Lines of a band, in device pixels: under the thread pool's threshold.
    static constexpr int kBandLines = 90;

private:
    bool m_overFusion = false;
};
