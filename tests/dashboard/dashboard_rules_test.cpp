// The dashboard's rules without a backend: period ranges on the test clock, the stored periods
// reader, section load states, whereabouts records, comparison maths, alert counts and levels,
// the currency text, and the drill-down table's search and sort.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

#include "backend_test.h"
#include "controllers/dashboard/principal_dashboard_controller.h"
#include "core/clock.h"
#include "models/dashboard/comparison_change.h"
#include "models/dashboard/dashboard_periods.h"
#include "models/dashboard/drill_down_table_model.h"
#include "models/dashboard/learner_details.h"
#include "models/dashboard/priority_alerts.h"
#include "models/dashboard/section_values.h"
#include "models/dashboard/section_load_state.h"
#include "models/dashboard/whereabouts_status.h"
#include "models/dashboard/whereabouts_summary.h"
#include "models/record_fields.h"

namespace dashboard_rules_test_detail {
// Parses any JSON value, scalars included, so the quoting inside the C++ literal decides the type:
// j("80") is a number, while j("\"65\"") is a text. Many tables below rest on that difference.
Json j(const char *text) { return parseJson(QByteArray(text)); }


class DashboardRulesTest : public BackendTest {};

TEST_F(DashboardRulesTest, PeriodRangesCountBackFromTodayAcrossMonthAndYearEnds) {
    struct Case {
        QDate today;
        const char *period;
        const char *from;
        const char *to;
    };
    const QDate march15(2023, 3, 15);
    // The periods roll back a fixed number of days from today and don't follow calendar weeks or
    // months. "month" is 30 days back, so 15 March 2023 gives 13 February, and "last_month" is the
    // 30 days before that, from 14 January. "week" and "last_week" share the day 7 back, 8 March.
    // Keys are matched by case: "Week" isn't "week" and falls to today only.
    const Case cases[] = {
        {march15, "today", "2023-03-15", "2023-03-15"},
        {march15, "yesterday", "2023-03-14", "2023-03-14"},
        {march15, "week", "2023-03-08", "2023-03-15"},
        {march15, "last_week", "2023-03-01", "2023-03-08"},
        {march15, "month", "2023-02-13", "2023-03-15"},
        {march15, "30days", "2023-02-13", "2023-03-15"},
        {march15, "last_month", "2023-01-14", "2023-02-13"},
        // The client has no term dates: the term and year keys cover today only.
        {march15, "term", "2023-03-15", "2023-03-15"},
        {march15, "term_3", "2023-03-15", "2023-03-15"},
        {march15, "year", "2023-03-15", "2023-03-15"},
        {march15, "Week", "2023-03-15", "2023-03-15"},
        {QDate(2024, 3, 15), "month", "2024-02-14", "2024-03-15"},   // leap year
        {QDate(2024, 3, 1), "yesterday", "2024-02-29", "2024-02-29"},
        {QDate(2025, 1, 3), "week", "2024-12-27", "2025-01-03"},     // year boundary
        {QDate(2025, 1, 3), "last_month", "2024-11-04", "2024-12-04"},
    };
    for (const Case &c : cases) {
        // rangeFor takes no date, so the clock has to be set before it is called, afresh for each
        // case. At 23:59:30 anything that rounded the time up would land on the next day and fail.
        Clock::setManual(QDateTime(c.today, QTime(23, 59, 30)));
        const auto r = DashboardPeriods::rangeFor(QString::fromLatin1(c.period));
        EXPECT_EQ(r.from, QString::fromLatin1(c.from)) << c.period << " on " << c.today.toString().toStdString();
        EXPECT_EQ(r.to, QString::fromLatin1(c.to)) << c.period << " on " << c.today.toString().toStdString();
    }
}

TEST_F(DashboardRulesTest, StoredPeriodsAreTakenOnlyAsAMapOfTexts) {
    // Keys are not checked against the known sections: "foo" survives the reading.
    EXPECT_EQ(DashboardPeriods::readStored(j(R"({"attendance":"week","foo":"bar"})")), j(R"({"attendance":"week","foo":"bar"})"));
    // An empty map is a valid stored value and stays distinct from nullopt, which means the stored
    // value was refused.
    EXPECT_EQ(DashboardPeriods::readStored(j("{}")), j("{}"));
    // One value that isn't a text refuses the whole map; the entries that do read aren't kept by
    // themselves.
    for (const char *bad : {R"({"attendance":7})", R"(["week"])", R"("week")", R"({"attendance":null})", "12"})
        EXPECT_EQ(DashboardPeriods::readStored(j(bad)), std::nullopt) << bad;
    // A missing entry falls back to the section's default.
    EXPECT_EQ(DashboardPeriods::periodOf(j(R"({"teacher":"last_week"})"), QStringLiteral("attendance")), QStringLiteral("today"));
    EXPECT_EQ(DashboardPeriods::periodOf(j(R"({"teacher":"last_week"})"), QStringLiteral("teacher")), QStringLiteral("last_week"));
    // Twelve section keys stand against ten defaults, so the two lists don't match one to one.
    // Adding a section or a default means updating its count here.
    EXPECT_EQ(DashboardPeriods::sectionKeys().size(), 12);
    EXPECT_EQ(DashboardPeriods::defaultPeriods().size(), 10u);
}

TEST_F(DashboardRulesTest, LoadStatesCarryTheirTimeOrMessage) {
    // The loaded state takes its time from the clock, so a fixed clock makes lastUpdated exact.
    Clock::setManual(QDateTime(QDate(2024, 5, 2), QTime(8, 30)));
    const SectionLoadState loaded = SectionLoadState::loaded();
    EXPECT_EQ(loaded.status, LoadStatus::loaded);
    ASSERT_TRUE(loaded.lastUpdated);
    EXPECT_EQ(loaded.lastUpdated->time(), QTime(8, 30));
    EXPECT_FALSE(loaded.errorMessage);
    const SectionLoadState failed = SectionLoadState::error(QStringLiteral("No data available"));
    EXPECT_EQ(failed.errorMessage, QStringLiteral("No data available"));
    EXPECT_FALSE(failed.lastUpdated);
    // The whole text is pinned, with the status written as "LoadStatus.error" and an absent time
    // written as "null".
    EXPECT_EQ(failed.toString(), QStringLiteral("SectionLoadState(status: LoadStatus.error, errorMessage: No data "
                                                "available, lastUpdated: null)"));
}

TEST_F(DashboardRulesTest, WhereaboutsRecordsReadLeniently) {
    // A text counts only when it is a whole number: "7" reads as 7 but "7.0" as 0. Null reads as 0
    // too, and none of these throws.
    const auto top = WhereaboutsSummary::fromJson(j(R"({"present":"7","absent":"7.0","signed_out":null,"not_marked":3})"));
    EXPECT_EQ(top.present, 7);
    EXPECT_EQ(top.absent, 0);
    EXPECT_EQ(top.signedOut, 0);
    EXPECT_EQ(top.notMarked, 3);
    // When the record has a "summary", the counts come from inside it alone. The outer
    // "present":99 is not a fallback, so present stays 0.
    const auto nested = WhereaboutsSummary::fromJson(
        j(R"({"summary":{"late_arrivals":4,"by_grade":[{"grade":"8","total":"30"}]},"present":99})"));
    EXPECT_EQ(nested.lateArrivals, 4);
    EXPECT_EQ(nested.present, 0);
    ASSERT_EQ(nested.byGrade.size(), 1);
    EXPECT_EQ(nested.byGrade[0].total, 30);
    // Leniency ends at the shape: a summary that isn't an object, a by_grade that isn't a list, or
    // a grade row that isn't an object throws instead of reading as empty.
    for (const char *bad : {R"({"summary":[1]})", R"({"by_grade":{"a":1}})", R"({"by_grade":[3]})"})
        EXPECT_THROW(WhereaboutsSummary::fromJson(j(bad)), RecordError) << bad;

    // The number 1, the text "1" and the boolean true mark a late arrival, but the text "true"
    // does not.
    for (auto [value, late] : {std::pair{"1", true}, {"\"1\"", true}, {"true", true}, {"\"true\"", false}, {"0", false}}) {
        // The value is spliced in as raw JSON, which is why the texts in the table carry their own
        // quotes. The temporary string lives until the full expression ends, so its c_str() is
        // still valid while j copies it.
        const Json row = j((std::string(R"({"name":"Ann","surname":"Dube","is_late_arrival":)") + value + "}").c_str());
        EXPECT_EQ(WhereaboutsStatus::fromJson(row).isLateArrival, late) << value;
    }
    // An arrival time that doesn't read is dropped without failing the record, and a missing
    // status becomes "not_marked".
    const auto learner = WhereaboutsStatus::fromJson(j(R"({"name":"Ann","surname":"Dube","arrival_time":"junk"})"));
    EXPECT_EQ(learner.fullName(), QStringLiteral("Ann Dube"));
    EXPECT_EQ(learner.status, QStringLiteral("not_marked"));
    EXPECT_FALSE(learner.arrivalTime);
    // All 17 fields are written even though this record supplied just three.
    EXPECT_EQ(learner.toJson().size(), 17u);
}

TEST_F(DashboardRulesTest, ComparisonMaths) {
    struct Case {
        qint64 current, previous;
        const char *difference;
        const char *percentage;
        ComparisonChange::Direction direction;
    };
    using D = ComparisonChange::Direction;
    // The percentage is the difference over the previous count: 45 against 40 is 5/40, "(+12.5%)".
    // It stays blank when the previous count is 0, as there is nothing to divide by, and when the
    // change is tiny: 1001 against 1000 (0.1%) shows none, 1002 against 1000 (0.2%) does. The
    // direction follows the difference, so it is still Up or Down when the percentage is blank.
    const Case cases[] = {
        {45, 40, "+5", "(+12.5%)", D::Up},   {38, 40, "-2", "(-5.0%)", D::Down}, {40, 40, "0", "", D::Level},
        {12, 0, "+12", "", D::Up},           {0, 0, "0", "", D::Level},          {1001, 1000, "+1", "", D::Up},
        {2001, 2000, "+1", "", D::Up},       {1002, 1000, "+2", "(+0.2%)", D::Up}, {0, 5, "-5", "(-100.0%)", D::Down},
        {-3, 0, "-3", "", D::Down},
    };
    for (const Case &c : cases) {
        const auto change = ComparisonChange::of(c.current, c.previous);
        EXPECT_EQ(change.differenceText(), QString::fromLatin1(c.difference)) << c.current << " vs " << c.previous;
        EXPECT_EQ(change.percentageText(), QString::fromLatin1(c.percentage)) << c.current << " vs " << c.previous;
        EXPECT_EQ(change.direction, c.direction) << c.current << " vs " << c.previous;
    }
}

TEST_F(DashboardRulesTest, AlertCountsAndLevels) {
    // Numbers and texts read differently: the number 12.9 is cut to 12, while the text "12.9"
    // isn't a whole number and counts as 0. Unreadable texts and missing keys count as 0 as well.
    const Json data = j(R"({"late_arrivals":"12","absent_without_reason":12.9,"truancy_patterns":"12.9",
                            "pending_incidents":"abc","signed_out":40,"not_marked":3,"late_needing_followup":-1})");
    EXPECT_EQ(PriorityAlerts::countOf(data, "late_arrivals"), 12);
    EXPECT_EQ(PriorityAlerts::countOf(data, "absent_without_reason"), 12);
    EXPECT_EQ(PriorityAlerts::countOf(data, "truancy_patterns"), 0);
    EXPECT_EQ(PriorityAlerts::countOf(data, "pending_incidents"), 0);
    EXPECT_EQ(PriorityAlerts::countOf(data, "repeat_offenders"), 0);
    // The whereabouts level leaves the signed-out information out.
    EXPECT_EQ(PriorityAlerts::groupSum(PriorityAlerts::groups()[2], data), 2);

