/*
 * Draws one or more series as lines on a shared axis and answers hover queries about them. Setting
 * a model stores it and fixes the axis range; nothing about pixels is kept, so the plot rectangle
 * is worked out again from the widget's size and the label widths when it is needed. Painting,
 * point lookup, x labels and hit testing all start from that rectangle, which keeps them in step.
 * A series is split at its gaps, then drawn either as smooth antialiased paths or, when its points
 * are crowded, as one-pixel columns. The small chart only builds a fixed model and hands it to the
 * same code.
 */
#include "widgets/charts/k_line_chart.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "widgets/style/app_style.h"

namespace k_line_chart_detail {
// Label size used both where text is measured for layout and where it is drawn; the two must stay
// equal or labels outgrow the room left for them.
constexpr qreal kLabelPx = 11;
constexpr qreal kGap = 6;

// Runs of consecutive finite points (a non-finite value breaks the line).
QList<QPolygonF> runs(const QList<QPointF> &pts, const QList<bool> &ok) {
    // The two lists run in parallel, one flag per point. Flags true, true, false, true give two
    // runs, of two points and of one.
    QList<QPolygonF> out;
    QPolygonF cur;
    for (int i = 0; i < pts.size(); ++i) {
        if (!ok[i]) {
            // Leading or repeated gaps find nothing collected and add no run, so callers may rely
            // on each run having at least one point.
            if (!cur.isEmpty())
                out << cur;
            cur.clear();
            continue;
        }
        cur << pts[i];
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}

// Dense runs (several points per pixel): each pixel column's span of the line, joined to the
// column before, so the line looks the same as a stroked path at a fraction of the cost.
struct Column {
    int x;
    qreal top, bottom;
};
QList<Column> columns(const QPolygonF &run) {
    QList<Column> out;
    if (run.isEmpty())
        return out;
    Column cur{int(std::floor(run[0].x())), run[0].y(), run[0].y()};
    qreal last = run[0].y();
    for (const QPointF &q : run) {
        const int c = int(std::floor(q.x()));
        if (c != cur.x) {
            out << cur;
            // The new column starts from the previous point's y, so a steep step leaves no hole
            // between columns. Points (3.2, 10), (3.8, 14), (4.1, 30) give column 3 spanning 10 to
            // 14 and column 4 spanning 14 to 30.
            cur = {c, std::min(last, q.y()), std::max(last, q.y())};
        }
        cur.top = std::min(cur.top, q.y());
        cur.bottom = std::max(cur.bottom, q.y());
        last = q.y();
    }
    out << cur;
    return out;
}

// The area of a dense run as one image: per pixel column between the line and the base (zero), down
// from the line's top where it runs above the base, up from its bottom where it runs below.
// (A polygon with a vertex per column has a ragged top that the painter fills as tens of thousands
// of short spans, handed in batches to its thread pool: tens of milliseconds on a busy machine.)
// Columns the run skips take the edge of the nearest column before them.
void fillDenseArea(QPainter &p, const QList<Column> &cols, qreal base, const QColor &fill) {
    // Needs at least one column, in ascending x, which is what a run taken from left to right
    // yields.
    const int x0 = cols.first().x, x1 = cols.last().x;
    const int b = int(std::lround(base));
    // y grows downwards, so a top smaller than the base lies above it. A column from 10 to 50 with
    // the base at 40 fills from 10 to 40; its part below the base is left to the line itself.
    auto edge = [&](const Column &c) { return int(std::lround(c.top < base ? c.top : c.bottom)); };
    // Both limits start at the base so the image reaches it even when the whole run lies on one
    // side. If every edge rounds to the base, the height is zero and nothing is drawn.
    int top = b, bottom = b;
    for (const Column &c : cols) {
        top = std::min(top, edge(c));
        bottom = std::max(bottom, edge(c));
    }
    if (bottom <= top || x1 < x0)
        return;
    const int w = x1 - x0 + 1, h = bottom - top;
    std::vector<int> from(size_t(w), 0), to(size_t(w), 0);
    int last = b;
    size_t k = 0;
    for (int x = 0; x < w; ++x) {
        // Moves on to the newest column at or before this pixel; with columns at 5 and 8, pixels 6
        // and 7 reuse the edge of 5.
        while (k < size_t(cols.size()) && cols[qsizetype(k)].x - x0 <= x)
            last = edge(cols[qsizetype(k++)]);
        // Rows are counted from the image's top and the end row is excluded. With base 40, top 10
        // and edge 25, rows 15 to 29 are filled, which is y 25 to 39.
        from[size_t(x)] = std::min(last, b) - top;
        to[size_t(x)] = std::max(last, b) - top;
    }
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // The image format stores colours already multiplied by alpha, so the pixel must be converted
    // first or a translucent fill would come out too bright.
    const QRgb px = qPremultiply(fill.rgba());
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = y >= from[size_t(x)] && y < to[size_t(x)] ? px : 0;
    }
    p.drawImage(QPoint(x0, top), img);
}

// A curve through the points; control points lean along the neighbours by the smoothness.
QPainterPath pathThrough(const QPolygonF &pts, qreal smoothness) {
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts[0]);
    // With fewer than three points there is no further neighbour to lean towards, so the line is
    // straight whatever the smoothness.
    if (smoothness <= 0 || pts.size() < 3) {
        for (int i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        return path;
    }
    for (int i = 1; i < pts.size(); ++i) {
        // At either end the missing outer neighbour is replaced by the end point itself.
        const QPointF p0 = pts[std::max(0, i - 2)], p1 = pts[i - 1], p2 = pts[i], p3 = pts[std::min<int>(pts.size() - 1, i + 1)];
        // For (0, 0), (10, 10), (20, 0) at 0.32, the first segment gets controls (1.6, 1.6) and
        // (6.8, 10), and the second starts with (13.2, 10). The controls either side of the middle
        // point lie on one line through it, so the segments join without a kink.
        QPointF c1 = p1 + (p2 - p0) * smoothness / 2;
        QPointF c2 = p2 - (p3 - p1) * smoothness / 2;
        // Keep the curve between its ends vertically so it never overshoots the data.
        const qreal top = std::min(p1.y(), p2.y()), bottom = std::max(p1.y(), p2.y());
        // A cubic stays within the hull of its four points, so limiting the controls' y limits the
        // whole curve.
        c1.setY(std::clamp(c1.y(), top, bottom));
        c2.setY(std::clamp(c2.y(), top, bottom));
        path.cubicTo(c1, c2, p2);
    }
    return path;
}
} // namespace k_line_chart_detail

