#pragma once
// A section label: black, 15, weight 700, letter spacing 0.5, across the full width, no padding.
#include "widgets/text/k_wrap_label.h"

class KLabel : public KWrapLabel {
    Q_OBJECT
public:
    explicit KLabel(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                    QWidget *parent = nullptr);
};
