// Every fee screen can be read by a screen reader and used with the keyboard alone.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "accessibility_audit.h"
#include "fee_screens_fixture.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fee_transaction_list.h"
#include "views/fees/fees_arrangement_custom_request.h"
#include "views/fees/fees_arrangement_plan_detail.h"
#include "views/fees/fees_arrangement_plans.h"
#include "views/fees/fees_dashboard.h"
#include "views/fees/fees_history.h"
#include "views/fees/fees_payment.h"
#include "views/fees/fees_statements.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/manual_payment_instructions.h"
#include "widgets/payments/payment_polling_dialog.h"
#include "widgets/style/app_style.h"

namespace fee_accessibility_test {
// The best contrast any pixel of `zone` makes with `fill`: the cores of the letters, which carry
// the ink itself.
double inkContrast(const QImage &img, const QRect &zone, const QColor &fill) {
    double best = 1;
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            best = std::max(best, KitColors::contrastRatio(img.pixelColor(x, y), fill));
    return best;
}

// The painted words of a list's rows that read under 4.5:1 on the row, white or the keyboard's:
// the amount (and balance) at the right, the date and reference under the title.
QStringList faintRows(FeeTransactionList *list) {
    QStringList out;
    FeeTransactionModel *model = list->transactions();
    for (int row = 0; row < model->rowCount(); ++row) {
        const FeeTransaction *t = model->transactionAt(row);
        if (!t)
            continue;
        const bool balance = model->showsBalance() && t->balance > Money();
        for (const bool focused : {false, true}) {
            QStyleOptionViewItem o;
            o.rect = QRect(0, 0, 480, 68);
            o.font = list->font();
            o.state = QStyle::State_Enabled | (focused ? QStyle::State_HasFocus : QStyle::State_None);
            QImage img(o.rect.size(), QImage::Format_ARGB32);
            img.fill(Qt::white);
            {
                QPainter p(&img);
                list->itemDelegate()->paint(&p, o, model->index(row));
            }
            const QColor fill = img.pixelColor(62, 34); // between the type mark and the title
            const std::pair<const char *, QRect> zones[] = {{"amount", QRect(344, 8, 120, balance ? 26 : 52)},
                                                            {"date and reference", QRect(68, 37, 110, 27)},
                                                            {"balance", balance ? QRect(344, 37, 120, 27) : QRect()}};
            for (const auto &[what, zone] : zones) {
                const double ratio = zone.isEmpty() ? 21 : inkContrast(img, zone, fill);
                if (ratio < 4.5)
                    out << QStringLiteral("%1%2 of \"%3\" at %4:1")
                               .arg(focused ? QStringLiteral("focused: ") : QString(), QString::fromLatin1(what), t->title)
                               .arg(ratio, 0, 'f', 2);
            }
        }
    }
    return out;
}

// The hero's words as they are drawn, see-through white over the blue behind them (the kit's
// audit takes a see-through colour over white).
QStringList faintOnBlue(QWidget *shown, QWidget *part) {
    const QImage shot = shown->grab().toImage();
    QStringList out;
    for (QLabel *l : part->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(shown) || l->text().trimmed().isEmpty() || l->text().at(0).category() == QChar::Other_PrivateUse)
            continue;
        l->ensurePolished();
        const QColor behind = shot.pixelColor(l->mapTo(shown, l->contentsRect().topLeft()));
        const double ratio = KitColors::contrastRatio(KitColors::over(l->palette().color(QPalette::WindowText), behind), behind);
        if (ratio < 4.5)
            out << QStringLiteral("\"%1\" at %2:1").arg(l->text()).arg(ratio, 0, 'f', 2);
    }
    return out;
}
} // namespace fee_accessibility_test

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
        // The ring is drawn at the chip's next paint.
        testutil::waitUntil([&] {
            const auto [top, below] = ringAt(chip);
            return near(top, c.ring) || near(below, c.ring);
        });
        const auto [top, below] = ringAt(chip);
        EXPECT_TRUE(near(top, c.ring) || near(below, c.ring)) << c.chip << " " << top.name().toStdString() << " " << below.name().toStdString();
    }
}

