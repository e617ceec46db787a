/*
 * Loads the figures of the dashboard's sections, keeps what each last gave with its load state,
 * and describes the lists behind single figures. Loads go through loadSectionData, which numbers
 * the request, lets fetchFor start it, and has apply store the reply only if the controller still
 * lives and no newer load of that section was asked for. The priority alerts are not fetched but
 * counted from the held attendance, discipline and whereabouts data, so they have to follow those
 * three. Revisions, raised when a section's data changes, tell stats() which parts to merge again.
 */
#include "principal_dashboard_controller.h"

#include <QHash>
#include <QPointer>
#include <cmath>
#include <utility>
#include <vector>

#include "core/async.h"
#include "controllers/channels/channel_controller.h"
#include "core/clock.h"
#include "models/dashboard/dashboard_periods.h"
#include "models/dashboard/priority_alerts.h"
#include "models/record_fields.h"
#include "services/dashboard/dashboard_drill_down_service.h"
#include "services/dashboard/dashboard_service.h"
#include "services/fees/fees_service.h"
#include "stores/kv_store.h"
#include "utils/money/money_format.h"
#include "utils/network/off_thread_release.h"

namespace principal_dashboard_controller_detail {
// Wraps a value already at hand in a task, so fetchFor can return counted and fetched data in the
// same way.
QCoro::Task<Json> ready(Json value) { co_return value; }

// Sections whose period change reloads them.
bool reloadsOnPeriodChange(const QString &key) {
    // For a key outside this list a new period is stored and shown, but nothing is loaded.
    static const QStringList keys{QStringLiteral("attendance"),   QStringLiteral("academic"),
                                  QStringLiteral("teacher"),      QStringLiteral("engagement"),
                                  QStringLiteral("termCompletion"), QStringLiteral("whereabouts"),
                                  QStringLiteral("discipline"),   QStringLiteral("fees"),
                                  QStringLiteral("staffPerformance"), QStringLiteral("communication")};
    return keys.contains(key);
}

// What a section's frame says when its load raised: what failed and what to do. The raised text is
// for the console line only (it reads like "Exception: Invalid response format").
QString loadFailedText(const QString &key) {
    static const QHash<QString, QString> what{
        {QStringLiteral("students"), QStringLiteral("The learner figures")},
        {QStringLiteral("attendance"), QStringLiteral("The attendance figures")},
        {QStringLiteral("academic"), QStringLiteral("The academic figures")},
        {QStringLiteral("teacher"), QStringLiteral("The teacher figures")},
        {QStringLiteral("engagement"), QStringLiteral("The app engagement figures")},
        {QStringLiteral("termCompletion"), QStringLiteral("The term completion status")},
        {QStringLiteral("whereabouts"), QStringLiteral("The learners' whereabouts")},
        {QStringLiteral("priorityAlerts"), QStringLiteral("The priority alerts")},
        {QStringLiteral("discipline"), QStringLiteral("The discipline figures")},
        {QStringLiteral("fees"), QStringLiteral("The fees")},
        {QStringLiteral("staffPerformance"), QStringLiteral("The staff performance figures")},
        {QStringLiteral("communication"), QStringLiteral("The communication figures")}};
    return what.value(key, QStringLiteral("This section")) + QStringLiteral(" could not be loaded. Please try again.");
}

// Without a width the column's width stays unset, which differs from a width of 0.
DrillDownColumn column(const char *key, const char *label, std::optional<int> width = std::nullopt) {
    DrillDownColumn c;
    c.key = QString::fromUtf8(key);
    c.label = QString::fromUtf8(label);
    c.width = width;
    return c;
}
DrillDownColumn amount(const char *key, const char *label) {
    DrillDownColumn c = column(key, label);
    // The amount goes through formatCurrency, so one that cannot be read shows as a dash in the
    // list.
    c.formatter = &PrincipalDashboardController::formatCurrency;
    return c;
}
// A figure's key as its drill-down's title says it: "grade_8" reads "Grade 8" and
// "suspension_active" "Suspension Active", where the raw key was shown.
QString keyWords(const QString &key) {
    // Skipping empty parts guarantees each word a first character for w[0] below. A key made only
    // of underscores leaves no words and is returned as it came.
    QStringList words = key.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString &w : words)
        w[0] = w[0].toUpper();
    return words.isEmpty() ? key : words.join(QLatin1Char(' '));
}
// A section's map holding lists of many records between them (the learners of a large school).
bool listsLearners(const Json &map) {
    // Only lists directly inside the map are counted: a list of 900 and one of 200 give 1100,
    // while single values and lists nested deeper add nothing.
    size_t items = 0;
    if (map.is_object())
        for (const auto &item : map.items())
            if (item.value().is_array())
                items += item.value().size();
    return OffThreadReader::isLargeList(items);
}
// The dates are local and written year first: when today() is "2026-03-05", daysBack(7) is
// "2026-02-26".
QString today() { return Clock::now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); }
QString daysBack(int n) { return Clock::now().toLocalTime().date().addDays(-n).toString(QStringLiteral("yyyy-MM-dd")); }
} // namespace principal_dashboard_controller_detail

