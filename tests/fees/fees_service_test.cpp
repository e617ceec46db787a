// The fee services on the wire: the request fields of every operation in order (against the
// stand-in backend), what each kind of operation makes of every gateway outcome, the callback
// service's writes that are never reported done unconfirmed, and fee writes refused offline.
#include <QDate>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <optional>

#include "answers_util.h"
#include "backend_test.h"
#include "sent_fields.h"
#include "models/fees/fee_settings.h"
#include "services/fees/fee_arrangements_service.h"
#include "services/fees/fees/fees_service.h"
#include "services/fees/fees_service.h"
#include "utils/backend_actions.h"
#include "utils/feature_flags.h"
#include "utils/money/money.h"

namespace fees_service_test {
using testutil::Fields;
using testutil::ownFields;
using testutil::show;
using Start = std::function<QCoro::Task<>()>;

// Shorthand for the shared coroutine service, services::FeesService. The callback service is a
// different class, fees::FeesService, and is built afresh where it is used. Both names can live
// side by side because C++ skips functions when it looks up a name in front of "::", so fees() is
// this function and fees::FeesService still finds the namespace.
services::FeesService &fees() { return services::FeesService::instance(); }

// Base for the tests of both services. The coroutine operations are run to their end by one of two
// helpers: runOp where only the request matters, outcomeOf where the result is compared as text.
// CallbackFeesTest derives from it and so gets the same sign-in.
class FeesServiceTest : public BackendTest {
protected:
    // The base is set up first and the sign-in comes after it. The id 77 is what the field tables
    // below expect as "SID" and "school_id", so changing it here breaks those tables.
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    }
    // Runs an operation to its end, whatever it raises.
    void runOp(const Start &start) {
        // What the operation raises is dropped because the request has already been recorded by
        // then. The field table answers with an empty map, which a list read such as getStatements
        // refuses, and that must not end the loop over the cases.
        try {
            await(start());
        } catch (const std::exception &) {
        }
    }
    // What an operation of the table gives: its value's JSON text, or "raise: " + message.
    template <class T>
    std::string outcomeOf(QCoro::Task<T> task) {
        try {
            const T value = await(std::move(task));
            // The choice has to be made at compile time: QString has no dump(), so with a plain if
            // the other branch would not compile for a text result.
            if constexpr (std::is_same_v<T, QString>)
                return "text: " + value.toStdString();
            else
                return value.dump();
        } catch (const FeesException &e) {
            // Only FeesException is turned into text. An exception of another type leaves this
            // helper and fails the test, so the tables also pin the type that the operations
            // raise.
            return "raise: " + e.message().toStdString();
        }
    }
};

// One operation and the request it must send. The action serves both to script the reply and to
// find the request afterwards. The fields are an ordered list of pairs and not a map, because
// order is checked and a name may occur more than once.
struct FieldCase {
    const char *name;
    Start start;
    const char *action;
    Fields fields;
};

