/*
 * Draws a grouped bar chart from a BarChartModel and answers which bar lies under the pointer.
 * Setting a model stores it, derives the value axis and passes a spoken summary to the base class,
 * which schedules the repaint. Painting, hit testing and pinned tooltips start from the same plot
 * rectangle and the same bar placement, so a change to either moves the drawn bars and their hover
 * areas together. The base class asks for data before it paints or hit-tests, and the divisions by
 * the number of categories and series rely on that.
 */
#include "widgets/charts/k_bar_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace k_bar_chart_detail {
constexpr qreal kLabelPx = 11;
constexpr qreal kGap = 6;

// A bar with rounded corners at its far end only (the end away from the zero line).
void drawBar(QPainter &p, const QRectF &r, qreal radius, bool horizontal, bool negative) {
    // The radius is held to half of each side, so a bar 4 px tall with radius 3 gets corners of 2
    // px. Below half a pixel the bar is a plain rectangle.
    const qreal rad = std::min({radius, r.width() / 2, r.height() / 2});
    if (rad < 0.5) {
        p.drawRect(r);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(r, rad, rad);
    QRectF base = r;
    if (!horizontal) {
        if (negative)
            base.setBottom(r.top() + rad);
        else
            base.setTop(r.bottom() - rad);
    } else {
        if (negative)
            base.setLeft(r.right() - rad);
        else
            base.setRight(r.left() + rad);
    }
    // The second rectangle covers the two rounded corners at the zero line and squares them off.
    // Winding fill is needed because the two shapes overlap: the default odd-even rule would leave
    // the overlap unpainted.
    path.addRect(base);
    path.setFillRule(Qt::WindingFill);
    p.drawPath(path);
}

// The legend's entries in rows across the top of the area: a swatch and the series name, the next
// row begun when an entry would run past the right edge; a name wider than a row is elided.
struct LegendItem {
    QRectF swatch;
    QPointF text; // the baseline's start
    QString name;
};
// Both the space reserved in plotRect and the drawing in paintChart come from this layout, so both
// must pass the same font and area or the rows will not match the room left for them. Entries come
// back in series order, one per series, which lets the painter pair them by index.
QList<LegendItem> legendItems(const QList<ChartSeries> &series, const QFontMetricsF &fm, const QRectF &area, int *rows = nullptr) {
    QList<LegendItem> out;
    const qreal left = area.left() + 4, right = area.right() - 4, rowH = fm.height() + 4;
    qreal x = left, y = area.top() + 4;
    int n = series.isEmpty() ? 0 : 1;
    for (const ChartSeries &s : series) {
        const QString name = fm.elidedText(s.name, Qt::ElideRight, std::max<qreal>(0, right - left - 16));
        const qreal w = 16 + fm.horizontalAdvance(name);
        // The x > left test keeps the first entry of a row where it is, so an entry as wide as the
        // row never leaves an empty row before it.
        if (x > left && x + w > right) {
            x = left;
            y += rowH;
            ++n;
        }
        out.append({QRectF(x, y + (fm.height() - 12) / 2, 12, 12), QPointF(x + 16, y + fm.ascent()), name});
        x += w + 16;
    }
    if (rows)
        *rows = n;
    return out;
}
} // namespace k_bar_chart_detail

KBarChart::KBarChart(QWidget *parent) : KChartBase(parent) {}

void KBarChart::setModel(BarChartModel model) {
    m_model = std::move(model);
    // The cached label sizes are keyed by font only, so a new model has to drop them here.
    m_categoryLabels.reset();
    // Starting both ends at 0 keeps zero within the range handed to the axis: values 5 to 9 give 0
    // to 9. Only fixed ends from the model can move zero off the axis.
    double lo = 0, hi = 0;
    for (int s = 0; s < m_model.series.size(); ++s)
        for (int i = 0; i < m_model.categories.size(); ++i) {
            lo = std::min(lo, value(s, i));
            hi = std::max(hi, value(s, i));
        }
    m_axis = ChartAxis::withEnds(lo, hi, m_model.axisMin, m_model.axisMax, m_model.gridStep);
    QStringList desc;
    for (const auto &s : m_model.series)
        desc << KChart::describeValues(s.name, m_model.categories, s.values);
    // A name set earlier by the caller is kept; the generic one fills in only when there is none.
    setAccessibleName(accessibleName().isEmpty() ? QStringLiteral("Bar chart") : accessibleName());
    // Comes last because dataChanged calls hasData, which reads the model stored above.
    dataChanged(desc.join(QStringLiteral("; ")));
}

bool KBarChart::hasData() const { return !m_model.categories.isEmpty() && !m_model.series.isEmpty(); }

