#pragma once
// The displayed date and view of a calendar view; screens keep one to move the calendar.
#include <QDate>
#include <QObject>

#include "widgets/calendar/calendar_entry.h"

class KCalendarController : public QObject {
    Q_OBJECT
public:
    explicit KCalendarController(QObject *parent = nullptr);
    QDate displayDate() const { return m_date; }
    CalendarViewMode view() const { return m_view; }
    QDate selectedDate() const { return m_selected; }
    void setDisplayDate(const QDate &date);
    void setView(CalendarViewMode view);
    void setSelectedDate(const QDate &date);
    // One day, week or month forward or back, by the view.
    void forward();
    void backward();

signals:
    void displayDateChanged(const QDate &date);
    void viewChanged(CalendarViewMode view);
    void selectedDateChanged(const QDate &date);

private:
    void step(int direction);
    QDate m_date;
    QDate m_selected;
    CalendarViewMode m_view = CalendarViewMode::Month;
};
