#include "widgets/charts/k_pie_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace k_pie_chart_detail {
constexpr qreal kLegendPx = 12;
constexpr qreal kDot = 16;

// A point at a clockwise angle from twelve o'clock.
QPointF polar(QPointF c, qreal r, qreal clockwiseDeg) {
    const qreal a = qDegreesToRadians(clockwiseDeg);
    return {c.x() + r * std::sin(a), c.y() - r * std::cos(a)};
}

// Whether a box lies on the slice drawn from `fromDeg` over `spanDeg` between the radii `inner` and
// `outer` about c, give or take `slack` pixels: within the outer circle (its corners), clear of the
// hole (its nearest point) and inside the slice's two edges (its corners).
bool sliceHolds(const QRectF &box, QPointF c, qreal inner, qreal outer, qreal fromDeg, qreal spanDeg, qreal slack) {
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    if (inner > 0) {
        const QPointF nearest(std::clamp(c.x(), box.left(), box.right()), std::clamp(c.y(), box.top(), box.bottom()));
        if (std::hypot(nearest.x() - c.x(), nearest.y() - c.y()) < inner - slack)
            return false;
    }
    for (const QPointF &q : corners) {
        const QPointF d = q - c;
        const qreal dist = std::hypot(d.x(), d.y());
        if (dist > outer + slack)
            return false;
        if (spanDeg >= 359.99 || dist <= slack)
            continue;
        const qreal deg = std::fmod(qRadiansToDegrees(std::atan2(d.x(), -d.y())) - fromDeg + 720.0, 360.0);
        const qreal slackDeg = qRadiansToDegrees(slack / dist);
        if (deg > spanDeg + slackDeg && deg < 360.0 - slackDeg)
            return false;
    }
    return true;
}
} // namespace k_pie_chart_detail

KPieChart::KPieChart(QWidget *parent) : KChartBase(parent) {}

void KPieChart::setModel(PieChartModel model) {
    m_model = std::move(model);
    m_total = 0;
    double largest = 0;
    for (int i = 0; i < m_model.slices.size(); ++i) {
        m_total += valueOf(i);
        largest = std::max(largest, valueOf(i));
    }
    // Shares are ratios: slices too large to add up (the sum overflows) are added in units of the
    // largest one instead.
    m_scale = std::isfinite(m_total) ? 1.0 : largest;
    m_scaledTotal = 0;
    for (int i = 0; i < m_model.slices.size(); ++i)
        m_scaledTotal += valueOf(i) / m_scale;
    // Starts and sweeps once per model: a paint or a hover over thousands of slices would otherwise
    // add up every slice before each one.
    const int n = int(m_model.slices.size());
    m_starts.fill(0, n);
    m_sweeps.fill(0, n);
    if (hasData()) {
        double at = 0;
        for (int i = 0; i < n; ++i) {
            m_starts[i] = at;
            m_sweeps[i] = shareOf(i) * 360.0;
            at += m_sweeps[i];
        }
    }
    constexpr int kDescribed = 24;
    QStringList parts;
    for (int i = 0; i < n && i < kDescribed; ++i) {
        const double share = shareOf(i) * 100;
        parts << QStringLiteral("%1 %2 (%3%)").arg(m_model.slices[i].label, KChart::formatValue(valueOf(i)), QString::number(share, 'f', 1));
    }
    // Slices past those read out are counted, as the bar and line charts count their values: a
    // screen reader otherwise heard the first ones as the whole pie.
    if (n > kDescribed)
        parts << QStringLiteral("and %1 more").arg(n - kDescribed);
    if (accessibleName().isEmpty())
        setAccessibleName(m_model.holeRatio > 0 ? QStringLiteral("Donut chart") : QStringLiteral("Pie chart"));
    dataChanged(parts.join(QStringLiteral(", ")));
}

double KPieChart::valueOf(int i) const {
    const double v = KChart::finite(m_model.slices[i].value);
    return v > 0 ? v : 0;
}

bool KPieChart::hasData() const { return m_scaledTotal > 0; }

double KPieChart::shareOf(int i) const { return hasData() ? valueOf(i) / m_scale / m_scaledTotal : 0; }

