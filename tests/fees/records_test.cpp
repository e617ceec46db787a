// The fee records read from recorded replies (golden files beside each reply), their strict
// text rule, flags, list rules, labels, defaults, and the ageing and validity checks against the
// test clock.
#include <cmath>
#include <limits>
#include <QDate>
#include <QTime>
#include <functional>

#include "backend_test.h"
#include "core/clock.h"
#include "golden.h"
#include "models/fees/account_credit.h"
#include "models/fees/bank_transaction.h"
#include "models/fees/collection_case.h"
#include "models/fees/family_account.h"
#include "models/fees/fee_category.h"
#include "models/fees/fee_exemption.h"
#include "models/fees/fee_invoice.h"
#include "models/fees/fee_payment.h"
#include "models/fees/fee_settings.h"
#include "models/fees/fee_structure.h"
#include "models/fees/invoice_template.h"
#include "models/fees/payment_plan.h"

namespace fees_records_test {
// Takes plain null-terminated text, so a literal passed here cannot hold a NUL byte in its middle.
Json parse(const char *text) { return parseJson(QByteArray(text)); }

// The data of a recorded reply.
Json dataOf(const QString &fixture) { return testutil::readFixture(QStringLiteral("fees/") + fixture)["data"]; }

// Sends every row through fromJson and back through toJson, so a golden file checks both
// directions at once. T appears in no parameter, so the caller has to name the record type.
template <class T>
Json readAndWrite(const Json &list) {
    // OnBadItem::Fail matters here: a row that does not read throws and stops the test, so a
    // golden comparison is not made against a shortened list.
    return writeList(readList<T>(list, QStringLiteral("test"), OnBadItem::Fail));
}

// Builds the moment in Qt::LocalTime, so the calendar day the records compare with is the one
// given, whatever zone the machine runs in.
void setNow(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    Clock::setManual(QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime));
}

class FeeRecords : public BackendTest {};

TEST_F(FeeRecords, GoldenReplies) {
    EXPECT_TRUE(testutil::goldenCompare("fees/fee_invoices.expected.json", readAndWrite<FeeInvoice>(dataOf("fee_invoices.json"))));
    EXPECT_TRUE(testutil::goldenCompare("fees/fee_payments.expected.json", readAndWrite<FeePayment>(dataOf("fee_payments.json"))));
    EXPECT_TRUE(testutil::goldenCompare("fees/fee_categories.expected.json",
                                        readAndWrite<FeeCategory>(dataOf("fee_categories.json"))));
    EXPECT_TRUE(testutil::goldenCompare("fees/fee_structures.expected.json",
                                        readAndWrite<FeeStructure>(dataOf("fee_structures.json"))));
    EXPECT_TRUE(testutil::goldenCompare("fees/fee_exemptions.expected.json",
                                        readAndWrite<FeeExemption>(dataOf("fee_exemptions.json"))));
    // Settings are one map and not a list of rows, so they bypass readAndWrite and go straight
    // through the record.
    EXPECT_TRUE(testutil::goldenCompare("fees/fee_settings.expected.json",
                                        FeeSettings::fromJson(dataOf("fee_settings.json")).toJson()));
    EXPECT_TRUE(testutil::goldenCompare("fees/invoice_templates.expected.json",
                                        readAndWrite<InvoiceTemplate>(dataOf("invoice_templates.json"))));
    EXPECT_TRUE(testutil::goldenCompare("fees/payment_plans.expected.json",
                                        readAndWrite<PaymentPlan>(dataOf("payment_plans.json"))));
    EXPECT_TRUE(testutil::goldenCompare("fees/collection_cases.expected.json",
                                        readAndWrite<CollectionCase>(dataOf("collection_cases.json"))));
    Json families = Json::array();
    // The rows are copied into a named value because dataOf returns a temporary. Looping directly
    // over dataOf(...)["families"] would leave the loop with a reference into a value that is
    // already destroyed.
    const Json rows = dataOf("family_rows.json")["families"];
    for (const Json &row : rows)
        families.push_back(FamilyAccount::fromFamilyRow(row).toJson());
    EXPECT_TRUE(testutil::goldenCompare("fees/family_rows.expected.json", families));
}