// Each case is run alone against a scripted reply and its last request is compared field by field.
// Results are not looked at here; the outcome tests further down do that.
TEST_F(FeesServiceTest, RequestFieldsInTheTablesOrder) {
    const Json items = parseJson(QByteArray(R"([{"description":"Tuition","amount":"150.0"}])"));
    // This map brings its own "SID" of 99. The category writes keep it, so the expected request
    // has SID 99 beside school_id 77, and it moves to the front although "name" comes first in the
    // map.
    const Json category = parseJson(QByteArray(R"({"name":"Tuition","SID":"99","is_taxable":"1","sort_order":2})"));
    // The lists go out as repeated fields under one name, without brackets or indexes: [1,2]
    // becomes fee_structure_ids=1 and then fee_structure_ids=2, and the single learner gives one
    // learner_ids=5.
    const Json bulk = parseJson(QByteArray(R"({"fee_structure_ids":[1,2],"learner_ids":[5],"due_date":"2025-02-01"})"));
    // The two netcash keys are put between and after ordinary settings on purpose. The expected
    // fields of "update settings" hold payment_terms and vat_registered only, so a key that
    // slipped through would show up as an extra field.
    const Json settings = parseJson(QByteArray(
        R"({"payment_terms":"30 days","netcash_api_key":"k-123","vat_registered":"1","netcash_secret_key":"s-456"})"));
    // Some of these lambdas are coroutines with captures. Captures live in the closure and not in
    // the coroutine's frame, so the closure must outlive the run. It does: the array holds each
    // one until the test ends, and runOp waits for the coroutine to finish before it returns. A
    // closure made and dropped before the await would leave the coroutine reading freed memory.
    const FieldCase cases[] = {
        {"statements", [] () -> QCoro::Task<> { co_await fees().getStatements(); }, "fees_getStatements",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"stats", [] () -> QCoro::Task<> { co_await fees().getFeeDashboardStats(); }, "fees_getFeeDashboardStats",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"history", [] () -> QCoro::Task<> { co_await fees().getPaymentHistory(); }, "fees_getPaymentHistory",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"pdf", [] () -> QCoro::Task<> { co_await fees().getInvoicePdfUrl(15); }, "fees_getInvoicePdfUrl",
         {{"SID", "77"}, {"school_id", "77"}, {"invoice_id", "15"}}},
        {"email none", [] () -> QCoro::Task<> { co_await fees().emailInvoicePdf(15, QString()); }, "fees_emailInvoicePdf",
         {{"SID", "77"}, {"school_id", "77"}, {"invoice_id", "15"}}},
        {"email", [] () -> QCoro::Task<> { co_await fees().emailInvoicePdf(15, QStringLiteral("a@b.co")); },
         "fees_emailInvoicePdf", {{"SID", "77"}, {"school_id", "77"}, {"invoice_id", "15"}, {"email", "a@b.co"}}},
        {"categories", [] () -> QCoro::Task<> { co_await fees().getCategories(); }, "fees_getCategories",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"create category", [category] () -> QCoro::Task<> { co_await fees().createCategory(category); }, // coroutine-check: allow (test)
         "fees_createCategory",
         {{"SID", "99"}, {"school_id", "77"}, {"name", "Tuition"}, {"is_taxable", "1"}, {"sort_order", "2"}}},
        {"delete category", [] () -> QCoro::Task<> { co_await fees().deleteCategory(4); }, "fees_deleteCategory",
         {{"SID", "77"}, {"school_id", "77"}, {"category_id", "4"}}},
        {"exemption status", [] () -> QCoro::Task<> { co_await fees().updateExemptionStatus(3, QStringLiteral("approved")); },
         "fees_updateExemptionStatus", {{"SID", "77"}, {"school_id", "77"}, {"exemption_id", "3"}, {"status", "approved"}}},
        {"certificate", [] () -> QCoro::Task<> { co_await fees().generateExemptionCertificate(3); },
         "fees_generateExemptionCertificate", {{"exemption_id", "3"}}},
        {"means test", [] () -> QCoro::Task<> { co_await fees().calculateMeansTest(3, Money::fromRand(250000)); },
         "fees_calculateMeansTest", {{"household_income", "250000.0"}, {"number_of_dependents", "3"}}},
        {"DoE no quarter", [] () -> QCoro::Task<> { co_await fees().generateDoEReport(QStringLiteral("annual"), 2025); },
         "fees_generateDoEReport", {{"report_type", "annual"}, {"year", "2025"}}},
        {"DoE quarter", [] () -> QCoro::Task<> { co_await fees().generateDoEReport(QStringLiteral("quarterly"), 2025, 2); },
         "fees_generateDoEReport", {{"report_type", "quarterly"}, {"year", "2025"}, {"quarter", "2"}}},
        {"consent status", [] () -> QCoro::Task<> { co_await fees().getDataConsentStatus(); }, "fees_getDataConsentStatus", {}},
        {"consent", [] () -> QCoro::Task<> { co_await fees().updateDataConsent(QStringLiteral("fees"), true); },
         "fees_updateDataConsent", {{"consent_type", "fees"}, {"consent_given", "1"}, {"consent_method", "app"}}},
        {"settings", [] () -> QCoro::Task<> { co_await fees().getSettings(); }, "fees_getSettings",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"update settings", [settings] () -> QCoro::Task<> { co_await fees().updateSettings(settings); }, // coroutine-check: allow (test)
         "fees_updateSettings",
         {{"SID", "77"}, {"school_id", "77"}, {"payment_terms", "30 days"}, {"vat_registered", "1"}}},
        {"uninvoiced", [] () -> QCoro::Task<> { co_await fees().getUninvoicedLearners(QStringLiteral("month")); },
         "fees_getUninvoicedLearners", {{"SID", "77"}, {"school_id", "77"}, {"period", "month"}, {"count_only", "0"}}},
        {"uninvoiced count", [] () -> QCoro::Task<> { co_await fees().getUninvoicedLearners(QStringLiteral("term"), true); },
         "fees_getUninvoicedLearners", {{"SID", "77"}, {"school_id", "77"}, {"period", "term"}, {"count_only", "1"}}},
        {"manual invoice",
         [items] () -> QCoro::Task<> { // coroutine-check: allow (test)
             // The arguments are not in wire order. Learner 12 and parent 34 are passed fourth and
             // last but are sent right after the school fields, then come the items, the due date,
             // the VAT flag as "1" and the notes. Unlike the id lists of the bulk calls, the items
             // are sent with an index and a key, as in items[0][amount].
             co_await fees().createManualInvoice(QStringLiteral("2025-02-01"), true, items, 12, QStringLiteral("Term 1"), 34);
         },
         "fees_createInvoice",
         {{"SID", "77"}, {"school_id", "77"}, {"learner_id", "12"}, {"parent_id", "34"},
          {"items[0][description]", "Tuition"}, {"items[0][amount]", "150.0"}, {"due_date", "2025-02-01"},
          {"include_vat", "1"}, {"notes", "Term 1"}}},
        {"preview", [bulk] () -> QCoro::Task<> { co_await fees().previewBulkInvoices(bulk); }, // coroutine-check: allow (test)
         "fees_previewBulkInvoices",
         {{"SID", "77"}, {"school_id", "77"}, {"fee_structure_ids", "1"}, {"fee_structure_ids", "2"}, {"learner_ids", "5"},
          {"due_date", "2025-02-01"}}},
        {"add parent",
         [] () -> QCoro::Task<> {
             // The null text passed between the surname and the number 082 leaves no field behind:
             // the expected request goes straight from parent_surname to parent_cell. The "email
             // none" case above checks the same rule for an invoice's address.
             co_await fees().addParentToLearner(5, QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), QStringLiteral("082"));
         },
         "fees_addParentToLearner",
         {{"SID", "77"}, {"learner_id", "5"}, {"parent_name", "Ann"}, {"parent_surname", "Lee"}, {"parent_cell", "082"}}},
        {"delete template", [] () -> QCoro::Task<> { co_await fees().deleteInvoiceTemplate(7); }, "fees_deleteInvoiceTemplate",
         {{"SID", "77"}, {"school_id", "77"}, {"template_id", "7"}}},
        {"from template", [] () -> QCoro::Task<> { co_await fees().generateFromTemplate(7); }, "fees_generateFromTemplate",
         {{"SID", "77"}, {"school_id", "77"}, {"template_id", "7"}}},
        {"statement pdf",
         [] () -> QCoro::Task<> {
             // The two dates come first in the call and the parent last, while on the wire
             // parent_id precedes the dates. The field force_regenerate=1 has no argument behind
             // it; the service adds it itself.
             co_await fees().generateStatementPdf(QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"), 34);
         },
         "fees_generateStatementPdf",
         {{"SID", "77"}, {"parent_id", "34"}, {"date_from", "2025-01-01"}, {"date_to", "2025-01-31"}, {"force_regenerate", "1"}}},
        {"bulk statements",
         [] () -> QCoro::Task<> {
             // With no parent given there is no parent_id field, and the rest matches the single
             // statement, force_regenerate included.
             co_await fees().bulkGenerateStatementPdfs(QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"));
         },
         "fees_bulkGenerateStatementPdfs",
         {{"SID", "77"}, {"date_from", "2025-01-01"}, {"date_to", "2025-01-31"}, {"force_regenerate", "1"}}},
        {"credits", [] () -> QCoro::Task<> { co_await fees().getAccountCredits(); }, "fees_getAccountCredits", {{"SID", "77"}}},
        {"apply credit", [] () -> QCoro::Task<> { co_await fees().applyCredit(2, 15, std::nullopt, Money::fromRand(1500)); },
         "fees_applyCredit", {{"SID", "77"}, {"credit_id", "2"}, {"invoice_id", "15"}, {"amount", "1500.0"}}},
        {"apply credit notes",
         [] () -> QCoro::Task<> { co_await fees().applyCredit(2, 15, QStringLiteral(""), Money::fromCents(9950)); },
         "fees_applyCredit", {{"SID", "77"}, {"credit_id", "2"}, {"invoice_id", "15"}, {"amount", "99.5"}, {"notes", ""}}},
        {"reverse", [] () -> QCoro::Task<> { co_await fees().reversePayment(9, QStringLiteral("Bounced")); },
         "fees_reversePayment", {{"SID", "77"}, {"payment_id", "9"}, {"reason", "Bounced"}}},
        {"report", [] () -> QCoro::Task<> { co_await fees().getFeeReport(QStringLiteral("outstanding"), Json::object()); },
         "fees_getFeeReport", {{"SID", "77"}, {"school_id", "77"}, {"report_type", "outstanding"}}},
        {"plans",
         [] () -> QCoro::Task<> {
             // The entries of a filter map follow the two school fields under their own names, so
             // parent_id=12 is expected third.
             Json filters = Json::object();
             filters["parent_id"] = "12";
             co_await fees().getPaymentPlans(filters);
         },
         "fees_getPaymentPlans", {{"SID", "77"}, {"school_id", "77"}, {"parent_id", "12"}}},
        {"structures", [] () -> QCoro::Task<> { co_await fees().getFeeStructures(); }, "fees_getFeeStructures",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"exemptions",
         [] () -> QCoro::Task<> {
             // "status" is set before "category" and is expected in that order on the wire.
             // Sorting the keys would put "category" first and fail the comparison, so the order
             // in which a caller fills the map matters here.
             Json filters = Json::object();
             filters["status"] = "pending";
             filters["category"] = "indigent";
             co_await fees().getFeeExemptions(filters);
         },
         "fees_getFeeExemptions", {{"SID", "77"}, {"school_id", "77"}, {"status", "pending"}, {"category", "indigent"}}},
        {"update category", [category] () -> QCoro::Task<> { co_await fees().updateCategory(category); }, // coroutine-check: allow (test)
         "fees_updateCategory",
         {{"SID", "99"}, {"school_id", "77"}, {"name", "Tuition"}, {"is_taxable", "1"}, {"sort_order", "2"}}},
        {"templates", [] () -> QCoro::Task<> { co_await fees().getInvoiceTemplates(); }, "fees_getInvoiceTemplates",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"create template",
         [] () -> QCoro::Task<> {
             // Numbers and texts in a list are sent alike: the structure id 3 becomes the text
             // "3", and the two grades become two target_grades fields in list order.
             Json t = Json::object();
             t["template_id"] = "";
             t["name"] = "Monthly";
             t["fee_structure_ids"] = Json::array({3});
             t["target_grades"] = Json::array({"8", "9"});
             co_await fees().createInvoiceTemplate(t);
         },
         "fees_createInvoiceTemplate",
         {{"SID", "77"}, {"school_id", "77"}, {"template_id", ""}, {"name", "Monthly"}, {"fee_structure_ids", "3"},
          {"target_grades", "8"}, {"target_grades", "9"}}},
        {"generate bulk", [bulk] () -> QCoro::Task<> { co_await fees().generateBulkInvoices(bulk); }, // coroutine-check: allow (test)
         "fees_generateBulkInvoices",
         {{"SID", "77"}, {"school_id", "77"}, {"fee_structure_ids", "1"}, {"fee_structure_ids", "2"}, {"learner_ids", "5"},
          {"due_date", "2025-02-01"}}},
        {"create plan",
         [] () -> QCoro::Task<> {
             // The amount is put in already in its wire form: 150 rand is expected as "150.0", the
             // same spelling the service produces when it is handed a Money, as 1500 rand gives
             // "1500.0" in the credit case above.
             Json plan = Json::object();
             plan["invoice_id"] = "42";
             plan["total_amount"] = Money::fromRand(150).wireText();
             plan["number_of_installments"] = "3";
             co_await fees().createPaymentPlan(plan);
         },
         "fees_createPaymentPlan",
         {{"SID", "77"}, {"school_id", "77"}, {"invoice_id", "42"}, {"total_amount", "150.0"}, {"number_of_installments", "3"}}},
        {"cases",
         [] () -> QCoro::Task<> {
             Json filters = Json::object();
             filters["stage"] = "legal";
             co_await fees().getCollectionCases(filters);
         },
         "fees_getCollectionCases", {{"SID", "77"}, {"school_id", "77"}, {"stage", "legal"}}},
        {"case activity",
         [] () -> QCoro::Task<> {
             Json activity = Json::object();
             activity["case_id"] = "3";
             activity["activity_type"] = "note";
             activity["description"] = "Called";
             co_await fees().addCollectionActivity(activity);
         },
         "fees_addCollectionActivity",
         {{"SID", "77"}, {"school_id", "77"}, {"case_id", "3"}, {"activity_type", "note"}, {"description", "Called"}}},
        {"reminders",
         [] () -> QCoro::Task<> {
             // The reminder options follow the same rule as the bulk invoices: the list of two
             // invoice ids gives two invoice_ids fields, ahead of reminder_type because it was set
             // first.
             Json options = Json::object();
             options["invoice_ids"] = Json::array({1, 2});
             options["reminder_type"] = "gentle";
             co_await fees().sendPaymentReminders(options);
         },
         "fees_sendPaymentReminders",
         {{"SID", "77"}, {"school_id", "77"}, {"invoice_ids", "1"}, {"invoice_ids", "2"}, {"reminder_type", "gentle"}}},
        {"arrangement plans", [] () -> QCoro::Task<> { co_await FeeArrangementsService::instance().computePlans(15); },
         "fee_arrangements_computePlans", {{"SID", "77"}, {"school_id", "77"}, {"invoice_id", "15"}}},
        {"custom arrangement",
         [] () -> QCoro::Task<> {
             // Leaving out the optional value works differently here than in applyCredit. There a
             // missing note sends no field at all; here parent_note is still sent, without text,
             // as the last field. The date goes out as year, month and day, so 5 March 2025 is
             // "2025-03-05".
             co_await FeeArrangementsService::instance().submitCustomRequest(15, 3, std::nullopt, QDate(2025, 3, 5));
         },
         "fee_arrangements_submitCustomRequest",
         {{"SID", "77"}, {"school_id", "77"}, {"invoice_id", "15"}, {"num_instalments", "3"}, {"start_date", "2025-03-05"},
          {"parent_note", ""}}},
    };
    // Each pass clears the recorded requests, scripts a reply, runs the operation and only then
    // looks at what arrived.
    for (const FieldCase &c : cases) {
        // Several cases share an action, such as the two credit cases with fees_applyCredit.
        // Without the clearing, an operation that sent nothing could be judged by the request of
        // the case before it.
        backend.clearRequests();
        // An empty map is enough of a reply for this test. Operations that want a list or a PDF
        // address raise on it, and runOp swallows that.
        backend.reply(QString::fromLatin1(c.action), Json{{"success", true}, {"data", Json::object()}});
        runOp(c.start);
        const auto r = backend.last(QString::fromLatin1(c.action));
        // This has to be an ASSERT, since the lines after it dereference the optional.
        ASSERT_TRUE(r.has_value()) << c.name;
        // Both sides are turned into text, so order and repeats count, and a failure prints the
        // two field lists next to each other. ownFields leaves out what the gateway adds by
        // itself: the certificate case expects only exemption_id here, although its request does
        // carry a SID, as the last check of the loop shows.
        EXPECT_EQ(show(ownFields(*r)), show(c.fields)) << c.name;
        // The gateway's own "school_id" is the id text, after the caller's fields, where none was sent.
        EXPECT_EQ(r->field(QStringLiteral("school_id")), "77") << c.name;
        // The expected SID is the first listed field's value where that field is SID, so 99 for
        // the two category writes, and 77 otherwise. value(0) gives an empty pair for the consent
        // status case, whose list has no fields, so the index is fine there and the fallback to 77
        // applies.
        EXPECT_EQ(r->field(QStringLiteral("SID")), c.fields.value(0).first == "SID" ? c.fields.value(0).second : "77") << c.name;
    }
}

// The school's id is sent as the whole number its SID spells, else 0: "12a" is not school 12.
TEST_F(FeesServiceTest, SchoolIdIsTheNumberTheSidSpellsOrZero) {
    // Each pair is the signed-in SID and the school_id it must give. A text that is not wholly a
    // number counts as 0 and is not cut to its leading digits, while a minus sign is accepted, so
    // "-4" stays -4.
    const std::pair<const char *, const char *> cases[] = {{"12a", "0"}, {"abc", "0"}, {"", "0"}, {"-4", "-4"}, {"12", "12"}};
    for (const auto &[sid, schoolId] : cases) {
        // Signing in again on each pass replaces the id 77 from SetUp. The SID itself must still
        // go out exactly as signed in, "12a" included; only school_id is converted.
        signIn(QString::fromLatin1(kToken), QString::fromLatin1(sid));
        backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array()}});
        EXPECT_EQ(await(fees().getStatements()), Json::array());
        const auto r = backend.last("fees_getStatements");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->field("SID"), sid);
        EXPECT_EQ(r->field("school_id"), schoolId) << sid;
    }
}

