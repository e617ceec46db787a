#pragma once
// The principal dashboard's statistics reads. Each sends one backend action with the selected
// school's id and completes with the reply's data map. No school, a failed or refused call, a
// reply that is not JSON and a reply that is no map give an empty map, which the dashboard shows
// as "no data"; a map whose list of records (terms, absent learners, subjects...) is of another
// shape (a map, a text, a list of numbers) raises, which the dashboard shows as a section that
// could not be loaded. Dates travel as "yyyy-MM-dd" and are read off the clock.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/rx.h"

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

    // The local date `days` days before today, as the reads' dates travel ("yyyy-MM-dd"): the
    // default periods of the statistics and of the detail rows behind them.
    static QString daysBack(int days);
    // Debug builds: "Dashboard: [DashboardService][<operation>] Error: <error>".
    static void logServiceError(const QString &operation, const QString &error);

    // ---- the parent's home bundle (dashboard_service_bundle.cpp) ----------------------------
    // One "getParentDashboard" call brings the school's profile, the role menu, the class types,
    // the news categories, subscriptions and feed and the parent's own record. The last bundle is
    // shown at once from the keyed data cache (a day), the backend is asked whether it is still
    // current by its version, and each part of a new bundle is handed to the controller that owns
    // it: unlike the reads above, this writes into controllers, which is its purpose.
    static constexpr int kBundleCacheMinutes = 1440;
    static constexpr int kBundleCacheFormatVersion = 1;
    // True only while the backend is being asked for a newer bundle.
    static Rx<bool> &isRefreshing();
    // True from the start of fetchAndDistributeParentDashboard until it ends (a hint, not a lock).
    static bool aggregatedFetchInProgress;
    // True when bundle data is in the controllers (a cached copy with a version shown, or a new
    // bundle handed over); false tells the caller to load the parts itself.
    static QCoro::Task<bool> fetchAndDistributeParentDashboard(bool forceRefresh);
    // The reply's data as a map; an empty map on any failure or without a selected school.
    static QCoro::Task<Json> getParentDashboard(qint64 cacheVersion);
    // Reads every part first and hands them over only when all read, so a malformed bundle leaves
    // the controllers as they were (throws then). Keys of another type are skipped.
    // `withArticles` false keeps the feed's articles (the user chose other news while it was out).
    static void distributeData(const Json &bundle, bool withArticles = true);
    // "parentDashboard_" + SID + "_" + roleId + "_" + user id.
    static QString cacheKey(const QString &sid, const QString &roleId, const QString &userId);
    static void resetForTests();
};

// Diagnostic lines of the dashboard (debug builds only).
void dashboardDebug(const QString &text);
