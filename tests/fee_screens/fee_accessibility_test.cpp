// Every fee screen can be read by a screen reader and used with the keyboard alone.
#include <QImage>
#include <QLabel>
#include <QTest>

#include "accessibility_audit.h"
#include "fee_screens_fixture.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fees_arrangement_custom_request.h"
#include "views/fees/fees_arrangement_plan_detail.h"
#include "views/fees/fees_arrangement_plans.h"
#include "views/fees/fees_dashboard.h"
#include "views/fees/fees_history.h"
#include "views/fees/fees_payment.h"
#include "views/fees/fees_statements.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/manual_payment_instructions.h"
#include "widgets/payments/payment_polling_dialog.h"

class FeeAccessibilityTest : public FeeScreensTest {};

TEST_F(FeeAccessibilityTest, EveryScreenNamesItsControls) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", Json::array({Json{{"payment_id", 1}, {"amount", 5}, {"status", "completed"}}})}});
    backend.reply("fees_getInvoices", Json{{"success", true}, {"data", Json::array({Json{{"id", 1}, {"name", "Tuition"}, {"amount", "R 5.00"}}})}});
    backend.reply("services/fees/getSettings.php", Json{{"success", true}, {"data", Json{{"payment_gateway_type", "both"}}}});
    backend.reply("fee_arrangements_computePlans",
                  Json{{"success", true}, {"data", Json{{"plans", Json::array({Json{{"label", "Three"}, {"num_instalments", 3}}})}}}});
    auto audit = [&](QWidget *page, const char *name) {
        ASSERT_TRUE(page) << name;
        QCoreApplication::processEvents();
        EXPECT_EQ(testutil::accessibilityProblems(page).join("\n").toStdString(), "") << name;
    };
    auto *dashboard = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return dashboard->transactions().size() == 6; }));
    audit(dashboard, "dashboard");
    auto *statements = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return statements->transactions().size() == 6; }));
    audit(statements, "statements");
    auto *history = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return history->cardState() == "list"; }));
    audit(history, "history");
    auto *payment = open<FeesPayment>("/fees_payment");
    ASSERT_TRUE(testutil::waitUntil([&] { return payment->feeCards().size() == 1 && !payment->isBusy(); }));
    audit(payment, "payment");
    FeesArrangementPlans::openFor(Json{{"invoice_id", 3}, {"invoice_number", "INV-3"}});
    auto *plans = waitForPage<FeesArrangementPlans>();
    ASSERT_TRUE(testutil::waitUntil([&] { return plans->planCards().size() == 1; }));
    audit(plans, "plans");
    plans->planCards()[0]->tap();
    audit(waitForPage<FeesArrangementPlanDetail>(), "plan detail");
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == plans; }));
    plans->customRequestCard()->tap();
    audit(waitForPage<FeesArrangementCustomRequest>(), "custom request");
}

