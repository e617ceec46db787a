// The four accounting controllers and the setup status: what each load takes from a reply and
// what it keeps on a bad one, the writes' results and reloads, and their sharing for the run.
#include <functional>

#include "backend_test.h"
#include "controllers/accounting/accounting_banking_controller.h"
#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/accounting_debtors_controller.h"
#include "controllers/accounting/accounting_reports_controller.h"
#include "controllers/accounting/accounting_setup_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"

namespace accounting_controllers_test {
Json js(const char *text) { return parseJson(QByteArray(text)); }

// Signs a user in before each test, so the controllers' calls go out with a token and school 77
// selected. The school switch fixture further down builds on this one and then selects its own
// school.
class AccountingControllersTest : public BackendTest {
protected:
    // The base set-up comes first, so that signIn works on a fixture that is already prepared.
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    }
};

// Runs the same post twice on one controller, first with an unconfirmed reply and then with a
// confirmed one, so the count of journal reads shows which of the two led to the reload.
TEST_F(AccountingControllersTest, PostCountsOnlyATrueSuccessAndReloadsAllStatuses) {
    AccountingController c;
    // Set before the first post, so a reload made too early would be answered and counted instead
    // of going unnoticed.
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"status":"posted"}]})"));
    // The text "true" does not confirm a write; the boolean does. This is stricter than the setup
    // status further down, where "true" as text counts as completed.
    backend.reply("acc_postJournalEntry", js(R"({"success":"true"})"));
    EXPECT_FALSE(await(c.postJournalEntry(1)));
    EXPECT_EQ(backend.count("acc_getJournalEntries"), 0);
    EXPECT_FALSE(c.isLoading.get());
    backend.reply("acc_postJournalEntry", js(R"({"success":true})"));
    EXPECT_TRUE(await(c.postJournalEntry(1)));
    // An ASSERT, because the next line dereferences the last request and needs one to have been
    // made.
    ASSERT_EQ(backend.count("acc_getJournalEntries"), 1);
    // A reload without a status field asks for every status. With a filter such as draft, the
    // entry that has just become posted would drop out of the list.
    EXPECT_FALSE(backend.last("acc_getJournalEntries")->hasField("status"));
    EXPECT_EQ(c.journalEntries.get().dump(), R"([{"id":1,"status":"posted"}])");
    EXPECT_FALSE(c.isLoading.get());
}