// The uninvoiced learners, the fee structures, the invoice templates and a manual invoice trace
// their request, the reply with its kind, what they return and a failure's text (debug builds);
// a reply of a hundred thousand rows is cut in its line. Other operations write none of it.
TEST_F(FeesServiceTest, TracedOperationsWriteTheirRequestReplyAndCount) {
#ifdef NDEBUG
    // GTEST_SKIP returns from the test, so in a build with NDEBUG nothing below it runs.
    GTEST_SKIP() << "debug lines are written in debug builds only";
#endif
    // The reply's own "count" of 4 is chosen to differ from the number of keys in the data map, so
    // the count written at the end of the trace can be told apart from it.
    backend.reply("fees_getUninvoicedLearners", parseJson(QByteArray(R"({"success":true,"data":{"count":4,"learners":[]}})")));
    await(fees().getUninvoicedLearners(QStringLiteral("month"), true));
    EXPECT_TRUE(consoleHas("Fees_getUninvoicedLearners: period month, count only true"));
    // The trace shows the request before it is turned into form fields: school_id is still the
    // number 77 without quotes, while on the wire it is text. count_only is "1" already, from the
    // true in the call.
    EXPECT_TRUE(consoleHas(R"(fees_getUninvoicedLearners: request {"SID":"77","school_id":77,"period":"month","count_only":"1"})"));
    EXPECT_TRUE(consoleHas(R"(fees_getUninvoicedLearners: reply (map) {"count":4,"learners":[]})"));
    // For a map the trace counts its entries, here "count" and "learners", hence 2 and neither the
    // 4 in the data nor the empty learner list.
    EXPECT_TRUE(consoleHas("fees_getUninvoicedLearners: 2 entries returned"));

    // The list is large enough that writing it out whole would swamp the console. The result must
    // still have all its rows; only the traced line is shortened.
    Json rows = Json::array();
    for (int i = 1; i <= 100000; ++i)
        rows.push_back(Json{{"fee_structure_id", i}, {"name", "Tuition"}});
    backend.reply("fees_getFeeStructures", Json{{"success", true}, {"data", rows}});
    EXPECT_EQ(await(fees().getFeeStructures()).size(), 100000u);
    const int at = consoleIndex(R"(fees_getFeeStructures: reply (list) [{"fee_structure_id":1,"name":"Tuition"},)");
    // The index is checked with an ASSERT because it is used to pick a line out of the captured
    // console just below.
    ASSERT_GE(at, 0);
    // The limit applies to the whole line, with the action's name in front, and the closing
    // ellipsis shows that something was cut off.
    EXPECT_LT(capture->lines().at(at).size(), 400);
    EXPECT_TRUE(capture->lines().at(at).endsWith(QStringLiteral("…")));
    // The count is that of the full list the caller gets, not of the rows that fit into the
    // shortened line.
    EXPECT_TRUE(consoleHas("fees_getFeeStructures: 100000 items returned"));

    // The backend's reason is not part of the raised text: a refused write gives the fixed
    // "Invalid response format". How the reason travels is checked in
    // ARefusedWriteCarriesTheBackendsReason.
    backend.reply("fees_createInvoice", Json{{"success", false}, {"desc", "Learner has no parent"}});
    EXPECT_EQ(outcomeOf(fees().createManualInvoice(QStringLiteral("2025-02-01"), false, Json::array(), 12, QString(), 34)),
              "raise: Invalid response format");
    // Only the start of the request line is compared, up to the parent, so the test does not
    // depend on how the empty item list, the date and the flags are written after it.
    EXPECT_TRUE(consoleHas(R"(fees_createInvoice: request {"SID":"77","school_id":77,"learner_id":"12","parent_id":"34",)"));
    EXPECT_TRUE(consoleHas("fees_createInvoice: reply ("));

    // With status 500 there is no usable reply, so a "failed:" line takes the place of the reply
    // line, and the caller gets the operation's own message and not the body "boom".
    backend.replyRaw("fees_getInvoiceTemplates", 500, "boom", "text/plain");
    EXPECT_EQ(outcomeOf(fees().getInvoiceTemplates()), "raise: Failed to load invoice templates");
    EXPECT_TRUE(consoleHas("fees_getInvoiceTemplates: failed: "));
    EXPECT_FALSE(consoleHas("fees_getInvoiceTemplates: reply"));

    // getStatements stands for the operations that are not traced. It succeeds here, so the
    // missing lines are not the result of a failed call.
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array()}});
    await(fees().getStatements());
    EXPECT_FALSE(consoleHas("fees_getStatements: request"));
    EXPECT_FALSE(consoleHas("fees_getStatements: reply"));
}

// One scripted outcome of the gateway and what each kind of operation makes of it.
struct OutcomeCase {
    // The name is more than a label: the loop below compares it with "time-out" to choose the
    // receive limit, so the two spellings must be changed together.
    const char *name;
    // The action is a parameter so that one script can be applied to the five operations in turn,
    // each under its own action.
    std::function<void(StandInBackend &, const QString &action)> script;
    // The five columns hold what outcomeOf returns for the operation named beside each, either the
    // value's JSON text or "raise: " and the message.
    const char *list;     // getStatements
    const char *mapRead;  // getFeeDashboardStats
    const char *mapWrite; // createCategory
    const char *pdf;      // getInvoicePdfUrl
    const char *whole;    // calculateMeansTest
};

