#pragma once
// The fee dashboard's two drawings: the paid ring (a faint full track and a white arc from
// twelve o'clock, clockwise, for the paid fraction) and the payment sparkline (a line over the
// values with a gradient area beneath and a dot at its end). Each painter draws into a given
// size and says whether replacing another painter needs a repaint; they keep nothing between
// paints. Only the dashboard uses them.
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <memory>

class QLabel;
class QPainter;

class ProgressRingPainter {
public:
    static constexpr qreal kStroke = 7;
    explicit ProgressRingPainter(double fraction) : m_fraction(fraction) {}
    double fraction() const { return m_fraction; }
    // width / 2 - 7: the width serves for both axes.
    static qreal radius(QSizeF size) { return size.width() / 2 - kStroke; }
    // The arc's sweep in degrees, clockwise from twelve o'clock (0..360).
    double sweepDegrees() const;
    void paint(QPainter &p, QSizeF size) const;
    // True when the fraction differs (a fraction that is not a number always repaints).
    bool shouldRepaint(const ProgressRingPainter &old) const;

private:
    double m_fraction;
};

class SparklinePainter {
public:
    using Values = std::shared_ptr<const QList<double>>;
    // The filled circle on the last point.
    static constexpr qreal kEndDotRadius = 4;
    explicit SparklinePainter(Values values) : m_values(std::move(values)) {}
    const Values &values() const { return m_values; }
    // Where each value is drawn: x spread over the width (a single value at the right edge), the
    // smallest value 5 above the bottom, a range below 1 counted as 1.
    static QList<QPointF> points(const QList<double> &values, QSizeF size);
    void paint(QPainter &p, QSizeF size) const;
    // True unless the old painter holds the very same value list.
    bool shouldRepaint(const SparklinePainter &old) const { return m_values != old.m_values; }

private:
    Values m_values;
};

// The 78 x 78 ring with "64%" and "PAID" in its centre.
class FeeProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit FeeProgressRing(QWidget *parent = nullptr);
    void set(int percent, double fraction);
    // No share could be read: "—" over the bare track, never a share made of the amounts left.
    void setUnread();
    QString percentText() const;
    const ProgressRingPainter &painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ProgressRingPainter m_painter{0};
    QLabel *m_percent = nullptr;
};

// The payment trend line, full width and 64 high.
class FeeSparkline : public QWidget {
    Q_OBJECT
public:
    explicit FeeSparkline(QWidget *parent = nullptr);
    void setValues(QList<double> values);
    const SparklinePainter &painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SparklinePainter m_painter{nullptr};
};