// Each account write is tried twice, refused and then confirmed. The list is read again only after
// the confirmed one, and the busy flag is down after both.
TEST_F(AccountingControllersTest, AccountWritesReloadOnlyAfterAConfirmedReply) {
    AccountingController books;
    AccountingBankingController banking;
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":4,"account_name":"Cash"}]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":1,"account_name":"Main"}]})"));
    // The write and the flag are held as functions, so each row runs when the loop reaches it and
    // the flag is read after the write. The write's answer is reduced to a bool here; the next
    // test looks at it in full.
    struct Case {
        const char *path, *reload;
        std::function<bool()> write;
        std::function<bool()> loading;
    };
    // The lambdas capture the two controllers by reference, so the rows share them and their state
    // carries over from one row to the next.
    const Case cases[] = {
        {"acc_createAccount", "acc_getAccounts", [&] { return await(books.createAccount(Json{{"account_name", "Cash"}})); },
         [&] { return books.isLoading.get(); }},
        {"acc_updateAccount", "acc_getAccounts", [&] { return await(books.updateAccount(Json{{"id", 4}})); },
         [&] { return books.isLoading.get(); }},
        {"acc_createBankAccount", "acc_getBankAccounts",
         [&] { return await(banking.createBankAccountRecord(Json{{"account_name", "Main"}})); },
         [&] { return banking.isLoading.get(); }},
        {"acc_updateBankAccount", "acc_getBankAccounts", [&] { return await(banking.updateBankAccountRecord(Json{{"id", 1}})); },
         [&] { return banking.isLoading.get(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Counted afresh for each row because two rows share one reload action. For
        // acc_getAccounts the create row goes from 0 to 1, and the update row then starts at 1 and
        // ends at 2.
        const int reloads = backend.count(c.reload);
        backend.reply(c.path, js(R"({"success":false,"desc":"Refused"})"));
        EXPECT_FALSE(c.write());
        EXPECT_EQ(backend.count(c.reload), reloads);
        EXPECT_FALSE(c.loading());
        // The confirmation holds a bare id and no account name. The rows checked after the loop
        // therefore come from the reload, not from this reply.
        backend.reply(c.path, js(R"({"success":true,"data":{"id":4}})"));
        EXPECT_TRUE(c.write());
        EXPECT_EQ(backend.count(c.reload), reloads + 1);
        EXPECT_FALSE(c.loading());
    }
    // Each list was read twice with a one-row reply and still holds one row: a reload replaces the
    // list and does not append to it.
    EXPECT_EQ(books.accounts.get().size(), 1u);
    EXPECT_EQ(banking.bankAccountList.get().size(), 1u);
}

// A write whose connection closed after the request went out may have been done: it answers
// "unknown" (a plain failure would invite the same entry or account a second time) and reads the
// list again, so the page shows what the backend holds. A refusal stays a plain failure.
TEST_F(AccountingControllersTest, AWriteWithNoReplyMayHaveBeenDoneAndIsReadBack) {
    AccountingController books;
    AccountingBankingController banking;
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    using Write = std::function<AccountingReplies::WriteAnswer()>;
    // Keeps the whole WriteAnswer instead of a bool. A refusal and a lost connection both have ok
    // false, and outcomeUnknown is what tells them apart.
    struct Case {
        const char *action, *reload;
        Write write;
    };
    // Covers the writes of both controllers, each paired with the list it has to read back. What
    // createJournalEntry answers is converted to a WriteAnswer by the function's return type.
    const Case cases[] = {
        {"acc_postJournalEntry", "acc_getJournalEntries", [&] { return await(books.postJournalEntry(4)); }},
        {"acc_createJournalEntry", "acc_getJournalEntries", [&] { return await(books.createJournalEntry(Json{{"description", "x"}})); }},
        {"acc_createAccount", "acc_getAccounts", [&] { return await(books.createAccount(Json{{"account_name", "Cash"}})); }},
        {"acc_updateAccount", "acc_getAccounts", [&] { return await(books.updateAccount(Json{{"id", 4}})); }},
        {"acc_createBankAccount", "acc_getBankAccounts", [&] { return await(banking.createBankAccountRecord(Json{{"account_name", "Main"}})); }},
        {"acc_updateBankAccount", "acc_getBankAccounts", [&] { return await(banking.updateBankAccountRecord(Json{{"id", 1}})); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        // The refusal goes first, as the contrast: the backend has answered, so the outcome is
        // known and outcomeUnknown stays false.
        backend.reply(k.action, js(R"({"success":false,"desc":"Refused"})"));
        const AccountingReplies::WriteAnswer refused = k.write();
        EXPECT_FALSE(refused.ok);
        EXPECT_FALSE(refused.outcomeUnknown);
        // Taken after the refused write and before the dropped one, so the one extra read expected
        // below belongs to the lost connection alone.
        const int reads = backend.count(k.reload);
        backend.dropConnection(k.action);
        const AccountingReplies::WriteAnswer unknown = k.write();
        // A caller that tests nothing but ok takes this for a failure. It has to look at
        // outcomeUnknown before it offers to send the write again.
        EXPECT_FALSE(unknown.ok);
        EXPECT_TRUE(unknown.outcomeUnknown);
        EXPECT_EQ(backend.count(k.reload), reads + 1);
        // Both flags are checked in each row, whichever controller did the write, so a flag left
        // up by an earlier row shows as well.
        EXPECT_FALSE(books.isLoading.get());
        EXPECT_FALSE(banking.isLoading.get());
    }
}

// Separates whether the entry was created from what is known about it. The result tests true for
// any confirmed reply, and its data holds the record when the reply carries one as an object.
TEST_F(AccountingControllersTest, CreateAnswersTheNewEntryOnceConfirmed) {
    // Confirmed without the record is still created (an empty map): reported as failed, it would
    // be typed again and sent twice.
    AccountingController c;
    // A confirmed create reads the journal again, so that read needs an answer too.
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    // Pairs each reply with the expected record. Missing data and data that is a list, [1], both
    // give {}, while the refusal gives "none", a word used by this test alone to mark a false
    // result.
    const std::pair<const char *, std::string> cases[] = {
        {R"({"success":true,"data":{"id":9,"entry_number":"JE-000009"}})", R"({"id":9,"entry_number":"JE-000009"})"},
        {R"({"success":true})", "{}"},
        {R"({"success":true,"data":[1]})", "{}"},
        {R"({"success":false,"desc":"Unbalanced"})", "none"},
    };
    for (const auto &[reply, expected] : cases) {
        SCOPED_TRACE(reply);
        backend.reply("acc_createJournalEntry", js(reply));
        const auto got = await(c.createJournalEntry(Json{{"description", "x"}}));
        // The truth test comes before the dump, because an empty record is still a success: {}
        // must not be mistaken for the refused case.
        EXPECT_EQ(got ? got.data.dump() : std::string("none"), expected);
        EXPECT_FALSE(c.isLoading.get());
    }
}

// The ledger reply has its rows and total beside "success", unlike bank transactions, which have
// them inside "data". Rows and total are taken together or not at all.
TEST_F(AccountingControllersTest, GlTransactionsFromTheTopLevelOnly) {
    AccountingController c;
    // The rows run in order against one controller, so rows and total give what is held after that
    // reply, not just what the reply contains. Reordering them changes the expected values: the
    // second row expects id 1 and 101 because the first one left them there.
    struct Case {
        const char *reply;
        std::string rows;
        qint64 total;
    } cases[] = {
        {R"({"success":true,"transactions":[{"id":1}],"total":101})", R"([{"id":1}])", 101},
        {R"({"success":true,"data":{"transactions":[{"id":2}],"total":5}})", R"([{"id":1}])", 101}, // kept
        {R"({"success":true,"transactions":[{"id":3}]})", R"([{"id":3}])", 0},
        {R"({"success":true,"transactions":[{"id":4}],"total":"7"})", R"([{"id":3}])", 0}, // bad total: all kept
        {R"({"success":true,"transactions":[{"id":5},3],"total":2})", R"([{"id":3}])", 0},  // bad row: all kept
        {R"({"success":false})", R"([{"id":3}])", 0}, // a refusal is no reply: kept, not read as no lines
    };
    // Following the total: 101 is read, then kept when the lines sit under "data". The third reply
    // has no total and sets it to 0 along with its own row. The text "7", the row that is a plain
    // 3 and the refusal then all leave id 3 and 0 in place.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reply);
        backend.reply("acc_getGLTransactions", js(k.reply));
        await(c.loadGLTransactions(Json(), std::nullopt, 50, 0, std::nullopt));
        EXPECT_EQ(c.glTransactions.get().dump(), k.rows);
        EXPECT_EQ(c.glTotal.get(), k.total);
        EXPECT_FALSE(c.isLoading.get());
    }
}

// Fills the chart and the account types, makes both reads fail, and checks that the earlier rows
// are still there. Account types also have their own failure flag, separate from the busy flag.
TEST_F(AccountingControllersTest, FailedLoadsKeepWhatTheyHeld) {
    AccountingController c;
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":1,"account_code":"1000"}]})"));
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[{"id":1,"name":"Asset"}]})"));
    await(c.loadChartOfAccounts());
    EXPECT_TRUE(await(c.loadAccountTypes()));
    // Checked while the load has succeeded, so that the true further down is a change made by the
    // failed load and not the starting value.
    EXPECT_FALSE(c.accountTypesFailed.get());
    // From here both reads get a status 500 with a plain text body, which is no JSON reply at all.
    backend.replyRaw("acc_getAccounts", 500, "down", "text/plain");
    backend.replyRaw("acc_getAccountTypes", 500, "down", "text/plain");
    await(c.loadChartOfAccounts());
    // Connected after the chart load above, since that load may raise and lower the flag itself.
    // The list records each change from here on, so even a short flicker during the account types
    // load would be caught.
    QList<bool> busy;
    QObject::connect(&c.isLoading, &Notifier::changed, &c, [&] { busy << c.isLoading.get(); });
    EXPECT_FALSE(await(c.loadAccountTypes()));
    // With the old types still in place, the list alone cannot show that the last load failed;
    // this flag does.
    EXPECT_TRUE(c.accountTypesFailed.get());
    EXPECT_TRUE(busy.isEmpty()); // account types never touch the busy flag
    EXPECT_EQ(c.accounts.get().dump(), R"([{"id":1,"account_code":"1000"}])");
    EXPECT_EQ(c.accountTypes.get().dump(), R"([{"id":1,"name":"Asset"}])");
    EXPECT_TRUE(consoleHas("AccountingController: Error loading account types: Exception: Failed to load account types"));
    // Lines of an entry that cannot be loaded: an empty list.
    backend.replyRaw("acc_getJournalLines", 500, "down", "text/plain");
    // This call hands its result back instead of storing it in a field, so a failure reaches the
    // caller as an ordinary empty list.
    EXPECT_EQ(await(c.getJournalLines(3)).dump(), "[]");
}