// Two outcomes are kept apart: text that is no number reads as zero, while a number too large to
// hold exactly fails the whole record, since a wrapped or rounded amount would look like a real
// one.
TEST_F(FeeRecords, AmountsAreExactAndHugeOnesFailTheRecord) {
    // In "R 1,500.00" the currency sign, the space and the grouping comma are all skipped, giving
    // 150000 cents. In "1,5" the comma is followed by one digit and no point, so it is taken as
    // the decimal sign.
    const FeeInvoice i = FeeInvoice::fromJson(parse(R"({"total_amount":"R 1,500.00","amount_paid":0.1,"balance_due":"abc",
        "net_amount":"-20.005","vat_amount":"1,5"})"));
    EXPECT_EQ(i.totalAmount.cents(), 150000);
    EXPECT_EQ(i.amountPaid.cents(), 10);
    EXPECT_EQ(i.balanceDue.cents(), 0);
    // -20.005 is -2000.5 cents, and the half goes away from zero: -2001, not -2000.
    EXPECT_EQ(i.netAmount.cents(), -2001);
    EXPECT_EQ(i.vatAmount.cents(), 150); // a decimal comma, not the 15 its digits make
    // Covers the three ways a huge amount arrives: text, a floating number and an unsigned
    // integer. The last is the largest unsigned 64-bit value, which a plain cast to a signed
    // integer would turn into -1.
    for (const char *huge : {R"({"total_amount":"99999999999999999999"})", R"({"balance_due":1e20})",
                             R"({"amount_paid":18446744073709551615})"})
        EXPECT_THROW(FeeInvoice::fromJson(parse(huge)), RecordError) << huge;
    // This is 9007199254740993 cents, or 2^53 + 1, the first whole number a double cannot hold. It
    // would fit a 64-bit integer, so the limit is set by what stays exact in a double, not by
    // overflow.
    EXPECT_THROW(FeePayment::fromJson(parse(R"({"amount":"90071992547409.93"})")), RecordError);
    // A list with such a row fails as a whole (the caller's failed load), nothing is wrapped.
    EXPECT_THROW(readList<FeePayment>(parse(R"([{"amount":1},{"amount":1e300}])"), "p", OnBadItem::Fail), RecordError);
}

// A text key accepts text or null. Numbers, booleans, lists and maps are refused and not
// converted, so a reply that changes shape fails loudly.
TEST_F(FeeRecords, TextKeysHoldTextOrNothing) {
    // One text key stands for each record type. The lambdas drop the record they read because only
    // the throw matters; a new record type joins the check by adding a row.
    const std::pair<std::function<void(const Json &)>, const char *> readers[] = {
        {[](const Json &j) { FeeInvoice::fromJson(j); }, "invoice_number"},
        {[](const Json &j) { FeePayment::fromJson(j); }, "payment_method"},
        {[](const Json &j) { AccountCredit::fromJson(j); }, "notes"},
        {[](const Json &j) { FeeCategory::fromJson(j); }, "color"},
        {[](const Json &j) { FeeStructure::fromJson(j); }, "name"},
        {[](const Json &j) { FeeExemption::fromJson(j); }, "reason"},
        {[](const Json &j) { FeeSettings::fromJson(j); }, "vat_number"},
        {[](const Json &j) { InvoiceTemplate::fromJson(j); }, "created_by"},
        {[](const Json &j) { PaymentPlan::fromJson(j); }, "frequency"},
        {[](const Json &j) { CollectionCase::fromJson(j); }, "assigned_to"},
    };
    for (const auto &[read, key] : readers) {
        for (const Json &bad : {Json(5), Json(1.5), Json(true), Json::array({"a"}), Json::object({{"a", 1}})}) {
            Json j = Json::object();
            j[key] = bad;
            EXPECT_THROW(read(j), RecordError) << key << " " << bad.dump();
        }
        // Null counts as no value, so it must not throw as the wrong kinds above do.
        Json ok = Json::object();
        ok[key] = nullptr;
        EXPECT_NO_THROW(read(ok)) << key;
    }
    // The key frequency stands in for recurrence_period. It is checked as text when
    // recurrence_period is absent, but with "once" given there the number 7 under frequency is not
    // looked at and does no harm.
    EXPECT_THROW(FeeStructure::fromJson(parse(R"({"frequency":7})")), RecordError);
    EXPECT_NO_THROW(FeeStructure::fromJson(parse(R"({"recurrence_period":"once","frequency":7})")));
    // Lines and entries: a list of maps or nothing.
    for (const char *bad : {R"({"items":{}})", R"({"items":"x"})", R"({"items":[1]})"})
        EXPECT_THROW(FeeInvoice::fromJson(parse(bad)), RecordError) << bad;
    // The text rule reaches into nested entries: one installment with a number as its status fails
    // the whole plan.
    EXPECT_THROW(PaymentPlan::fromJson(parse(R"({"installments":[{"status":3}]})")), RecordError);
    EXPECT_THROW(CollectionCase::fromJson(parse(R"({"activities":5})")), RecordError);
    // The record itself has to be a map; even an empty list in its place is refused.
    EXPECT_THROW(FeeInvoice::fromJson(Json::array()), RecordError);
    // Absent and empty lists stay apart.
    EXPECT_FALSE(FeeInvoice::fromJson(Json::object()).toJson().contains("items"));
    // Null reads like an absent key, as nullopt, whereas an empty list is a value of its own and
    // is written back as [].
    EXPECT_EQ(FeeInvoice::fromJson(parse(R"({"items":null})")).items, std::nullopt);
    EXPECT_EQ(FeeInvoice::fromJson(parse(R"({"items":[]})")).toJson()["items"], Json::array());
}

