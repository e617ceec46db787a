#pragma once
// How a count compares with an earlier period's: a full card (title, the count with its unit,
// the change row and an "Improvement" or "Needs attention" badge) and a compact tinted chip.
#include <QFrame>

#include "models/dashboard/comparison_change.h"

class QLabel;

class ComparisonMetricWidget : public QFrame {
    Q_OBJECT
public:
    ComparisonMetricWidget(const QString &title, qint64 current, qint64 previous, const QString &unitText,
                           const QString &comparisonLabel, char16_t icon, QWidget *parent = nullptr);
    const ComparisonChange &change() const { return m_change; }
    QLabel *changeLabel() const { return m_changeLabel; }
    QLabel *badge() const { return m_badge; } // null when current equals previous

private:
    ComparisonChange m_change;
    QLabel *m_changeLabel = nullptr;
    QLabel *m_badge = nullptr;
};

class CompactComparisonWidget : public QFrame {
    Q_OBJECT
public:
    CompactComparisonWidget(const QString &label, qint64 current, qint64 previous, QWidget *parent = nullptr);
    const ComparisonChange &change() const { return m_change; }
    QLabel *changeLabel() const { return m_changeLabel; }

private:
    ComparisonChange m_change;
    QLabel *m_changeLabel = nullptr;
};

namespace ComparisonColors {
// Direction colours of the full card and of the chip.
QColor card(ComparisonChange::Direction d);
QColor chip(ComparisonChange::Direction d);
} // namespace ComparisonColors
