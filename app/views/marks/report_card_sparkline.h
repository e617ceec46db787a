#pragma once
// A subject's trend across the year's terms on its report card: a soft line with a fading fill
// through the terms that have a value (the current term's dot larger), or, with fewer than two
// values, one dot per term (coloured where a value exists, grey elsewhere).
#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

class ReportCardSparkline : public QWidget {
    Q_OBJECT
public:
    // termNames: the terms' names in the order of values, for what a screen reader hears (a term
    // without a name is said by its number).
    ReportCardSparkline(QList<std::optional<double>> values, int current, QColor accent, const QStringList &termNames = {},
                        QWidget *parent = nullptr);
    int pointCount() const;
    QSize sizeHint() const override { return {160, 34}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<std::optional<double>> m_values;
    int m_current;
    QColor m_accent;
};