// The dashboard, the statements and the payment page read at 4.5:1 or better where their words
// stand: the hero's lighter whites on its blue, the rows' green and red amounts and grey dates (on
// white and on the keyboard's pale blue), the statement's empty words on the page's grey, the
// detail sheet and the choice of invoice, the fee card's captions under the keyboard, and the
// white of the pay button.
TEST_F(FeeAccessibilityTest, TheDashboardStatementsAndPaymentReadOnTheirBackgrounds) {
    namespace t = fee_accessibility_test;
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    backend.reply("fees_getInvoices", Json{{"success", true}, {"data", Json::array({Json{{"id", 1}, {"name", "Tuition"}, {"amount", "R 5.00"}, {"due_date", "2025-07-01"}}})}});
    backend.reply("services/fees/getSettings.php", Json{{"success", true}, {"data", Json{{"payment_gateway_type", "both"}}}});
    auto faint = [&](QWidget *part) {
        QCoreApplication::processEvents();
        return testutil::faintTexts(&window, part).join("\n").toStdString();
    };
    auto faintWithFilled = [&](QWidget *part) { // the filled buttons' labels too
        QCoreApplication::processEvents();
        QStringList out;
        for (const testutil::FaintText &f : testutil::faintTextList(&window, part))
            out << QStringLiteral("\"%1\" at %2:1").arg(f.text).arg(f.ratio, 0, 'f', 2);
        return out.join("\n").toStdString();
    };

    auto *dashboard = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return dashboard->transactions().size() == 6; }));
    EXPECT_EQ(faint(dashboard), "") << "dashboard";
    EXPECT_EQ(t::faintOnBlue(&window, dashboard->findChild<QWidget *>("feesHero")).join("\n").toStdString(), "") << "hero";
    EXPECT_EQ(t::faintRows(dashboard->findChild<FeeTransactionList *>()).join("\n").toStdString(), "") << "dashboard rows";

    auto *statements = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return statements->transactions().size() == 6; }));
    EXPECT_EQ(faint(statements), "") << "statements";
    EXPECT_EQ(t::faintRows(statements->list()).join("\n").toStdString(), "") << "statement rows";
    for (const FeeTransaction &row : statements->transactions()) {
        if (row.type != FeeTransactionType::Payment)
            continue;
        statements->showTransactionDetails(row);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->findChild<QLabel *>("statementDetailAmount"); }));
        EXPECT_EQ(faint(KitModal::top<QWidget>()), "") << "payment details";
        KitModal::close(KitModal::top<QWidget>());
        break;
    }
    statements->chooseInvoiceForArrangement(Json::array({Json{{"invoice_id", 2}, {"invoice_number", "INV-2"}, {"balance_due", "250"}},
                                                         Json{{"invoice_id", 3}, {"invoice_number", "INV-3"}, {"balance_due", "4,000.00"}}}));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "statementChooseInvoice"; }));
    EXPECT_EQ(faint(KitModal::top<QWidget>()), "") << "choose an invoice";
    KitModal::close(KitModal::top<QWidget>());
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array()}});
    await(statements->loadStatements());
    ASSERT_EQ(statements->currentView(), "empty");
    EXPECT_EQ(faint(statements), "") << "no statements";

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *payment = open<FeesPayment>("/fees_payment");
    ASSERT_TRUE(testutil::waitUntil([&] { return payment->feeCards().size() == 1 && !payment->isBusy() && payment->payButton()->isEnabled(); }));
    payment->feeCards()[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return payment->feeCards()[0]->hasFocus(); }));
    EXPECT_EQ(faintWithFilled(payment), "") << "payment";
}

// The statements' and history's Refresh is an icon on the page's grey: it reads at 3:1 there.
TEST_F(FeeAccessibilityTest, TheRefreshIconsReadOnThePage) {
    replyFixture("fees_getStatements", "statements.json");
    const std::pair<const char *, const char *> pages[] = {{"/fees_statements", "statementsRefresh"}, {"/fees_history", "historyRefresh"}};
    for (const auto &[route, name] : pages) {
        SCOPED_TRACE(route);
        QWidget *page = nullptr;
        if (QString::fromLatin1(route) == QLatin1String("/fees_statements"))
            page = open<FeesStatements>(route);
        else
            page = open<FeesHistory>(route);
        ASSERT_TRUE(page);
        KButton *refresh = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            refresh = page->findChild<KButton *>(QString::fromLatin1(name));
            return refresh && refresh->isVisible();
        }));
        const QImage shot = window.grab().toImage();
        const QColor behind = shot.pixelColor(refresh->mapTo(&window, QPoint(1, 1)) * shot.devicePixelRatio());
        EXPECT_GE(KitColors::contrastRatio(refresh->options().textColor, behind), 3.0) << behind.name().toStdString();
    }
}