    // Only a sum of exactly 0 is "ALL CLEAR"; a negative sum such as -2 reads "LOW". The upper
    // bounds are inclusive: 4 is the last "LOW" and 10 the last "MODERATE".
    for (auto [sum, text] : {std::pair{0, "ALL CLEAR"}, {1, "LOW"}, {4, "LOW"}, {-2, "LOW"}, {5, "MODERATE"},
                             {10, "MODERATE"}, {11, "HIGH"}})
        EXPECT_EQ(PriorityAlerts::levelOf(sum).text, QString::fromLatin1(text)) << sum;

    WhereaboutsSummary summary;
    summary.signedOut = 2;
    summary.notMarked = 5;
    summary.lateArrivals = 1;
    // Values are passed on as sent, so "3" stays a text and it is countOf that turns it into a
    // number. truancy_count goes out as truancy_patterns, and the summary's lateArrivals as
    // late_needing_followup, apart from the late_arrivals of the first argument. A missing
    // pending_incidents is null where the other missing entries are 0, and completed_suspensions
    // is left out.
    EXPECT_EQ(PriorityAlerts::compute(j(R"({"late_arrivals":"3","truancy_count":1})"),
                                      j(R"({"active_suspensions":"2","completed_suspensions":5})"), &summary),
              j(R"({"late_arrivals":"3","absent_without_reason":0,"truancy_patterns":1,"pending_incidents":null,
                    "active_suspensions":"2","repeat_offenders":0,"signed_out":2,"not_marked":5,"late_needing_followup":1})"));
    // Without a summary the result still has all nine entries, so readers can rely on the keys
    // being there.
    EXPECT_EQ(PriorityAlerts::compute(Json::object(), Json::object(), nullptr).size(), 9u);
}

