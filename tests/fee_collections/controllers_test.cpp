// The receipts-and-collections controllers against the stand-in backend: the hub's setup gate
// and figures, the payment register's writes with their checks and in-flight guard, reminders,
// plan creation and collection notes.
#include "answers_util.h"
#include "collections_world.h"
#include "controllers/fee_collections/collections_controller.h"
#include "controllers/fee_collections/fees_admin_hub_controller.h"
#include "controllers/fee_collections/payment_plans_controller.h"
#include "controllers/fee_collections/payment_reminders_controller.h"
#include "controllers/fee_collections/payments_register_controller.h"
#include "core/async.h"
#include "models/record_fields.h"
#include "utils/feature_flags.h"
#include "utils/service_helpers.h"
#include "widgets/toasts/toast_host.h"

#include <QLabel>
#include <QRegularExpression>
#include <QWidget>
#include <memory>

namespace collections_controllers_test {
Json stats(Json collected, Json outstanding, Json breakdown) {
    Json s = Json::object();
    if (!collected.is_null())
        s["yearly_collection"] = Json{{"total_collected", collected}};
    if (!outstanding.is_null())
        s["outstanding"] = Json{{"total_balance", outstanding}};
    if (!breakdown.is_null())
        s["invoice_breakdown"] = breakdown;
    return s;
}
Json invoice(qint64 id, const char *due, const char *status, Json balance) {
    return Json{{"invoice_id", id}, {"invoice_number", "INV-" + std::to_string(id)}, {"due_date", due},
                {"status", status}, {"balance_due", balance}};
}
} // namespace collections_controllers_test

using namespace collections_controllers_test;

class HubTest : public CollectionsTest {};

TEST_F(HubTest, OnlyAStatusThatSaysIncompleteOpensTheWizard) {
    using Gate = FeesAdminHubController::Gate;
    struct Case {
        const char *name;
        std::function<void(StandInBackend &)> script;
        Gate gate;
    };
    const Case cases[] = {
        {"data true", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"data", {{"setup_completed", true}}}}); }, Gate::Complete},
        {"top true", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", true}}); }, Gate::Complete},
        {"data 1", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"data", {{"setup_completed", 1}}}}); }, Gate::Complete},
        {"top text 1", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", "1"}}); }, Gate::Complete},
        {"text true", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", "true"}}); }, Gate::Complete},
        {"data false", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"data", {{"setup_completed", false}}}}); }, Gate::NotComplete},
        {"data 0", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"data", {{"setup_completed", 0}}}}); }, Gate::NotComplete},
        {"text 0", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", "0"}}); }, Gate::NotComplete},
        {"missing", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", true}}); }, Gate::NotComplete},
        {"refused", [](StandInBackend &b) { b.reply("acc_getSetupStatus", Json{{"success", false}, {"desc", "No access"}}); }, Gate::Failed},
        {"server error", [](StandInBackend &b) { b.replyRaw("acc_getSetupStatus", 500, "boom", "text/plain"); }, Gate::Failed},
        {"not json", [](StandInBackend &b) { b.replyRaw("acc_getSetupStatus", 200, "<html>", "text/html"); }, Gate::Failed},
    };
    for (const Case &c : cases) {
        backend.reset();
        routes.clear();
        backend.reply("fees_getFeeDashboardStats", ok(stats(750, 250, Json::array({1, 2}))));
        backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 4}}));
        c.script(backend);
        FeesAdminHubController hub;
        await(hub.checkSetupAndLoad());
        EXPECT_EQ(hub.gate(), c.gate) << c.name;
        const bool loaded = c.gate == Gate::Complete;
        EXPECT_EQ(backend.count("fees_getFeeDashboardStats"), loaded ? 1 : 0) << c.name;
        EXPECT_EQ(hub.figures().loaded, loaded) << c.name;
        if (c.gate == Gate::NotComplete) {
            ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); })) << c.name;
            EXPECT_EQ(routes, QStringList{"replace /accounting_setup_wizard"}) << c.name;
            EXPECT_TRUE(routeArgs.value(0).is_null()) << c.name;
        } else {
            ASSERT_TRUE(testutil::settle());
            EXPECT_TRUE(routes.isEmpty()) << c.name << " " << routes.join(",").toStdString();
        }
    }
}

// A setup status answered after a sign-out or once another school was chosen is the last school's:
// "not complete" sent the user of the school now chosen to its setup wizard.
TEST_F(HubTest, AStatusAnsweredForTheSchoolLeftOpensNoWizard) {
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "signed out" : "other school");
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        routes.clear();
        backend.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", false}});
        backend.hold("acc_getSetupStatus"); // answered only once the user has left the school
        const int sent = backend.count("acc_getSetupStatus");
        FeesAdminHubController hub;
        QCoro::Task<> pending = hub.checkSetupAndLoad();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") == sent + 1; }));
        if (signOut)
            signIn(QString());
        else
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("acc_getSetupStatus");
        await(std::move(pending));
        EXPECT_EQ(hub.gate(), FeesAdminHubController::Gate::Failed);
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
    }
}

TEST_F(HubTest, FiguresPaymentRateAndTheRealStructureCount) {
    struct Case {
        const char *name;
        Json stats;
        const char *collected, *outstanding, *rate;
        qint64 structures;
    };
    const Case cases[] = {
        {"both zero", stats(0, 0, Json::array()), "R 0.00", "R 0.00", "0%", 0},
        {"three quarters", stats(750, 250, Json::array({1, 2, 3})), "R 750.00", "R 250.00", "75.0%", 3},
        {"two thirds", stats(2, 1, nullptr), "R 2.00", "R 1.00", "66.7%", 0},
        {"text and null", stats("1500.5", nullptr, Json::array({Json::object()})), "R 1500.50", "R 0.00", "100.0%", 1},
        {"no grouping", stats(12500, Json(nullptr), nullptr), "R 12500.00", "R 0.00", "100.0%", 0},
        // Fees still owed never read as all collected.
        {"just short of the whole", stats(99970, 30, nullptr), "R 99970.00", "R 30.00", "99.9%", 0},
        {"one cent owed", stats(100000, "0.01", nullptr), "R 100000.00", "R 0.01", "99.9%", 0},
        {"just short of 99.9", stats(99940, 60, nullptr), "R 99940.00", "R 60.00", "99.9%", 0},
        {"null figures", Json{{"yearly_collection", {{"total_collected", nullptr}}}, {"outstanding", nullptr}}, "R 0.00", "R 0.00", "0%", 0},
        {"blank texts", stats("", " ", nullptr), "R 0.00", "R 0.00", "0%", 0},
        // A figure there that reads as no amount is no R 0.00, and the rate of it is no rate.
        {"collected not a number", stats("TBC", 250, nullptr), "\u2014", "R 250.00", "\u2014", 0},
        {"outstanding a truth value", stats(750, true, nullptr), "R 750.00", "\u2014", "\u2014", 0},
        {"outstanding a list", stats(750, Json::array({250}), nullptr), "R 750.00", "\u2014", "\u2014", 0},
        {"collected a map", stats(Json{{"amount", 750}}, 250, nullptr), "\u2014", "R 250.00", "\u2014", 0},
    };
    for (const Case &c : cases) {
        const auto f = FeesAdminHubController::figuresOf(c.stats);
        EXPECT_EQ(f.totalCollected, c.collected) << c.name;
        EXPECT_EQ(f.outstandingAmount, c.outstanding) << c.name;
        EXPECT_EQ(f.paymentRate, c.rate) << c.name;
        EXPECT_EQ(f.activeStructures, c.structures) << c.name;
    }
}

