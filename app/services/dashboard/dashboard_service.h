#pragma once
// The principal dashboard's statistics reads. Each sends one backend action with the selected
// school's id and completes with the reply's data map; none raises: no school, a failed or
// refused call, a reply that is not JSON and a reply of another shape all give an empty map,
// which the dashboard shows as "no data". Dates travel as "yyyy-MM-dd" and are read off the clock.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class DashboardService {
public:
    using Text = std::optional<QString>;

    static QCoro::Task<Json> getStudentStats();                              // "getStudentStats"
    // Missing dates: the first of January of this year up to today.
    static QCoro::Task<Json> getAttendanceStats(Text dateFrom = {}, Text dateTo = {});
    static QCoro::Task<Json> getTeacherStats(Text dateFrom = {}, Text dateTo = {});
    static QCoro::Task<Json> getAppEngagementStats(Text dateFrom = {}, Text dateTo = {});
    // "term" only when given and not empty.
    static QCoro::Task<Json> getAcademicStats(Text term, QString year);
    // Missing dates: 30 days back up to today.
    static QCoro::Task<Json> getDisciplineStats(Text dateFrom = {}, Text dateTo = {});
    static QCoro::Task<Json> getCommunicationStats(Text dateFrom = {}, Text dateTo = {});
    static QCoro::Task<Json> getStaffPerformance(Text dateFrom = {}, Text dateTo = {});
    // Today's whereabouts; "grade" and "status" only when given, not empty and not "all". A reply
    // whose "learners" is present but not a list gives an empty map.
    static QCoro::Task<Json> getWhereaboutsStatus(Text grade = {}, Text status = {});
    static QCoro::Task<Json> getTermCompletionStatus(QString year);
    // The inner "data" map when the reply's data holds one, else the reply's data map.
    static QCoro::Task<Json> getMissingAssignments(QString learnerId, Text term, QString year);
    // "getDashboardLearnerDetails".
    static QCoro::Task<Json> getLearnerDetails(QString learnerId, Text term, QString year);

    // Debug builds: "Dashboard: [DashboardService][<operation>] Error: <error>".
    static void logServiceError(const QString &operation, const QString &error);
};

// Diagnostic lines of the dashboard (debug builds only).
void dashboardDebug(const QString &text);
