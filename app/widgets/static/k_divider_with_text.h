#pragma once
// Two rules with a short text between them, in the proportions 8 : 2 : 8 (the "OR" divider).
#include <QWidget>

class KDividerWithText : public QWidget {
    Q_OBJECT
public:
    explicit KDividerWithText(const QString &text, QWidget *parent = nullptr);
};
