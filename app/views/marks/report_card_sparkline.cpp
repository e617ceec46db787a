/*
 * Draws one subject's values over the terms and puts the same figures into words for screen
 * readers. The constructor keeps the values and builds the description; paintEvent() works out the
 * geometry anew from the widget's size and picks dots or a curve by pointCount().
 */
#include "views/marks/report_card_sparkline.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

ReportCardSparkline::ReportCardSparkline(QList<std::optional<double>> values, int current, QColor accent, const QStringList &termNames,
                                         QWidget *parent)
    : QWidget(parent), m_values(std::move(values)), m_current(current), m_accent(accent) {
    setMinimumHeight(30);
    setAccessibleName(QStringLiteral("Trend across the terms"));
    // The figures the line is drawn through: "Term 1 62%, Term 2 not marked, Term 3 70%".
    QStringList said;
    // Reads m_values, since the parameter has been moved from. value(i) gives an empty string past
    // the end of termNames, so a short list falls back to the number: i = 1 becomes "Term 2".
    for (int i = 0; i < m_values.size(); ++i) {
        const QString term = termNames.value(i).trimmed().isEmpty() ? QStringLiteral("Term %1").arg(i + 1) : termNames.value(i).trimmed();
        said << term + (m_values[i] ? QStringLiteral(" %1%").arg(qint64(std::round(*m_values[i]))) : QStringLiteral(" not marked"));
    }
    setAccessibleDescription(said.join(QStringLiteral(", ")));
}

int ReportCardSparkline::pointCount() const {
    return int(std::count_if(m_values.cbegin(), m_values.cend(), [](const std::optional<double> &v) { return v.has_value(); }));
}

void ReportCardSparkline::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest dot reaches 4.5 plus half its 1.8 pen, 5.4 in all, so a margin of 6 keeps it
    // whole at the edges.
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
    const int n = int(m_values.size());
    if (n == 0)
        return;
    // Width 160 leaves 148: three terms stand at 6, 80 and 154. A single term is centred, which
    // also avoids dividing by zero.
    auto xAt = [&](int i) { return n == 1 ? area.center().x() : area.left() + area.width() * i / (n - 1); };
    if (pointCount() < 2) {
        for (int i = 0; i < n; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_values[i] ? m_accent : QColor(0xE3E7EE));
            p.drawEllipse(QPointF(xAt(i), area.center().y()), 3.5, 3.5);
        }
        return;
    }
    QList<QPointF> points;
    QList<int> positions;
    for (int i = 0; i < n; ++i)
        if (m_values[i]) {
            // At height 34 the area runs from 6 to 28, so 50% lies at 17; values outside 0 to 100
            // stay on its edge.
            const double y = area.bottom() - area.height() * std::clamp(*m_values[i], 0.0, 100.0) / 100.0;
            points << QPointF(xAt(i), y);
            positions << i;
        }
    QPainterPath line(points.first());
    for (int i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        // Control points level with their ends keep the curve between the two values, without
        // overshoot.
        const double dx = (b.x() - a.x()) * 0.32;
        line.cubicTo(QPointF(a.x() + dx, a.y()), QPointF(b.x() - dx, b.y()), b);
    }
    QPainterPath fill = line;
    fill.lineTo(points.last().x(), area.bottom());
    fill.lineTo(points.first().x(), area.bottom());
    fill.closeSubpath();
    QLinearGradient g(0, area.top(), 0, area.bottom());
    QColor top = m_accent;
    top.setAlphaF(0.18);
    QColor bottom = m_accent;
    bottom.setAlphaF(0);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(fill, g);
    p.setPen(QPen(m_accent, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    for (int i = 0; i < points.size(); ++i) {
        // points skips unmarked terms, so the term's own index is compared: with 62, none, 70 and
        // current 2, the second point is the large one.
        const bool current = positions[i] == m_current;
        p.setPen(QPen(m_accent, 1.8));
        p.setBrush(current ? m_accent : QColor(Qt::white));
        p.drawEllipse(points[i], current ? 4.5 : 2.6, current ? 4.5 : 2.6);
    }
}
