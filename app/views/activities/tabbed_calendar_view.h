#pragma once
// The school calendar of the news screen: tabs All, Academic, Culture and Sport over the kit's
// calendar in Day, Week, Month or Schedule view. Each tab loads once for the life of the view
// (those with notes again when the calendar moves past the dates their notes were read for);
// tapping a sport entry opens the sports hub, a note its learner's notes and a news entry selects
// the article and hands back to the news screen.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "controllers/activities/school_calendar_sources.h"
#include "widgets/calendar/calendar_entry.h"

class KCalendarController;
class KCalendarView;
class QLabel;
class QPushButton;
class QStackedWidget;

class TabbedCalendarView : public QWidget {
    Q_OBJECT
public:
    using Tab = SchoolCalendarSources::Tab;
    explicit TabbedCalendarView(std::function<void()> onNewsSelected, QWidget *parent = nullptr);
    ~TabbedCalendarView() override;

    void selectTab(Tab tab);
    void setViewMode(CalendarViewMode mode);
    Tab currentTab() const { return m_tab; }
    CalendarViewMode viewMode() const { return m_mode; }
    KCalendarView *calendar() const { return m_calendar; }
    SchoolCalendarTabs *tabs() const { return m_tabs; }
    void onCalendarTap(const CalendarTap &tap);
    static CalendarEntry toEntry(const SchoolCalendarEntry &e);
    // The sign drawn before an entry's subject, by the kind its id names.
    static QString kindSign(const QString &id);
    // The line drawn for an entry: its sign, then its subject.
    static QString entryLine(const CalendarEntry &e);
    // How many entry lines (of month boxes and the day and week grids) have been laid out in this
    // run; each is kept for its repaints.
    static int entryLabelsMade();

private:
    QCoro::Task<QList<SchoolCalendarEntry>> loadTab(Tab tab);
    // The dates whose notes the calendar shows: the day, week or month around its date.
    std::pair<QString, QString> notesRange() const;
    // Moved past the dates its notes were read for, a tab holding notes reads them again.
    void followDates();
    // `keepCalendar`: the entries shown stay (and the keyboard on the calendar) until the load is in.
    void showLoad(bool keepCalendar = false);
    void refreshButtons();
    void showLegend();

    std::function<void()> m_onNewsSelected;
    Tab m_tab = Tab::All;
    CalendarViewMode m_mode = CalendarViewMode::Month;
    KCalendarController *m_controller = nullptr;
    KCalendarView *m_calendar = nullptr;
    SchoolCalendarTabs *m_tabs = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_busy = nullptr;
    QLabel *m_error = nullptr;
    QList<QPushButton *> m_modeButtons;
    QList<QPushButton *> m_tabButtons;
    QPushButton *m_legend = nullptr;
    int m_school = 0; // bumped on a school switch: loads of the last school stop asking
    bool m_readAtSwitch = false; // read again at the school change, before the switch ended
    QMap<Tab, std::pair<QString, QString>> m_notesRangeOf; // the notes' dates of each kept load holding notes
    QMap<Tab, int> m_tabTurn;                              // bumped when a tab's load is dropped for other dates
    QSet<Tab> m_notesUnread;                               // kept loads that hold all but their notes (unread)
    QMetaObject::Connection m_waitingFor;                  // the shown tab's load, while it is out
};