// Crosses each scripted outcome with five operations, one for each way of reading a reply: a list,
// a map, a write, a PDF address and the reply as a whole.
TEST_F(FeesServiceTest, EveryGatewayOutcomeByKindOfOperation) {
    // The text is parsed once and the result is copied into the returned lambda, because the
    // script runs long after this helper has returned.
    auto json = [](const char *text) {
        const Json body = parseJson(QByteArray(text));
        return [body](StandInBackend &b, const QString &a) { b.reply(a, body); };
    };
    // The copy made by [=] holds the two text pointers and not the texts. That holds up because
    // the table passes string literals, which live as long as the program; a temporary string's
    // data would be gone by the time the script runs.
    auto raw = [](int status, const char *body, const char *type) {
        return [=](StandInBackend &b, const QString &a) { b.replyRaw(a, status, QByteArray(body), QByteArray(type)); };
    };
    // Two rules explain most rows. A reply of the wrong shape raises "Invalid response format",
    // while a failed call raises the operation's own message. The exceptions matter: a confirmed
    // write without a map gives "{}", a refused list read gives its own message, and the means
    // test never raises here but returns a map, with "success" false when the call failed. "Could
    // not connect database" comes with status 200 and still counts as a failed call, unlike the
    // other text body.
    const OutcomeCase cases[] = {
        {"success, list", json(R"({"success":true,"data":[{"id":1}]})"), R"([{"id":1}])", "raise: Invalid response format",
         "{}", "raise: Invalid response format", R"({"success":true,"data":[{"id":1}]})"},
        {"success, map", json(R"({"success":true,"data":{"pdf_url":"https://x/p.pdf"}})"), "raise: Invalid response format",
         R"({"pdf_url":"https://x/p.pdf"})", R"({"pdf_url":"https://x/p.pdf"})", "text: https://x/p.pdf",
         R"({"success":true,"data":{"pdf_url":"https://x/p.pdf"}})"},
        {"success, map without url", json(R"({"success":true,"data":{"other":1}})"), "raise: Invalid response format",
         R"({"other":1})", R"({"other":1})", "raise: PDF URL not found in response", R"({"success":true,"data":{"other":1}})"},
        {"success, no data", json(R"({"success":true})"), "raise: Invalid response format", "raise: Invalid response format",
         "{}", "raise: Invalid response format", R"({"success":true})"},
        {"refused", json(R"({"success":false,"desc":"No access"})"), "raise: Failed to load statements", "raise: Invalid response format",
         "raise: Invalid response format", "raise: Invalid response format", R"({"success":false,"refusal_shown":true})"},
        {"refused by message", json(R"({"success":false,"message":"No access"})"), "raise: Failed to load statements",
         "raise: Invalid response format", "raise: Invalid response format", "raise: Invalid response format",
         R"({"success":false,"message":"No access"})"},
        {"no success, data", json(R"({"data":[1]})"), "[1]", "raise: Invalid response format",
         "raise: Invalid response format", "raise: Invalid response format", R"({"data":[1]})"},
        {"no success, returned 0", json(R"({"data":{"a":1},"returned":"0"})"), "[]", "raise: Invalid response format",
         "raise: Invalid response format", "raise: Invalid response format", R"({"value":[]})"},
        {"empty body", raw(200, "", "text/plain"), "[]", "raise: Invalid response format", "raise: Invalid response format",
         "raise: Invalid response format", R"({"success":false,"message":"Invalid response format"})"},
        {"JSON list", json("[1,2]"), "[1,2]", "raise: Invalid response format", "raise: Invalid response format",
         "raise: Invalid response format", R"({"success":false,"message":"Invalid response format"})"},
        {"text body", raw(200, "<b>oops</b>", "text/html"), "raise: Failed to load statements",
         "raise: Invalid response format", "raise: Failed to create category",
         "raise: PDF URL not found in response", R"({"success":false,"message":"Failed to calculate means test"})"},
        {"database down", raw(200, "Could not connect database", "text/html"), "raise: Failed to load statements",
         "raise: Failed to load dashboard stats", "raise: Failed to create category", "raise: Failed to get invoice PDF URL",
         R"({"success":false,"message":"Failed to calculate means test"})"},
        {"status 500", raw(500, "boom", "text/plain"), "raise: Failed to load statements",
         "raise: Failed to load dashboard stats", "raise: Failed to create category", "raise: Failed to get invoice PDF URL",
         R"({"success":false,"message":"Failed to calculate means test"})"},
        {"code 401", json(R"({"code":401})"), "raise: Failed to load statements", "raise: Failed to load dashboard stats",
         "raise: Failed to create category", "raise: Failed to get invoice PDF URL",
         R"({"success":false,"message":"Failed to calculate means test"})"},
        {"time-out",
         [](StandInBackend &b, const QString &a) {
             // The late reply is a good one on purpose: had it been read, getStatements would give
             // "[]". It is held back 3000 ms against a limit of 400 ms, so the failure can only
             // come from the waiting.
             b.reply(a, Json{{"success", true}, {"data", Json::array()}});
             b.delay(a, 3000);
         },
         "raise: Failed to load statements", "raise: Failed to load dashboard stats", "raise: Failed to create category",
         "raise: Failed to get invoice PDF URL", R"({"success":false,"message":"Failed to calculate means test"})"},
    };
    // These are the actions of the five operations called in the loop, in the order of the table's
    // columns. A new column needs its action here too, or its call would meet no script.
    const QStringList actions = {"fees_getStatements", "fees_getFeeDashboardStats", "fees_createCategory",
                                 "fees_getInvoicePdfUrl", "fees_calculateMeansTest"};
    for (const OutcomeCase &c : cases) {
        backend.reset();
        // The script is applied to the five actions before the first call, so no operation sees a
        // reply left over from the previous row.
        for (const QString &a : actions)
            c.script(backend, a);
        // Only the time-out's replies come too late; the others are answered however slow the machine.
        HttpService::instance().options().receiveTimeoutMs = QLatin1String(c.name) == QLatin1String("time-out") ? 400 : 30000;
        EXPECT_EQ(outcomeOf(fees().getStatements()), c.list) << c.name;
        EXPECT_EQ(outcomeOf(fees().getFeeDashboardStats()), c.mapRead) << c.name;
        EXPECT_EQ(outcomeOf(fees().createCategory(Json{{"name", "Tuition"}})), c.mapWrite) << c.name;
        EXPECT_EQ(outcomeOf(fees().getInvoicePdfUrl(15)), c.pdf) << c.name;
        // The failure of this operation arrives as a value, so it is compared with JSON text even
        // in the rows where the other four raise.
        EXPECT_EQ(outcomeOf(fees().calculateMeansTest(2, Money::fromRand(1000))), c.whole) << c.name;
    }
    // Offline with the queue flag on: every fee action counts as financial and fails at once.
    backend.reset();
    // The reader answers true for any flag it is asked about, which turns the offline queue on
    // without naming its flag. The point is that fee actions fail even then and are not stored for
    // later.
    FeatureFlags::setReader([](const QString &) { return true; });
    setOnline(false);
    EXPECT_EQ(outcomeOf(fees().getStatements()), "raise: Failed to load statements");
    EXPECT_EQ(outcomeOf(fees().getFeeDashboardStats()), "raise: Failed to load dashboard stats");
    EXPECT_EQ(outcomeOf(fees().createCategory(Json{{"name", "Tuition"}})), "raise: Failed to create category");
    EXPECT_EQ(outcomeOf(fees().getInvoicePdfUrl(15)), "raise: Failed to get invoice PDF URL");
    // Offline, the means test keeps to its form as well: a map with "success" false and its own
    // message, not an exception.
    EXPECT_EQ(outcomeOf(fees().calculateMeansTest(2, Money::fromRand(1000))),
              R"({"success":false,"message":"Failed to calculate means test"})");
    // The backend was reset just before going offline, so the zero covers exactly the five calls
    // above and shows that they failed without a request.
    EXPECT_EQ(backend.requests().size(), 0);
}

// A write the backend confirmed without a data map (a delete answered {"success": true, "desc":
// "Category deleted"}) is done, not "Invalid response format" beside the backend's own green
// message, which had the user make it a second time; a refused one is still a failure.
TEST_F(FeesServiceTest, AConfirmedWriteWithoutAMapIsDone) {
    // Each entry makes a new task when it is called, since a task is awaited only once and each
    // write is run three times. These lambdas are not coroutines themselves; they only pass on the
    // task that the service returns.
    const std::pair<const char *, std::function<QCoro::Task<Json>()>> writes[] = {
        {"fees_deleteCategory", [] { return fees().deleteCategory(4); }},
        {"fees_createCategory", [] { return fees().createCategory(Json{{"name", "Tuition"}}); }},
        {"fees_applyCredit", [] { return fees().applyCredit(2, 12, std::nullopt, Money::fromRand(100)); }},
        {"fees_reversePayment", [] { return fees().reversePayment(9, QStringLiteral("Bounced")); }},
        {"fees_generateBulkInvoices", [] { return fees().generateBulkInvoices(Json::object()); }},
    };
    // Three replies are tried in turn for each write: confirmed without "data", confirmed with a
    // null "data", and refused.
    for (const auto &[action, call] : writes) {
        backend.reply(action, Json{{"success", true}, {"desc", "Done"}});
        EXPECT_EQ(outcomeOf(call()), "{}") << action;
        // nullptr becomes a JSON null, so "data" is present but empty. It must read like a missing
        // one and give "{}".
        backend.reply(action, Json{{"success", true}, {"desc", "Done"}, {"data", nullptr}});
        EXPECT_EQ(outcomeOf(call()), "{}") << action;
        backend.reply(action, Json{{"success", false}, {"desc", "Not found"}});
        EXPECT_EQ(outcomeOf(call()), "raise: Invalid response format") << action;
    }
    // A read still needs its map.
    backend.reply("fees_getSettings", Json{{"success", true}});
    // The same confirmed reply that completes a write is a failure for getSettings, because a
    // screen cannot show settings it did not get.
    EXPECT_EQ(outcomeOf(fees().getSettings()), "raise: Invalid response format");
}

// A refused write raises "Invalid response format" as before, and carries the backend's reason
// (else the write's own failure) for the screen to say; a read, a text body and a failure carry none.
TEST_F(FeesServiceTest, ARefusedWriteCarriesTheBackendsReason) {
    // Returns the raised message and the refusal that travels with it. Only FeesException is
    // caught, so another type fails the test.
    auto refusalOf = [this](QCoro::Task<Json> task) -> std::pair<std::string, std::string> {
        try {
            await(std::move(task));
        } catch (const FeesException &e) {
            return {e.message().toStdString(), e.refusal().toStdString()};
        }
        // Reached only when nothing was raised. The word "done" is none of the messages, so a
        // success cannot pass for a failure where both parts are compared.
        return {"done", ""};
    };
    auto json = [](Json body) { return [body](StandInBackend &b, const QString &a) { b.reply(a, body); }; };
    auto raw = [](int status, const char *body, const char *type) {
        return [=](StandInBackend &b, const QString &a) { b.replyRaw(a, status, QByteArray(body), QByteArray(type)); };
    };
    // The refusal is empty where the backend did not refuse but answered with something unreadable
    // or failed. Where it did refuse, the reason comes from "desc" or "message" with the blanks
    // around it removed, so " Name already used " is expected as "Name already used", and with
    // neither present the write's own failure text stands in.
    const struct {
        const char *name;
        std::function<void(StandInBackend &, const QString &)> script;
        const char *refusal;
    } cases[] = {
        {"desc", json(Json{{"success", false}, {"desc", " Name already used "}}), "Name already used"},
        {"message", json(Json{{"success", false}, {"message", "Locked"}}), "Locked"},
        {"no words", json(Json{{"success", false}}), "Failed to create category"},
        {"text body", raw(200, "<b>oops</b>", "text/html"), ""},
        {"status 500", raw(500, "boom", "text/plain"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same reply is scripted for a write and a read, so the two checks below differ only
        // in the kind of operation.
        c.script(backend, "fees_createCategory");
        c.script(backend, "fees_getFeeDashboardStats");
        EXPECT_EQ(refusalOf(fees().createCategory(Json{{"name", "Tuition"}})).second, c.refusal);
        // A read carries no refusal even when the backend gave a reason. That is why one expected
        // value fits each row.
        EXPECT_EQ(refusalOf(fees().getFeeDashboardStats()).second, "");
    }
    // Here the message and the reason are compared together: the raised text stays the fixed one
    // while "In use" travels beside it.
    backend.reply("fees_deleteCategory", Json{{"success", false}, {"desc", "In use"}});
    EXPECT_EQ(refusalOf(fees().deleteCategory(4)), (std::pair<std::string, std::string>{"Invalid response format", "In use"}));
}

// Every list read: a refusal is the read's failure, whoever calls it (the screens showed a
// refused list as "none"); only a confirmed empty list reads as none.
TEST_F(FeesServiceTest, ARefusedListReadIsItsFailure) {
    // One list read with the text it must raise. The failure is written without the "raise: " that
    // outcomeOf puts in front.
    struct Case {
        const char *action;
        std::function<QCoro::Task<Json>()> read;
        const char *failure;
    };
    // Each list read has its own failure text, and getFeeReport says "Failed to generate report".
    // A list read added to the service belongs here as well.
    const Case cases[] = {
        {"fees_getStatements", [] { return fees().getStatements(); }, "Failed to load statements"},
        {"fees_getPaymentHistory", [] { return fees().getPaymentHistory(); }, "Failed to load payment history"},
        {"fees_getCategories", [] { return fees().getCategories(); }, "Failed to load categories"},
        {"fees_getFeeStructures", [] { return fees().getFeeStructures(); }, "Failed to load fee structures"},
        {"fees_getFeeExemptions", [] { return fees().getFeeExemptions(Json::object()); }, "Failed to load exemptions"},
        {"fees_getInvoiceTemplates", [] { return fees().getInvoiceTemplates(); }, "Failed to load invoice templates"},
        {"fees_getAccountCredits", [] { return fees().getAccountCredits(); }, "Failed to load account credits"},
        {"fees_getPaymentPlans", [] { return fees().getPaymentPlans(Json::object()); }, "Failed to load payment plans"},
        {"fees_getFeeReport", [] { return fees().getFeeReport(QStringLiteral("outstanding"), Json::object()); },
         "Failed to generate report"},
        {"fees_getCollectionCases", [] { return fees().getCollectionCases(Json::object()); }, "Failed to load collection cases"},
    };
    for (const Case &c : cases) {
        // Refused with and without a reason must give the same text: "No access" must not replace
        // or extend the read's own message.
        backend.reply(c.action, Json{{"success", false}, {"desc", "No access"}});
        EXPECT_EQ(outcomeOf(c.read()), std::string("raise: ") + c.failure) << c.action;
        backend.reply(c.action, Json{{"success", false}});
        EXPECT_EQ(outcomeOf(c.read()), std::string("raise: ") + c.failure) << c.action << " without desc";
        // The counterpart to the refusals: the same read with a confirmed empty list returns "[]"
        // and raises nothing.
        backend.reply(c.action, Json{{"success", true}, {"data", Json::array()}});
        EXPECT_EQ(outcomeOf(c.read()), "[]") << c.action;
    }
}

// FeesException offers two texts: message() is the bare wording and text() puts "Exception: " in
// front of it. Code that shows or compares one of them must pick the right one.
TEST_F(FeesServiceTest, ExceptionTextCarriesTheExceptionPrefix) {
    backend.replyRaw("fees_getStatements", 500, "boom", "text/plain");
    try {
        await(fees().getStatements());
        // Reached only if the await raised nothing. Without it the test would pass with none of
        // its checks run.
        FAIL() << "no exception";
    } catch (const FeesException &e) {
        EXPECT_EQ(e.text(), "Exception: Failed to load statements");
        EXPECT_EQ(e.message(), "Failed to load statements");
    }
}

// Every fee action both services send, and the arrangement actions.
const char *const kFeeActions[] = {
    "fees_getStatements", "fees_getFeeDashboardStats", "fees_getPaymentHistory", "fees_getInvoicePdfUrl",
    "fees_emailInvoicePdf", "fees_getCategories", "fees_createCategory", "fees_updateCategory", "fees_deleteCategory",
    "fees_getFeeStructures", "fees_getFeeExemptions", "fees_updateExemptionStatus", "fees_generateExemptionCertificate",
    "fees_calculateMeansTest", "fees_generateDoEReport", "fees_getDataConsentStatus", "fees_updateDataConsent",
    "fees_getSettings", "fees_updateSettings", "fees_getUninvoicedLearners", "fees_createInvoice",
    "fees_previewBulkInvoices", "fees_generateBulkInvoices", "fees_addParentToLearner", "fees_getInvoiceTemplates",
    "fees_createInvoiceTemplate", "fees_deleteInvoiceTemplate", "fees_generateFromTemplate", "fees_generateStatementPdf",
    "fees_bulkGenerateStatementPdfs", "fees_getAccountCredits", "fees_applyCredit", "fees_reversePayment",
    "fees_getPaymentPlans", "fees_createPaymentPlan", "fees_getFeeReport", "fees_sendPaymentReminders",
    "fees_getCollectionCases", "fees_addCollectionActivity", "fees_getDiscounts", "fees_createDiscount",
    "fees_updateDiscount", "fees_deleteDiscount", "fees_createFeeStructure", "fees_updateFeeStructure",
    "fees_deleteFeeStructure", "fees_getFamilyAccounts", "fees_createFamilyAccount", "fees_updateFamilyAccount",
    "fee_arrangements_computePlans", "fee_arrangements_submitCustomRequest",
};

// Later fee pages rely on this: no fee action is ever queued or sent while offline.
TEST_F(FeesServiceTest, FeeActionsAreRefusedOfflineWithTheGatewaysText) {
    // As in the outcome test, each flag reads as on, so the queue would be available if fee
    // actions were allowed to use it.
    FeatureFlags::setReader([](const QString &) { return true; });
    setOnline(false);
    for (const char *a : kFeeActions) {
        // This goes to the gateway directly and by action name, with no service between, so it
        // also covers actions that no test above calls.
        const GatewayReply r = send(Json::object(), QString::fromLatin1(a));
        EXPECT_EQ(r.kind, GatewayReply::Kind::Failed) << a;
        EXPECT_EQ(r.error, HttpService::kOfflineFinancialText) << a;
    }
    EXPECT_EQ(backend.requests().size(), 0);
    // Through the services too: the fixed message, and the whole-reply form.
    EXPECT_EQ(outcomeOf(fees().createCategory(Json{{"name", "x"}})), "raise: Failed to create category");
    // updateDataConsent is one of the operations that return the whole reply, so its failure is a
    // map and not an exception.
    EXPECT_EQ(outcomeOf(fees().updateDataConsent(QStringLiteral("fees"), true)),
              R"({"success":false,"message":"Failed to update consent"})");
    QString error;
    fees::FeesService cb;
    // The success callback adds a failure by itself, so a delete wrongly reported as done is
    // caught whenever the callback runs.
    cb.deleteDiscount(QStringLiteral("4"), [&](const QString &e) { error = e; }, [] { ADD_FAILURE() << "reported done"; });
    // The callback service reports through its callback and not through a return value, so the
    // test has to wait for the text to arrive.
    ASSERT_TRUE(testutil::waitUntil([&] { return !error.isEmpty(); }));
    // The callback service passes on the gateway's offline text behind "Error: ", while the
    // coroutine service above replaces it with the operation's own message.
    EXPECT_EQ(error, QStringLiteral("Error: ") + HttpService::kOfflineFinancialText);
    EXPECT_EQ(backend.requests().size(), 0);
}

// Writes whose names hold no write word are in the gateway's table, so a failed one is never replayed.
TEST_F(FeesServiceTest, NoFeeWriteIsTakenForAReplayableRead) {
    // The actions that may be sent again after a failure because they change nothing. Previewing
    // bulk invoices belongs here despite its name; generating them does not.
    const QStringList reads = {"fees_getStatements", "fees_getFeeDashboardStats", "fees_getPaymentHistory",
                               "fees_getInvoicePdfUrl", "fees_getCategories", "fees_getFeeStructures",
                               "fees_getFeeExemptions", "fees_getDataConsentStatus", "fees_getSettings",
                               "fees_getUninvoicedLearners", "fees_previewBulkInvoices", "fees_getInvoiceTemplates",
                               "fees_getAccountCredits", "fees_getPaymentPlans", "fees_getFeeReport",
                               "fees_getCollectionCases", "fees_getDiscounts", "fees_getFamilyAccounts"};
    // Left out of both checks: the loop asserts nothing about these three, neither that they can
    // be replayed nor that they are writes.
    const QStringList computations = {"fees_calculateMeansTest", "fees_generateDoEReport", "fee_arrangements_computePlans"};
    for (const char *a : kFeeActions) {
        const QString action = QString::fromLatin1(a);
        // An action that is in neither list is expected to be a write. So a new read added to
        // kFeeActions fails here until it is also named in "reads", which is the careful default
        // for an action nobody has classified.
        if (reads.contains(action)) {
            EXPECT_TRUE(BackendActions::isReplayableRead(action)) << a;
        } else if (!computations.contains(action)) {
            EXPECT_TRUE(BackendActions::isWrite(action)) << a;
        }
    }
}

// The callback service ------------------------------------------------------------------------

struct Outcome {
    // Null means that no error was reported. An error with an empty text is not null and still
    // counts as reported.
    QString error;
    Json value;
    bool done = false;
    // The wait condition: one of the two callbacks has run. Using done alone would let a failed
    // call wait until the time limit.
    bool finished() const { return done || !error.isNull(); }
};

// Adds helpers that make one callback call look like a plain function: build a service, start the
// call, wait, return the Outcome. The wait has to come before the return, because the callbacks
// write into the local "out" by reference.
class CallbackFeesTest : public FeesServiceTest {
protected:
    Outcome save(Json account) {
        Outcome out;
        fees::FeesService s;
        // The service hands its error callback a Failure, and this lambda takes it as plain text.
        // Tests that need to know whether the reason was already shown take the Failure itself.
        s.saveFamilyAccount(std::move(account), [&](const QString &e) { out.error = e; }, [&](const Json &v) {
            out.value = v;
            out.done = true;
        });
        EXPECT_TRUE(testutil::waitUntil([&] { return out.finished(); }));
        return out;
    }
    // A delete has no value to pass on, so done is the only sign of success and out.value stays
    // untouched.
    Outcome remove() {
        Outcome out;
        fees::FeesService s;
        s.deleteDiscount(QStringLiteral("4"), [&](const QString &e) { out.error = e; }, [&] { out.done = true; });
        EXPECT_TRUE(testutil::waitUntil([&] { return out.finished(); }));
        return out;
    }
    Outcome families() {
        Outcome out;
        fees::FeesService s;
        s.getFamilyAccounts([&](const QString &e) { out.error = e; }, [&](const Json &v) {
            out.value = v;
            out.done = true;
        });
        EXPECT_TRUE(testutil::waitUntil([&] { return out.finished(); }));
        return out;
    }
};

// Checks the requests alone, so the callbacks do nothing. The fields differ from those of the
// coroutine service: no school_id of its own, and the school's SID always wins.
TEST_F(CallbackFeesTest, RequestFieldsOfTheCallbackService) {
    struct Case {
        const char *action;
        std::function<void(fees::FeesService &)> start;
        Fields fields;
    };
    auto ignore = [](const QString &) {};
    // This map has no "SID", so the school's is added after the map's own fields, as the last of
    // four.
    const Json discount = parseJson(QByteArray(R"({"discount_id":"3","name":"Sibling","discount_value":"5"})"));
    // This map has a foreign "SID" of 1 between its other fields. It must go out as 77 in the same
    // place, in contrast to the category writes of the coroutine service, which keep the map's own
    // 99.
    const Json structure = parseJson(QByteArray(R"({"structure_id":"2","SID":"1","amount":"150.0"})"));
    // The methods do not agree on the order of their arguments: updateDiscount takes the map
    // first, while updateFeeStructure and deleteFeeStructure take the callbacks first and the map
    // or id last.
    const Case cases[] = {
        {"fees_getDiscounts", [&](fees::FeesService &s) { s.getDiscounts(ignore, [](const Json &) {}); }, {{"SID", "77"}}},
        {"fees_updateDiscount", [&](fees::FeesService &s) { s.updateDiscount(discount, ignore, [](const Json &) {}); },
         {{"discount_id", "3"}, {"name", "Sibling"}, {"discount_value", "5"}, {"SID", "77"}}},
        {"fees_deleteDiscount", [&](fees::FeesService &s) { s.deleteDiscount(QStringLiteral("3"), ignore, [] {}); },
         {{"SID", "77"}, {"discount_id", "3"}}},
        {"fees_getFeeStructures", [&](fees::FeesService &s) { s.getFeeStructures(ignore, [](const QList<FeeStructure> &) {}); },
         {{"SID", "77"}}},
        {"fees_updateFeeStructure", [&](fees::FeesService &s) { s.updateFeeStructure(ignore, [](const Json &) {}, structure); },
         {{"structure_id", "2"}, {"SID", "77"}, {"amount", "150.0"}}},
        {"fees_deleteFeeStructure", [&](fees::FeesService &s) { s.deleteFeeStructure(ignore, [] {}, QStringLiteral("2")); },
         {{"SID", "77"}, {"structure_id", "2"}}},
        {"fees_getFamilyAccounts", [&](fees::FeesService &s) { s.getFamilyAccounts(ignore, [](const Json &) {}); },
         {{"SID", "77"}}},
    };
    for (const Case &c : cases) {
        const QString action = QString::fromLatin1(c.action);
        backend.reply(action, Json{{"success", true}, {"data", Json::array()}});
        fees::FeesService s;
        c.start(s);
        // The backend is not reset between the cases, so waiting for a count of exactly 1 relies
        // on each action appearing once in the table. A second case for the same action would have
        // to clear the requests first.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == 1; })) << c.action;
        const auto r = backend.last(action);
        EXPECT_EQ(show(ownFields(*r)), show(c.fields)) << c.action;
        // No "school_id" of its own: the gateway's text.
        EXPECT_EQ(r->field("school_id"), "77") << c.action;
    }
    // A map that is not a map cannot be sent: reported, nothing sent.
    QString error;
    fees::FeesService s;
    // The error is checked right after the call and without a wait, so it must be reported before
    // createDiscount returns. Its prefix is "Exception: " and not the "Error: " of a call that
    // failed on its way.
    s.createDiscount(Json::array({1}), [&](const QString &e) { error = e; }, [](const Json &) { ADD_FAILURE(); });
    EXPECT_TRUE(error.startsWith("Exception: ")) << error.toStdString();
    EXPECT_EQ(backend.count("fees_createDiscount"), 0);
}

TEST_F(CallbackFeesTest, SaveChoosesUpdateOnlyForASetFamilyId) {
    // An id counts as set only if it stands for a real family: missing, null and zero mean a new
    // account, with zero accepted as a number and as text. 12 and "12" both mean an update.
    const std::pair<Json, const char *> cases[] = {
        {Json::object(), "fees_createFamilyAccount"},
        {Json{{"family_id", nullptr}}, "fees_createFamilyAccount"},
        {Json{{"family_id", ""}}, "fees_createFamilyAccount"},
        {Json{{"family_id", "0"}}, "fees_createFamilyAccount"},
        {Json{{"family_id", 0}}, "fees_createFamilyAccount"},
        {Json{{"family_id", "12"}}, "fees_updateFamilyAccount"},
        {Json{{"family_id", 12}}, "fees_updateFamilyAccount"},
    };
    for (const auto &[account, action] : cases)
        EXPECT_EQ(fees::FeesService::saveAction(account), action) << account.dump();
    // The nested braces make a map with one entry. save must hand this "data" to the success
    // callback unchanged, which the comparison of o.value checks.
    backend.reply("fees_updateFamilyAccount", Json{{"success", true}, {"data", {{"family_id", 12}}}});
    // The foreign "SID" of 5 sits between other fields so that the check below can tell replacing
    // it in place from removing it and adding another at the end.
    Json account = parseJson(QByteArray(R"({"family_id":"12","account_code":"F012","SID":"5","notes":"n"})"));
    const Outcome o = save(account);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.value, (Json{{"family_id", 12}}));
    const auto r = backend.last("fees_updateFamilyAccount");
    ASSERT_TRUE(r);
    // A copy of the map, its "SID" replaced in place by the school's.
    EXPECT_EQ(show(ownFields(*r)), "family_id=12, account_code=F012, SID=77, notes=n");
}

// Runs a save and a delete against the same outcomes, since one expects a value and the other does
// not. Anything short of a clear confirmation must reach the error callback.
TEST_F(CallbackFeesTest, UnconfirmedWritesReachTheErrorCallback) {
    struct Case {
        // The loop looks for the name "no reply in time" to shorten the receive limit, so renaming
        // that case means changing the comparison too.
        const char *name;
        std::function<void(StandInBackend &, const QString &)> script;
        QString saveError; // null: success; "Error: ..." a prefix of the failure text
        QString deleteError;
    };
    // The backend's own words arrive bare, as in "Code taken", and an unreadable answer gives one
    // fixed sentence. Only a call that failed at the gateway gets "Error: " in front. A
    // confirmation without "data" is still a success for both writes.
    const Case cases[] = {
        {"confirmed", [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"success", true}, {"data", {{"id", 3}}}}); },
         QString(), QString()},
        {"confirmed without data", [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"success", true}}); }, QString(),
         QString()},
        {"refused", [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"success", false}, {"desc", "Code taken"}}); },
         "Code taken", "Code taken"},
        {"refused with message",
         [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"success", false}, {"message", "Locked"}}); }, "Locked",
         "Locked"},
        {"text body", [](StandInBackend &b, const QString &a) { b.replyRaw(a, 200, "Fatal error", "text/html"); },
         "The server did not confirm the change.", "The server did not confirm the change."},
        {"empty body", [](StandInBackend &b, const QString &a) { b.replyRaw(a, 200, "", "text/plain"); },
         "The server did not confirm the change.", "The server did not confirm the change."},
        {"status 500", [](StandInBackend &b, const QString &a) { b.replyRaw(a, 500, "boom", "text/plain"); },
         "Error: The server had a problem. Please try again later.",
         "Error: The server had a problem. Please try again later."}, // the gateway's own text is for the console
        {"code 404", [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"code", 404}}); },
         "Error: Could not reach the server. Please check your connection and try again.",
         "Error: Could not reach the server. Please check your connection and try again."},
        // The backend may have made the change: the words say to check, not to press again.
        {"no reply in time",
         [](StandInBackend &b, const QString &a) {
             // The reply confirms the change but comes after 900 ms against a limit of 300 ms. The
             // write may therefore have been carried out, which is why its text differs from that
             // of the other failures.
             b.reply(a, Json{{"success", true}, {"data", {{"id", 3}}}});
             b.delay(a, 900);
         },
         GatewayReply::stillRunningText("the change"), GatewayReply::stillRunningText("the change")},
    };
    for (const Case &c : cases) {
        backend.reset();
        c.script(backend, "fees_createFamilyAccount");
        c.script(backend, "fees_deleteDiscount");
        // Only these replies come too late; the others are answered however slow the machine.
        HttpService::instance().options().receiveTimeoutMs = QLatin1String(c.name) == QLatin1String("no reply in time") ? 300 : 30000;
        // The account has no family_id, so the save chooses fees_createFamilyAccount, the action
        // scripted above. With an id it would send the update action, which has no script here.
        const Outcome s = save(Json{{"account_code", "F1"}});
        const Outcome d = remove();
        // A null expected text stands for success, so the table needs no separate flag. It must
        // stay a null QString, because a text that is merely empty would count as an expected
        // error.
        if (!c.saveError.isNull()) {
            EXPECT_FALSE(s.done) << c.name;
            // Texts with "Error: " are compared by their beginning only, since more may follow.
            // The others must match exactly, so an added prefix would be noticed.
            EXPECT_TRUE(c.saveError.startsWith("Error: ") ? s.error.startsWith(c.saveError) : s.error == c.saveError)
                << c.name << ": " << s.error.toStdString();
        } else {
            EXPECT_TRUE(s.done) << c.name;
            // Holds for the confirmation without "data" as well: the success callback gets a map
            // in that case too, so a screen can look up a key without checking the type first.
            EXPECT_TRUE(s.value.is_object()) << c.name;
        }
        if (!c.deleteError.isNull()) {
            EXPECT_FALSE(d.done) << c.name;
            EXPECT_TRUE(c.deleteError.startsWith("Error: ") ? d.error.startsWith(c.deleteError) : d.error == c.deleteError)
                << c.name << ": " << d.error.toStdString();
        } else {
            EXPECT_TRUE(d.done) << c.name;
        }
    }
}

