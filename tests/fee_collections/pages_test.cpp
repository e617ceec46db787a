// The receipts-and-collections pages through their widgets: the hub's gate and cards, the
// payment register's dialogs, reminders, plans and collections, and thousands of rows in one view.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScopeGuard>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "answers_util.h"
#include "recording_offline_queue.h"
#include "accessibility_audit.h"
#include "school_switch.h"
#include "scroll_util.h"
#include "turn_watch.h"
#include "collections_world.h"
#include "core/async.h"
#include "widgets/static/loading_indicator.h"
#include "controllers/fee_collections/fees_admin_hub_controller.h"
#include "controllers/fee_collections/payment_plans_controller.h"
#include "controllers/fee_collections/payment_reminders_controller.h"
#include "controllers/fee_collections/payments_register_controller.h"
#include "controllers/settings/localization_controller.h"
#include "core/di.h"
#include "models/fees/collection_case.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "views/fee_collections/apply_credit_dialog.h"
#include "views/fee_collections/card_list_view.h"
#include "views/fee_collections/collection_case_details_dialog.h"
#include "views/fee_collections/collections_ui.h"
#include "views/fee_collections/fees_admin_collections.h"
#include "views/fee_collections/fees_admin_dashboard.h"
#include "views/fee_collections/fees_admin_payment_plans.h"
#include "views/fee_collections/fees_admin_payments_page.h"
#include "views/fee_collections/fees_admin_reminders.h"
#include "widgets/style/material_icons.h"
#include "views/fee_collections/payment_plan_dialogs.h"
#include "views/fee_collections/reverse_payment_dialog.h"
#include "views/fees/fee_tap_card.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/toasts/toast_host.h"
#include "widgets/utils/card_blocks.h"

class CollectionPagesTest : public CollectionsTest {
protected:
    QWidget window;
    void SetUp() override {
        CollectionsTest::SetUp();
        showNavigatorOn(window, 1100, 800);
    }
    void TearDown() override {
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        CollectionsTest::TearDown();
    }
    template <class Page>
    std::unique_ptr<Page> open() {
        const auto before = backend.requests().size();
        auto page = std::make_unique<Page>();
        page->resize(1000, 800);
        page->show();
        // The first load starts after the first frame.
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.requests().size() > before; }));
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
    template <class T>
    T *topDialog() {
        T *t = nullptr;
        testutil::waitOrEnd([&] { return (t = KitModal::top<T>()) != nullptr; }, "the dialog on top");
        return t;
    }
    // The reversal dialog on top with the reason "Captured twice" typed: its Confirm, null when
    // no dialog came.
    QAbstractButton *reversalReady() {
        auto *d = topDialog<ReversePaymentDialog>();
        if (!d)
            return nullptr;
        d->reasonField()->setPlainText("Captured twice");
        return d->confirmButton();
    }
    // The credit dialog on top with invoice 12 typed (and `amount`, when given, over the amount
    // it offers): its Apply, null when no dialog came.
    QAbstractButton *creditReady(const char *amount = nullptr) {
        auto *d = topDialog<ApplyCreditDialog>();
        if (!d)
            return nullptr;
        d->invoiceField()->setText("12");
        if (amount)
            d->amountField()->setText(amount);
        return d->applyButton();
    }
    static QString labelText(QWidget *root, const char *name) {
        auto *l = root->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
    void completeSetup() { backend.reply("acc_getSetupStatus", Json{{"success", true}, {"data", {{"setup_completed", true}}}}); }
    // A payment, a credit and an open invoice, and no plans: what the register's, plans' and
    // collections' dialogs need to open.
    void replyOnePaymentCreditAndInvoice() {
        backend.reply("fees_getPaymentHistory",
                      ok(Json::array({Json{{"payment_id", 9}, {"amount", 100}, {"payment_method", "eft"}, {"status", "completed"}}})));
        backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}})));
        backend.reply("fees_getPaymentPlans", ok(Json::array()));
        backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 42}, {"invoice_number", "INV-0042"}, {"due_date", "2025-03-05"},
                                                                {"status", "issued"}, {"balance_due", 1000}}})));
    }
};

// The setup status says "not complete" while something lies over the hub (a dialog, or a page the
// user went on to): the wizard never takes that entry's place, only the hub's once it is on top.
TEST_F(CollectionPagesTest, TheWizardReplacesOnlyTheHub) {
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "a dialog over it" : "a page opened from it");
        routes.clear();
        backend.reply("acc_getSetupStatus", Json{{"success", true}, {"data", {{"setup_completed", false}}}});
        backend.hold("acc_getSetupStatus"); // answered only once something covers the hub
        Navigator &nav = Navigator::instance();
        const int depth = nav.depth();
        QPointer<QWidget> hub;
        fireAndForget(nav.push([&hub] { return hub = new FeesAdminDashboard(); }), "hub");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") >= 1; }));
        QPointer<QWidget> cover;
        if (dialog)
            fireAndForget(nav.showDialog(cover = new QLabel("over")), "cover");
        else
            fireAndForget(nav.push([&cover] { return cover = new QLabel("next"); }), "cover");
        ASSERT_EQ(nav.topWidget(), cover.data());
        backend.release("acc_getSetupStatus");
        EXPECT_TRUE(testutil::waitForAnswers()); // the status has come
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
        EXPECT_EQ(nav.topWidget(), cover.data());
        nav.back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); }));
        EXPECT_EQ(routes, QStringList{"replace /accounting_setup_wizard"});
        nav.backFrom(hub);
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth; }));
        backend.reset();
    }
}

// Refresh on the finance pages is the kit's button, as tall as the kit's buttons beside it: it was
// the system's grey push button next to the blue "Create Plan" and the white cards.
TEST_F(CollectionPagesTest, RefreshIsTheKitsButton) {
    completeSetup();
    const struct {
        const char *page, *refresh;
        std::function<std::unique_ptr<QWidget>()> open;
    } pages[] = {
        {"hub", "feesHubRefresh", [] { return std::make_unique<FeesAdminDashboard>(); }},
        {"payments", "paymentsRefresh", [this] { return std::unique_ptr<QWidget>(open<FeesAdminPaymentsPage>().release()); }},
        {"payment plans", "plansRefresh", [this] { return std::unique_ptr<QWidget>(open<FeesAdminPaymentPlans>().release()); }},
        {"collection cases", "casesRefresh", [this] { return std::unique_ptr<QWidget>(open<FeesAdminCollections>().release()); }},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        std::unique_ptr<QWidget> page = p.open();
        auto *refresh = qobject_cast<KButton *>(page->findChild<QAbstractButton *>(QString::fromLatin1(p.refresh)));
        ASSERT_TRUE(refresh);
        EXPECT_EQ(refresh->accessibleName(), "Refresh");
        EXPECT_EQ(refresh->shownLabel(), "Refresh");
        if (auto *create = page->findChild<KButton *>("createPlanButton")) {
            EXPECT_GE(refresh->height(), create->height() - 8);
        }
    }
}

// A language chosen while the fees hub was open left the "Outstanding" figure's caption and its
// spoken name in the old language until reopened; the figures read stay, unread again.
TEST_F(CollectionPagesTest, HubFigureCaptionsFollowALanguageSwitch) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    completeSetup();
    backend.reply("fees_getFeeDashboardStats", ok(Json{{"outstanding", {{"total_balance", 500}}}}));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    FeesAdminDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&page, "figureOutstanding") == "R 500.00"; }));
    auto *figure = page.findChild<QLabel *>("figureOutstanding");
    EXPECT_EQ(figure->accessibleName(), "Outstanding R 500.00");
    const int reads = backend.count("fees_getFeeDashboardStats");

    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    EXPECT_EQ(figure->accessibleName(), "Uitstaande R 500.00");
    QStringList shown;
    for (QLabel *l : figure->parentWidget()->findChildren<QLabel *>())
        shown << l->text();
    EXPECT_TRUE(shown.contains("Uitstaande")) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.contains("Outstanding"));
    EXPECT_EQ(figure->text(), "R 500.00");
    EXPECT_EQ(backend.count("fees_getFeeDashboardStats"), reads);
    loc.appliedLocale.set(QLocale(QLocale::English));
}

// The big figures were named by their captions alone, so a screen reader said "Open Cases" or
// "Total Collected" and never the count or the amount shown under it.
TEST_F(CollectionPagesTest, FiguresAreSaidWithTheirCaptions) {
    completeSetup();
    backend.reply("fees_getFeeDashboardStats",
                  ok(Json{{"yearly_collection", {{"total_collected", "1500.5"}}}, {"outstanding", {{"total_balance", 500}}}}));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    backend.reply("fees_getCollectionCases", ok(Json::array({Json{{"case_id", 3}, {"status", "open"}, {"balance_due", 2450}}})));
    backend.reply("fees_getPaymentPlans", ok(Json::array({Json{{"plan_id", 6}, {"status", "active"}, {"total_amount", 100}}})));
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 5}, {"invoice_number", "INV-5"}, {"balance_due", 90},
                                                             {"due_date", "2020-01-01"}, {"status", "overdue"}}})));
    const auto said = [](QWidget *page, const char *name) {
        auto *l = page->findChild<QLabel *>(QString::fromLatin1(name));
        QAccessibleInterface *i = l ? QAccessible::queryAccessibleInterface(l) : nullptr;
        return i ? i->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    FeesAdminDashboard hub;
    hub.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&hub, "figureOutstanding") == "R 500.00"; }));
    EXPECT_EQ(said(&hub, "figureTotalCollected"), "Total Collected R 1500.50");
    EXPECT_EQ(said(&hub, "figureOutstanding"), "Outstanding R 500.00");
    EXPECT_EQ(said(&hub, "figureFeeStructures"), "Fee Structures 0");
    EXPECT_EQ(said(&hub, "figurePaymentRate"), "Payment Rate 75.0%");
    auto cases = open<FeesAdminCollections>();
    EXPECT_EQ(said(cases.get(), "openCasesCount"), "Open Cases 1");
    EXPECT_EQ(said(cases.get(), "inProgressCount"), "In Progress 0");
    EXPECT_EQ(said(cases.get(), "collectionsTotal"), "Total Outstanding in Collections R 2450.00");
    auto plans = open<FeesAdminPaymentPlans>();
    EXPECT_EQ(said(plans.get(), "activePlansCount"), "Active Plans 1");
    EXPECT_EQ(said(plans.get(), "completedPlansCount"), "Completed 0");
    auto reminders = open<FeesAdminReminders>();
    EXPECT_EQ(said(reminders.get(), "overdueCount"), "Total overdue 1");
    EXPECT_EQ(said(reminders.get(), "selectedCount"), "Selected 0");

    // Not read: no count of 0 is said.
    backend.reply("fees_getCollectionCases", refusal("No access"));
    auto unread = open<FeesAdminCollections>();
    ASSERT_TRUE(testutil::waitUntil([&] { return unread->findChild<LoadFailedView *>("casesLoadFailed") != nullptr; }));
    EXPECT_EQ(said(unread.get(), "openCasesCount"), "Open Cases not loaded");
    EXPECT_EQ(said(unread.get(), "collectionsTotal"), "Total Outstanding in Collections not loaded");
}

// A hub figure that is there but reads as no amount showed R 0.00 (and a payment rate made of
// it): it shows "—", said as not loaded, as the other fee screens show an amount they cannot read.
TEST_F(CollectionPagesTest, HubFiguresThatDoNotReadShowADash) {
    completeSetup();
    backend.reply("fees_getFeeDashboardStats",
                  ok(Json{{"yearly_collection", {{"total_collected", "TBC"}}}, {"outstanding", {{"total_balance", 500}}}}));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    FeesAdminDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&page, "figureOutstanding") == "R 500.00"; }));
    const std::pair<const char *, const char *> figures[] = {{"figureTotalCollected", "Total Collected not loaded"},
                                                             {"figurePaymentRate", "Payment Rate not loaded"}};
    for (const auto &[name, said] : figures) {
        auto *figure = page.findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(figure) << name;
        EXPECT_EQ(figure->text(), "\u2014") << name;
        EXPECT_EQ(figure->accessibleName(), said) << name;
    }
}

TEST_F(CollectionPagesTest, HubShowsFiguresCardsAndTheUninvoicedStates) {
    completeSetup();
    backend.reply("fees_getFeeDashboardStats",
                  ok(Json{{"yearly_collection", {{"total_collected", "1500.5"}}}, {"outstanding", {{"total_balance", 500}}},
                          {"invoice_breakdown", Json::array({1, 2, 3})}}));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 1}}));
    FeesAdminDashboard page;
    page.resize(1000, 1400);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&page, "figureTotalCollected") == "R 1500.50"; }));
    EXPECT_EQ(labelText(&page, "figureOutstanding"), "R 500.00");
    EXPECT_EQ(labelText(&page, "figureFeeStructures"), "3");
    EXPECT_EQ(labelText(&page, "figurePaymentRate"), "75.0%");
    EXPECT_EQ(labelText(&page, "uninvoicedLine"), "1 learner(s) without invoices this month");
    EXPECT_TRUE(page.findChild<QLabel *>("uninvoicedBadge")->isVisible());
    EXPECT_EQ(page.findChildren<FeeTapCard *>().size(), 19); // eighteen task cards and the uninvoiced card
    EXPECT_TRUE(testutil::accessibilityProblems(&page).isEmpty()) << testutil::accessibilityProblems(&page).join("\n").toStdString();

    page.findChild<FeeTapCard *>("task/fees_admin_payments")->tap();
    page.findChild<FeeTapCard *>("uninvoicedCard")->tap();
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.size() == 2; }));
    EXPECT_EQ(routes, (QStringList{"push /fees_admin_payments", "push /fees_uninvoiced_learners"}));

    // A refresh with no uninvoiced learners turns the card green.
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", "0"}}));
    await(page.controller()->loadDashboardStats());
    EXPECT_EQ(labelText(&page, "uninvoicedLine"), "All learners have been invoiced");
    EXPECT_FALSE(page.findChild<QLabel *>("uninvoicedBadge")->isVisible());
}