TEST_F(HubTest, LoadSendsBothRequestsAndAFailureKeepsTheFigures) {
    backend.reply("fees_getFeeDashboardStats", ok(stats(750, 250, Json::array({1, 2}))));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", "7"}}));
    FeesAdminHubController hub;
    EXPECT_TRUE(await(hub.loadDashboardStats()));
    EXPECT_EQ(hub.figures().paymentRate, "75.0%");
    EXPECT_EQ(hub.uninvoicedCount(), 7);
    const auto count = backend.last("fees_getUninvoicedLearners");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->field("period"), "month");
    EXPECT_EQ(count->field("count_only"), "1");

    // The count fails while the stats succeed; then a breakdown that is not a list.
    backend.reply("fees_getFeeDashboardStats", ok(stats(1, 1, Json::array())));
    backend.replyRaw("fees_getUninvoicedLearners", 500, "down", "text/plain");
    EXPECT_FALSE(await(hub.loadDashboardStats()));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 1}}));
    backend.reply("fees_getFeeDashboardStats", ok(stats(1, 1, "five")));
    EXPECT_FALSE(await(hub.loadDashboardStats()));
    EXPECT_EQ(hub.figures().paymentRate, "75.0%");
    EXPECT_EQ(hub.figures().activeStructures, 2);
    EXPECT_EQ(hub.uninvoicedCount(), 7);
    EXPECT_FALSE(hub.isBusy());
    ASSERT_FALSE(toaster.shown.isEmpty());
    EXPECT_EQ(toaster.shown.last().message, FeesAdminHubController::kLoadFailed);
    EXPECT_EQ(toaster.shown.last().actionLabel, "Retry");

    // "Retry" loads again.
    backend.reply("fees_getFeeDashboardStats", ok(stats(1, 3, nullptr)));
    const int before = backend.count("fees_getFeeDashboardStats");
    toaster.shown.last().onAction();
    ASSERT_TRUE(testutil::waitUntil([&] { return hub.figures().paymentRate == "25.0%"; }));
    EXPECT_EQ(backend.count("fees_getFeeDashboardStats"), before + 1);
}

// The failure bar waits for its Retry: after the hub was left it stood over the pages opened from
// it and held back their messages, and a failed Retry queued a second bar behind the first.
TEST_F(HubTest, FailureBarGoesWithANewLoadAndWithTheHub) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastHost host(&window);
    backend.reply("fees_getFeeDashboardStats", ok(stats(1, 1, "five"))); // a breakdown that is not a list
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 1}}));
    auto hub = std::make_unique<FeesAdminHubController>();
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        EXPECT_FALSE(await(hub->loadDashboardStats()));
        ASSERT_TRUE(host.current());
        EXPECT_EQ(host.current()->messageLabel()->text(), FeesAdminHubController::kLoadFailed);
        EXPECT_EQ(host.queued(), 0);
    }
    hub.reset();
    EXPECT_FALSE(host.current());
}

// Refresh pressed while a slow load was out: the older answer, landing last, said the figures
// could not be loaded (with a bar waiting for Retry) over the figures just read.
TEST_F(HubTest, AnOlderLoadAnsweredLateChangesNothing) {
    StandInReply slow{500, "down", "text/plain", 400};
    backend.replySequence("fees_getFeeDashboardStats", {slow, StandInReply::json(ok(stats(3, 1, Json::array({1}))))});
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 2}}));
    FeesAdminHubController hub;
    QCoro::Task<bool> older = hub.loadDashboardStats();
    EXPECT_TRUE(await(hub.loadDashboardStats()));
    toaster.shown.clear();
    EXPECT_FALSE(await(std::move(older)));
    EXPECT_FALSE(hub.loadFailed());
    EXPECT_FALSE(hub.isBusy());
    EXPECT_EQ(hub.figures().paymentRate, "75.0%");
    EXPECT_TRUE(toaster.shown.isEmpty());
}

class RegisterTest : public CollectionsTest {
protected:
    static FeePayment payment(qint64 id) {
        FeePayment p;
        p.paymentId = id;
        p.amount = Money::fromRand(500);
        return p;
    }
    static AccountCredit credit(qint64 id, qint64 cents) {
        AccountCredit c;
        c.creditId = id;
        c.balance = Money::fromCents(cents);
        return c;
    }
};

TEST_F(RegisterTest, ReversalSendsTheTrimmedReasonAndReportsTheNewBalance) {
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 1234.5}}));
    backend.reply("fees_getPaymentHistory", ok(Json::array({Json{{"payment_id", 9}, {"status", "reversed"}}})));
    PaymentsRegisterController reg;
    const auto blank = await(reg.reversePayment(payment(9), QStringLiteral("   ")));
    EXPECT_EQ(blank.error, "Reason is required");
    EXPECT_EQ(backend.count("fees_reversePayment"), 0);

    const auto done = await(reg.reversePayment(payment(9), QStringLiteral("  Wrong amount captured ")));
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(ownFields("fees_reversePayment"),
              (Fields{{"SID", "77"}, {"payment_id", "9"}, {"reason", "Wrong amount captured"}}));
    EXPECT_EQ(lastToast(), ": Payment reversed. New invoice balance: R 1,234.50");
    ASSERT_TRUE(testutil::waitUntil([&] { return reg.payments().size() == 1; }));
    EXPECT_EQ(backend.count("fees_getAccountCredits"), 0);

    // No balance in the reply reads R 0.00; a negative one "-R 20.00".
    backend.reply("fees_reversePayment", ok(Json::object()));
    await(reg.reversePayment(payment(10), QStringLiteral("x")));
    EXPECT_EQ(lastToast(), ": Payment reversed. New invoice balance: R 0.00");
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", "-20"}}));
    await(reg.reversePayment(payment(11), QStringLiteral("x")));
    EXPECT_EQ(lastToast(), ": Payment reversed. New invoice balance: -R 20.00");

    // A balance too large to hold was taken for a failed reversal ("Failed to reverse payment"),
    // which was done, and one that does not read said R 0.00 as if settled.
    int id = 12; // one payment each: a reversed one is not reversed again
    for (const Json &balance : {Json(1e20), Json("99999999999999999999"), Json("n/a")}) {
        backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", balance}}));
        const auto reversed = await(reg.reversePayment(payment(id++), QStringLiteral("x")));
        EXPECT_TRUE(reversed.ok) << balance.dump();
        EXPECT_EQ(lastToast(), ": Payment reversed. The new invoice balance could not be read; it shows once the payments are read again.")
            << balance.dump();
    }
}

// Two loads of a list out at once (Refresh pressed during the reload after a reversal, say): the
// older one answered last neither brings back the list from before nor ends the newer one's spinner.
TEST_F(RegisterTest, AnOlderLoadAnsweredLateDoesNotReplaceTheNewerList) {
    PaymentsRegisterController reg;
    const Json before = Json::array({Json{{"payment_id", 9}, {"credit_id", 9}, {"status", "completed"}, {"balance", 500}},
                                     Json{{"payment_id", 8}, {"credit_id", 8}, {"status", "completed"}, {"balance", 500}}});
    const Json after = Json::array({Json{{"payment_id", 9}, {"credit_id", 9}, {"status", "reversed"}, {"balance", 250}}});
    struct Case {
        const char *action;
        std::function<QCoro::Task<>()> load;
        std::function<qsizetype()> shown;
        std::function<bool()> busy;
    };
    const Case cases[] = {
        {"fees_getPaymentHistory", [&] { return reg.loadPayments(); }, [&] { return reg.payments().size(); },
         [&] { return reg.paymentsBusy(); }},
        {"fees_getAccountCredits", [&] { return reg.loadCredits(); }, [&] { return reg.credits().size(); },
         [&] { return reg.creditsBusy(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // The older answered last: it is dropped.
        backend.replySequence(c.action, {StandInReply::json(ok(before)), StandInReply::json(ok(after))});
        backend.holdNth(c.action); // the older, until the newer is in
        auto first = c.load();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1; }));
        await(c.load());
        EXPECT_EQ(c.shown(), 1);
        backend.release(c.action);
        await(std::move(first));
        EXPECT_EQ(c.shown(), 1);
        EXPECT_FALSE(c.busy());
        // The older answered first: the spinner stays until the newer reply is in.
        backend.reset();
        backend.replySequence(c.action, {StandInReply::json(ok(before)), StandInReply::json(ok(after))});
        backend.holdNth(c.action, 2); // the newer, until the older is in
        auto older = c.load();
        auto newer = c.load();
        await(std::move(older));
        EXPECT_TRUE(c.busy());
        EXPECT_EQ(c.shown(), 1);
        backend.release(c.action);
        await(std::move(newer));
        EXPECT_FALSE(c.busy());
        EXPECT_EQ(c.shown(), 1);
    }
    EXPECT_EQ(reg.payments().first().status, "reversed");
    EXPECT_EQ(reg.credits().first().balance, Money::fromCents(25000));
}