// The texts of the arrangement pages, the pay-at-school instructions and the Verifying Payment
// watch read at 4.5:1 or better where they stand (the invoice line on the page's grey, the
// instructions' greys and step numbers, the watch's attempt line).
TEST_F(FeeAccessibilityTest, ArrangementsInstructionsAndTheStatusWatchReadOnTheirBackgrounds) {
    backend.reply("fee_arrangements_computePlans",
                  Json{{"success", true}, {"data", Json{{"plans", Json::array({Json{{"label", "Three"}, {"num_instalments", 3}}})}}}});
    auto faint = [&](QWidget *part) {
        QCoreApplication::processEvents();
        return testutil::faintTexts(&window, part).join("\n").toStdString();
    };
    FeesArrangementPlans::openFor(Json{{"invoice_id", 3}, {"invoice_number", "INV-3"}});
    auto *plans = waitForPage<FeesArrangementPlans>();
    ASSERT_TRUE(plans && testutil::waitUntil([&] { return plans->planCards().size() == 1; }));
    EXPECT_EQ(faint(plans), "") << "plans";
    plans->planCards()[0]->tap();
    EXPECT_EQ(faint(waitForPage<FeesArrangementPlanDetail>()), "") << "plan detail";
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == plans; }));
    plans->customRequestCard()->tap();
    EXPECT_EQ(faint(waitForPage<FeesArrangementCustomRequest>()), "") << "custom request";

    // The instructions as the payment page shows them: the body of a page of their own.
    fireAndForget(Navigator::instance().push([] {
        CustomAppBarOptions o;
        o.children = QList<QWidget *>{new ManualPaymentInstructions(QStringLiteral("SCH-4411"), Money::fromRand(150), QStringLiteral("Term fees"), [] {})};
        return new CustomAppBar(QStringLiteral("Payment Instructions"), o);
    }),
                  "instructions");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage()->findChild<ManualPaymentInstructions *>() != nullptr; }));
    EXPECT_EQ(faint(Navigator::instance().currentPage()), "") << "instructions";
    const auto numbers = Navigator::instance().currentPage()->findChildren<QLabel *>("howToPayStepNumber");
    ASSERT_EQ(numbers.size(), 4);
    for (QLabel *n : numbers) { // white in their blue circles, below the fold too
        n->ensurePolished();
        EXPECT_EQ(n->palette().color(QPalette::WindowText), QColor(Qt::white)) << n->text().toStdString();
    }

    auto watch = PaymentPollingDialog::run(QStringLiteral("INV-3"));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    EXPECT_EQ(faint(KitModal::top<PaymentPollingDialog>()), "") << "watch";
    KitModal::close(KitModal::top<PaymentPollingDialog>(), QStringLiteral("cancel"));
    await(std::move(watch));
}

// The card the keyboard is on shows it by a ring of its own: also a card with a border (the chosen
// fee's blue one, the start date's grey one), where nothing but a faint fill told it before.
TEST_F(FeeAccessibilityTest, TheFocusedCardShowsItsFocusRingAlsoWithABorder) {
    const QColor ring(0x1D, 0x4E, 0xD8);
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        QColor border;
        int width;
    };
    for (const Case c : {Case{QColor(0x32, 0x79, 0xB6), 2}, Case{QColor(0xCB, 0xD5, 0xE1), 1}, Case{QColor(), 0}}) {
        auto *card = new FeeTapCard(QStringLiteral("Tuition"), &window);
        card->setGeometry(10, 10, 240, 80);
        card->setBorder(c.border, c.width);
        card->show();
        card->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testutil::waitUntil([&] { return card->hasFocus(); })) << c.width;
        // Along the middle of the top edge, just inside any border.
        const QImage shot = card->grab().toImage();
        bool ringed = false;
        for (int y = 0; y < 10; ++y)
            ringed = ringed || near(shot.pixelColor(120, y), ring);
        EXPECT_TRUE(ringed) << c.width;
        delete card;
    }
}

// The statement filter chip the keyboard is on is ringed where it can be seen: in a strong blue on
// a white chip (the pale ring read at 1.9:1 there), in the pale blue on the dark chosen chip.
TEST_F(FeeAccessibilityTest, TheFocusedFilterChipIsRingedOnWhiteAndOnTheChosenChip) {
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array()}});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "empty"; }));
    auto ringAt = [](QWidget *chip) {
        const QImage shot = chip->grab().toImage();
        const QColor c = shot.pixelColor(shot.width() / 2, 0);
        const QColor d = shot.pixelColor(shot.width() / 2, 1);
        return std::pair{c, d};
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    struct Case {
        const char *chip;
        QColor ring;
    };
    for (const Case c : {Case{"statementsFilterPayments", QColor(0x1D, 0x4E, 0xD8)}, Case{"statementsFilterAll", QColor(0x93, 0xC5, 0xFD)}}) {
        auto *chip = page->findChild<QWidget *>(c.chip);
        ASSERT_TRUE(chip) << c.chip;
        chip->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testutil::waitUntil([&] { return chip->hasFocus(); })) << c.chip;
        QTest::qWait(20);
        const auto [top, below] = ringAt(chip);
        EXPECT_TRUE(near(top, c.ring) || near(below, c.ring)) << c.chip << " " << top.name().toStdString() << " " << below.name().toStdString();
    }
}