TEST_F(CollectionPagesTest, HubKeepsItselfWhenTheStatusCannotBeRead) {
    backend.replyRaw("acc_getSetupStatus", 500, "down", "text/plain");
    FeesAdminDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.controller()->gate() == FeesAdminHubController::Gate::Failed; }));
    QWidget *failed = page.findChild<QWidget *>("feesHubSetupFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); }));
    EXPECT_EQ(backend.count("fees_getFeeDashboardStats"), 0);
    EXPECT_TRUE(routes.isEmpty());

    completeSetup();
    backend.reply("fees_getFeeDashboardStats", ok(Json::object()));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    page.findChild<QPushButton *>("feesHubSetupRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&page, "figureFeeStructures") == "0"; }));
    EXPECT_TRUE(routes.isEmpty());
}

// The setup check's spinner, and its failure with Retry, stand in the smallest window the program
// supports: they stood at the middle of the hub's height, below the window, and the page looked
// blank while it waited and after a failure.
TEST_F(CollectionPagesTest, TheHubsSetupCheckIsSeenWhileItWaitsAndWhenItFails) {
    const auto inWindow = [](QWidget *page, QWidget *w) {
        const QRect at(w->mapTo(page, QPoint(0, 0)), w->size());
        return w->isVisible() && page->rect().contains(at) && !w->visibleRegion().isEmpty();
    };
    backend.hold("acc_getSetupStatus");
    backend.replyRaw("acc_getSetupStatus", 500, "down", "text/plain");
    FeesAdminDashboard page;
    page.resize(800, 544);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") == 1; }));
    testutil::drainEvents();
    QWidget *busy = page.findChild<QWidget *>("accountingBusy");
    ASSERT_TRUE(busy);
    QWidget *spinner = busy->findChild<LoadingIndicator *>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(inWindow(&page, spinner));

    backend.release("acc_getSetupStatus");
    QWidget *failed = page.findChild<QWidget *>("feesHubSetupFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); }));
    testutil::drainEvents();
    auto *retry = page.findChild<QPushButton *>("feesHubSetupRetry");
    ASSERT_TRUE(retry);
    EXPECT_TRUE(inWindow(&page, retry));
    QStringList texts;
    for (QLabel *l : failed->findChildren<QLabel *>())
        if (inWindow(&page, l))
            texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromLatin1(FeesAdminHubController::kSetupUnreadable))) << texts.join(" | ").toStdString();
}

// Figures that were never read are no figures: the page said "All learners have been invoiced"
// under four blank cards after a failed first load.
TEST_F(CollectionPagesTest, HubFiguresNeverReadShowTheFailureWithRetry) {
    completeSetup();
    backend.replyRaw("fees_getFeeDashboardStats", 500, "down", "text/plain");
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    FeesAdminDashboard page;
    page.resize(1000, 1400);
    page.show();
    auto *failed = page.findChild<LoadFailedView *>("feesHubFiguresFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); }));
    EXPECT_EQ(labelText(&page, "uninvoicedLine"), "The number of uninvoiced learners could not be loaded");
    EXPECT_FALSE(page.findChild<QLabel *>("uninvoicedBadge")->isVisible());

    backend.reply("fees_getFeeDashboardStats", ok(Json{{"invoice_breakdown", Json::array({1})}}));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&page, "figureFeeStructures") == "1"; }));
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(labelText(&page, "uninvoicedLine"), "All learners have been invoiced");

    // A later failure keeps the figures read before.
    backend.replyRaw("fees_getFeeDashboardStats", 500, "down", "text/plain");
    await(page.controller()->loadDashboardStats());
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(labelText(&page, "figureFeeStructures"), "1");
    EXPECT_EQ(labelText(&page, "uninvoicedLine"), "All learners have been invoiced");
}

// The figures' failure bar waits for its Retry: it stood over the pages opened from the hub (the
// hub stays below them) and held back their messages.
TEST_F(CollectionPagesTest, HubFailureBarGoesWhenAPageIsOpenedOverTheHub) {
    completeSetup();
    ToastHost host(&window);
    backend.reply("fees_getFeeDashboardStats", ok(Json{{"invoice_breakdown", "five"}})); // not a list
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    FeesAdminDashboard *hub = nullptr;
    fireAndForget(Navigator::instance().push([&hub] { return hub = new FeesAdminDashboard(); }), "hub");
    ASSERT_TRUE(testutil::waitUntil([&] { return host.current() != nullptr; }));
    EXPECT_EQ(host.current()->messageLabel()->text(), FeesAdminHubController::kLoadFailed);
    fireAndForget(Navigator::instance().push([] { return new QLabel("Payment Management"); }), "page over the hub");
    ASSERT_TRUE(testutil::waitUntil([&] { return hub && !hub->isVisible(); }));
    EXPECT_FALSE(host.current());
}

// Back on the hub from a page opened from it (where a payment was recorded, say), the figures are
// read again: they stood as before, so the hub's totals disagreed with the register just left.
TEST_F(CollectionPagesTest, TheHubReadsItsFiguresAgainWhenItIsBackOnTop) {
    completeSetup();
    const auto stats = [](double collected) {
        return ok(Json{{"yearly_collection", {{"total_collected", collected}}}, {"outstanding", {{"total_balance", 500}}},
                       {"invoice_breakdown", Json::array({1})}});
    };
    backend.reply("fees_getFeeDashboardStats", stats(1000));
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    Navigator &nav = Navigator::instance();
    QPointer<FeesAdminDashboard> hub;
    fireAndForget(nav.push([&hub] { return hub = new FeesAdminDashboard(); }), "hub");
    ASSERT_TRUE(testutil::waitUntil([&] { return hub && labelText(hub, "figureTotalCollected") == "R 1000.00"; }));
    const qsizetype asked = backend.requests("fees_getFeeDashboardStats").size();
    fireAndForget(nav.push([] { return new QLabel("Payment Management"); }), "page over the hub");
    ASSERT_TRUE(testutil::waitUntil([&] { return hub && !hub->isVisible(); }));
    backend.reply("fees_getFeeDashboardStats", stats(1400));
    EXPECT_EQ(backend.requests("fees_getFeeDashboardStats").size(), asked); // not while it is covered
    nav.back();
    ASSERT_TRUE(testutil::waitUntil([&] { return hub && labelText(hub, "figureTotalCollected") == "R 1400.00"; }));
    EXPECT_EQ(backend.requests("fees_getFeeDashboardStats").size(), asked + 1);
}

TEST_F(CollectionPagesTest, ReconfigureOpensTheWizardAtTheChosenStep) {
    completeSetup();
    FeesAdminDashboard page;
    page.show();
    const struct {
        const char *button;
        int step;
    } cases[] = {{"reconfigureStep10", 10}, {"reconfigureReviewAll", 11}, {"reconfigureStep0", 0}};
    for (const auto &c : cases) {
        routes.clear();
        routeArgs.clear();
        fireAndForget(page.showReconfigureOptions(), "test");
        QWidget *dialog = topDialog<QWidget>();
        ASSERT_TRUE(dialog);
        if (auto *card = dialog->findChild<FeeTapCard *>(c.button))
            card->tap();
        else
            dialog->findChild<QPushButton *>(c.button)->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); })) << c.button;
        EXPECT_EQ(routes.first(), "push /accounting_setup_wizard");
        EXPECT_EQ(routeArgs.first(), (Json{{"startStep", c.step}})) << c.button;
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// Payment Management's Refresh ends where the cards end: it stood out past their right edge, by
// the cards' inset and, with the list scrolling, the scroll bar's width.
// A payment card is as tall as its lines: one without notes (or without a reversal's reason) kept
// an empty line at its foot. Painted, every card has the same room below its last line as above
// its amount, also once a payment read again has been reversed with a reason.
TEST_F(CollectionPagesTest, PaymentCardsHaveNoEmptyLine) {
    const Json plain{{"payment_id", 1}, {"amount", 745.75}, {"payment_method", "cash"}, {"payment_date", "2026-12-09"}, {"status", "completed"}};
    Json noted = plain, reversedNoted = plain, reversedBare = plain;
    noted["payment_id"] = 2;
    noted["notes"] = "Pieter Botha - December tuition";
    reversedNoted["payment_id"] = 3;
    reversedNoted["status"] = "reversed";
    reversedNoted["reversal_reason"] = "Captured twice";
    reversedNoted["notes"] = "Pieter Botha - December tuition";
    reversedBare["payment_id"] = 4;
    reversedBare["status"] = "reversed";
    reversedBare["reversal_reason"] = "Wrong amount";
    backend.reply("fees_getPaymentHistory", ok(Json::array({plain, noted, reversedNoted, reversedBare})));
    backend.reply("fees_getAccountCredits", ok(Json::array()));
    auto page = open<FeesAdminPaymentsPage>();
    CardListView *list = page->paymentsView();
    // Inside row `row`'s card: the room above its first painted text and below its last.
    const auto margins = [list](int row) {
        QCoreApplication::processEvents();
        const QImage img = list->viewport()->grab().toImage();
        const QRect r = list->rowRect(row);
        const QRect card = r.adjusted(8, 4, -8, -4);
        const int left = r.left() + 24, right = r.right() - 8 - 16 - 96 - 12; // up to the button
        int top = -1, bottom = -1;
        for (int y = card.top() + 2; y < card.bottom() - 1; ++y)
            for (int x = left; x < right; ++x)
                if (img.pixelColor(x, y).lightnessF() < 0.75) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        return std::pair<int, int>(top - card.top(), card.bottom() - bottom);
    };
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const auto [above, below] = margins(row);
            ASSERT_GT(above, 0);
            EXPECT_NEAR(below, above, 4);
        }
    }
    // Read again with the first payment reversed: its card grows the reason's line, and no more.
    Json nowReversed = plain;
    nowReversed["status"] = "reversed";
    nowReversed["reversal_reason"] = "Captured twice";
    backend.reply("fees_getPaymentHistory", ok(Json::array({nowReversed, noted, reversedNoted, reversedBare})));
    const int before = list->rowRect(0).height();
    await(page->controller()->loadPayments());
    ASSERT_TRUE(testutil::waitUntil([&] { return list->rowRect(0).height() > before; }));
    const auto [above, below] = margins(0);
    EXPECT_NEAR(below, above, 4);
}

TEST_F(CollectionPagesTest, PaymentsRefreshEndsWithTheCards) {
    for (const int count : {2, 40}) {
        SCOPED_TRACE(count);
        Json payments = Json::array();
        for (int i = 0; i < count; ++i)
            payments.push_back(Json{{"payment_id", i + 1}, {"amount", 100 + i}, {"payment_method", "eft"}, {"status", "completed"}});
        backend.reply("fees_getPaymentHistory", ok(payments));
        backend.reply("fees_getAccountCredits", ok(Json::array()));
        auto page = open<FeesAdminPaymentsPage>();
        page->resize(800, 600);
        QCoreApplication::processEvents();
        QListView *list = page->paymentsView();
        auto *refresh = page->findChild<QWidget *>("paymentsRefresh");
        ASSERT_TRUE(refresh && refresh->isVisible());
        ASSERT_EQ(list->model()->rowCount(), count);
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), count > 2);
        const QRect card = list->visualRect(list->model()->index(0, 0)).adjusted(8, 4, -8, -4);
        const int cardRight = list->viewport()->mapTo(page.get(), card.topRight()).x();
        const int refreshRight = refresh->mapTo(page.get(), QPoint(refresh->width() - 1, 0)).x();
        EXPECT_NEAR(refreshRight, cardRight, 1);
    }
}

TEST_F(CollectionPagesTest, ReversalDialogKeepsTheReasonOnRefusalAndClosesOnSuccess) {
    backend.reply("fees_getPaymentHistory",
                  ok(Json::array({Json{{"payment_id", 9}, {"amount", 1234.5}, {"payment_method", "eft"}, {"payment_date", "2025-03-05"},
                                       {"status", "completed"}},
                                  Json{{"payment_id", 10}, {"amount", 20}, {"status", "reversed"}, {"reversal_reason", "Bounced"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array()));
    auto page = open<FeesAdminPaymentsPage>();
    EXPECT_EQ(page->paymentsView()->model()->rowCount(), 2);
    // A reversed payment has no button: pressing its row opens nothing.
    page->paymentsView()->setCurrentIndex(page->paymentsView()->model()->index(1, 0));
    page->paymentsView()->setFocus();
    QTest::keyClick(page->paymentsView(), Qt::Key_Return);
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(KitModal::openContents().isEmpty());

    page->paymentsView()->pressAction(0);
    auto *dialog = topDialog<ReversePaymentDialog>();
    ASSERT_TRUE(dialog);
    dialog->confirmButton()->click();
    EXPECT_EQ(dialog->errorLabel()->text(), "Reason is required");
    backend.reply("fees_reversePayment", refusal("Period closed"));
    dialog->reasonField()->setPlainText("Wrong amount captured");
    toaster.shown.clear();
    dialog->confirmButton()->click();
    // The reason is said once, by the gateway; the dialog says that the reversal failed.
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->errorLabel()->text() == "Failed to reverse payment"; }));
    EXPECT_EQ(toastTexts(), QStringList{"Error: Period closed"});
    // The red title and the error read at 4.5:1 (they were 3.7:1).
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&window, dialog).join("\n").toStdString(), "");
    // The dialog grew by the error's line: it lay over the reason field's lower edge.
    EXPECT_FALSE(dialog->errorLabel()->geometry().intersects(dialog->reasonField()->geometry()));
    // The lines the error needs at the width it has (a wrapping label's size hint guesses a width).
    EXPECT_GE(dialog->errorLabel()->height(), dialog->errorLabel()->heightForWidth(dialog->errorLabel()->width()));
    EXPECT_EQ(dialog->reasonField()->toPlainText(), "Wrong amount captured");
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());

    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 1234.5}}));
    backend.hold("fees_reversePayment"); // out while it is pressed again and Escape is pressed
    dialog->confirmButton()->click();
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    dialog->confirmButton()->click(); // ignored while the first runs
    QTest::keyClick(dialog, Qt::Key_Escape); // and it stays to hear the answer
    testutil::drainEvents();
    EXPECT_EQ(KitModal::top<ReversePaymentDialog>(), dialog);
    backend.release("fees_reversePayment");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ReversePaymentDialog>() == nullptr; }));
    EXPECT_EQ(backend.count("fees_reversePayment"), 2);
    EXPECT_TRUE(toastTexts().contains(": Payment reversed. New invoice balance: R 1,234.50"));
}

// A reversal without a reason, or a credit with an invoice id or amount refused, was said under the
// buttons with the keyboard left on Confirm or Apply: the field refused takes the keyboard and a
// screen reader hears why there. What was typed stays and nothing is sent.
TEST_F(CollectionPagesTest, ARefusedRegisterDialogSendsTheKeyboardToTheFieldRefused) {
    backend.reply("fees_getPaymentHistory",
                  ok(Json::array({Json{{"payment_id", 9}, {"amount", 1234.5}, {"payment_method", "eft"}, {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}})));
    auto page = open<FeesAdminPaymentsPage>();
    page->paymentsView()->pressAction(0);
    auto *reversal = topDialog<ReversePaymentDialog>();
    ASSERT_TRUE(reversal);
    reversal->confirmButton()->setFocus();
    reversal->confirmButton()->click();
    EXPECT_EQ(reversal->window()->focusWidget(), reversal->reasonField());
    EXPECT_EQ(reversal->reasonField()->accessibleDescription(), "Reason is required");
    KitModal::close(reversal);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ReversePaymentDialog>() == nullptr; }));

    page->creditsView()->pressAction(0);
    auto *credit = topDialog<ApplyCreditDialog>();
    ASSERT_TRUE(credit);
    const struct {
        const char *invoice, *amount, *why;
        bool invoiceRefused;
    } cases[] = {{"abc", "100", "Valid invoice ID required", true},
                 {"12", "1,500", "Valid amount required", false},
                 {"12", "300", "Amount cannot be more than the available credit", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        credit->invoiceField()->setText(c.invoice);
        credit->amountField()->setText(c.amount);
        credit->applyButton()->setFocus();
        credit->applyButton()->click();
        QLineEdit *refused = c.invoiceRefused ? credit->invoiceField() : credit->amountField();
        EXPECT_EQ(credit->window()->focusWidget(), refused);
        EXPECT_EQ(refused->accessibleDescription().toStdString(), c.why);
        EXPECT_EQ(refused->text(), c.invoiceRefused ? c.invoice : c.amount);
    }
    EXPECT_EQ(backend.count("fees_applyCredit") + backend.count("fees_reversePayment"), 0);
    KitModal::close(credit);
}