PrincipalDashboardController::PrincipalDashboardController(QObject *parent) : Controller(parent) {
    // Each section gets its entry here because loadAllStatistics walks m_states and would pass
    // over a key that is not in it.
    for (const QString &key : DashboardPeriods::sectionKeys())
        m_states.insert(key, SectionLoadState(LoadStatus::initial));
    sectionTimePeriods = DashboardPeriods::defaultPeriods();
    selectedYear = QString::number(Clock::now().toLocalTime().date().year());
    ChannelController::onSchoolChanged(this, [this] { forgetSchool(); });
}

void PrincipalDashboardController::forgetSchool() {
    // Replies still out are the last school's: each section's newest load is one asked from now.
    for (const QString &key : DashboardPeriods::sectionKeys())
        ++m_sectionLoadsAsked[key];
    // The maps become empty objects, which fetchFor reads as a source that has not come. The
    // whereabouts are held in typed fields and are cleared on their own below.
    for (Json *map : {&studentStats, &attendanceStats, &academicStats, &teacherStats, &engagementStats, &termCompletionStats,
                      &priorityAlerts, &disciplineStats, &feeStats, &staffPerformanceStats, &communicationStats})
        *map = Json::object();
    // Without new revisions stats() would go on giving the last school's keys from its held merge.
    for (const QString &key : DashboardPeriods::sectionKeys())
        bumpRevision(key);
    whereaboutsSummary.reset();
    whereaboutsLearners.clear();
    // No attendance figures are held any more, so no period may be named as theirs.
    m_attendancePeriodHeld.clear();
    selectedWhereaboutsStatus = QStringLiteral("all"); // the last school's grades and counts
    selectedWhereaboutsGrade = QStringLiteral("all");
    // This comes last because fetchFor reads the whereabouts grade and status as each load starts;
    // started earlier, the loads would ask with the last school's choices.
    loadAllStatistics();
}

SectionLoadState PrincipalDashboardController::sectionState(const QString &key) const {
    // An unknown key reads as initial and is not added to the map.
    return m_states.value(key, SectionLoadState(LoadStatus::initial));
}

QString PrincipalDashboardController::periodOf(const QString &sectionKey) const {
    return DashboardPeriods::periodOf(sectionTimePeriods, sectionKey);
}

bool PrincipalDashboardController::isLoading() const {
    for (const SectionLoadState &s : m_states)
        if (s.status == LoadStatus::loading)
            return true;
    return false;
}

