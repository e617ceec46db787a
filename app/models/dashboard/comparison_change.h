#pragma once
// How a count compares with the same count of an earlier period: the difference, the percentage
// (none without an earlier count above 0) and the direction with its texts. A rise is good.
#include <QString>

struct ComparisonChange {
    enum class Direction { Up, Level, Down };

    qint64 current = 0;
    qint64 previous = 0;
    qint64 difference = 0;
    double percentage = 0; // 0 when previous is 0 or less
    Direction direction = Direction::Level;

    static ComparisonChange of(qint64 current, qint64 previous);
    // "+5" when up, else the plain number ("0", "-3").
    QString differenceText() const;
    // "(+12.5%)" or "(-3.0%)"; empty when the absolute percentage is 0.1 or less.
    QString percentageText() const;
};