TEST_F(CallbackFeesTest, FamilyListsFromEitherShape) {
    // The list may be the data itself or sit under "families". Entries that are not maps, here the
    // 7 and the "x", are skipped without failing the read, so both replies give the same two
    // families. A map without "families" reads as no families.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"success":true,"data":{"families":[{"family_id":1},7,{"family_id":2}]}})", R"([{"family_id":1},{"family_id":2}])"},
        {R"({"success":true,"data":[{"family_id":1},"x",{"family_id":2}]})", R"([{"family_id":1},{"family_id":2}])"},
        {R"({"success":true,"data":{"other":1}})", "[]"},
    };
    for (const auto &[reply, list] : cases) {
        backend.reply("fees_getFamilyAccounts", parseJson(QByteArray(reply)));
        const Outcome o = families();
        EXPECT_TRUE(o.done) << reply;
        EXPECT_EQ(QString::fromStdString(o.value.dump()), list) << reply;
    }
    // "families" is present but is a text. Unlike a missing key this is an error, so a damaged
    // reply is not shown as an empty list.
    backend.reply("fees_getFamilyAccounts", parseJson(QByteArray(R"({"success":true,"data":{"families":"none"}})")));
    const Outcome bad = families();
    EXPECT_FALSE(bad.done);
    EXPECT_TRUE(bad.error.startsWith("Error: "));
}

