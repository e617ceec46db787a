#pragma once
// The rounded card that frames most form sections: a card (radius 8, shadow by elevation, margin)
// around an inner box (fill, padding, optional fixed width and border) holding the child.
#include <QColor>
#include <QMargins>
#include <QPen>
#include <QWidget>
#include <optional>

struct KRoundedContainerOptions {
    QColor color = Qt::white;
    qreal elevation = 1;
    QMargins padding{16, 16, 16, 16};
    QMargins margin{8, 8, 8, 8};
    std::optional<int> width;      // inner box width; natural width when absent
    std::optional<QPen> border;    // inner box border
};

class KRoundedContainer : public QWidget {
    Q_OBJECT
public:
    explicit KRoundedContainer(QWidget *child, KRoundedContainerOptions options = {}, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    const KRoundedContainerOptions &options() const { return m_o; }
    // The inner box, inside the margin.
    QRect boxRect() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_child;
    KRoundedContainerOptions m_o;
};
