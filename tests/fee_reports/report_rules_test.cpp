// Ageing buckets on the program's clock (midnight boundaries), shares, and the fee report CSV
// exactly as it is written (header, quoting, line feeds, the formula guard).
#include <gtest/gtest.h>

#include <QTimeZone>

#include "core/clock.h"
#include "utils/fee_reports/aging_buckets.h"
#include "utils/fee_reports/fee_report_csv.h"

namespace report_rules_test_detail {
// Goes through FeeInvoice::fromJson, so the tests cover how the due date and status are parsed
// too. The amount comes in as cents and is passed on in rand: 25000 becomes a balance_due of
// 250.0.
FeeInvoice invoice(const char *due, const char *status, qint64 cents) {
    Json j{{"invoice_number", "INV"}, {"balance_due", double(cents) / 100.0}};
    // A null pointer leaves the key out of the JSON altogether, which is how the case with no due
    // date is made.
    if (due)
        j["due_date"] = due;
    if (status)
        j["status"] = status;
    return FeeInvoice::fromJson(j);
}

// The reset sits in a destructor so that it also runs when a failed ASSERT returns early. Without
// it a manual time could carry over into the next test in the same process.
struct ClockGuard {
    ~ClockGuard() { Clock::reset(); }
};
} // namespace report_rules_test_detail

using report_rules_test_detail::invoice;