// Null is a real zero and reads "R0.00"; a value that can't be read as an amount gets the dash. A
// comma is a thousands mark in "1,234.50" but the decimal mark in "R 1 250,50". The double nearest
// 1.005 lies slightly below it, so plain two-decimal formatting would give 1.00; the expected
// "R1.01" needs rounding that allows for this.
TEST_F(DashboardRulesTest, CurrencyText) {
    // An amount there that does not read (or cannot be held) was "R0.00", as if nothing were owed.
    for (auto [in, out] : {std::pair{"1234.5", "R1234.50"}, {"\"1234.5\"", "R1234.50"}, {"\"abc\"", "—"},
                           {"null", "R0.00"}, {"-20", "R-20.00"}, {"\"1,234.50\"", "R1234.50"}, {"\"NaN\"", "—"},
                           {"[1]", "—"}, {"true", "—"}, {"1e300", "—"}, {"\"1e3\"", "—"}, {"1.005", "R1.01"},
                           {"\"R 1 250,50\"", "R1250.50"}})
        EXPECT_EQ(PrincipalDashboardController::formatCurrency(j(in)), QString::fromUtf8(out)) << in;
}

// A completion short of the whole never reads 100%: a term at 99.6 with marks still missing
// passed for complete.
TEST_F(DashboardRulesTest, CompletionPercentsShortOfTheWholeNeverReadAHundred) {
    // Elsewhere rounding is ordinary: 74.6 gives 75% and 74.4 gives 74%. NaN, which 0.0 / 0.0
    // produces, reads 0%.
    for (auto [in, out] : {std::pair{99.6, "99%"}, {99.99, "99%"}, {100.0, "100%"}, {100.4, "100%"}, {74.6, "75%"},
                           {74.4, "74%"}, {0.0, "0%"}, {std::nan(""), "0%"}})
        EXPECT_EQ(SectionValues::wholePercent(in), QString::fromLatin1(out)) << in;
}