// A list of 5,000 payments or credits was copied and looked over for repeats, then built into
// records, on the window's thread, holding it for as long as that takes. Both are done on the
// worker, in the order sent, the one sent twice left out; one that cannot be read still fails the
// load, and the rows read before stay.
TEST_F(RegisterTest, ALongListIsReadOffTheWindowsThread) {
    PaymentsRegisterController reg;
    struct Case {
        const char *action, *idKey, *textKey, *notice;
        std::function<QCoro::Task<>()> load;
        std::function<qint64(qsizetype)> idAt;
        std::function<qsizetype()> shown;
    };
    const Case cases[] = {
        {"fees_getPaymentHistory", "payment_id", "payment_reference", ": Failed to load payments", [&] { return reg.loadPayments(); },
         [&](qsizetype i) { return reg.payments().at(i).paymentId; }, [&] { return reg.payments().size(); }},
        {"fees_getAccountCredits", "credit_id", "parent_name", ": Failed to load credits", [&] { return reg.loadCredits(); },
         [&](qsizetype i) { return reg.credits().at(i).creditId; }, [&] { return reg.credits().size(); }},
    };
    constexpr int count = 5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        Json rows = Json::array();
        for (int i = 0; i < count; ++i)
            rows.push_back(Json{{c.idKey, count - i}, {c.textKey, "Row " + std::to_string(i)}, {"status", "completed"}, {"balance", 10}});
        rows.push_back(rows[41]);
        backend.reply(c.action, ok(rows));
        const quint64 builtBefore = record_rules::builtOnThisThread();
        const quint64 lookedOverBefore = ServiceHelpers::mapsLookedOverOnThisThread();
        await(c.load());
        EXPECT_EQ(record_rules::builtOnThisThread() - builtBefore, 0u) << "records were built on the window's thread";
        EXPECT_EQ(ServiceHelpers::mapsLookedOverOnThisThread() - lookedOverBefore, 0u) << "the list was looked over on the window's thread";
        ASSERT_EQ(c.shown(), count);
        EXPECT_EQ(c.idAt(0), count);
        EXPECT_EQ(c.idAt(41), count - 41);
        EXPECT_EQ(c.idAt(count - 1), 1);

        toaster.shown.clear();
        rows[3210][c.textKey] = Json::array(); // a text that holds a list
        backend.reply(c.action, ok(rows));
        await(c.load());
        EXPECT_EQ(c.shown(), count);
        EXPECT_EQ(lastToast(), c.notice);
    }
}

// A payment or credit listed without its id was reversed or applied as number 0.
TEST_F(RegisterTest, APaymentOrCreditWithoutItsIdIsNotSent) {
    PaymentsRegisterController reg;
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 0}}));
    backend.reply("fees_applyCredit", ok(Json::object()));
    const PaymentsRegisterController::Outcome reversal = await(reg.reversePayment(payment(0), QStringLiteral("Captured twice")));
    EXPECT_FALSE(reversal.ok);
    EXPECT_EQ(reversal.error, "Payment ID is missing");
    const PaymentsRegisterController::Outcome applied = await(reg.applyCredit(credit(0, 25000), "12", "100", ""));
    EXPECT_FALSE(applied.ok);
    EXPECT_EQ(applied.error, "Credit ID is missing");
    EXPECT_EQ(backend.count("fees_reversePayment"), 0);
    EXPECT_EQ(backend.count("fees_applyCredit"), 0);
    EXPECT_FALSE(reg.isReversing());
    EXPECT_FALSE(reg.isApplying());
}

TEST_F(RegisterTest, RefusedOrFailedWritesAreErrorsWithoutThePrefix) {
    PaymentsRegisterController reg;
    // A reason the gateway has shown is said once, by it: the dialog says the write's own failure.
    backend.reply("fees_reversePayment", refusal("Already reversed"));
    toaster.shown.clear();
    EXPECT_EQ(await(reg.reversePayment(payment(9), QStringLiteral("x"))).error, "Failed to reverse payment");
    EXPECT_EQ(toastTexts(), QStringList{"Error: Already reversed"});
    backend.reply("fees_reversePayment", Json{{"success", false}, {"message", "Already reversed"}});
    EXPECT_EQ(await(reg.reversePayment(payment(9), QStringLiteral("x"))).error, "Already reversed");
    backend.replyRaw("fees_reversePayment", 500, "boom", "text/plain");
    EXPECT_EQ(await(reg.reversePayment(payment(9), QStringLiteral("x"))).error, "Failed to reverse payment");
    backend.reply("fees_applyCredit", refusal("No"));
    toaster.shown.clear();
    EXPECT_EQ(await(reg.applyCredit(credit(2, 25000), "12", "100", "")).error, "Failed to apply credit");
    EXPECT_EQ(toastTexts(), QStringList{"Error: No"});
    EXPECT_EQ(backend.count("fees_getPaymentHistory"), 0);
    EXPECT_EQ(backend.count("fees_getAccountCredits"), 0);
    EXPECT_FALSE(reg.isReversing());
    EXPECT_FALSE(reg.isApplying());

    // Offline: no request leaves, and the dialog says the action needs the connection.
    backend.reset();
    FeatureFlags::setReader([](const QString &) { return true; });
    setOnline(false);
    EXPECT_EQ(await(reg.reversePayment(payment(9), QStringLiteral("x"))).error,
              QStringLiteral("Failed to reverse payment: ") + HttpService::kOfflineFinancialText);
    EXPECT_EQ(await(reg.applyCredit(credit(2, 25000), "12", "100", "")).error,
              QStringLiteral("Failed to apply credit: ") + HttpService::kOfflineFinancialText);
    EXPECT_EQ(backend.requests().size(), 0);
}

TEST_F(RegisterTest, CreditChecksComeBeforeAnyRequest) {
    struct Case {
        const char *invoice, *amount, *error;
    };
    const Case cases[] = {
        {"0", "10", "Valid invoice ID required"},   {"-4", "10", "Valid invoice ID required"},
        {"abc", "10", "Valid invoice ID required"}, {"", "", "Valid invoice ID required"},
        {"12", "0", "Valid amount required"},       {"12", "abc", "Valid amount required"},
        {"12", "1,500", "Valid amount required"},   {"12", "-5", "Valid amount required"},
        {"12", "10.555", "Valid amount required"},  {"12", "250.01", "Amount cannot be more than the available credit"},
    };
    PaymentsRegisterController reg;
    for (const Case &c : cases)
        EXPECT_EQ(await(reg.applyCredit(credit(2, 25000), c.invoice, c.amount, "")).error, c.error) << c.invoice << " " << c.amount;
    EXPECT_EQ(backend.count("fees_applyCredit"), 0);
}

TEST_F(RegisterTest, AppliedCreditSendsTextsInOrderAndReloadsCredits) {
    backend.reply("fees_applyCredit", ok(Json::object()));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"balance", 0}}})));
    PaymentsRegisterController reg;
    EXPECT_TRUE(await(reg.applyCredit(credit(2, 25000), " 15 ", "250.00", "  term 1  ")).ok);
    EXPECT_EQ(ownFields("fees_applyCredit"),
              (Fields{{"SID", "77"}, {"credit_id", "2"}, {"invoice_id", "15"}, {"amount", "250.0"}, {"notes", "term 1"}}));
    EXPECT_EQ(lastToast(), ": R 250.00 credit applied");
    ASSERT_TRUE(testutil::waitUntil([&] { return reg.credits().size() == 1; }));
    EXPECT_EQ(backend.count("fees_getPaymentHistory"), 0);

    EXPECT_TRUE(await(reg.applyCredit(credit(2, 25000), "15", "99.5", "   ")).ok);
    EXPECT_EQ(ownFields("fees_applyCredit"),
              (Fields{{"SID", "77"}, {"credit_id", "2"}, {"invoice_id", "15"}, {"amount", "99.5"}}));
}

TEST_F(RegisterTest, OnePressSendsOneRequest) {
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 0}}));
    backend.delay("fees_reversePayment", 300);
    backend.reply("fees_applyCredit", ok(Json::object()));
    backend.delay("fees_applyCredit", 300);
    PaymentsRegisterController reg;
    QCoro::Task<PaymentsRegisterController::Outcome> first = reg.reversePayment(payment(1), QStringLiteral("a"));
    EXPECT_TRUE(reg.isReversing());
    EXPECT_EQ(await(reg.reversePayment(payment(1), QStringLiteral("a"))).error, PaymentsRegisterController::kBusy);
    QCoro::Task<PaymentsRegisterController::Outcome> credited = reg.applyCredit(credit(2, 100), "3", "1", "");
    EXPECT_TRUE(reg.isApplying());
    EXPECT_EQ(await(reg.applyCredit(credit(2, 100), "3", "1", "")).error, PaymentsRegisterController::kBusy);
    EXPECT_TRUE(await(std::move(first)).ok);
    EXPECT_TRUE(await(std::move(credited)).ok);
    EXPECT_EQ(backend.count("fees_reversePayment"), 1);
    EXPECT_EQ(backend.count("fees_applyCredit"), 1);
    EXPECT_FALSE(reg.isReversing());
}

