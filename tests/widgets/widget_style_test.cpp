#include "widgets/style/widget_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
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