// Every load that fails says so on the console twice: the service names its operation, the
// controller what it was loading; the fields keep what they held.
TEST_F(AccountingControllersTest, EveryFailedLoadLeavesItsLines) {
    AccountingReportsController reports;
    AccountingController books;
    AccountingBankingController banking;
    AccountingDebtorsController debtors;
    // The action sent to the backend and the operation named on the console are separate because
    // they can differ: acc_getAccounts is reported as getChartOfAccounts.
    struct Case {
        const char *action;
        std::function<QCoro::Task<bool>()> load;
        const char *operation;
        const char *failure;
        const char *controllerLine;
    };
    const Case cases[] = {
        {"acc_getDashboardStats", [&] { return reports.loadDashboardStats(); }, "getDashboardStats",
         "Failed to load dashboard stats", "AccountingReportsController: Error loading dashboard stats: "},
        {"acc_getVatReport", [&] { return reports.loadVatReport("2025-03-01", "2025-04-30"); }, "getVatReport",
         "Failed to generate VAT report", "AccountingReportsController: Error loading VAT report: "},
        {"acc_getAccounts", [&] { return books.loadChartOfAccounts(); }, "getChartOfAccounts",
         "Failed to load chart of accounts", "AccountingController: Error loading chart of accounts: "},
        {"acc_getJournalEntries", [&] { return books.loadJournalEntries(); }, "getJournalEntries",
         "Failed to load journal entries", "AccountingController: Error loading journal entries: "},
        {"acc_getGLTransactions", [&] { return books.loadGLTransactions(Json(), std::nullopt, 50, 0, std::nullopt); },
         "getGLTransactions", "Failed to load GL transactions", "AccountingController: Error loading GL transactions: "},
        {"acc_getBankAccounts", [&] { return banking.loadBankAccounts(); }, "getBankAccounts", "Failed to load bank accounts",
         "AccountingBankingController: Error loading bank accounts: "},
        {"acc_getAgeAnalysis", [&] { return debtors.loadAgeAnalysis("2025-06-30"); }, "getAgeAnalysis",
         "Failed to generate age analysis", "AccountingDebtorsController: Error loading age analysis: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        backend.replyRaw(c.action, 500, "down", "text/plain");
        EXPECT_FALSE(await(c.load()));
        // The word Exception comes twice in the service's line, since the error text already
        // begins with it: "Accounting_getVatReport: Exception: Exception: Failed to generate VAT
        // report". The controller's line has it once, after its own prefix.
        const QString error = QStringLiteral("Exception: ") + QString::fromLatin1(c.failure);
        EXPECT_TRUE(consoleHas(QStringLiteral("Accounting_") + QString::fromLatin1(c.operation) + QStringLiteral(": Exception: ") + error));
        EXPECT_TRUE(consoleHas(QString::fromLatin1(c.controllerLine) + error));
    }
}

// Goes through the shapes the banking controller reads: rows nested in "data", a bare list, and a
// summary object. It ends with a write whose success is a number.
TEST_F(AccountingControllersTest, BankingReadsInsideData) {
    AccountingBankingController c;
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"transactions":[{"id":8}]}})"));
    await(c.loadBankTransactions(3, std::nullopt, 0, QStringLiteral("unreconciled"), std::nullopt));
    EXPECT_EQ(c.bankTransactions.get().dump(), R"([{"id":8}])");
    // The reply has rows but no total, and that reads as 0 without failing the load. A total that
    // is present but is text, as in the next reply, does fail it.
    EXPECT_EQ(c.transactionsTotal.get(), 0);
    // A total that is no count fails the load: the rows stay with the total they came with.
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"transactions":[{"id":9}],"total":"12"}})"));
    await(c.loadBankTransactions(3, std::nullopt, 0, QStringLiteral("unreconciled"), std::nullopt));
    EXPECT_EQ(c.bankTransactions.get().dump(), R"([{"id":8}])");
    EXPECT_EQ(c.transactionsTotal.get(), 0);
    // A bare array without the success wrapper is accepted as the account list; other tests here
    // send the same list wrapped in "data".
    backend.reply("acc_getBankAccounts", js(R"([{"id":1,"account_name":"Main"}])"));
    await(c.loadBankAccounts());
    EXPECT_EQ(c.bankAccountList.get().dump(), R"([{"id":1,"account_name":"Main"}])");
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"unreconciled_count":2}})"));
    await(c.loadReconciliationSummary(1));
    EXPECT_EQ(c.reconciliationSummary.get().dump(), R"({"unreconciled_count":2})");
    // The number 1 is not a confirmation, just as the text "true" is not one for posting an entry.
    backend.reply("acc_reconcileTransaction", js(R"({"success":1})"));
    EXPECT_FALSE(await(c.reconcileTransaction(QStringLiteral("unmatch"), 8)));
}