TEST_F(CollectionPagesTest, ApplyCreditDialogChecksThenSendsOnce) {
    backend.reply("fees_getPaymentHistory", ok(Json::array()));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250},
                                                                  {"source_type", "bursary"}, {"source_invoice_number", "INV-7"}}})));
    auto page = open<FeesAdminPaymentsPage>();
    page->creditsView()->pressAction(0);
    auto *dialog = topDialog<ApplyCreditDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->amountField()->text(), "250.00");
    EXPECT_EQ(dialog->findChild<QLabel *>("applyCreditAvailable")->text(), "Available: R 250.00  •  Sipho Dlamini");
    // A note pasted with its line break keeps to one line.
    dialog->notesField()->insert("Bursary\nterm 2");
    EXPECT_EQ(dialog->notesField()->text(), "Bursary term 2");
    dialog->invoiceField()->setText("abc");
    dialog->applyButton()->click();
    EXPECT_EQ(dialog->errorLabel()->text(), "Valid invoice ID required");
    dialog->invoiceField()->setText("12");
    dialog->amountField()->setText("1,500");
    dialog->applyButton()->click();
    EXPECT_EQ(dialog->errorLabel()->text(), "Valid amount required");
    EXPECT_EQ(backend.count("fees_applyCredit"), 0);

    dialog->amountField()->setText("100");
    backend.reply("fees_applyCredit", ok(Json::object()));
    backend.hold("fees_applyCredit"); // answered only once it has been pressed again and Escape tried
    dialog->applyButton()->click();
    dialog->applyButton()->click();
    QTest::keyClick(dialog->notesField(), Qt::Key_Return);
    QTest::keyClick(dialog, Qt::Key_Escape);
    testutil::drainEvents();
    EXPECT_EQ(KitModal::top<ApplyCreditDialog>(), dialog);
    backend.release("fees_applyCredit");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ApplyCreditDialog>() == nullptr; }));
    EXPECT_EQ(backend.count("fees_applyCredit"), 1);
    EXPECT_TRUE(toastTexts().contains(": R 100.00 credit applied"));
}

// A reversal or a credit refused once another school was chosen, the page still open: its dialog
// said the refusal there, beside a payment or credit of the last school; it closes, saying nothing.
TEST_F(CollectionPagesTest, ARegisterWriteAnsweredAtAnotherSchoolIsSaidNowhere) {
    backend.reply("fees_getPaymentHistory",
                  ok(Json::array({Json{{"payment_id", 9}, {"amount", 50}, {"payment_date", "2025-03-05"}, {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}})));
    for (const bool reversal : {true, false}) {
        SCOPED_TRACE(reversal ? "reversal" : "credit");
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        auto page = open<FeesAdminPaymentsPage>();
        const char *action = reversal ? "fees_reversePayment" : "fees_applyCredit";
        backend.reply(action, refusal("Not allowed"));
        backend.hold(action); // refused only once another school is chosen
        const int sent = backend.count(action);
        QLabel *error = nullptr;
        if (reversal) {
            page->paymentsView()->pressAction(0);
            auto *dialog = topDialog<ReversePaymentDialog>();
            ASSERT_TRUE(dialog);
            dialog->reasonField()->setPlainText("Wrong amount captured");
            error = dialog->errorLabel();
            dialog->confirmButton()->click();
        } else {
            page->creditsView()->pressAction(0);
            auto *dialog = topDialog<ApplyCreditDialog>();
            ASSERT_TRUE(dialog);
            dialog->invoiceField()->setText("12");
            error = dialog->errorLabel();
            dialog->applyButton()->click();
        }
        QPointer<QLabel> errorShown(error);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
        toaster.shown.clear();
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release(action);
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        EXPECT_TRUE(!errorShown || errorShown->isHidden());
        ASSERT_TRUE(testutil::waitForAnswers()); // the write's answer, come after the switch
        const QStringList said = toastTexts().filter(QRegularExpression(QStringLiteral("revers|credit"), QRegularExpression::CaseInsensitiveOption));
        EXPECT_TRUE(said.isEmpty()) << toastTexts().join('|').toStdString();
    }
}

// Cut off from the school, a reversal or a credit is never kept to be sent later (money moves
// only with the school's answer): its dialog says why it was not done, in those words, and keeps
// what was typed; once the school can be reached again the same press sends it, once.
TEST_F(CollectionPagesTest, ARegisterWriteOfflineSaysItNeedsTheConnectionAndKeepsItsInput) {
    backend.reply("fees_getPaymentHistory",
                  ok(Json::array({Json{{"payment_id", 9}, {"amount", 50}, {"payment_date", "2025-03-05"}, {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}})));
    RecordingOfflineQueue queue;
    for (const bool reversal : {true, false}) {
        SCOPED_TRACE(reversal ? "reversal" : "credit");
        auto page = open<FeesAdminPaymentsPage>();
        const char *action = reversal ? "fees_reversePayment" : "fees_applyCredit";
        const QString lead = reversal ? QStringLiteral("Failed to reverse payment") : QStringLiteral("Failed to apply credit");
        QWidget *dialog = nullptr;
        QLabel *error = nullptr;
        QAbstractButton *confirm = nullptr;
        std::function<QString()> typed;
        if (reversal) {
            page->paymentsView()->pressAction(0);
            auto *d = topDialog<ReversePaymentDialog>();
            ASSERT_TRUE(d);
            d->reasonField()->setPlainText("Captured twice");
            dialog = d, error = d->errorLabel(), confirm = d->confirmButton();
            typed = [d] { return d->reasonField()->toPlainText(); };
        } else {
            page->creditsView()->pressAction(0);
            auto *d = topDialog<ApplyCreditDialog>();
            ASSERT_TRUE(d);
            d->invoiceField()->setText("12");
            d->amountField()->setText("100");
            dialog = d, error = d->errorLabel(), confirm = d->applyButton();
            typed = [d] { return d->invoiceField()->text() + "|" + d->amountField()->text(); };
        }
        setOnline(false);
        confirm->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return error->isVisible(); }));
        EXPECT_EQ(error->text(), lead + ": " + HttpService::kOfflineFinancialText);
        EXPECT_EQ(typed(), reversal ? "Captured twice" : "12|100");
        EXPECT_TRUE(confirm->isEnabled());
        EXPECT_EQ(backend.count(action), 0);
        EXPECT_TRUE(queue.endpoints.isEmpty());

        setOnline(true);
        backend.reply(action, ok(Json{{"new_balance_due", 0}}));
        confirm->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<QWidget>() != dialog; }));
        EXPECT_EQ(backend.count(action), 1);
        EXPECT_TRUE(queue.endpoints.isEmpty());
    }
}

// Enter after the invoice id applied the credit at once, with the whole balance the amount field
// is filled in with, before the amount was seen; Enter goes on from field to field and applies the
// credit only from the last one.
// A long parent's name was held on one line: the form grew wider than the dialog, the name and the
// fields were cut at its edge and Cancel and Apply Credit lay outside it, out of reach in an
// 800x600 window.
TEST_F(CollectionPagesTest, ApplyCreditDialogHoldsALongParentNameInAnEightHundredWideWindow) {
    window.resize(800, 600);
    backend.reply("fees_getPaymentHistory", ok(Json::array()));
    backend.reply("fees_getAccountCredits",
                  ok(Json::array({Json{{"credit_id", 2},
                                       {"parent_name", "Annemarie-Christina Johanna van der Westhuizen-Mthembu, guardian of Lwazi and Thandeka"},
                                       {"balance", 250},
                                       {"source_invoice_number", "INV-2026-000012345-REISSUED-AFTER-CORRECTION"}}})));
    auto page = open<FeesAdminPaymentsPage>();
    page->creditsView()->pressAction(0);
    auto *dialog = topDialog<ApplyCreditDialog>();
    ASSERT_TRUE(dialog);
    testutil::drainEvents();
    EXPECT_EQ(testutil::cutTexts(dialog).join("\n").toStdString(), "");
    for (QWidget *w : std::initializer_list<QWidget *>{dialog->applyButton(), dialog->findChild<QPushButton *>("applyCreditCancel"),
                                                       dialog->notesField()}) {
        ASSERT_TRUE(w);
        EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << w->objectName().toStdString();
    }
}

TEST_F(CollectionPagesTest, ApplyCreditEnterGoesOnAndAppliesFromTheLastField) {
    backend.reply("fees_getPaymentHistory", ok(Json::array()));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}})));
    backend.reply("fees_applyCredit", ok(Json::object()));
    auto page = open<FeesAdminPaymentsPage>();
    page->creditsView()->pressAction(0);
    auto *dialog = topDialog<ApplyCreditDialog>();
    ASSERT_TRUE(dialog);
    dialog->invoiceField()->setFocus();
    QTest::keyClicks(dialog->invoiceField(), "12");
    QTest::keyClick(dialog->invoiceField(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitForAnswers()); // a credit Return sent would be out now
    EXPECT_EQ(backend.count("fees_applyCredit"), 0);
    EXPECT_EQ(dialog->focusWidget(), dialog->amountField());
    dialog->amountField()->setText("100");
    QTest::keyClick(dialog->amountField(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("fees_applyCredit"), 0);
    EXPECT_EQ(dialog->focusWidget(), dialog->notesField());
    QTest::keyClick(dialog->notesField(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ApplyCreditDialog>() == nullptr; }));
    EXPECT_EQ(backend.count("fees_applyCredit"), 1);
    EXPECT_EQ(backend.last("fees_applyCredit")->field("amount"), "100.0");
}

// The reversal and apply-credit dialogs show a refusal or a check that failed only as red text:
// a screen reader said nothing, so its user, hearing no error, could take the press as done.
TEST_F(CollectionPagesTest, RegisterDialogErrorsAreSaid) {
    QStringList said;
    KitAccessibility::setAnnouncementObserver([&said](QWidget *, const QString &text) { said << text; });
    const auto stopListening = qScopeGuard([] { KitAccessibility::setAnnouncementObserver({}); });
    backend.reply("fees_getPaymentHistory", ok(Json::array({Json{{"payment_id", 9}, {"amount", 100}, {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"balance", 250}}})));
    backend.reply("fees_reversePayment", refusal("Period closed"));
    auto page = open<FeesAdminPaymentsPage>();
    page->paymentsView()->pressAction(0);
    auto *reversal = topDialog<ReversePaymentDialog>();
    ASSERT_TRUE(reversal);
    reversal->confirmButton()->click();
    EXPECT_EQ(said.value(said.size() - 1), "Reason is required");
    reversal->reasonField()->setPlainText("Captured twice");
    reversal->confirmButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return said.contains("Failed to reverse payment"); }));
    KitModal::close(reversal);
    page->creditsView()->pressAction(0);
    auto *credit = topDialog<ApplyCreditDialog>();
    ASSERT_TRUE(credit);
    credit->applyButton()->click();
    EXPECT_EQ(said.value(said.size() - 1), "Valid invoice ID required");
}

// A reversal or credit with no reply in time may have been done. When the list could not be read
// again, the old row came back with "Reverse" or "Apply" live, inviting the same money to be
// moved twice; the row now says it was sent until a list read after it shows its state.
// A payment's row was said by its amount, method and date alone, so a blind user choosing which
// payment to reverse never heard its notes (whose payment it is) nor why a reversed one was
// reversed, and a credit's row never said where the credit came from or when.
TEST_F(CollectionPagesTest, RegisterRowsAreSaidWithWhatTheCardShows) {
    backend.reply("fees_getPaymentHistory",
                  ok(Json::array({Json{{"payment_id", 9}, {"amount", 2450}, {"payment_method", "eft"}, {"payment_date", "2026-12-31"},
                                       {"status", "completed"}, {"notes", "Sipho Dlamini - December tuition"}},
                                  Json{{"payment_id", 10}, {"amount", 20}, {"payment_method", "card"}, {"payment_date", "2026-12-02"},
                                       {"status", "reversed"}, {"reversal_reason", "Bounced"}},
                                  Json{{"payment_id", 11}, {"amount", 75}, {"payment_method", "cash"}, {"payment_date", "2026-12-03"},
                                       {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits",
                  ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}, {"source_type", "overpayment"},
                                       {"source_invoice_number", "INV-0042"}, {"created_at", "2026-12-20"}}})));
    auto page = open<FeesAdminPaymentsPage>();
    const struct {
        CardListView *view;
        int row;
        const char *said;
    } rows[] = {
        {page->paymentsView(), 0, "R 2,450.00, EFT • 2026-12-31, Sipho Dlamini - December tuition, press Enter to reverse"},
        {page->paymentsView(), 1, "R 20.00, CARD • 2026-12-02, Reversed: Bounced"},
        {page->paymentsView(), 2, "R 75.00, CASH • 2026-12-03, press Enter to reverse"},
        {page->creditsView(), 0, "R 250.00, Sipho Dlamini, Overpayment • INV-0042, 2026-12-20, press Enter to apply"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.said);
        const QModelIndex index = r.view->model()->index(r.row, 0);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString().toStdString(), r.said);
    }
}

// A reversal or an applied credit leaves the list as long as it was: the rows' new texts are told,
// not only repainted, so a screen reader no longer says 'press Enter to reverse' of the payment
// just reversed, or the balance a credit had before part of it was applied.
TEST_F(CollectionPagesTest, RegisterRowsChangedByAWriteAreToldAnew) {
    const auto payment = [](int id, const char *status) {
        Json p{{"payment_id", id}, {"amount", 100}, {"payment_method", "eft"}, {"payment_date", "2026-12-03"}, {"status", status}};
        if (QByteArray(status) == "reversed")
            p["reversal_reason"] = "Captured twice";
        return p;
    };
    const auto credit = [](double balance) {
        return Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", balance}, {"source_type", "overpayment"},
                    {"source_invoice_number", "INV-0042"}, {"created_at", "2026-12-20"}};
    };
    backend.reply("fees_getPaymentHistory", ok(Json::array({payment(9, "completed"), payment(11, "completed")})));
    backend.reply("fees_getAccountCredits", ok(Json::array({credit(250)})));
    auto page = open<FeesAdminPaymentsPage>();
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 100}}));
    backend.reply("fees_applyCredit", ok(Json::object()));
    const struct {
        const char *reload;
        CardListView *view;
        int row;
        Json after;
        const char *said;
    } cases[] = {
        {"fees_getPaymentHistory", page->paymentsView(), 1, ok(Json::array({payment(9, "completed"), payment(11, "reversed")})),
         "R 100.00, EFT • 2026-12-03, Reversed: Captured twice"},
        {"fees_getAccountCredits", page->creditsView(), 0, ok(Json::array({credit(150)})),
         "R 150.00, Sipho Dlamini, Overpayment • INV-0042, 2026-12-20, press Enter to apply"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reload);
        backend.reply(c.reload, c.after);
        const int reloads = backend.count(c.reload);
        QSignalSpy changed(c.view->model(), &QAbstractItemModel::dataChanged);
        c.view->pressAction(c.row);
        QAbstractButton *send = c.view == page->paymentsView() ? reversalReady() : creditReady("100");
        ASSERT_TRUE(send);
        send->click();
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }, testutil::scaledWaitMs(5000)));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.reload) > reloads && !page->isLoading(); }, testutil::scaledWaitMs(5000)));
        EXPECT_EQ(c.view->model()->index(c.row, 0).data(Qt::AccessibleTextRole).toString().toStdString(), c.said);
        ASSERT_FALSE(changed.isEmpty()) << "the row's new text was never told";
        EXPECT_LE(changed.last().at(0).toModelIndex().row(), c.row);
        EXPECT_GE(changed.last().at(1).toModelIndex().row(), c.row);
    }
}

