#pragma once
// A small white info chip with one text.
#include <QLabel>

class KButtonInfoText : public QLabel {
    Q_OBJECT
public:
    explicit KButtonInfoText(const QString &text, QWidget *parent = nullptr);
};
