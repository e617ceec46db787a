// The accounting service on the wire: the request fields of every operation (school keys first,
// optional keys left out, flags, the fixed limit), what each kind of operation makes of a reply,
// the setup status that never raises, and accounting writes refused offline, never queued.
#include <functional>

#include "backend_test.h"
#include "sent_fields.h"
#include "services/accounting/accounting_service.h"
#include "utils/feature_flags.h"
#include "utils/http_service.h"
#include "utils/offline_write_queue.h"

namespace accounting_service_test {
using testutil::Fields;
using testutil::ownFields;
using testutil::show;
using Start = std::function<QCoro::Task<Json>()>;

// The service is one shared instance, so a test never builds its own. The school in a request
// follows the sign-in in force when the call is made, which lets a test switch schools simply by
// signing in again.
AccountingService &acc() { return AccountingService::instance(); }

// Signs in before each test and turns an operation's result or its AccountingException into one
// string, so that success and failure can sit side by side in the same expected-value tables.
class AccountingServiceTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // This id is the source of every "77" in the expected fields below. Being all digits, it
        // gives the same text for SID and school_id; the selected-school test covers ids where the
        // two differ.
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    }
    // What an operation gives: its value's JSON text, or "raise: " + message.
    std::string outcomeOf(QCoro::Task<Json> task) {
        // An exception raised inside the coroutine comes out where the task is awaited, so the
        // await has to be inside the try. Only AccountingException becomes text; another exception
        // type escapes and fails the test.
        try {
            // The dump is compact and keeps the keys in the order the object holds them, so
            // expected strings must match in key order as well as in content.
            return await(std::move(task)).dump();
        } catch (const AccountingException &e) {
            return "raise: " + e.message().toStdString();
        }
    }
};

// One row of the request table: which call to make and what must then be found on the wire.
struct FieldCase {
    const char *name;
    // Held as a callable, not a started task, so that the request goes out inside the loop, after
    // the recorded requests have been cleared.
    Start start;
    const char *action;
    // An empty list is a real expectation: the request must show no fields of its own. It does not
    // mean the fields go unchecked.
    Fields fields;
};

