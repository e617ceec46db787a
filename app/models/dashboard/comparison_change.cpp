#include "comparison_change.h"

#include <cmath>

ComparisonChange ComparisonChange::of(qint64 current, qint64 previous) {
    ComparisonChange c;
    c.current = current;
    c.previous = previous;
    c.difference = current - previous;
    c.percentage = previous > 0 ? double(c.difference) / double(previous) * 100.0 : 0.0;
    c.direction = c.difference >= 1 ? Direction::Up : (current == previous ? Direction::Level : Direction::Down);
    return c;
}

QString ComparisonChange::differenceText() const {
    return direction == Direction::Up ? QStringLiteral("+") + QString::number(difference) : QString::number(difference);
}

QString ComparisonChange::percentageText() const {
    // 1001 against 1000 is 0.1 exactly as written; a little tolerance keeps binary fractions on the
    // side the plain decimal figure is on.
    if (!(std::abs(percentage) > 0.1 + 1e-9))
        return {};
    return QStringLiteral("(") + (percentage > 0 ? QStringLiteral("+") : QString()) + QString::number(percentage, 'f', 1) +
           QStringLiteral("%)");
}
