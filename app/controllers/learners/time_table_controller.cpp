#include "controllers/learners/time_table_controller.h"

#include <QPointer>

#include "services/learners/time_table_service.h"

QCoro::Task<QList<TimeTableModel>> TimeTableController::fetchLearnerTimeTable(QString lid, QString selectedDay, QString whose) {
    QPointer<TimeTableController> alive(this);
    QList<TimeTableModel> day = co_await TimeTableService::fetchLearnerTimeTableService(lid, selectedDay, whose);
    if (!alive)
        co_return day;
    entries.set(day);
    update();
    co_return day;
}

QCoro::Task<std::optional<QList<TimeTableModel>>> TimeTableController::loadLearnerTimeTable(QString lid, QString selectedDay,
                                                                                             QString whose) {
    QPointer<TimeTableController> alive(this);
    std::optional<QList<TimeTableModel>> day = co_await TimeTableService::loadLearnerTimeTable(lid, selectedDay, whose);
    if (!alive)
        co_return day;
    entries.set(day.value_or(QList<TimeTableModel>()));
    update();
    co_return day;
}