// Two rules for the same input. The invoice flag accepts only the number 1 or true, so the text
// "1" is false there; the structure flag also takes "1", "true" in either case tested and non-zero
// numbers such as 2 and -1, though not the text "yes".
TEST_F(FeeRecords, FlagsByRule) {
    struct Case {
        Json value;
        bool strict; // the number 1 or true
        bool lenient; // TypeUtil::toBool
    };
    const Case cases[] = {
        {Json(1), true, true},        {Json(1.0), true, true},        {Json(true), true, true},
        {Json("1"), false, true},     {Json("true"), false, true},    {Json("TRUE"), false, true},
        {Json(2), false, true},       {Json(0), false, false},        {Json(nullptr), false, false},
        {Json("yes"), false, false},  {Json(false), false, false},    {Json(-1), false, true},
    };
    for (const Case &c : cases) {
        Json inv = Json::object();
        inv["is_tax_invoice"] = c.value;
        const FeeInvoice i = FeeInvoice::fromJson(inv);
        EXPECT_EQ(i.isTaxInvoice, c.strict) << c.value.dump();
        // The strict flag is written back as the number 1 or 0 and the lenient one as true or
        // false. Code that consumes the output can depend on that difference, so the two must not
        // be unified.
        EXPECT_EQ(i.toJson()["is_tax_invoice"], Json(c.strict ? 1 : 0));
        Json st = Json::object();
        st["is_active"] = c.value;
        const FeeStructure s = FeeStructure::fromJson(st);
        EXPECT_EQ(s.isActive, c.lenient) << c.value.dump();
        EXPECT_EQ(s.toJson()["is_active"], Json(c.lenient));
    }
}

// A rate that does not read is the default too: read as 0, a taxed line was charged no VAT.
TEST_F(FeeRecords, RatesDefaultToFifteenUnlessTheyRead) {
    // Only a rate that reads as a finite number replaces the 15. Both 0 and "0" are readable and
    // stay 0.0, so a zero-rated item is not mistaken for one without a rate.
    const std::pair<const char *, double> cases[] = {
        {R"({})", 15.0}, {R"({"tax_rate":null})", 15.0}, {R"({"tax_rate":"n/a"})", 15.0}, {R"({"tax_rate":"NaN"})", 15.0},
        {R"({"tax_rate":[]})", 15.0}, {R"({"tax_rate":0})", 0.0}, {R"({"tax_rate":"0"})", 0.0}, {R"({"tax_rate":"7.5"})", 7.5},
    };
    for (const auto &[json, rate] : cases) {
        // Exact comparison of doubles is fine here because 15, 0 and 7.5 all have an exact binary
        // form.
        EXPECT_EQ(FeeInvoiceItem::fromJson(parse(json)).taxRate, rate) << json;
        EXPECT_EQ(FeeCategory::fromJson(parse(json)).taxRate, rate) << json;
        EXPECT_EQ(FeeCategory::fromJson(parse(json)).toJson()["tax_rate"], Json(rate)) << json;
    }
}

