#pragma once
// The grid editor of one teacher's weekly timetable (route "/TimeTableManualPage", opened from a
// class's menu): it shows the teacher chosen in the class controller and lets the user place the
// class chosen there into empty slots with a room, or clear slots, when that class is the
// teacher's own. The grid's size comes from the school's admin-panel settings (from the
// timetable's own counts while those could never be read).
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/keys_in_flight.h"
#include "models/channels/channel_settings_model.h"
#include "models/learners/classes_model.h"
#include "models/learners/time_table_model.h"

class QAbstractButton;
class QLabel;
class LoadFailedView;
class QMenu;
class QStackedWidget;
class CustomAppBar;
class TimetableGrid;

class TimeTableManualPage : public QWidget {
    Q_OBJECT
public:
    explicit TimeTableManualPage(QWidget *parent = nullptr);

    QCoro::Task<> loadTimetableData();

    // Parts and state for tests.
    bool isLoading() const { return m_loading; }
    bool hasGrid() const { return m_built; }
    TimetableGrid *grid() const { return m_grid; }
    QMenu *roomMenu() const { return m_roomMenu; }
    QString slotText(int day, int period) const; // 1-based
    QString titleText() const;
    QString addingForText() const;
    QString failureText() const; // what the schedule card says after a load that built no grid
    QAbstractButton *retryButton() const; // its Retry, which loads again
    std::optional<QPair<int, int>> selectedSlot() const { return m_selectedSlot; }

private:
    void apply();
    void onCellTapped(int day, int period, QPoint globalPos);
    QCoro::Task<> showClassroomSelectionMenu(int day, int period, QPoint globalPos);
    QCoro::Task<> addTimeTableEntry(int day, int period, ClassLokaal room);
    QCoro::Task<> askRemove(int day, int period);
    QCoro::Task<> removeTimeTableEntry(int day, int period);
    // The entry a slot shows: the last of its entries (a later one is drawn over an earlier one);
    // an empty one when the slot has none.
    TimeTableModel shownEntry(int day, int period) const;
    bool isOwn() const;
    QString teacherId() const;
    QString teacherFullName() const;

    ClassesModel m_class; // the class controller's selected class when the page opened
    QList<TimeTableModel> m_entries;
    QList<QStringList> m_slots; // [day - 1][period - 1]
    QList<int> m_breaks;
    int m_days = 0;
    int m_periods = 0;
    std::optional<QPair<int, int>> m_selectedSlot; // 1-based
    bool m_weekdayFormat = true;
    bool m_loading = true;
    bool m_built = false;
    QString m_failure; // why the last load built no grid; shown in place of the spinner
    int m_loadGeneration = 0; // loads started so far: only the newest one's replies are shown
    KeysInFlight<QPair<int, int>> m_slotsWriting; // (day, period) of the slots whose add or remove is out
    ChannelSettingsModel m_settings;
    bool m_settingsHeld = false; // m_settings are the selected school's, as read from it

    CustomAppBar *m_frame = nullptr;
    QWidget *m_addingCard = nullptr;
    QLabel *m_addingText = nullptr;
    QStackedWidget *m_stack = nullptr;
    TimetableGrid *m_grid = nullptr;
    LoadFailedView *m_failureView = nullptr;
    QPointer<QMenu> m_roomMenu;
};
