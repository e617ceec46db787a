#include "dashboard_service.h"

#include <QHash>
#include <QStringList>
#include <stdexcept>

#include "core/clock.h"
#include "core/console.h"
#include "services/learners/school_directory.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

void dashboardDebug(const QString &text) { Console::debugLine(text); }

namespace dashboard_service_detail {
enum class Shape { Stats, Whereabouts, MissingAssignments, Details };

QString yearStart() { return QString::number(Clock::now().toLocalTime().date().year()) + QStringLiteral("-01-01"); }

bool given(const DashboardService::Text &t) { return t && !t->isEmpty(); }
bool filtered(const DashboardService::Text &t) { return given(t) && *t != QLatin1String("all"); }

// The lists each reply's cards and lists are drawn from ("yard_duty.top_performers": the list
// inside the map "yard_duty").
const QHash<QString, QStringList> &listsOf() {
    static const QHash<QString, QStringList> lists{
        {QStringLiteral("getAttendanceStats"),
         {QStringLiteral("attendance_by_gender"), QStringLiteral("attendance_by_grade"), QStringLiteral("absent_learners")}},
        {QStringLiteral("getAcademicStats"),
         {QStringLiteral("marks_by_term"), QStringLiteral("marks_by_grade"), QStringLiteral("marks_distribution"),
          QStringLiteral("top_performing_learners"), QStringLiteral("failing_learners"), QStringLiteral("at_risk_learners"),
          QStringLiteral("might_get_a_learners"), QStringLiteral("getting_a_plus_learners"),
          QStringLiteral("incomplete_assessments"), QStringLiteral("subject_performance")}},
        {QStringLiteral("getAppEngagementStats"), {QStringLiteral("users_by_role")}},
        {QStringLiteral("getDisciplineStats"), {QStringLiteral("incidents_by_grade")}},
        {QStringLiteral("getCommunicationStats"), {QStringLiteral("categories"), QStringLiteral("recent_posts")}},
        {QStringLiteral("getStaffPerformance"), {QStringLiteral("yard_duty.top_performers")}},
        {QStringLiteral("getTermCompletionStatus"), {QStringLiteral("terms")}},
    };
    return lists;
}

// Each list of the reply, where it has one, is a list of records or the backend's word for none
// (null, 0, ""); a map, a text or a list of numbers in its place raises.
void checkLists(const Json &value, const QString &action) {
    for (const QString &path : listsOf().value(action)) {
        const Json *at = &value;
        for (const QString &key : path.split(QLatin1Char('.'))) {
            const Json &next = TypeUtil::field(*at, key.toStdString());
            at = &next;
        }
        if (ServiceHelpers::isNoItems(*at))
            continue;
        if (!at->is_array())
            throw std::runtime_error("\"" + path.toStdString() + "\" is not a list");
        for (const Json &item : *at)
            if (!item.is_object())
                throw std::runtime_error("\"" + path.toStdString() + "\" holds a " + TypeUtil::typeName(item).toStdString() +
                                         ", not a record");
    }
}

// Why a section's data is no map of figures: a text, a list, a truth value or a number sent in
// its place (a map reader is handed a text or a list as {"value": data} by the gateway, which the
// cards read as zeros). Empty: a map, or the backend's word for none (null, 0, "", an empty list,
// and so {"value": []}), which reads as before.
QString otherShape(const Json &value) {
    const Json *data = &value;
    if (value.is_object()) {
        const auto it = value.find("value");
        if (value.size() != 1 || it == value.end() || it->is_object())
            return {};
        data = &*it;
    }
    if (ServiceHelpers::isNoItems(*data) || (data->is_array() && data->empty()))
        return {};
    return TypeUtil::typeName(*data);
}

// What the reply check keeps of a delivered value (moved, not copied); an empty map for anything else.
Json accept(Json value, Shape shape) {
    if (!value.is_object())
        return Json::object();
    if (shape == Shape::Whereabouts) {
        const auto it = value.find("learners");
        if (it != value.end() && !it->is_null() && !it->is_array())
            throw std::runtime_error("\"learners\" is not a list");
    }
    if (shape == Shape::MissingAssignments) {
        const auto it = value.find("data");
        if (it != value.end() && it->is_object())
            return std::move(*it);
    }
    return value;
}

// One read: the school check, the call and the reply check. `announce` says whether a missing
// school is reported.
QCoro::Task<Json> fetch(QString operation, QString action, Json params, Shape shape, bool announce) {
    const QString sid = SchoolDirectory::selectedSid();
    if (!SchoolDirectory::isSchoolSelected(sid)) {
        if (announce)
            DashboardService::logServiceError(operation, QStringLiteral("No channel selected"));
        co_return Json::object();
    }
    Json all{{"SID", sid}};
    for (auto &item : params.items())
        all[item.key()] = item.value();
    dashboardDebug(QStringLiteral("Dashboard: ") + action + QStringLiteral(" params ") + dumpJsonText(all));
    CallOptions options;
    options.kind = ValueKind::Map;
    GatewayReply r = co_await HttpService::instance().send(std::move(all), action, options);
    if (!r.delivered()) {
        DashboardService::logServiceError(operation, r.error);
        co_return Json::object();
    }
    // A refusal, the gateway's stand-in map for a body that is not JSON and a map with neither
    // "success" nor the data ({"error": ...}) are no data.
    if (r.refused() || r.valueMissing)
        co_return Json::object();
    // A reply of another shape than its cards' is no figures of the school: it raises, so the
    // section says it could not be loaded rather than showing empty cards.
    if (shape == Shape::Stats || shape == Shape::Whereabouts)
        if (const QString other = otherShape(r.value); !other.isEmpty())
            throw std::runtime_error("the reply is a " + other.toStdString() + ", not a map of figures");
    if (r.value.is_object())
        checkLists(r.value, action);
    try {
        dashboardDebug(QStringLiteral("Dashboard: ") + action + QStringLiteral(" got ") + TypeUtil::typeName(r.value));
        Json out = accept(std::move(r.value), shape);
        co_return out;
    } catch (const std::exception &e) {
        DashboardService::logServiceError(operation, QString::fromUtf8(e.what()));
        co_return Json::object();
    }
}

// The same for a read reported under its action's own name.
QCoro::Task<Json> fetch(QString action, Json params, Shape shape, bool announce) {
    return fetch(action, action, std::move(params), shape, announce);
}

Json range(const DashboardService::Text &from, const DashboardService::Text &to, bool yearDefaults) {
    Json p = Json::object();
    p["date_from"] = from ? *from : (yearDefaults ? yearStart() : DashboardService::daysBack(30));
    p["date_to"] = to ? *to : DashboardService::daysBack(0);
    return p;
}
} // namespace dashboard_service_detail