// Brings the held merge up to date and returns a reference to it, so a later call can change what
// the caller sees; take a copy where the figures must stand still.
const Json &PrincipalDashboardController::stats() const {
    // The order is a rule: where two parts hold the same key, the later one wins. If students and
    // teacher both give "total", the teacher value shows, and the students value comes back once
    // the teacher part no longer has that key.
    const std::pair<QString, const Json *> parts[] = {{QStringLiteral("students"), &studentStats},
                                                      {QStringLiteral("attendance"), &attendanceStats},
                                                      {QStringLiteral("academic"), &academicStats},
                                                      {QStringLiteral("teacher"), &teacherStats},
                                                      {QStringLiteral("engagement"), &engagementStats}};
    // A key the changed part gave before or gives now takes its value from the last part holding
    // it; the other keys keep theirs. Copying every part into a new map on each call held the
    // window for milliseconds each time the page was drawn again during a load.
    for (const auto &[key, part] : parts) {
        // A part whose revision was merged before is skipped, so code that changes one of these
        // maps must raise its revision or the change stays unseen.
        const quint64 now = revision(key);
        if (m_mergedRevisions.value(key) == now)
            continue;
        m_mergedRevisions[key] = now;
        ++m_statsMerges;
        std::vector<std::string> &given = m_mergedKeys[key];
        // Starting from the keys this part gave last time brings in those it has since dropped,
        // which a walk over its present keys would miss.
        std::vector<std::string> affected = std::move(given);
        // A moved-from vector has no promised content, so it is emptied before the new keys go in.
        given.clear();
        if (part->is_object())
            for (const auto &item : part->items()) {
                given.push_back(item.key());
                affected.push_back(item.key());
            }
        for (const std::string &k : affected) {
            // All parts are searched, not just the changed one, because a later part may override
            // this key or an earlier one may have to take over.
            const Json *last = nullptr;
            for (const auto &[other, map] : parts)
                if (map->is_object())
                    if (const auto it = map->find(k); it != map->end())
                        last = &*it;
            // A key that no part holds any more leaves the merge.
            if (last)
                m_stats[k] = *last;
            else
                m_stats.erase(k);
        }
    }
    return m_stats;
}

void PrincipalDashboardController::start() {
    // The saved periods must be in place first, since the loads take their date ranges from them.
    loadSavedTimePeriods();
    loadAllStatistics();
}

void PrincipalDashboardController::loadSavedTimePeriods() {
    const Json stored = KvStore::instance().value(QString::fromLatin1(DashboardPeriods::kStoreKey));
    // Nothing stored is the plain first-run case: the defaults from the constructor stay and
    // nothing is logged.
    if (stored.is_null())
        return;
    const std::optional<Json> periods = DashboardPeriods::readStored(stored);
    if (!periods) {
        dashboardDebug(QStringLiteral("Dashboard: stored time periods are not a map of texts; defaults kept"));
        return;
    }
    sectionTimePeriods = *periods;
    dashboardDebug(QStringLiteral("Dashboard: loaded time periods ") + dumpJsonText(sectionTimePeriods));
    update();
}

void PrincipalDashboardController::loadAllStatistics() {
    // The states are set here for all sections together because the alerts' own load starts only
    // after three others; until then they would still show their former state.
    for (auto it = m_states.begin(); it != m_states.end(); ++it)
        it.value() = SectionLoadState::loadingState();
    update();
    fireAndForget(runAllLoads(), QStringLiteral("dashboard full load"));
}

// Gives the caller a task to await for the whole round. Unlike loadAllStatistics it leaves the
// alerts in their former state until their turn comes.
QCoro::Task<> PrincipalDashboardController::refreshAllSections() { return runAllLoads(); }

QCoro::Task<> PrincipalDashboardController::runAllLoads() {
    // The controller can be destroyed while a load is awaited; this pointer then turns null, which
    // a plain this would not show.
    QPointer alive(this);
    // Every section starts at once; the alert counts wait for this round's attendance, discipline
    // and whereabouts data, so they never show the previous round's (or an empty first) figures.
    QCoro::Task<> attendance = loadSectionData(QStringLiteral("attendance"));
    QCoro::Task<> whereabouts = loadSectionData(QStringLiteral("whereabouts"));
    QCoro::Task<> discipline = loadSectionData(QStringLiteral("discipline"));
    std::vector<QCoro::Task<>> others;
    for (const QString &key : DashboardPeriods::sectionKeys())
        if (key != QLatin1String("attendance") && key != QLatin1String("whereabouts") &&
            key != QLatin1String("discipline") && key != QLatin1String("priorityAlerts"))
            others.push_back(loadSectionData(key));
    // The tasks began running when they were created, so awaiting them one after another takes
    // about as long as the slowest, not the sum.
    co_await std::move(attendance);
    co_await std::move(whereabouts);
    co_await std::move(discipline);
    if (!alive)
        co_return;
    // The three loads each asked for a count as they ended. This one is newer than those, sees all
    // three results, and keeps the round open until the alerts are done.
    co_await loadSectionData(QStringLiteral("priorityAlerts"));
    // No check for a living controller is needed here: the loop touches only tasks held by this
    // coroutine, and each load checks for itself.
    for (QCoro::Task<> &t : others)
        co_await std::move(t);
}

