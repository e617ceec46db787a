#pragma once
// The principal dashboard's state: each section's data and load state, the period each section
// reports on (kept on the device under "dashboard_time_periods"), the app bar's year, term and
// period, the shared load routine, the full and single-section loads, and the drill-down plans of
// the fee, discipline and alert figures. Owned by the dashboard page; a load that ends after the
// page has gone, or that was asked for the school chosen before, changes nothing.
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <string>
#include <vector>
#include <qcoro/qcorotask.h>

#include "controllers/dashboard/drill_down_plan.h"
#include "core/controller.h"
#include "core/json.h"
#include "models/dashboard/section_load_state.h"
#include "models/dashboard/whereabouts_status.h"
#include "models/dashboard/whereabouts_summary.h"

class PrincipalDashboardController : public Controller {
    Q_OBJECT
public:
    explicit PrincipalDashboardController(QObject *parent = nullptr);

    // Section data (each replaced whole by a load that gave data, kept by one that did not; each
    // replacement counts in the section's revision).
    Json studentStats = Json::object();
    Json attendanceStats = Json::object();
    Json academicStats = Json::object();
    Json teacherStats = Json::object();
    Json engagementStats = Json::object();
    Json termCompletionStats = Json::object();
    Json priorityAlerts = Json::object();
    Json disciplineStats = Json::object();
    Json feeStats = Json::object();
    Json staffPerformanceStats = Json::object();
    Json communicationStats = Json::object();
    std::optional<WhereaboutsSummary> whereaboutsSummary;
    QList<WhereaboutsStatus> whereaboutsLearners;

    Json sectionTimePeriods;       // section key -> period key
    QString selectedYear;          // this calendar year at start
    QString selectedPeriod = QStringLiteral("today"); // the app bar's period; no load reads it
    QString selectedTerm = QStringLiteral("");        // "" is all terms
    QString selectedWhereaboutsStatus = QStringLiteral("all");
    QString selectedWhereaboutsGrade = QStringLiteral("all");

    SectionLoadState sectionState(const QString &key) const;
    const QHash<QString, SectionLoadState> &sectionStates() const { return m_states; }
    // A section's period, its default when the map has no entry.
    QString periodOf(const QString &sectionKey) const;
    // True while any section loads.
    bool isLoading() const;
    // Students, then attendance, academic, teacher and engagement merged (later keys win). Held
    // between calls: a reply merges in only the keys of its own section.
    const Json &stats() const;
    // Goes up each time a section's data is replaced or dropped, so a page tells a change by it
    // rather than by comparing the figures.
    quint64 revision(const QString &key) const { return m_revisions.value(key); }
    // How many times a section's keys have been merged into stats().
    int statsMerges() const { return m_statsMerges; }

    // The start after the page's first frame: the stored periods, then every section.
    void start();
    // Adopts the stored periods map when one is stored (a value that is not a map of texts is ignored).
    void loadSavedTimePeriods();
    // Marks every section loading and starts all twelve loads without waiting.
    void loadAllStatistics();
    // Starts all twelve loads and completes when they are over (pull to refresh).
    QCoro::Task<> refreshAllSections();
    // One section's load through the shared routine ("students", "attendance", ...). Only the
    // newest load of a section changes its data and state: an older one answered late is not shown.
    QCoro::Task<> loadSection(QString key);
    // The alerts' own refresh: counts them again from the data held, after reading again the
    // attendance or whereabouts that could not be loaded (their loads count the alerts).
    QCoro::Task<> refreshAlerts();
    // Stores the period, saves the map and reloads that section alone.
    void onSectionTimePeriodChanged(const QString &sectionKey, const QString &period);
    void saveTimePeriod(const QString &sectionKey, const QString &period);
    // The app bar's choices: each sets its field and runs a full load.
    void setSelectedPeriod(const QString &period);
    void setSelectedYear(const QString &year);
    void setSelectedTerm(const QString &term);
    // This year and the four before it, newest first.
    static QStringList yearChoices();

    // Drill-downs of a fee category, a discipline category and a priority alert (none for an
    // alert without a list, such as the discipline alerts).
    DrillDownPlan feePlan(const QString &category) const;
    DrillDownPlan disciplinePlan(const QString &category) const;
    std::optional<DrillDownPlan> alertPlan(const QString &category, const QString &code) const;
    // "R" and the amount with two decimals ("R1234.50", "R-20.00"); nothing gives "R0.00", an
    // amount that does not read or is too large to hold "—".
    static QString formatCurrency(const Json &value);

private:
    // Another school was chosen: its figures and the replies still out are dropped, and every
    // section is read again for the school chosen now.
    void forgetSchool();
    QCoro::Task<> loadSectionData(QString key);
    QCoro::Task<> runAllLoads();
    QCoro::Task<Json> fetchFor(const QString &key) const;
    void apply(const QString &key, Json map);
    // A section's data was replaced or dropped.
    void bumpRevision(const QString &key) { ++m_revisions[key]; }

    QHash<QString, SectionLoadState> m_states;
    QHash<QString, quint64> m_sectionLoadsAsked; // section key -> loads of that section so far
    QString m_attendancePeriodHeld; // the period attendanceStats was loaded for
    QHash<QString, quint64> m_revisions;
    // The merged statistics, the revision of each part merged in and the keys each part gave.
    mutable Json m_stats = Json::object();
    mutable QHash<QString, quint64> m_mergedRevisions;
    mutable QHash<QString, std::vector<std::string>> m_mergedKeys;
    mutable int m_statsMerges = 0;
};