// A list read again with other rows was rebuilt and the keyboard's row was lost with it: after a
// credit was used up, or a payment came in above the one the keyboard was on, Enter pressed
// nothing and Down began again at the top. The row now stays on its record, or goes to the one
// taking its place.
TEST_F(CollectionPagesTest, TheKeyboardsRowStaysOnItsRecordWhenTheListIsReadAgain) {
    const auto payment = [](int id) {
        return Json{{"payment_id", id}, {"amount", id}, {"payment_method", "eft"}, {"payment_date", "2026-12-03"}, {"status", "completed"}};
    };
    const auto credit = [](int id) {
        return Json{{"credit_id", id}, {"parent_name", "Parent " + std::to_string(id)}, {"balance", 50}};
    };
    backend.reply("fees_getPaymentHistory", ok(Json::array({payment(9), payment(11)})));
    backend.reply("fees_getAccountCredits", ok(Json::array({credit(801), credit(802), credit(803)})));
    auto page = open<FeesAdminPaymentsPage>();
    backend.reply("fees_applyCredit", ok(Json::object()));
    const struct {
        const char *what, *reload;
        CardListView *view;
        int row;
        Json after;
        int rowAfter;
        const char *saidStart;
    } cases[] = {
        {"a payment read above it", "fees_getPaymentHistory", page->paymentsView(), 1,
         ok(Json::array({payment(12), payment(9), payment(11)})), 2, "R 11.00"},
        {"the credit used up", "fees_getAccountCredits", page->creditsView(), 1, ok(Json::array({credit(801), credit(803)})), 1,
         "R 50.00, Parent 803"},
        {"the last credit used up", "fees_getAccountCredits", page->creditsView(), 1, ok(Json::array({credit(801)})), 0,
         "R 50.00, Parent 801"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.view->setFocus();
        c.view->setCurrentIndex(c.view->model()->index(c.row, 0));
        backend.reply(c.reload, c.after);
        const int reloads = backend.count(c.reload);
        if (c.view == page->paymentsView()) {
            page->findChild<QAbstractButton *>("paymentsRefresh")->click();
        } else {
            c.view->pressAction(c.row);
            QAbstractButton *apply = creditReady();
            ASSERT_TRUE(apply);
            apply->click();
            ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }, testutil::scaledWaitMs(5000)));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.reload) > reloads && !page->isLoading(); }, testutil::scaledWaitMs(5000)));
        ASSERT_EQ(c.view->model()->rowCount(), int(c.after["data"].size()));
        ASSERT_TRUE(c.view->currentIndex().isValid());
        EXPECT_EQ(c.view->currentIndex().row(), c.rowAfter);
        EXPECT_TRUE(c.view->currentIndex().data(Qt::AccessibleTextRole).toString().startsWith(c.saidStart))
            << c.view->currentIndex().data(Qt::AccessibleTextRole).toString().toStdString();
    }
}

// Reverse or Apply pressed from the keyboard: the write done reads its list again while the dialog
// is still open, so the list was off behind its spinner as the dialog closed and the keyboard went
// to the bar's Back, where the next Enter left the page. It is back on the list, on the same row.
TEST_F(CollectionPagesTest, AfterAWriteFromTheKeyboardTheKeyboardIsBackOnItsList) {
    backend.reply("fees_getPaymentHistory",
                  ok(Json::array({Json{{"payment_id", 9}, {"amount", 100}, {"payment_method", "eft"}, {"status", "completed"}},
                                  Json{{"payment_id", 10}, {"amount", 50}, {"payment_method", "eft"}, {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 801}, {"parent_name", "Parent 801"}, {"balance", 50}},
                                                            Json{{"credit_id", 802}, {"parent_name", "Parent 802"}, {"balance", 80}}})));
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 50}}));
    backend.reply("fees_applyCredit", ok(Json::object()));
    FeesAdminPaymentsPage *page = nullptr;
    Navigator::instance().push([&page] { return page = new FeesAdminPaymentsPage; });
    ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && page->paymentsView()->model()->rowCount() == 2; }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct {
        const char *reload;
        int tab;
        CardListView *view;
        std::function<QAbstractButton *()> fill; // the dialog's fields; its main button
    } cases[] = {
        {"fees_getPaymentHistory", 0, page->paymentsView(),
         [&] { return reversalReady(); }},
        {"fees_getAccountCredits", 1, page->creditsView(),
         [&] { return creditReady(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reload);
        page->findChild<KTabController *>()->animateTo(c.tab);
        ASSERT_TRUE(testutil::waitUntil([&] { return c.view->isVisible(); }));
        c.view->setCurrentIndex(c.view->model()->index(1, 0));
        ASSERT_TRUE(testutil::giveKeyboard(c.view));
        backend.delay(c.reload, 100);
        const int reloads = backend.count(c.reload);
        QTest::keyClick(c.view, Qt::Key_Return);
        QAbstractButton *button = c.fill();
        ASSERT_TRUE(button);
        ASSERT_TRUE(testutil::giveKeyboard(button));
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.reload) > reloads && !page->isLoading() && c.view->isVisible(); }));
        ASSERT_TRUE(testutil::settle());
        QWidget *focus = window.focusWidget();
        EXPECT_EQ(focus, c.view) << (focus ? focus->objectName().toStdString() : "none");
        EXPECT_TRUE(c.view->hasFocus());
        EXPECT_EQ(c.view->currentIndex().row(), 1);
    }
}

// The main buttons of the register's, plans' and collections' dialogs and the reminders' Send go
// off while their write is out: pressed from the keyboard, the keyboard went on to a field (the
// reason, the invoice id, the note), the invoice picker or the invoice list, where the next Space
// typed, opened the picker or ticked an invoice instead of trying again after a refusal. It waits
// beside the button now and is back on it once the refusal shows.
TEST_F(CollectionPagesTest, TheKeyboardWaitsForARefusedWrite) {
    setToday(2025, 6, 30);
    replyOnePaymentCreditAndInvoice();
    auto register_ = open<FeesAdminPaymentsPage>();
    auto plans = open<FeesAdminPaymentPlans>();
    auto reminders = open<FeesAdminReminders>();
    for (const char *write : {"fees_reversePayment", "fees_applyCredit", "fees_createPaymentPlan", "fees_addCollectionActivity",
                              "fees_sendPaymentReminders"}) {
        backend.replyRaw(write, 500, "down", "text/plain");
        backend.hold(write); // answered only once the keyboard has been looked at
    }
    const struct {
        const char *write;
        std::function<QAbstractButton *()> open; // fills in the dialog or page; its button
    } cases[] = {
        {"fees_reversePayment",
         [&]() -> QAbstractButton * {
             register_->paymentsView()->pressAction(0);
             return reversalReady();
         }},
        {"fees_applyCredit",
         [&]() -> QAbstractButton * {
             register_->creditsView()->pressAction(0);
             return creditReady();
         }},
        {"fees_createPaymentPlan",
         [&]() -> QAbstractButton * {
             plans->showCreatePlanDialog();
             auto *d = topDialog<CreatePaymentPlanDialog>();
             testutil::waitUntil([&] { return d->invoicePicker()->count() == 1; });
             d->invoicePicker()->setCurrentIndex(0);
             return d->createButton();
         }},
        {"fees_addCollectionActivity",
         [&]() -> QAbstractButton * {
             CollectionCase c;
             c.caseId = 701;
             CollectionsUi::showDialog(new CollectionCaseDetailsDialog(c, {}), QStringLiteral("collection case"));
             auto *d = topDialog<CollectionCaseDetailsDialog>();
             d->noteField()->setPlainText("Called the parent");
             return d->addButton();
         }},
        {"fees_sendPaymentReminders",
         [&]() -> QAbstractButton * {
             reminders->invoicesView()->pressRow(0);
             return reminders->findChild<KButton *>("sendRemindersButton");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.write);
        QAbstractButton *button = c.open();
        ASSERT_TRUE(button);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(button->window()->focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_FALSE(button->isEnabled());
        QWidget *waiting = button->window()->focusWidget();
        EXPECT_FALSE(qobject_cast<QLineEdit *>(waiting) || qobject_cast<QPlainTextEdit *>(waiting) ||
                     qobject_cast<QComboBox *>(waiting) || qobject_cast<QAbstractButton *>(waiting) ||
                     qobject_cast<QAbstractItemView *>(waiting))
            << (waiting ? waiting->metaObject()->className() : "none");
        backend.release(c.write);
        ASSERT_TRUE(testutil::waitUntil([&] { return button->isEnabled(); }, testutil::scaledWaitMs(5000)));
        EXPECT_EQ(button->window()->focusWidget(), button);
        EXPECT_EQ(backend.count(c.write), 1);
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// While their write is out, the main buttons of the register's, plans' and collections' dialogs
// show a small turning ring in place of their words, and their words again once it is answered.
TEST_F(CollectionPagesTest, ADialogsButtonTurnsARingWhileItsWriteIsOut) {
    setToday(2025, 6, 30);
    replyOnePaymentCreditAndInvoice();
    auto register_ = open<FeesAdminPaymentsPage>();
    auto plans = open<FeesAdminPaymentPlans>();
    for (const char *write : {"fees_reversePayment", "fees_applyCredit", "fees_createPaymentPlan", "fees_addCollectionActivity"}) {
        backend.replyRaw(write, 500, "down", "text/plain");
        backend.hold(write); // answered only once the busy button has been looked at
    }
    const struct {
        const char *write;
        const char *label;
        bool filled; // a coloured button, not the plain one of the dialog's style
        std::function<QAbstractButton *()> open; // fills in the dialog; its button
    } cases[] = {
        {"fees_reversePayment", "Confirm Reversal", true,
         [&]() -> QAbstractButton * {
             register_->paymentsView()->pressAction(0);
             return reversalReady();
         }},
        {"fees_applyCredit", "Apply Credit", true,
         [&]() -> QAbstractButton * {
             register_->creditsView()->pressAction(0);
             return creditReady();
         }},
        {"fees_createPaymentPlan", "Create Plan", false,
         [&]() -> QAbstractButton * {
             plans->showCreatePlanDialog();
             auto *d = topDialog<CreatePaymentPlanDialog>();
             testutil::waitUntil([&] { return d->invoicePicker()->count() == 1; });
             d->invoicePicker()->setCurrentIndex(0);
             return d->createButton();
         }},
        {"fees_addCollectionActivity", "Add Note", false,
         [&]() -> QAbstractButton * {
             CollectionCase c;
             c.caseId = 701;
             CollectionsUi::showDialog(new CollectionCaseDetailsDialog(c, {}), QStringLiteral("collection case"));
             auto *d = topDialog<CollectionCaseDetailsDialog>();
             d->noteField()->setPlainText("Called the parent");
             return d->addButton();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.write);
        QAbstractButton *button = c.open();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), c.label);
        const int width = button->width();
        const auto fill = [button] {
            const QImage shot = button->grab().toImage();
            return shot.pixelColor(QPoint(6, button->height() / 2) * shot.devicePixelRatio()).name();
        };
        const QString ready = fill();
        button->click();
        ASSERT_FALSE(button->isEnabled());
        // At work, not off: the white ring turns on the button's own fill (on the pale fill of a
        // button turned off it read at 2:1 or less).
        if (c.filled) {
            EXPECT_EQ(fill(), ready);
            EXPECT_GE(KitColors::contrastRatio(QColor(ready), Qt::white), 4.5) << ready.toStdString();
        }
        // The ring the kit turns in a plain button's icon place; without words it is the middle.
        EXPECT_TRUE(ButtonRing::isTurning(button));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->text(), "");
        EXPECT_EQ(button->accessibleName(), c.label);
        EXPECT_GE(button->width(), width);
        backend.release(c.write);
        ASSERT_TRUE(testutil::waitUntil([&] { return button->isEnabled(); }, testutil::scaledWaitMs(5000)));
        EXPECT_EQ(button->text(), c.label);
        EXPECT_FALSE(ButtonRing::isTurning(button));
        EXPECT_TRUE(button->icon().isNull());
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// The register's, plans' and collections' dialogs ask before Escape (or a case's Close) throws away
// what was typed: "Keep Editing" goes back to it, "Discard Changes" closes; untouched, they go at once.
TEST_F(CollectionPagesTest, TheDialogsAskBeforeTypedInputIsDismissed) {
    setToday(2025, 6, 30);
    replyOnePaymentCreditAndInvoice();
    auto register_ = open<FeesAdminPaymentsPage>();
    auto plans = open<FeesAdminPaymentPlans>();
    const struct {
        const char *what;
        std::function<QWidget *()> open;
        std::function<void(QWidget *)> type;
        std::function<void(QWidget *)> dismiss;
    } cases[] = {
        {"reversal",
         [&]() -> QWidget * {
             register_->paymentsView()->pressAction(0);
             return topDialog<ReversePaymentDialog>();
         },
         [](QWidget *d) { QTest::keyClicks(static_cast<ReversePaymentDialog *>(d)->reasonField(), "Captured twice"); },
         [](QWidget *d) { QTest::keyClick(static_cast<ReversePaymentDialog *>(d)->reasonField(), Qt::Key_Escape); }},
        {"credit",
         [&]() -> QWidget * {
             register_->creditsView()->pressAction(0);
             return topDialog<ApplyCreditDialog>();
         },
         [](QWidget *d) { QTest::keyClicks(static_cast<ApplyCreditDialog *>(d)->invoiceField(), "12"); },
         [](QWidget *d) { QTest::keyClick(static_cast<ApplyCreditDialog *>(d)->invoiceField(), Qt::Key_Escape); }},
        {"payment plan",
         [&]() -> QWidget * {
             plans->showCreatePlanDialog();
             auto *d = topDialog<CreatePaymentPlanDialog>();
             testutil::waitUntil([&] { return d->invoicePicker()->count() == 1; });
             return d;
         },
         [](QWidget *d) { static_cast<CreatePaymentPlanDialog *>(d)->invoicePicker()->setCurrentIndex(0); },
         [](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"collection case",
         [&]() -> QWidget * {
             CollectionCase c;
             c.caseId = 701;
             CollectionsUi::showDialog(new CollectionCaseDetailsDialog(c, {}), QStringLiteral("collection case"));
             return topDialog<CollectionCaseDetailsDialog>();
         },
         [](QWidget *d) { QTest::keyClicks(static_cast<CollectionCaseDetailsDialog *>(d)->noteField(), "Called the parent"); },
         [](QWidget *d) { d->findChild<QPushButton *>("caseClose")->click(); }},
    };
    const auto question = []() -> KButtonRows * {
        QWidget *top = Navigator::instance().topWidget();
        return top ? top->findChild<KButtonRows *>("discardChangesButtons") : nullptr;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> d = c.open();
        ASSERT_TRUE(d);
        c.dismiss(d);
        ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().contains(d.data()); })) << "untouched, it goes at once";
        d = c.open();
        ASSERT_TRUE(d);
        c.type(d);
        c.dismiss(d);
        ASSERT_TRUE(testutil::waitUntil([&] { return question(); }));
        ASSERT_TRUE(question()) << "what was typed went unasked";
        question()->leftButton()->handleTap(); // Keep Editing
        testutil::drainEvents();
        ASSERT_TRUE(d && KitModal::openContents().contains(d.data()));
        EXPECT_FALSE(question());
        c.dismiss(d);
        ASSERT_TRUE(testutil::waitUntil([&] { return question(); }));
        ASSERT_TRUE(question());
        question()->rightButton()->handleTap(); // Discard Changes
        EXPECT_TRUE(testutil::waitUntil([&] { return KitModal::openContents().isEmpty(); }));
    }
    EXPECT_EQ(backend.count("fees_reversePayment") + backend.count("fees_applyCredit") + backend.count("fees_createPaymentPlan") +
                  backend.count("fees_addCollectionActivity"),
              0);
}

// The rows took the list's width when they were first laid out: the credits, read while their tab
// was hidden, and any list after the window was made narrower, had cards wider than the view, cut
// at the right ("Apply", "Reverse", the amounts) behind a sideways scroll bar.
TEST_F(CollectionPagesTest, RegisterCardsKeepToTheListsWidth) {
    backend.reply("fees_getPaymentHistory", ok(Json::array({Json{{"payment_id", 9}, {"amount", 100}, {"payment_method", "eft"}, {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}})));
    auto page = open<FeesAdminPaymentsPage>();
    QTabBar *tabs = page->findChild<QTabBar *>();
    ASSERT_TRUE(tabs);
    const auto fits = [](CardListView *view) {
        QCoreApplication::processEvents();
        const QRect row = view->rowRect(0);
        return row.isValid() && row.right() < view->viewport()->width() && !view->horizontalScrollBar()->isVisible();
    };
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(testutil::waitUntil([&] { return fits(page->creditsView()); })) << page->creditsView()->rowRect(0).width() << " in "
                                                                              << page->creditsView()->viewport()->width();
    tabs->setCurrentIndex(0);
    page->resize(760, 600);
    EXPECT_TRUE(testutil::waitUntil([&] { return fits(page->paymentsView()); })) << page->paymentsView()->rowRect(0).width() << " in "
                                                                               << page->paymentsView()->viewport()->width();
}

// The register's painted cards: the white "Apply" stood on a green at 2.8:1, the credit's green
// amount read at 2.8:1 on the white card and the red "Reverse" at 3.2:1 on its light red pill.
TEST_F(CollectionPagesTest, RegisterButtonsAndAmountsAreReadable) {
    backend.reply("fees_getPaymentHistory", ok(Json::array({Json{{"payment_id", 9}, {"amount", 100}, {"payment_method", "eft"}, {"status", "completed"}}})));
    backend.reply("fees_getAccountCredits", ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}})));
    auto page = open<FeesAdminPaymentsPage>();
    QTabBar *tabs = page->findChild<QTabBar *>();
    ASSERT_TRUE(tabs);
    const auto darkest = [](const QImage &img, const QRect &r) {
        QColor found = Qt::white;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixelColor(x, y).lightnessF() < found.lightnessF())
                    found = img.pixelColor(x, y);
        return found;
    };
    for (const int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        tabs->setCurrentIndex(tab);
        CardListView *view = tab == 0 ? page->paymentsView() : page->creditsView();
        ASSERT_TRUE(testutil::waitUntil([&] { return view->isVisible() && view->rowRect(0).isValid(); }));
        QCoreApplication::processEvents();
        const QImage img = view->viewport()->grab().toImage();
        const QRect row = view->rowRect(0);
        const QRect pill = view->actionRect(row, 0);
        ASSERT_FALSE(pill.isEmpty());
        const QColor fill = img.pixelColor(pill.left() + 8, pill.center().y());
        if (tab == 0) { // red text on a light red pill
            EXPECT_GE(KitColors::contrastRatio(darkest(img, pill.adjusted(4, 4, -4, -4)), fill), 4.5);
        } else { // white text on a green pill, and the green amount on the white card
            EXPECT_GE(KitColors::contrastRatio(Qt::white, fill), 4.5) << fill.name().toStdString();
            EXPECT_GE(KitColors::contrastRatio(darkest(img, QRect(row.left() + 24, row.top() + 14, 120, 22)), Qt::white), 4.5);
        }
    }
}

