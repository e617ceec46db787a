#pragma once
// A small white info chip with one text.
#include <QLabel>

class KButtonInfoText : public QLabel {
    Q_OBJECT
public:
    explicit KButtonInfoText(const QString &text, QWidget *parent = nullptr);
    // The chip's soft drop shadow, for a pressable chip drawn the same way.
    static void castShadow(QWidget *chip);
};