// With no reply in time the backend may have done it: not a failure to press again, but a notice
// over the reloaded list.
TEST_F(RegisterTest, NoReplyInTimeIsNoInvitationToSendAgain) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 0}}));
    backend.delay("fees_reversePayment", 900);
    backend.reply("fees_applyCredit", ok(Json::object()));
    backend.delay("fees_applyCredit", 900);
    backend.reply("fees_getPaymentHistory", ok(Json::array()));
    backend.reply("fees_getAccountCredits", ok(Json::array()));
    PaymentsRegisterController reg;
    const auto reversed = await(reg.reversePayment(payment(9), QStringLiteral("x")));
    EXPECT_FALSE(reversed.ok);
    EXPECT_TRUE(reversed.unknown);
    EXPECT_EQ(reversed.error, "No reply came in time: the reversal may still be running. Please check whether it finished before "
                              "running it again.");
    EXPECT_EQ(lastToast(), ": " + reversed.error);
    const auto credited = await(reg.applyCredit(credit(2, 25000), "12", "100", ""));
    EXPECT_TRUE(credited.unknown);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentHistory") == 1 && backend.count("fees_getAccountCredits") == 1; }));
}

class RemindersTest : public CollectionsTest {};

TEST_F(RemindersTest, OverdueOnlyMostOverdueFirstAndTheButtonTexts) {
    setToday(2025, 6, 30);
    backend.reply("fees_getFeeReport", ok(Json::array({
        invoice(1, "2025-05-16", "issued", 100),  // 45 days
        invoice(2, "2025-06-27", "issued", 200),  // 3
        invoice(3, "2025-04-01", "overdue", 300), // 90
        invoice(4, "2025-06-30", "issued", 400),  // today: not overdue
        invoice(5, "2024-01-01", "paid", 500),
        invoice(6, "2024-01-01", "cancelled", 600),
        invoice(7, "2025-06-29", "issued", nullptr), // yesterday
    })));
    PaymentRemindersController r;
    await(r.loadOverdueInvoices());
    QList<qint64> ids;
    for (const FeeInvoice &i : r.invoices())
        ids << i.invoiceId;
    EXPECT_EQ(ids, (QList<qint64>{3, 1, 2, 7}));
    EXPECT_EQ(r.daysOverdue(), (QList<qint64>{90, 45, 3, 1}));
    EXPECT_EQ(ownFields("fees_getFeeReport"), (Fields{{"SID", "77"}, {"school_id", "77"}, {"report_type", "outstanding"}}));

    EXPECT_EQ(r.sendLabel(), "Send 0 Reminders");
    EXPECT_EQ(r.selectAllLabel(), "Select All");
    r.toggle(2);
    EXPECT_EQ(r.sendLabel(), "Send 1 Reminder");
    r.pressSelectAll();
    EXPECT_EQ(r.selection(), (QList<qint64>{3, 1, 2, 7}));
    EXPECT_EQ(r.selectAllLabel(), "Deselect All");
    EXPECT_EQ(r.sendLabel(), "Send 4 Reminders");
    r.toggle(1);
    EXPECT_EQ(r.selectAllLabel(), "Select All");
    r.pressSelectAll();
    EXPECT_EQ(r.selection().size(), 4);
    r.pressSelectAll();
    EXPECT_TRUE(r.selection().isEmpty());
}

// Two reads of the overdue invoices out at once (a send with no reply, then another, each
// followed by a read): the older answered last put back the invoices from before, and the first
// answer ended the busy state while the newer read was still out.
TEST_F(RemindersTest, AnOlderReadAnsweredLateDoesNotReplaceTheNewerList) {
    setToday(2025, 6, 30);
    const Json before = ok(Json::array({invoice(1, "2025-05-16", "issued", 100), invoice(2, "2025-06-27", "issued", 200)}));
    const Json after = ok(Json::array({invoice(2, "2025-06-27", "issued", 200)}));
    PaymentRemindersController r;
    backend.replySequence("fees_getFeeReport", {StandInReply::json(before), StandInReply::json(after)});
    backend.holdNth("fees_getFeeReport"); // the older, until the newer is in
    auto older = r.loadOverdueInvoices();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == 1; }));
    await(r.loadOverdueInvoices());
    EXPECT_EQ(r.invoices().size(), 1);
    backend.release("fees_getFeeReport");
    await(std::move(older));
    EXPECT_EQ(r.invoices().size(), 1);
    EXPECT_FALSE(r.isLoading());

    // The older answered first: the busy state stays until the newer reply is in.
    backend.reset();
    backend.replySequence("fees_getFeeReport", {StandInReply::json(before), StandInReply::json(after)});
    backend.holdNth("fees_getFeeReport", 2); // the newer, until the older is in
    auto first = r.loadOverdueInvoices();
    auto second = r.loadOverdueInvoices();
    await(std::move(first));
    EXPECT_TRUE(r.isLoading());
    backend.release("fees_getFeeReport");
    await(std::move(second));
    EXPECT_FALSE(r.isLoading());
    EXPECT_EQ(r.invoices().size(), 1);
}

// A report that could not be read, refused or unanswered, is no "nothing overdue": the invoices
// shown stay and the page says the load failed.
TEST_F(RemindersTest, AReportThatCannotBeReadKeepsTheInvoicesShown) {
    setToday(2025, 6, 30);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(1, "2025-05-16", "issued", 100)})));
    PaymentRemindersController r;
    await(r.loadOverdueInvoices());
    ASSERT_EQ(r.invoices().size(), 1);
    for (const bool refusal : {true, false}) {
        SCOPED_TRACE(refusal ? "refused" : "server error");
        if (refusal)
            backend.reply("fees_getFeeReport", Json{{"success", false}, {"desc", "No access"}});
        else
            backend.replyRaw("fees_getFeeReport", 500, "down", "text/plain");
        await(r.loadOverdueInvoices());
        EXPECT_EQ(r.invoices().size(), 1);
        EXPECT_EQ(lastToast(), ": Failed to load overdue invoices.");
    }
}

TEST_F(RemindersTest, SendsIdsInSelectionOrderWithTheTone) {
    setToday(2025, 6, 30);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(10, "2025-01-01", "issued", 1), invoice(20, "2025-02-01", "issued", 1),
                                                       invoice(30, "2025-03-01", "issued", 1)})));
    PaymentRemindersController r;
    await(r.loadOverdueInvoices());
    EXPECT_FALSE(await(r.sendReminders()));
    EXPECT_EQ(lastToast(), ": Please select at least one invoice");
    EXPECT_EQ(backend.count("fees_sendPaymentReminders"), 0);

    r.toggle(30);
    r.toggle(10);
    r.setReminderType(QStringLiteral("firm"));
    backend.replyRaw("fees_sendPaymentReminders", 500, "down", "text/plain");
    EXPECT_FALSE(await(r.sendReminders()));
    EXPECT_EQ(lastToast(), ": Failed to send reminders: The server had a problem. Please try again later.");
    EXPECT_EQ(r.selection(), (QList<qint64>{30, 10}));

    backend.reply("fees_sendPaymentReminders", ok(Json::object()));
    EXPECT_TRUE(await(r.sendReminders()));
    EXPECT_EQ(ownFields("fees_sendPaymentReminders"), (Fields{{"SID", "77"}, {"school_id", "77"}, {"invoice_ids", "30"},
                                                              {"invoice_ids", "10"}, {"reminder_type", "firm"}}));
    EXPECT_TRUE(r.selection().isEmpty());
    EXPECT_EQ(r.invoices().size(), 3);
    EXPECT_EQ(lastToast(), ": Reminders sent successfully!");
}

