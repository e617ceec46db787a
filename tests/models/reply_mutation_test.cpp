// The money, date, count and id readers on odd replies: each field of a record the sample school
// really sends is given the values a backend may send instead (reply_mutations.h), one at a time.
// Each must read to a sound value (the value given, or what the record reads when the key is
// missing) or refuse the record with RecordError; a number given as its text reads the same.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "golden.h"
#include "models/accounting/accounting_values.h"
#include "models/busmanagement/bus_trip_model.h"
#include "models/fees/family_account.h"
#include "models/fees/fee_category.h"
#include "models/fees/fee_exemption.h"
#include "models/fees/fee_invoice.h"
#include "models/fees/fee_invoice_item.h"
#include "models/fees/fee_payment.h"
#include "models/fees/fee_settings.h"
#include "models/fees/fee_structure.h"
#include "models/fees/invoice_template.h"
#include "models/fees/payment_plan.h"
#include "models/learners/classes_model.h"
#include "models/marks/class_marks_status.h"
#include "models/marks/subject_criterion_model.h"
#include "models/payments/payment_invoice_model.h"
#include "models/record_fields.h"
#include "reply_mutations.h"
#include "slow_build.h"

namespace reply_mutation_test_detail {
// Reads a record and gives its written form; the record's own figures are asked for too, so
// what they do with an odd value is exercised.
using Reader = Json (*)(const Json &);

// One row of the parameter table. The record at `at` in `fixture` is the starting point, `read`
// turns it into a model and back into JSON, and `shape` first rebuilds it when the model expects
// another layout. The written form must use the reply's own key names, because faultOf looks up
// the mutated field in it by the same path.
struct ReaderCase {
    const char *name;
    const char *fixture; // under tests/fixtures
    const char *at;      // JSON pointer of the record in it
    Reader read;
    // Null means the fixture's record is used as it stands; otherwise both the baseline and all
    // mutations start from the shaped record.
    Json (*shape)(const Json &) = nullptr; // the record as this reader's action sends it, when another names it
};

// The family's fee invoice as the payments page's reply carries it.
Json asPaymentInvoice(const Json &fee) {
    // Line items are rebuilt key by key because the names differ: line_total becomes total_price,
    // and created_at comes from the invoice. Each at() throws on an absent key, and shaping runs
    // outside readWith, so a fixture that loses one of these keys fails the test instead of
    // passing as a refusal.
    Json items = Json::array();
    for (const Json &line : fee.at("items"))
        items.push_back(Json{{"item_id", line.at("item_id")},
                             {"invoice_id", line.at("invoice_id")},
                             {"description", line.at("description")},
                             {"quantity", line.at("quantity")},
                             {"unit_price", line.at("unit_price")},
                             {"total_price", line.at("line_total")},
                             {"created_at", fee.at("created_at")}});
    // parent_id becomes user_id here. The notes and the two recurring fields are constants, put in
    // so that these keys exist in the record and can be mutated too.
    return Json{{"invoice_id", fee.at("invoice_id")},     {"school_id", fee.at("school_id")},
                {"user_id", fee.at("parent_id")},         {"learner_id", fee.at("learner_id")},
                {"invoice_number", fee.at("invoice_number")}, {"total_amount", fee.at("total_amount")},
                {"status", fee.at("status")},             {"due_date", fee.at("due_date")},
                {"issue_date", fee.at("issue_date")},     {"notes", "Term fees"},
                {"is_recurring", 0},                      {"recurring_frequency", "monthly"},
                {"created_at", fee.at("created_at")},     {"updated_at", fee.at("updated_at")},
                {"items", items}};
}

// An empty optional is written as JSON null, so an id that was not read stays distinct from an id
// of 0.
Json opt(const std::optional<int> &v) { return v ? Json(*v) : Json(); }

const ReaderCase readerCases[] = {
    {"FeeInvoice", "sample_school/fees/fees.json", "/book/invoices/0",
     [](const Json &j) {
         // The display text is computed and thrown away; the call matters only because an
         // exception from it reaches readWith and is reported as a fault.
         const FeeInvoice r = FeeInvoice::fromJson(j);
         (void)r.getAgingDisplay();
         return r.toJson();
     }},
    {"FeeInvoice (school)", "sample_school/fees/fees.json", "/by_school/501/invoices/1",
     [](const Json &j) { return FeeInvoice::fromJson(j).toJson(); }},
    {"FeeInvoiceItem", "sample_school/fees/fees.json", "/book/invoices/0/items/0",
     [](const Json &j) { return FeeInvoiceItem::fromJson(j).toJson(); },
     [](const Json &j) {
         Json line = j;
         line["tax_rate"] = 15.0; // a taxed line: the rate whose default is 15
         return line;
     }},
    {"FeeSettings", "sample_school/fees/fees.json", "/book/settings",
     [](const Json &j) { return FeeSettings::fromJson(j).toJson(); }},
    {"FeePayment", "sample_school/fees/fees.json", "/book/payments/0",
     [](const Json &j) { return FeePayment::fromJson(j).toJson(); }},
    {"FeeCategory", "sample_school/fees/fees.json", "/book/categories/0",
     [](const Json &j) { return FeeCategory::fromJson(j).toJson(); }},
    {"FeeStructure", "sample_school/fees/fees.json", "/book/structures/0",
     [](const Json &j) { return FeeStructure::fromJson(j).toJson(); }},
    {"PaymentPlan", "sample_school/fees/fees.json", "/book/payment_plans/0",
     [](const Json &j) {
         const PaymentPlan r = PaymentPlan::fromJson(j);
         (void)r.getProgressPercentage();
         return r.toJson();
     }},
    {"InvoiceTemplate", "sample_school/fees/billing.json", "/book/templates/0",
     [](const Json &j) { return InvoiceTemplate::fromJson(j).toJson(); }},
    {"FeeExemption", "sample_school/fees/fee_admin.json", "/exemptions/0",
     [](const Json &j) { return FeeExemption::fromJson(j).toJson(); }},
    {"FamilyAccount", "sample_school/fees/fees.json", "/book/families/0",
     [](const Json &j) {
         const FamilyAccount r = FamilyAccount::fromFamilyRow(j);
         (void)r.displayName();
         // Balance and member count are added to the model's own JSON under the row's key names;
         // without them a mutation of either field would find nothing at its path in the written
         // form.
         Json w = r.toJson();
         w["current_balance"] = r.balance ? r.balance->toJson() : Json();
         w["member_count"] = r.memberCount ? Json(*r.memberCount) : Json();
         return w;
     }},
    {"PaymentInvoiceModel", "sample_school/fees/fees.json", "/book/invoices/0",
     [](const Json &j) {
         const PaymentInvoiceModel r = PaymentInvoiceModel::fromJson(j);
         (void)r.getDaysOverdue();
         return r.toJson();
     },
     &asPaymentInvoice},
    {"SubjectCriterionModel", "sample_school/marks/marks.json", "/criteria/0",
     [](const Json &j) {
         const SubjectCriterionModel r = SubjectCriterionModel::fromJson(j);
         Json w{{"id", opt(r.id)}, {"CriterionId", opt(r.criterionId)}, {"CriterionScore", opt(r.criterionScore)}};
         w["Weighting"] = r.weighting ? Json(*r.weighting) : Json();
         w["ActivityID"] = opt(r.activityId);
         return w;
     },
     [](const Json &j) {
         Json row = j;
         // The activity id is set so that the reader has a value to read in the baseline and the
         // key takes part in the mutations.
         row["ActivityID"] = 401;
         return row;
     }},
    {"SubjectModal", "sample_school/marks/marks.json", "/subjects/0",
     [](const Json &j) {
         const SubjectModal r = SubjectModal::fromJson(j);
         return Json{{"Id", opt(r.id)}, {"Subject_ID", opt(r.subjectId)}, {"SubjectGrade", opt(r.subjectGrade)}};
     }},
    {"ClassMarksStatus", "sample_school/marks/reports.json", "/classStatus/0",
     [](const Json &j) {
         const ClassMarksStatus r = ClassMarksStatus::fromJson(j);
         (void)r.completionText();
         // Negative counts could multiply into a negative total, so the derived figure is checked
         // as well as the fields. The logic_error is not a RecordError, so readWith files it as a
         // fault and not as a refusal.
         if (r.expectedTotal() < 0)
             throw std::logic_error("a negative number of marks expected");
         return Json{{"learnerCount", r.learnerCount},         {"criteriaCount", r.criteriaCount},
                     {"activityCount", r.activityCount},       {"learnersWithMarks", r.learnersWithMarks},
                     {"totalMarksEntered", r.totalMarksEntered}, {"expectedTotal", r.expectedTotal()}};
     }},
    {"Ledger account", "sample_school/accounting/accounting.json", "/book/accounts/0",
     [](const Json &j) {
         const std::optional<qint64> id = AccountingValues::accountId(j);
         return Json{{"id", id ? Json(*id) : Json()}};
     }},
    {"BusTripModel", "sample_school/home/panels.json", "/trips/0",
     [](const Json &j) {
         const BusTripModel r = BusTripModel::fromJson(j);
         (void)r.subtitle();
         return Json{{"id", r.id}, {"checked_in_count", r.checked_in_count}, {"total_learners", r.total_learners}};
     }},
};

// The outcome of one read: its written form, or why it was refused.
struct Outcome {
    // A read ends in one of three ways: refused, faulted with a message, or written. In the first
    // two `written` stays null, so looking up a path in it gives null.
    bool refused = false;
    QString fault; // an exception other than RecordError
    Json written;
};

Outcome readWith(Reader read, const Json &record) {
    Outcome o;
    // The RecordError handler has to come first: if that type derives from std::exception, the
    // general handler would otherwise turn each legitimate refusal into a fault.
    try {
        o.written = read(record);
    } catch (const RecordError &) {
        o.refused = true;
    } catch (const std::exception &e) {
        o.fault = QString::fromUtf8(e.what());
    }
    return o;
}

const Json &at(const Json &j, const QString &path) {
    // A missing path yields a shared null, so callers can test the type of the result without
    // checking presence first. A found value is a reference into `j`, which must therefore outlive
    // it.
    static const Json none;
    const Json::json_pointer p(path.toStdString());
    return j.contains(p) ? j.at(p) : none;
}

// What is wrong with reading `m` (empty when nothing).
QString faultOf(const ReaderCase &c, const testutil::FieldMutation &m, const Json &base) {
    // The checks run from the plainest outcome to the finest: an unexpected exception is a fault,
    // a refusal is accepted, and only a record that was read goes on to have its value judged.
    const Outcome got = readWith(c.read, m.record);
    const QString where = QStringLiteral("%1 %2 given %3: ").arg(QLatin1String(c.name), m.path, m.what);
    if (!got.fault.isEmpty())
        return where + QStringLiteral("threw ") + got.fault;
    if (got.refused)
        return {};
    // Flags and lists read by their own rules; only crashes and throws count for them, and for a
    // list of ids, an id the value does not name.
    const Json &was = at(base, m.path);
    // This has to come before the next check, which passes over whatever was written as an array
    // and would let an unsound id list through.
    if (at(got.written, m.path).is_array() && !m.keepsMeaning && !testutil::soundIdList(m.value, at(got.written, m.path)))
        return where + QStringLiteral("read as ") + dumpJsonText(at(got.written, m.path)).left(80);
    // The last clause covers flags sent as 0 or 1, such as is_recurring: when the mutation only
    // changes how the value is spelled, the reading is not compared. A 0 or 1 changed to something
    // else still goes on to the checks below.
    if (was.is_boolean() || was.is_array() || was.is_object() || at(got.written, m.path).is_array() || (was.is_number_integer() && (was == 0 || was == 1) && m.keepsMeaning))
        return {};
    // The whole written form is compared, not just the mutated field, so a derived figure that
    // shifts is caught too, although the message shows only the field.
    if (m.keepsMeaning)
        return got.written == base ? QString() : where + QStringLiteral("read differently: ") + dumpJsonText(at(got.written, m.path));
    // The same record is read again without the key to learn its default. For "/items/0/quantity"
    // the parent is "/items/0" and the erased key is "quantity"; erasing by name works only on
    // objects, so the path must end in an object key.
    Json without = m.record;
    const Json::json_pointer p(m.path.toStdString());
    without[p.parent_pointer()].erase(p.back());
    const Outcome absent = readWith(c.read, without);
    const Json &out = at(got.written, m.path);
    // When the record cannot be read without the key there is no default, and null stands in for
    // it.
    const Json absentOut = absent.refused ? Json() : at(absent.written, m.path);
    if (testutil::soundReading(m.value, out, absentOut, was))
        return {};
    return where + QStringLiteral("read as ") + dumpJsonText(out).left(80);
}
} // namespace reply_mutation_test_detail

