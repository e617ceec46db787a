#pragma once
// A ring filled clockwise from the top to a share of its circle, on a light grey track, with a
// text in its centre.
#include <QColor>
#include <QWidget>

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr);
    // share: 0..1 (clamped); text: shown in the centre.
    void setProgress(double share, const QColor &color, const QString &text);
    double share() const { return m_share; }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {96, 96}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_share = 0;
    QColor m_color = Qt::green;
    QString m_text;
};