// Rows without "invoice_id" read as invoice 0: they name no invoice, so they are never ticked or sent.
TEST_F(RemindersTest, RowsWithoutAnInvoiceIdAreNeverSelected) {
    setToday(2025, 6, 30);
    const Json noId{{"invoice_number", "INV-X"}, {"due_date", "2025-02-01"}, {"status", "issued"}, {"balance_due", 5}};
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(10, "2025-01-01", "issued", 1), noId, noId})));
    PaymentRemindersController r;
    await(r.loadOverdueInvoices());
    ASSERT_EQ(r.invoices().size(), 3);
    r.toggle(0);
    EXPECT_TRUE(r.selection().isEmpty());
    EXPECT_FALSE(r.isSelected(0));
    r.pressSelectAll();
    EXPECT_EQ(r.selection(), (QList<qint64>{10}));
    EXPECT_EQ(r.selectAllLabel(), "Deselect All");
    EXPECT_EQ(r.sendLabel(), "Send 1 Reminder");
    backend.reply("fees_sendPaymentReminders", ok(Json::object()));
    EXPECT_TRUE(await(r.sendReminders()));
    EXPECT_EQ(ownFields("fees_sendPaymentReminders"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"invoice_ids", "10"}, {"reminder_type", "gentle"}}));
    r.pressSelectAll();
    r.pressSelectAll();
    EXPECT_TRUE(r.selection().isEmpty());
}

// Invoices ticked while a send is out were not in it: a success keeps them ticked for the next send.
TEST_F(RemindersTest, TicksMadeDuringASendStayForTheNext) {
    setToday(2025, 6, 30);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(10, "2025-01-01", "issued", 1), invoice(20, "2025-02-01", "issued", 1),
                                                       invoice(30, "2025-03-01", "issued", 1)})));
    PaymentRemindersController r;
    await(r.loadOverdueInvoices());
    backend.reply("fees_sendPaymentReminders", ok(Json::object()));
    backend.delay("fees_sendPaymentReminders", 200);
    r.toggle(10);
    auto send = r.sendReminders();
    ASSERT_TRUE(r.isSending());
    r.toggle(30);
    r.toggle(20);
    EXPECT_TRUE(await(std::move(send)));
    EXPECT_EQ(ownFields("fees_sendPaymentReminders"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"invoice_ids", "10"}, {"reminder_type", "gentle"}}));
    EXPECT_EQ(r.selection(), (QList<qint64>{30, 20}));
    EXPECT_FALSE(r.isSelected(10));
    EXPECT_EQ(r.sendLabel(), "Send 2 Reminders");
    // "Select All" during a send: what was sent comes out, the rest stays.
    auto second = r.sendReminders();
    ASSERT_TRUE(r.isSending());
    r.pressSelectAll();
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_EQ(r.selection(), (QList<qint64>{10}));
}

// Reminders for many invoices are answered when all are sent: past the usual reply limit that
// is still a success; with no reply in time they may have gone out, so no invitation to resend.
TEST_F(RemindersTest, ALongSendOutlastsTheUsualReplyLimitAndNoReplyIsNoFailure) {
    setToday(2025, 6, 30);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(10, "2025-01-01", "issued", 1), invoice(20, "2025-02-01", "issued", 1)})));
    PaymentRemindersController r;
    await(r.loadOverdueInvoices());
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_sendPaymentReminders", ok(Json::object()));
    backend.delay("fees_sendPaymentReminders", 900);
    r.toggle(10);
    EXPECT_TRUE(await(r.sendReminders()));
    EXPECT_EQ(lastToast(), ": Reminders sent successfully!");

    HttpService::instance().options().longJobReceiveTimeoutMs = 300;
    r.toggle(20);
    const int reads = backend.count("fees_getFeeReport");
    EXPECT_FALSE(await(r.sendReminders()));
    EXPECT_EQ(lastToast(), ": No reply came in time: sending the reminders may still be running. Please check whether it "
                           "finished before running it again.");
    EXPECT_EQ(r.selection(), (QList<qint64>{20}));
    EXPECT_EQ(r.sendLabel(), "Send 1 Reminder");
    EXPECT_EQ(toaster.shown.last().argb, 0xFFFF9800u); // not the red of a failure
    // The overdue invoices are read again (once), and nothing is sent again.
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == reads + 1 && !r.isLoading(); }));
    EXPECT_EQ(backend.count("fees_sendPaymentReminders"), 2);
    EXPECT_EQ(r.selection(), (QList<qint64>{20}));
}

// The read after a send with no reply no longer lists an invoice paid meanwhile: its tick goes,
// so the button counts and the next send holds only invoices the page shows.
TEST_F(RemindersTest, TicksOnInvoicesNoLongerListedAreDropped) {
    setToday(2025, 6, 30);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(10, "2025-01-01", "issued", 1), invoice(20, "2025-02-01", "issued", 1),
                                                       invoice(30, "2025-03-01", "issued", 1)})));
    PaymentRemindersController r;
    await(r.loadOverdueInvoices());
    r.toggle(30);
    r.toggle(20);
    HttpService::instance().options().longJobReceiveTimeoutMs = 300;
    backend.reply("fees_sendPaymentReminders", ok(Json::object()));
    backend.delay("fees_sendPaymentReminders", 900);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(10, "2025-01-01", "issued", 1), invoice(30, "2025-03-01", "issued", 1)})));
    const int reads = backend.count("fees_getFeeReport");
    EXPECT_FALSE(await(r.sendReminders()));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == reads + 1 && !r.isLoading(); }));
    EXPECT_EQ(r.selection(), (QList<qint64>{30}));
    EXPECT_FALSE(r.isSelected(20));
    EXPECT_EQ(r.sendLabel(), "Send 1 Reminder");
    r.toggle(10);
    EXPECT_EQ(r.selectAllLabel(), "Deselect All");
    // A read that fails keeps the ticks with the rows shown.
    backend.replyRaw("fees_getFeeReport", 500, "down", "text/plain");
    await(r.loadOverdueInvoices());
    EXPECT_EQ(r.selection(), (QList<qint64>{30, 10}));
}

// The page left (Back) while its reminders are out lets them go on: what became of them is still
// said (a refused send passed for sent), once (a reason the gateway has shown is not said again),
// and nothing once the session that sent them has ended or another school is chosen, the page gone
// or still shown.
TEST_F(RemindersTest, ASendOutWhenThePageIsLeftStillSaysWhatBecameOfIt) {
    setToday(2025, 6, 30);
    StandInReply refused = StandInReply::json(refusal("Mail server unavailable"));
    StandInReply refusedInWords = StandInReply::json(Json{{"success", false}, {"message", "Mail server unavailable"}});
    StandInReply done = StandInReply::json(ok(Json::object()));
    enum Then { Stays, SessionEnds, OtherSchoolPageShown };
    struct Case {
        StandInReply reply;
        Then then;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {refused, Stays, "Error: Mail server unavailable"},
        {refusedInWords, Stays, ": Failed to send reminders: Mail server unavailable"},
        {done, Stays, ": Reminders sent successfully!"},
        {refused, SessionEnds, nullptr},
        {done, SessionEnds, nullptr},
        {refused, OtherSchoolPageShown, nullptr},
        {done, OtherSchoolPageShown, nullptr},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended");
        signIn();
        backend.reply("fees_getFeeReport", ok(Json::array({invoice(10, "2025-01-01", "issued", 1)})));
        backend.replySequence("fees_sendPaymentReminders", {c.reply});
        backend.hold("fees_sendPaymentReminders"); // answered only once the page has gone or the school changed
        auto r = std::make_unique<PaymentRemindersController>();
        await(r->loadOverdueInvoices());
        r->toggle(10);
        const int sent = backend.count("fees_sendPaymentReminders");
        fireAndForget(r->sendReminders(), "reminders");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_sendPaymentReminders") == sent + 1; }));
        toaster.shown.clear();
        if (c.then != OtherSchoolPageShown)
            r.reset(); // Back: the page and its controller go while the send is out
        if (c.then == SessionEnds)
            signIn(QStringLiteral("another-session"));
        if (c.then == OtherSchoolPageShown)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_sendPaymentReminders");
        // The page's own words (the gateway itself tells a refusal's reason).
        const auto said = [&] { return toastTexts().filter("eminders"); };
        if (c.said) {
            // Every notice the send brought, the gateway's included.
            EXPECT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
            ASSERT_TRUE(testutil::settle());
            EXPECT_EQ(toastTexts(), QStringList{QString::fromLatin1(c.said)});
        } else {
            ASSERT_TRUE(testutil::settle());
            EXPECT_TRUE(said().isEmpty()) << toastTexts().join('|').toStdString();
        }
    }
}

