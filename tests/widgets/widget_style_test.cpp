#include "widgets/style/widget_style.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "views/notes/note_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/charts/k_bar_chart.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/style/app_style.h"

namespace widget_style_test {
// The chart's axis text colour, which only its own painting asks for.
class AxisProbe : public KBarChart {
public:
    using KChartBase::axisTextColor;
};
} // namespace widget_style_test

// Flat scroll bars: the handle is drawn where the style's geometry puts it (so a press lands on
// what is shown), at either end and in the middle, both ways, darker while dragged, on a pixel
// ratio of 2; a bar with nothing to scroll shows no handle.
TEST(WidgetStyle, FlatScrollBarsDrawTheHandleWhereItIsPressed) {
    auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
    if ((proxy ? proxy->baseStyle() : QApplication::style())->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        GTEST_SKIP() << "flat bars are drawn over Fusion only";
    const auto style = std::make_unique<WidgetStyle>(); // a widget does not own its style: outlives the bar
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(style.get());
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        int range, value;
        bool pressed;
        qreal ratio;
    };
    const Case cases[] = {
        {Qt::Vertical, {15, 900}, 10000, 0, false, 1},     {Qt::Vertical, {15, 900}, 10000, 10000, false, 1},
        {Qt::Vertical, {15, 601}, 500, 250, true, 1},      {Qt::Vertical, {15, 600}, 3000, 1200, false, 2},
        {Qt::Horizontal, {800, 15}, 3000, 900, false, 1},  {Qt::Vertical, {15, 300}, 0, 0, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " value " << c.value << " ratio " << c.ratio);
        bar.setOrientation(c.orientation);
        bar.resize(c.size);
        bar.setRange(0, c.range);
        bar.setValue(c.value);
        QStyleOptionSlider o;
        o.initFrom(&bar);
        o.orientation = c.orientation;
        o.minimum = bar.minimum();
        o.maximum = bar.maximum();
        o.sliderPosition = o.sliderValue = bar.value();
        o.pageStep = bar.pageStep();
        o.singleStep = bar.singleStep();
        o.rect = bar.rect();
        const QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, &bar);
        if (c.pressed) { // the handle taken with the mouse
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(slider.center()), QPointF(slider.center()), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&bar, &press);
        }
        QImage image(c.size * c.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.ratio);
        image.fill(Qt::white);
        bar.render(&image);
        if (c.pressed) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(slider.center()), QPointF(slider.center()), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&bar, &release);
        }
        const QPoint middle = slider.center() * c.ratio;
        const QColor at = image.pixelColor(middle);
        if (c.range == 0) {
            EXPECT_EQ(at, QColor(0xF1, 0xF1, 0xF1));
            continue;
        }
        EXPECT_EQ(at, c.pressed ? QColor(0x75, 0x75, 0x75) : QColor(0xBD, 0xBD, 0xBD));
        // Beyond the handle, along the bar, lies the groove.
        const QPoint beyond = c.orientation == Qt::Vertical ? QPoint(slider.center().x(), slider.top() > 40 ? slider.top() - 10 : slider.bottom() + 10)
                                                            : QPoint(slider.left() > 40 ? slider.left() - 10 : slider.right() + 10, slider.center().y());
        EXPECT_EQ(image.pixelColor(beyond * c.ratio), QColor(0xF1, 0xF1, 0xF1));
    }
}