// A reversal or credit done, or with no reply (it may have been done), while the list read after it
// fails: the old row must not offer the same money a second time until a list read shows its state.
TEST_F(CollectionPagesTest, AWriteDoneOrWithNoReplyIsNotOfferedAgainUntilTheListIsRead) {
    const Json payments = ok(Json::array({Json{{"payment_id", 9}, {"amount", 100}, {"payment_method", "eft"}, {"status", "completed"}}}));
    const Json credits = ok(Json::array({Json{{"credit_id", 2}, {"parent_name", "Sipho Dlamini"}, {"balance", 250}}}));
    backend.reply("fees_getPaymentHistory", payments);
    backend.reply("fees_getAccountCredits", credits);
    backend.reply("fees_reversePayment", ok(Json{{"new_balance_due", 0}}));
    backend.reply("fees_applyCredit", ok(Json::object()));
    auto page = open<FeesAdminPaymentsPage>();
    const struct {
        const char *list, *reload, *write;
        CardListView *view;
        Json answer;
        const char *offered, *sent;
    } cases[] = {
        {"payments", "fees_getPaymentHistory", "fees_reversePayment", page->paymentsView(), payments, "press Enter to reverse",
         "reversal sent: refresh to see its state"},
        {"credits", "fees_getAccountCredits", "fees_applyCredit", page->creditsView(), credits, "press Enter to apply",
         "credit sent: refresh to see its state"},
    };
    for (const bool answered : {false, true})
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.list) + (answered ? ", answered" : ", no reply"));
        backend.delay(c.write, answered ? 0 : 900);
        if (!answered) { // the lists and the answered writes come in time however slow the machine
            replyLimitUntilSent(QString::fromLatin1(c.write));
        }
        const int writes = backend.count(c.write);
        const auto rowText = [&] { return c.view->model()->index(0, 0).data().toString(); };
        EXPECT_TRUE(rowText().endsWith(c.offered));
        backend.replyRaw(c.reload, 500, "down", "text/plain");
        const int reloads = backend.count(c.reload);
        c.view->pressAction(0);
        QAbstractButton *send = c.view == page->paymentsView() ? reversalReady() : creditReady();
        ASSERT_TRUE(send);
        send->click();
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }, testutil::scaledWaitMs(5000)));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.reload) > reloads && !page->isLoading(); }, testutil::scaledWaitMs(5000)));
        EXPECT_EQ(c.view->model()->rowCount(), 1); // the list from before the write
        EXPECT_TRUE(rowText().endsWith(c.sent)) << rowText().toStdString();
        c.view->pressAction(0);
        c.view->setCurrentIndex(c.view->model()->index(0, 0));
        c.view->setFocus();
        QTest::keyClick(c.view, Qt::Key_Return);
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(KitModal::openContents().isEmpty());
        EXPECT_EQ(backend.count(c.write), writes + 1);

        backend.reply(c.reload, c.answer);
        page->findChild<QAbstractButton *>(QString::fromLatin1(c.list) + "Refresh")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && rowText().endsWith(c.offered); }));
    }
}

// The case and plan cards are built again at each read (F5, a note added), and the keyboard went
// with the old card: a keyboard user was left on the list and began again at its first card.
TEST_F(CollectionPagesTest, TheKeyboardStaysOnTheCardReadAgain) {
    backend.reply("fees_getCollectionCases", ok(Json::array({Json{{"case_id", 701}, {"status", "open"}, {"balance_due", 100}},
                                                             Json{{"case_id", 702}, {"status", "open"}, {"balance_due", 200}}})));
    backend.reply("fees_getPaymentPlans", ok(Json::array({Json{{"plan_id", 601}, {"status", "active"}, {"total_amount", 100}},
                                                          Json{{"plan_id", 602}, {"status", "active"}, {"total_amount", 200}}})));
    backend.reply("fees_addCollectionActivity", ok(Json::object()));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto push = [](QWidget *page) { fireAndForget(Navigator::instance().push([page] { return page; }), "page"); };
    for (const bool cases : {true, false}) {
        SCOPED_TRACE(cases ? "collections" : "payment plans");
        const QString name = cases ? "caseCard1" : "planCard1";
        QPointer<QWidget> page;
        if (cases)
            push(page = new FeesAdminCollections);
        else
            push(page = new FeesAdminPaymentPlans);
        FeeTapCard *card = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (card = page->findChild<FeeTapCard *>(name)) && card->isVisible(); }));
        card->setFocus();
        const QPointer<FeeTapCard> old(card);
        const int loads = int(backend.requests().size());
        if (cases) {
            QTest::keyClick(card, Qt::Key_Return);
            auto *dialog = topDialog<CollectionCaseDetailsDialog>();
            ASSERT_TRUE(dialog);
            dialog->noteField()->setPlainText("Called the parent");
            dialog->addButton()->click();
        } else {
            QTest::keyClick(card, Qt::Key_F5);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return int(backend.requests().size()) > loads && KitModal::openContents().isEmpty(); }));
        ASSERT_TRUE(testutil::waitUntil([&] {
            auto *again = page->findChild<FeeTapCard *>(name);
            return old.isNull() && again && again->isVisible();
        }));
        QWidget *focused = QApplication::focusWidget();
        EXPECT_EQ(focused ? focused->objectName() : QString(), name);
    }
}

// A case or plan card was said by its number alone ("Case #701"), so a screen reader user going
// from card to card heard nothing of the stage, status or balance, nor how much of a plan is paid.
TEST_F(CollectionPagesTest, CaseAndPlanCardsAreSaidAsShown) {
    backend.reply("fees_getCollectionCases",
                  ok(Json::array({Json{{"case_id", 701}, {"invoice_number", "INV-0042"}, {"stage", "legal"}, {"status", "open"},
                                       {"balance_due", 2450}, {"next_action_date", "2026-03-05"}, {"assigned_to", "Ms Dlamini"}},
                                  Json{{"case_id", 702}, {"stage", "reminder"}, {"status", "in_progress"}, {"balance_due", "99.5"}}})));
    backend.reply("fees_getPaymentPlans",
                  ok(Json::array({Json{{"plan_id", 601}, {"status", "active"}, {"frequency", "monthly"}, {"number_of_installments", 3},
                                       {"total_amount", 1500}, {"amount_paid", 500}, {"notes", "Agreed at the office"}},
                                  Json{{"plan_id", 602}, {"status", "defaulted"}, {"frequency", "weekly"}, {"number_of_installments", 4},
                                       {"total_amount", 1000}, {"amount_paid", 125}}})));
    auto cases = open<FeesAdminCollections>();
    auto plans = open<FeesAdminPaymentPlans>();
    const struct {
        QWidget *page;
        const char *card;
        const char *said;
    } rows[] = {
        {cases.get(), "caseCard0", "Case #701, Invoice #INV-0042, Legal Action, Open, Balance Due R 2450.00, Next Action Mar 05, Assigned to: Ms Dlamini"},
        {cases.get(), "caseCard1", "Case #702, Invoice #N/A, Reminder Sent, In Progress, Balance Due R 99.50"},
        {plans.get(), "planCard0", "Plan #601, Monthly • 3 installments, Active, R 500.00 / R 1500.00, 33% paid"},
        {plans.get(), "planCard1", "Plan #602, Weekly • 4 installments, Defaulted, R 125.00 / R 1000.00, 13% paid"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.card);
        auto *card = row.page->findChild<FeeTapCard *>(row.card);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->accessibleName().toStdString(), row.said);
    }
    EXPECT_EQ(plans->findChild<FeeTapCard *>("planCard0")->accessibleDescription(), "Agreed at the office");
}

// A plan short of its total by a few rand read "100%" (R 1495 of R 1500 is 99.7%), as if settled.
TEST_F(CollectionPagesTest, APlanNotPaidInFullNeverReadsAHundredPercent) {
    const struct {
        Json paid, total;
        const char *shown;
    } rows[] = {
        {1495, 1500, "99%"}, {"1492.50", 1500, "99%"}, {1500, 1500, "100%"}, {1600, 1500, "107%"}, {1485, 1500, "99%"}, {0, 0, "0%"},
    };
    Json list = Json::array();
    for (const auto &row : rows)
        list.push_back(Json{{"plan_id", 600 + list.size()}, {"status", "active"}, {"frequency", "monthly"}, {"number_of_installments", 3},
                            {"total_amount", row.total}, {"amount_paid", row.paid}});
    backend.reply("fees_getPaymentPlans", ok(list));
    auto page = open<FeesAdminPaymentPlans>();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].shown);
        auto *card = page->findChild<FeeTapCard *>(QStringLiteral("planCard%1").arg(i));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->findChild<QLabel *>("planPercent")->text(), rows[i].shown);
        EXPECT_TRUE(card->accessibleName().endsWith(QString::fromLatin1(rows[i].shown) + " paid")) << card->accessibleName().toStdString();
    }
}

TEST_F(CollectionPagesTest, APlansNotesShowOnTwoLinesAtMostCutWithAnEllipsis) {
    const QString longNotes = QStringLiteral("Parent agreed at the meeting to pay the remaining balance over six months ").repeated(6).trimmed();
    const struct {
        QString notes;
        int lines;
        bool cut;
    } rows[] = {{QStringLiteral("Agreed by phone"), 1, false}, {longNotes, 2, true}};
    Json list = Json::array();
    for (const auto &row : rows)
        list.push_back(Json{{"plan_id", 700 + list.size()}, {"status", "active"}, {"frequency", "monthly"}, {"number_of_installments", 6},
                            {"total_amount", 1500}, {"amount_paid", 500}, {"notes", row.notes}});
    backend.reply("fees_getPaymentPlans", ok(list));
    auto page = open<FeesAdminPaymentPlans>();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        auto *card = page->findChild<FeeTapCard *>(QStringLiteral("planCard%1").arg(i));
        ASSERT_TRUE(card);
        auto *notes = card->findChild<QLabel *>("planNotes");
        ASSERT_TRUE(notes);
        ASSERT_TRUE(testutil::waitUntil([&] { return notes->width() > 100; }));
        const QStringList lines = notes->text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), rows[i].lines) << notes->text().toStdString();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), rows[i].cut) << notes->text().toStdString();
        for (const QString &line : lines)
            EXPECT_LE(notes->fontMetrics().horizontalAdvance(line), notes->contentsRect().width());
        EXPECT_EQ(notes->accessibleName(), rows[i].notes);
        EXPECT_EQ(notes->toolTip().isEmpty(), !rows[i].cut);
    }
}

