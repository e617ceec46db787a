/*
 * Reads one timetable day at a time into entries, with two counters deciding whether a reply may
 * still be stored. Both fetches number themselves from m_daysAsked, so a later call of either one
 * supersedes the other. The caller gets its own day back even when entries is left alone.
 */
#include "controllers/learners/time_table_controller.h"

#include <QPointer>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "services/learners/time_table_service.h"

void TimeTableController::onInit() {
    ChannelController::onSchoolChanged(this, [this] { forget(); });
    UserController::clearOnSignOut(this, &TimeTableController::forget, {&entries});
}

void TimeTableController::forget() {
    ++m_forgets;
    entries.set({});
}

QCoro::Task<QList<TimeTableModel>> TimeTableController::fetchLearnerTimeTable(QString lid, QString selectedDay, QString whose) {
    QPointer<TimeTableController> alive(this);
    // If day 1 is asked as read 1 and day 2 as read 2, a late answer for day 1 finds m_daysAsked
    // at 2 and is not stored.
    const quint64 forgets = m_forgets, asked = ++m_daysAsked;
    QList<TimeTableModel> day = co_await TimeTableService::fetchLearnerTimeTableService(lid, selectedDay, whose);
    if (!alive || forgets != m_forgets || asked != m_daysAsked)
        co_return day;
    entries.set(day);
    update();
    co_return day;
}

QCoro::Task<std::optional<QList<TimeTableModel>>> TimeTableController::loadLearnerTimeTable(QString lid, QString selectedDay,
                                                                                             QString whose) {
    QPointer<TimeTableController> alive(this);
    const quint64 forgets = m_forgets, asked = ++m_daysAsked;
    std::optional<QList<TimeTableModel>> day = co_await TimeTableService::loadLearnerTimeTable(lid, selectedDay, whose);
    if (!alive || forgets != m_forgets || asked != m_daysAsked)
        co_return day;
    entries.set(day.value_or(QList<TimeTableModel>()));
    update();
    co_return day;
}
