/*
 * Turns data ranges into value axes, formats numbers and draws tooltip bubbles, and runs the paint
 * and hover cycle that the charts share. A subclass reports new data through dataChanged, which
 * drops the current hover and asks for a repaint; paintEvent then calls back for the chart itself
 * and lays the tooltips over it. Mouse moves go through the subclass's hit test, and the result is
 * kept as the hover state that the next paint shows. The subclass is asked to paint or hit-test
 * only while hasData is true.
 */
#include "widgets/charts/k_chart_base.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "widgets/style/app_style.h"

ChartAxis ChartAxis::fitting(double lo, double hi, int targetTicks) {
    // A single finite end stands in for the other, which leads into the flat case below.
    if (!std::isfinite(lo) && !std::isfinite(hi))
        lo = 0, hi = 1;
    else if (!std::isfinite(lo))
        lo = hi;
    else if (!std::isfinite(hi))
        hi = lo;
    if (lo > hi)
        std::swap(lo, hi);
    // Ends past a quarter of the largest double are held there, so the span, the step and the
    // rounded ends stay finite; the charts draw values beyond an axis at its end.
    constexpr double kLimit = std::numeric_limits<double>::max() / 4;
    lo = std::clamp(lo, -kLimit, kLimit);
    hi = std::clamp(hi, -kLimit, kLimit);
    if (hi - lo < 1e-12) {
        // A flat series: an all-zero one sits on the floor of 0..1, any other gets room around it.
        if (std::abs(lo) < 1e-12)
            hi = 1;
        else if (lo > 0)
            lo = 0;
        else
            hi = 0;
    }
    const double span = hi - lo;
    const double raw = span / std::max(1, targetTicks);
    // The step is the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that covers the raw
    // step. For 0 to 37 with 5 ticks the raw step is 7.4 and the power 1, so the step is 10 and
    // the axis runs 0 to 40.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    ChartAxis a;
    a.step = step;
    // Both ends land on multiples of the step, so zero is a tick whenever it lies in the range: -3
    // to 12 gets step 5 and becomes -5 to 15.
    a.min = std::floor(lo / step) * step;
    a.max = std::ceil(hi / step) * step;
    if (a.max - a.min < step)
        a.max = a.min + step;
    return a;
}

ChartAxis ChartAxis::withEnds(double lo, double hi, std::optional<double> fixedMin, std::optional<double> fixedMax,
                              double step) {
    // A NaN or infinite fixed end counts as not given.
    if (fixedMin && !std::isfinite(*fixedMin))
        fixedMin.reset();
    if (fixedMax && !std::isfinite(*fixedMax))
        fixedMax.reset();
    if (fixedMin && fixedMax && !(*fixedMax > *fixedMin))
        fixedMin.reset(), fixedMax.reset();
    // Fixed ends take part in the fit so that the step suits them, then replace the rounded ends.
    // A fixed minimum of 3 with data up to 20 fits 0 to 20 by 5 and ends as 3 to 20, with ticks at
    // 3, 8, 13 and 18.
    ChartAxis a = fitting(fixedMin.value_or(lo), fixedMax.value_or(hi));
    if (fixedMin)
        a.min = *fixedMin;
    if (fixedMax)
        a.max = *fixedMax;
    // One fixed end with all the data beyond it: a step of room on its other side.
    if (!(a.max > a.min)) {
        // With data from 0 to 10 and a fixed minimum of 50, the fit ends at 50 as well, and one
        // step of 10 makes the axis 50 to 60.
        if (fixedMin)
            a.max = a.min + a.step;
        else
            a.min = a.max - a.step;
    }
    // Applied after the ends are settled, so it changes the ticks and not the range: 0 to 40 with
    // step 15 has ticks at 0, 15 and 30.
    if (step > 0)
        a.step = step;
    return a;
}

double ChartAxis::fraction(double v) const { return max > min ? (v - min) / (max - min) : 0; }

QList<double> ChartAxis::ticks() const {
    QList<double> out;
    if (!(step > 0) || !(max > min))
        return {min};
    // The small addition saves the last tick from rounding: 0.3 / 0.1 comes out just under 3 and
    // would otherwise lose the tick at 0.3.
    const int n = std::min(200, int(std::floor((max - min) / step + 1e-9)));
    for (int i = 0; i <= n; ++i)
        out << min + i * step;
    return out;
}