KLineChart::KLineChart(QWidget *parent) : KChartBase(parent) {}

void KLineChart::setModel(LineChartModel model) {
    m_model = std::move(model);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto &s : m_model.series)
        for (double v : s.values)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    // Automatic ranges include zero: values from 5 to 9 give 0 to 9. With no finite value the ends
    // stay infinite and are passed on that way.
    if (std::isfinite(lo)) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    m_axis = ChartAxis::withEnds(lo, hi, m_model.yMin, m_model.yMax, m_model.gridStep);
    QStringList desc;
    for (const auto &s : m_model.series)
        desc << KChart::describeValues(s.name, m_model.xLabels, s.values);
    // A name that is already set is kept.
    if (accessibleName().isEmpty())
        setAccessibleName(QStringLiteral("Line chart"));
    dataChanged(desc.join(QStringLiteral("; ")));
}

// The longest series sets the spacing for all, so a shorter one stops before the right edge.
int KLineChart::pointCount() const {
    int n = 0;
    for (const auto &s : m_model.series)
        n = std::max<int>(n, s.values.size());
    return n;
}

// A chart whose values are all gaps (NaN or infinite) has nothing to draw: it shows the empty text,
// not an empty 0..1 grid that reads as a chart of no values.
bool KLineChart::hasData() const {
    for (const auto &s : m_model.series)
        for (double v : s.values)
            if (std::isfinite(v))
                return true;
    return false;
}

QString KLineChart::axisLabel(double v) const {
    return m_model.valueLabel ? m_model.valueLabel(v) : KChart::formatValue(v);
}

QRectF KLineChart::plotRect() const {
    using namespace k_line_chart_detail;
    // Leaves room for the largest mark centred on the plot's edge; the default model gives 4.5 + 1
    // = 5.5 pixels.
    const qreal pad = std::max(m_model.dots ? std::max(m_model.dotRadius, m_model.highlightRadius) : 0.0, m_model.lineWidth) + 1;
    QRectF r = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    if (m_model.showAxes) {
        const QFontMetricsF fm(KChart::labelFont(kLabelPx));
        qreal axisW = 0;
        for (double t : m_axis.ticks())
            axisW = std::max(axisW, fm.horizontalAdvance(axisLabel(t)));
        r.setLeft(r.left() + axisW + kGap);
        // The value labels are centred on their ticks, so one at the very top needs half its
        // height above the plot.
        r.setTop(r.top() + fm.height() / 2);
        if (!m_model.xLabels.isEmpty())
            r.setBottom(r.bottom() - fm.height() - kGap);
        r.setRight(r.right() - 8);
    }
    // A tiny widget can leave no room at all; at least one pixel is kept because hit testing
    // divides by the width.
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    return r;
}