// The kit's scroll areas that show what is behind them (a dialog's body, a page's list) keep the
// flat bars: a transparent rule that reached their bars had them drawn in another look, with the
// groove gone and the arrows apart from the handle.
TEST(WidgetStyle, TransparentScrollAreasKeepTheFlatBars) {
    auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
    if (!proxy || proxy->baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        GTEST_SKIP() << "flat bars are drawn over Fusion only";
    auto tall = [] {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("tallContent"));
        w->setMinimumSize(200, 2000);
        return w;
    };
    CustomAppBarOptions list;
    list.children = QList<QWidget *>{tall()};
    const struct {
        const char *what;
        std::function<QWidget *()> make;
    } cases[] = {
        {"dialog", [&] { return KPopup::dialogStatic(tall(), QStringLiteral("Learner")); }},
        {"page", [&] { return new CustomAppBar(QStringLiteral("Page"), list); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> top(c.make());
        top->setMaximumHeight(500);
        top->resize(500, 500);
        top->show();
        QApplication::processEvents();
        QScrollBar *bar = nullptr;
        for (QScrollBar *b : top->findChildren<QScrollBar *>())
            if (b->orientation() == Qt::Vertical && b->isVisible())
                bar = b;
        ASSERT_TRUE(bar);
        const QImage image = bar->grab().toImage();
        QStyleOptionSlider o;
        o.initFrom(bar);
        o.orientation = Qt::Vertical;
        o.minimum = bar->minimum();
        o.maximum = bar->maximum();
        o.sliderPosition = o.sliderValue = bar->value();
        o.pageStep = bar->pageStep();
        o.rect = bar->rect();
        const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
        const qreal ratio = image.devicePixelRatio();
        EXPECT_EQ(image.pixelColor(slider.center() * ratio), QColor(0xBD, 0xBD, 0xBD));
        EXPECT_EQ(image.pixelColor(QPoint(slider.center().x(), slider.bottom() + 10) * ratio), QColor(0xF1, 0xF1, 0xF1));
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

// A plain field's hint ("Search learner name...") reads on the field: Qt draws it in the text's
// colour at half strength, about 4:1 on white.
TEST(WidgetStyle, AFieldsHintReadsOnTheField) {
    WidgetStyle::ensureInstalled();
    QLineEdit field;
    field.setPlaceholderText(QStringLiteral("Search learner name..."));
    field.ensurePolished();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QPalette pal = field.palette();
        const QColor base = pal.color(group, QPalette::Base);
        QColor hint = pal.color(group, QPalette::PlaceholderText);
        const double a = hint.alphaF(); // drawn over the field's base
        hint = QColor::fromRgbF(hint.redF() * a + base.redF() * (1 - a), hint.greenF() * a + base.greenF() * (1 - a),
                                hint.blueF() * a + base.blueF() * (1 - a));
        EXPECT_GE(KitColors::contrastRatio(hint, base), 4.5) << hint.name().toStdString() << " on " << base.name().toStdString();
    }
}

// Text colours that read under 4.5:1 are darkened in their own hue just enough; those that read
// are kept. Where the kit uses it: the app-wide selection highlight under its white text, the
// chart axis on the page background as on white, the editors' blue titles on their grey.
TEST(WidgetStyle, FaintColoursAreDarkenedJustEnoughToRead) {
    struct Case {
        QColor colour, against;
        bool kept;
    };
    const Case cases[] = {
        {QColor(0x9E, 0x9E, 0x9E), QColor(0xE8, 0xE8, 0xE8), false}, // grey badge on its tint (2.2:1)
        {QColor(0x5C, 0xB7, 0x5C), Qt::white, false},                // green count under white (2.5:1)
        {KitColors::primary, KitColors::greyBox, false},              // app blue on #EEEEEE (4.0:1)
        {QColor(0x19, 0x76, 0xD2), Qt::white, true},                  // 4.6:1 already
        {Qt::black, Qt::white, true},
    };
    for (const Case &c : cases) {
        const QColor out = KitColors::darkenedToRead(c.colour, c.against);
        EXPECT_GE(KitColors::contrastRatio(out, c.against), 4.5) << c.colour.name().toStdString();
        if (c.kept) {
            EXPECT_EQ(out, c.colour) << c.colour.name().toStdString();
            continue;
        }
        EXPECT_LT(KitColors::contrastRatio(out, c.against), 5.0) << c.colour.name().toStdString() << " darkened too far";
        EXPECT_NEAR(out.hslHueF(), std::max(0.0f, c.colour.hslHueF()), 0.02) << c.colour.name().toStdString();
    }

    WidgetStyle::ensureInstalled();
    const QPalette app = QApplication::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        EXPECT_GE(KitColors::contrastRatio(app.color(group, QPalette::Highlight), app.color(group, QPalette::HighlightedText)), 4.5)
            << app.color(group, QPalette::Highlight).name().toStdString();
    widget_style_test::AxisProbe chart;
    for (const QColor &behind : {KitColors::pageBackground, KitColors::white})
        EXPECT_GE(KitColors::contrastRatio(chart.axisTextColor(), behind), 4.5) << behind.name().toStdString();
    EXPECT_GE(KitColors::contrastRatio(NoteUi::kBrand, KitColors::greyBox), 4.5);
}
