/*
 * Draws the paid ring and the payment trend line as two widgets, each holding a small painter
 * object with the values to draw. A setter builds a new painter, asks it whether the picture
 * differs from the current one, swaps it in and schedules a repaint only if so. The later paint
 * event hands the stored painter the area to fill. The ring's percentage is a child label rather
 * than part of the drawing, so its text and accessible name are set apart from the arc.
 */
#include "views/fees/fees_dashboard_painters.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

double ProgressRingPainter::sweepDegrees() const {
    // NaN would pass through the clamp unchanged, so it is drawn as an empty ring. Other values
    // are held to 0..1: 0.25 gives 90 degrees, 1.3 gives 360.
    if (std::isnan(m_fraction))
        return 0;
    return std::clamp(m_fraction, 0.0, 1.0) * 360.0;
}

void ProgressRingPainter::paint(QPainter &p, QSizeF size) const {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal r = radius(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QPen track(QColor(255, 255, 255, 51), kStroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(track);
    p.drawEllipse(centre, r, r);
    const double sweep = sweepDegrees();
    if (sweep > 0) {
        QPen arc(Qt::white, kStroke, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // The square encloses the same circle as the track, so the arc lies exactly on it. It
        // starts at twelve o'clock, and the negative span runs clockwise: half paid is 180
        // degrees, a span of -2880.
        const QRectF square(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        // Qt counts angles counter-clockwise from three o'clock in 1/16 degrees.
        p.drawArc(square, 90 * 16, -int(std::lround(sweep * 16)));
    }
    p.restore();
}

bool ProgressRingPainter::shouldRepaint(const ProgressRingPainter &old) const {
    // NaN equals nothing, not even itself, so with one on either side the ring is always
    // repainted.
    if (std::isnan(m_fraction) || std::isnan(old.m_fraction))
        return true;
    return m_fraction != old.m_fraction;
}

QList<QPointF> SparklinePainter::points(const QList<double> &values, QSizeF size) {
    QList<QPointF> out;
    if (values.isEmpty())
        return out;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double min = *lo;
    double range = *hi - min;
    // Equal values would otherwise divide by zero; with the range raised to 1 they lie flat along
    // the bottom.
    if (range < 1)
        range = 1;
    const qsizetype n = values.size();
    const qreal w = size.width(), h = size.height();
    for (qsizetype i = 0; i < n; ++i) {
        // A single value sits at the right edge, which also avoids dividing by n - 1 = 0. Six
        // values across 300 pixels fall 60 apart, from 0 to 300.
        const qreal x = n == 1 ? w : qreal(i) * w / qreal(n - 1);
        // Five pixels stay free above and below. At height 64, the values 0, 500 and 1000 land at
        // y = 59, 32 and 5.
        const qreal y = h - ((values[i] - min) / range) * (h - 10) - 5;
        out.append(QPointF(x, y));
    }
    return out;
}

void SparklinePainter::paint(QPainter &p, QSizeF size) const {
    // The first and last points are read below, so there must be at least one.
    if (!m_values || m_values->isEmpty())
        return;
    const QList<QPointF> pts = points(*m_values, size);
    QPainterPath line(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i)
        line.lineTo(pts[i]);
    // The fill closes a copy down to the bottom corners; the line itself stays open, or its stroke
    // would run round the whole area.
    QPainterPath area = line;
    area.lineTo(size.width(), size.height());
    area.lineTo(0, size.height());
    area.closeSubpath();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(0x32, 0x79, 0xB6, 64));
    fill.setColorAt(1, QColor(0x32, 0x79, 0xB6, 0));
    p.fillPath(area, fill);
    QLinearGradient stroke(0, 0, size.width(), 0);
    stroke.setColorAt(0, QColor(0x1E, 0x40, 0xAF));
    stroke.setColorAt(1, QColor(0x21, 0x96, 0xF3));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(stroke), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x40, 0xAF));
    p.drawEllipse(pts.last(), kEndDotRadius, kEndDotRadius);
    p.setBrush(Qt::white);
    p.drawEllipse(pts.last(), 2, 2);
    p.restore();
}

FeeProgressRing::FeeProgressRing(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feesProgressRing"));
    setFixedSize(78, 78);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addStretch();
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("feesPaidPercent"));
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setStyleSheet(QStringLiteral("color: white; font-weight: 700; font-size: 18px;"));
    column->addWidget(m_percent);
    auto *paid = new QLabel(QStringLiteral("PAID"), this);
    paid->setAlignment(Qt::AlignCenter);
    // White as the figure above it: see-through, it read at under 4:1 on the hero's lighter blue.
    paid->setStyleSheet(QStringLiteral("color: white; font-size: 8px; letter-spacing: 1px;"));
    column->addWidget(paid);
    column->addStretch();
    set(100, 1.0);
}

void FeeProgressRing::set(int percent, double fraction) {
    m_percent->setText(QString::number(percent) + QLatin1Char('%'));
    setAccessibleName(QStringLiteral("%1% paid").arg(percent));
    ProgressRingPainter next(fraction);
    // Compared before the swap, since afterwards the new painter would be compared with itself.
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = next;
    if (repaint)
        update();
}

// Clearing the arc through set() also writes "0%" and "0% paid", so the dash and the accessible
// name must be written after it.
void FeeProgressRing::setUnread() {
    set(0, 0.0);
    m_percent->setText(QStringLiteral("\u2014"));
    setAccessibleName(QStringLiteral("Paid share could not be read"));
}

QString FeeProgressRing::percentText() const { return m_percent->text(); }

void FeeProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    m_painter.paint(p, QSizeF(size()));
}

FeeSparkline::FeeSparkline(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feesSparkline"));
    setFixedHeight(64);
    setMinimumWidth(60);
}

void FeeSparkline::setValues(QList<double> values) {
    // The painter shares one constant list, so assigning it below copies no values. An empty list
    // is allowed and draws nothing.
    SparklinePainter next(std::make_shared<const QList<double>>(std::move(values)));
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = next;
    if (repaint)
        update();
}

void FeeSparkline::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The last point lies on the right edge of the area the line is given, and the widget clips
    // what is painted beyond its own edge: the line's area stops short of it by the end dot's
    // radius, so the dot is drawn whole rather than cut in half.
    m_painter.paint(p, QSizeF(width() - SparklinePainter::kEndDotRadius, height()));
}