// Drops a call's result so that loads and writes with different result types fit one std::function
// type. The task is taken by value: it then lives in this coroutine's own frame and stays alive
// until it has finished, even if the caller's lambda has returned. It is moved into co_await
// because a task cannot be copied.
template <class T>
QCoro::Task<> ended(QCoro::Task<T> call) {
    co_await std::move(call);
}

// Guards against a slow reply for an earlier choice overwriting the data of a later one. Each row
// sends two loads of the same action, lets the second finish first, and then checks what is shown.
TEST_F(AccountingControllersTest, AnOlderChoiceAnsweredLateDoesNotReplaceTheNewerOnesData) {
    // Each load is asked for one status, account or period, then for another (a list read alike
    // twice: a page's first read, then the reload after a write); the first is answered last.
    AccountingController books;
    AccountingBankingController banking;
    AccountingReportsController reports;
    AccountingDebtorsController debtors;
    // Gives the two choices different dates: 1 is 2025-01-01 and 2 is 2025-04-01. The balance
    // sheet and the age analysis use it as their single date, the other reports as the start of a
    // period.
    const auto from = [](int n) { return QString::fromLatin1(n == 1 ? "2025-01-01" : "2025-04-01"); };
    // Where a load fills both rows and sums, shown joins the two dumps. Rows from the newer reply
    // beside totals from the older one would then fail the comparison.
    struct Case {
        const char *action, *older, *newer;
        std::function<QCoro::Task<>(int)> load; // 1: the older choice, 2: the newer
        std::function<std::string()> shown;
        std::string newerShown;
    };
    // acc_getAccounts is listed twice because the books and the banking controller each keep a
    // chart of their own. The plain list loads ignore n: both of their requests are alike, and
    // still the later one must win.
    const Case cases[] = {
        {"acc_getJournalEntries", R"({"success":true,"data":[{"id":1,"status":"draft"}]})",
         R"({"success":true,"data":[{"id":2,"status":"posted"}]})",
         [&](int n) { return ended(books.loadJournalEntries(QString::fromLatin1(n == 1 ? "draft" : "posted"))); },
         [&] { return books.journalEntries.get().dump(); }, R"([{"id":2,"status":"posted"}])"},
        {"acc_getGLTransactions", R"({"success":true,"transactions":[{"id":1}],"total":1})",
         R"({"success":true,"transactions":[{"id":2}],"total":1})",
         [&](int n) { return ended(books.loadGLTransactions(Json(n), std::nullopt, 50, 0, std::nullopt)); },
         [&] { return books.glTransactions.get().dump(); }, R"([{"id":2}])"},
        {"acc_getAccounts", R"({"success":true,"data":[{"id":1}]})", R"({"success":true,"data":[{"id":1},{"id":2}]})",
         [&](int) { return ended(books.loadChartOfAccounts()); }, [&] { return books.accounts.get().dump(); },
         R"([{"id":1},{"id":2}])"},
        {"acc_getBankAccounts", R"({"success":true,"data":[{"id":1}]})", R"({"success":true,"data":[{"id":1},{"id":2}]})",
         [&](int) { return ended(banking.loadBankAccounts()); }, [&] { return banking.bankAccountList.get().dump(); },
         R"([{"id":1},{"id":2}])"},
        {"acc_getAccounts", R"({"success":true,"data":[{"id":1}]})", R"({"success":true,"data":[{"id":1},{"id":2}]})",
         [&](int) { return ended(banking.loadChartOfAccounts()); }, [&] { return banking.chartOfAccounts.get().dump(); },
         R"([{"id":1},{"id":2}])"},
        {"acc_getBankTransactions", R"({"success":true,"data":{"transactions":[{"id":1}]}})",
         R"({"success":true,"data":{"transactions":[{"id":2}]}})",
         [&](int n) { return ended(banking.loadBankTransactions(n, std::nullopt, 0, QStringLiteral("unreconciled"), std::nullopt)); },
         [&] { return banking.bankTransactions.get().dump(); }, R"([{"id":2}])"},
        {"acc_getReconciliationSummary", R"({"success":true,"data":{"id":1}})", R"({"success":true,"data":{"id":2}})",
         [&](int n) { return ended(banking.loadReconciliationSummary(n)); }, [&] { return banking.reconciliationSummary.get().dump(); },
         R"({"id":2})"},
        {"acc_getTrialBalance", R"({"success":true,"data":[{"account_id":1}],"totals":{"total_debit":1}})",
         R"({"success":true,"data":[{"account_id":2}],"totals":{"total_debit":2}})",
         [&](int n) { return ended(reports.loadTrialBalance(from(n), QStringLiteral("2025-06-30"), false)); },
         [&] { return reports.trialBalance.get().dump() + reports.trialBalanceTotals.get().dump(); },
         R"([{"account_id":2}]{"total_debit":2})"},
        {"acc_getIncomeStatement", R"({"success":true,"income":[{"id":1}],"summary":{"net":1}})",
         R"({"success":true,"income":[{"id":2}],"summary":{"net":2}})",
         [&](int n) { return ended(reports.loadIncomeStatement(from(n), QStringLiteral("2025-06-30"))); },
         [&] { return reports.incomeAccounts.get().dump() + reports.incomeStatementSummary.get().dump(); },
         R"([{"id":2}]{"net":2})"},
        {"acc_getBalanceSheet", R"({"success":true,"assets":[{"id":1}]})", R"({"success":true,"assets":[{"id":2}]})",
         [&](int n) { return ended(reports.loadBalanceSheet(from(n))); }, [&] { return reports.assetAccounts.get().dump(); },
         R"([{"id":2}])"},
        {"acc_getVatReport", R"({"success":true,"summary":{"net_vat":1}})", R"({"success":true,"summary":{"net_vat":2}})",
         [&](int n) { return ended(reports.loadVatReport(from(n), QStringLiteral("2025-06-30"))); },
         [&] { return reports.vatSummary.get().dump(); }, R"({"net_vat":2})"},
        {"acc_getAgeAnalysis", R"({"success":true,"data":{"debtors":[{"id":1}],"totals":{"total_balance":1}}})",
         R"({"success":true,"data":{"debtors":[{"id":2}],"totals":{"total_balance":2}}})",
         [&](int n) { return ended(debtors.loadAgeAnalysis(from(n), n == 1 ? Json("R") : Json())); },
         [&] { return debtors.ageAnalysis.get().dump() + debtors.ageTotals.get().dump(); },
         R"([{"id":2}]{"total_balance":2})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // The older reply is held back 400 ms and the newer one is not. The sequence hands them
        // out in the order of the requests, so the first request gets the slow one.
        StandInReply late = StandInReply::json(js(c.older));
        late.delayMs = 400;
        backend.replySequence(c.action, {late, StandInReply::json(js(c.newer))});
        // Measured per row, because acc_getAccounts has already been counted twice by the time its
        // second row begins.
        const int before = backend.count(c.action);
        // A QCoro task starts running when it is called, so this load is under way before anything
        // waits for it.
        auto first = c.load(1);
        // The first request has to be out before the second is made. Otherwise the second could
        // take the delayed reply, and the test would check the wrong order.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == before + 1; }));
        await(c.load(2));
        // Waits for the late reply to come in and be dealt with. Checking before this would pass
        // even if that reply went on to replace the newer data.
        await(std::move(first));
        EXPECT_EQ(c.shown(), c.newerShown);
    }
    // Checked once all overlapping loads have ended: a load that was overtaken must still give up
    // its hold on the busy flag.
    EXPECT_FALSE(books.isLoading.get());
    EXPECT_FALSE(banking.isLoading.get());
    EXPECT_FALSE(reports.isLoading.get());
    EXPECT_FALSE(debtors.isLoading.get());
}

// The flag stands for all calls that raised it, not for the last one to end. Each row overlaps two
// different calls on one controller and reads the flag between their ends.
TEST_F(AccountingControllersTest, TheBusyFlagStaysUpWhileAnotherCallThatRaisedItIsOut) {
    // A slow call is started, then a quick one runs to its end: the flag waits for the slow one.
    AccountingController c;
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getGLTransactions", js(R"({"success":true,"transactions":[],"total":0})"));
    backend.reply("acc_createJournalEntry", js(R"({"success":true,"data":{"id":9}})"));
    backend.reply("acc_updateAccount", js(R"({"success":true})"));
    using Call = std::function<QCoro::Task<>()>;
    // Named once and used in several rows. Wrapping them with ended lets writes and loads share
    // the type Call, as either slow or quick.
    const Call chart = [&] { return ended(c.loadChartOfAccounts()); };
    const Call journal = [&] { return ended(c.loadJournalEntries()); };
    const Call ledger = [&] { return ended(c.loadGLTransactions(Json(), std::nullopt, 50, 0, std::nullopt)); };
    const Call create = [&] { return ended(c.createJournalEntry(Json{{"description", "x"}})); };
    const Call update = [&] { return ended(c.updateAccount(Json{{"id", 4}})); };
    struct Case {
        const char *slowAction;
        Call slow, quick;
    };
    // The last two rows have a write as the slow call. Once confirmed, it also reads its list
    // again before it ends, so the flag has to stay up through that read as well.
    const Case cases[] = {
        {"acc_getJournalEntries", journal, chart}, // the journal page's pair, either way round
        {"acc_getAccounts", chart, journal},
        {"acc_getGLTransactions", ledger, chart}, // the ledger page's pair
        {"acc_getAccounts", chart, ledger},
        {"acc_createJournalEntry", create, chart}, // the editor's save waits for its create
        {"acc_updateAccount", update, ledger},     // the account dialog's save for its update
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.slowAction);
        const int before = backend.count(k.slowAction);
        // Set just before the slow call starts, so its request is the one held back for 500 ms.
        backend.delay(k.slowAction, 500);
        auto slow = k.slow();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.slowAction) == before + 1; }));
        // Reset once the request is out, and that request keeps its delay. Without the reset,
        // acc_getAccounts would still be slow in the third row, where it serves as the quick call.
        backend.delay(k.slowAction, 0);
        await(k.quick());
        // The quick call has ended and the slow one is still out. If each call simply set the flag
        // to false at its end, it would already be down here.
        EXPECT_TRUE(c.isLoading.get());
        await(std::move(slow));
        EXPECT_FALSE(c.isLoading.get());
    }
}

