#include "widgets/style/widget_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

// Scroll bars painted in bands look exactly as the platform style paints them whole: tall and short,
// at either end and in the middle, pressed, on a pixel ratio of 2, and inside a translated painter.
TEST(WidgetStyle, ScrollBarsInBandsPaintTheSamePixels) {
    auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
    std::unique_ptr<QStyle> plain(QStyleFactory::create((proxy ? proxy->baseStyle() : QApplication::style())->name()));
    ASSERT_TRUE(plain);
    const auto banded = std::make_unique<WidgetStyle>(); // a widget does not own its style: outlives the bar
    QScrollBar bar(Qt::Vertical);
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        int range, value;
        bool pressed;
        qreal ratio;
        QPoint offset;
    };
    const Case cases[] = {
        {Qt::Vertical, {15, 900}, 10000, 0, false, 1, {}},
        {Qt::Vertical, {15, 900}, 10000, 10000, false, 1, {}},
        {Qt::Vertical, {15, 901}, 500, 250, true, 1, {}},
        {Qt::Vertical, {15, 333}, 200000, 70000, false, 1, {3, 7}},
        {Qt::Vertical, {15, 91}, 100, 50, false, 1, {}},
        {Qt::Vertical, {15, 600}, 3000, 1200, false, 2, {}},
        {Qt::Vertical, {15, 601}, 3000, 3000, true, 2, {1, 2}},
        {Qt::Horizontal, {800, 15}, 3000, 900, false, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " value " << c.value << " ratio " << c.ratio);
        bar.setOrientation(c.orientation);
        bar.resize(c.size);
        bar.setRange(0, c.range);
        bar.setValue(c.value);
        bar.setSliderDown(c.pressed);
        QImage expected[2];
        int i = 0;
        for (QStyle *style : {plain.get(), static_cast<QStyle *>(banded.get())}) {
            bar.setStyle(style);
            QImage &image = expected[i++];
            image = QImage((c.size + QSize(c.offset.x(), c.offset.y()) + QSize(4, 4)) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(250, 250, 250));
            bar.render(&image, c.offset);
        }
        EXPECT_TRUE(expected[0] == expected[1]);
    }
}

TEST(WidgetStyle, InstalledOnceOverThePlatformStyle) {
    WidgetStyle::ensureInstalled();
    QStyle *installed = QApplication::style();
    ASSERT_NE(qobject_cast<WidgetStyle *>(installed), nullptr);
    WidgetStyle::ensureInstalled();
    EXPECT_EQ(QApplication::style(), installed);
}

// A flat tool button on a coloured bar, as plain, under the pointer and pressed: the bar's colour
// shows through, darker the more the button is engaged, and its white icon stays white.
TEST(WidgetStyle, FlatToolButtonsShadeTheBarTheyStandOn) {
    const auto style = std::make_unique<WidgetStyle>(QStringLiteral("fusion"));
    QToolButton b;
    b.setStyle(style.get());
    b.setAutoRaise(true);
    b.resize(40, 40);
    b.setIconSize(QSize(16, 16));
    QPixmap white(16, 16);
    white.fill(Qt::white);
    b.setIcon(QIcon(white));
    const QColor bar(0x32, 0x79, 0xB6);
    auto paint = [&](bool hovered, bool pressed) {
        b.setAttribute(Qt::WA_UnderMouse, hovered);
        b.setDown(pressed);
        QImage image(b.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(bar);
        b.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const QImage plain = paint(false, false), hovered = paint(true, false), pressed = paint(true, true);
    const QPoint edge(5, 20), centre(20, 20);
    EXPECT_EQ(plain.pixelColor(edge), bar);
    for (const QImage *shaded : {&hovered, &pressed}) {
        const QColor c = shaded->pixelColor(edge);
        EXPECT_GT(c.blue(), c.red() + 40) << c.name().toStdString(); // still the bar's blue
        EXPECT_EQ(shaded->pixelColor(centre), QColor(Qt::white));
    }
    EXPECT_LT(hovered.pixelColor(edge).lightness(), bar.lightness());
    EXPECT_LT(pressed.pixelColor(edge).lightness(), hovered.pixelColor(edge).lightness());
}