QCoro::Task<> PrincipalDashboardController::loadSection(QString key) { return loadSectionData(std::move(key)); }

QCoro::Task<> PrincipalDashboardController::refreshAlerts() {
    QPointer alive(this);
    std::vector<QCoro::Task<>> reads;
    // A source that failed is loaded again, and its end starts the alert count by itself. With
    // only attendance in error, attendance alone is asked for; with no source in error, the alerts
    // are simply counted again from the held data.
    for (const char *source : {"attendance", "discipline", "whereabouts"})
        if (sectionState(QString::fromLatin1(source)).status == LoadStatus::error)
            reads.push_back(loadSectionData(QString::fromLatin1(source)));
    if (reads.empty())
        reads.push_back(loadSectionData(QStringLiteral("priorityAlerts")));
    for (QCoro::Task<> &t : reads) {
        co_await std::move(t);
        if (!alive)
            co_return;
    }
}

// This is a plain function returning a task, not a coroutine: the chosen year, term, filters and
// period are read during the call, so a later change does not alter a request already made.
QCoro::Task<Json> PrincipalDashboardController::fetchFor(const QString &key) const {
    using principal_dashboard_controller_detail::ready;
    const auto range = [&](const char *section) { return DashboardPeriods::rangeFor(periodOf(QString::fromLatin1(section))); };
    if (key == QLatin1String("students"))
        return DashboardService::getStudentStats();
    if (key == QLatin1String("attendance")) {
        const auto r = range("attendance");
        return DashboardService::getAttendanceStats(r.from, r.to);
    }
    // An empty term means no term was chosen and is passed on as none, not as an empty text.
    if (key == QLatin1String("academic"))
        return DashboardService::getAcademicStats(selectedTerm.isEmpty() ? std::nullopt : std::optional(selectedTerm),
                                                  selectedYear);
    if (key == QLatin1String("teacher")) {
        const auto r = range("teacher");
        return DashboardService::getTeacherStats(r.from, r.to);
    }
    if (key == QLatin1String("engagement")) {
        const auto r = range("engagement");
        return DashboardService::getAppEngagementStats(r.from, r.to);
    }
    if (key == QLatin1String("termCompletion"))
        return DashboardService::getTermCompletionStatus(selectedYear);
    if (key == QLatin1String("whereabouts")) {
        // "all" is the page's word for no filter, so it is turned into no value before it reaches
        // the service.
        const auto orNone = [](const QString &v) {
            return v == QLatin1String("all") ? std::nullopt : std::optional<QString>(v);
        };
        return DashboardService::getWhereaboutsStatus(orNone(selectedWhereaboutsGrade), orNone(selectedWhereaboutsStatus));
    }
    if (key == QLatin1String("priorityAlerts")) {
        // Nothing to count from: no data (the section's error), never an "all clear" of zeros.
        const bool noAttendance = !attendanceStats.is_object() || attendanceStats.empty();
        const bool noDiscipline = !disciplineStats.is_object() || disciplineStats.empty();
        if (noAttendance && noDiscipline && !whereaboutsSummary)
            return ready(Json::object());
        // A group whose source never came has no counts (shown as no data), not zeros.
        return ready(PriorityAlerts::withoutSources(
            PriorityAlerts::compute(attendanceStats, disciplineStats, whereaboutsSummary ? &*whereaboutsSummary : nullptr),
            noAttendance, noDiscipline, !whereaboutsSummary));
    }
    if (key == QLatin1String("discipline")) {
        const auto r = range("discipline");
        return DashboardService::getDisciplineStats(r.from, r.to);
    }
    if (key == QLatin1String("fees"))
        return services::FeesService::instance().getFeeDashboardStats();
    if (key == QLatin1String("staffPerformance")) {
        const auto r = range("staffPerformance");
        return DashboardService::getStaffPerformance(r.from, r.to);
    }
    if (key == QLatin1String("communication")) {
        const auto r = range("communication");
        return DashboardService::getCommunicationStats(r.from, r.to);
    }
    // An unknown key yields an empty object, which loadSectionData turns into the "No data
    // available" state.
    return ready(Json::object());
}

