#pragma once
// Shared frame of the kit's charts: the empty text, clipping to the widget, the hover tooltip
// (painted inside the widget so it never spills over it) and the value-axis arithmetic.
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// One named row of values in one colour (a bar series or a line).
struct ChartSeries {
    QString name;
    QColor color;
    QList<double> values;
};

// A value axis: from min to max with a label every step.
struct ChartAxis {
    double min = 0;
    double max = 1;
    double step = 0.2;
    // The axis for values between lo and hi: rounded outward to a tidy step, never a zero span.
    // Non-finite bounds are ignored; with nothing finite the axis is 0..1.
    static ChartAxis fitting(double lo, double hi, int targetTicks = 5);
    // The axis for data between lo and hi with the caller's fixed ends, where given; fixed ends
    // that leave no span (equal, or the wrong way round) are ignored, so the data still show.
    // A step above 0 replaces the axis's own.
    static ChartAxis withEnds(double lo, double hi, std::optional<double> fixedMin, std::optional<double> fixedMax,
                              double step = 0);
    double fraction(double v) const; // 0 at min, 1 at max (not clamped)
    QList<double> ticks() const;
};

namespace KChart {
// v when it is a finite number, else fallback.
double finite(double v, double fallback = 0);
// A value as people write it: no decimals when whole, else up to two (two significant digits
// below 0.01, so a small value never reads as 0).
QString formatValue(double v);
QFont labelFont(qreal pixelSize = 11, int weight = 400);
// A rounded bubble holding text near anchor, kept inside bounds. Without a text colour the text is
// white or black, whichever reads better on the bubble (white reads at under 4.5:1 on blue grey).
void drawTooltip(QPainter &p, const QRectF &bounds, QPointF anchor, const QString &text, const QColor &background,
                 const QColor &textColor = QColor());
// Accessible summary: "name: v1, v2, ..." cut after limit values.
QString describeValues(const QString &name, const QStringList &labels, const QList<double> &values, int limit = 24);
} // namespace KChart

class KChartBase : public QWidget {
    Q_OBJECT
public:
    explicit KChartBase(QWidget *parent = nullptr);
    // Shown centred when there is nothing to draw.
    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }
    // The tooltip text at a point of the widget, empty when nothing is there.
    QString tooltipAt(QPointF pos) const;
    QSize minimumSizeHint() const override { return {120, 80}; }

signals:
    // The pointer rests on an item (series and index; -1, -1 when it leaves).
    void hovered(int series, int index);

protected:
    struct Hit {
        int series = -1;
        int index = -1;
        QPointF anchor;
        QString text;
        QColor background;
    };
    virtual bool hasData() const = 0;
    virtual void paintChart(QPainter &p, const QRectF &area) = 0;
    virtual std::optional<Hit> hitTest(QPointF pos) const = 0;
    // Tooltips that stay up without a pointer (one per item); none by default.
    virtual QList<Hit> pinnedTooltips() const { return {}; }
    // The accessible description is rebuilt by subclasses whenever their data change.
    void dataChanged(const QString &description);

    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;

    QColor textColor() const;
    QColor axisTextColor() const;
    QColor gridColor() const;

private:
    QString m_emptyText;
    std::optional<Hit> m_hover;
};