TEST_F(AccountingServiceTest, RequestFieldsInOrder) {
    // Two edge cases travel in this entry. The empty reference must still be sent as an empty
    // field, while SID 99 must not reach the wire: the signed-in school's 77 stands in its place,
    // and at the front.
    const Json entry = parseJson(QByteArray(
        R"({"entry_date":"2025-03-05","description":"Accrual","reference":"","lines":"[]","auto_post":"0","SID":"99"})"));
    // The values are already strings, and 1500.0 must arrive with its trailing zero, which shows
    // that the caller's text is passed on and not reformatted as a number.
    const Json bank = parseJson(QByteArray(R"({"account_name":"Main","is_primary":"1","opening_balance":"1500.0"})"));
    // Unlike the account and entry maps, whose keys become separate fields, a setup step is sent
    // as a single data field holding this object's JSON text, with the boolean left unquoted.
    const Json step = parseJson(QByteArray(R"({"vat_registered":true,"vat_number":"4123"})"));
    // Rows that share an action differ in their optional arguments: a null Json or nullopt must
    // leave its key out altogether, not send it empty. Flags travel as 1 or 0, so include_zero
    // false is sent as 0. Money loses its trailing zero: 50050 cents goes out as 500.5.
    const FieldCase cases[] = {
        {"accounts", [] { return acc().getChartOfAccounts(); }, "acc_getAccounts", {{"SID", "77"}, {"school_id", "77"}}},
        {"types", [] { return acc().getAccountTypes(); }, "acc_getAccountTypes", {}},
        {"template", [] { return acc().getChartTemplate(); }, "acc_getSchoolTemplate", {}},
        {"create account", [bank] { return acc().createAccount(bank); }, "acc_createAccount",
         {{"SID", "77"}, {"school_id", "77"}, {"account_name", "Main"}, {"is_primary", "1"}, {"opening_balance", "1500.0"}}},
        {"update account", [bank] { return acc().updateAccount(bank); }, "acc_updateAccount",
         {{"SID", "77"}, {"school_id", "77"}, {"account_name", "Main"}, {"is_primary", "1"}, {"opening_balance", "1500.0"}}},
        {"journals all", [] { return acc().getJournalEntries(); }, "acc_getJournalEntries",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"journals draft", [] { return acc().getJournalEntries(QStringLiteral("draft")); }, "acc_getJournalEntries",
         {{"SID", "77"}, {"school_id", "77"}, {"status", "draft"}}},
        {"lines", [] { return acc().getJournalLines(12); }, "acc_getJournalLines",
         {{"SID", "77"}, {"school_id", "77"}, {"journal_entry_id", "12"}}},
        {"post", [] { return acc().postJournalEntry(12); }, "acc_postJournalEntry",
         {{"SID", "77"}, {"school_id", "77"}, {"journal_entry_id", "12"}}},
        {"create entry (caller's SID dropped)", [entry] { return acc().createJournalEntry(entry); },
         "acc_createJournalEntry",
         {{"SID", "77"}, {"school_id", "77"}, {"entry_date", "2025-03-05"}, {"description", "Accrual"},
          {"reference", ""}, {"lines", "[]"}, {"auto_post", "0"}}},
        {"gl bare", [] { return acc().getGLTransactions(Json(), std::nullopt, 50, 0, std::nullopt); },
         "acc_getGLTransactions", {{"SID", "77"}, {"school_id", "77"}, {"limit", "50"}, {"offset", "0"}}},
        {"gl full",
         [] { return acc().getGLTransactions(Json(12), QStringLiteral("2025-01-01"), 25, 50, QStringLiteral("2025-01-31")); },
         "acc_getGLTransactions",
         {{"SID", "77"}, {"school_id", "77"}, {"account_id", "12"}, {"from_date", "2025-01-01"},
          {"to_date", "2025-01-31"}, {"limit", "25"}, {"offset", "50"}}},
        {"bank accounts", [] { return acc().getBankAccounts(); }, "acc_getBankAccounts",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"create bank", [bank] { return acc().createBankAccount(bank); }, "acc_createBankAccount",
         {{"SID", "77"}, {"school_id", "77"}, {"account_name", "Main"}, {"is_primary", "1"}, {"opening_balance", "1500.0"}}},
        {"update bank", [bank] { return acc().updateBankAccount(bank); }, "acc_updateBankAccount",
         {{"SID", "77"}, {"school_id", "77"}, {"account_name", "Main"}, {"is_primary", "1"}, {"opening_balance", "1500.0"}}},
        {"bank txns bare",
         [] { return acc().getBankTransactions(3, std::nullopt, 100, QStringLiteral("unreconciled"), std::nullopt); },
         "acc_getBankTransactions",
         {{"SID", "77"}, {"school_id", "77"}, {"bank_account_id", "3"}, {"status", "unreconciled"}, {"limit", "50"},
          {"offset", "100"}}},
        {"bank txns dates",
         [] {
             // The page size is not an argument here: limit is 50 whatever the caller passes. The
             // argument order also differs from the wire order, with the start date second and the
             // end date last in the call, but both dates after offset in the request.
             return acc().getBankTransactions(3, QStringLiteral("2025-01-01"), 0, QStringLiteral("all"),
                                              QStringLiteral("2025-03-31"));
         },
         "acc_getBankTransactions",
         {{"SID", "77"}, {"school_id", "77"}, {"bank_account_id", "3"}, {"status", "all"}, {"limit", "50"},
          {"offset", "0"}, {"from_date", "2025-01-01"}, {"to_date", "2025-03-31"}}},
        {"summary", [] { return acc().getReconciliationSummary(3); }, "acc_getReconciliationSummary",
         {{"SID", "77"}, {"school_id", "77"}, {"bank_account_id", "3"}}},
        {"reconcile", [] { return acc().reconcileTransaction(QStringLiteral("manual_reconcile"), 44); },
         "acc_reconcileTransaction",
         {{"SID", "77"}, {"school_id", "77"}, {"bank_transaction_id", "44"}, {"action", "manual_reconcile"}}},
        {"stats", [] { return acc().getDashboardStats(); }, "acc_getDashboardStats", {{"SID", "77"}, {"school_id", "77"}}},
        {"vat", [] { return acc().getVatReport(QStringLiteral("2025-01-01"), QStringLiteral("2025-02-28")); },
         "acc_getVatReport", {{"SID", "77"}, {"school_id", "77"}, {"from_date", "2025-01-01"}, {"to_date", "2025-02-28"}}},
        {"trial balance", [] { return acc().getTrialBalance(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"), false); },
         "acc_getTrialBalance",
         {{"SID", "77"}, {"school_id", "77"}, {"from_date", "2025-01-01"}, {"to_date", "2025-12-31"}, {"include_zero", "0"}}},
        {"trial balance zero", [] { return acc().getTrialBalance(QStringLiteral("a"), QStringLiteral("b"), true); },
         "acc_getTrialBalance",
         {{"SID", "77"}, {"school_id", "77"}, {"from_date", "a"}, {"to_date", "b"}, {"include_zero", "1"}}},
        {"income", [] { return acc().getIncomeStatement(QStringLiteral("2025-01-01"), QStringLiteral("2025-06-30")); },
         "acc_getIncomeStatement",
         {{"SID", "77"}, {"school_id", "77"}, {"from_date", "2025-01-01"}, {"to_date", "2025-06-30"}}},
        {"balance sheet", [] { return acc().getBalanceSheet(QStringLiteral("2025-06-30")); }, "acc_getBalanceSheet",
         {{"SID", "77"}, {"school_id", "77"}, {"as_at_date", "2025-06-30"}}},
        {"year end status", [] { return acc().getYearEndStatus(); }, "acc_getYearEndStatus",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"year end", [] { return acc().runYearEnd(2025, true); }, "acc_runYearEnd",
         {{"SID", "77"}, {"school_id", "77"}, {"financial_year_id", "2025"}, {"force", "1"}}},
        {"debtors", [] { return acc().getDebtorsDashboard(); }, "acc_getDebtorsDashboard",
         {{"SID", "77"}, {"school_id", "77"}}},
        {"age bare", [] { return acc().getAgeAnalysis(QStringLiteral("2025-06-30"), Json(), std::nullopt); },
         "acc_getAgeAnalysis", {{"SID", "77"}, {"school_id", "77"}, {"as_at_date", "2025-06-30"}}},
        {"age full",
         [] { return acc().getAgeAnalysis(QStringLiteral("2025-06-30"), Json("Grade 4"), Money::fromCents(50050)); },
         "acc_getAgeAnalysis",
         {{"SID", "77"}, {"school_id", "77"}, {"as_at_date", "2025-06-30"}, {"grade_filter", "Grade 4"},
          {"min_balance", "500.5"}}},
        {"setup status", [] { return acc().getSetupStatus(); }, "acc_getSetupStatus", {{"SID", "77"}, {"school_id", "77"}}},
        {"save step", [step] { return acc().saveSetupStep(step, 1); }, "acc_saveSetupStep",
         {{"SID", "77"}, {"school_id", "77"}, {"step", "1"}, {"data", R"({"vat_registered":true,"vat_number":"4123"})"}}},
        {"complete", [] { return acc().completeSetup(); }, "acc_completeSetup", {{"SID", "77"}, {"school_id", "77"}}},
        {"apply template", [] { return acc().applyChartTemplate(); }, "acc_applyChartTemplate",
         {{"SID", "77"}, {"school_id", "77"}}},
    };
    // One reply serves every row, because this test looks at requests only. What operations make
    // of different replies is covered by the reply shape test.
    backend.setDefaultReply(StandInReply::json(Json{{"success", true}, {"data", Json::array()}}));
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows use the same action, such as the two journal reads. Without clearing, a
        // call that sent nothing could be matched against the request of the row before it.
        backend.clearRequests();
        // An operation may reject the generic reply, and that must not end the loop: by then its
        // request has been recorded, which is all that is checked.
        try {
            await(c.start());
        } catch (const std::exception &) {
        }
        const auto r = backend.last(QString::fromLatin1(c.action));
        // The request is dereferenced below, so a missing one has to stop here. The assertion
        // leaves the whole test, which means later rows are not run after such a failure.
        ASSERT_TRUE(r.has_value());
        // The whole field list is compared as text, so an unexpected extra field fails just as a
        // missing one does, and the failure message shows both lists.
        EXPECT_EQ(show(ownFields(*r)), show(c.fields));
        EXPECT_EQ(r->method, QStringLiteral("POST"));
    }
    // The two reads without keys of their own carry the gateway's school fields.
    backend.clearRequests();
    // In the table these reads have an empty list of own fields, so the school keys are looked up
    // by name on the recorded request instead.
    await(acc().getAccountTypes());
    EXPECT_EQ(backend.last("acc_getAccountTypes")->field("SID"), "77");
    EXPECT_EQ(backend.last("acc_getAccountTypes")->field("school_id"), "77");
}

TEST_F(AccountingServiceTest, SchoolKeysFromTheSelectedSchool) {
    backend.setDefaultReply(StandInReply::json(Json{{"success", true}}));
    // SID carries the id as it stands, while school_id must be a whole number or 0. For 12a3 the
    // leading digits are not salvaged, giving SID 12a3 with school_id 0; an empty id gives an
    // empty SID and again 0.
    const std::pair<QString, Fields> cases[] = {
        {QStringLiteral("123"), {{"SID", "123"}, {"school_id", "123"}}},
        {QStringLiteral("12a3"), {{"SID", "12a3"}, {"school_id", "0"}}}, // not school 123
        {QString(), {{"SID", ""}, {"school_id", "0"}}},
    };
    for (const auto &[sid, fields] : cases) {
        // Replaces the sign-in made during set-up, so the next call has to pick up the new school.
        signIn(QString::fromLatin1(kToken), sid);
        backend.clearRequests();
        await(acc().getDashboardStats());
        EXPECT_EQ(show(ownFields(*backend.last("acc_getDashboardStats"))), show(fields));
    }
}

// One reply and what four operations make of it, each standing for a different way of reading a
// reply. Expected texts are in the form outcomeOf gives, so a raise is written as its message with
// the prefix.
struct ShapeCase {
    const char *name;
    // Called once per action, so that the same reply is set up for each of the four endpoints.
    std::function<void(StandInBackend &, const QString &)> script;
    std::string map, list, gl, bankAccounts;
};

TEST_F(AccountingServiceTest, ReplyShapes) {
    // The returned lambda keeps only the pointer, so the text must outlive the table; string
    // literals do.
    const auto json = [](const char *text) {
        return [text](StandInBackend &b, const QString &a) { b.reply(a, parseJson(QByteArray(text))); };
    };
    // A list read treats missing data as an empty list but raises when data is present and is not
    // a list. The map read hands back the whole object, whatever data holds, and needs success. On
    // a refusal it raises the format message, while the other three raise their own failure text;
    // the server's desc appears in none of them. A bare list suits both list reads, is rejected as
    // a map, and gives the transactions read an empty page with total 0.
    const ShapeCase cases[] = {
        {"success with data list", json(R"({"success":true,"data":[{"id":1}]})"),
         R"({"success":true,"data":[{"id":1}]})", R"([{"id":1}])", R"({"success":true,"data":[{"id":1}]})",
         R"([{"id":1}])"},
        // Data of another kind is no list: the pages would read an empty one as "none".
        {"data a map", json(R"({"success":true,"data":{"id":1}})"), R"({"success":true,"data":{"id":1}})",
         "raise: Invalid response format", R"({"success":true,"data":{"id":1}})", "raise: Invalid response format"},
        {"data a text", json(R"({"success":true,"data":"OK"})"), R"({"success":true,"data":"OK"})", "raise: Invalid response format",
         R"({"success":true,"data":"OK"})", "raise: Invalid response format"},
        {"no data", json(R"({"success":true})"), R"({"success":true})", "[]", R"({"success":true})", "[]"},
        // A refused list is no list: the pages would read an empty one as "none".
        {"refused", json(R"({"success":false,"desc":"No access"})"), "raise: Invalid response format",
         "raise: Failed to load chart of accounts", "raise: Failed to load GL transactions", "raise: Failed to load bank accounts"},
        {"bare list", json(R"([{"id":2}])"), "raise: Invalid response format", R"([{"id":2}])", R"({"transactions":[],"total":0})",
         R"([{"id":2}])"},
        {"http 500", [](StandInBackend &b, const QString &a) { b.replyRaw(a, 500, "boom", "text/plain"); },
         "raise: Failed to load dashboard stats", "raise: Failed to load chart of accounts",
         "raise: Failed to load GL transactions", "raise: Failed to load bank accounts"},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset backend, so a reply set for the previous case cannot
        // answer this one.
        backend.reset();
        for (const char *a : {"acc_getDashboardStats", "acc_getAccounts", "acc_getGLTransactions", "acc_getBankAccounts"})
            c.script(backend, QString::fromLatin1(a));
        EXPECT_EQ(outcomeOf(acc().getDashboardStats()), c.map);
        EXPECT_EQ(outcomeOf(acc().getChartOfAccounts()), c.list);
        EXPECT_EQ(outcomeOf(acc().getGLTransactions(Json(), std::nullopt, 50, 0, std::nullopt)), c.gl);
        EXPECT_EQ(outcomeOf(acc().getBankAccounts()), c.bankAccounts);
    }
}

// A long list (or map) read was copied whole out of its reply on the window's thread. Each shape
// hands the reply's own value on: the result holds the very items the reply held.
TEST_F(AccountingServiceTest, AReplysValueIsHandedOnNotCopied) {
    namespace d = accounting_service_detail;
    // Ids run from 1 to 5000, so the last row is named Account 5000, which is checked at the end
    // to show that the list arrived complete.
    Json rows = Json::array();
    for (int i = 0; i < 5000; ++i)
        rows.push_back(Json{{"id", i + 1}, {"name", "Account " + std::to_string(i + 1)}});
    struct Case {
        const char *name;
        d::Shape shape;
        Json value;
        // Must return a reference into its argument, since the test compares addresses. A copy
        // would have an address of its own and prove nothing.
        std::function<const Json &(const Json &)> items; // where the list sits in the value or the result
    };
    // The return type is spelled out on these lambdas because a deduced one would drop the
    // reference and return a copy.
    const auto whole = [](const Json &v) -> const Json & { return v; };
    const auto data = [](const Json &v) -> const Json & { return v["data"]; };
    const auto transactions = [](const Json &v) -> const Json & { return v["transactions"]; };
    const Case cases[] = {
        {"list", d::Shape::List, rows, whole},
        {"map", d::Shape::Map, Json{{"success", true}, {"data", rows}}, data},
        {"transactions", d::Shape::Transactions, Json{{"transactions", rows}, {"total", 5000}}, transactions},
        {"bank accounts in data", d::Shape::BankAccounts, Json{{"success", true}, {"data", rows}}, data},
        {"bank accounts as a list", d::Shape::BankAccounts, rows, whole},
    };
    // Moving a Json array hands over its storage, so the items keep their addresses; copying
    // allocates new ones. Comparing the address of the first item before and after therefore tells
    // the two apart.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GatewayReply reply;
        reply.kind = GatewayReply::Kind::Confirmed;
        reply.value = c.value;
        // Taken after the case's value was copied into the reply, as that copy is the one to be
        // handed on, and before the call, which may leave the reply's value moved from.
        const Json *first = &c.items(reply.value).front();
        // Bank accounts wrapped in an object come back as the bare list, unlike a map, which comes
        // back whole. This too is worked out before the call, while the reply still holds its
        // value.
        const bool fromData = c.shape == d::Shape::BankAccounts && reply.value.is_object();
        std::variant<Json, QString> result = d::outcome({"acc_test", "Failed", c.shape, nullptr}, reply);
        ASSERT_TRUE(std::holds_alternative<Json>(result));
        // With the wrapper gone, the result itself is the list; looking for data inside it would
        // be wrong. Other cases find the list in the same place as in the reply.
        const Json &list = fromData ? std::get<Json>(result) : c.items(std::get<Json>(result));
        // Stops before front and back are used, which are undefined on an empty array.
        ASSERT_EQ(list.size(), 5000u);
        EXPECT_EQ(&list.front(), first) << "the reply's items were copied";
        EXPECT_EQ(list.back()["name"], "Account 5000");
    }
}

