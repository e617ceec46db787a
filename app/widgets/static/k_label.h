#pragma once
// A section label: black, 15, weight 700, letter spacing 0.5, across the full width, no padding.
#include <QLabel>

class KLabel : public QLabel {
    Q_OBJECT
public:
    explicit KLabel(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                    QWidget *parent = nullptr);
};
