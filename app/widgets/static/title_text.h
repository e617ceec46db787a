#pragma once
// A large title: 24, weight 700, in the theme's default colour.
#include "widgets/text/k_wrap_label.h"

class TitleText : public KWrapLabel {
    Q_OBJECT
public:
    explicit TitleText(const QString &text, QWidget *parent = nullptr);
};
