#include "widgets/charts/k_bar_chart.h"
#include "widgets/charts/k_line_chart.h"
#include "widgets/charts/k_pie_chart.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "widgets/style/app_style.h"
#include "turn_watch.h"

namespace kit_d_charts_test {
QImage render(QWidget &w, QSize size = {400, 260}) {
    w.resize(size);
    return w.grab().toImage();
}

// Whether the colour appears anywhere on the image's row or column through a point.
bool near(QRgb a, QColor b, int tol = 12) {
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol && std::abs(qBlue(a) - b.blue()) <= tol;
}

TEST(KitCharts, BarHeightFollowsItsValue) {
    KBarChart chart;
    BarChartModel m;
    m.categories = {"T1", "T2", "T3"};
    m.series = {{"Avg", QColor(0x38, 0x8E, 0x3C), {25, 50, 100}}};
    m.axisMax = 100;
    m.gridStep = 10;
    m.valueLabel = [](double v) { return QString::number(int(v)) + "%"; };
    chart.setModel(m);
    const QImage img = render(chart);
    const QRectF plot = chart.plotRect();
    for (int i = 0; i < 3; ++i) {
        const QRectF r = chart.barRect(0, i);
        EXPECT_NEAR(r.height() / plot.height(), m.series[0].values[i] / 100.0, 0.01) << i;
        EXPECT_NEAR(r.bottom(), plot.bottom(), 0.5);
        // The bar is painted where it is said to be, and not above it.
        EXPECT_TRUE(near(img.pixel(r.center().toPoint()), m.series[0].color));
        EXPECT_FALSE(near(img.pixel(QPoint(int(r.center().x()), int(r.top()) - 4)), m.series[0].color));
    }
}

TEST(KitCharts, GroupedHorizontalAndNegativeBars) {
    KBarChart chart;
    BarChartModel m;
    m.categories = {"Team A", "Team B"};
    m.series = {{"Won", Qt::red, {4, -2}}, {"Lost", Qt::blue, {1, 3}}};
    m.horizontal = true;
    chart.setModel(m);
    render(chart);
    const QRectF a0 = chart.barRect(0, 0), a1 = chart.barRect(1, 0), neg = chart.barRect(0, 1);
    EXPECT_LT(a0.bottom(), a1.top() + 0.01) << "bars of a group sit side by side";
    EXPECT_GT(a0.width(), a1.width() * 3.5);
    EXPECT_LT(neg.right(), a0.left() + 0.5) << "a negative bar grows the other way from zero";
    EXPECT_EQ(chart.tooltipAt(a1.center()), "Lost: 1");
    EXPECT_TRUE(chart.tooltipAt(QPointF(1, 1)).isEmpty());
}

TEST(KitCharts, HoverShowsTheBarsTooltipInsideTheWidget) {
    KBarChart chart;
    BarChartModel m;
    m.categories = {"Gr 8\n(10/2)"};
    m.series = {{"Rate", Qt::darkGreen, {83.3}}};
    m.tooltip = [](int, int) { return QStringLiteral("Grade 8\n83.3%\nPresent: 10\nAbsent: 2"); };
    chart.setModel(m);
    const QImage before = render(chart);
    QMouseEvent move(QEvent::MouseMove, chart.barRect(0, 0).center(), chart.mapToGlobal(chart.barRect(0, 0).center()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    const QImage after = chart.grab().toImage();
    EXPECT_NE(before, after);
    EXPECT_TRUE(chart.accessibleDescription().contains("83.3"));
}

// A tooltip's text reads at 4.5:1 on its bubble: the charts' blue grey (where white reads at 4.4:1)
// and a light bubble a caller may give.
TEST(KitCharts, TooltipTextReadsOnItsBubble) {
    for (const QColor bubble : {QColor(0x60, 0x7D, 0x8B), QColor(0xFF, 0xCA, 0x28), QColor(0x1E, 0x3A, 0x8A)}) {
        QImage img(220, 80, QImage::Format_ARGB32_Premultiplied);
        img.fill(bubble); // only the text differs from the bubble
        QPainter p(&img);
        KChart::drawTooltip(p, QRectF(img.rect()), QPointF(110, 70), QStringLiteral("Grade 8: 83.3%"), bubble);
        p.end();
        double best = 1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                best = std::max(best, KitColors::contrastRatio(img.pixelColor(x, y), bubble));
        EXPECT_GE(best, 4.5) << bubble.name().toStdString();
    }
}

TEST(KitCharts, HostileValuesNeverCrashOrSpill) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    QList<double> many;
    for (int i = 0; i < 5000; ++i)
        many << std::sin(i / 50.0) * 1000;
    many[7] = nan;
    many[9] = inf;
    const QString longLabel(400, QLatin1Char('W'));
    KBarChart bars;
    bars.setModel({.categories = {longLabel, "b", "c"}, .series = {{"s", Qt::blue, {nan, -inf, 1e308}}}});
    KLineChart line;
    line.setModel({.xLabels = {longLabel}, .series = {{"s", Qt::blue, many}, {"t", Qt::red, {nan, nan}}}, .area = true});
    KPieChart pie;
    pie.setModel({.slices = {{longLabel, nan, Qt::red, "x"}, {"neg", -5, Qt::blue, "y"}, {"ok", 3, Qt::green, "100%"}}});
    for (KChartBase *c : std::initializer_list<KChartBase *>{&bars, &line, &pie}) {
        const QImage img = render(*c, {300, 200});
        EXPECT_EQ(img.size(), QSize(300, 200) * img.devicePixelRatio());
    }
    for (int i = 0; i < 3; ++i) {
        const QRectF r = bars.barRect(0, i);
        EXPECT_TRUE(QRectF(bars.rect()).contains(r) || r.isEmpty()) << i;
    }
    EXPECT_DOUBLE_EQ(pie.sweepDegrees(2), 360.0);
}

// A thousand categories: a paint and a hover measure the labels once, not once per bar (a paint
// took half a minute), and the bars still stand in their slots.
TEST(KitCharts, AThousandCategoriesPaintAndHoverQuickly) {
    BarChartModel m;
    QList<double> a, b;
    for (int i = 0; i < 1000; ++i) {
        m.categories << QStringLiteral("Learner %1\nGrade %2").arg(i).arg(8 + i % 5);
        a << i % 100;
        b << (i * 7) % 100;
    }
    m.series = {{"Term 1", Qt::blue, a}, {"Term 2", Qt::red, b}};
    KBarChart chart;
    chart.setModel(m);
    chart.resize(1200, 400);
    testutil::CpuStopwatch t; // the thread's own work: other programs' turns do not count
    t.start();
    const QImage img = chart.grab().toImage();
    const QRectF bar = chart.barRect(1, 500);
    QMouseEvent move(QEvent::MouseMove, bar.center(), chart.mapToGlobal(bar.center()), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    chart.grab();
    EXPECT_LT(t.elapsedMs(), testutil::stallBudgetMs(1000));
    EXPECT_FALSE(img.isNull());
    const QRectF plot = chart.plotRect();
    EXPECT_NEAR(bar.center().x(), plot.left() + plot.width() * 500.5 / 1000, plot.width() / 1000);
    EXPECT_LT(chart.barRect(0, 500).left(), bar.left());
}

// Thousands of points on a few hundred pixels: the area is tinted below the line only, and a gap
// in the values leaves a gap in the area.
// The area lies between the line and zero: above the line where its values are below zero, few
// points or thousands (it was filled from the line down to the chart's floor, so a line of losses
// at the floor had no area at all).
TEST(KitCharts, LineAreaReachesToZeroForNegativeValues) {
    for (const int points : {3, 3000}) {
        for (const double v : {-50.0, 50.0}) {
            SCOPED_TRACE(testing::Message() << points << " points of " << v);
            KLineChart line;
            line.setModel({.series = {{"s", QColor(0, 0, 200), QList<double>(points, v)}}, .yMin = -100, .yMax = 100,
                           .horizontalGrid = false, .showAxes = false, .dots = false, .area = true, .areaOpacity = 0.5});
            const QImage img = render(line, {400, 200});
            const QRectF plot = line.plotRect();
            const qreal dpr = img.devicePixelRatio();
            auto at = [&](qreal fy) { return img.pixelColor((QPointF(plot.center().x(), plot.top() + fy * plot.height()) * dpr).toPoint()); };
            // Zero is halfway up; the line at a quarter (50) or three quarters (-50) down.
            const QColor between = at(v > 0 ? 0.375 : 0.625), beyondLine = at(v > 0 ? 0.125 : 0.875), otherSide = at(v > 0 ? 0.875 : 0.125);
            EXPECT_GT(between.blue(), between.red() + 40) << "tinted between the line and zero";
            EXPECT_EQ(beyondLine, otherSide) << "nothing beyond the line or past zero";
        }
    }
}

TEST(KitCharts, DenseLineFillsItsAreaBelowTheLineAndLeavesGaps) {
    QList<double> values(3000, 50.0);
    for (int i = 1400; i < 1600; ++i)
        values[i] = std::numeric_limits<double>::quiet_NaN();
    KLineChart line;
    line.setModel({.series = {{"s", QColor(0, 0, 200), values}}, .yMin = 0, .yMax = 100, .horizontalGrid = false,
                   .showAxes = false, .dots = false, .area = true, .areaOpacity = 0.5});
    const QImage img = render(line, {400, 200});
    const QRectF plot = line.plotRect();
    const qreal dpr = img.devicePixelRatio();
    auto at = [&](qreal fx, qreal fy) { return img.pixelColor((QPointF(plot.left() + fx * plot.width(), plot.top() + fy * plot.height()) * dpr).toPoint()); };
    const QColor above = at(0.25, 0.25), below = at(0.25, 0.75), gap = at(0.5, 0.75), lineAt = at(0.25, 0.5);
    EXPECT_TRUE(near(lineAt.rgb(), QColor(0, 0, 200))) << lineAt.name().toStdString();
    EXPECT_NE(below, above) << "tinted below the line";
    EXPECT_GT(below.blue(), below.red() + 40);
    EXPECT_EQ(at(0.75, 0.75), below);
    EXPECT_EQ(gap, above) << "no area where the values are missing";
    EXPECT_EQ(at(0.75, 0.25), above);
}

TEST(KitCharts, EmptyDataShowsTheCallersText) {
    KPieChart pie;
    pie.setEmptyText("No attendance data");
    pie.setModel({.slices = {{"Present", 0, Qt::green}, {"Absent", 0, Qt::red}}});
    KLineChart blank;
    const QImage a = render(pie), b = render(blank);
    EXPECT_NE(a, b) << "the empty text is drawn";
    EXPECT_EQ(pie.accessibleDescription(), "No attendance data");
    // The text given after the data, as an empty chart and as one with bars.
    KBarChart empty, full;
    empty.setModel({.categories = {}, .series = {{"Avg", Qt::blue, {}}}});
    empty.setEmptyText("No grade data");
    EXPECT_EQ(empty.accessibleDescription(), "No grade data");
    full.setModel({.categories = {"T1"}, .series = {{"Avg", Qt::blue, {62}}}});
    full.setEmptyText("No grade data");
    EXPECT_TRUE(full.accessibleDescription().contains("62")) << full.accessibleDescription().toStdString();
    // A line of gaps only (every value missing) has nothing to draw either.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    KLineChart gaps, emptyLine;
    gaps.setEmptyText("No marks yet");
    emptyLine.setEmptyText("No marks yet");
    gaps.setModel({.xLabels = {"T1", "T2"}, .series = {{"Avg", Qt::blue, {nan, inf}}, {"Top", Qt::red, {nan}}}});
    EXPECT_EQ(gaps.accessibleDescription(), "No marks yet");
    EXPECT_EQ(render(gaps), render(emptyLine)) << "the empty text, not an empty grid";
}

TEST(KitCharts, LineRangeFixedAutoAndAllZero) {
    KLineChart line;
    line.setModel({.series = {{"Mon-Fri", Qt::blue, {0, 0, 0, 0, 0}}}});
    EXPECT_DOUBLE_EQ(line.axis().min, 0);
    EXPECT_GT(line.axis().max, 0) << "an all-zero line sits on the floor of a real range";
    render(line);
    EXPECT_NEAR(line.pointAt(0, 2).y(), line.plotRect().bottom(), 0.5);

    line.setModel({.series = {{"s", Qt::blue, {12, 85, 40}}}});
    EXPECT_DOUBLE_EQ(line.axis().min, 0);
    EXPECT_GE(line.axis().max, 85);

    line.setModel({.series = {{"s", Qt::blue, {150, -20, 50}}}, .yMin = 0, .yMax = 100});
    render(line);
    const QRectF plot = line.plotRect();
    EXPECT_NEAR(line.pointAt(0, 0).y(), plot.top(), 0.5) << "held to the fixed range";
    EXPECT_NEAR(line.pointAt(0, 1).y(), plot.bottom(), 0.5);
    EXPECT_NEAR(line.pointAt(0, 2).y(), plot.center().y(), 0.5);
    EXPECT_NEAR(line.pointAt(0, 2).x(), plot.right(), 0.5);
}

TEST(KitCharts, LineTooltipListsEverySeriesAtTheNearestPoint) {
    KLineChart line;
    line.setModel({.xLabels = {"A", "B", "C"}, .series = {{"Points For", Qt::green, {10, 20, 30}}, {"Points Against", Qt::blue, {5, 7, 9}}}});
    render(line);
    EXPECT_EQ(line.tooltipAt(line.pointAt(0, 1) + QPointF(3, 0)), "Points For: 20\nPoints Against: 7");
}

TEST(KitCharts, ValueTextsNeverEndInABarePoint) {
    // Below 0.01 two significant digits, so a small share or rate never reads as 0.
    const std::pair<double, const char *> cases[] = {{79.996, "80"},   {0.001, "0.001"},   {-0.001, "-0.001"},
                                                     {-1.999, "-2"},   {3.5, "3.5"},       {12.25, "12.25"},
                                                     {2.104, "2.1"},   {100, "100"},       {0.0042, "0.0042"},
                                                     {0.00999, "0.01"}, {0.0125, "0.01"},  {1e-12, "0"}};
    for (const auto &[v, text] : cases)
        EXPECT_EQ(KChart::formatValue(v), text) << v;
    KLineChart line;
    line.setModel({.xLabels = {"T1", "T2"}, .series = {{"Average", Qt::green, {62.5, 79.996}}}});
    render(line);
    EXPECT_EQ(line.tooltipAt(line.pointAt(0, 1)), "Average: 80");
}

TEST(KitCharts, SmallValuesKeepTheirAxisLabelsApart) {
    KBarChart bars;
    bars.setModel({.categories = {"a", "b"}, .series = {{"Rate", Qt::blue, {0.002, 0.004}}}});
    QStringList labels;
    for (double t : bars.axis().ticks())
        labels << KChart::formatValue(t);
    EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(' ').toStdString();
    render(bars);
    EXPECT_EQ(bars.tooltipAt(bars.barRect(0, 1).center()), "Rate: 0.004");
}

// Fixed ends that leave no span (equal, or the wrong way round) give way to the data, and one
// fixed end with every value beyond it still leaves a range: the chart never draws nothing.
TEST(KitCharts, FixedRangesWithoutASpanStillDrawTheData) {
    struct Case {
        std::optional<double> min, max;
        bool spanIgnored; // the data decide the range
    };
    const Case cases[] = {{5, 5, true}, {0, 0, true}, {100, 100, true}, {80, 20, true}, {10, std::nullopt, false},
                          {std::nullopt, -5, false}};
    for (const Case &c : cases) {
        const std::string label = std::to_string(c.min.value_or(NAN)) + ".." + std::to_string(c.max.value_or(NAN));
        KBarChart bars;
        bars.setModel({.categories = {"a", "b"}, .series = {{"s", Qt::blue, {3, 6}}}, .axisMin = c.min, .axisMax = c.max});
        EXPECT_GT(bars.axis().max, bars.axis().min) << label;
        const QImage barImg = render(bars);
        KLineChart line;
        line.setModel({.series = {{"s", Qt::blue, {3, 6}}}, .yMin = c.min, .yMax = c.max});
        EXPECT_GT(line.axis().max, line.axis().min) << label;
        render(line);
        for (int i = 0; i < 2; ++i) {
            const QPointF pt = line.pointAt(0, i);
            EXPECT_TRUE(std::isfinite(pt.y()) && line.plotRect().adjusted(-1, -1, 1, 1).contains(pt)) << label;
        }
        if (!c.spanIgnored)
            continue;
        EXPECT_GE(bars.axis().max, 6) << label;
        EXPECT_GT(bars.barRect(0, 1).height(), bars.barRect(0, 0).height() * 1.5) << label;
        EXPECT_TRUE(near(barImg.pixel(bars.barRect(0, 1).center().toPoint()), Qt::blue)) << label;
        EXPECT_LT(line.pointAt(0, 1).y(), line.pointAt(0, 0).y() - 10) << label << ": the larger value stands higher";
    }
}

// The last x label stands under its point as far as it can, but is never cut off by the edge.
TEST(KitCharts, TheLastLineLabelIsNotCutOffAtTheEdge) {
    KLineChart line;
    line.setModel({.xLabels = {"Grey", "Paarl", "Rondebosch"}, .series = {{"Points", Qt::blue, {20, 35, 28}}}});
    const QImage img = render(line, {300, 200});
    const qreal dpr = img.devicePixelRatio();
    const QRectF plot = line.plotRect();
    const int top = int(plot.bottom() * dpr) + 3, bottom = std::min(img.height(), int((plot.bottom() + 20) * dpr));
    int inLastQuarter = 0, atTheEdge = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = int(img.width() * 0.75); x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 110) {
                ++inLastQuarter;
                atTheEdge += x >= img.width() - int(3 * dpr);
            }
    EXPECT_GT(inLastQuarter, 20) << "the label is drawn";
    EXPECT_EQ(atTheEdge, 0) << "nothing of it runs into the edge";
}

// The x labels of a narrow line chart: the first and last, moved inward to stay whole, ran into
// the labels beside them ("Term 1 2Term 3 20..."); each keeps to its own room, and where there
// is room every label is shown whole.
TEST(KitCharts, LineLabelsAtTheEndsNeverRunIntoTheirNeighbours) {
    KLineChart line;
    const QStringList labels = {"Term 1 2026", "Term 2 2026", "Term 3 2026", "Term 4 2026", "Term 1 2027", "Term 2 2027", "Term 3 2027"};
    line.setModel({.xLabels = labels, .series = {{"Average", Qt::blue, {45, 50, 52, 55, 60, 58, 63}}}});
    for (const int width : {220, 260, 330, 700}) {
        SCOPED_TRACE(width);
        render(line, {width, 180});
        const QList<KLineChart::XLabel> shown = line.xLabels();
        ASSERT_GE(shown.size(), 2);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_GE(shown[i].shown.left(), 0) << shown[i].text.toStdString();
            EXPECT_LE(shown[i].shown.right(), width) << shown[i].text.toStdString();
            if (i > 0) {
                EXPECT_LE(shown[i - 1].shown.right(), shown[i].shown.left())
                    << shown[i - 1].text.toStdString() << " runs into " << shown[i].text.toStdString();
            }
        }
        if (width == 700) {
            for (qsizetype i = 0; i < shown.size(); ++i)
                EXPECT_EQ(shown[i].text, labels[i]);
        }
    }
}

// A legend of more series than one line holds went on past the chart's right edge, the names of
// the last ones cut off or never shown; it goes on in more rows, and the bars stand below them.
TEST(KitCharts, ALegendOfManySeriesWrapsIntoRows) {
    KBarChart chart;
    BarChartModel m;
    m.legend = true;
    m.categories = {"A", "B"};
    for (int s = 0; s < 9; ++s)
        m.series << ChartSeries{QStringLiteral("Series number %1").arg(s), QColor::fromHsv(s * 40, 255, 200), {double(s + 1), double(s + 2)}};
    chart.setModel(m);
    for (const int width : {260, 400, 1200}) {
        SCOPED_TRACE(width);
        const QImage img = render(chart, {width, 300});
        const qreal dpr = img.devicePixelRatio();
        const int legendBottom = int(chart.plotRect().top() * dpr);
        for (const ChartSeries &s : m.series) {
            bool swatch = false;
            for (int y = 0; y < legendBottom && !swatch; ++y)
                for (int x = 0; x < img.width() && !swatch; ++x)
                    swatch = near(img.pixel(x, y), s.color, 4);
            EXPECT_TRUE(swatch) << s.name.toStdString();
            EXPECT_GE(chart.barRect(int(&s - m.series.constData()), 1).top(), chart.plotRect().top()) << "bars stay under the legend";
        }
    }
}

// The value labels along the bottom of a horizontal chart: long ones ("R 1500000.00") ran into
// each other; only as many stand as have room, each whole.
TEST(KitCharts, HorizontalValueLabelsNeverRunTogether) {
    KBarChart chart;
    BarChartModel m;
    m.horizontal = true;
    m.categories = {"One", "Two"};
    m.series = {{"Fees", Qt::blue, {1234567.0, 2345678.0}}};
    m.valueLabel = [](double v) { return QStringLiteral("R ") + QString::number(v, 'f', 2); };
    chart.setModel(m);
    for (const int width : {300, 400, 1200}) {
        SCOPED_TRACE(width);
        const QImage img = render(chart, {width, 200});
        const QFontMetricsF fm(KChart::labelFont(11));
        qreal widest = 0;
        for (double t : chart.axis().ticks())
            widest = std::max(widest, fm.horizontalAdvance(m.valueLabel(t)));
        const qreal dpr = img.devicePixelRatio();
        const int top = int(chart.plotRect().bottom() * dpr) + 2, bottom = std::min(img.height(), top + int(fm.height() * dpr));
        // Runs of inked columns, a gap of 4 px or more ending one: none is wider than one label.
        QList<int> runs;
        int start = -1, last = -100;
        for (int x = 0; x < img.width(); ++x) {
            bool ink = false;
            for (int y = top; y < bottom && !ink; ++y)
                ink = qGray(img.pixel(x, y)) < 160;
            if (!ink)
                continue;
            if (x - last > int(4 * dpr)) {
                if (start >= 0)
                    runs << last - start + 1;
                start = x;
            }
            last = x;
        }
        if (start >= 0)
            runs << last - start + 1;
        ASSERT_GE(runs.size(), 2) << "labels are drawn";
        for (int w : runs)
            EXPECT_LE(w, (widest + 2) * dpr);
    }
}

TEST(KitCharts, MiniLineChartIsHeldTo0To100) {
    KMiniLineChart empty({}, Qt::blue, true);
    EXPECT_EQ(empty.model().series[0].values, QList<double>({0, 0}));
    KMiniLineChart held({-5, 140, 50}, Qt::blue, false);
    EXPECT_EQ(held.model().series[0].values, QList<double>({0, 100, 50}));
    EXPECT_DOUBLE_EQ(held.axis().max, 100);
    render(held, {80, 30});
    EXPECT_TRUE(held.tooltipAt(held.pointAt(0, 1)).isEmpty());
}

TEST(KitCharts, PieSliceAnglesAndColours) {
    KPieChart pie;
    pie.setModel({.slices = {{"Present", 3, QColor(0x66, 0xBB, 0x6A), "3\n75.0%"}, {"Absent", 1, QColor(0xEF, 0x53, 0x50), "1\n25.0%"}},
                  .legend = PieChartModel::Legend::None});
    EXPECT_DOUBLE_EQ(pie.sweepDegrees(0), 270);
    EXPECT_DOUBLE_EQ(pie.startDegrees(1), 270);
    const QImage img = render(pie, {300, 300});
    const QRectF r = pie.pieRect();
    const QPointF c = r.center();
    const qreal rad = r.width() / 2 * 0.85;
    // The absent slice runs from nine to twelve o'clock (clockwise from the top); the rest is present.
    const auto at = [&](qreal deg) {
        const qreal a = qDegreesToRadians(deg);
        return QPointF(c.x() + rad * std::sin(a), c.y() - rad * std::cos(a)).toPoint();
    };
    const qreal dpr = img.devicePixelRatio();
    EXPECT_TRUE(near(img.pixel((QPointF(at(315)) * dpr).toPoint()), QColor(0xEF, 0x53, 0x50)));
    EXPECT_TRUE(near(img.pixel((QPointF(at(100)) * dpr).toPoint()), QColor(0x66, 0xBB, 0x6A)));
    EXPECT_TRUE(pie.tooltipAt(at(315)).startsWith("Absent: 1 (25.0%)"));
    EXPECT_EQ(pie.accessibleDescription(), "Present 3 (75.0%), Absent 1 (25.0%)");
    // A pie of more slices than are read out says how many more there are.
    PieChartModel many{.legend = PieChartModel::Legend::None};
    for (int i = 0; i < 30; ++i)
        many.slices << PieSlice{QStringLiteral("S%1").arg(i), 1, Qt::blue, {}};
    pie.setModel(many);
    EXPECT_TRUE(pie.accessibleDescription().startsWith("S0 1 (3.3%), S1 1 (3.3%)")) << pie.accessibleDescription().toStdString();
    EXPECT_TRUE(pie.accessibleDescription().endsWith("S23 1 (3.3%), and 6 more")) << pie.accessibleDescription().toStdString();
}

// A title is drawn only where its slice holds it: on a thin slice near the top of a ring, whose
// arc was checked against the title's height alone, the white "6.7%" ran over the slices beside it.
TEST(KitCharts, ASliceTitleStaysOnItsSlice) {
    for (const int side : {200, 260, 340})
    for (const double absent : {1.0, 2.0, 3.0, 4.0, 6.0}) {
        SCOPED_TRACE(QStringLiteral("%1 px, %2 absent").arg(side).arg(absent).toStdString());
        const double present = 42 - absent;
        KPieChart pie;
        const auto title = [&](double v) { return QString::number(v) + "\n" + QString::number(v / 42 * 100, 'f', 1) + "%"; };
        pie.setModel({.slices = {{"Present", present, QColor(0x66, 0xBB, 0x6A), title(present)},
                                 {"Absent", absent, QColor(0xEF, 0x53, 0x50), title(absent)}},
                      .holeRatio = 0.4,
                      .legend = PieChartModel::Legend::None});
        const QImage img = render(pie, {side, side});
        const qreal dpr = img.devicePixelRatio();
        int strays = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb px = img.pixel(x, y);
                if (qRed(px) < 235 || qGreen(px) < 235 || qBlue(px) < 235)
                    continue; // not the titles' white
                const QString under = pie.tooltipAt(QPointF(x / dpr, y / dpr).toPoint());
                // White over the other slice (or off the ring) near the thin slice's title.
                if (!under.startsWith("Present") && !under.startsWith("Absent"))
                    continue;
                const QPointF at = QPointF(x / dpr, y / dpr) - pie.pieRect().center();
                const qreal dist = std::hypot(at.x(), at.y()), outer = pie.pieRect().width() / 2;
                if (dist > outer - 2 || dist < outer * 0.4 + 2)
                    continue; // the ring's edges, shaded into the white around them
                const qreal deg = std::fmod(qRadiansToDegrees(std::atan2(at.x(), -at.y())) + 360, 360);
                const bool nearThin = deg > pie.startDegrees(1) - 30 || deg < 30;
                if (nearThin && under.startsWith("Present"))
                    ++strays;
            }
        EXPECT_EQ(strays, 0);
    }
}