class PlansTest : public CollectionsTest {};

TEST_F(PlansTest, FilterGoesIntoTheRequestAndCountersFollowTheList) {
    backend.reply("fees_getPaymentPlans", ok(Json::array({Json{{"plan_id", 1}, {"status", "active"}},
                                                          Json{{"plan_id", 2}, {"status", "completed"}},
                                                          Json{{"plan_id", 3}, {"status", "active"}}})));
    PaymentPlansController plans;
    await(plans.loadPaymentPlans());
    EXPECT_EQ(ownFields("fees_getPaymentPlans"), (Fields{{"SID", "77"}, {"school_id", "77"}}));
    EXPECT_EQ(plans.countWithStatus("active"), 2);
    plans.setFilter(QStringLiteral("defaulted"));
    backend.replyRaw("fees_getPaymentPlans", 500, "x", "text/plain");
    await(plans.loadPaymentPlans());
    EXPECT_EQ(ownFields("fees_getPaymentPlans"), (Fields{{"SID", "77"}, {"school_id", "77"}, {"status", "defaulted"}}));
    EXPECT_EQ(lastToast(), ": Failed to load payment plans");
    // The "all" plans are not the defaulted ones: none are held for this filter.
    EXPECT_EQ(plans.plans().size(), 0);
    EXPECT_TRUE(plans.nothingRead());
    // A failed reload under the filter its plans were read for keeps them.
    plans.setFilter(QStringLiteral("all"));
    backend.reply("fees_getPaymentPlans", ok(Json::array({Json{{"plan_id", 1}, {"status", "active"}}})));
    await(plans.loadPaymentPlans());
    backend.replyRaw("fees_getPaymentPlans", 500, "x", "text/plain");
    await(plans.loadPaymentPlans());
    EXPECT_EQ(plans.plans().size(), 1);
    EXPECT_FALSE(plans.nothingRead());
}

// The plan's invoices that could not be read, refused or unanswered, are said to have failed: an
// empty drop-down alone read as a family owing nothing.
TEST_F(PlansTest, OutstandingInvoicesThatCannotBeReadSaySo) {
    for (const bool refusal : {true, false}) {
        SCOPED_TRACE(refusal ? "refused" : "server error");
        if (refusal)
            backend.reply("fees_getFeeReport", Json{{"success", false}, {"desc", "No access"}});
        else
            backend.replyRaw("fees_getFeeReport", 500, "down", "text/plain");
        CreatePlanForm form;
        await(form.loadOutstandingInvoices());
        EXPECT_TRUE(form.invoices().isEmpty());
        EXPECT_FALSE(form.invoicesLoading());
        EXPECT_EQ(lastToast(), ": Failed to load outstanding invoices");
    }
}

TEST_F(PlansTest, CreateSendsTheFieldsInOrderWithTheOpeningDay) {
    setToday(2025, 3, 5);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(41, "2025-01-01", "issued", 0), invoice(42, "2025-01-01", "issued", "1000.00")})));
    CreatePlanForm form;
    await(form.loadOutstandingInvoices());
    ASSERT_EQ(form.invoices().size(), 1);
    EXPECT_EQ(CreatePlanForm::invoiceEntry(form.invoices().first()), "Invoice #INV-42 - R1000.00");
    EXPECT_EQ(form.previewLine(), "3 installments of R0.00 each");
    EXPECT_FALSE(await(form.createPlan(QString())));
    EXPECT_EQ(lastToast(), ": Please select an invoice");
    EXPECT_EQ(backend.count("fees_createPaymentPlan"), 0);

    form.selectInvoice(0);
    EXPECT_EQ(form.previewLine(), "3 installments of R333.33 each");
    form.setInstallments(0);
    EXPECT_EQ(form.installments(), 2);
    form.setInstallments(61);
    EXPECT_EQ(form.installments(), 12);
    form.setInstallments(3);
    form.setFrequency(QStringLiteral("biweekly"));
    backend.reply("fees_createPaymentPlan", refusal("Plan exists"));
    toaster.shown.clear();
    EXPECT_FALSE(await(form.createPlan(QStringLiteral(" keep "))));
    EXPECT_EQ(toastTexts(), QStringList{"Error: Plan exists"}); // said once, by the gateway
    backend.reply("fees_createPaymentPlan", ok(Json{{"plan_id", 8}}));
    EXPECT_TRUE(await(form.createPlan(QStringLiteral(" keep "))));
    EXPECT_EQ(ownFields("fees_createPaymentPlan"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"invoice_id", "42"}, {"total_amount", "1000.0"},
                      {"number_of_installments", "3"}, {"frequency", "biweekly"}, {"start_date", "2025-03-05"}, {"notes", " keep "}}));
    EXPECT_EQ(lastToast(), ": Payment plan created successfully!");

    // No reply in time: the plan may exist, so the dialog closes for the list to reload.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.delay("fees_createPaymentPlan", 900);
    EXPECT_TRUE(await(form.createPlan(QString())));
    EXPECT_EQ(lastToast(), ": No reply came in time: the payment plan may still be running. Please check whether it finished "
                           "before running it again.");
}

// An outstanding invoice listed without its id was offered and its plan went out for invoice 0.
TEST_F(PlansTest, AnInvoiceWithoutItsIdGetsNoPlan) {
    Json noId = invoice(0, "2025-01-01", "issued", 600);
    noId.erase("invoice_id");
    backend.reply("fees_getFeeReport", ok(Json::array({noId, invoice(42, "2025-01-01", "issued", 300)})));
    backend.reply("fees_createPaymentPlan", ok(Json{{"plan_id", 8}}));
    CreatePlanForm form;
    await(form.loadOutstandingInvoices());
    ASSERT_EQ(form.invoices().size(), 2);
    form.selectInvoice(0);
    EXPECT_FALSE(await(form.createPlan(QString())));
    EXPECT_EQ(lastToast(), ": Invoice ID is missing");
    EXPECT_EQ(backend.count("fees_createPaymentPlan"), 0);
    EXPECT_FALSE(form.isSubmitting());
    form.selectInvoice(1);
    EXPECT_TRUE(await(form.createPlan(QString())));
    EXPECT_EQ(backend.count("fees_createPaymentPlan"), 1);
}

