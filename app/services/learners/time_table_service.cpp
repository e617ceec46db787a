#include "services/learners/time_table_service.h"

#include <algorithm>

#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

QCoro::Task<Json> TimeTableService::fetchTimetableWithMeta(QString teacherId) {
    const std::optional<Json> meta = co_await loadTimetableWithMeta(std::move(teacherId));
    co_return meta.value_or(Json::object());
}

QCoro::Task<std::optional<Json>> TimeTableService::loadTimetableWithMeta(QString teacherId) {
    Json params{{"selectedDay", ""}, {"LID", teacherId}, {"case", "teachers"}};
    CallOptions o;
    o.succeededMappingKey = QStringLiteral("");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnersTimeTable"), o);
    // The backend's refusal is its word that there is no timetable; a body that is no JSON says nothing.
    if (!ServiceHelpers::noneListAnswered(r))
        co_return std::nullopt;
    if (r.refused() || !r.value.is_object())
        co_return Json::object();
    // Entries of another shape (a map, a text, a list with no entry map) are not read: the editors
    // would offer an empty grid over the teacher's real slots.
    const Json &entries = TypeUtil::field(r.value, "data");
    const bool anEntry = entries.is_array() && std::any_of(entries.begin(), entries.end(), [](const Json &e) { return e.is_object(); });
    if (!ServiceHelpers::isNoItems(entries) && !anEntry && !(entries.is_array() && entries.empty())) {
        ServiceHelpers::logListHandlerError(QStringLiteral("getLearnersTimeTable"),
                                            QStringLiteral("the entries are no list of entries (") + TypeUtil::typeName(entries) + QLatin1Char(')'));
        co_return std::nullopt;
    }
    co_return r.value;
}

QCoro::Task<QList<TimeTableModel>> TimeTableService::fetchLearnerTimeTableService(QString lid, QString selectedDay,
                                                                                   QString whose) {
    std::optional<QList<TimeTableModel>> day = co_await loadLearnerTimeTable(std::move(lid), std::move(selectedDay), std::move(whose));
    co_return day.value_or(QList<TimeTableModel>());
}

QCoro::Task<std::optional<QList<TimeTableModel>>> TimeTableService::loadLearnerTimeTable(QString lid, QString selectedDay,
                                                                                          QString whose) {
    Json params{{"selectedDay", selectedDay}, {"LID", lid}, {"case", whose.toLower()}};
    CallOptions o;
    o.kind = ValueKind::MapList;
    const QString action = QStringLiteral("getLearnersTimeTable");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action, o);
    if (!ServiceHelpers::noneListAnswered(r))
        co_return std::nullopt;
    if (r.refused())
        co_return QList<TimeTableModel>();
    // An entry that cannot be read, or an item that is no entry (a number, a text), says nothing of
    // the day: not read, rather than a free day or lessons in the first period.
    co_return ServiceHelpers::tryReadRecords<TimeTableModel>(r.value, action);
}