// Follows one controller through successive reports, so each step also shows what is left of the
// one before. Lines and sums belong to the period asked for; the registration settings belong to
// the school and outlast a reply that leaves them out.
TEST_F(AccountingControllersTest, VatReportMapping) {
    AccountingReportsController c;
    // The registration flag comes as the number 1 and the VAT number as the number 4123; the
    // fields hold a boolean and the text "4123".
    backend.reply("acc_getVatReport", js(R"({"success":true,"vat_settings":{"is_vat_registered":1,"vat_number":4123},
        "output_vat":[{"amount":15}],"input_vat":[],"summary":{"net_vat":15}})"));
    EXPECT_TRUE(await(c.loadVatReport("2025-01-01", "2025-02-28")));
    EXPECT_TRUE(c.isVatRegistered.get());
    EXPECT_EQ(c.vatRegNumber.get(), "4123");
    EXPECT_EQ(c.outputVat.get().dump(), R"([{"amount":15}])");
    // The flag as text counts as well ("1" registered, "0" not); lines and sums absent from the
    // next period's reply are none, not the last period's under the new dates.
    backend.reply("acc_getVatReport", js(R"({"success":true,"vat_settings":{"is_vat_registered":"0"}})"));
    EXPECT_TRUE(await(c.loadVatReport("2025-03-01", "2025-04-30")));
    EXPECT_FALSE(c.isVatRegistered.get());
    backend.reply("acc_getVatReport", js(R"({"success":true,"vat_settings":{"is_vat_registered":"1"}})"));
    EXPECT_TRUE(await(c.loadVatReport("2025-03-01", "2025-04-30")));
    EXPECT_TRUE(c.isVatRegistered.get());
    EXPECT_EQ(c.vatRegNumber.get(), "");
    // The first report left a line with amount 15 here. Its absence shows that lines missing from
    // a reply are cleared, not carried over.
    EXPECT_EQ(c.outputVat.get().dump(), "[]");
    EXPECT_EQ(c.vatSummary.get().dump(), "{}");
    // A reply without settings keeps the school's.
    backend.reply("acc_getVatReport", js(R"({"success":true,"vat_settings":{"is_vat_registered":true,"vat_number":"4123"}})"));
    EXPECT_TRUE(await(c.loadVatReport("2025-03-01", "2025-04-30")));
    backend.reply("acc_getVatReport", js(R"({"success":true,"input_vat":[{"amount":3}]})"));
    EXPECT_TRUE(await(c.loadVatReport("2025-05-01", "2025-06-30")));
    EXPECT_TRUE(c.isVatRegistered.get());
    EXPECT_EQ(c.vatRegNumber.get(), "4123");
    EXPECT_EQ(c.inputVat.get().dump(), R"([{"amount":3}])");
    // A failed generation answers false so the page shows no figures as the new report.
    backend.replyRaw("acc_getVatReport", 500, "down", "text/plain");
    EXPECT_FALSE(await(c.loadVatReport("2025-05-01", "2025-06-30")));
    // A refusal in a readable reply counts as a failed report just as the status 500 does, so the
    // page needs to look at nothing but the returned bool.
    backend.reply("acc_getVatReport", js(R"({"success":false})"));
    EXPECT_FALSE(await(c.loadVatReport("2025-05-01", "2025-06-30")));
    EXPECT_FALSE(c.isLoading.get());
}

