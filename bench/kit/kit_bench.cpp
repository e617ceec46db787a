// Paints a month view with 2 000 entries, a line chart of 10 000 points and a map viewport of 20
// cached tiles, each beside painting the same number of plain rectangles (fillRect) into the same
// image. Goal: each under 5x its baseline and under one 16 ms frame.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "utils/map/tile_cache.h"
#include "utils/map/tile_fetcher.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"
#include "widgets/charts/k_line_chart.h"
#include "widgets/map/k_tile_map.h"

namespace kit_bench_detail {
constexpr int kRuns = 40;

// Median milliseconds of painting into a cleared image.
double medianMs(QImage &img, const std::function<void(QImage &)> &paint) {
    paint(img); // warm caches (glyphs, decoded tiles)
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        // Clearing happens before the timer starts, so each run begins from the same white image
        // and the fill is not counted.
        img.fill(Qt::white);
        QElapsedTimer t;
        t.start();
        paint(img);
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    // With 40 sorted runs this picks index 20, the upper of the two middle values, so a few slow
    // outliers do not move the result.
    return times[times.size() / 2];
}

// Baseline painter: lays count rectangles out in a grid, left to right and then down, under the
// same medianMs procedure as the widget.
double rects(QImage &img, int count, QSizeF size) {
    return medianMs(img, [&](QImage &target) {
        QPainter p(&target);
        // At least one per row, since a rectangle wider than the image would otherwise make the
        // modulo below divide by zero.
        const int perRow = std::max(1, int(target.width() / size.width()));
        for (int i = 0; i < count; ++i) {
            const qreal x = (i % perRow) * size.width();
            // The integer division gives the row, and fmod wraps rows back to the top so
            // rectangles stay inside the image's height. For 180 x 16 in 1280 x 800 there are 7
            // per row; i = 1999 is row 285, and 4560 wraps at 784 to y = 640. The size must be
            // less tall than the image, or the divisor is not positive.
            const qreal y = std::fmod((i / perRow) * size.height(), target.height() - size.height());
            p.fillRect(QRectF(QPointF(x, y), size), QColor::fromHsv(i % 360, 200, 220));
        }
    });
}

QByteArray tilePng(int i) {
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((i * 37) % 360, 90, 230));
    QPainter p(&img);
    p.setPen(Qt::gray);
    for (int k = 0; k < 256; k += 32)
        p.drawLine(0, k, 255, k);
    // The painter is ended before the image is encoded, so all drawing is finished by then.
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

struct Row {
    QString name;
    double widget;
    double baseline;
};
} // namespace kit_bench_detail

int main(int argc, char **argv) {
    using namespace kit_bench_detail;
    QApplication app(argc, argv);
    QList<Row> rows;

    {
        // A fixed clock keeps the painted month from depending on the day the benchmark runs.
        Clock::setManual(QDateTime(QDate(2025, 3, 12), QTime(9, 0)));
        // Declared before the view that takes its address, so it is destroyed after the view.
        KCalendarController ctrl;
        ctrl.setDisplayDate(QDate(2025, 3, 12));
        KCalendarView view(&ctrl);
        view.resize(1280, 800);
        QList<CalendarEntry> entries;
        for (int i = 0; i < 2000; ++i) {
            // i % 31 spreads the entries over all 31 days of March, 64 or 65 a day, and i % 24
            // varies the starting hour.
            const QDateTime s(QDate(2025, 3, 1 + i % 31), QTime(i % 24, 0));
            entries.append({QString::number(i), s, s.addSecs(3600), QStringLiteral("Entry number %1").arg(i), QColor::fromHsv(i % 360, 160, 200)});
        }
        view.setEntries(entries);
        QImage img(1280, 800, QImage::Format_ARGB32_Premultiplied);
        const double w = medianMs(img, [&](QImage &target) { view.render(&target); });
        rows.append({"month view, 2000 entries", w, rects(img, 2000, QSizeF(180, 16))});
    }
    {
        KLineChart chart;
        chart.resize(1280, 800);
        QList<double> values;
        // A sine between 10 and 90 plus a sawtooth of 0 to 16, so neighbouring points differ and
        // the line is not smooth.
        for (int i = 0; i < 10000; ++i)
            values << 50 + 40 * std::sin(i / 90.0) + (i % 17);
        chart.setModel({.series = {{"Series", QColor(0x32, 0x79, 0xB6), values}}, .area = true});
        QImage img(1280, 800, QImage::Format_ARGB32_Premultiplied);
        const double w = medianMs(img, [&](QImage &target) { chart.render(&target); });
        rows.append({"line chart, 10000 points", w, rects(img, 10000, QSizeF(3, 3))});
    }
    {
        QTemporaryDir dir;
        const QString url = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
        auto cache = std::make_shared<TileCache>(dir.path(), 64 << 20);
        // Zoom 4 has 16 x 16 tiles, so the whole world is written beforehand; x * 16 + y gives
        // each tile its own index from 0 to 255.
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
                cache->write(url, {4, x, y}, tilePng(x * 16 + y));
        TileFetcher fetcher(url, cache);
        // 1280 x 1024 at zoom 4 on tile corners: 5 x 4 = 20 tiles.
        KTileMap map({.center = WebMercator::unproject(QPointF(8 * 256 + 128, 8 * 256), 4), .zoom = 4, .minZoom = 0, .maxZoom = 18}, &fetcher);
        // The centre is world pixel (2176, 2048). Taking off half of this size gives (1536, 1536),
        // the corner of tile (6, 6), so the view spans columns 6 to 10 and rows 6 to 9; another
        // size would cut through tiles and change the count.
        map.resize(1280, 1024);
        QImage img(1280, 1024, QImage::Format_ARGB32_Premultiplied);
        // The count comes from the map itself, so the baseline paints as many 256-pixel squares as
        // the map shows tiles.
        const int tiles = map.visibleTiles().size();
        const double w = medianMs(img, [&](QImage &target) { map.render(&target); });
        rows.append({QStringLiteral("map, %1 cached tiles").arg(tiles), w, rects(img, tiles, QSizeF(256, 256))});
    }

    QTextStream out(stdout);
    bool ok = true;
    for (const Row &r : rows) {
        const double ratio = r.widget / std::max(r.baseline, 1e-6);
        // Both limits must hold: 20 ms against a 10 ms baseline is only 2x but still misses the
        // frame limit.
        const bool pass = ratio < 5 && r.widget < 16;
        ok = ok && pass;
        out << r.name.leftJustified(28) << QString::number(r.widget, 'f', 2) << " ms  (fillRect baseline "
            << QString::number(r.baseline, 'f', 2) << " ms, " << QString::number(ratio, 'f', 2) << "x)" << (pass ? "" : "  over the goal")
            << "\n";
    }
    out << "goal: each under 5x its baseline and under 16 ms\n";
    return 0;
}