TEST_F(DashboardRulesTest, LearnerDetailRules) {
    using LearnerDetails::markColor;
    // The lower bound of each band belongs to it, and marks aren't rounded first: 80 gets the top
    // colour, 79.9 the next one down. A numeric text is read as its number, and an unreadable one
    // gets the lowest band's colour.
    for (auto [mark, colour] : {std::pair{"80", 0x4CAF50}, {"79.9", 0x8BC34A}, {"70", 0x8BC34A}, {"60", 0xFF9800},
                                {"50", 0xFF5722}, {"49.9", 0xF44336}, {"\"65\"", 0xFF9800}, {"\"x\"", 0xF44336}})
        EXPECT_EQ(markColor(j(mark)), QColor(colour)) << mark;
    // Attendance has its own three bands, starting at 90 and 75, so the mark bounds can't be
    // reused for it.
    for (auto [rate, colour] : {std::pair{90.0, 0x4CAF50}, {89.9, 0xFF9800}, {75.0, 0xFF9800}, {74.9, 0xF44336}})
        EXPECT_EQ(LearnerDetails::attendanceColor(rate), QColor(colour)) << rate;
    // In these cases the description counts against the learner just where the status is the text
    // "1"; there "absent" is found in any letter case and in mid-sentence. Beside "Present" or "0"
    // the same word changes nothing.
    for (auto [record, present] : {std::pair{R"({"status":"Present","description":"absent"})", true},
                                   {R"({"status":"1","description":"Was ABSENT today"})", false},
                                   {R"({"status":1})", true}, {R"({"status":"0","description":"absent"})", true}})
        EXPECT_EQ(LearnerDetails::isPresent(j(record)), present) << record;
    // A date that doesn't read is returned exactly as given, so the user still sees something:
    // month 13, another field order and unpadded digits all come back unchanged. A time after the
    // date is dropped.
    for (auto [in, out] : {std::pair{"2024-03-05 10:15:00", "5 Mar 2024"}, {"2024-03-05", "5 Mar 2024"},
                           {"2024-13-05", "2024-13-05"}, {"05/03/2024", "05/03/2024"}, {"2024-3-5", "2024-3-5"}})
        EXPECT_EQ(LearnerDetails::detentionDate(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    {
        // Assigned late in the evening in UTC: the next day at the school (UTC+2).
        const testutil::LocalZone zone("Africa/Johannesburg");
        // The Z makes this UTC, and 22:30 plus two hours is 00:30 on the 6th. Without a zone mark,
        // as in the next check, the time is taken as local and the date stays the 5th.
        EXPECT_EQ(LearnerDetails::detentionDate("2024-03-05T22:30:00Z"), "6 Mar 2024");
        EXPECT_EQ(LearnerDetails::detentionDate("2024-03-05T22:30:00"), "5 Mar 2024");
    }
    for (auto [url, ok] : {std::pair{"https://school.example/book?d=1", true}, {"http://school.example/b", true},
                           {"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"", false}, {"https://", false}})
        EXPECT_EQ(LearnerDetails::isOpenableBookingUrl(QString::fromLatin1(url)), ok) << url;
    EXPECT_EQ(LearnerDetails::number(j(R"({"a":"12.5","b":"x"})"), "a"), 12.5);
    EXPECT_EQ(LearnerDetails::number(j(R"({"a":"12.5","b":"x"})"), "b"), 0);
}

// The drill-down table: search over the columns' raw values, the sort rules, and the copy the
// proxy keeps apart from the rows given.
class DrillDownTableTest : public BackendTest {
protected:
    // The order matters, since toggleSort and the cell reads take column indexes: 0 is the name, 1
    // the amount. Only the amount has a formatter, so its shown text differs from its raw value
    // and the tests can tell which of the two a search or sort used.
    QList<DrillDownColumn> columns() {
        DrillDownColumn name{QStringLiteral("full_name"), QStringLiteral("Learner Name")};
        DrillDownColumn amount{QStringLiteral("amount"), QStringLiteral("Amount")};
        amount.formatter = &PrincipalDashboardController::formatCurrency;
        return {name, amount};
    }
    // Reads through the proxy and not the model, so the names come out in sorted order with
    // filtered rows left out.
    QStringList names(const DrillDownFilterProxy &proxy) {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.data(proxy.index(r, 0)).toString();
        return out;
    }
};

TEST_F(DrillDownTableTest, SortsNumbersByValueTextsByCodeUnitsAndAbsentLast) {
    QList<Json> rows{j(R"({"full_name":"b","amount":"10"})"), j(R"({"full_name":"a","amount":"9"})"),
                     j(R"({"full_name":"c"})"), j(R"({"full_name":"d","amount":100})"), j(R"({"full_name":"e","amount":20.5})"),
                     j(R"({"full_name":"B","amount":null})")};
    DrillDownTableModel model(rows, columns());
    // The proxy is given the model's address, so it is declared after the model; locals are
    // destroyed in reverse order and the proxy goes first.
    DrillDownFilterProxy proxy(&model);
    // Until a column is toggled, the rows stand in the order given.
    EXPECT_EQ(names(proxy), QStringList({"b", "a", "c", "d", "e", "B"}));
    proxy.toggleSort(1);
    // "9" and "10" sent as texts sort by value, among the numbers: 9, "10", 20.5, 100.
    EXPECT_EQ(names(proxy), QStringList({"a", "b", "e", "d", "c", "B"}));
    // Toggling the same column again turns the order round, which brings the absent amounts to the
    // front. "c" (no key) and "B" (null) count as equal and keep their given order both ways.
    proxy.toggleSort(1);
    EXPECT_FALSE(proxy.ascending());
    EXPECT_EQ(names(proxy).mid(0, 2), QStringList({"c", "B"}));
    // Moving to another column starts ascending again, whatever the last direction was.
    proxy.toggleSort(0);
    EXPECT_TRUE(proxy.ascending());
    EXPECT_EQ(names(proxy), QStringList({"B", "a", "b", "c", "d", "e"})); // code units: capitals first
    EXPECT_EQ(model.rows()[0]["full_name"], "b");                        // the rows given keep their order
}

// Figures sent as texts sorted as texts: 10 points before 9, R1,801 paid before R900.50. Texts
// that are numbers (spaces around them allowed) sort by value; the rest stay texts.
TEST_F(DrillDownTableTest, FiguresSentAsTextsSortByValue) {
    const struct {
        std::vector<const char *> amounts; // given in this order, one row each, named by its index
        // The row indexes joined in sorted order: "3102" stands for 2, 9, 10, 100. This reads
        // clearly only while a case has at most ten rows, one digit each. In the last case the
        // code units decide: "12abc", "7", "inf", "nan" gives 0132.
        const char *ascending;
    } cases[] = {
        {{"10", "9", "100", "2"}, "3102"},
        {{"1801", "900.50", "-5", " 42 "}, "2310"},
        {{"12abc", "7", "nan", "inf"}, "0132"}, // not numbers: texts, and a number against a text is compared as text
    };
    for (const auto &c : cases) {
        QList<Json> rows;
        for (size_t i = 0; i < c.amounts.size(); ++i)
            rows << Json{{"full_name", std::to_string(i)}, {"amount", c.amounts[i]}};
        DrillDownTableModel model(rows, columns());
        DrillDownFilterProxy proxy(&model);
        proxy.toggleSort(1);
        EXPECT_EQ(names(proxy).join(QString()), QString::fromLatin1(c.ascending)) << c.amounts[0];
    }
}

TEST_F(DrillDownTableTest, SearchLooksAtRawColumnValuesOnlyAndKeepsTheSort) {
    QList<Json> rows{j(R"({"full_name":"Zanele","amount":1500.5,"note":"zzz"})"), j(R"({"full_name":"Anele","amount":3})"),
                     j(R"({"full_name":"Bongani"})")};
    DrillDownTableModel model(rows, columns());
    DrillDownFilterProxy proxy(&model);
    // A missing amount is shown as "R0.00", like a null one, though the sort still treats it as
    // absent and not as zero.
    EXPECT_EQ(model.shown(2, 1), QStringLiteral("R0.00"));
    EXPECT_EQ(model.shown(0, 1), QStringLiteral("R1500.50"));
    proxy.toggleSort(0);
    // The search ignores letter case and matches anywhere in the value, and the earlier sort still
    // applies to what is left.
    proxy.setSearch(QStringLiteral("NELE"));
    EXPECT_EQ(names(proxy), QStringList({"Anele", "Zanele"}));
    proxy.setSearch(QStringLiteral("1500"));
    EXPECT_EQ(names(proxy), QStringList({"Zanele"}));
    // "R1" occurs only in the shown "R1500.50"; the raw value is 1500.5, so nothing matches.
    proxy.setSearch(QStringLiteral("R1"));
    EXPECT_EQ(proxy.rowCount(), 0);
    proxy.setSearch(QStringLiteral("zzz")); // not a column
    EXPECT_EQ(proxy.rowCount(), 0);
    proxy.setSearch(QString());
    EXPECT_EQ(names(proxy), QStringList({"Anele", "Bongani", "Zanele"}));
}

TEST_F(DrillDownTableTest, CellTextsAreMadeWhenFirstReadAndKept) {
    int formatted = 0;
    DrillDownColumn amount{QStringLiteral("amount"), QStringLiteral("Amount")};
    // Counts its calls through a reference to the local above, so the test sees exactly when a
    // cell text is made.
    amount.formatter = [&formatted](const Json &v) {
        ++formatted;
        return PrincipalDashboardController::formatCurrency(v);
    };
    QList<Json> rows;
    for (int i = 0; i < 1000; ++i)
        rows << Json{{"full_name", "L" + std::to_string(i)}, {"amount", i}};
    DrillDownTableModel model(rows, {DrillDownColumn{QStringLiteral("full_name"), QStringLiteral("Name")}, amount});
    DrillDownFilterProxy proxy(&model);
    EXPECT_EQ(formatted, 0); // opening formats nothing
    EXPECT_EQ(proxy.data(proxy.index(5, 1)).toString(), QStringLiteral("R5.00"));
    // The second read must come from the kept text, which is why the count below is 1 and not 2.
    EXPECT_EQ(proxy.data(proxy.index(5, 1)).toString(), QStringLiteral("R5.00"));
    EXPECT_EQ(formatted, 1);
    proxy.toggleSort(1); // sorting reads raw values, not shown texts
    // The second toggle makes the amounts descend, which gives the order from L999 down to L99
    // expected at the end.
    proxy.toggleSort(1);
    proxy.setSearch(QStringLiteral("l99"));
    EXPECT_EQ(formatted, 1);
    // "l99" matches L99 and L990 to L999, eleven rows. Only the name column is read here, so no
    // amount is formatted.
    EXPECT_EQ(names(proxy), QStringList({"L999", "L998", "L997", "L996", "L995", "L994", "L993", "L992", "L991", "L990", "L99"}));
}

TEST_F(DrillDownTableTest, TenThousandMixedRowsSortWithoutTrouble) {
    QList<Json> rows;
    // The rows cycle through a number, a numeric text and no amount at all. The comparison has to
    // stay consistent across all three kinds, because a sort given a contradictory ordering can
    // misplace rows or worse.
    for (int i = 0; i < 10000; ++i) {
        Json row{{"full_name", "Learner " + std::to_string(i)}};
        if (i % 3 == 0)
            row["amount"] = i;
        else if (i % 3 == 1)
            row["amount"] = std::to_string(i);
        rows.append(row);
    }
    DrillDownTableModel model(rows, columns());
    DrillDownFilterProxy proxy(&model);
    proxy.toggleSort(1);
    EXPECT_EQ(proxy.rowCount(), 10000);
    EXPECT_EQ(proxy.data(proxy.index(9999, 1)).toString(), QStringLiteral("R0.00")); // absent last
    proxy.setSearch(QStringLiteral("learner 99"));
    // Names containing "Learner 99" are 99 itself, 990 to 999 and 9900 to 9999: 1 + 10 + 100 =
    // 111.
    EXPECT_EQ(proxy.rowCount(), 111);
}
} // namespace dashboard_rules_test_detail
