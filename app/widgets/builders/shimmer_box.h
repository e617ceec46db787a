#pragma once
// A rounded placeholder box with a highlight sweeping across it.
#include <QColor>
#include <QTimer>
#include <QWidget>

struct ShimmerBoxOptions {
    int width = 200;
    int height = 100;
    QColor baseColor = QColor::fromRgba(0xFFE0E0E0);
    QColor highlightColor = QColor::fromRgba(0xFFF5F5F5);
};

class ShimmerBox : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerBox(ShimmerBoxOptions options = {}, QWidget *parent = nullptr);
    const ShimmerBoxOptions &options() const { return m_o; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    ShimmerBoxOptions m_o;
    QTimer m_timer;
    qreal m_phase = 0;
};
