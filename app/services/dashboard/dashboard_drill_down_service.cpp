/*
 * Fetches the rows behind a dashboard figure. The four queries only fill a parameter map and pass
 * it to fetchRows, which sends it and has rowsOf unpack the reply. rowsOf reports an unreadable
 * shape by throwing, and fetchRows turns that into nullopt, so callers can tell "no rows" (an
 * empty list) from "not known" (nullopt).
 */
#include "dashboard_drill_down_service.h"

#include <stdexcept>

#include "services/dashboard/dashboard_service.h"
#include "services/learners/school_directory.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace dashboard_drill_down_service_detail {
// Both parameters are taken by value because the queries are plain functions that return this
// task: their locals are gone by the time it resumes, and a reference would dangle.
QCoro::Task<std::optional<QList<Json>>> fetchRows(QString action, Json params) {
    Json all{{"SID", SchoolDirectory::selectedSid()}};
    // Copied after "SID", so an entry of the same name in params would replace the selected one.
    for (auto &item : params.items())
        all[item.key()] = item.value();
    CallOptions options;
    options.kind = ValueKind::Any;
    const GatewayReply r = co_await HttpService::instance().send(std::move(all), action, options);
    // A reply that never arrived is logged here; a refusal further down returns the same nullopt
    // without a log line.
    if (!r.delivered()) {
        DashboardDrillDownService::logServiceError(action, r.error);
        co_return std::nullopt;
    }
    // A refusal (its text is toasted by the gateway) and rows that cannot be read are no list:
    // shown as empty, they would say that nobody owes or that nothing happened.
    if (r.refused())
        co_return std::nullopt;
    // An exception left uncaught would surface at the caller's co_await, so it ends here as a log
    // line and nullopt.
    try {
        QList<Json> rows = DashboardDrillDownService::rowsOf(r.value);
        co_return rows;
    } catch (const std::exception &e) {
        DashboardDrillDownService::logServiceError(action, QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}
} // namespace dashboard_drill_down_service_detail

QList<Json> DashboardDrillDownService::rowsOf(const Json &data) {
    QList<Json> rows;
    // Rows of another shape (a list in place of the map, a map or a text in place of the rows)
    // are no rows: an empty list would say that nobody owes or that nothing happened.
    if (!data.is_object()) {
        // This test comes before the throw so that a reply meaning "none" gives an empty list
        // rather than an error.
        if (ServiceHelpers::isNoItems(data))
            return rows;
        throw std::runtime_error("the reply's data is a " + TypeUtil::typeName(data).toStdString() + ", not a map");
    }
    const auto it = data.find("data");
    if (it == data.end() || ServiceHelpers::isNoItems(*it))
        return rows;
    if (!it->is_array())
        throw std::runtime_error("the rows are a " + TypeUtil::typeName(*it).toStdString() + ", not a list");
    rows.reserve(qsizetype(it->size()));
    for (const Json &item : *it) {
        // One bad row discards the whole list: with 19 good rows and a text among them the caller
        // gets nothing, not a list that is silently one short.
        if (!item.is_object())
            throw std::runtime_error("a row is not an object");
        rows.append(item);
    }
    return rows;
}

// The operation passed in is the action name, so a failed fee query logs as
// "DashboardDrillDownService.getFeeDetails Error: ...".
void DashboardDrillDownService::logServiceError(const QString &operation, const QString &error) {
    dashboardDebug(QStringLiteral("❌ DashboardDrillDownService.") + operation + QStringLiteral(" Error: ") + error);
}

QCoro::Task<std::optional<QList<Json>>> DashboardDrillDownService::getFeeDetails(QString category) {
    Json p = Json::object();
    p["category"] = category;
    return dashboard_drill_down_service_detail::fetchRows(QStringLiteral("getFeeDetails"), std::move(p));
}

QCoro::Task<std::optional<QList<Json>>> DashboardDrillDownService::getDisciplineDetails(QString category, std::optional<QString> dateFrom,
                                                                         std::optional<QString> dateTo) {
    Json p = Json::object();
    p["category"] = category;
    // Each date falls back on its own: with only dateFrom given, the period runs from that date up
    // to today.
    p["date_from"] = dateFrom ? *dateFrom : DashboardService::daysBack(30);
    p["date_to"] = dateTo ? *dateTo : DashboardService::daysBack(0);
    return dashboard_drill_down_service_detail::fetchRows(QStringLiteral("getDisciplineDetails"), std::move(p));
}

QCoro::Task<std::optional<QList<Json>>> DashboardDrillDownService::getWhereaboutsDetails(QString status) {
    Json p = Json::object();
    p["status"] = status;
    return dashboard_drill_down_service_detail::fetchRows(QStringLiteral("getWhereaboutsDetails"), std::move(p));
}

// Unlike the discipline query, this one has no default period: both dates go out exactly as given,
// even when empty.
QCoro::Task<std::optional<QList<Json>>> DashboardDrillDownService::getAttendanceDetails(QString category, QString dateFrom,
                                                                         QString dateTo) {
    Json p = Json::object();
    p["category"] = category;
    p["date_from"] = dateFrom;
    p["date_to"] = dateTo;
    return dashboard_drill_down_service_detail::fetchRows(QStringLiteral("getAttendanceDetails"), std::move(p));
}
