#pragma once
// A horizontal rule 2 thick in a band 20 high.
#include <QColor>
#include <QWidget>

class KDivider : public QWidget {
    Q_OBJECT
public:
    explicit KDivider(QColor color = QColor(), QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};