QPointF KLineChart::pointAt(int series, int index) const {
    const QRectF plot = plotRect();
    const int n = pointCount();
    // With five points over 200 pixels, index 1 lies 50 pixels from the left. A lone point sits in
    // the middle, which also avoids dividing by zero.
    const qreal x = n <= 1 ? plot.center().x() : plot.left() + plot.width() * index / (n - 1);
    double v = 0;
    // An index outside the series is placed at value 0 instead of reading past the list.
    if (series >= 0 && series < m_model.series.size() && index >= 0 && index < m_model.series[series].values.size())
        v = m_model.series[series].values[index];
    v = std::clamp(KChart::finite(v), m_axis.min, m_axis.max);
    return {x, plot.bottom() - m_axis.fraction(v) * plot.height()};
}

// Fills go under their line and dots over it. The painter's pen and brush are left changed, so
// each user sets its own.
void KLineChart::paintSeries(QPainter &p, const QRectF &plot, int s) {
    using namespace k_line_chart_detail;
    const ChartSeries &series = m_model.series[s];
    const QColor color = series.color.isValid() ? series.color : QColor(0x32, 0x79, 0xB6);
    const int n = pointCount();
    QList<QPointF> pts;
    QList<bool> ok;
    pts.reserve(series.values.size());
    ok.reserve(series.values.size());
    const qreal dx = n <= 1 ? 0 : plot.width() / (n - 1);
    const qreal span = m_axis.max - m_axis.min;
    for (int i = 0; i < series.values.size(); ++i) {
        const double v = series.values[i];
        ok << std::isfinite(v);
        // Values beyond a fixed range are pinned to its edge. A gap gets a placeholder so that
        // positions still match indexes; its false flag keeps it from being drawn.
        const double c = std::isfinite(v) ? std::clamp(v, m_axis.min, m_axis.max) : 0;
        pts << QPointF(n <= 1 ? plot.center().x() : plot.left() + dx * i, plot.bottom() - (c - m_axis.min) / span * plot.height());
    }
    // Areas reach to zero (or to the axis end nearest it).
    const qreal base = plot.bottom() - m_axis.fraction(std::clamp(0.0, m_axis.min, m_axis.max)) * plot.height();
    // More than one value per three pixels counts as dense: over 100 values on a 300 pixel plot.
    // This branch returns early, so smoothness, gradient and dots apply only to sparser series.
    const bool dense = series.values.size() > plot.width() / 3;
    if (dense) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        const qreal half = m_model.lineWidth / 2;
        for (const QPolygonF &run : runs(pts, ok)) {
            const QList<Column> cols = columns(run);
            if (m_model.area)
                fillDenseArea(p, cols, base, KitColors::withAlpha(color, m_model.areaOpacity));
            // Whole device pixels: the painter's fast path for plain rectangles.
            for (const Column &c : cols) {
                // Rounds outwards to cover the full line width: a span of 10.4 to 12.2 with width
                // 2 becomes rows 9 to 13.
                const int top = int(std::floor(c.top - half));
                p.fillRect(QRect(c.x, top, 1, int(std::ceil(c.bottom + half)) - top), color);
            }
        }
        p.restore();
        return;
    }
    for (const QPolygonF &raw : runs(pts, ok)) {
        const QPolygonF &run = raw;
        const QPainterPath line = pathThrough(run, m_model.smoothness);
        if (m_model.area && run.size() > 1) {
            QPainterPath fill = line;
            // Drops from the last point to the base and runs back under the first, closing the
            // outline.
            fill.lineTo(run.last().x(), base);
            fill.lineTo(run.first().x(), base);
            fill.closeSubpath();
            if (m_model.areaGradient) {
                QLinearGradient g(0, plot.top(), 0, plot.bottom());
                g.setColorAt(0, KitColors::withAlpha(color, m_model.areaOpacity));
                g.setColorAt(1, KitColors::withAlpha(color, 0));
                p.fillPath(fill, g);
            } else {
                p.fillPath(fill, KitColors::withAlpha(color, m_model.areaOpacity));
            }
        }
        p.setPen(QPen(color, m_model.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // A path through one point holds only a move and strokes nothing, so a value between two
        // gaps is drawn as a point, round through the pen's cap.
        if (run.size() == 1)
            p.drawPoint(run[0]);
        else
            p.drawPath(line);
    }
    if (!m_model.dots)
        return;
    for (int i = 0; i < pts.size(); ++i) {
        if (!ok[i])
            continue;
        // The index applies to every series, and the default of -1 matches no point.
        const bool hi = i == m_model.highlightIndex;
        const qreal r = hi ? m_model.highlightRadius : m_model.dotRadius;
        p.setPen(QPen(color, 1.8));
        p.setBrush(hi || !m_model.dotFill.isValid() ? color : m_model.dotFill);
        p.drawEllipse(pts[i], r, r);
    }
}

QList<KLineChart::XLabel> KLineChart::xLabels() const {
    using namespace k_line_chart_detail;
    QList<XLabel> out;
    if (!m_model.showAxes || m_model.xLabels.isEmpty())
        return out;
    const QRectF plot = plotRect();
    const QFontMetricsF fm(KChart::labelFont(kLabelPx));
    const int n = pointCount();
    const qreal dx = n <= 1 ? plot.width() : plot.width() / (n - 1);
    const qreal need = 40;
    // Labels every few points so they stand at least 40 pixels apart: at 15 pixels per point the
    // step is 3. The floor on the spacing caps the step at 4000.
    const int every = std::max(1, int(std::ceil(need / std::max(dx, 0.01))));
    // A label stands centred under its point, but the first and last are kept inside the chart
    // (clear of the value labels and of the right edge) rather than cut off.
    const qreal leftmost = plot.left() - kGap + 2, rightmost = width() - 4;
    const auto place = [&](qreal x, qreal w, const QString &text) {
        QRectF box(x - w / 2, plot.bottom() + kGap / 2, w, fm.height());
        // Edges are tested against the text, not its wider box. With leftmost 30, box width 60 and
        // half 10, the box moves to 10 and its text covers 30 to 50.
        const qreal half = (fm.horizontalAdvance(text) + 2) / 2;
        if (x - half < leftmost)
            box.moveLeft(leftmost - (w / 2 - half));
        else if (x + half > rightmost)
            box.moveRight(rightmost + (w / 2 - half));
        return XLabel{box, text, QRectF(box.center().x() - half, box.top(), half * 2, box.height())};
    };
    // The points' own x values are kept because a label that is cut must be placed again from its
    // point, not from its shifted box.
    QList<qreal> xs;
    for (int i = 0; i < n && i < m_model.xLabels.size(); i += every) {
        const qreal x = n <= 1 ? plot.center().x() : plot.left() + dx * i;
        const qreal w = std::min(std::max<qreal>(dx * every, 24), rightmost - leftmost);
        out << place(x, w, fm.elidedText(m_model.xLabels[i], Qt::ElideRight, w - 2));
        xs << x;
    }
    // One moved inward that would run into the label beside it is cut to the room left before it.
    const auto fit = [&](qsizetype at, qsizetype beside, int index) {
        const XLabel &next = out[beside];
        const bool first = at < beside;
        if (first ? out[at].shown.right() <= next.shown.left() : out[at].shown.left() >= next.shown.right())
            return;
        const qreal room = first ? next.shown.left() - leftmost - 2 : rightmost - next.shown.right() - 2;
        // Shortens from the model's full text, not from the already elided one; negative room
        // becomes zero.
        out[at] = place(xs[at], out[at].box.width(), fm.elidedText(m_model.xLabels[index], Qt::ElideRight, std::max<qreal>(room, 0)));
    };
    if (out.size() > 1) {
        fit(0, 1, 0);
        // Runs second, so with just two labels the last is fitted against the first as already
        // cut. Multiplying by the step turns a label's position back into its model index.
        fit(out.size() - 1, out.size() - 2, int(out.size() - 1) * every);
    }
    return out;
}

void KLineChart::paintChart(QPainter &p, const QRectF &area) {
    using namespace k_line_chart_detail;
    const QRectF plot = plotRect();
    const QFont font = KChart::labelFont(kLabelPx);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const int n = pointCount();
    for (double t : m_axis.ticks()) {
        const qreal y = plot.bottom() - m_axis.fraction(t) * plot.height();
        if (m_model.horizontalGrid) {
            p.setPen(QPen(gridColor(), 1, Qt::DashLine));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        if (m_model.showAxes) {
            p.setPen(axisTextColor());
            p.drawText(QRectF(area.left(), y - fm.height() / 2, plot.left() - area.left() - kGap, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, axisLabel(t));
        }
    }
    const qreal dx = n <= 1 ? plot.width() : plot.width() / (n - 1);
    // Lines closer than 4 pixels would merge into a solid block, so they are left out.
    if (m_model.verticalGrid && n > 1 && dx >= 4) {
        p.setPen(QPen(gridColor(), 1, Qt::DashLine));
        for (int i = 0; i < n; ++i)
            p.drawLine(QPointF(plot.left() + dx * i, plot.top()), QPointF(plot.left() + dx * i, plot.bottom()));
    }
    if (m_model.border) {
        p.setPen(QPen(gridColor(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot);
    }
    if (m_model.showAxes && !m_model.xLabels.isEmpty()) {
        p.setPen(textColor());
        for (const XLabel &l : xLabels())
            p.drawText(l.box, Qt::AlignCenter, l.text);
    }
    // Drawn last, over grid and labels; later series cover earlier ones.
    for (int s = 0; s < m_model.series.size(); ++s)
        paintSeries(p, plot, s);
}

std::optional<KChartBase::Hit> KLineChart::hitTest(QPointF pos) const {
    if (!m_model.tooltips)
        return std::nullopt;
    const QRectF plot = plotRect();
    // The 8 pixel margin lets marks on the plot's edge be reached from outside it.
    if (!plot.adjusted(-8, -8, 8, 8).contains(pos))
        return std::nullopt;
    const int n = pointCount();
    // Rounds to the nearest point: 70 pixels into a 200 pixel plot of five points is 1.4, so index
    // 1. The clamp handles positions in the margin, which can round to below 0 or past the end.
    const int i = n <= 1 ? 0 : std::clamp(int(std::lround((pos.x() - plot.left()) / plot.width() * (n - 1))), 0, n - 1);
    int best = -1;
    qreal bestD = 1e18;
    QStringList lines;
    for (int s = 0; s < m_model.series.size(); ++s) {
        const auto &vals = m_model.series[s].values;
        if (i >= vals.size() || !std::isfinite(vals[i]))
            continue;
        const qreal d = std::abs(pointAt(s, i).y() - pos.y());
        // The series nearest vertically becomes the hit, the earlier one on a tie, while the text
        // still lists every series with a finite value here.
        if (d < bestD)
            bestD = d, best = s;
        if (m_model.tooltip)
            lines << m_model.tooltip(s, i);
        else {
            const QString name = m_model.series[s].name;
            lines << (name.isEmpty() ? KChart::formatValue(vals[i]) : name + QStringLiteral(": ") + KChart::formatValue(vals[i]));
        }
    }
    if (best < 0)
        return std::nullopt;
    // A tooltip function can leave a series out by returning an empty string.
    lines.removeAll(QString());
    return Hit{best, i, pointAt(best, i), lines.join(QLatin1Char('\n')), QColor(0x60, 0x7D, 0x8B)};
}

KMiniLineChart::KMiniLineChart(const QList<double> &values, const QColor &color, bool areaFill, QWidget *parent)
    : KLineChart(parent), m_color(color), m_area(areaFill) {
    setMouseTracking(false);
    // Reads the colour and area flag, so it must come after the initialisers have set them.
    setValues(values);
}

void KMiniLineChart::setValues(const QList<double> &values) {
    QList<double> held;
    for (double v : values)
        held << std::clamp(KChart::finite(v), 0.0, 100.0);
    // Two zeros are needed for a line; a single one would be drawn as a dot in the middle.
    if (held.isEmpty())
        held = {0, 0};
    LineChartModel m;
    m.series = {ChartSeries{QString(), m_color, held}};
    m.yMin = 0;
    m.yMax = 100;
    m.horizontalGrid = false;
    m.showAxes = false;
    m.dots = false;
    m.smoothness = 0.32;
    m.lineWidth = 2;
    m.area = m_area;
    m.areaOpacity = 0.14;
    m.tooltips = false;
    // Replaces the whole model, including anything set on this chart through the base class
    // before.
    setModel(std::move(m));
}