// Stores a reply that loadSectionData has already found to be current and not empty. The revision
// is raised for any key, also those that stats() does not merge.
void PrincipalDashboardController::apply(const QString &key, Json map) {
    bumpRevision(key);
    // The reply is moved in; figures of many learners that it replaces are freed on a worker.
    const auto take = [&map](Json &held) {
        // The exchange empties map, so take may run only once per call; the chain below sees to
        // that by taking a single branch.
        Json gone = std::exchange(held, std::move(map));
        // Smaller data is freed right here when gone leaves scope; only large lists are worth the
        // hand-over to a worker.
        if (principal_dashboard_controller_detail::listsLearners(gone))
            OffThreadRelease::release(std::move(gone));
    };
    if (key == QLatin1String("students"))
        take(studentStats);
    else if (key == QLatin1String("attendance"))
        take(attendanceStats);
    else if (key == QLatin1String("academic"))
        take(academicStats);
    else if (key == QLatin1String("teacher"))
        take(teacherStats);
    else if (key == QLatin1String("engagement"))
        take(engagementStats);
    else if (key == QLatin1String("termCompletion"))
        take(termCompletionStats);
    else if (key == QLatin1String("priorityAlerts"))
        take(priorityAlerts);
    else if (key == QLatin1String("discipline"))
        take(disciplineStats);
    else if (key == QLatin1String("fees"))
        take(feeStats);
    else if (key == QLatin1String("staffPerformance"))
        take(staffPerformanceStats);
    else if (key == QLatin1String("communication"))
        take(communicationStats);
    else if (key == QLatin1String("whereabouts")) {
        // The summary is kept even when the learners list then fails.
        whereaboutsSummary = WhereaboutsSummary::fromJson(map);
        // A missing or null list gives no learners and no error. A bad item raises instead: the
        // assignment does not happen, the former learners stay beside the new summary, and
        // loadSectionData's catch puts the section in error.
        const auto it = map.find("learners");
        whereaboutsLearners = it == map.end() || it->is_null()
                                  ? QList<WhereaboutsStatus>()
                                  : readList<WhereaboutsStatus>(*it, QStringLiteral("learners"), OnBadItem::Fail);
    }
    // This list only decides what is logged; it names sections whose fetch takes a date range from
    // their period.
    static const QStringList followsPeriod{QStringLiteral("attendance"), QStringLiteral("teacher"),
                                           QStringLiteral("engagement"), QStringLiteral("discipline"),
                                           QStringLiteral("staffPerformance"), QStringLiteral("communication")};
    if (followsPeriod.contains(key))
        dashboardDebug(QStringLiteral("Dashboard: ") + key + QStringLiteral(" loaded for period ") + periodOf(key));
}