// The callback service's reads likewise: a refusal reaches the error callback with the
// backend's words, and only a confirmed empty list reaches the success callback as none.
TEST_F(CallbackFeesTest, ARefusedReadReachesTheErrorCallback) {
    struct Case {
        const char *action;
        // The success callback takes only the number of rows. That lets the reads that give JSON
        // and the one that gives FeeStructure records share one signature.
        std::function<void(fees::FeesService &, fees::FeesService::OnError, std::function<void(qsizetype)>)> read;
    };
    // The inner lambdas copy onList instead of referring to it, because they run when the reply
    // comes, after the outer lambda and its parameters are gone.
    const Case cases[] = {
        {"fees_getDiscounts", [](fees::FeesService &s, auto onError, auto onList) {
             s.getDiscounts(onError, [onList](const Json &l) { onList(qsizetype(l.size())); });
         }},
        {"fees_getFeeStructures", [](fees::FeesService &s, auto onError, auto onList) {
             s.getFeeStructures(onError, [onList](const QList<FeeStructure> &l) { onList(l.size()); });
         }},
        {"fees_getFamilyAccounts", [](fees::FeesService &s, auto onError, auto onList) {
             s.getFamilyAccounts(onError, [onList](const Json &l) { onList(qsizetype(l.size())); });
         }},
    };
    // `shown`: the gateway has said the refusal's reason, which the failure carries with it.
    const std::tuple<Json, const char *, bool> replies[] = {
        {Json{{"success", false}, {"desc", "No access"}}, "Error: No access", true},
        {Json{{"success", false}}, "Error: the request was refused", false},
        {Json{{"success", true}, {"data", Json::array()}}, nullptr, false},
    };
    for (const Case &c : cases) {
        for (const auto &[reply, error, shown] : replies) {
            backend.reply(QString::fromLatin1(c.action), reply);
            // A new Failure per pass starts with a null text, which is what the wait below tests
            // for. One kept from the previous reply would end the wait at once.
            fees::FeesService::Failure failure;
            // Being optional, it tells "the success callback did not run" from "it ran with no
            // rows". A plain count starting at 0 could not.
            std::optional<qsizetype> listed;
            fees::FeesService s;
            c.read(s, [&](const fees::FeesService::Failure &e) { failure = e; }, [&](qsizetype n) { listed = n; });
            ASSERT_TRUE(testutil::waitUntil([&] { return listed || !failure.text.isNull(); })) << c.action;
            // A null error in the table marks the confirmed empty list. For the refusals the
            // success callback must also have stayed silent, which the check on "listed" adds.
            if (error) {
                EXPECT_EQ(failure.text, error) << c.action << " " << reply.dump();
                EXPECT_EQ(failure.refusalShown, shown) << c.action << " " << reply.dump();
                EXPECT_FALSE(listed) << c.action;
            } else {
                EXPECT_EQ(listed, 0) << c.action;
            }
        }
    }
}