// A white title is drawn only where its slice holds it whole: on a thin ring, or a pie too small for
// it, the title ran off the slice onto the background around it, white on white on a card.
TEST(KitCharts, ASliceTitleNeverRunsOffThePie) {
    struct Case {
        int side;
        double hole;
        QList<double> values;
    };
    const Case cases[] = {{300, 0.8, {20, 10, 6}}, {160, 0.7, {30, 12}}, {120, 0.4, {30, 12}}, {90, 0, {20, 10, 6}}, {340, 0.4, {41, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 px, hole %2").arg(c.side).arg(c.hole).toStdString());
        PieChartModel m{.holeRatio = c.hole, .sliceGap = 2, .legend = PieChartModel::Legend::None};
        double sum = 0;
        for (double v : c.values)
            sum += v;
        for (double v : c.values)
            m.slices << PieSlice{QString::number(v), v, QColor(0x66, 0xBB, 0x6A),
                                 QString::number(v) + "\n" + QString::number(v / sum * 100, 'f', 1) + "%"};
        KPieChart pie;
        pie.setModel(m);
        const QImage img = render(pie, {c.side, c.side});
        const qreal dpr = img.devicePixelRatio();
        const QPointF centre = pie.pieRect().center();
        const qreal outer = pie.pieRect().width() / 2, inner = outer * c.hole;
        int strays = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb px = img.pixel(x, y);
                if (qRed(px) < 250 || qGreen(px) < 250 || qBlue(px) < 250)
                    continue; // not the titles' white
                const QPointF at = QPointF(x / dpr, y / dpr) - centre;
                const qreal dist = std::hypot(at.x(), at.y());
                strays += dist > outer + 1 || (inner > 0 && dist < inner - 1);
            }
        EXPECT_EQ(strays, 0);
    }
}

// Thousands of slices, every third one empty: a paint and a hover do not add up the slices before
// each one (seconds a paint), and the pointer still finds the slice under it.
TEST(KitCharts, ThousandsOfSlicesPaintAndHoverQuickly) {
    PieChartModel m;
    m.legend = PieChartModel::Legend::None;
    const int n = 6000;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        m.slices << PieSlice{QStringLiteral("S%1").arg(i), double(i % 3), Qt::blue, {}};
        total += i % 3;
    }
    KPieChart pie;
    pie.setModel(m);
    pie.resize(600, 600);
    testutil::CpuStopwatch t; // the thread's own work: other programs' turns do not count
    t.start();
    const QImage img = pie.grab().toImage();
    EXPECT_LT(t.elapsedMs(), testutil::stallBudgetMs(3000)); // drawing the slices themselves
    const QRectF r = pie.pieRect();
    const auto at = [&](double deg) {
        const qreal a = qDegreesToRadians(deg);
        return QPointF(r.center().x() + r.width() * 0.4 * std::sin(a), r.center().y() - r.width() * 0.4 * std::cos(a));
    };
    t.start();
    for (int k = 0; k < 40; ++k) {
        QMouseEvent move(QEvent::MouseMove, at(k * 9.0), pie.mapToGlobal(at(k * 9.0)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&pie, &move);
    }
    EXPECT_LT(t.elapsedMs(), testutil::stallBudgetMs(500));
    EXPECT_FALSE(img.isNull());
    for (int i : {0, 1, 2, 3, 4, 5, 1000, 2999, n - 2, n - 1}) {
        const double before = 3.0 * (i / 3) + (i % 3 == 2 ? 1 : 0); // the values of the slices before i
        EXPECT_NEAR(pie.startDegrees(i), before / total * 360, 1e-9) << i;
        EXPECT_NEAR(pie.sweepDegrees(i), (i % 3) / total * 360, 1e-12) << i;
        if (i % 3) {
            EXPECT_TRUE(pie.tooltipAt(at(pie.startDegrees(i) + pie.sweepDegrees(i) / 2)).startsWith(QStringLiteral("S%1:").arg(i))) << i;
        }
    }
}

// Slices too large to add up (their sum overflows a double) still share the pie by their ratios.
TEST(KitCharts, PieOfHugeSlicesKeepsTheirShares) {
    KPieChart pie;
    pie.setModel({.slices = {{"A", 1e308, Qt::red}, {"B", 1.5e308, Qt::green}, {"C", 1e308, Qt::blue}},
                  .legend = PieChartModel::Legend::None});
    EXPECT_NEAR(pie.sweepDegrees(0), 360 / 3.5, 1e-9);
    EXPECT_NEAR(pie.startDegrees(2), 360 * 2.5 / 3.5, 1e-9);
    EXPECT_TRUE(pie.accessibleDescription().contains(QStringLiteral("(42.9%)"))) << pie.accessibleDescription().toStdString();
    const QImage img = render(pie, {300, 300});
    const QRectF r = pie.pieRect();
    const qreal a = qDegreesToRadians(360 / 3.5 / 2);
    const QPointF inA(r.center().x() + r.width() * 0.35 * std::sin(a), r.center().y() - r.width() * 0.35 * std::cos(a));
    EXPECT_TRUE(near(img.pixel((inA * img.devicePixelRatio()).toPoint()), Qt::red));
    EXPECT_TRUE(pie.tooltipAt(inA).startsWith(QStringLiteral("A: "))) << pie.tooltipAt(inA).toStdString();
    EXPECT_TRUE(pie.tooltipAt(inA).endsWith(QStringLiteral("(28.6%)"))) << pie.tooltipAt(inA).toStdString();
}

// Ranges at the ends of what a double holds: the axis stays finite and the bars still stand.
TEST(KitCharts, AxesOfHugeValuesStayFinite) {
    const double big = std::numeric_limits<double>::max();
    const std::pair<double, double> ranges[] = {{-1e308, 1e308}, {0, 1.7e308}, {-big, 0}, {-big, big}, {1e308, 1e308}};
    for (const auto &[lo, hi] : ranges) {
        const ChartAxis a = ChartAxis::fitting(lo, hi);
        EXPECT_TRUE(std::isfinite(a.min) && std::isfinite(a.max) && std::isfinite(a.step) && a.max > a.min && a.step > 0)
            << lo << " " << hi << ": " << a.min << " " << a.max << " " << a.step;
        const QList<double> ticks = a.ticks();
        EXPECT_GE(ticks.size(), 2) << lo << " " << hi;
        for (double t : ticks)
            EXPECT_TRUE(std::isfinite(t)) << lo << " " << hi;
    }
    KBarChart bars;
    bars.setModel({.categories = {"a", "b"}, .series = {{"s", Qt::blue, {-1e308, 1e308}}}});
    bars.resize(300, 200);
    const QRectF down = bars.barRect(0, 0), up = bars.barRect(0, 1);
    EXPECT_GT(down.height(), 10);
    EXPECT_GT(up.height(), 10);
    EXPECT_NEAR(down.top(), up.bottom(), 0.5) << "both grow from the zero line";
}

TEST(KitCharts, DonutLeavesItsCentreOpen) {
    KPieChart donut;
    donut.setModel({.slices = {{"A", 1, Qt::blue}, {"B", 2, Qt::red}}, .holeRatio = 0.4, .sliceGap = 2});
    const QImage img = render(donut, {400, 240});
    const QPointF c = donut.pieRect().center() * img.devicePixelRatio();
    EXPECT_FALSE(near(img.pixel(c.toPoint()), Qt::blue));
    EXPECT_FALSE(near(img.pixel(c.toPoint()), Qt::red));
    EXPECT_TRUE(donut.tooltipAt(donut.pieRect().center()).isEmpty());
}
} // namespace kit_d_charts_test