TEST_F(AccountingServiceTest, SetupStatusNeverRaises) {
    // A successful reply is passed through unchanged, with no defaults added to it.
    backend.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", true}});
    EXPECT_EQ(outcomeOf(acc().getSetupStatus()), R"({"success":true,"setup_completed":true})");
    // A refusal is reported as a setup that has not begun: success is true, step 0 and a null
    // start time, with no sign of the server's text.
    backend.reply("acc_getSetupStatus", Json{{"success", false}, {"desc", "No"}});
    EXPECT_EQ(outcomeOf(acc().getSetupStatus()),
              R"({"success":true,"setup_completed":false,"setup_step_completed":0,"setup_started_at":null})");
    // A failed request differs from a refusal: success is false and an error text takes the place
    // of the start time, so a caller can tell "not set up" from "could not find out".
    backend.replyRaw("acc_getSetupStatus", 500, "down", "text/plain");
    EXPECT_EQ(outcomeOf(acc().getSetupStatus()),
              R"({"success":false,"setup_completed":false,"setup_step_completed":0,"error":"Exception: Failed to get setup status"})");
    // As nothing is raised, the console line is the only other trace of the failure. Exception
    // appears twice because the logged error text already begins with that word.
    EXPECT_TRUE(consoleHas("Accounting_getSetupStatus: Exception: Exception: Failed to get setup status"));
}

