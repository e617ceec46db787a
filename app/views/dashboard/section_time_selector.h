#pragma once
// A section's period picker: on wide windows (600 and more) a clock, "Period:" and a compact
// drop-down of the options' labels; on narrow ones a chip with the current option's label (the
// first option's when none matches) that opens the bottom sheet "Select Time Period". Either way a
// choice hands the option's key to the change action; the shown period changes when the owner
// passes the new one back.
#include <QList>
#include <QWidget>
#include <functional>

#include "models/dashboard/dashboard_periods.h"

class QComboBox;
class QPushButton;
class QStackedWidget;

class SectionTimeSelector : public QWidget {
    Q_OBJECT
public:
    SectionTimeSelector(QString currentPeriod, QList<TimePeriodOption> options, std::function<void(const QString &)> onChanged,
                        QWidget *parent = nullptr);

    void setCurrentPeriod(const QString &period);
    // What the period is of (the section's title), so a screen reader tells the pickers apart:
    // "Student Attendance period".
    void setSubject(const QString &subject);
    QString currentPeriod() const { return m_current; }
    void setNarrow(bool narrow);
    bool isNarrow() const { return m_narrow; }

    QComboBox *dropDown() const { return m_combo; }
    QPushButton *chip() const { return m_chip; }
    // The narrow chip's tap: the bottom sheet, which calls the change action with the picked key.
    void openSheet();

private:
    void choose(const QString &key);
    void refreshShown();

    QString m_current;
    QString m_subject;
    QList<TimePeriodOption> m_options;
    std::function<void(const QString &)> m_onChanged;
    bool m_narrow = false;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_wide = nullptr;
    QComboBox *m_combo = nullptr;
    QPushButton *m_chip = nullptr;
};