// Takes the remaining reports one after another on one controller, then the year-end run, which
// has its own processing flag and reads the status again afterwards.
TEST_F(AccountingControllersTest, ReportLoadsAndYearEnd) {
    AccountingReportsController c;
    backend.reply("acc_getTrialBalance", js(R"({"success":true,"data":[{"account_id":1}]})"));
    await(c.loadTrialBalance("a", "b", false));
    EXPECT_EQ(c.trialBalance.get().dump(), R"([{"account_id":1}])");
    // The reply has no "totals"; the load still goes through, with an empty object for them.
    EXPECT_EQ(c.trialBalanceTotals.get().dump(), "{}");
    // The assets are an object where a list is expected. The whole reply is turned down, so even
    // the well-formed equity row is not taken and equityAccounts stays empty.
    backend.reply("acc_getBalanceSheet", js(R"({"success":true,"assets":{"a":1},"equity":[{"x":1}]})"));
    await(c.loadBalanceSheet("2025-06-30"));
    EXPECT_TRUE(consoleHas("AccountingReportsController: Error loading balance sheet: "));
    EXPECT_EQ(c.equityAccounts.get().dump(), "[]");
    EXPECT_FALSE(c.isLoading.get());
    // Needed before the run: the run reads the status afterwards, and financialYear is filled from
    // this reply.
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":4}}})"));
    backend.reply("acc_runYearEnd", js(R"({"success":true})"));
    // The result is an optional, and the empty object inside it means the run was confirmed.
    // Compared with an empty optional the check would fail, so this tells a run without details
    // from one that did not succeed.
    EXPECT_EQ(await(c.runYearEndProcess(4, false)), std::optional<Json>(Json::object())); // confirmed, no "data"
    EXPECT_EQ(backend.count("acc_getYearEndStatus"), 1);
    EXPECT_EQ(c.financialYear.get().dump(), R"({"id":4})");
    EXPECT_FALSE(c.isYearEndProcessing.get());
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"overdue":12.5}})"));
    await(c.loadDashboardStats());
    EXPECT_EQ(c.dashboardStats.get().dump(), R"({"overdue":12.5})");
}

// Draws the line between a part that is absent and a part that is malformed. An absent debtors
// list or totals object reads as empty, while one of the wrong type fails the whole load and
// leaves both fields alone.
TEST_F(AccountingControllersTest, DebtorsLoads) {
    AccountingDebtorsController c;
    backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[{"id":1}],"totals":{"total":5}}})"));
    await(c.loadAgeAnalysis("2025-06-30"));
    EXPECT_EQ(c.ageAnalysis.get().dump(), R"([{"id":1}])");
    EXPECT_EQ(c.ageTotals.get().dump(), R"({"total":5})");
    // A reply for other filters without debtors or totals has none: the last filters' stay not.
    for (const char *reply : {R"({"success":true,"data":{"totals":{"total":0}}})", R"({"success":true,"data":{"debtors":[]}})"}) {
        SCOPED_TRACE(reply);
        // Filled again at the start of each pass, so that leftovers would be visible: id 1 and a
        // total of 5 must both be gone after the next reply.
        backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[{"id":1}],"totals":{"total":5}}})"));
        await(c.loadAgeAnalysis("2025-06-30"));
        backend.reply("acc_getAgeAnalysis", js(reply));
        EXPECT_TRUE(await(c.loadAgeAnalysis("2025-06-30", Json("12"))));
        // The expected text is worked out from the reply, with an empty list or object for the
        // part it lacks. The first reply gives []{"total":0} and the second []{}.
        EXPECT_EQ(c.ageAnalysis.get().dump() + c.ageTotals.get().dump(),
                  js(reply)["data"].value("debtors", Json::array()).dump() + js(reply)["data"].value("totals", Json::object()).dump());
    }
    // A reply that does not read keeps both.
    backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[{"id":1}],"totals":{"total":5}}})"));
    await(c.loadAgeAnalysis("2025-06-30"));
    // The debtors are fine but the totals are a list. Taking id 2 while keeping the old total of 5
    // would pair rows with sums that are not theirs, so neither is taken.
    backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[{"id":2}],"totals":[1]}})"));
    EXPECT_FALSE(await(c.loadAgeAnalysis("2025-06-30")));
    EXPECT_EQ(c.ageAnalysis.get().dump() + c.ageTotals.get().dump(), R"([{"id":1}]{"total":5})");
    backend.replyRaw("acc_getDebtorsDashboard", 500, "down", "text/plain");
    await(c.loadDebtorsDashboard());
    EXPECT_TRUE(consoleHas("AccountingDebtorsController: Error loading debtors dashboard: "));
    EXPECT_FALSE(c.isLoading.get());
}

