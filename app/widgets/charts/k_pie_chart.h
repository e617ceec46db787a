#pragma once
// Pie and donut chart: slices sized by value (clockwise from twelve o'clock), a title drawn on
// each slice that holds it whole, an optional legend beside or below, a tooltip per slice on hover.
#include "widgets/charts/k_chart_base.h"

struct PieSlice {
    QString label;  // legend and tooltip text
    double value = 0; // a negative or non-finite value counts as 0
    QColor color;
    QString title;  // drawn on the slice; "\n" starts a second line
};

struct PieChartModel {
    enum class Legend { None, Right, Bottom };
    QList<PieSlice> slices;
    double holeRatio = 0;      // share of the radius left open in the middle (0: a full pie)
    double sliceGap = 0;       // pixels between slices
    double maxRadius = 0;      // 0: as large as fits
    Legend legend = Legend::Right;
    double legendShare = 0.4;  // width (Right) or height (Bottom) given to the legend
    bool legendValues = true;  // the value in bold after each label
    QColor titleColor = Qt::white;
    double titleSize = 11;
};

class KPieChart : public KChartBase {
    Q_OBJECT
public:
    explicit KPieChart(QWidget *parent = nullptr);
    void setModel(PieChartModel model);
    const PieChartModel &model() const { return m_model; }
    double total() const { return m_total; }
    // Sweep of slice i in degrees (0 for an empty slice) and its start, measured clockwise from
    // twelve o'clock.
    double sweepDegrees(int i) const;
    double startDegrees(int i) const;
    QRectF pieRect() const;

protected:
    bool hasData() const override;
    void paintChart(QPainter &p, const QRectF &area) override;
    std::optional<Hit> hitTest(QPointF pos) const override;

private:
    double valueOf(int i) const;
    double shareOf(int i) const; // 0..1 of the whole pie
    QRectF legendRect() const;

    PieChartModel m_model;
    double m_total = 0;
    double m_scale = 1;       // slices are added in this unit (the largest slice when their sum overflows)
    double m_scaledTotal = 0;
    QList<double> m_starts; // each slice's start in degrees, worked out once per model
    QList<double> m_sweeps; // each slice's sweep in degrees
};