// The register's and the plans' writes answered after their page has gone (Back): what became of
// them is still said once (a refusal unsaid passed for done; a reason the gateway has shown is not
// said again), and nothing after a sign-out or once another school is chosen, the page gone or
// still shown.
TEST_F(RegisterTest, AWriteAnsweredAfterItsPageWentStillSaysWhatBecameOfIt) {
    setToday(2025, 3, 5);
    enum Then { Stays, SignedOut, OtherSchool, OtherSchoolPageShown };
    enum Write { Reverse, Credit, Plan };
    enum { Done, Refused, RefusedInWords }; // refused with a "desc" the gateway shows, or a "message"
    struct Case {
        Write write;
        int refused;
        Then then;
        const char *said; // nullptr: none of the write's words; else every notice shown
    } cases[] = {
        {Reverse, Refused, Stays, "Error: Not allowed"},
        {Reverse, RefusedInWords, Stays, ": Failed to reverse payment: Not allowed"},
        {Reverse, Done, Stays, ": Payment reversed. New invoice balance: R 40.00"},
        {Reverse, Refused, OtherSchool, nullptr},
        {Credit, Refused, Stays, "Error: Not allowed"},
        {Credit, RefusedInWords, Stays, ": Failed to apply credit: Not allowed"},
        {Credit, Done, Stays, ": R 100.00 credit applied"},
        {Credit, Done, SignedOut, nullptr},
        {Plan, Refused, Stays, "Error: Not allowed"},
        {Plan, RefusedInWords, Stays, ": Failed to create payment plan: Not allowed"},
        {Plan, Done, Stays, ": Payment plan created successfully!"},
        {Plan, Done, OtherSchool, nullptr},
        {Reverse, Refused, OtherSchoolPageShown, nullptr},
        {Reverse, Done, OtherSchoolPageShown, nullptr},
        {Credit, Refused, OtherSchoolPageShown, nullptr},
        {Credit, Done, OtherSchoolPageShown, nullptr},
        {Plan, Refused, OtherSchoolPageShown, nullptr},
        {Plan, Done, OtherSchoolPageShown, nullptr},
    };
    const char *actions[] = {"fees_reversePayment", "fees_applyCredit", "fees_createPaymentPlan"};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.write) + " answer " + std::to_string(c.refused) + " then " + std::to_string(c.then));
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        const QString action = QString::fromLatin1(actions[c.write]);
        backend.reply(action, c.refused == Refused          ? refusal("Not allowed")
                              : c.refused == RefusedInWords ? Json{{"success", false}, {"message", "Not allowed"}}
                                                            : ok(Json{{"new_balance_due", 40}}));
        backend.hold(action); // answered only once the page has gone or the session or school changed
        backend.reply("fees_getFeeReport", ok(Json::array({invoice(42, "2025-01-01", "issued", 300)})));
        auto reg = std::make_unique<PaymentsRegisterController>();
        auto form = std::make_unique<CreatePlanForm>();
        const int sent = backend.count(action);
        if (c.write == Reverse)
            fireAndForget(reg->reversePayment(payment(9), QStringLiteral("x")), "reverse");
        if (c.write == Credit)
            fireAndForget(reg->applyCredit(credit(2, 25000), "12", "100", ""), "credit");
        if (c.write == Plan) {
            await(form->loadOutstandingInvoices());
            form->selectInvoice(0);
            fireAndForget(form->createPlan(QString()), "plan");
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
        toaster.shown.clear();
        if (c.then != OtherSchoolPageShown) {
            reg.reset(); // Back: the page, its dialog and their controllers go while the write is out
            form.reset();
        }
        if (c.then == SignedOut)
            signIn(QString());
        if (c.then == OtherSchool || c.then == OtherSchoolPageShown)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release(action);
        const auto said = [&] {
            return toastTexts().filter(QRegularExpression(QStringLiteral("revers|credit|payment plan"), QRegularExpression::CaseInsensitiveOption));
        };
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
            ASSERT_TRUE(testutil::settle());
            EXPECT_EQ(toastTexts(), QStringList{QString::fromLatin1(c.said)});
        } else {
            ASSERT_TRUE(testutil::settle());
            EXPECT_TRUE(said().isEmpty()) << toastTexts().join('|').toStdString();
        }
        // Still shown at the school chosen since, the form no longer offers the last school's invoice.
        if (form && c.write == Plan) {
            EXPECT_TRUE(form->invoices().isEmpty() && !form->selectedInvoice() && !form->isSubmitting());
        }
    }
}

class CasesTest : public CollectionsTest {};

TEST_F(CasesTest, FiltersAndTheNoteActivity) {
    backend.reply("fees_getCollectionCases", ok(Json::array({Json{{"case_id", 1}, {"status", "open"}, {"balance_due", "100.50"}},
                                                             Json{{"case_id", 2}, {"status", "in_progress"}, {"balance_due", 20}}})));
    CollectionsController cc;
    await(cc.loadCollectionCases());
    EXPECT_EQ(ownFields("fees_getCollectionCases"), (Fields{{"SID", "77"}, {"school_id", "77"}}));
    EXPECT_EQ(cc.totalBalance(), Money::fromCents(12050));
    EXPECT_EQ(cc.countWithStatus("open"), 1);
    EXPECT_TRUE(cc.setStatus(QStringLiteral("open")));
    EXPECT_TRUE(cc.setStage(QStringLiteral("legal")));
    EXPECT_FALSE(cc.setStage(QStringLiteral("legal")));
    await(cc.loadCollectionCases());
    EXPECT_EQ(ownFields("fees_getCollectionCases"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"stage", "legal"}, {"status", "open"}}));

    QObject dialog;
    using R = CollectionsController::NoteResult;
    EXPECT_EQ(await(CollectionsController::addNote(1, QStringLiteral("  \n "), &dialog)), R::Blank);
    EXPECT_EQ(backend.count("fees_addCollectionActivity"), 0);
    backend.replyRaw("fees_addCollectionActivity", 500, "x", "text/plain");
    EXPECT_EQ(await(CollectionsController::addNote(1, QStringLiteral("Called"), &dialog)), R::Failed);
    EXPECT_EQ(lastToast(), ": Failed to add activity");
    backend.reply("fees_addCollectionActivity", ok(Json::object()));
    EXPECT_EQ(await(CollectionsController::addNote(1, QStringLiteral("  Called the parent  "), &dialog)), R::Added);
    EXPECT_EQ(ownFields("fees_addCollectionActivity"), (Fields{{"SID", "77"}, {"school_id", "77"}, {"case_id", "1"},
                                                               {"activity_type", "note"}, {"description", "Called the parent"}}));
    EXPECT_EQ(lastToast(), ": Activity added successfully");
    // Cut off from the school: never kept to be sent later, and said to need the connection.
    setOnline(false);
    EXPECT_EQ(await(CollectionsController::addNote(1, QStringLiteral("Called"), &dialog)), R::Failed);
    EXPECT_EQ(lastToast(), QStringLiteral(": Failed to add activity: ") + HttpService::kOfflineFinancialText);
    EXPECT_EQ(backend.count("fees_addCollectionActivity"), 2);
    setOnline(true);
    // A case listed without its id: the note went out for case 0.
    EXPECT_EQ(await(CollectionsController::addNote(0, QStringLiteral("Called"), &dialog)), R::Failed);
    EXPECT_EQ(lastToast(), ": Case ID is missing");
    EXPECT_EQ(backend.count("fees_addCollectionActivity"), 2);

    // No reply in time: the note may be on the case, so the words say to check before adding it again.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.delay("fees_addCollectionActivity", 900);
    EXPECT_EQ(await(CollectionsController::addNote(1, QStringLiteral("Called"), &dialog)), R::Unknown);
    EXPECT_EQ(lastToast(), ": No reply came in time: adding the note may still be running. Please check whether it finished "
                           "before running it again.");
}

TEST_F(CasesTest, AnOlderChipAnsweredLateDoesNotReplaceTheNewerChipsList) {
    // The cases and the plans are each asked for one chip, then another; the first is answered last.
    CollectionsController cc;
    PaymentPlansController plans;
    const Json older = Json::array({Json{{"case_id", 1}, {"plan_id", 1}, {"status", "open"}, {"balance_due", 100}},
                                    Json{{"case_id", 2}, {"plan_id", 2}, {"status", "open"}, {"balance_due", 100}}});
    const Json newer = Json::array({Json{{"case_id", 3}, {"plan_id", 3}, {"status", "defaulted"}, {"balance_due", 20}}});
    struct Case {
        const char *action;
        std::function<QCoro::Task<>(const char *)> load; // with this chip chosen
        std::function<qsizetype()> shown;
        std::function<bool()> loading;
    };
    const Case cases[] = {
        {"fees_getCollectionCases",
         [&](const char *chip) {
             cc.setStatus(QString::fromLatin1(chip));
             return cc.loadCollectionCases();
         },
         [&] { return cc.countWithStatus("defaulted"); }, [&] { return cc.isLoading(); }},
        {"fees_getPaymentPlans",
         [&](const char *chip) {
             plans.setFilter(QString::fromLatin1(chip));
             return plans.loadPaymentPlans();
         },
         [&] { return plans.countWithStatus("defaulted"); }, [&] { return plans.isLoading(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        backend.replySequence(c.action, {StandInReply::json(ok(older)), StandInReply::json(ok(newer))});
        backend.hold(c.action, [](const StandInRequest &r) { return r.field("status") == "open"; }); // answered last
        auto first = c.load("open");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1; }));
        await(c.load("defaulted"));
        backend.release(c.action);
        await(std::move(first));
        EXPECT_EQ(c.shown(), 1);
        EXPECT_FALSE(c.loading());
    }
    EXPECT_EQ(cc.cases().size(), 1);
    EXPECT_EQ(cc.totalBalance(), Money::fromCents(2000));
    EXPECT_EQ(plans.plans().size(), 1);
}