// Bars, tooltips and the axis range read values through here, so a series shorter than the
// category list and a NaN or infinite entry both count as 0.
double KBarChart::value(int series, int index) const {
    if (series < 0 || series >= m_model.series.size())
        return 0;
    const auto &v = m_model.series[series].values;
    return index >= 0 && index < v.size() ? KChart::finite(v[index]) : 0;
}

QString KBarChart::axisLabel(double v) const {
    return m_model.valueLabel ? m_model.valueLabel(v) : KChart::formatValue(v);
}

// Fills the cache from const callers, hence the mutable member. The returned reference points into
// that cache and holds only until the next setModel or a call with another font.
const KBarChart::CategoryLabels &KBarChart::categoryLabels(const QFont &font) const {
    const QString key = font.key();
    if (!m_categoryLabels || m_categoryLabels->fontKey != key) {
        const QFontMetricsF fm(font);
        CategoryLabels c{key};
        for (const auto &label : m_model.categories) {
            c.lines = std::max<int>(c.lines, label.count(QLatin1Char('\n')) + 1);
            for (const auto &l : label.split(QLatin1Char('\n')))
                c.width = std::max(c.width, fm.horizontalAdvance(l));
        }
        m_categoryLabels = c;
    }
    return *m_categoryLabels;
}

// Starts from the widget's rectangle and takes off the legend rows, then the room for the axis
// labels on the sides where the orientation puts them. The label gaps here must agree with the
// text rectangles in paintChart.
QRectF KBarChart::plotRect() const {
    using namespace k_bar_chart_detail;
    const QFont font = KChart::labelFont(kLabelPx);
    const QFontMetricsF fm(font);
    QRectF r = QRectF(rect()).adjusted(4, 4, -8, -4);
    if (m_model.legend) {
        int rows = 0;
        legendItems(m_model.series, fm, QRectF(rect()), &rows);
        r.setTop(r.top() + rows * (fm.height() + 4) - 4 + kGap);
    }
    qreal axisW = 0;
    if (m_model.showValueAxis)
        for (double t : m_axis.ticks())
            axisW = std::max(axisW, fm.horizontalAdvance(axisLabel(t)));
    const CategoryLabels &labels = categoryLabels(font);
    const int lines = labels.lines;
    const qreal catW = labels.width;
    if (!m_model.horizontal) {
        if (m_model.showValueAxis)
            r.setLeft(r.left() + axisW + kGap);
        if (m_model.showCategoryAxis)
            r.setBottom(r.bottom() - lines * fm.height() - kGap);
        // The top tick's label is centred on its grid line, so half a text line sticks out above
        // the plot. The horizontal branch likewise keeps half the widest label free at the right.
        if (m_model.showValueAxis)
            r.setTop(r.top() + fm.height() / 2);
    } else {
        // Category names may take at most 35% of the width, so long ones cannot squeeze out the
        // bars; paintChart elides them to what is left.
        if (m_model.showCategoryAxis)
            r.setLeft(r.left() + std::min(catW, width() * 0.35) + kGap);
        if (m_model.showValueAxis) {
            r.setBottom(r.bottom() - fm.height() - kGap);
            r.setRight(r.right() - axisW / 2);
        }
    }
    // A widget too small for its labels still gets a plot of at least 1 by 1, so slot sizes stay
    // above zero where hitTest divides by them.
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    return r;
}

QRectF KBarChart::barRect(int series, int index) const { return barRect(plotRect(), series, index); }

QRectF KBarChart::barRect(const QRectF &plot, int series, int index) const {
    const int n = m_model.categories.size();
    const int k = m_model.series.size();
    if (series < 0 || series >= k || index < 0 || index >= n)
        return {};
    const bool hz = m_model.horizontal;
    const qreal slot = (hz ? plot.height() : plot.width()) / n;
    // The bars and gaps of a group share three quarters of the slot. With a 400 px plot, 4
    // categories, 2 series and spacing 3, the slot is 100, each bar (75 - 3) / 2 = 36 wide and the
    // group 75, so the first category's bars start at 12.5 and 51.5.
    qreal bw = (slot * 0.75 - (k - 1) * m_model.barSpacing) / k;
    // A set bar width is an upper limit: bars still get narrower when the slot has no room for it.
    if (m_model.barWidth > 0)
        bw = std::min(m_model.barWidth, std::max(bw, 1.0));
    bw = std::max(bw, 0.5);
    // When bars sit at their minimum width the gaps shrink instead, down to 0, to keep the group
    // within its slot where possible.
    const qreal spacing = k > 1 ? std::min(m_model.barSpacing, std::max(0.0, (slot - k * bw) / (k - 1))) : 0;
    const qreal group = k * bw + (k - 1) * spacing;
    const qreal start = slot * index + (slot - group) / 2 + series * (bw + spacing);
    // Bars grow from zero or, when fixed ends leave zero off the axis, from the end nearest to it.
    // On an axis from 10 to 20 a value of 15 fills the lower half of the plot.
    const double zero = std::clamp(0.0, m_axis.min, m_axis.max);
    const double v = std::clamp(value(series, index), m_axis.min, m_axis.max);
    const qreal f0 = std::clamp(m_axis.fraction(zero), 0.0, 1.0);
    const qreal f1 = std::clamp(m_axis.fraction(v), 0.0, 1.0);
    if (!hz) {
        const qreal y0 = plot.bottom() - f0 * plot.height();
        const qreal y1 = plot.bottom() - f1 * plot.height();
        return QRectF(plot.left() + start, std::min(y0, y1), bw, std::abs(y1 - y0));
    }
    const qreal x0 = plot.left() + f0 * plot.width();
    const qreal x1 = plot.left() + f1 * plot.width();
    return QRectF(std::min(x0, x1), plot.top() + start, std::abs(x1 - x0), bw);
}