// Runs one load from request to final state. The key is taken by value because it is used after
// the wait, when the caller's text may be gone.
QCoro::Task<> PrincipalDashboardController::loadSectionData(QString key) {
    QPointer alive(this);
    m_states[key] = SectionLoadState::loadingState();
    update();
    // The number tells this load from later ones of the same section. If load 4 is still out when
    // load 5 is asked for, the reply to 4 finds 5 here and is dropped, whichever comes back first.
    const quint64 asked = ++m_sectionLoadsAsked[key];
    // The alerts are not among these sections, so the count a load starts at its end cannot start
    // another in turn.
    const bool countsAlerts = key == QLatin1String("attendance") || key == QLatin1String("discipline") ||
                              key == QLatin1String("whereabouts");
    // Noted before the wait, since the choice may change while the reply is out.
    const QString period = periodOf(key);
    // A failed load asked for another period than the figures held: those are not this period's.
    const auto failed = [this, &key, &period] {
        if (key == QLatin1String("attendance") && period != m_attendancePeriodHeld) {
            attendanceStats = Json::object();
            bumpRevision(key);
        }
    };
    try {
        // The request is started inside the try, so an exception raised while making it ends in
        // the same error state as one raised while waiting.
        QCoro::Task<Json> fetch = fetchFor(key);
        Json map = co_await std::move(fetch);
        // This must come before the number is compared, because the counters belong to the
        // controller.
        if (!alive)
            co_return;
        if (asked != m_sectionLoadsAsked.value(key))
            co_return; // the section was asked for again meanwhile (other year, term or period): its reply decides
        // Anything but an object with content counts as no data and becomes an error state, so an
        // empty reply never overwrites held figures through apply.
        if (map.is_object() && !map.empty()) {
            apply(key, std::move(map));
            // Set only after apply has returned, so the period named is that of figures really
            // stored.
            if (key == QLatin1String("attendance"))
                m_attendancePeriodHeld = period;
            m_states[key] = SectionLoadState::loaded();
        } else {
            failed();
            m_states[key] = SectionLoadState::error(QStringLiteral("No data available"));
        }
        // The alerts are counted from these three: a reload of one on its own (a period,
        // grade or Retry) counts them again, so they never keep figures from before it.
        if (countsAlerts)
            fireAndForget(loadSectionData(QStringLiteral("priorityAlerts")), QStringLiteral("dashboard alerts"));
        update();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        dashboardDebug(QStringLiteral("❌ Error loading ") + key + QStringLiteral(": ") + text);
        // The check for a living controller stands first so that the counter is not read on a
        // destroyed one. A failure of an outdated load is dropped like its reply would be, leaving
        // the state to the newer load.
        if (!alive || asked != m_sectionLoadsAsked.value(key))
            co_return;
        failed();
        m_states[key] = SectionLoadState::error(principal_dashboard_controller_detail::loadFailedText(key));
        // The alerts are counted after a failure too: failed() may just have emptied the
        // attendance figures they were based on.
        if (countsAlerts)
            fireAndForget(loadSectionData(QStringLiteral("priorityAlerts")), QStringLiteral("dashboard alerts"));
        update();
    }
}

void PrincipalDashboardController::saveTimePeriod(const QString &sectionKey, const QString &period) {
    // The periods have to be a map before a key can be set in it; anything else is replaced by an
    // empty one.
    if (!sectionTimePeriods.is_object())
        sectionTimePeriods = Json::object();
    sectionTimePeriods[sectionKey.toStdString()] = period;
    // The whole map is written under one key, so the periods of the other sections are saved again
    // along with this one.
    KvStore::instance().setValue(QString::fromLatin1(DashboardPeriods::kStoreKey), sectionTimePeriods);
    dashboardDebug(QStringLiteral("Dashboard: saved period ") + period + QStringLiteral(" for ") + sectionKey);
}

void PrincipalDashboardController::onSectionTimePeriodChanged(const QString &sectionKey, const QString &period) {
    if (!sectionTimePeriods.is_object())
        sectionTimePeriods = Json::object();
    // Set before update() and before the load: the page then draws the new choice at once, and
    // loadSectionData reads it as the period to ask for.
    sectionTimePeriods[sectionKey.toStdString()] = period;
    update();
    saveTimePeriod(sectionKey, period);
    if (principal_dashboard_controller_detail::reloadsOnPeriodChange(sectionKey))
        fireAndForget(loadSectionData(sectionKey), QStringLiteral("dashboard section load"));
}

void PrincipalDashboardController::setSelectedPeriod(const QString &period) {
    selectedPeriod = period;
    update();
    loadAllStatistics();
}

void PrincipalDashboardController::setSelectedYear(const QString &year) {
    selectedYear = year;
    // The last year's figures are not this year's: a failed load shows none rather than them.
    academicStats = Json::object();
    termCompletionStats = Json::object();
    // Emptying a map is not enough: without a new revision stats() would keep the last year's
    // academic keys in its merge.
    bumpRevision(QStringLiteral("academic"));
    bumpRevision(QStringLiteral("termCompletion"));
    update();
    // Asking for everything again also outdates loads still running for the former year, so their
    // replies are dropped.
    loadAllStatistics();
}