// Calendar days count here, not spans of 24 hours. From 2025-12-31 to 2026-03-31 is 31 + 28 + 31 =
// 90 days, the last day of its bucket. A paid or cancelled invoice stays current however old its
// due date is.
TEST(AgingRules, BucketsByDaysOverdueWithMidnightBoundaries) {
    report_rules_test_detail::ClockGuard guard;
    struct Case {
        const char *due;
        const char *status;
        const char *bucket;
    } cases[] = {
        {"2026-03-31", "issued", "current"},     // due today
        {"2026-03-30", "issued", "0-30 days"},   // since last midnight
        {"2026-03-01", "overdue", "0-30 days"},  // 30 days
        {"2026-02-28", "overdue", "31-60 days"}, // 31 days
        {"2025-12-31", "overdue", "61-90 days"}, // 90 days
        {"2025-12-30", "overdue", "90+ days"},   // 91 days
        {nullptr, "issued", "current"},          // no due date
        {"2025-01-01", "paid", "current"},
        {"2025-01-01", "cancelled", "current"},
        {"not a date", "issued", "current"},
    };
    // One minute after midnight and one minute before the next: the same buckets.
    for (const QTime at : {QTime(0, 1), QTime(23, 59)}) {
        Clock::setManual(QDateTime(QDate(2026, 3, 31), at));
        for (const Case &c : cases) {
            // The table runs once for each time of day, so a failure has to name both. The null
            // due date is replaced because a std::string can't be built from a null pointer.
            SCOPED_TRACE(std::string(c.due ? c.due : "none") + " at " + at.toString().toStdString());
            EXPECT_EQ(AgingBuckets::keyFor(invoice(c.due, c.status, 100).getDaysOverdue()), c.bucket);
        }
    }
    // At the next midnight today's invoice moves on.
    Clock::setManual(QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    // Only a minute after 23:59 on its due date, the invoice already counts as one day overdue.
    EXPECT_EQ(AgingBuckets::keyFor(invoice("2026-03-31", "issued", 100).getDaysOverdue()), "0-30 days");
}

TEST(AgingRules, PlacesEveryInvoiceInReplyOrderWithAmountsAndShares) {
    report_rules_test_detail::ClockGuard guard;
    Clock::setManual(QDateTime(QDate(2026, 3, 31), QTime(12, 0)));
    // On 31 March these are 0, 11 and 21 days overdue. The first is current, the other two share
    // the next bucket: 30000 + 45000 = 75000 of 100000 cents.
    const QList<AgingBucket> b = AgingBuckets::place(
        {invoice("2026-03-31", "issued", 25000), invoice("2026-03-20", "issued", 30000), invoice("2026-03-10", "issued", 45000)});
    // Buckets without invoices are returned too. This is an ASSERT because the lines below index
    // into the list.
    ASSERT_EQ(b.size(), 5);
    EXPECT_EQ(b[0].amount, Money::fromCents(25000));
    EXPECT_EQ(b[1].invoices.size(), 2);
    EXPECT_EQ(b[1].amount, Money::fromCents(75000));
    const Money total = AgingBuckets::total(b);
    EXPECT_EQ(AgingBuckets::rand(total), "R 1000.00");
    EXPECT_EQ(AgingBuckets::share(b[0].amount, total), "25.0");
    EXPECT_EQ(AgingBuckets::share(b[1].amount, total), "75.0");
    EXPECT_EQ(AgingBuckets::share(Money::fromCents(1), Money::fromCents(3)), "33.3");
    EXPECT_EQ(AgingBuckets::share(Money::fromCents(2), Money::fromCents(3)), "66.7");
    // A zero total gives 0.0 instead of a division by zero.
    EXPECT_EQ(AgingBuckets::share(Money(), Money()), "0.0");
    // R 30 of R 100 000 is not nothing, and the rest of it is not all: 0.1 and 99.9, not 0.0 and 100.0.
    const struct {
        // Both are in cents. 3000 of 10000000 is 0.03%, which plain rounding would show as 0.0,
        // and 9997000 is 99.97%, which it would show as 100.0.
        qint64 amount, total;
        const char *share;
    } edges[] = {{3000, 10000000, "0.1"}, {9997000, 10000000, "99.9"}, {1, 1000000, "0.1"}, {999999, 1000000, "99.9"},
                 {10000000, 10000000, "100.0"}, {0, 10000000, "0.0"}, {500, 1000, "50.0"}};
    for (const auto &e : edges)
        EXPECT_EQ(AgingBuckets::share(Money::fromCents(e.amount), Money::fromCents(e.total)), e.share) << e.amount << " of " << e.total;
    EXPECT_EQ(AgingBuckets::label("current"), "Current");
    EXPECT_EQ(AgingBuckets::label("90+ days"), "90+ days");
    const QList<AgingBucket> none = AgingBuckets::place({});
    EXPECT_EQ(none.size(), 5);
    EXPECT_EQ(AgingBuckets::total(none), Money());
}

TEST(FeeReportCsv, WritesHeaderQuotedCellsAndLineFeedsExactly) {
    const QList<Json> summary{Json{{"category", "Tuition"}, {"amount", 250.0}, {"percentage", "62.5%"}},
                              Json{{"category", "Sport, \"A\" team"}, {"percentage", 12}}};
    // The header is bare, while every cell is quoted and has its inner quotes doubled. The missing
    // amount still gets an empty cell, so the percentage stays in its own column.
    EXPECT_EQ(FeeReports::csv("summary", summary), "Category,Amount,Percentage\n"
                                                   "\"Tuition\",\"250.0\",\"62.5%\"\n"
                                                   "\"Sport, \"\"A\"\" team\",\"\",\"12\"\n");
    const QList<Json> payments{Json{{"date", "2026-01-05"}, {"student", "=HYPERLINK(\"x\")"}, {"amount", -150}, {"method", "+27 82"},
                                    {"status", "@done"}},
                               Json{{"date", "-"}, {"student", "-Oak"}, {"amount", "-0.5"}, {"method", Json()}, {"status", true}}};
    // The guard's apostrophe goes inside the quotes. A leading minus brings it on for "-Oak" but
    // not for -150, "-0.5" or a lone "-". The null method becomes an empty cell.
    EXPECT_EQ(FeeReports::csv("payments", payments), "Date,Student,Amount,Method,Status\n"
                                                     "\"2026-01-05\",\"'=HYPERLINK(\"\"x\"\")\",\"-150\",\"'+27 82\",\"'@done\"\n"
                                                     "\"-\",\"'-Oak\",\"-0.5\",\"\",\"true\"\n");
    // Without rows not even the header is written, and an unknown report type gives the same empty
    // text although it has rows.
    EXPECT_EQ(FeeReports::csv("outstanding", {}), "");
    EXPECT_EQ(FeeReports::csv("other", summary), "");
    EXPECT_EQ(FeeReports::suggestedFileName("outstanding", QDate(2026, 1, 1), QDate(2026, 1, 31)),
              "fee_report_outstanding_2026-01-01_to_2026-01-31.csv");
}

// A leading minus is judged by what follows: "-1,250.00" passes as a number, "-1,2;3" does not. A
// leading plus is guarded even before a phone number.
TEST(FeeReportCsv, FormulaGuardLeavesNumbersAndGuardsEveryFormulaStart) {
    struct Case {
        const char *value;
        const char *cell;
    } cases[] = {
        {"=1+1", "\"'=1+1\""},
        {"+27 82 555 0101", "\"'+27 82 555 0101\""},
        {"@SUM(A1:A2)", "\"'@SUM(A1:A2)\""},
        {"-1+1", "\"'-1+1\""},
        {"-2+3+cmd|' /C calc'!A0", "\"'-2+3+cmd|' /C calc'!A0\""},
        {"\t=1", "\"'\t=1\""},
        {"\r=1", "\"'\r=1\""},
        {"-150", "\"-150\""},
        {"-0.5", "\"-0.5\""},
        {"-1,250.00", "\"-1,250.00\""},
        {"-1 250,00", "\"-1 250,00\""},
        {"-1,250.00+cmd|' /C calc'!A0", "\"'-1,250.00+cmd|' /C calc'!A0\""},
        {"-1,2;3", "\"'-1,2;3\""},
        {"12.5", "\"12.5\""},
        {"-", "\"-\""},
        {"", "\"\""},
        {"Thandi Mokoena", "\"Thandi Mokoena\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FeeReports::csvCell(QString::fromUtf8(c.value)), c.cell) << c.value;
}

// The JSON type decides, not the value: 12.0 is stored as a float and gives 0, while the text "12"
// is read as 12. Negative whole numbers are kept.
TEST(FeeReportCsv, DaysOverdueAreWholeNumbersOnly) {
    struct Case {
        Json value;
        qint64 days;
    } cases[] = {{Json(12), 12}, {Json("12"), 12}, {Json(12.5), 0}, {Json(12.0), 0}, {Json(0), 0}, {Json(-3), -3}, {Json(), 0}, {Json("x"), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(FeeReports::daysOverdue(Json{{"days_overdue", c.value}}), c.days) << c.value.dump();
}