// The model's callback wins over the series colour, and an unset series colour falls back to a
// blue. The series index is not checked here, so callers must pass one that exists.
QColor KBarChart::colorOf(int series, int index) const {
    if (m_model.barColor)
        return m_model.barColor(series, index, value(series, index));
    const QColor c = m_model.series[series].color;
    return c.isValid() ? c : QColor(0x32, 0x79, 0xB6);
}

// The default text uses the plain number format; the model's valueLabel shapes the axis labels
// only.
QString KBarChart::tooltipText(int series, int index) const {
    if (m_model.tooltip)
        return m_model.tooltip(series, index);
    const QString name = m_model.series[series].name;
    const QString v = KChart::formatValue(value(series, index));
    return name.isEmpty() ? v : name + QStringLiteral(": ") + v;
}

void KBarChart::paintChart(QPainter &p, const QRectF &area) {
    using namespace k_bar_chart_detail;
    const QRectF plot = plotRect();
    const bool hz = m_model.horizontal;
    const QFont font = KChart::labelFont(kLabelPx);
    p.setFont(font);
    const QFontMetricsF fm(font);
    // Legend.
    if (m_model.legend) {
        const QList<LegendItem> items = legendItems(m_model.series, fm, area);
        for (int i = 0; i < items.size(); ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_model.series[i].color);
            p.drawRoundedRect(items[i].swatch, 2, 2);
            p.setPen(textColor());
            p.drawText(items[i].text, items[i].name);
        }
    }
    // Grid and value labels. Along the bottom of a horizontal chart the labels stand side by side:
    // every k-th only, when the widest would run into its neighbours.
    const QList<double> ticks = m_axis.ticks();
    qreal labelW = 0;
    int labelEvery = 1;
    if (hz && m_model.showValueAxis && !ticks.isEmpty()) {
        for (double t : ticks)
            labelW = std::max(labelW, fm.horizontalAdvance(axisLabel(t)));
        // Distance in pixels between neighbouring ticks. More than one tick means max is above
        // min, so the division holds. With ticks 40 px apart and labels 60 px wide, (60 + 6) / 40
        // rounds up to 2 and every second label is drawn.
        const qreal spacing = ticks.size() > 1 ? plot.width() * (ticks[1] - ticks[0]) / (m_axis.max - m_axis.min) : plot.width();
        labelEvery = std::max(1, int(std::ceil((labelW + kGap) / std::max<qreal>(spacing, 0.01))));
    }
    for (int ti = 0; ti < ticks.size(); ++ti) {
        const double t = ticks[ti];
        const qreal f = m_axis.fraction(t);
        if (!hz) {
            const qreal y = plot.bottom() - f * plot.height();
            if (m_model.showGrid) {
                p.setPen(QPen(gridColor(), 1, Qt::DashLine));
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
            if (m_model.showValueAxis) {
                p.setPen(axisTextColor());
                p.drawText(QRectF(area.left(), y - fm.height() / 2, plot.left() - area.left() - kGap, fm.height()),
                           Qt::AlignRight | Qt::AlignVCenter, axisLabel(t));
            }
        } else {
            const qreal x = plot.left() + f * plot.width();
            if (m_model.showGrid) {
                p.setPen(QPen(gridColor(), 1, Qt::DashLine));
                p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            }
            if (m_model.showValueAxis && ti % labelEvery == 0) {
                p.setPen(axisTextColor());
                p.drawText(QRectF(x - labelW / 2 - 1, plot.bottom() + kGap / 2, labelW + 2, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                           axisLabel(t));
            }
        }
    }
    // Bars.
    p.setPen(Qt::NoPen);
    // The same clamped zero as in barRect, so the rounded end is the one away from where the bar
    // starts. On an axis from -20 to -10 a value of -15 hangs from the top and is rounded at its
    // bottom.
    const double zero = std::clamp(0.0, m_axis.min, m_axis.max);
    for (int s = 0; s < m_model.series.size(); ++s)
        for (int i = 0; i < m_model.categories.size(); ++i) {
            const QRectF r = barRect(plot, s, i);
            if (r.isEmpty() && r.width() <= 0 && r.height() <= 0)
                continue;
            p.setBrush(colorOf(s, i));
            k_bar_chart_detail::drawBar(p, r, m_model.barRadius, hz, value(s, i) < zero);
        }
    // Category labels: every one when they fit, else every k-th so none overlap.
    if (!m_model.showCategoryAxis)
        return;
    p.setPen(textColor());
    const int n = m_model.categories.size();
    const qreal slot = (hz ? plot.height() : plot.width()) / n;
    const qreal need = hz ? fm.height() : 24;
    // Vertical charts allow at least 24 px per label, horizontal ones a line of text. With 60
    // categories over 300 px the slot is 5 px, so 24 / 5 rounds up to 5 and every fifth category
    // is named.
    const int every = std::max(1, int(std::ceil(need / std::max(slot, 0.01))));
    for (int i = 0; i < n; i += every) {
        const QStringList lines = m_model.categories[i].split(QLatin1Char('\n'));
        if (!hz) {
            // A label may use the width of the categories skipped after it, but stays centred on
            // its own.
            const qreal w = slot * every;
            const qreal cx = plot.left() + slot * (i + 0.5);
            for (int l = 0; l < lines.size(); ++l)
                p.drawText(QRectF(cx - w / 2, plot.bottom() + kGap / 2 + l * fm.height(), w, fm.height()), Qt::AlignCenter,
                           fm.elidedText(lines[l], Qt::ElideRight, w - 2));
        } else {
            const qreal cy = plot.top() + slot * (i + 0.5);
            const qreal w = plot.left() - area.left() - kGap;
            p.drawText(QRectF(area.left(), cy - fm.height() / 2, w, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       fm.elidedText(lines.join(QLatin1Char(' ')), Qt::ElideRight, w));
        }
    }
}

KChartBase::Hit KBarChart::hitFor(const QRectF &plot, int series, int index) const {
    const QRectF r = barRect(plot, series, index);
    const bool negative = value(series, index) < 0;
    // The tooltip points at the bar's far end: the top or right for values from zero up, the
    // bottom or left for negative ones.
    QPointF anchor = m_model.horizontal ? QPointF(negative ? r.left() : r.right(), r.center().y())
                                        : QPointF(r.center().x(), negative ? r.bottom() : r.top());
    return Hit{series, index, anchor, tooltipText(series, index), QColor(0x60, 0x7D, 0x8B)};
}

std::optional<KChartBase::Hit> KBarChart::hitTest(QPointF pos) const {
    const QRectF plot = plotRect();
    // Four extra pixels above and below the plot still count, so a bar that ends at the edge is
    // easy to reach.
    if (!plot.adjusted(0, -4, 0, 4).contains(pos))
        return std::nullopt;
    const int n = m_model.categories.size();
    const qreal slot = (m_model.horizontal ? plot.height() : plot.width()) / n;
    const qreal along = m_model.horizontal ? pos.y() - plot.top() : pos.x() - plot.left();
    // The clamp matters at the edges: a pointer exactly on the far edge gives index n, which
    // becomes the last category.
    const int i = std::clamp(int(along / slot), 0, n - 1);
    // The bar whose band holds the pointer (its full height, so short bars are easy to hit).
    for (int s = 0; s < m_model.series.size(); ++s) {
        const QRectF r = barRect(plot, s, i);
        // Bands reach 1 px past each bar's sides. Where two overlap the earlier series wins, and a
        // pointer in a wider gap hits nothing.
        const bool inBand = m_model.horizontal ? (pos.y() >= r.top() - 1 && pos.y() <= r.bottom() + 1)
                                               : (pos.x() >= r.left() - 1 && pos.x() <= r.right() + 1);
        if (inBand)
            return hitFor(plot, s, i);
    }
    return std::nullopt;
}

QList<KChartBase::Hit> KBarChart::pinnedTooltips() const {
    QList<Hit> out;
    if (!m_model.pinTooltips)
        return out;
    // The plot is worked out once for the whole list, as measuring labels for each bar would
    // repeat the same work.
    const QRectF plot = plotRect();
    for (int s = 0; s < m_model.series.size(); ++s)
        for (int i = 0; i < m_model.categories.size(); ++i)
            out << hitFor(plot, s, i);
    return out;
}
