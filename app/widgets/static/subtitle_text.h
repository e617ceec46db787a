#pragma once
// A subtitle: 18, weight 500, in the theme's default colour.
#include "widgets/text/k_wrap_label.h"

class SubtitleText : public KWrapLabel {
    Q_OBJECT
public:
    explicit SubtitleText(const QString &text, QWidget *parent = nullptr);
};