// Runs one status check per reply form. The return value says whether the status is known at all;
// setupCompleted means something only when it is.
TEST_F(AccountingControllersTest, SetupStatusReading) {
    struct Case {
        const char *reply;
        bool known, completed;
        qint64 step;
        bool vat;
    } cases[] = {
        {R"({"success":true,"data":{"setup_completed":1,"setup_step_completed":4,"vat_registered":1}})", true, true, 4, true},
        {R"({"success":true,"data":{"setup_completed":"1","setup_step_completed":12}})", true, true, 12, false},
        {R"({"success":true,"setup_completed":"true","setup_step_completed":12})", true, true, 12, false},
        {R"({"success":true,"data":{"setup_completed":0,"setup_step_completed":4}})", true, false, 4, false},
        {R"({"success":true,"data":{"setup_completed":"0","setup_step_completed":4}})", true, false, 4, false},
        {R"({"success":true,"setup_completed":false,"setup_step_completed":3})", true, false, 3, false},
        {R"({"success":true,"setup_step_completed":2})", true, false, 2, false},
        {R"({"success":true,"setup_completed":true,"setup_step_completed":12})", true, true, 12, false},
        {R"({"success":true,"setup_completed":true,"setup_step_completed":null})", true, true, 0, false},
        {R"({"success":false,"setup_completed":true})", false, false, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reply);
        // A new controller per row, so a true left by an earlier reply cannot pass for this one's
        // result. The refused last row expects the starting values.
        AccountingSetupController c;
        backend.reply("acc_getSetupStatus", js(k.reply));
        EXPECT_EQ(await(c.checkSetupStatus()), k.known);
        EXPECT_EQ(c.setupCompleted.get(), k.completed);
        EXPECT_EQ(c.setupStepCompleted.get(), k.step);
        EXPECT_EQ(c.vatRegistered.get(), k.vat);
        EXPECT_FALSE(c.isLoading.get());
    }
    AccountingSetupController c;
    // Less regular values: the month "abc" is no number and falls back to 1, while the year "2027"
    // is text that does read as a number. Neither makes the check fail.
    backend.reply("acc_getSetupStatus",
                  js(R"({"success":true,"company_registration":"","company_reg_number":"2020/123456/07",
                         "financial_year_start_month":"abc","current_financial_year":"2027"})"));
    EXPECT_TRUE(await(c.checkSetupStatus()));
    EXPECT_EQ(c.companyRegNumber.get(), "2020/123456/07");
    EXPECT_EQ(c.financialYearStartMonth.get(), 1);
    EXPECT_EQ(c.currentFinancialYear.get(), 2027);
    // A lost connection is no answer: nothing changes.
    backend.replyRaw("acc_getSetupStatus", 500, "down", "text/plain");
    // Set by hand because the last reply left it false. A failed check that reset the field would
    // otherwise look the same as one that left it alone.
    c.setupCompleted.set(true);
    EXPECT_FALSE(await(c.checkSetupStatus()));
    EXPECT_TRUE(c.setupCompleted.get());
}

// The controller is first asked for inside a page's scope, the case in which it could be tied to
// that page. It has to outlive the scope, so later pages find the same object and its data.
TEST_F(AccountingControllersTest, SharedForTheRun) {
    const int scope = Di::openScope();
    AccountingController *first = nullptr;
    {
        // The inner block ends the guard before the scope is released below, so the scope is no
        // longer the current one when it closes.
        Di::ScopeGuard inRoute(scope);
        first = &sharedAccountingController<AccountingController>();
        EXPECT_EQ(&sharedAccountingController<AccountingController>(), first);
    }
    Di::releaseScope(scope); // the page that registered it closes
    // Compares addresses only. An empty result would mean that the controller went away with the
    // scope.
    EXPECT_EQ(Di::tryFind<AccountingController>(), first);
}

// The shared controllers while school 501 is selected; the signed-in user can switch school or
// sign out.
class AccountingSchoolSwitchTest : public AccountingControllersTest {
protected:
    // The order matters: enter uses channels, so both identity controllers are registered before
    // it, and the shared controllers are fetched once school 501 is already selected.
    void SetUp() override {
        AccountingControllersTest::SetUp();
        users = &Di::putPermanent<UserController>();
        channels = &Di::putPermanent<ChannelController>();
        enter("501");
        banking = &sharedAccountingController<AccountingBankingController>();
        books = &sharedAccountingController<AccountingController>();
        reports = &sharedAccountingController<AccountingReportsController>();
        debtors = &sharedAccountingController<AccountingDebtorsController>();
    }
    // The gateway and the channel controller both have `sid` selected.
    void enter(const char *sid) {
        // The gateway is signed in to the school before the channel changes, so code that reacts
        // to selectedChannel finds the gateway on the same school.
        signIn(QString::fromLatin1(kToken), QString::fromLatin1(sid));
        channels->selectedChannel.set(ChannelsModel::fromJson(
            Json{{"ChannelID", sid}, {"SchoolName", std::string("School ") + sid}, {"roleId", "1"}, {"Active", "1"}}));
    }
    // Answers one load of each shared controller with data that is not empty, so anything of
    // school 501 that stays behind can be seen.
    void reply501() {
        backend.reply("acc_getBankAccounts",
                      js(R"({"success":true,"data":[{"id":1,"account_name":"School 501 Main","current_balance":90000.5}]})"));
        backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":4,"account_name":"School 501 Cash"}]})"));
        backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"total_income":120000}})"));
        backend.reply("acc_getDebtorsDashboard", js(R"({"success":true,"data":{"total_outstanding":5000}})"));
    }
    // Plain pointers to objects that Di holds; the fixture does not delete them.
    UserController *users = nullptr;
    ChannelController *channels = nullptr;
    AccountingBankingController *banking = nullptr;
    AccountingController *books = nullptr;
    AccountingReportsController *reports = nullptr;
    AccountingDebtorsController *debtors = nullptr;
};