class ReplyMutationTest : public ::testing::TestWithParam<reply_mutation_test_detail::ReaderCase> {};

TEST_P(ReplyMutationTest, EveryOddFieldReadsSoundlyOrIsRefused) {
    using namespace reply_mutation_test_detail;
    const ReaderCase &c = GetParam();
    const Json fixture = testutil::readFixture(QString::fromLatin1(c.fixture));
    const Json::json_pointer p{std::string(c.at)};
    // Checked before at(), which would throw on a moved record without naming the pointer.
    ASSERT_TRUE(fixture.contains(p)) << c.at;
    const Json recorded = testutil::withSampleDates(fixture.at(p));
    const Json record = c.shape ? c.shape(recorded) : recorded;
    const Outcome base = readWith(c.read, record);
    // The untouched record must read cleanly, because faultOf compares against this baseline;
    // without it the comparisons below would mean nothing.
    ASSERT_FALSE(base.refused) << "the recorded reply itself is refused";
    ASSERT_TRUE(base.fault.isEmpty()) << qPrintable(base.fault);

    QElapsedTimer clock;
    clock.start();
    QStringList faults;
    const QList<testutil::FieldMutation> mutations = testutil::fieldMutations(record);
    for (const testutil::FieldMutation &m : mutations) {
        // Faults are gathered instead of stopping at the first, so one run lists all the odd
        // values a reader mishandles.
        const QString f = faultOf(c, m, base.written);
        if (!f.isEmpty())
            faults << f;
    }
    // Guards against an empty pass: with few or no mutations the fault list would be empty
    // whatever the reader did.
    EXPECT_GT(mutations.size(), 100);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    EXPECT_LT(clock.elapsed(), testutil::stallBudgetMs(5000)) << "reading odd values must not stall";
}

INSTANTIATE_TEST_SUITE_P(SampleSchool, ReplyMutationTest, ::testing::ValuesIn(reply_mutation_test_detail::readerCases),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the rest is dropped: "FeeInvoice (school)" becomes
                             // "FeeInvoiceschool". Table names must still differ after that. The
                             // cast keeps std::isalnum defined for negative chars.
                             std::string n;
                             for (const char ch : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     n += ch;
                             return n;
                         });
