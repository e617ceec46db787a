/*
 * Holds the shown date, the view and the selected day, and signals a change only when a new value
 * differs from the one held.
 */
#include "widgets/calendar/k_calendar_controller.h"

#include "core/clock.h"

// m_selected copies m_date, so m_date must stay declared before it in the class.
KCalendarController::KCalendarController(QObject *parent)
    : QObject(parent), m_date(Clock::now().date()), m_selected(m_date) {}

void KCalendarController::setDisplayDate(const QDate &date) {
    if (!date.isValid() || date == m_date)
        return;
    m_date = date;
    emit displayDateChanged(date);
}

void KCalendarController::setView(CalendarViewMode view) {
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged(view);
}

void KCalendarController::setSelectedDate(const QDate &date) {
    if (!date.isValid() || date == m_selected)
        return;
    m_selected = date;
    emit selectedDateChanged(date);
}

void KCalendarController::forward() { step(1); }
void KCalendarController::backward() { step(-1); }

void KCalendarController::step(int direction) {
    switch (m_view) {
    case CalendarViewMode::Day:
        setDisplayDate(m_date.addDays(direction));
        break;
    case CalendarViewMode::Week:
        setDisplayDate(m_date.addDays(7 * direction));
        break;
    case CalendarViewMode::Month:
    case CalendarViewMode::Schedule:
        // addMonths() shortens the day to fit: 31 January steps to the end of February, then back
        // to 28 or 29 January.
        setDisplayDate(m_date.addMonths(direction));
        break;
    }
}