void PrincipalDashboardController::setSelectedTerm(const QString &term) {
    selectedTerm = term;
    // Only the academic figures are emptied, because the term completion request depends on the
    // year and not on the term.
    academicStats = Json::object(); // as for a year: the last term's figures are not this term's
    bumpRevision(QStringLiteral("academic"));
    update();
    loadAllStatistics();
}

QStringList PrincipalDashboardController::yearChoices() {
    // Five years, newest first: in 2026 the choices run from "2026" to "2022", and the first is
    // the one the constructor selects.
    const int year = Clock::now().toLocalTime().date().year();
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << QString::number(year - i);
    return out;
}

QString PrincipalDashboardController::formatCurrency(const Json &value) {
    // An amount that is there but does not read, or is too large to hold, is a dash: "R0.00" said
    // the learner owed nothing.
    const std::optional<Money> amount = Money::shown(value);
    if (!amount)
        return QStringLiteral("\u2014");
    // The sign stands between symbol and digits and thousands are not separated, so minus 1234.50
    // reads "R-1234.50".
    return MoneyFormat{.space = false, .grouping = false, .sign = MoneyFormat::Sign::AfterSymbol}.format(*amount);
}

// Describes the list without fetching anything: the request goes out only when the plan's fetch is
// called.
DrillDownPlan PrincipalDashboardController::feePlan(const QString &category) const {
    using namespace principal_dashboard_controller_detail;
    DrillDownPlan p;
    p.loadingText = QStringLiteral("Loading fee details...");
    // The category is captured by value so the plan does not depend on the caller's text. The
    // service gets the raw key, such as "grade_8", while the title reads "Grade 8 Fees".
    p.fetch = [category] { return DashboardDrillDownService::getFeeDetails(category); };
    const QString words = keyWords(category);
    p.title = words + QStringLiteral(" Fees");
    p.columns = {column("full_name", "Learner Name"), column("grade", "Grade"), column("fee_type", "Fee Type"),
                 amount("amount_due", "Amount Due"), amount("amount_paid", "Paid"), amount("balance", "Balance")};
    p.emptyMessage = QStringLiteral("No outstanding ") + words + QStringLiteral(" fees");
    p.headerColor = QColor(0x388E3C);
    p.singular = QStringLiteral("learner");
    p.plural = QStringLiteral("learners");
    p.ending = QStringLiteral(" with outstanding fees");
    return p;
}

DrillDownPlan PrincipalDashboardController::disciplinePlan(const QString &category) const {
    using namespace principal_dashboard_controller_detail;
    // The range is worked out when the plan is built, so the list keeps the period that was chosen
    // then, even if it changes before fetch runs.
    const DashboardPeriods::DateRange range = DashboardPeriods::rangeFor(periodOf(QStringLiteral("discipline")));
    DrillDownPlan p;
    p.loadingText = QStringLiteral("Loading discipline records...");
    // Lower case is for the request only; title and empty message are made from the category as
    // given, so "Minor" asks for "minor" and reads "Minor Incidents".
    const QString lower = category.toLower();
    p.fetch = [lower, range] { return DashboardDrillDownService::getDisciplineDetails(lower, range.from, range.to); };
    const QString words = keyWords(category);
    p.title = words + QStringLiteral(" Incidents");
    p.columns = {column("full_name", "Learner Name"), column("grade", "Grade", 80), column("incident_date", "Date", 100),
                 column("incident_type", "Type"), column("severity", "Severity", 100), column("points", "Points", 70)};
    p.emptyMessage = QStringLiteral("No ") + words + QStringLiteral(" incidents found");
    p.headerColor = QColor(0xD32F2F);
    p.singular = QStringLiteral("incident");
    p.plural = QStringLiteral("incidents");
    p.ending = QStringLiteral(" found");
    return p;
}