// The office's lists refused by the backend (or unanswered) are a failed load, not "none": each
// keeps what it showed and says so; the credits said nothing at all before.
TEST_F(CollectionsTest, ARefusedOrFailedListKeepsWhatWasShownAndSaysSo) {
    PaymentsRegisterController reg;
    PaymentPlansController plans;
    CollectionsController cases;
    struct Case {
        const char *action;
        Json rows;
        std::function<QCoro::Task<>()> load;
        std::function<qsizetype()> shown;
        const char *notice;
    };
    const Case table[] = {
        {"fees_getPaymentHistory", Json::array({Json{{"payment_id", 9}, {"status", "completed"}}}),
         [&] { return reg.loadPayments(); }, [&] { return reg.payments().size(); }, ": Failed to load payments"},
        {"fees_getAccountCredits", Json::array({Json{{"credit_id", 4}, {"balance", 250}}}),
         [&] { return reg.loadCredits(); }, [&] { return reg.credits().size(); }, ": Failed to load credits"},
        {"fees_getPaymentPlans", Json::array({Json{{"plan_id", 1}, {"status", "active"}}}),
         [&] { return plans.loadPaymentPlans(); }, [&] { return plans.plans().size(); }, ": Failed to load payment plans"},
        {"fees_getCollectionCases", Json::array({Json{{"case_id", 1}, {"status", "open"}, {"balance_due", 100}}}),
         [&] { return cases.loadCollectionCases(); }, [&] { return cases.cases().size(); },
         ": Failed to load collection cases"},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.action);
        backend.reply(c.action, ok(c.rows));
        await(c.load());
        ASSERT_EQ(c.shown(), 1);
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(refused ? "refused" : "server error");
            toaster.shown.clear();
            if (refused)
                backend.reply(c.action, refusal("No access"));
            else
                backend.replyRaw(c.action, 500, "down", "text/plain");
            await(c.load());
            EXPECT_EQ(c.shown(), 1);
            EXPECT_EQ(lastToast(), c.notice);
        }
    }
}

// A refused reversal, credit, plan or reminder said "Invalid response format" (the service reads the
// refusal's empty result as a bad reply); it says the backend's reason now, or the write's own
// failure when the backend gave none, inside the screen's own words. A reason the gateway has shown
// in its notice ("desc") was then said a second time by the screen; it is said once.
TEST_F(RegisterTest, ARefusedCollectionsWriteSaysTheBackendsReason) {
    setToday(2025, 6, 30);
    backend.reply("fees_getFeeReport", ok(Json::array({invoice(42, "2025-01-01", "issued", 300)})));
    PaymentsRegisterController reg;
    CreatePlanForm form;
    await(form.loadOutstandingInvoices());
    ASSERT_EQ(form.invoices().size(), 1);
    form.selectInvoice(0);
    PaymentRemindersController reminders;
    await(reminders.loadOverdueInvoices());
    reminders.toggle(42);
    const struct {
        const char *action;
        std::function<QString()> write; // makes the write and returns what it said
        const char *prefix, *fixed;     // the screen's words and the write's own failure
    } writes[] = {
        {"fees_reversePayment", [&] { return await(reg.reversePayment(payment(9), QStringLiteral("x"))).error; }, "",
         "Failed to reverse payment"},
        {"fees_applyCredit", [&] { return await(reg.applyCredit(credit(2, 25000), "12", "100", "")).error; }, "", "Failed to apply credit"},
        {"fees_createPaymentPlan",
         [&] {
             EXPECT_FALSE(await(form.createPlan(QString())));
             return lastToast();
         },
         ": Failed to create payment plan: ", "Failed to create payment plan"},
        {"fees_sendPaymentReminders",
         [&] {
             EXPECT_FALSE(await(reminders.sendReminders()));
             return lastToast();
         },
         ": Failed to send reminders: ", "Failed to send reminders"},
    };
    for (const auto &w : writes) {
        const struct {
            Json reply;
            QString reason;
        } refusals[] = {
            {refusal("Period is locked"), "Period is locked"},
            {Json{{"success", false}, {"message", "Parent disputes it"}}, "Parent disputes it"},
            {Json{{"success", false}}, QString::fromLatin1(w.fixed)},
        };
        for (const auto &r : refusals) {
            SCOPED_TRACE(std::string(w.action) + ": " + r.reason.toStdString());
            backend.reply(w.action, r.reply);
            toaster.shown.clear();
            const bool byGateway = r.reply.contains("desc");
            const bool inDialog = QString::fromLatin1(w.prefix).isEmpty(); // else a notice
            const QString gateway = QStringLiteral("Error: ") + r.reason;
            const QString said = !byGateway ? QString::fromLatin1(w.prefix) + r.reason : inDialog ? QString::fromLatin1(w.fixed) : gateway;
            EXPECT_EQ(w.write(), said);
            ASSERT_TRUE(testutil::settle());
            // Every notice shown: the reason once, by the gateway or by the screen.
            QStringList notices;
            if (byGateway)
                notices << gateway;
            else if (!inDialog)
                notices << said;
            EXPECT_EQ(toastTexts(), notices);
        }
    }
    EXPECT_EQ(reminders.selection(), QList<qint64>{42}); // kept for another try
}

// A list or the hub's figures answered after a sign-out or once another school was chosen are the
// last school's: a reversal, a credit, a reminder, a plan or a note pressed on one would go out
// under the school now chosen. Neither they nor what was read before are shown; the page reads as
// not loaded (with Retry), nothing is said, and a read at the school now chosen shows its own.
TEST_F(CollectionsTest, AListAnsweredForTheSchoolLeftIsNotShown) {
    setToday(2025, 3, 5);
    PaymentsRegisterController reg;
    PaymentRemindersController reminders;
    PaymentPlansController plans;
    CreatePlanForm form;
    CollectionsController cases;
    FeesAdminHubController hub;
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 2}}));
    struct Case {
        const char *action;
        Json answer;
        std::function<QCoro::Task<>()> load;
        std::function<qsizetype()> shown;
        std::function<bool()> unread;
    } table[] = {
        {"fees_getPaymentHistory", ok(Json::array({Json{{"payment_id", 9}, {"amount", 100}, {"status", "completed"}}})),
         [&] { return reg.loadPayments(); }, [&] { return reg.payments().size(); }, [&] { return reg.paymentsUnread(); }},
        {"fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"balance", 250}}})), [&] { return reg.loadCredits(); },
         [&] { return reg.credits().size(); }, [&] { return reg.creditsUnread(); }},
        {"fees_getFeeReport", ok(Json::array({invoice(42, "2025-01-01", "issued", 300)})),
         [&] { return reminders.loadOverdueInvoices(); },
         [&] { return reminders.invoices().size() + reminders.selection().size(); }, [&] { return reminders.loadFailed(); }},
        {"fees_getFeeReport", ok(Json::array({invoice(42, "2025-01-01", "issued", 300)})),
         [&] { return form.loadOutstandingInvoices(); }, [&] { return form.invoices().size() + (form.selectedInvoice() ? 1 : 0); },
         [&] { return form.invoicesFailed(); }},
        {"fees_getPaymentPlans", ok(Json::array({Json{{"plan_id", 1}, {"status", "active"}}})),
         [&] { return plans.loadPaymentPlans(); }, [&] { return plans.plans().size(); }, [&] { return plans.nothingRead(); }},
        {"fees_getCollectionCases", ok(Json::array({Json{{"case_id", 1}, {"status", "open"}, {"balance_due", 100}}})),
         [&] { return cases.loadCollectionCases(); }, [&] { return cases.cases().size(); }, [&] { return cases.nothingRead(); }},
        {"fees_getFeeDashboardStats", ok(stats(3, 1, Json::array({1}))),
         [&]() -> QCoro::Task<> { co_await hub.loadDashboardStats(); }, [&] { return qsizetype(hub.figures().loaded ? 1 : 0); },
         [&] { return hub.loadFailed() && !hub.figures().loaded; }},
    };
    for (const Case &c : table) {
        for (const bool signOut : {false, true}) {
            SCOPED_TRACE(std::string(c.action) + (signOut ? " signed out" : " other school"));
            signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
            backend.reply(c.action, c.answer);
            await(c.load());
            reminders.setSelected(42, true);
            form.selectInvoice(0);
            ASSERT_GE(c.shown(), 1);
            backend.hold(c.action); // answered only once the user has left the school
            const int sent = backend.count(c.action);
            QCoro::Task<> pending = c.load();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent + 1; }));
            toaster.shown.clear();
            if (signOut)
                signIn(QString());
            else
                signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
            backend.release(c.action);
            await(std::move(pending));
            EXPECT_EQ(c.shown(), 0);
            EXPECT_TRUE(c.unread());
            EXPECT_TRUE(toaster.shown.isEmpty()) << toastTexts().join('|').toStdString();
            signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
            await(c.load());
            EXPECT_GE(c.shown(), 1);
            EXPECT_FALSE(c.unread());
        }
    }
}
