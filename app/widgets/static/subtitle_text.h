#pragma once
// A subtitle: 18, weight 500, in the theme's default colour.
#include <QLabel>

class SubtitleText : public QLabel {
    Q_OBJECT
public:
    explicit SubtitleText(const QString &text, QWidget *parent = nullptr);
};