TEST_F(AccountingServiceTest, RaisedErrorsOfTheReportHalfAreLogged) {
    // A failed request raises the operation's own text. The logged form has the Exception prefix,
    // which the raised message lacks.
    backend.replyRaw("acc_getTrialBalance", 500, "boom", "text/plain");
    EXPECT_EQ(outcomeOf(acc().getTrialBalance("a", "b", false)), "raise: Failed to generate trial balance");
    EXPECT_TRUE(consoleHas("Accounting_getTrialBalance: Exception: Exception: Failed to generate trial balance"));
    // With a refusal the exception says only that the format is invalid, so the server's reason
    // has to reach the user by another way, the toast.
    backend.reply("acc_getYearEndStatus", Json{{"success", false}, {"desc", "Closed"}});
    EXPECT_EQ(outcomeOf(acc().getYearEndStatus()), "raise: Invalid response format");
    // The toasts are joined into one string so that the reason is found whichever toast carries
    // it.
    EXPECT_TRUE(toastTexts().join("|").contains("Closed"));
}

// Every accounting write, refused offline with the gateway's financial text and never queued.
const char *const kAccountingWrites[] = {
    "acc_createJournalEntry", "acc_postJournalEntry", "acc_createAccount",    "acc_updateAccount",
    "acc_createBankAccount",  "acc_updateBankAccount", "acc_reconcileTransaction", "acc_saveSetupStep",
    "acc_completeSetup",      "acc_applyChartTemplate", "acc_runYearEnd",
};

