#pragma once
// Booking activities at school locations: the filter panel (`SportCalendar`: type and location,
// "View in Calendar"), the day and week calendar of the bookings (`CalendarComponent`) with the
// list of what already occupies a slot and the "Add Activity" booking dialog, and the drop-down
// of eight weekly dates (`Following8Dates`).
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "models/activities/activity_schedule.h"
#include "widgets/calendar/calendar_entry.h"
#include "widgets/utils/keyboard_keeper.h"

class KButton;
class KCalendarController;
class QLineEdit;
class QPushButton;
class KCalendarView;
class QVBoxLayout;

class Following8Dates : public QComboBox {
    Q_OBJECT
public:
    Following8Dates(QDate date, std::function<void(QDate)> onChanged, QWidget *parent = nullptr);
    // The date and the seven same weekdays after it.
    static QList<QDate> getNextOccurrences(QDate date);
    QDate selectedDate() const;

private:
    QList<QDate> m_occurrences;
    std::function<void(QDate)> m_onChanged;
};

class SportCalendar : public QWidget {
    Q_OBJECT
public:
    explicit SportCalendar(QWidget *parent = nullptr);
    QCoro::Task<> load();

private:
    void render();
    // The filter's list (`key`: "types" or "locations") could not be read, with Retry.
    QWidget *filterLoadFailed(const QString &key, const QString &what);
    QVBoxLayout *m_body = nullptr;
    // The panel is built again once the lists are read: the keyboard stays on its control (on the
    // list read in place of its Retry).
    KeyboardKeeper m_keyboard{this};
};

class CalendarComponent : public QWidget {
    Q_OBJECT
public:
    explicit CalendarComponent(QWidget *parent = nullptr);

    // The meetings that occupy the hour starting at `slotStart` (after the filters).
    static QList<Meeting> existingIn(const QList<Meeting> &filtered, const QDateTime &slotStart);
    static QList<CalendarEntry> entriesOf(const QList<Meeting> &meetings);
    void onTap(const CalendarTap &tap);
    // The booking dialog for a tapped date-time; none opens without a chosen location.
    void openAddActivity(const QDateTime &tapped);
    KCalendarView *calendar() const { return m_calendar; }

private:
    void showMeetings();
    void showReadFailed();
    QCoro::Task<> onVisibleDates(QList<QDate> dates);
    void showExisting(const QDateTime &tapped, const QList<Meeting> &existing);
    void showConflicts(const QList<ValidSchedule> &conflicts);

    KCalendarController *m_controller = nullptr;
    KCalendarView *m_calendar = nullptr;
    QWidget *m_readFailed = nullptr;
    QDate m_validUntil;
};

// The booking dialog's state: a fresh dialog has no chosen activity and books only the one shown.
class AddActivityDialog : public QWidget {
    Q_OBJECT
public:
    explicit AddActivityDialog(QDateTime tapped, QWidget *parent = nullptr);
    const Activity &chosen() const { return m_chosen; }
    void chooseActivity(const QString &name);
    // The end time: a pick whose hour is before the current end's hour is ignored.
    bool pickEnd(const QTime &time);
    void setUsage(const QString &text);
    void setValidUntil(QDate date) { m_validUntil = date; }
    QString reserveLabel() const;
    QCoro::Task<bool> reserve();
    QTime endTime() const { return m_end; }

private:
    void refresh();

    QDateTime m_tapped;
    QTime m_start;
    QTime m_end;
    QDate m_validUntil;
    Activity m_chosen;
    QString m_chosenLabel; // the suggestion picked: the name, told apart from a same-named one
    KButton *m_reserve = nullptr;
    QLineEdit *m_endField = nullptr;
    QPushButton *m_pickEnd = nullptr; // the end time's picker, where a refused end is put right
    QLineEdit *m_usage = nullptr;
    bool m_saving = false;
    // "Reserve" pressed from the keyboard is off while the booking is sent: the keyboard waits on
    // the dialog meanwhile and goes back to the button.
    KeyboardKeeper m_keyboard{this};
};