// Fills the four controllers for school 501, leaves it in one of two ways, and makes the next
// loads fail. Since failed loads keep what a controller holds, the clearing has to come from
// leaving the school and not from the loads.
TEST_F(AccountingSchoolSwitchTest, AnotherSchoolOrUserSeesNothingOfTheLastSchoolsBooksEvenWhenItsLoadsFail) {
    struct Case {
        const char *name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"school switched", [this] { enter("502"); }},
        {"signed out", [this] { users->clearLoginData(); }},
    };
    // The results are dropped on purpose: the same helper runs once with loads that succeed and
    // once with loads that fail.
    auto loadAll = [this] {
        await(banking->loadBankAccounts());
        await(books->loadChartOfAccounts());
        await(reports->loadDashboardStats());
        await(debtors->loadDebtorsDashboard());
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Selected again in each pass, because the first pass ends in school 502 and the second
        // has to start from 501 with its books filled.
        enter("501");
        reply501();
        loadAll();
        // ASSERTs, because the empty values expected at the end prove nothing unless there was
        // something to clear.
        ASSERT_EQ(banking->bankAccountList.get().size(), 1u);
        ASSERT_EQ(books->accounts.get().size(), 1u);
        ASSERT_FALSE(reports->dashboardStats.get().empty());
        ASSERT_FALSE(debtors->dashboardData.get().empty());
        k.leave();
        // The next loads fail (offline) or are refused.
        backend.replyRaw("acc_getBankAccounts", 500, "down", "text/plain");
        // The two kinds of failure are mixed over the controllers: two loads get a status 500 and
        // two get a readable refusal. Neither kind may bring the old figures back.
        backend.reply("acc_getAccounts", js(R"({"success":false,"desc":"No access"})"));
        backend.replyRaw("acc_getDashboardStats", 500, "down", "text/plain");
        backend.reply("acc_getDebtorsDashboard", js(R"({"success":false,"desc":"No access"})"));
        loadAll();
        EXPECT_EQ(banking->bankAccountList.get().dump(), "[]");
        EXPECT_EQ(books->accounts.get().dump(), "[]");
        EXPECT_EQ(reports->dashboardStats.get().dump(), "{}");
        EXPECT_EQ(debtors->dashboardData.get().dump(), "{}");
    }
}

// Switches school while requests are still out, first with two loads and then with a write. What
// arrives late belongs to the school left and must touch neither the lists nor the busy flags.
TEST_F(AccountingSchoolSwitchTest, RepliesForTheSchoolLeftChangeNothing) {
    reply501();
    backend.delay("acc_getBankAccounts", 200);
    backend.delay("acc_getAccounts", 200);
    QCoro::Task<bool> lateAccounts = banking->loadBankAccounts();
    QCoro::Task<bool> lateChart = books->loadChartOfAccounts();
    // Both requests must have gone out under school 501 before the switch; otherwise they would be
    // loads for 502 and their rows would rightly be shown.
    ASSERT_TRUE(testutil::waitUntil(
        [this] { return backend.count("acc_getBankAccounts") == 1 && backend.count("acc_getAccounts") == 1; }));
    enter("502");
    // Read straight after the switch, with both replies still held back: the switch itself lowers
    // the flags, so the new school's pages do not wait for the old school's loads.
    EXPECT_FALSE(banking->isLoading.get());
    EXPECT_FALSE(books->isLoading.get());
    // Lets the late replies arrive before the lists are read, since a check made earlier could not
    // show whether they are dropped.
    await(std::move(lateAccounts));
    await(std::move(lateChart));
    EXPECT_EQ(banking->bankAccountList.get().dump(), "[]");
    EXPECT_EQ(books->accounts.get().dump(), "[]");
    // Checked again because the old loads have now ended too, and their ending must leave the
    // flags down.
    EXPECT_FALSE(banking->isLoading.get());
    EXPECT_FALSE(books->isLoading.get());

    // A write confirmed after the switch stands, but reloads nothing into the new school.
    backend.delay("acc_getBankAccounts", 0);
    backend.delay("acc_createBankAccount", 200);
    backend.reply("acc_createBankAccount", js(R"({"success":true,"data":{"id":2}})"));
    // Sent while 502 is selected; the 200 ms delay leaves time to move on to 503 before the
    // confirmation comes.
    auto write = banking->createBankAccountRecord(Json{{"account_name", "Second"}});
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("acc_createBankAccount") == 1; }));
    enter("503");
    // The account was created in the school left, so the answer stays true. Reporting a failure
    // here could lead to the same account being entered again.
    EXPECT_TRUE(await(std::move(write)));
    // Still the single read from the start of this test. A reload now would be made for school
    // 503, which the write had nothing to do with.
    EXPECT_EQ(backend.count("acc_getBankAccounts"), 1);
    EXPECT_EQ(banking->bankAccountList.get().dump(), "[]");
    EXPECT_FALSE(banking->isLoading.get());
}
} // namespace accounting_controllers_test