// Builds the plan for a tapped alert, or gives nothing when category and code have no list. A new
// code needs a branch that sets title, columns and fetch, since fetch is what marks the plan as
// usable.
std::optional<DrillDownPlan> PrincipalDashboardController::alertPlan(const QString &category, const QString &code) const {
    using namespace principal_dashboard_controller_detail;
    dashboardDebug(QStringLiteral("Dashboard: alert tapped ") + category + QStringLiteral(" / ") + code);
    DrillDownPlan p;
    p.loadingText = QStringLiteral("Loading details...");
    p.singular = QStringLiteral("record");
    p.plural = QStringLiteral("records");
    p.ending = QStringLiteral(" found");
    // Any attendance period other than "today" gives the last seven days, however long that period
    // is: on 5 March 2026 the list starts at 2026-02-26.
    const QString recentFrom = periodOf(QStringLiteral("attendance")) == QLatin1String("today") ? today() : daysBack(7);
    const QString to = today();
    const QList<DrillDownColumn> whereaboutsColumns{column("full_name", "Learner Name"), column("grade", "Grade"),
                                                    column("status", "Status"), column("time", "Time")};
    if (category == QLatin1String("attendance")) {
        p.headerColor = QColor(0xF57C00);
        if (code == QLatin1String("late_arrivals")) {
            p.title = QStringLiteral("Late Arrivals");
            p.fetch = [recentFrom, to] { return DashboardDrillDownService::getAttendanceDetails(QStringLiteral("late"), recentFrom, to); };
            p.columns = {column("full_name", "Learner Name"), column("grade", "Grade"), column("date", "Date"),
                         column("arrival_time", "Time"), column("reason", "Reason")};
        } else if (code == QLatin1String("absent_no_reason")) {
            p.title = QStringLiteral("Absent Without Reason");
            p.fetch = [recentFrom, to] {
                return DashboardDrillDownService::getAttendanceDetails(QStringLiteral("absent_no_reason"), recentFrom, to);
            };
            p.columns = {column("full_name", "Learner Name"), column("grade", "Grade"), column("date", "Date"),
                         column("reason", "Reason")};
        } else if (code == QLatin1String("truancy")) {
            p.title = QStringLiteral("Truancy Patterns");
            // Truancy looks back 30 days whatever period is chosen, because it is about repeated
            // absences.
            const QString from = daysBack(30);
            p.fetch = [from, to] { return DashboardDrillDownService::getAttendanceDetails(QStringLiteral("truancy"), from, to); };
            p.columns = {column("full_name", "Learner Name"), column("grade", "Grade"), column("absence_count", "Absences"),
                         column("absence_dates", "Dates")};
        }
    } else if (category == QLatin1String("whereabouts")) {
        p.headerColor = QColor(0x00796B);
        p.columns = whereaboutsColumns;
        // Stays empty for a code that is not known, which leaves fetch unset and lets the test
        // below turn the plan down.
        QString status;
        if (code == QLatin1String("signed_out")) {
            p.title = QStringLiteral("Signed Out Learners");
            status = QStringLiteral("signed_out");
        } else if (code == QLatin1String("not_marked")) {
            p.title = QStringLiteral("Not Marked for Today");
            status = QStringLiteral("not_marked");
        } else if (code == QLatin1String("late_followup")) {
            // The code and the status asked for differ here: "late_followup" fetches the learners
            // whose status is "late".
            p.title = QStringLiteral("Late Needing Follow-up");
            status = QStringLiteral("late");
        }
        if (!status.isEmpty())
            p.fetch = [status] { return DashboardDrillDownService::getWhereaboutsDetails(status); };
    }
    // Title, columns or colour may already be filled in at this point; without a fetch there are
    // no rows to show, so the plan is dropped as a whole.
    if (!p.fetch) {
        dashboardDebug(QStringLiteral("Dashboard: no drill-down for ") + category + QStringLiteral(" / ") + code);
        return std::nullopt;
    }
    // Made last because it needs the title chosen above: "Late Arrivals" gives "No Late Arrivals
    // found".
    p.emptyMessage = QStringLiteral("No ") + p.title + QStringLiteral(" found");
    return p;
}
