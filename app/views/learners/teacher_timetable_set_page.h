#pragma once
// "Set My Timetable" (route "/teacherTimetableSet"): the signed-in teacher picks one of their
// classes as a coloured chip, then taps empty slots of the days x periods grid to place it with a
// room, or a filled slot of their own class to remove it. The backend checks every new slot for
// clashes; the teacher may add a clashing slot anyway.
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/keys_in_flight.h"
#include "models/learners/classes_model.h"
#include "models/learners/time_table_model.h"

class QAbstractButton;
class QLabel;
class QMenu;
class QHBoxLayout;
class QStackedWidget;
class TimetableGrid;

class TeacherTimetableSetPage : public QWidget {
    Q_OBJECT
public:
    static const QList<QColor> &palette(); // 10 class colours

    explicit TeacherTimetableSetPage(QWidget *parent = nullptr);

    // Loads the timetable, the teacher's classes and the rooms (also behind "Refresh").
    QCoro::Task<> loadAll();

    // Parts and state for tests.
    bool isLoading() const { return m_loading; }
    TimetableGrid *grid() const { return m_grid; }
    QList<QAbstractButton *> classChips() const;
    QString hintText() const;
    QStringList legendTexts() const;
    QMenu *roomMenu() const { return m_roomMenu; }
    std::optional<ClassesModel> selectedClass() const { return m_selected; }
    void selectClass(const QString &classId); // as a tap on its chip
    int days() const { return m_days; }
    int periods() const { return m_periods; }
    // What the schedule card says in place of the grid after a timetable read that failed.
    QString failureText() const { return m_failure; }
    // The slot's entry (not a break), if any.
    std::optional<TimeTableModel> entryAt(int day, int period) const;
    // Position in the class list whose colour an entry takes (0 when none has its id).
    int colorIndexForKlasId(const QString &klasId) const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void apply(); // shows the state
    void applyGrid();
    void onCellTapped(int day, int period, QPoint globalPos);
    void showRoomPicker(int day, int period, QPoint globalPos);
    QCoro::Task<> addEntry(int day, int period, ClassLokaal room);
    QCoro::Task<> removeEntry(TimeTableModel entry, int day, int period);
    QCoro::Task<> askRemove(TimeTableModel entry, int day, int period);
    QString teacherId() const;
    QString teacherName() const;
    bool isWide() const;

    bool m_loading = true;
    int m_days = 5;
    int m_periods = 8;
    bool m_weekdayFormat = true;
    QList<int> m_breaks;
    QList<ClassesModel> m_classes;
    bool m_roomsFailed = false;   // the rooms could not be loaded: not "no rooms set up"
    bool m_classesFailed = false; // the teacher's classes could not be loaded: not "none"
    std::optional<ClassesModel> m_selected;
    QList<TimeTableModel> m_entries;
    QList<ClassLokaal> m_rooms;
    int m_loadGeneration = 0; // loads started so far: only the newest one's replies are shown
    QString m_failure;        // the last load could not read the timetable: no grid to edit
    KeysInFlight<QPair<int, int>> m_slotsWriting; // (day, period) of the slots whose add or remove is out

    QStackedWidget *m_stack = nullptr; // spinner or content
    QWidget *m_chipsBox = nullptr;
    QWidget *m_chipsScroll = nullptr;
    QHBoxLayout *m_chipsRow = nullptr;
    QLabel *m_noClasses = nullptr;
    QLabel *m_chipsHeading = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_scheduleTitle = nullptr;
    TimetableGrid *m_grid = nullptr;
    QLabel *m_failureLabel = nullptr;
    QWidget *m_legend = nullptr;
    QWidget *m_refresh = nullptr;
    QPointer<QMenu> m_roomMenu;
    bool m_lastWide = true;
    // What had the focus when a reload swapped in the spinner: a chip by name (the chips are
    // built again), else the control itself.
    QString m_chipAfterLoad;
    QPointer<QWidget> m_focusAfterLoad;
};