TEST_F(CollectionPagesTest, ThousandsOfRowsAreOneViewWithoutRowWidgets) {
    Json payments = Json::array();
    for (int i = 0; i < 3000; ++i)
        payments.push_back(Json{{"payment_id", i + 1}, {"amount", 100 + i}, {"payment_method", "eft"}, {"status", "completed"}});
    backend.reply("fees_getPaymentHistory", ok(payments));
    backend.reply("fees_getAccountCredits", ok(Json::array()));
    auto page = open<FeesAdminPaymentsPage>();
    CardListView *view = page->paymentsView();
    ASSERT_EQ(view->model()->rowCount(), 3000);
    EXPECT_LT(view->findChildren<QWidget *>().size(), 20);
    view->scrollToBottom();
    view->setCurrentIndex(view->model()->index(2999, 0));
    EXPECT_EQ(view->currentIndex().row(), 2999);
    EXPECT_EQ(page->findChild<QTabBar *>() ? page->findChild<QTabBar *>()->tabText(0) : QString(), "Payments (3000)");
}

TEST_F(CollectionPagesTest, RemindersPageSelectsRowsAndSendsInOrder) {
    setToday(2025, 6, 30);
    Json rows = Json::array();
    for (int i = 0; i < 1500; ++i)
        rows.push_back(Json{{"invoice_id", i + 1}, {"invoice_number", "INV-" + std::to_string(i + 1)}, {"due_date", "2025-03-05"},
                            {"status", "issued"}, {"balance_due", 1500}});
    backend.reply("fees_getFeeReport", ok(rows));
    auto page = open<FeesAdminReminders>();
    CardListView *view = page->invoicesView();
    ASSERT_EQ(view->model()->rowCount(), 1500);
    EXPECT_EQ(view->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              "Invoice #INV-1, Due: Mar 05, 2025, 117 days overdue, R 1500.00, not selected");
    auto *send = page->findChild<KButton *>("sendRemindersButton");
    EXPECT_EQ(send->text(), "Send 0 Reminders");
    view->pressRow(1499);
    view->setCurrentIndex(view->model()->index(3, 0));
    view->setFocus();
    // The ticked row's new text is told (a repaint alone left a screen reader saying nothing).
    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(view->model()->index(3, 0).data(Qt::AccessibleTextRole).toString(),
              "Invoice #INV-4, Due: Mar 05, 2025, 117 days overdue, R 1500.00, selected");
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_LE(changed.last().at(0).toModelIndex().row(), 3);
    EXPECT_GE(changed.last().at(1).toModelIndex().row(), 3);
    EXPECT_EQ(send->text(), "Send 2 Reminders");
    EXPECT_EQ(labelText(page.get(), "selectedCount"), "2");
    page->findChild<QPushButton *>("reminderType_final")->click();
    backend.reply("fees_sendPaymentReminders", ok(Json::object()));
    send->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_sendPaymentReminders") == 1; }));
    const auto r = backend.last("fees_sendPaymentReminders");
    QStringList ids;
    for (const auto &f : r->fields)
        if (f.first == "invoice_ids")
            ids << f.second;
    EXPECT_EQ(ids, (QStringList{"1500", "4"}));
    EXPECT_EQ(r->field("reminder_type"), "final");
    ASSERT_TRUE(testutil::waitUntil([&] { return send->text() == "Send 0 Reminders"; }));
}

// Each tone's chip carries its icon (white on the chosen chip, dark on the others), and the chosen
// tone's description stands after an info icon in its light-blue box.
TEST_F(CollectionPagesTest, RemindersTypesShowTheirIconsAndDescriptionUnderAnInfoIcon) {
    backend.reply("fees_getFeeReport", ok(Json::array()));
    auto page = open<FeesAdminReminders>();
    struct Case {
        const char *key;
        char16_t icon;
        const char *description;
    };
    const Case cases[] = {
        {"gentle", MaterialIcons::byName("mail"), "Friendly reminder about upcoming or recent overdue payment"},
        {"firm", MaterialIcons::warning, "More direct notice requesting immediate payment"},
        {"final", MaterialIcons::error, "Final notice before collection action"},
    };
    const auto drawn = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    for (const Case &chosen : cases) {
        SCOPED_TRACE(chosen.key);
        auto *chip = page->findChild<QPushButton *>(QStringLiteral("reminderType_") + chosen.key);
        ASSERT_TRUE(chip);
        chip->click();
        EXPECT_EQ(labelText(page.get(), "reminderDescription"), chosen.description);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.key);
            ASSERT_NE(c.icon, 0);
            auto *other = page->findChild<QPushButton *>(QStringLiteral("reminderType_") + c.key);
            const QColor ink = c.key == chosen.key ? QColor(Qt::white) : QColor(0xFF212121);
            ASSERT_FALSE(other->icon().isNull());
            EXPECT_EQ(drawn(other->icon()), drawn(MaterialIcons::icon(c.icon, ink, 16)));
        }
    }
    auto *box = page->findChild<QWidget *>("reminderDescriptionBox");
    ASSERT_TRUE(box);
    auto *info = box->findChild<QLabel *>("reminderDescriptionIcon");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text(), MaterialIcons::glyph(MaterialIcons::info));
    EXPECT_EQ(box->findChild<QLabel *>("reminderDescription"), page->findChild<QLabel *>("reminderDescription"));
}

// A first load that failed, refused or unanswered, says so with Retry: "No overdue invoices!" and
// a count of 0 told the office there was nobody to remind.
TEST_F(CollectionPagesTest, RemindersFirstLoadThatFailsShowsTheFailureNotNone) {
    setToday(2025, 6, 30);
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "server error");
        backend.reset();
        if (refused)
            backend.reply("fees_getFeeReport", refusal("No access"));
        else
            backend.replyRaw("fees_getFeeReport", 500, "down", "text/plain");
        auto page = open<FeesAdminReminders>();
        auto *failed = page->findChild<QWidget *>("overdueLoadFailed");
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->isVisible());
        EXPECT_FALSE(page->findChild<QWidget *>("noOverdue")->isVisible());
        EXPECT_EQ(labelText(page.get(), "overdueCount"), "—");
        EXPECT_EQ(lastToast(), ": Failed to load overdue invoices.");
        backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 1}, {"invoice_number", "INV-1"},
                                                                {"due_date", "2025-06-01"}, {"status", "issued"},
                                                                {"balance_due", 100}}})));
        auto *retry = page->findChild<QAbstractButton *>("overdueRetry");
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->invoicesView()->isVisible(); }));
        EXPECT_EQ(page->invoicesView()->model()->rowCount(), 1);
        EXPECT_EQ(labelText(page.get(), "overdueCount"), "1");
        // Confirmed none is still "No overdue invoices!".
        backend.reply("fees_getFeeReport", ok(Json::array()));
        await(page->controller()->loadOverdueInvoices());
        EXPECT_TRUE(page->findChild<QWidget *>("noOverdue")->isVisible());
        EXPECT_EQ(labelText(page.get(), "overdueCount"), "0");
    }
}

// The reminders page's two buttons: their labels read well on their fills (at least 4.5:1).
TEST_F(CollectionPagesTest, RemindersButtonsAreReadable) {
    backend.reply("fees_getFeeReport", ok(Json::array()));
    auto page = open<FeesAdminReminders>();
    for (const char *name : {"selectAllButton", "sendRemindersButton"}) {
        auto *b = page->findChild<KButton *>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_GE(KitColors::contrastRatio(b->labelColor(), b->fillColor()), 4.5) << name;
    }
}

// The reminder type's description, on its padded tint, shows whole at either window size, and the
// cut-text check says so (it called the padded line cut).
TEST_F(CollectionPagesTest, RemindersDescriptionIsShownWhole) {
    backend.reply("fees_getFeeReport", ok(Json::array()));
    auto page = open<FeesAdminReminders>();
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        testutil::drainEvents();
        const QLabel *description = page->findChild<QLabel *>("reminderDescription");
        ASSERT_TRUE(description && description->isVisible() && !description->text().isEmpty());
        EXPECT_EQ(testutil::cutTexts(page.get()).join("\n").toStdString(), "");
    }
}

// Send Reminders with no invoice ticked and Create Plan with no invoice picked said so in the
// notice only, with the keyboard left on the button: the list of overdue invoices, or the invoice
// picker, takes it and says why.
TEST_F(CollectionPagesTest, NoInvoiceChosenSendsTheKeyboardToWhereInvoicesAreChosen) {
    setToday(2025, 3, 5);
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 42}, {"invoice_number", "INV-0042"}, {"due_date", "2025-01-05"},
                                                              {"status", "issued"}, {"balance_due", 1000}}})));
    backend.reply("fees_getPaymentPlans", ok(Json::array()));
    auto reminders = open<FeesAdminReminders>();
    reminders->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(reminders.get()));
    auto *send = reminders->findChild<KButton *>("sendRemindersButton");
    send->setFocus();
    send->handleTap();
    QWidget *list = reminders->invoicesView();
    EXPECT_EQ(reminders->window()->focusWidget(), list);
    EXPECT_EQ(list->accessibleDescription(), "Please select at least one invoice");
    EXPECT_EQ(backend.count("fees_sendPaymentReminders"), 0);

    auto plans = open<FeesAdminPaymentPlans>();
    plans->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(plans.get()));
    plans->showCreatePlanDialog();
    auto *dialog = topDialog<CreatePaymentPlanDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->invoicePicker()->count() == 1; }));
    dialog->invoicePicker()->setCurrentIndex(-1);
    dialog->createButton()->setFocus();
    await(dialog->createPlan());
    EXPECT_EQ(dialog->window()->focusWidget(), dialog->invoicePicker());
    EXPECT_EQ(dialog->invoicePicker()->accessibleDescription(), "Please select an invoice");
    EXPECT_EQ(backend.count("fees_createPaymentPlan"), 0);
    KitModal::close(dialog);
}

TEST_F(CollectionPagesTest, PlanDialogShowsTheNumberOfInstallmentsBesideItsSlider) {
    replyOnePaymentCreditAndInvoice();
    auto page = open<FeesAdminPaymentPlans>();
    page->showCreatePlanDialog();
    auto *dialog = topDialog<CreatePaymentPlanDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->invoicePicker()->count() == 1; }));
    auto *value = dialog->findChild<QLabel *>("planInstallmentsValue");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isVisible());
    for (int n : {3, 2, 7, 12}) {
        dialog->installmentsSlider()->setValue(n);
        EXPECT_EQ(value->text(), QString::number(n));
    }
    KitModal::close(dialog);
}

TEST_F(CollectionPagesTest, PlanDialogCreatesAndThePageReloads) {
    setToday(2025, 3, 5);
    backend.reply("fees_getPaymentPlans",
                  ok(Json::array({Json{{"plan_id", 4}, {"status", "active"}, {"total_amount", 1000}, {"amount_paid", 125},
                                       {"frequency", "quarterly"}, {"number_of_installments", 4}, {"notes", ""}}})));
    auto page = open<FeesAdminPaymentPlans>();
    EXPECT_EQ(labelText(page.get(), "planPercent"), "13%");
    EXPECT_EQ(labelText(page.get(), "planFigures"), "R 125.00 / R 1000.00");
    EXPECT_EQ(page->findChild<QLabel *>("planNotes"), nullptr);
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 42}, {"invoice_number", "INV-0042"}, {"balance_due", 1000}}})));
    page->showCreatePlanDialog();
    auto *dialog = topDialog<CreatePaymentPlanDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->invoicePicker()->count() == 1; }));
    EXPECT_EQ(dialog->invoicePicker()->itemText(0), "Invoice #INV-0042 - R1000.00");
    dialog->invoicePicker()->setCurrentIndex(0);
    EXPECT_EQ(dialog->findChild<QLabel *>("planPreview")->text(), "3 installments of R333.33 each");
    dialog->installmentsSlider()->setValue(4);
    dialog->findChild<QPushButton *>("planFrequency_weekly")->click();
    backend.reply("fees_createPaymentPlan", ok(Json{{"plan_id", 5}}));
    const int loads = backend.count("fees_getPaymentPlans");
    dialog->createButton()->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<CreatePaymentPlanDialog>() == nullptr; }));
    const auto r = backend.last("fees_createPaymentPlan");
    EXPECT_EQ(r->field("number_of_installments"), "4");
    EXPECT_EQ(r->field("frequency"), "weekly");
    EXPECT_EQ(r->field("start_date"), "2025-03-05");
    EXPECT_TRUE(r->hasField("notes"));
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentPlans") == loads + 1; }));
}

// Outstanding invoices that could not be read left an empty drop-down, as if nothing were owed:
// the dialog shows the failure with Retry and offers no Create until they are read.
TEST_F(CollectionPagesTest, PlanDialogInvoicesThatCouldNotBeReadSaySoWithRetry) {
    backend.reply("fees_getPaymentPlans", ok(Json::array()));
    auto page = open<FeesAdminPaymentPlans>();
    backend.reply("fees_getFeeReport", refusal("No access"));
    page->showCreatePlanDialog();
    auto *dialog = topDialog<CreatePaymentPlanDialog>();
    ASSERT_TRUE(dialog);
    auto *failed = dialog->findChild<LoadFailedView *>("planInvoicesFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); }));
    EXPECT_FALSE(dialog->createButton()->isEnabled());

    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 42}, {"invoice_number", "INV-0042"}, {"balance_due", 1000}}})));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->invoicePicker()->count() == 1; }));
    EXPECT_TRUE(dialog->invoicePicker()->isVisible());
    EXPECT_FALSE(failed->isVisible());
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_EQ(backend.count("fees_createPaymentPlan"), 0);
}

// The dialog opens on a spinner while the invoices are read, so the focus landed on Cancel and
// stayed there: once the invoices show it is on the first field.
TEST_F(CollectionPagesTest, PlanDialogStartsOnTheFirstField) {
    backend.reply("fees_getPaymentPlans", ok(Json::array()));
    auto page = open<FeesAdminPaymentPlans>();
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 42}, {"invoice_number", "INV-0042"}, {"balance_due", 1000}}})));
    backend.delay("fees_getFeeReport", 100);
    page->showCreatePlanDialog();
    auto *dialog = topDialog<CreatePaymentPlanDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->invoicePicker()->isVisible(); }));
    EXPECT_EQ(dialog->focusWidget(), dialog->invoicePicker());
}