TEST_F(FeeRecords, GradeAndIdListRules) {
    // A category takes a list of texts, or text that itself holds such a list in brackets. Loose
    // text such as "8,9" and a bare number give null, and the text "[]" gives one empty entry.
    // Template grades, tested further down, follow looser rules.
    const std::pair<const char *, const char *> grades[] = {
        {R"({"applies_to_grades":["8","9"]})", R"(["8","9"])"},
        {R"({"applies_to_grades":"[\"8\", \"9\"]"})", R"(["8","9"])"},
        {R"({"applies_to_grades":"[]"})", R"([""])"},
        {R"({"applies_to_grades":"8,9"})", "null"},
        {R"({"applies_to_grades":8})", "null"},
        {R"({})", "null"},
    };
    for (const auto &[json, list] : grades)
        EXPECT_EQ(FeeCategory::fromJson(parse(json)).toJson()["applies_to_grades"].dump(), list) << json;
    // Numbers inside a real list break the text rule and throw; they are not turned into "8" and
    // "9".
    EXPECT_THROW(FeeCategory::fromJson(parse(R"({"applies_to_grades":[8,9]})")), RecordError);

    // Entries are judged one by one, so a bad one is dropped and its neighbours stay: "3, x, -2"
    // is split at the commas, x goes, and [3,-2] remains. Text that yields no id at all becomes
    // null, but a real empty list stays [].
    const std::pair<const char *, const char *> ids[] = {
        {R"([3,"4",null])", "[3,4]"}, {R"("[3, 4]")", "[3,4]"}, {R"("[]")", "null"}, {R"("")", "null"},
        {R"("3, x, -2")", "[3,-2]"},  {"5", "null"},            {R"({"a":1})", "null"},
        // An id that is none is left out, never id 0 or the largest id.
        {R"(["NaN",true,1e300,18446744073709551615,"99999999999999999999",2])", "[2]"},
        {R"("NaN")", "null"}, {R"("[1, 99999999999999999999, 3]")", "[1,3]"}, {R"([])", "[]"},
    };
    for (const auto &[value, list] : ids) {
        Json t = Json::object();
        t["fee_structure_ids"] = parse(value);
        EXPECT_EQ(InvoiceTemplate::fromJson(t).toJson()["fee_structure_ids"].dump(), list) << value;
    }
    // Template grades convert where category grades refuse: [8,9] becomes ["8","9"], a null entry
    // becomes the text "null", and text without brackets is split at its commas. A bare number is
    // still no list.
    const std::pair<const char *, const char *> texts[] = {
        {R"([8,9])", R"(["8","9"])"}, {R"("8, 9")", R"(["8","9"])"}, {R"("[]")", "null"},
        {R"(["a",null])", R"(["a","null"])"}, {R"("[\"10\"]")", R"(["10"])"}, {"7", "null"},
    };
    for (const auto &[value, list] : texts) {
        Json t = Json::object();
        t["target_grades"] = parse(value);
        EXPECT_EQ(InvoiceTemplate::fromJson(t).toJson()["target_grades"].dump(), list) << value;
    }
}

TEST_F(FeeRecords, Labels) {
    // A null pointer becomes a null QString, which stands for a record whose reply carried no
    // status.
    auto invoice = [](const char *s) {
        FeeInvoice i;
        i.status = s ? QString::fromLatin1(s) : QString();
        return i.getStatusDisplay();
    };
    EXPECT_EQ(invoice("partially_paid"), "Partially Paid");
    EXPECT_EQ(invoice("cancelled"), "Cancelled");
    // Matching is case-sensitive, so "Paid" is not the known status "paid".
    EXPECT_EQ(invoice("Paid"), "Unknown");
    EXPECT_EQ(invoice(nullptr), "Unknown");
    auto payment = [](const char *s) {
        FeePayment p;
        p.status = s ? QString::fromLatin1(s) : QString();
        return p.getStatusDisplay();
    };
    EXPECT_EQ(payment("reversed"), "Reversed");
    EXPECT_EQ(payment("Completed"), "Unknown");
    EXPECT_EQ(payment(nullptr), "Unknown");

    // Each value is put into all five fields at once, so a row shows which label tables know it
    // and which do not. "pending" is known only as an exemption status and comes back unchanged
    // from the other four.
    struct Labelled {
        const char *value;
        QString exemptionStatus, exemptionCategory, caseStatus, caseStage, activity;
    };
    // Unlike invoice and payment statuses, an unrecognised value here is shown as it stands, so a
    // new status from the server stays readable. Only a null value gets the fallback, "Unknown"
    // or, for activities, "Activity".
    const Labelled cases[] = {
        {"pending", "Pending Approval", "pending", "pending", "pending", "pending"},
        {"quintile", "quintile", "Quintile 1-3 (DoE)", "quintile", "quintile", "quintile"},
        {"section_40", "section_40", "Section 40", "section_40", "section_40", "section_40"}, // the exemptions page's own category
        {"in_progress", "in_progress", "in_progress", "In Progress", "in_progress", "in_progress"},
        {"written_off", "written_off", "written_off", "written_off", "Written Off", "written_off"},
        {"escalation", "escalation", "escalation", "escalation", "Escalated", "Case Escalated"},
        {"call", "call", "call", "call", "call", "Phone Call"},
        {nullptr, "Unknown", "Unknown", "Unknown", "Unknown", "Activity"},
    };
    for (const Labelled &c : cases) {
        const QString v = c.value ? QString::fromLatin1(c.value) : QString();
        FeeExemption e;
        e.status = v;
        e.category = v;
        CollectionCase k;
        k.status = v;
        k.stage = v;
        CollectionActivity a;
        a.activityType = v;
        EXPECT_EQ(e.getStatusDisplay(), c.exemptionStatus) << v.toStdString();
        EXPECT_EQ(e.getCategoryDisplay(), c.exemptionCategory) << v.toStdString();
        EXPECT_EQ(k.getStatusDisplay(), c.caseStatus) << v.toStdString();
        EXPECT_EQ(k.getStageDisplay(), c.caseStage) << v.toStdString();
        EXPECT_EQ(a.getActivityTypeDisplay(), c.activity) << v.toStdString();
    }
    // Confidence follows the invoice style: any value outside the table, including "Exact" with a
    // capital, gives "Unknown" and not the raw text.
    const std::pair<const char *, const char *> confidences[] = {
        {"exact", "Exact Match"}, {"high", "High Confidence"}, {"medium", "Medium Confidence"},
        {"low", "Low Confidence"}, {"none", "No Match"},        {"Exact", "Unknown"}, {nullptr, "Unknown"}};
    for (const auto &[value, label] : confidences) {
        BankTransaction t(Money::fromRand(1));
        t.matchConfidence = value ? QString::fromLatin1(value) : QString();
        EXPECT_EQ(t.confidenceDisplay(), label);
    }
}

// An invoice is not overdue at any moment of its due day; day 1 starts at the following local
// midnight.
TEST_F(FeeRecords, AgeingCountsWholeDaysFromLocalMidnight) {
    struct Case {
        const char *due;
        const char *status;
        QDateTime now;
        qint64 days;
        const char *shown;
    };
    // The last millisecond of the due day and the midnight right after it are the two sides of the
    // boundary, where the count goes from 0 to 1.
    const QDateTime endOfDue(QDate(2024, 3, 10), QTime(23, 59, 59, 999), Qt::LocalTime);
    const QDateTime nextMidnight(QDate(2024, 3, 11), QTime(0, 0), Qt::LocalTime);
    // nextMidnight is 11 March, so 11 days more is 22 March, 12 days after the due date. Paid and
    // cancelled invoices do not age, but one with no status does. A due date that is missing or
    // does not read counts as not overdue.
    const Case cases[] = {
        {"2024-03-10", "issued", endOfDue, 0, "Current"},
        {"2024-03-10", "issued", nextMidnight, 1, "1 day overdue"},
        {"2024-03-10", "overdue", nextMidnight.addDays(11), 12, "12 days overdue"},
        {"2024-03-10", "partially_paid", nextMidnight.addDays(364), 365, "365 days overdue"},
        {"2024-03-10", "paid", nextMidnight.addDays(364), 0, "Current"},
        {"2024-03-10", "cancelled", nextMidnight.addDays(3), 0, "Current"},
        {"2024-03-10", nullptr, nextMidnight, 1, "1 day overdue"},
        {"2024-03-12", "issued", nextMidnight, 0, "Current"},
        {"31/12/2023", "issued", nextMidnight, 0, "Current"},
        {nullptr, "issued", nextMidnight, 0, "Current"},
        {"2024-03-10T00:00:00Z", "issued", QDateTime(QDate(2024, 3, 11), QTime(0, 0), Qt::UTC), 1, "1 day overdue"},
        {"2024-03-10T00:00:00Z", "issued", QDateTime(QDate(2024, 3, 10), QTime(23, 59), Qt::UTC), 0, "Current"},
    };
    for (const Case &c : cases) {
        // The count is taken against Clock, so the time has to be set before the getters below are
        // called.
        Clock::setManual(c.now);
        FeeInvoice i;
        i.dueDate = c.due ? QString::fromLatin1(c.due) : QString();
        i.status = c.status ? QString::fromLatin1(c.status) : QString();
        EXPECT_EQ(i.getDaysOverdue(), c.days) << (c.due ? c.due : "none") << " " << c.now.toString().toStdString();
        EXPECT_EQ(i.getAgingDisplay(), c.shown) << (c.due ? c.due : "none");
    }
}

// A day that a daylight-saving change makes 23 or 25 hours long is still one day of ageing.
TEST_F(FeeRecords, AgeingCountsCalendarDaysAcrossDaylightSaving) {
    struct Case {
        const char *zone;
        const char *due;
        QDate today;
        QTime at;
        qint64 days;
    };
    // Dividing hours would go wrong both ways: 23 hours and 47 hours would give 0 and 1 day where
    // 1 and 2 are due, and 23:59 on a 25-hour due day, 24 hours 59 minutes after its start, would
    // give 1 where 0 is due. In the last two rows Adak is nine hours behind UTC, so 15:00 there is
    // midnight UTC and starts the next day.
    const Case cases[] = {
        {"America/Adak", "2027-03-14", QDate(2027, 3, 15), QTime(0, 0), 1},       // spring: 23 hours
        {"America/Adak", "2027-03-14", QDate(2027, 3, 14), QTime(23, 59), 0},
        {"Europe/London", "2027-03-27", QDate(2027, 3, 29), QTime(0, 0), 2},      // spring: 47 hours
        {"Europe/London", "2027-10-31", QDate(2027, 10, 31), QTime(23, 59), 0},   // autumn: 25 hours on the due day
        {"Europe/London", "2027-10-30", QDate(2027, 11, 1), QTime(0, 0), 2},
        {"Pacific/Kiritimati", "2027-03-01", QDate(2027, 4, 1), QTime(0, 0), 31},
        // A zoned due time is a moment: its days are counted on UTC's clock.
        {"America/Adak", "2027-03-14T00:00:00Z", QDate(2027, 3, 14), QTime(14, 59), 0},
        {"America/Adak", "2027-03-14T00:00:00Z", QDate(2027, 3, 14), QTime(15, 0), 1},
    };
    for (const Case &c : cases) {
        // The zone must be in place before the clock is set: the Qt::LocalTime below is resolved
        // against it, and the same wall time names another moment in another zone.
        const testutil::LocalZone zone(c.zone);
        Clock::setManual(QDateTime(c.today, c.at, Qt::LocalTime));
        FeeInvoice i;
        i.dueDate = QString::fromLatin1(c.due);
        i.status = QStringLiteral("issued");
        EXPECT_EQ(i.getDaysOverdue(), c.days) << c.zone << " " << c.due << " " << c.today.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(FeeRecords, ExemptionValueAndValidity) {
    // "full" ignores the figures, so 40 still shows 100%. For "partial" a percentage above zero
    // wins over the amount, and 12.5 rounds up to 13. With 0% the amount is shown, and when
    // neither figure is above zero the result is N/A. A percentage out of range gives a dash and
    // does not fall back to the amount, as 150 with 75000 cents shows.
    const std::tuple<const char *, double, qint64, const char *> values[] = {
        {"full", 40, 0, "100% Exemption"},   {"partial", 12.5, 0, "13% Exemption"}, {"partial", 50, 75000, "50% Exemption"},
        {"partial", 0, 75000, "R750.00 Exemption"}, {"partial", 0, 150000, "R1500.00 Exemption"},
        {"partial", 0, 0, "N/A"},            {"partial", -5, -100, "N/A"},
        // No share of a fee: past 100% (1e65 would not even fit a whole number) or endless.
        {"partial", 100, 0, "100% Exemption"}, {"partial", 150, 75000, "—"}, {"partial", 1e65, 0, "—"},
        {"partial", std::numeric_limits<double>::infinity(), 0, "—"}, {"partial", std::nan(""), 0, "—"},
    };
    for (const auto &[type, percentage, cents, shown] : values) {
        FeeExemption e;
        e.exemptionType = type;
        e.exemptionPercentage = percentage;
        e.exemptionAmount = Money::fromCents(cents);
        EXPECT_EQ(e.getExemptionValue(), shown);
    }
    // Noon, not midnight, so the row ending on 10 June tests a day that is already under way.
    setNow(2024, 6, 10, 12);
    // An exemption is no longer active on its end date itself. No end date means open-ended, but
    // one that does not read makes it inactive, so the doubtful case grants nothing. The status
    // must be exactly "approved".
    const std::tuple<const char *, const char *, bool> active[] = {
        {"approved", "2024-06-11", true}, {"approved", "2024-06-10", false}, {"approved", nullptr, true},
        {"pending", nullptr, false},      {"approved", "2024/12/31", false}, {"Approved", "2025-01-01", false},
    };
    for (const auto &[status, end, isActive] : active) {
        FeeExemption e;
        e.status = status;
        e.endDate = end ? QString::fromLatin1(end) : QString();
        EXPECT_EQ(e.isActive(), isActive) << status << " " << (end ? end : "none");
    }
    // Read from an empty map: the four identifiers and the two figures, no text keys.
    EXPECT_EQ(FeeExemption::fromJson(Json::object()).toJson().dump(),
              R"({"exemption_id":0,"school_id":0,"learner_id":0,"parent_id":0,"exemption_percentage":0.0,"exemption_amount":0.0})");
}

TEST_F(FeeRecords, SettingsDefaultsApplyOnlyToAbsentValues) {
    const FeeSettings empty = FeeSettings::fromJson(Json::object());
    // Comparing the whole text fixes the key order too, and that settings without a value are
    // written as null and not left out.
    EXPECT_EQ(empty.toJson().dump(),
              R"({"setting_id":0,"school_id":0,"netcash_merchant_id":null,"statement_generation_day":1,)"
              R"("invoice_prefix":"INV-","statement_prefix":"STM-","include_school_logo":0,"auto_remind_days":3,)"
              R"("payment_terms":null,"bank_details":null,"vat_registered":0,"vat_number":null,"company_registration":null,)"
              R"("physical_address":null,"invoice_footer":null,"statement_header":null,"default_vat_rate":15.0,)"
              R"("payment_terms_days":30,"reminder_days_before_due":7,"created_at":null,"updated_at":null})");
    // "thirty" is present but does not read as a number, and the VAT rate is null, so both get
    // their defaults. The empty prefix is real text and must not be replaced by "INV-".
    const FeeSettings s = FeeSettings::fromJson(parse(R"({"payment_terms_days":"thirty","invoice_prefix":"",
        "netcash_api_key":"k","netcash_secret_key":"s","default_vat_rate":null})"));
    EXPECT_EQ(s.paymentTermsDays, 30); // the default, not 0 days
    EXPECT_EQ(s.invoicePrefix, "");
    // Needed beside the check above because Qt treats a null QString and an empty one as equal;
    // only isNull tells them apart.
    EXPECT_FALSE(s.invoicePrefix.isNull());
    EXPECT_EQ(s.defaultVatRate, 15.0);
}

TEST_F(FeeRecords, TemplateTargetsAndDueDates) {
    // "All learners" appears only when neither list is given. A list that is present but empty
    // targets nobody in particular and gives empty text, while the text "[]" reads as no list.
    // Grades are named, classes only counted, with no singular form.
    const std::pair<const char *, const char *> targets[] = {
        {R"({})", "All learners"},
        {R"({"target_grades":["8","9"],"target_classes":[1,2,3]})", "Grades: 8, 9 | 3 classes"},
        {R"({"target_classes":[1]})", "1 classes"},
        {R"({"target_grades":"8"})", "Grades: 8"},
        {R"({"target_grades":["x"],"target_classes":"[]"})", "Grades: x"},
        {R"({"target_classes":[]})", ""},
        {R"({"target_grades":[],"target_classes":[]})", ""},
    };
    for (const auto &[json, shown] : targets)
        EXPECT_EQ(InvoiceTemplate::fromJson(parse(json)).targetDescription(), shown) << json;
    // The very first moment of 1 February, so a template dated that day is due from midnight on
    // and not only once the day is over.
    setNow(2025, 2, 1, 0, 0, 0);
    // Past dates stay due until the date moves on. A template that is not recurring is not due
    // even when its date has passed, and neither is one whose date is missing or unreadable.
    const std::tuple<bool, const char *, bool> due[] = {
        {true, "2025-01-31", true}, {true, "2025-02-01", true},  {true, "2025-02-02", false},
        {false, "2025-01-01", false}, {true, nullptr, false},   {true, "soon", false},
    };
    for (const auto &[recurring, next, isDue] : due) {
        InvoiceTemplate t;
        t.isRecurring = recurring;
        t.nextGenerationDate = next ? QString::fromLatin1(next) : QString();
        EXPECT_EQ(t.isDueForGeneration(), isDue) << (next ? next : "none");
    }
}

TEST_F(FeeRecords, PlanProgressIsNotLimited) {
    // Paid divided by total, without clamping: 250000 of 200000 cents is 125%, and a negative paid
    // amount gives a negative share. A zero total gives 0 and so avoids the division.
    const std::tuple<qint64, qint64, double> cases[] = {
        {200000, 50000, 25.0}, {200000, 250000, 125.0}, {0, 50000, 0.0}, {200000, -20000, -10.0}, {30000, 10000, 100.0 / 3}};
    for (const auto &[total, paid, percent] : cases) {
        PaymentPlan p;
        p.totalAmount = Money::fromCents(total);
        p.amountPaid = Money::fromCents(paid);
        // 100/3 has no exact binary form, so the comparison allows the tiny rounding difference
        // that EXPECT_EQ would reject.
        EXPECT_DOUBLE_EQ(p.getProgressPercentage(), percent);
    }
    // The installments key is missing from the output because the reply had none; an empty list
    // would claim that the plan was read and has no installments.
    EXPECT_EQ(PaymentPlan::fromJson(Json::object()).toJson().dump(),
              R"({"plan_id":0,"invoice_id":0,"school_id":0,"parent_id":0,"learner_id":0,"total_amount":0.0,)"
              R"("amount_paid":0.0,"balance_remaining":0.0,"number_of_installments":0})");
}

TEST_F(FeeRecords, FamilyRowsAndDisplayNames) {
    // Family rows are forgiving where the other records are strict: an unreadable figure becomes
    // nullopt and the row survives. The balance is also read more narrowly than invoice amounts,
    // since "R 20" is refused here although an invoice accepts "R 1,500.00".
    const FamilyAccount bad = FamilyAccount::fromFamilyRow(parse(R"({"family_id":"abc","current_balance":"R 20",
        "member_count":"many","address":{"line1":"","city":""},"status":"Active"})"));
    EXPECT_EQ(bad.familyId, std::nullopt);
    EXPECT_EQ(bad.balance, std::nullopt);
    EXPECT_EQ(bad.memberCount, std::nullopt);
    EXPECT_EQ(bad.billingAddress, "");
    EXPECT_FALSE(bad.isActive);
    // Empty address parts are skipped, so no stray comma appears, and a postal code sent as a
    // number is accepted as text.
    EXPECT_EQ(FamilyAccount::fromFamilyRow(parse(R"({"family_id":"17","address":{"city":"Durban","postal_code":4001}})"))
                  .billingAddress,
              "Durban, 4001");
    EXPECT_EQ(FamilyAccount::fromFamilyRow(parse(R"({"family_id":"17"})")).familyId, 17);
    // 1e400 is beyond the range of a double, so it is treated as unreadable and not as an endless
    // balance.
    EXPECT_EQ(FamilyAccount::fromFamilyRow(parse(R"({"current_balance":"1e400"})")).balance, std::nullopt);
    // No balance in the reply means zero, while one that does not read is nullopt. Callers can
    // therefore tell a settled family from one whose balance is unknown.
    EXPECT_EQ(FamilyAccount::fromFamilyRow(Json::object()).balance, Money());

    struct Case {
        const char *name, *contact, *code, *shown;
    };
    // The name falls back in order: family name, contact person with " Family" added, family code,
    // then "Unknown Family". Empty text is passed over just like a missing value.
    const Case cases[] = {
        {"Mokoena", "Sipho", "F1", "Mokoena"}, {"", "Lerato Dube", "F1", "Lerato Dube Family"},
        {nullptr, "", "F-9", "F-9"},          {nullptr, nullptr, nullptr, "Unknown Family"},
        {"", "", "", "Unknown Family"},
    };
    for (const Case &c : cases) {
        FamilyAccount a;
        a.familyName = c.name ? QString::fromLatin1(c.name) : QString();
        a.contactPerson = c.contact ? QString::fromLatin1(c.contact) : QString();
        a.familyCode = c.code ? QString::fromLatin1(c.code) : QString();
        EXPECT_EQ(a.displayName(), c.shown);
    }
}

TEST_F(FeeRecords, CreditsAndBankLines) {
    // The id may arrive as text, and the balance follows the invoice rule for amounts, so the
    // currency sign is accepted here.
    const AccountCredit c = AccountCredit::fromJson(parse(R"({"credit_id":"4","balance":"R 120.50","source_type":"overpayment"})"));
    EXPECT_EQ(c.creditId, 4);
    EXPECT_EQ(c.balance.cents(), 12050);
    EXPECT_EQ(c.sourceType, "overpayment");
    EXPECT_EQ(AccountCredit::fromJson(Json::object()).balance, Money());
    EXPECT_THROW(AccountCredit::fromJson(parse(R"({"notes":5})")), RecordError);

    // The amount is given at construction; the other fields start unset and are filled in one by
    // one.
    BankTransaction line(Money::fromCents(150050));
    line.transactionDate = "2025-03-01";
    line.description = "EFT INV-0042";
    // Empty but not null, so it has to come out as "" in the text below, while the fields left
    // unset come out as null.
    line.reference = "";
    line.transactionType = "credit";
    // Every key is written even when it has no value, unlike an exemption, which leaves absent
    // text keys out. 150050 cents is written as the number 1500.5.
    EXPECT_EQ(line.toJson().dump(),
              R"({"transaction_id":null,"import_id":null,"school_id":null,"transaction_date":"2025-03-01","value_date":null,)"
              R"("description":"EFT INV-0042","reference":"","amount":1500.5,"transaction_type":"credit",)"
              R"("matched_invoice_id":null,"matched_learner_id":null,"matched_parent_id":null,"match_confidence":null,)"
              R"("match_method":null,"match_details":null,"status":null,"applied_payment_id":null,"applied_at":null,)"
              R"("applied_by":null,"notes":null,"created_at":null,"updated_at":null,"invoice_number":null,)"
              R"("learner_name":null,"parent_name":null})");
}
// The sample school's fee book reads without a failure, so local runs show real fee pages.
TEST_F(FeeRecords, SampleSchoolFeeBookReads) {
    const Json book = testutil::readFixture(QStringLiteral("sample_school/fees/fees.json"))["book"];
    const QList<FeeInvoice> invoices = readList<FeeInvoice>(book["invoices"], "invoices", OnBadItem::Fail);
    // ASSERT and not EXPECT: with the wrong number of invoices the sum below would mean nothing,
    // so the test stops here.
    ASSERT_EQ(invoices.size(), 3);
    Money owed;
    for (const FeeInvoice &i : invoices)
        owed += i.balanceDue;
    // The three balances together come to R3625.00; Money adds whole cents, so the comparison can
    // be exact.
    EXPECT_EQ(owed, Money::fromCents(362500));
    EXPECT_EQ(readList<FeePayment>(book["payments"], "payments", OnBadItem::Fail).size(), 2);
    EXPECT_EQ(readList<FeeCategory>(book["categories"], "categories", OnBadItem::Fail).size(), 1);
    EXPECT_EQ(readList<FeeStructure>(book["structures"], "structures", OnBadItem::Fail).size(), 3);
    const FeeSettings settings = FeeSettings::fromJson(book["settings"]);
    EXPECT_EQ(settings.paymentTermsDays, 30);
    // Looks at the raw fixture and not at the record, so it guards the sample data itself against
    // carrying a key.
    EXPECT_FALSE(book["settings"].contains("netcash_api_key"));
    EXPECT_EQ(FamilyAccount::fromFamilyRow(book["families"][0]).displayName(), "Steyn");
}

} // namespace fees_records_test
