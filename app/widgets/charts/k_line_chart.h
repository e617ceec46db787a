#pragma once
// Line chart: several series over x = 0..n-1, dots, optional area fill, fixed or automatic y
// range, grid, axis labels and a hover tooltip with every series' value at the nearest x.
#include <functional>
#include <optional>

#include "widgets/charts/k_chart_base.h"

struct LineChartModel {
    QStringList xLabels;            // label of x = i along the bottom (none when empty)
    QList<ChartSeries> series;      // a NaN or infinite value leaves a gap in its line
    std::optional<double> yMin;     // fixed y range; automatic (with 0 included) when unset
    std::optional<double> yMax;
    double gridStep = 0;            // 0: the axis's own step
    bool horizontalGrid = true;
    bool verticalGrid = false;
    bool border = false;
    bool showAxes = true;           // value labels on the left, x labels at the bottom
    double lineWidth = 2;
    double smoothness = 0;          // 0 straight; 0.32 gives a soft curve
    bool dots = true;
    double dotRadius = 3;
    QColor dotFill;                 // invalid: the series colour
    int highlightIndex = -1;        // this point's dot is drawn larger and filled with the series colour
    double highlightRadius = 4.5;
    bool area = false;              // fill between each line and zero
    double areaOpacity = 0.2;
    bool areaGradient = false;      // the fill fades to transparent at the bottom
    std::function<QString(double)> valueLabel;
    std::function<QString(int series, int index)> tooltip; // "<series>: <value>" lines by default
    bool tooltips = true;
};

class KLineChart : public KChartBase {
    Q_OBJECT
public:
    explicit KLineChart(QWidget *parent = nullptr);
    void setModel(LineChartModel model);
    const LineChartModel &model() const { return m_model; }
    ChartAxis axis() const { return m_axis; }
    QRectF plotRect() const;
    // Where point (series, index) is drawn at the current size.
    QPointF pointAt(int series, int index) const;
    // The x labels drawn at the current size: the box each is centred in, its (elided) text and the
    // room that text takes.
    struct XLabel {
        QRectF box;
        QString text;
        QRectF shown;
    };
    QList<XLabel> xLabels() const;

protected:
    bool hasData() const override;
    void paintChart(QPainter &p, const QRectF &area) override;
    std::optional<Hit> hitTest(QPointF pos) const override;

private:
    int pointCount() const;
    QString axisLabel(double v) const;
    void paintSeries(QPainter &p, const QRectF &plot, int s);

    LineChartModel m_model;
    ChartAxis m_axis;
};

// The small corner line chart: values held to 0..100 on a fixed 0..100 range, a soft curve, no
// axes, grid or tooltip; an empty list is drawn as a flat line at 0.
class KMiniLineChart : public KLineChart {
    Q_OBJECT
public:
    KMiniLineChart(const QList<double> &values, const QColor &color, bool areaFill, QWidget *parent = nullptr);
    void setValues(const QList<double> &values);
    QSize sizeHint() const override { return {80, 36}; }
    QSize minimumSizeHint() const override { return {24, 12}; }

private:
    QColor m_color;
    bool m_area;
};