// Whether the gateway has said a write's refusal travels with that failure, not in a flag of the
// whole service: read after the callback, or beside another call's failure, it still holds.
TEST_F(CallbackFeesTest, AWriteFailureSaysWhetherTheGatewayShowedItsReason) {
    const struct {
        QByteArray body;
        // Null where the wording is left open; the loop then compares only the flag.
        const char *text;
        // True only for a reason given in "desc". The same kind of reason in "message" is passed
        // on as text but was not shown, and neither a "desc" of blanks nor a page of HTML counts
        // as shown.
        bool shown;
    } cases[] = {
        {R"({"success":false,"desc":"Locked"})", "Locked", true},
        {R"({"success":false,"message":"Period closed"})", "Period closed", false},
        {R"({"success":false,"desc":"  "})", nullptr, false},
        {"<html>portal</html>", nullptr, false},
    };
    for (const auto &c : cases) {
        // The first character decides the content type, so the HTML body arrives as text/html and
        // the three JSON bodies as application/json.
        backend.replyRaw("fees_deleteDiscount", 200, c.body, c.body.startsWith('{') ? "application/json" : "text/html");
        backend.reply("fees_getDiscounts", Json{{"success", false}, {"desc", "No access"}});
        std::optional<fees::FeesService::Failure> write, read;
        fees::FeesService s;
        s.deleteDiscount(QStringLiteral("3"), [&](const fees::FeesService::Failure &e) { write = e; }, [] {});
        // Started on the same service before the delete has been waited for, so the two calls
        // overlap. A flag kept in the service could then be overwritten by the other call.
        s.getDiscounts([&](const fees::FeesService::Failure &e) { read = e; }, [](const Json &) {});
        ASSERT_TRUE(testutil::waitUntil([&] { return write && read; }));
        if (c.text) {
            EXPECT_EQ(write->text, c.text);
        }
        EXPECT_EQ(write->refusalShown, c.shown) << write->text.toStdString();
        // The read is refused with a "desc" in each pass, so its flag is true even where the
        // write's is false. That contrast is what shows the two are kept apart.
        EXPECT_TRUE(read->refusalShown);
    }
}