// Escape or a click outside while the plan is created would drop the answer: the dialog stays,
// then tells the user and reloads the list.
TEST_F(CollectionPagesTest, PlanDialogStaysWhileCreatingThroughEscapeAndClicksOutside) {
    setToday(2025, 3, 5);
    backend.reply("fees_getPaymentPlans", ok(Json::array()));
    auto page = open<FeesAdminPaymentPlans>();
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_id", 42}, {"invoice_number", "INV-0042"}, {"balance_due", 1000}}})));
    page->showCreatePlanDialog();
    auto *dialog = topDialog<CreatePaymentPlanDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->invoicePicker()->count() == 1; }));
    dialog->invoicePicker()->setCurrentIndex(0);
    backend.reply("fees_createPaymentPlan", ok(Json{{"plan_id", 5}}));
    backend.hold("fees_createPaymentPlan"); // answered only once Escape and a click outside have been tried
    const int loads = backend.count("fees_getPaymentPlans");
    dialog->createButton()->click();
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_TRUE(frame && frame->isAncestorOf(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(2, 2));
    testutil::drainEvents();
    EXPECT_EQ(KitModal::top<CreatePaymentPlanDialog>(), dialog);
    backend.release("fees_createPaymentPlan");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<CreatePaymentPlanDialog>() == nullptr; }));
    EXPECT_EQ(backend.count("fees_createPaymentPlan"), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentPlans") == loads + 1; }));
    EXPECT_TRUE(lastToast().contains("Payment plan created successfully!")) << lastToast().toStdString();
}

TEST_F(CollectionPagesTest, CollectionChipsFilterAndTheCaseDialogAddsANote) {
    backend.reply("fees_getCollectionCases",
                  ok(Json::array({Json{{"case_id", 3}, {"stage", "court"}, {"status", "open"}, {"balance_due", 2450}}})));
    auto page = open<FeesAdminCollections>();
    EXPECT_EQ(labelText(page.get(), "collectionsTotal"), "R 2450.00");
    EXPECT_EQ(labelText(page.get(), "caseInvoice"), "Invoice #N/A");
    EXPECT_EQ(labelText(page.get(), "caseStageBadge"), "court");
    EXPECT_EQ(page->findChild<QLabel *>("caseNextAction"), nullptr);
    page->findChild<QPushButton *>("stageChip_legal")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("fees_getCollectionCases")->field("stage") == "legal"; }));
    const int loads = backend.count("fees_getCollectionCases");
    page->findChild<QPushButton *>("stageChip_legal")->click(); // already chosen: no reload
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("fees_getCollectionCases"), loads);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));

    page->findChild<FeeTapCard *>("caseCard0")->tap();
    auto *dialog = topDialog<CollectionCaseDetailsDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLabel *>("noActivities"));
    dialog->noteField()->setPlainText("   ");
    dialog->addButton()->click();
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("fees_addCollectionActivity"), 0);
    backend.replyRaw("fees_addCollectionActivity", 500, "x", "text/plain");
    dialog->noteField()->setPlainText("  Called the parent ");
    dialog->addButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast() == ": Failed to add activity"; }));
    EXPECT_EQ(dialog->noteField()->toPlainText(), "  Called the parent ");
    backend.reply("fees_addCollectionActivity", ok(Json::object()));
    dialog->addButton()->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<CollectionCaseDetailsDialog>() == nullptr; }));
    EXPECT_EQ(backend.last("fees_addCollectionActivity")->field("description"), "Called the parent");
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getCollectionCases") == loads + 1; }));

    // No reply in time: the note may be on the case. The dialog's activities cannot show it, so the
    // dialog closes and the cases are read again; Add Note is not left to send it twice.
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    page->findChild<FeeTapCard *>("caseCard0")->tap();
    dialog = topDialog<CollectionCaseDetailsDialog>();
    ASSERT_TRUE(dialog);
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.delay("fees_addCollectionActivity", 900);
    dialog->noteField()->setPlainText("Sent a letter");
    dialog->addButton()->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<CollectionCaseDetailsDialog>() == nullptr; }));
    EXPECT_TRUE(lastToast().contains("No reply came in time: adding the note")) << lastToast().toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getCollectionCases") == loads + 2; }));
    EXPECT_EQ(backend.count("fees_addCollectionActivity"), 3);
}

// Close closes the case dialog while its note is out: what became of the note was never said (a
// refused note passed for added) and the cases were not read again. It is said, and the cases are
// read again once the note may be on the case; nothing is said once the session has ended or another
// school is chosen, the dialog closed or still shown (it then closes).
TEST_F(CollectionPagesTest, ANoteOutWhenTheCaseDialogIsClosedStillSaysWhatBecameOfIt) {
    backend.reply("fees_getCollectionCases", ok(Json::array({Json{{"case_id", 3}, {"stage", "legal"}, {"status", "open"}, {"balance_due", 2450}}})));
    auto page = open<FeesAdminCollections>();
    StandInReply refused = StandInReply::json(refusal("Case is closed"));
    StandInReply done = StandInReply::json(ok(Json::object()));
    enum Then { Closed, ClosedSessionEnds, OtherSchoolDialogShown };
    struct Case {
        StandInReply reply;
        Then then;
        const char *said; // nullptr: nothing is said
        int reloads;
    } cases[] = {
        {done, Closed, ": Activity added successfully", 1},
        {refused, Closed, ": Failed to add activity", 0},
        {refused, ClosedSessionEnds, nullptr, 0},
        // The dialog still open at the school chosen since: it closes on the answer, saying nothing.
        {refused, OtherSchoolDialogShown, nullptr, 0},
        {done, OtherSchoolDialogShown, nullptr, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.then) + (c.said ? c.said : " nothing said"));
        signIn();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        backend.replySequence("fees_addCollectionActivity", {c.reply});
        backend.hold("fees_addCollectionActivity"); // answered only once the dialog or the session has gone
        page->findChild<FeeTapCard *>("caseCard0")->tap();
        auto *dialog = topDialog<CollectionCaseDetailsDialog>();
        ASSERT_TRUE(dialog);
        dialog->noteField()->setPlainText("Called the parent");
        const int sent = backend.count("fees_addCollectionActivity");
        const int loads = backend.count("fees_getCollectionCases");
        dialog->addButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_addCollectionActivity") == sent + 1; }));
        toaster.shown.clear();
        if (c.then != OtherSchoolDialogShown) {
            // Watched from before the close: the wait may already delete it.
            QPointer<QWidget> closed(dialog);
            dialog->findChild<QPushButton *>("caseClose")->click();
            ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<CollectionCaseDetailsDialog>() == nullptr; }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the dialog is gone, not only hidden
            ASSERT_TRUE(closed.isNull());
        }
        if (c.then == ClosedSessionEnds)
            signIn(QStringLiteral("another-session"));
        if (c.then == OtherSchoolDialogShown)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_addCollectionActivity");
        // The page's own words (the gateway itself tells a refusal's reason).
        const auto said = [&] { return toastTexts().filter("ctivity"); };
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return said() == QStringList{c.said}; })) << toastTexts().join('|').toStdString();
        }
        // The answer, come after the dialog or the session went, and a list read it set off.
        ASSERT_TRUE(testutil::waitForAnswers());
        if (!c.said) {
            EXPECT_TRUE(said().isEmpty()) << toastTexts().join('|').toStdString();
        }
        EXPECT_EQ(backend.count("fees_getCollectionCases"), loads + c.reloads);
        EXPECT_EQ(KitModal::top<CollectionCaseDetailsDialog>(), nullptr);
    }
}

// The office's lists whose first load failed, refused or unanswered, say so with Retry: "No
// payment plans found", "All accounts are in good standing" or counts of 0 read as nothing to do.
// A filter whose load fails drops the other filter's cards instead of showing them under its chip.
TEST_F(CollectionPagesTest, ListsThatCouldNotBeReadSaySoAndNoOtherFiltersCards) {
    struct Case {
        const char *action;
        std::function<std::unique_ptr<QWidget>()> open;
        const char *failedName, *retryName, *emptyName, *card, *chip;
        QStringList counts; // objectName=text of the counters when nothing was read
        Json rows;
    };
    const Case cases[] = {
        {"fees_getPaymentPlans", [this] { return std::unique_ptr<QWidget>(open<FeesAdminPaymentPlans>()); }, "plansLoadFailed",
         "plansRetry", "plansEmpty", "planCard0", "planFilter_defaulted", {"activePlansCount", "completedPlansCount"},
         Json::array({Json{{"plan_id", 4}, {"status", "active"}, {"total_amount", 1000}}})},
        {"fees_getCollectionCases", [this] { return std::unique_ptr<QWidget>(open<FeesAdminCollections>()); }, "casesLoadFailed",
         "casesRetry", "casesEmpty", "caseCard0", "stageChip_legal", {"openCasesCount", "inProgressCount", "collectionsTotal"},
         Json::array({Json{{"case_id", 3}, {"status", "open"}, {"balance_due", 100}}})},
    };
    for (const Case &c : cases) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(c.action) + (refused ? " refused" : " server error"));
            backend.reset();
            auto fail = [&] {
                if (refused)
                    backend.reply(c.action, refusal("No access"));
                else
                    backend.replyRaw(c.action, 500, "down", "text/plain");
            };
            fail();
            std::unique_ptr<QWidget> page = c.open();
            auto shown = [&](const char *name) {
                auto *w = page->findChild<QWidget *>(QString::fromLatin1(name));
                return w && w->isVisible();
            };
            EXPECT_TRUE(testutil::waitUntil([&] { return shown(c.failedName); }));
            EXPECT_FALSE(shown(c.emptyName));
            for (const QString &counter : c.counts)
                EXPECT_EQ(labelText(page.get(), counter.toLatin1().constData()), "-") << counter.toStdString();
            backend.reply(c.action, ok(c.rows));
            auto *retry = page->findChild<QAbstractButton *>(QString::fromLatin1(c.retryName));
            ASSERT_TRUE(retry);
            retry->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return shown(c.card); }));
            EXPECT_EQ(labelText(page.get(), c.counts.first().toLatin1().constData()), "1");
            // Another filter that cannot be read: its chip does not show this filter's cards.
            fail();
            page->findChild<QPushButton *>(QString::fromLatin1(c.chip))->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return shown(c.failedName); }));
            EXPECT_FALSE(page->findChild<QWidget *>(QString::fromLatin1(c.card)));
            EXPECT_EQ(labelText(page.get(), c.counts.first().toLatin1().constData()), "-");
        }
    }
}

// The payments register's two tabs: a first load that failed says so with Retry in its tab, not
// "No payments found" or "No available credits", and the tab's count is a dash.
TEST_F(CollectionPagesTest, RegisterTabsThatCouldNotBeReadSaySo) {
    backend.reply("fees_getPaymentHistory", refusal("No access"));
    backend.replyRaw("fees_getAccountCredits", 500, "down", "text/plain");
    auto page = open<FeesAdminPaymentsPage>();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    auto *bar = page->findChild<QTabBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tabText(0), "Payments (-)");
    EXPECT_EQ(bar->tabText(1), "Credits (-)");
    auto *payments = page->findChild<QWidget *>("paymentsLoadFailed");
    ASSERT_TRUE(payments);
    EXPECT_TRUE(payments->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>("paymentsEmpty")->isVisible());
    backend.reply("fees_getPaymentHistory", ok(Json::array({Json{{"payment_id", 9}, {"amount", 500}, {"status", "completed"}}})));
    page->findChild<QAbstractButton *>("paymentsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return bar->tabText(0) == "Payments (1)"; }));
    EXPECT_FALSE(payments->isVisible());
    bar->setCurrentIndex(1);
    auto *credits = page->findChild<QWidget *>("creditsLoadFailed");
    ASSERT_TRUE(credits);
    ASSERT_TRUE(testutil::waitUntil([&] { return credits->isVisible(); }));
    EXPECT_FALSE(page->findChild<QWidget *>("creditsEmpty")->isVisible());
    // Confirmed none is still "No available credits".
    backend.reply("fees_getAccountCredits", ok(Json::array()));
    page->findChild<QAbstractButton *>("creditsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return bar->tabText(1) == "Credits (0)"; }));
    EXPECT_TRUE(page->findChild<QWidget *>("creditsEmpty")->isVisible());
}

// The hub and the collections page read at 4.5:1 or better wherever they show on the page's
// background or a card; only the status colours (figures, badges, the orange uninvoiced line)
// keep their colours.
TEST_F(CollectionPagesTest, HubAndCollectionsTextsAreReadable) {
    const auto faint = [&](QWidget *page, const QStringList &kept) {
        QStringList found = testutil::faintTexts(page);
        for (const QString &k : kept)
            found.removeIf([&](const QString &f) { return f.startsWith(QLatin1Char('"') + k + QLatin1Char('"')); });
        return found.join("\n").toStdString();
    };
    completeSetup();
    backend.reply("fees_getFeeDashboardStats", ok(Json{{"yearly_collection", {{"total_collected", 750}}}, {"outstanding", {{"total_balance", 250}}}}));
    for (const int uninvoiced : {0, 3}) {
        SCOPED_TRACE(uninvoiced);
        backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", uninvoiced}}));
        FeesAdminDashboard hub;
        hub.resize(1000, 2600);
        hub.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&hub, "figurePaymentRate") == "75.0%"; }));
        ASSERT_TRUE(testutil::waitUntil([&] { return labelText(&hub, "uninvoicedLine").startsWith(uninvoiced ? "3" : "All"); }));
        EXPECT_EQ(faint(&hub, {"3 learner(s) without invoices this month"}), ""); // the count's badge reads on its orange
    }

    backend.reply("fees_getCollectionCases",
                  ok(Json::array({Json{{"case_id", 3}, {"invoice_number", "INV-7"}, {"stage", "reminder"}, {"status", "open"},
                                       {"balance_due", 2450}, {"next_action", "Call"}, {"next_action_date", "2026-04-02"},
                                       {"assigned_to", "Mrs Dlamini"},
                                       {"activities", Json::array({Json{{"activity_type", "call"}, {"description", "Called the parent"},
                                                                        {"activity_date", "2026-03-30 10:15:00"},
                                                                        {"performed_by", "Mrs Dlamini"}}})}}})));
    auto page = open<FeesAdminCollections>();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("caseCard0"); }));
    // The counters, the total, the balance and the stage and status badges are in shades of their
    // colours that read (white on the reminder amber was 1.6:1, the orange count 2.2:1).
    EXPECT_EQ(faint(page.get(), {}), "");
    page->findChild<FeeTapCard *>("caseCard0")->tap();
    auto *dialog = topDialog<CollectionCaseDetailsDialog>();
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&window, dialog).join("\n").toStdString(), "");
    KitModal::close(dialog);

    // No cases: the empty state's lines on the page's background.
    backend.reply("fees_getCollectionCases", ok(Json::array()));
    page->findChild<QPushButton *>("stageChip_legal")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->findChild<QWidget *>("casesEmpty") &&
                                                 page->findChild<QWidget *>("casesEmpty")->isVisible(); }));
    EXPECT_EQ(faint(page.get(), {"0", "R 0.00"}), "");
}