double KPieChart::sweepDegrees(int i) const { return i >= 0 && i < m_sweeps.size() ? m_sweeps[i] : 0; }

double KPieChart::startDegrees(int i) const {
    if (i <= 0 || m_starts.isEmpty())
        return 0;
    return i < m_starts.size() ? m_starts[i] : m_starts.last() + m_sweeps.last();
}

QRectF KPieChart::legendRect() const {
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    switch (m_model.legend) {
    case PieChartModel::Legend::Right:
        return QRectF(r.right() - r.width() * m_model.legendShare, r.top(), r.width() * m_model.legendShare, r.height());
    case PieChartModel::Legend::Bottom:
        return QRectF(r.left(), r.bottom() - r.height() * m_model.legendShare, r.width(), r.height() * m_model.legendShare);
    case PieChartModel::Legend::None:
        break;
    }
    return {};
}

QRectF KPieChart::pieRect() const {
    QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (m_model.legend == PieChartModel::Legend::Right)
        r.setRight(legendRect().left() - 8);
    else if (m_model.legend == PieChartModel::Legend::Bottom)
        r.setBottom(legendRect().top() - 8);
    qreal d = std::max<qreal>(1, std::min(r.width(), r.height()));
    if (m_model.maxRadius > 0)
        d = std::min(d, m_model.maxRadius * 2);
    return QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
}

void KPieChart::paintChart(QPainter &p, const QRectF &) {
    using namespace k_pie_chart_detail;
    const QRectF pie = pieRect();
    const QPointF c = pie.center();
    const qreal outer = pie.width() / 2;
    const qreal inner = outer * std::clamp(m_model.holeRatio, 0.0, 0.95);
    const int n = m_model.slices.size();
    int nonEmpty = 0;
    for (int i = 0; i < n; ++i)
        nonEmpty += valueOf(i) > 0;
    const qreal midR = (outer + inner) / 2;
    const qreal gapDeg = nonEmpty > 1 && m_model.sliceGap > 0 ? qRadiansToDegrees(m_model.sliceGap / std::max<qreal>(midR, 1)) : 0;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const qreal sweep = sweepDegrees(i);
        if (sweep <= 0)
            continue;
        const qreal start = startDegrees(i) + std::min(gapDeg / 2, sweep / 4);
        const qreal span = std::max<qreal>(sweep - std::min(gapDeg, sweep / 2), 0.01);
        QPainterPath path;
        // Qt measures counter-clockwise from three o'clock.
        const qreal qtStart = 90 - start;
        if (span >= 359.99) {
            path.addEllipse(c, outer, outer);
            if (inner > 0)
                path.addEllipse(c, inner, inner);
        } else {
            path.arcMoveTo(pie, qtStart);
            path.arcTo(pie, qtStart, -span);
            if (inner > 0) {
                const QRectF hole(c.x() - inner, c.y() - inner, inner * 2, inner * 2);
                path.arcTo(hole, qtStart - span, span);
            } else {
                path.lineTo(c);
            }
            path.closeSubpath();
        }
        path.setFillRule(Qt::OddEvenFill);
        p.setBrush(m_model.slices[i].color.isValid() ? m_model.slices[i].color : QColor(0x32, 0x79, 0xB6));
        p.drawPath(path);
    }
    // Titles on the slices, where the slice holds them whole. A title is drawn in its colour (white)
    // on the slice's own: one that ran past a thin slice's edges, or off a thin ring onto the
    // background around it, could not be read there, and is left to the legend and the tooltip.
    const QFont tf = KChart::labelFont(m_model.titleSize, 700);
    p.setFont(tf);
    const QFontMetricsF tfm(tf);
    p.setPen(m_model.titleColor);
    for (int i = 0; i < n; ++i) {
        const QString title = m_model.slices[i].title;
        const qreal sweep = sweepDegrees(i);
        if (title.isEmpty() || sweep <= 0)
            continue;
        const qreal r = inner > 0 ? midR : outer * 0.62;
        const QPointF at = polar(c, r, startDegrees(i) + sweep / 2);
        const QStringList lines = title.split(QLatin1Char('\n'));
        qreal w = 0;
        for (const auto &l : lines)
            w = std::max(w, tfm.horizontalAdvance(l));
        const qreal h = tfm.height() * lines.size();
        // Each line's letters (not the room beside a shorter line, nor that above and below the
        // letters) must lie on the slice.
        const qreal gap = std::min(gapDeg / 2, sweep / 4);
        bool held = true;
        for (qsizetype k = 0; held && k < lines.size(); ++k) {
            const QPointF baseline(at.x() - tfm.horizontalAdvance(lines[k]) / 2, at.y() - h / 2 + k * tfm.height() + tfm.ascent());
            held = sliceHolds(tfm.tightBoundingRect(lines[k]).translated(baseline), c, inner, outer, startDegrees(i) + gap, sweep - 2 * gap, 1);
        }
        if (!held)
            continue;
        const QRectF box(at.x() - w / 2 - 2, at.y() - h / 2, w + 4, h);
        p.drawText(box, Qt::AlignCenter, title);
    }
    // Legend.
    if (m_model.legend == PieChartModel::Legend::None)
        return;
    const QRectF lr = legendRect();
    const QFont lf = KChart::labelFont(kLegendPx);
    QFont bold = lf;
    bold.setBold(true);
    const QFontMetricsF fm(lf), bfm(bold);
    const qreal rowH = std::max(kDot, fm.height()) + 6;
    const int rows = std::max(1, int(lr.height() / rowH));
    const int shown = std::min<int>(n, rows);
    qreal y = lr.top() + std::max<qreal>(0, (lr.height() - shown * rowH) / 2);
    for (int i = 0; i < shown; ++i, y += rowH) {
        const auto &s = m_model.slices[i];
        p.setPen(Qt::NoPen);
        p.setBrush(s.color.isValid() ? s.color : QColor(0x32, 0x79, 0xB6));
        p.drawEllipse(QRectF(lr.left(), y + (rowH - kDot) / 2, kDot, kDot));
        const QString value = m_model.legendValues ? KChart::formatValue(valueOf(i)) : QString();
        const qreal vw = value.isEmpty() ? 0 : bfm.horizontalAdvance(value) + 6;
        const qreal labelW = std::max<qreal>(0, lr.width() - kDot - 8 - vw);
        p.setPen(textColor());
        p.setFont(lf);
        const QString label = (i == shown - 1 && shown < n) ? QStringLiteral("+%1 more").arg(n - shown + 1)
                                                            : fm.elidedText(s.label, Qt::ElideRight, labelW);
        p.drawText(QRectF(lr.left() + kDot + 8, y, labelW, rowH), Qt::AlignLeft | Qt::AlignVCenter, label);
        if (!value.isEmpty() && !(i == shown - 1 && shown < n)) {
            p.setFont(bold);
            p.drawText(QRectF(lr.right() - vw, y, vw, rowH), Qt::AlignRight | Qt::AlignVCenter, value);
        }
    }
}

