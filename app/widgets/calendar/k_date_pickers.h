#pragma once
// The single-day, date-range and time-of-day pickers: dialogs shown through the kit's modal layer,
// each with OK and Cancel, answering nothing when cancelled. Tests replace the dialogs with
// answers of their own (setPicker) or drive the widgets (KitModal::top<...>()).
#include <QDate>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QTimeEdit;

struct KDateRange {
    QDate start;
    QDate end;
    bool operator==(const KDateRange &) const = default;
};

// The range chooser inside the dialog: the first click picks the start, the second the end (an
// earlier second day becomes the start); a third click starts again.
class KDateRangeSelector : public QWidget {
    Q_OBJECT
public:
    KDateRangeSelector(QDate first, QDate last, std::optional<KDateRange> initial, QWidget *parent = nullptr);
    void clickDate(const QDate &d);
    std::optional<KDateRange> range() const;
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QCalendarWidget *m_cal = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_ok = nullptr, *m_cancel = nullptr;
    QDate m_start, m_end;
};

class KTimeSelector : public QWidget {
    Q_OBJECT
public:
    explicit KTimeSelector(QTime initial, QWidget *parent = nullptr);
    QTimeEdit *editor() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimeEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr, *m_cancel = nullptr;
};

// The names a screen gives the parts of the single-day dialog (its tests and screen readers know
// them); an empty one is left unset, but for the title ("Choose a date") and the calendar's
// accessible name ("Calendar").
struct KDayDialogNames {
    QString dialog;             // object name of the dialog's content
    QString title;              // the dialog's accessible title
    QString calendar;           // object name of the calendar
    QString calendarAccessible; // accessible name of the calendar
    QString ok;                 // object name of the OK button
    QString cancelAccessible;   // accessible names of the buttons
    QString okAccessible;
};

namespace KDatePickers {
using RangePicker = std::function<QCoro::Task<std::optional<KDateRange>>(QDate first, QDate last, std::optional<KDateRange> initial)>;
using TimePicker = std::function<QCoro::Task<std::optional<QTime>>(QTime initial)>;
// Days from first to last can be chosen; initial is preselected.
QCoro::Task<std::optional<KDateRange>> pickRange(QDate first, QDate last, std::optional<KDateRange> initial = std::nullopt);
QCoro::Task<std::optional<QTime>> pickTime(QTime initial);
// One day from first to last, `initial` preselected: OK or activating a day gives it; Cancel,
// Escape or a click outside nothing. Screens keep their own test seams in front of it.
QCoro::Task<std::optional<QDate>> pickDay(QDate first, QDate initial, QDate last, KDayDialogNames names = {});
void setRangePicker(RangePicker picker); // null restores the dialog
// A month calendar of a picker dialog, in the kit's readable day colours, its parts named for screen
// readers and reached with Tab (the month's arrows, the month, the year, then the days, which take
// the dialog's first focus). Call it once the calendar has its accessible name.
void makeReadable(QCalendarWidget *cal);
void setTimePicker(TimePicker picker);
} // namespace KDatePickers