// A plan of twelve instalments in a window of 800×600: the dialog's body had a fixed minimum of
// 520 px, so the dialog did not fit and Close lay over the instalments. The body now scrolls, by
// mouse and from the keyboard.
TEST_F(CollectionPagesTest, PlanDetailsFitA600PixelWindowAndScroll) {
    window.resize(800, 600);
    PaymentPlan plan;
    plan.planId = 4;
    plan.numberOfInstallments = 12;
    QList<PaymentPlanInstallment> installments;
    for (int i = 1; i <= 12; ++i) {
        PaymentPlanInstallment one;
        one.installmentNumber = i;
        one.amount = Money::fromRand(300);
        one.status = QStringList{"paid", "pending", "overdue"}.at(i % 3);
        installments << one;
    }
    plan.installments = installments;
    CollectionsUi::showDialog(new PaymentPlanDetailsDialog(plan), QStringLiteral("plan details"));
    auto *dialog = topDialog<PaymentPlanDetailsDialog>();
    ASSERT_TRUE(dialog);
    testutil::drainEvents();
    auto *close = dialog->findChild<QPushButton *>("planDetailsClose");
    auto *scroll = dialog->findChild<QScrollArea *>();
    ASSERT_TRUE(close && scroll);
    const QRect closeBox(close->mapTo(&window, QPoint(0, 0)), close->size());
    const QRect scrollBox(scroll->mapTo(&window, QPoint(0, 0)), scroll->size());
    EXPECT_FALSE(closeBox.intersects(scrollBox));
    EXPECT_TRUE(window.rect().contains(closeBox));
    EXPECT_TRUE(scroll->verticalScrollBar()->maximum() > 0);

    // Only text lies in the list: Tab reaches the list itself, and the keys scroll it.
    ASSERT_TRUE(testutil::waitUntil([&] { return close->hasFocus() || scroll->hasFocus(); }));
    if (close->hasFocus())
        QTest::keyClick(close, Qt::Key_Tab);
    ASSERT_TRUE(scroll->hasFocus());
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    const int paged = scroll->verticalScrollBar()->value();
    QTest::keyClick(scroll, Qt::Key_Down);
    EXPECT_GT(scroll->verticalScrollBar()->value(), paged);
    EXPECT_EQ(testutil::accessibilityProblems(dialog).join("\n").toStdString(), "");
    // The due dates read on the instalments' grey, and each status on its badge's tint (the grey
    // and green ones read at 2.2:1).
    EXPECT_EQ(testutil::faintTexts(&window, dialog).join("\n").toStdString(), "");
}

// A case with a long history in a window of 800×600: above the note lie only texts, so from the
// keyboard the note was all Tab reached, and the activities it scrolled away could not be brought
// back. The body itself takes the focus now, and the keys scroll it.
// A long name of whoever recorded an activity was held on one line: the activities grew wider than
// the dialog, and the activity's date and the note field were cut behind a sideways scroll bar.
TEST_F(CollectionPagesTest, CaseDetailsHoldALongNameWithinTheDialog) {
    window.resize(800, 600);
    const char *name = "Annemarie-Christina Johanna van der Westhuizen-Mthembu, guardian of Lwazi and Thandeka";
    backend.reply("fees_getCollectionCases",
                  ok(Json::array({Json{{"case_id", 3},
                                       {"stage", "legal"},
                                       {"status", "open"},
                                       {"balance_due", 2450},
                                       {"assigned_to", name},
                                       {"notes", name},
                                       {"activities", Json::array({Json{{"activity_type", "call"}, {"description", name},
                                                                        {"performed_by", name}, {"activity_date", "2026-12-01 10:00:00"}}})}}})));
    auto page = open<FeesAdminCollections>();
    page->findChild<FeeTapCard *>("caseCard0")->tap();
    auto *dialog = topDialog<CollectionCaseDetailsDialog>();
    ASSERT_TRUE(dialog);
    testutil::drainEvents();
    auto *scroll = dialog->findChild<QScrollArea *>("caseDetailsScroll");
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(testutil::cutTexts(dialog).join("\n").toStdString(), "");
    const auto labelOf = [&](const QString &text) -> QWidget * {
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->text() == text)
                return l;
        return nullptr;
    };
    // Scrolled to, each is seen in its whole width.
    for (QWidget *w : std::initializer_list<QWidget *>{labelOf("Dec 01, 10:00"), labelOf(QStringLiteral("By: ") + name), dialog->noteField()}) {
        ASSERT_TRUE(w);
        scroll->ensureWidgetVisible(w, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->visibleRegion().boundingRect().width(), w->width()) << w->metaObject()->className();
    }
}

TEST_F(CollectionPagesTest, CaseDetailsScrollFromTheKeyboard) {
    window.resize(800, 600);
    CollectionCase c;
    c.caseId = 701;
    QList<CollectionActivity> activities;
    for (int i = 0; i < 8; ++i) {
        CollectionActivity a;
        a.activityType = QStringLiteral("call");
        a.description = QStringLiteral("Called the parent; promised to pay by month end");
        a.performedBy = QStringLiteral("Mrs Mokoena");
        activities << a;
    }
    c.activities = activities;
    CollectionsUi::showDialog(new CollectionCaseDetailsDialog(c, {}), QStringLiteral("collection case"));
    auto *dialog = topDialog<CollectionCaseDetailsDialog>();
    ASSERT_TRUE(dialog);
    testutil::drainEvents();
    auto *scroll = dialog->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    dialog->addButton()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 6 && !scroll->hasFocus(); ++i)
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(scroll->hasFocus()) << "Tab never reached the case's details";
    scroll->verticalScrollBar()->setValue(0);
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    QTest::keyClick(scroll, Qt::Key_Home);
    QTest::keyClick(scroll, Qt::Key_Down);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(testutil::accessibilityProblems(dialog).join("\n").toStdString(), "");
}

// A refresh with the keyboard on card 1,901 of 2,000 built every card above it at once when the
// reply came: the window stood still for seconds. The window's thread now never stands still for
// long, the keyboard is back on its card where it was on the screen, and Tab and Shift+Tab go on
// to the cards beside it.
TEST_F(CollectionPagesTest, ARefreshDeepInALongListKeepsTheWindowTurning) {
    completeSetup();
    const int count = 2000, row = 1900;
    struct Case {
        const char *what, *action, *idKey, *status, *prefix, *title, *refresh;
        std::function<std::unique_ptr<QWidget>()> open;
    };
    const Case cases[] = {
        {"collection cases", "fees_getCollectionCases", "case_id", "open", "caseCard", "Case #", "casesRefresh",
         [this] { return std::unique_ptr<QWidget>(open<FeesAdminCollections>().release()); }},
        {"payment plans", "fees_getPaymentPlans", "plan_id", "active", "planCard", "Plan #", "plansRefresh",
         [this] { return std::unique_ptr<QWidget>(open<FeesAdminPaymentPlans>().release()); }},
    };
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json rows = Json::array();
        for (int i = 1; i <= count; ++i)
            rows.push_back(Json{{c.idKey, i}, {"status", c.status}, {"balance_due", 10}, {"total_amount", 10},
                                {"assigned_to", i % 3 ? Json() : Json("Ms Dlamini")}});
        backend.reply(c.action, ok(rows));
        const std::unique_ptr<QWidget> page = c.open();
        const auto card = [&](int at) { return page->findChild<QWidget *>(QString::fromLatin1(c.prefix) + QString::number(at)); };
        ASSERT_TRUE(card(0));
        QScrollArea *scroll = testutil::scrollAreaOf(card(0));
        ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return card(row + 1) != nullptr; }));
        ASSERT_TRUE(testutil::giveKeyboard(card(row)));
        testutil::drainEvents();
        const auto inSight = [&] {
            const int y = card(row)->mapTo(scroll->viewport(), QPoint()).y();
            return y >= 0 && y + card(row)->height() <= scroll->viewport()->height();
        };
        ASSERT_TRUE(testutil::waitUntil([&] {
            scroll->ensureWidgetVisible(card(row));
            return inSight();
        }));
        const int place = card(row)->mapTo(scroll->viewport(), QPoint()).y();

        const int loads = backend.count(c.action);
        const QPointer<QWidget> old(card(row));
        // The old cards leave the list as the refresh starts, the new ones come with the reply: from
        // then on the window's thread turns its event loop every few milliseconds.
        page->findChild<QAbstractButton *>(QString::fromLatin1(c.refresh))->click();
        testutil::TurnWatch turn;
        turn.start();
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return backend.count(c.action) > loads && card(row) != old.data() && QApplication::focusWidget() == card(row); }, testutil::scaledWaitMs(30000)));
        testutil::drainEvents(); // the old cards go from the event loop
        turn.stop();
        // The bound, on the thread's own time (Debug, 2,000 records), is for a build of the whole
        // list; the count of built cards below tells it exactly.
        EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1000)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
        EXPECT_EQ(QApplication::focusWidget()->accessibleName().section(QStringLiteral(", "), 0, 0),
                  QString::fromLatin1(c.title) + QString::number(row + 1));
        EXPECT_EQ(card(row)->mapTo(scroll->viewport(), QPoint()).y(), place) << "the card is where it was on the screen";
        EXPECT_LT(page->findChildren<FeeTapCard *>().size(), 400) << "not every card above it was built";
        // Shift+Tab goes up card by card into the batch above, and Tab back down.
        const int blockTop = row / BatchedCards::kBatch * BatchedCards::kBatch;
        for (int at = row; at > blockTop - 1; --at) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == card(at - 1); })) << at - 1;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), card(blockTop));
    }
}

// A school's collection cases or payment plans were built a card each before the list showed, on
// every load (each filter, each refresh): two thousand held the window for about two seconds. A
// batch comes at once and the rest as the list is scrolled, in the list's order; the keyboard on
// a card far down is back on that card after a refresh.
TEST_F(CollectionPagesTest, ALongListOfCasesOrPlansComesABatchAtATime) {
    completeSetup();
    const int count = 300;
    struct Case {
        const char *what, *action, *idKey, *prefix, *title, *refresh;
        std::function<std::unique_ptr<QWidget>()> open;
    };
    const Case cases[] = {
        {"collection cases", "fees_getCollectionCases", "case_id", "caseCard", "Case #", "casesRefresh",
         [this] { return std::unique_ptr<QWidget>(open<FeesAdminCollections>().release()); }},
        {"payment plans", "fees_getPaymentPlans", "plan_id", "planCard", "Plan #", "plansRefresh",
         [this] { return std::unique_ptr<QWidget>(open<FeesAdminPaymentPlans>().release()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json rows = Json::array();
        for (int i = 1; i <= count; ++i)
            rows.push_back(Json{{c.idKey, i}, {"status", c.idKey == std::string("case_id") ? "open" : "active"}, {"balance_due", 10}, {"total_amount", 10}});
        backend.reply(c.action, ok(rows));
        const std::unique_ptr<QWidget> page = c.open();
        const QRegularExpression named(QStringLiteral("^%1\\d+$").arg(c.prefix));
        const auto cards = [&] { return page->findChildren<QWidget *>(named); };
        EXPECT_GT(cards().size(), 0);
        EXPECT_LE(cards().size(), 40);
        QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
        ASSERT_TRUE(scroll);
        testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; });
        ASSERT_EQ(cards().size(), count);
        QStringList titles, expected;
        for (QWidget *card : cards())
            titles << card->accessibleName().section(QStringLiteral(", "), 0, 0);
        for (int i = 1; i <= count; ++i)
            expected << QString::fromLatin1(c.title) + QString::number(i);
        EXPECT_EQ(titles, expected);

        const QString far = QString::fromLatin1(c.prefix) + QString::number(count - 20);
        ASSERT_TRUE(testutil::giveKeyboard(page->findChild<QWidget *>(far)));
        const int loads = backend.count(c.action);
        page->findChild<QAbstractButton *>(QString::fromLatin1(c.refresh))->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) > loads && QApplication::focusWidget() &&
                                                     QApplication::focusWidget()->objectName() == far; }));
        EXPECT_EQ(QApplication::focusWidget()->accessibleName().section(QStringLiteral(", "), 0, 0),
                  QString::fromLatin1(c.title) + QString::number(count - 19));
    }
}

// A page still open once another school has been entered (a full switch, its steps run) showed the
// last school's records when they were read before it, and with its read still out then (dropped
// as the last school's) it said the list or the setup could not be read, and read nothing again.
// Each page reads the school entered: school 501 has one record of each kind, school 502 two.
TEST_F(CollectionPagesTest, PagesOpenOverASchoolSwitchShowTheNextSchools) {
    using testutil::SchoolAnswers;
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "fees_getCollectionCases",
                  SchoolAnswers::rows([](int i) { return Json{{"case_id", i}, {"status", "open"}, {"balance_due", 100}}; }));
    answers.serve(backend, "fees_getPaymentPlans",
                  SchoolAnswers::rows([](int i) { return Json{{"plan_id", i}, {"status", "active"}, {"total_amount", 100}}; }));
    answers.serve(backend, "fees_getFeeReport", SchoolAnswers::rows([](int i) {
        return Json{{"invoice_id", i}, {"invoice_number", "INV-" + std::to_string(i)}, {"balance_due", 90},
                    {"due_date", "2020-01-01"}, {"status", "overdue"}};
    }));
    answers.serve(backend, "fees_getPaymentHistory",
                  SchoolAnswers::rows([](int i) { return Json{{"payment_id", i}, {"amount", 100}, {"status", "completed"}}; }));
    answers.serve(backend, "fees_getAccountCredits", [](int) { return Json::array(); });
    answers.serve(backend, "acc_getSetupStatus", [](int) { return Json{{"setup_completed", true}}; });
    answers.serve(backend, "fees_getFeeDashboardStats", [](int n) { return Json{{"outstanding", {{"total_balance", n * 100}}}}; });
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}}));
    const auto said = [](QWidget *page, const char *name) {
        auto *l = page->findChild<QLabel *>(QString::fromLatin1(name));
        QAccessibleInterface *i = l ? QAccessible::queryAccessibleInterface(l) : nullptr;
        return i ? i->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"collections", "fees_getCollectionCases", [] { return new FeesAdminCollections(); },
         [&said](QWidget *p) { return said(p, "openCasesCount"); }, "Open Cases 1", "Open Cases 2"},
        {"payment plans", "fees_getPaymentPlans", [] { return new FeesAdminPaymentPlans(); },
         [&said](QWidget *p) { return said(p, "activePlansCount"); }, "Active Plans 1", "Active Plans 2"},
        {"reminders", "fees_getFeeReport", [] { return new FeesAdminReminders(); },
         [&said](QWidget *p) { return said(p, "overdueCount"); }, "Total overdue 1", "Total overdue 2"},
        {"payments", "fees_getPaymentHistory", [] { return new FeesAdminPaymentsPage(); },
         [](QWidget *p) {
             auto *view = static_cast<FeesAdminPaymentsPage *>(p)->paymentsView();
             return QStringLiteral("payments ") + QString::number(view->model()->rowCount());
         },
         "payments 1", "payments 2"},
        {"fees hub", "acc_getSetupStatus", [] { return new FeesAdminDashboard(); },
         [](QWidget *p) {
             auto *failed = p->findChild<QWidget *>(QStringLiteral("feesHubSetupFailed"));
             return failed && failed->isVisible() ? QStringLiteral("setup not read") : labelText(p, "figureOutstanding");
         },
         "R 100.00", "R 200.00"},
    });
}