std::optional<KChartBase::Hit> KPieChart::hitTest(QPointF pos) const {
    const QRectF pie = pieRect();
    const QPointF c = pie.center();
    const qreal outer = pie.width() / 2;
    const qreal inner = outer * std::clamp(m_model.holeRatio, 0.0, 0.95);
    const QPointF d = pos - c;
    const qreal dist = std::hypot(d.x(), d.y());
    if (dist > outer || dist < inner)
        return std::nullopt;
    qreal angle = qRadiansToDegrees(std::atan2(d.x(), -d.y()));
    if (angle < 0)
        angle += 360;
    // The last slice starting at or before the angle: empty slices share their start with the one after.
    const int i = int(std::upper_bound(m_starts.cbegin(), m_starts.cend(), angle) - m_starts.cbegin()) - 1;
    if (i < 0)
        return std::nullopt;
    const double s = startDegrees(i), w = sweepDegrees(i);
    if (!(w > 0 && angle >= s && angle < s + w))
        return std::nullopt;
    const auto &sl = m_model.slices[i];
    const QString text = QStringLiteral("%1: %2 (%3%)").arg(sl.label, KChart::formatValue(valueOf(i)), QString::number(shareOf(i) * 100, 'f', 1));
    return Hit{0, i, k_pie_chart_detail::polar(c, (outer + inner) / 2, s + w / 2), text, QColor(0x60, 0x7D, 0x8B)};
}
