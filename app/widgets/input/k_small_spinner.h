/*
 * Keeps the turn angle and the timer that steps it; an invalid colour, the default, gives the
 * kit's primary.
 */
#pragma once
// A small spinning ring, the pickers' "searching" mark.
#include <QColor>
#include <QWidget>

class QTimer;

class KSmallSpinner : public QWidget {
    Q_OBJECT
public:
    explicit KSmallSpinner(int size = 16, const QColor &color = QColor(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QColor m_color;
    // In degrees, 0 to 330; kept across a hide.
    int m_angle = 0;
    QTimer *m_timer;
};