TEST_F(CallbackFeesTest, StructuresAreReadAsRecordsAndABadOneIsAFailure) {
    // The row uses loose spellings on purpose: the id as text, an amount with a thousands
    // separator and "TRUE" in capitals. They must give 3, 1500 rand and true, and "frequency" must
    // end up in recurrencePeriod. The stray 5 after it is not a map and is left out, so one record
    // remains.
    backend.reply("fees_getFeeStructures",
                  parseJson(QByteArray(R"({"success":true,"data":[{"fee_structure_id":"3","name":"Tuition","amount":"1,500.00",
                      "frequency":"monthly","is_active":"TRUE"},5]})")));
    QList<FeeStructure> got;
    QString error;
    bool done = false;
    fees::FeesService s;
    s.getFeeStructures([&](const QString &e) { error = e; }, [&](const QList<FeeStructure> &l) {
        got = l;
        done = true;
    });
    ASSERT_TRUE(testutil::waitUntil([&] { return done || !error.isNull(); }));
    // An ASSERT, because the checks below index the first record.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].feeStructureId, 3);
    EXPECT_EQ(got[0].amount, Money::fromRand(1500));
    EXPECT_EQ(got[0].recurrencePeriod, "monthly");
    EXPECT_TRUE(got[0].isActive);

    // A row that is a map but has a number as its name fails the whole read, while an entry that
    // is no map at all was merely skipped above.
    backend.reply("fees_getFeeStructures", parseJson(QByteArray(R"({"success":true,"data":[{"name":5}]})")));
    // Both variables are cleared before the second call. done is still true from the first one, so
    // the wait would end at once and the checks would judge the old result.
    done = false;
    error = QString();
    fees::FeesService s2;
    s2.getFeeStructures([&](const QString &e) { error = e; }, [&](const QList<FeeStructure> &) { done = true; });
    ASSERT_TRUE(testutil::waitUntil([&] { return done || !error.isNull(); }));
    EXPECT_FALSE(done);
    EXPECT_TRUE(error.startsWith("Error: "));
}

// A success callback that throws (a screen reading a row's value as the wrong kind) is the call's
// failure: the error callback hears it once, so the page does not stay loading.
TEST_F(CallbackFeesTest, ASuccessCallbackThatThrowsReachesTheErrorCallback) {
    // Covers two reads, a save and a delete, because their success callbacks take different
    // arguments: JSON, a list of records, or nothing.
    const std::pair<const char *, std::function<void(fees::FeesService &, fees::FeesService::OnError)>> calls[] = {
        {"fees_getDiscounts",
         [](fees::FeesService &s, auto onError) { s.getDiscounts(onError, [](const Json &) { throw std::runtime_error("bad row"); }); }},
        {"fees_getFeeStructures",
         [](fees::FeesService &s, auto onError) {
             s.getFeeStructures(onError, [](const QList<FeeStructure> &) { throw std::runtime_error("bad row"); });
         }},
        {"fees_createFamilyAccount",
         [](fees::FeesService &s, auto onError) {
             // Without a family_id the save goes to fees_createFamilyAccount, which is the action
             // this entry is scripted under.
             s.saveFamilyAccount(Json{{"account_code", "F1"}}, onError, [](const Json &) { throw std::runtime_error("bad row"); });
         }},
        {"fees_deleteDiscount",
         [](fees::FeesService &s, auto onError) { s.deleteDiscount(QStringLiteral("4"), onError, [] { throw std::runtime_error("bad row"); }); }},
    };
    for (const auto &[action, start] : calls) {
        // A list with one empty map is accepted as a success by the four calls, so each gets as
        // far as its throwing callback. The expected text "Error: bad row" proves it, since it can
        // only come from there.
        backend.reply(QString::fromLatin1(action), Json{{"success", true}, {"data", Json::array({Json::object()})}});
        // A list and not a single text, so that a second report would be seen as well.
        QStringList errors;
        fees::FeesService s;
        start(s, [&](const QString &e) { errors << e; });
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty(); })) << action;
        // Waiting for the first error is not enough to rule out a second one. Pending work is
        // given time to finish before the list is compared with exactly one entry.
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(errors, QStringList{QStringLiteral("Error: bad row")}) << action;
    }
}

TEST_F(CallbackFeesTest, NoCallbackRunsOnceTheContextIsGone) {
    backend.reply("fees_getDiscounts", Json{{"success", true}, {"data", Json::array({Json{{"discount_id", 1}}})}});
    // The delay keeps the reply from arriving before the context is deleted a few lines further
    // down.
    backend.delay("fees_getDiscounts", 200);
    int calls = 0;
    {
        auto *context = new QObject;
        fees::FeesService s;
        // Ties the callbacks to this object's lifetime. It has to be set before the call whose
        // callbacks it is meant to cover.
        s.setContext(context);
        // Both callbacks raise the same counter, so reporting an error for the vanished page would
        // be as wrong here as delivering the list.
        s.getDiscounts([&](const QString &) { ++calls; }, [&](const Json &) { ++calls; });
        delete context;
    }
    // Confirms that the request did reach the backend. Otherwise a count of zero could simply mean
    // that the call was never made.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDiscounts") == 1; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(calls, 0);
}

// The school's gateway keys: never held, never sent back, never in the console.
TEST_F(FeesServiceTest, SettingsSecretsAreDroppedEverywhere) {
    // The two values are distinctive so that a plain text search finds them anywhere, whatever
    // field or line they might end up in.
    const Json reply = parseJson(QByteArray(R"({"success":true,"data":{"setting_id":1,"netcash_api_key":"API-SECRET-1",
        "netcash_secret_key":"KEY-SECRET-2","payment_terms":"30 days"}})"));
    backend.reply("fees_getSettings", reply);
    backend.reply("fees_updateSettings", Json{{"success", true}, {"data", Json::object()}});
    // The key is gone from what getSettings returns already, before any model or screen sees the
    // map.
    const Json data = await(fees().getSettings());
    const FeeSettings s = FeeSettings::fromJson(data);
    // The data goes through FeeSettings and back to JSON, so the model is checked too: neither the
    // values nor the field names may come out again.
    const QString written = QString::fromStdString(s.toJson().dump());
    EXPECT_FALSE(written.contains("API-SECRET-1"));
    EXPECT_FALSE(written.contains("KEY-SECRET-2"));
    EXPECT_FALSE(data.contains("netcash_api_key"));
    EXPECT_FALSE(written.contains("netcash_api_key"));
    EXPECT_FALSE(written.contains("netcash_secret_key"));
    // A screen that sends back what it loaded sends no key.
    await(fees().updateSettings(data));
    // The save is given the loaded map itself. Both the parsed fields and the raw body are
    // searched, so a key sent under another name would be found as well.
    const auto r = backend.last("fees_updateSettings");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->hasField("netcash_api_key"));
    EXPECT_FALSE(r->hasField("netcash_secret_key"));
    EXPECT_FALSE(QString::fromUtf8(r->body).contains("API-SECRET-1"));
    EXPECT_FALSE(QString::fromUtf8(r->body).contains("KEY-SECRET-2"));
    // Shows that the update really carried the loaded settings. Without this, a request with no
    // fields would satisfy the checks above.
    EXPECT_EQ(r->field("payment_terms"), "30 days");
    // The console is searched last, after both the load and the save, so the lines written by
    // either call are covered.
    EXPECT_FALSE(consoleHasSecret("API-SECRET-1"));
    EXPECT_FALSE(consoleHasSecret("KEY-SECRET-2"));
}
} // namespace fees_service_test