namespace KChart {
double finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

QString formatValue(double v) {
    if (!std::isfinite(v))
        return QStringLiteral("-");
    // Must come before the whole-number branch, since very large values do not fit the 64-bit
    // integer used there.
    if (std::abs(v) >= 1e15)
        return QString::number(v, 'g', 6);
    if (std::abs(v - std::round(v)) < 1e-9)
        return QString::number(qint64(std::llround(v)));
    // Two decimals without trailing zeros, and without a bare point when both go ("80", not "80.").
    static const QRegularExpression trailing(QStringLiteral(R"(\.?0+$)"));
    // Below 0.01 the number of decimals follows the size of the value: 0.00123 has a floored
    // logarithm of -3, which gives 4 decimals and "0.0012".
    const int decimals = std::abs(v) < 0.01 ? std::min(12, 1 - int(std::floor(std::log10(std::abs(v))))) : 2;
    QString text = QString::number(v, 'f', decimals).remove(trailing);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QFont labelFont(qreal pixelSize, int weight) {
    return KTextStyle{.size = pixelSize, .weight = weight}.font();
}

void drawTooltip(QPainter &p, const QRectF &bounds, QPointF anchor, const QString &text, const QColor &background,
                 const QColor &textColor) {
    if (text.isEmpty())
        return;
    p.save();
    const QFont f = labelFont(12, 600);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QStringList lines = text.split(QLatin1Char('\n'));
    qreal w = 0;
    for (const auto &l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    // The size is held to the bounds first, because std::clamp below needs its lower limit not to
    // exceed its upper one.
    w = std::min(w + 16, bounds.width());
    const qreal h = std::min(lines.size() * fm.height() + 8, bounds.height());
    // Placed 6 px above the anchor and centred on it, then flipped below when the top would be cut
    // off. The final clamps may still shift it over the anchor in a small widget.
    QRectF box(anchor.x() - w / 2, anchor.y() - h - 6, w, h);
    if (box.top() < bounds.top())
        box.moveTop(anchor.y() + 6);
    box.moveLeft(std::clamp(box.left(), bounds.left(), bounds.right() - w));
    box.moveTop(std::clamp(box.top(), bounds.top(), bounds.bottom() - h));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor bubble = background.isValid() ? background : QColor(0x60, 0x7D, 0x8B);
    p.setBrush(bubble);
    p.drawRoundedRect(box, 4, 4);
    p.setPen(textColor.isValid() ? textColor : KitColors::readableTextOn(bubble));
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

QString describeValues(const QString &name, const QStringList &labels, const QList<double> &values, int limit) {
    QStringList parts;
    for (int i = 0; i < values.size() && i < limit; ++i) {
        const QString label = i < labels.size() ? labels[i] : QString();
        parts << (label.isEmpty() ? formatValue(values[i]) : label + QStringLiteral(" ") + formatValue(values[i]));
    }
    QString s = parts.join(QStringLiteral(", "));
    // Thirty values with a limit of 24 end in ", and 6 more".
    if (values.size() > limit)
        s += QStringLiteral(", and %1 more").arg(values.size() - limit);
    return name.isEmpty() ? s : name + QStringLiteral(": ") + s;
}
} // namespace KChart

KChartBase::KChartBase(QWidget *parent) : QWidget(parent) {
    // Without tracking, Qt sends mouse moves only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void KChartBase::setEmptyText(const QString &text) {
    m_emptyText = text;
    // While there is data the accessible description belongs to dataChanged and is left alone.
    if (!hasData())
        setAccessibleDescription(text); // a screen reader hears what the empty chart shows
    update();
}

QString KChartBase::tooltipAt(QPointF pos) const {
    if (!hasData())
        return {};
    const auto h = hitTest(pos);
    return h ? h->text : QString();
}

void KChartBase::dataChanged(const QString &description) {
    setAccessibleDescription(hasData() ? description : m_emptyText);
    // The stored hit carries the text and anchor of the old data, so it cannot outlive them.
    m_hover.reset();
    update();
}

void KChartBase::paintEvent(QPaintEvent *) {
    QPainter p(this); // a widget's painting is clipped to it already
    const QRectF area = QRectF(rect());
    if (!hasData()) {
        if (!m_emptyText.isEmpty()) {
            p.setFont(KChart::labelFont(13));
            p.setPen(axisTextColor());
            p.drawText(area.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        }
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Pens, fonts and transforms set by the subclass end here and do not reach the tooltips.
    p.save();
    paintChart(p, area);
    p.restore();
    for (const Hit &h : pinnedTooltips())
        KChart::drawTooltip(p, area, h.anchor, h.text, h.background);
    // Painted last so the hovered item's bubble lies over the pinned ones.
    if (m_hover)
        KChart::drawTooltip(p, area, m_hover->anchor, m_hover->text, m_hover->background);
}

void KChartBase::mouseMoveEvent(QMouseEvent *e) {
    std::optional<Hit> h = hasData() ? hitTest(e->position()) : std::nullopt;
    const bool same = (h && m_hover && h->series == m_hover->series && h->index == m_hover->index) || (!h && !m_hover);
    // Stored even when the item is the same, so its anchor and text stay current; the signal and
    // the repaint wait for a different item, which keeps small moves within a bar cheap.
    m_hover = h;
    if (!same) {
        emit hovered(h ? h->series : -1, h ? h->index : -1);
        update();
    }
    QWidget::mouseMoveEvent(e);
}

void KChartBase::leaveEvent(QEvent *) {
    // Listeners hear of the pointer leaving only if an item was hovered, so -1, -1 is not sent
    // twice in a row.
    if (m_hover) {
        m_hover.reset();
        emit hovered(-1, -1);
        update();
    }
}

// Follows the widget's palette, unlike the two fixed greys below.
QColor KChartBase::textColor() const { return palette().color(QPalette::WindowText); }
// The house secondary grey: charts sit on white cards and on the page background alike.
QColor KChartBase::axisTextColor() const { return KitColors::mutedText; }
QColor KChartBase::gridColor() const { return KitColors::grey300; }