TEST_F(AccountingServiceTest, WritesAreRefusedOfflineAndNeverQueued) {
    // Every feature flag reads true here, so the refusal is shown to hold with all of them on.
    FeatureFlags::setReader([](const QString &) { return true; });
    setOnline(false);
    // Only names in the list above are covered, so a new accounting write needs an entry there as
    // well as in the check for financial endpoints.
    for (const char *a : kAccountingWrites) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(IOfflineWriteQueue::isFinancialEndpoint(QString::fromLatin1(a)));
        // Sent directly, without the service, because the service replaces the gateway's text with
        // its own. The Failed kind and the offline text can be seen only on the reply itself.
        const GatewayReply r = send(AccountingService::schoolFields(), QString::fromLatin1(a));
        EXPECT_EQ(r.kind, GatewayReply::Kind::Failed);
        EXPECT_EQ(r.error, HttpService::kOfflineFinancialText);
    }
    // Through the service: the operation's own failure text, nothing sent.
    EXPECT_EQ(outcomeOf(acc().createJournalEntry(Json{{"description", "x"}})), "raise: Failed to create journal entry");
    EXPECT_EQ(outcomeOf(acc().createAccount(Json{{"account_code", "1000"}})), "raise: Failed to create account");
    // The ledger and bank-line reads are refused too; other reads go out and fail there.
    EXPECT_EQ(outcomeOf(acc().getGLTransactions(Json(), std::nullopt, 50, 0, std::nullopt)),
              "raise: Failed to load GL transactions");
    // Counts over the whole test: neither the direct sends, nor the two writes through the
    // service, nor the ledger read may have reached the backend.
    EXPECT_EQ(backend.requests().size(), 0);
    // These reads are only checked by name and not sent. Were one classed as financial, it would
    // be refused offline along with the writes.
    for (const char *read : {"acc_getAccounts", "acc_getJournalEntries", "acc_getDashboardStats"})
        EXPECT_FALSE(IOfflineWriteQueue::isFinancialEndpoint(QString::fromLatin1(read))) << read;
}
} // namespace accounting_service_test
