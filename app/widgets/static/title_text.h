#pragma once
// A large title: 24, weight 700, in the theme's default colour.
#include <QLabel>

class TitleText : public QLabel {
    Q_OBJECT
public:
    explicit TitleText(const QString &text, QWidget *parent = nullptr);
};