QString DashboardService::daysBack(int days) {
    return Clock::now().toLocalTime().date().addDays(-days).toString(QStringLiteral("yyyy-MM-dd"));
}

void DashboardService::logServiceError(const QString &operation, const QString &error) {
    dashboardDebug(QStringLiteral("Dashboard: [DashboardService][") + operation + QStringLiteral("] Error: ") + error);
}

QCoro::Task<Json> DashboardService::getStudentStats() {
    using namespace dashboard_service_detail;
    return fetch(QStringLiteral("getStudentStats"), Json::object(), Shape::Stats, true);
}

QCoro::Task<Json> DashboardService::getAttendanceStats(Text dateFrom, Text dateTo) {
    using namespace dashboard_service_detail;
    return fetch(QStringLiteral("getAttendanceStats"), range(dateFrom, dateTo, true), Shape::Stats, true);
}

QCoro::Task<Json> DashboardService::getTeacherStats(Text dateFrom, Text dateTo) {
    using namespace dashboard_service_detail;
    return fetch(QStringLiteral("getTeacherStats"), range(dateFrom, dateTo, true), Shape::Stats, true);
}

QCoro::Task<Json> DashboardService::getAppEngagementStats(Text dateFrom, Text dateTo) {
    using namespace dashboard_service_detail;
    return fetch(QStringLiteral("getAppEngagementStats"), range(dateFrom, dateTo, true), Shape::Stats, true);
}

QCoro::Task<Json> DashboardService::getAcademicStats(Text term, QString year) {
    using namespace dashboard_service_detail;
    Json p = Json::object();
    p["year"] = year;
    if (given(term))
        p["term"] = *term;
    return fetch(QStringLiteral("getAcademicStats"), std::move(p), Shape::Stats, true);
}

QCoro::Task<Json> DashboardService::getDisciplineStats(Text dateFrom, Text dateTo) {
    using namespace dashboard_service_detail;
    return fetch(QStringLiteral("getDisciplineStats"), range(dateFrom, dateTo, false), Shape::Stats, false);
}

QCoro::Task<Json> DashboardService::getCommunicationStats(Text dateFrom, Text dateTo) {
    using namespace dashboard_service_detail;
    return fetch(QStringLiteral("getCommunicationStats"), range(dateFrom, dateTo, false), Shape::Stats, false);
}

QCoro::Task<Json> DashboardService::getStaffPerformance(Text dateFrom, Text dateTo) {
    using namespace dashboard_service_detail;
    return fetch(QStringLiteral("getStaffPerformance"), range(dateFrom, dateTo, false), Shape::Stats, false);
}

QCoro::Task<Json> DashboardService::getWhereaboutsStatus(Text grade, Text status) {
    using namespace dashboard_service_detail;
    Json p = Json::object();
    p["date"] = daysBack(0);
    if (filtered(grade))
        p["grade"] = *grade;
    if (filtered(status))
        p["status"] = *status;
    return fetch(QStringLiteral("getWhereaboutsStatus"), std::move(p), Shape::Whereabouts, true);
}

QCoro::Task<Json> DashboardService::getTermCompletionStatus(QString year) {
    using namespace dashboard_service_detail;
    Json p = Json::object();
    p["year"] = year;
    return fetch(QStringLiteral("getTermCompletionStatus"), std::move(p), Shape::Stats, true);
}

QCoro::Task<Json> DashboardService::getMissingAssignments(QString learnerId, Text term, QString year) {
    using namespace dashboard_service_detail;
    Json p = Json::object();
    p["learner_id"] = learnerId;
    p["year"] = year;
    if (given(term))
        p["term"] = *term;
    return fetch(QStringLiteral("getMissingAssignments"), std::move(p), Shape::MissingAssignments, false);
}

QCoro::Task<Json> DashboardService::getLearnerDetails(QString learnerId, Text term, QString year) {
    using namespace dashboard_service_detail;
    Json p = Json::object();
    p["learner_id"] = learnerId;
    p["year"] = year;
    if (given(term))
        p["term"] = *term;
    return fetch(QStringLiteral("getLearnerDetails"), QStringLiteral("getDashboardLearnerDetails"), std::move(p),
                 Shape::Details, true);
}
