#pragma once
// Bar chart: one group of bars per category (one bar per series), a value axis with grid lines,
// category labels, a tooltip per bar on hover, vertical or horizontal.
#include <functional>
#include <optional>

#include "widgets/charts/k_chart_base.h"

struct BarChartModel {
    QStringList categories;        // one group per label; "\n" starts a second line
    QList<ChartSeries> series;     // value i of each series belongs to category i (missing = 0)
    bool horizontal = false;       // bars grow to the right, categories down the left
    std::optional<double> axisMin; // fixed ends of the value axis; automatic when unset
    std::optional<double> axisMax;
    double gridStep = 0;           // 0: the axis's own step
    bool showGrid = true;
    bool showValueAxis = true;
    bool showCategoryAxis = true;
    bool legend = false;           // one entry per series above the chart
    double barWidth = 0;           // 0: fit the group's slot
    double barSpacing = 3;         // between the bars of one group
    double barRadius = 3;          // corners at the bar's end
    bool pinTooltips = false;      // every bar shows its tooltip at all times
    std::function<QString(double)> valueLabel;                      // axis labels; plain number by default
    std::function<QString(int series, int index)> tooltip;          // "<series>: <value>" by default
    std::function<QColor(int series, int index, double value)> barColor; // the series colour by default
};

class KBarChart : public KChartBase {
    Q_OBJECT
public:
    explicit KBarChart(QWidget *parent = nullptr);
    void setModel(BarChartModel model);
    const BarChartModel &model() const { return m_model; }
    // Where bar (series, index) is drawn at the current size; empty when there is none.
    QRectF barRect(int series, int index) const;
    ChartAxis axis() const { return m_axis; }
    QRectF plotRect() const;

protected:
    bool hasData() const override;
    void paintChart(QPainter &p, const QRectF &area) override;
    std::optional<Hit> hitTest(QPointF pos) const override;
    QList<Hit> pinnedTooltips() const override;

private:
    // The category labels' widest line and their most lines, measured once per model and font.
    struct CategoryLabels {
        QString fontKey;
        qreal width = 0;
        int lines = 1;
    };
    const CategoryLabels &categoryLabels(const QFont &font) const;
    // Every bar of a paint or hit test is placed in one plot rectangle, worked out once.
    QRectF barRect(const QRectF &plot, int series, int index) const;
    double value(int series, int index) const;
    QString tooltipText(int series, int index) const;
    QColor colorOf(int series, int index) const;
    Hit hitFor(const QRectF &plot, int series, int index) const;
    QString axisLabel(double v) const;

    BarChartModel m_model;
    ChartAxis m_axis;
    mutable std::optional<CategoryLabels> m_categoryLabels;
};
