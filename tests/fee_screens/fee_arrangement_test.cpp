// Arrangement plans, a plan's schedule and the custom request through their widgets: at most four
// plans, the schedule across month ends and a leap February, the disabled accept button, and the
// request's limits, its note rule, a refusal that keeps the form and the thank-you page.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "answers_util.h"
#include "fee_screens_fixture.h"
#include "utils/http_service.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fees_arrangement_custom_request.h"
#include "views/fees/fees_arrangement_plan_detail.h"
#include "views/fees/fees_arrangement_plans.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"

namespace fee_arrangement_test {
Json plan(const char *label, Json n, Json deposit, Json instalment, bool recommended = false) {
    return Json{{"label", label}, {"num_instalments", n}, {"deposit_amount", deposit}, {"instalment_amount", instalment},
                {"total_after_adjustments", 12500}, {"auto_approves", recommended}, {"is_recommended", recommended}, {"start_date", "2026-01-31"}};
}
QStringList dates(const QList<FeeScheduleRow> &rows) {
    QStringList out;
    for (const FeeScheduleRow &r : rows)
        out << r.date.toString("d MMM yyyy") + " " + (r.amount ? QString::number(r.amount->cents() / 100) : "—");
    return out;
}
} // namespace fee_arrangement_test

namespace fat = fee_arrangement_test;

class FeeArrangementTest : public FeeScreensTest {
protected:
    FeesArrangementPlans *openPlans(const Json &invoice) {
        FeesArrangementPlans::openFor(invoice);
        auto *page = waitForPage<FeesArrangementPlans>();
        if (page) {
            testutil::waitOrEnd([&] { return backend.count("fee_arrangements_computePlans") > 0 && !page->isLoading(); }, "the plans to load");
        }
        return page;
    }
};

// An invoice id past 64 bits opened the plans of invoice 9223372036854775807: it names no invoice.
TEST_F(FeeArrangementTest, AnInvoiceIdPastRangeOpensNoPlans) {
    for (const Json &id : {Json(1e300), Json("99999999999999999999"), Json(-5)}) {
        FeesArrangementPlans::openFor(Json{{"invoice_id", id}, {"invoice_number", "INV-1"}});
        QCoreApplication::processEvents();
        EXPECT_EQ(qobject_cast<FeesArrangementPlans *>(Navigator::instance().currentPage()), nullptr);
    }
    EXPECT_EQ(backend.count("fee_arrangements_computePlans"), 0);
    EXPECT_EQ(toastTexts().count("Error: Could not find the invoice for this arrangement."), 3);
}

// Before the plans are read the page shows its spinner, not the custom request card alone as if the
// school offered no plans.
TEST_F(FeeArrangementTest, NoPlansAreShownAsNoneBeforeTheyAreRead) {
    FeeArrangementTarget target;
    target.invoiceId = 7;
    FeesArrangementPlans unread(target);
    EXPECT_TRUE(unread.isLoading());
    EXPECT_EQ(unread.customRequestCard(), nullptr);
    EXPECT_TRUE(unread.planCards().isEmpty());
    // The spinner turns in the card that later holds the plans.
    auto *holder = unread.findChild<KRoundedContainer *>("arrangementPlansCard");
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->findChild<LoadingIndicator *>());
}

// A plan's flags in each form the backend sends them.
TEST_F(FeeArrangementTest, PlanFlagsReadInEveryForm) {
    const std::pair<Json, bool> forms[] = {{Json(1), true}, {Json("1"), true}, {Json("true"), true},
                                           {Json(0), false}, {Json("0"), false}, {Json(), false}};
    int invoice = 800;
    for (const auto &[flag, set] : forms) {
        Json p = fat::plan("Plan", 4, 1000, 2250);
        p["auto_approves"] = flag;
        p["is_recommended"] = flag;
        backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array({p})}}}});
        const int depth = Navigator::instance().depth();
        const int asked = backend.count("fee_arrangements_computePlans");
        FeesArrangementPlans::openFor(Json{{"invoice_id", ++invoice}, {"invoice_number", ""}, {"balance_due", "9,000"}});
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() > depth; })) << flag.dump();
        auto *page = qobject_cast<FeesArrangementPlans *>(Navigator::instance().currentPage());
        ASSERT_TRUE(page) << flag.dump();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fee_arrangements_computePlans") > asked && !page->isLoading(); }));
        const auto cards = page->planCards();
        ASSERT_EQ(cards.size(), 1) << flag.dump();
        EXPECT_EQ(cards[0]->accessibleName().contains("Auto-approves"), set) << flag.dump();
        EXPECT_EQ(cards[0]->accessibleName().contains("Admin review"), !set) << flag.dump();
        EXPECT_EQ(page->findChildren<QLabel *>("arrangementRecommended").size(), set ? 1 : 0) << flag.dump();
    }
}

TEST_F(FeeArrangementTest, AtMostFourPlansThenTheCustomCard) {
    Json plans = Json::array({fat::plan("Recommended", 4, 1000, 2250, true), "junk", fat::plan("Once", 1, "1,500.50", 0),
                              fat::plan("Text six", "6", 0, 100), fat::plan("Fifth", 3, 1, 1), fat::plan("Sixth", 3, 1, 1)});
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", plans}}}});
    auto *page = openPlans(Json{{"invoice_id", "812"}, {"invoice_number", ""}, {"balance_due", "9,000"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(backend.last("fee_arrangements_computePlans")->field("invoice_id"), "812");
    EXPECT_EQ(page->findChild<QLabel *>("arrangementInvoice")->text(), "Invoice 812");
    const auto cards = page->planCards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[1], nullptr); // an element that is not a plan still takes a place
    ASSERT_TRUE(page->customRequestCard());
    // One card holds the plans and, after them, the custom request.
    auto *holder = page->findChild<KRoundedContainer *>("arrangementPlansCard");
    ASSERT_TRUE(holder);
    for (QWidget *card : {static_cast<QWidget *>(cards[0]), static_cast<QWidget *>(cards[2]), static_cast<QWidget *>(cards[3]),
                          static_cast<QWidget *>(page->customRequestCard())})
        EXPECT_TRUE(holder->isAncestorOf(card)) << card->accessibleName().toStdString();
    QStringList summaries;
    for (QLabel *l : page->findChildren<QLabel *>("arrangementPlanSummary"))
        summaries << l->text();
    EXPECT_EQ(summaries, (QStringList{"R1,000.00 deposit + R2,250.00 × 3 monthly", "R1,500.50 once-off", "R0.00 deposit + R100.00 × 5 monthly"}));
    EXPECT_EQ(page->findChild<QLabel *>("arrangementPlanTotal")->text(), "R12,500.00");
    EXPECT_EQ(page->findChildren<QLabel *>("arrangementRecommended").size(), 1);
    // A screen reader hears what each card shows, not its label alone.
    EXPECT_EQ(cards[0]->accessibleName(),
              "Recommended, recommended, Auto-approves, total after adjustments R12,500.00, R1,000.00 deposit + R2,250.00 × 3 monthly");
    EXPECT_EQ(cards[2]->accessibleName(), "Once, Admin review, total after adjustments R12,500.00, R1,500.50 once-off");

    // A plan opens its schedule.
    cards[0]->tap();
    auto *detail = waitForPage<FeesArrangementPlanDetail>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(fat::dates(detail->rows()), (QStringList{"31 Jan 2026 1000", "28 Feb 2026 2250", "31 Mar 2026 2250", "30 Apr 2026 2250"}));
    EXPECT_FALSE(detail->acceptButton()->options().onTap);
    EXPECT_EQ(detail->acceptButton()->text(), "Coming soon — pending mandate setup");
    EXPECT_TRUE(detail->findChild<QLabel *>("planInfo")->text().contains("a payment plan with Sample Primary School for this invoice."));
    detail->showDisabledReason();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    KitModal::openContents().last()->findChild<KButton *>("planDisabledOk")->handleTap();
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// Qt hands a double click to a widget as a click and then a second press and release: a double
// click on a plan card or on "Need a different plan?" taps it once, so one page is pushed (two
// request forms stacked could each send the request).
// Plans answered after another school was chosen are the last school's invoice's: they are not
// offered there to be chosen, but said as not read, with Retry.
TEST_F(FeeArrangementTest, PlansAnsweredForTheSchoolLeftAreNotOffered) {
    const Json plans{{"success", true}, {"data", Json{{"plans", Json::array({fat::plan("Recommended", 4, 1000, 2250, true)})}}}};
    backend.reply("fee_arrangements_computePlans", plans);
    backend.holdNth("fee_arrangements_computePlans"); // the first read's, answered once another school is chosen
    FeesArrangementPlans::openFor(Json{{"invoice_id", 812}, {"invoice_number", "INV-812"}});
    auto *page = waitForPage<FeesArrangementPlans>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fee_arrangements_computePlans") == 1; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
    backend.release("fee_arrangements_computePlans");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->planCards().isEmpty());
    ASSERT_TRUE(page->findChild<KButton *>("arrangementRetry"));
    // Read again at the school it was opened for, its plans are offered.
    signIn();
    page->findChild<KButton *>("arrangementRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->planCards().size() == 1; }));
}

TEST_F(FeeArrangementTest, ADoubleClickOnACardOpensOnePage) {
    const auto doubleClick = [](QWidget *w) {
        const QPoint at = w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    };
    backend.reply("fee_arrangements_computePlans",
                  Json{{"success", true}, {"data", Json{{"plans", Json::array({fat::plan("3 months", 3, 1000, 2250, true)})}}}});
    for (const char *which : {"plan", "custom"}) {
        auto *page = openPlans(Json{{"invoice_id", 812}, {"invoice_number", "INV-812"}, {"balance_due", 5500}});
        ASSERT_TRUE(page && !page->planCards().isEmpty() && page->customRequestCard()) << which;
        FeeTapCard *card = QByteArray(which) == "plan" ? page->planCards()[0] : page->customRequestCard();
        const int depth = Navigator::instance().depth();
        doubleClick(card);
        EXPECT_TRUE(testutil::waitUntil([depth] { return Navigator::instance().depth() > depth; })) << which;
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(Navigator::instance().depth(), depth + 1) << which;
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([page] { return Navigator::instance().currentPage() == page; })) << which;
    }
    // A card pressed from the keyboard still taps at once, and a plain click taps once.
    int taps = 0;
    FeeTapCard card(QStringLiteral("Card"));
    card.onTap = [&taps] { ++taps; };
    card.resize(200, 60);
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.rect().center());
    EXPECT_EQ(taps, 1);
    doubleClick(&card);
    EXPECT_EQ(taps, 2);
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(taps, 3);
}

// The dashboard's "Plan" and the statement's "Make an arrangement" double clicked: the invoice's
// plans open once, not a second plans page over the first.
TEST_F(FeeArrangementTest, ADoubleClickOnPlanOrMakeAnArrangementOpensOnePlansPage) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    // One outstanding invoice, so "Make an arrangement" opens its plans at once.
    backend.reply("fees_getStatements",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"statement_number", "STM-1"},
                                                  {"invoices", Json::array({Json{{"invoice_id", 812}, {"invoice_number", "INV-812"},
                                                                                 {"issue_date", "2025-06-01"}, {"net_amount", 900},
                                                                                 {"balance_due", 900}}})}}})}});
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    const auto doubleClick = [](QWidget *w) {
        const QPoint at = w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    };
    struct Case {
        const char *route, *button;
    };
    for (const Case c : {Case{"/fees_dashboard", "feesPlanChip"}, Case{"/fees_statements", "statementsArrange"}}) {
        fireAndForget(Navigator::instance().offAllNamed(c.route), "open");
        KButton *button = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            button = Navigator::instance().currentPage() ? Navigator::instance().currentPage()->findChild<KButton *>(c.button) : nullptr;
            return button && button->isVisible() && backend.count("fees_getStatements") > 0;
        })) << c.route;
        EXPECT_TRUE(testutil::waitForAnswers());
        const int depth = Navigator::instance().depth();
        doubleClick(button);
        EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<FeesArrangementPlans *>(Navigator::instance().currentPage()); })) << c.route;
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(Navigator::instance().depth(), depth + 1) << c.route;
    }
    // Another invoice's plans still open over them.
    FeesArrangementPlans::openFor(Json{{"invoice_id", 813}});
    EXPECT_TRUE(testutil::waitUntil([] {
        auto *top = qobject_cast<FeesArrangementPlans *>(Navigator::instance().currentPage());
        return top && top->target().invoiceId == 813;
    }));
}

TEST_F(FeeArrangementTest, FailuresShowTheMessageWithoutItsPrefix) {
    backend.reply("fee_arrangements_computePlans", Json{{"success", false}, {"desc", "No access"}});
    auto *page = openPlans(Json{{"invoice_id", 5}, {"invoice_number", "INV-5"}});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->errorText().isEmpty());
    EXPECT_FALSE(page->errorText().startsWith("Exception: "));
    EXPECT_EQ(page->findChild<QLabel *>("arrangementError")->text(), page->errorText());
    // Retry that brings a reply without plans: only the custom card.
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"note", "none"}}}});
    // Pressed from the keyboard: once the box has gone, the keyboard is still in the screen.
    auto *retry = page->findChild<KButton *>("arrangementRetry");
    // The window may become the active one only after the plans were read on a busy machine: until
    // then the button cannot hold the keyboard, and Return would press nothing.
    ASSERT_TRUE(testutil::giveKeyboard(retry));
    QTest::keyClick(retry, Qt::Key_Return);
    // Shown, not only built: a widget added to a shown layout is shown by a queued call, and Tab
    // passes over it until then (on a busy machine the wait could end in between).
    ASSERT_TRUE(testutil::waitUntil([&] { return page->customRequestCard() && page->customRequestCard()->isVisible(); }));
    EXPECT_TRUE(page->planCards().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->window()->focusWidget() != nullptr; }));
    // On the first card, or parked on the screen's body one Tab before it; not on Back at the top.
    QWidget *focus = page->window()->focusWidget();
    EXPECT_TRUE(page->isAncestorOf(focus)) << focus->objectName().toStdString();
    if (focus != page->customRequestCard())
        QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_EQ(page->window()->focusWidget(), page->customRequestCard());
}

TEST(FeeArrangementSchedule, MonthEndsAndLeapFebruary) {
    using D = FeesArrangementPlanDetail;
    EXPECT_EQ(D::addMonths(QDate(2024, 1, 31), 1), QDate(2024, 2, 29));
    EXPECT_EQ(D::addMonths(QDate(2025, 1, 31), 1), QDate(2025, 2, 28));
    EXPECT_EQ(D::addMonths(QDate(2025, 8, 30), 6), QDate(2026, 2, 28));
    EXPECT_EQ(D::addMonths(QDate(2023, 8, 30), 6), QDate(2024, 2, 29));
    EXPECT_EQ(D::addMonths(QDate(2025, 11, 15), 2), QDate(2026, 1, 15));
    EXPECT_EQ(D::addMonths(QDate(2025, 3, 31), -1), QDate(2025, 2, 28));
    const QDate today(2025, 6, 15);
    auto rows = [&](Json p) { return fat::dates(D::schedule(p, today)); };
    Json p = fat::plan("x", 3, 10, 20);
    p["start_date"] = "2025-11-15 00:00:00";
    EXPECT_EQ(rows(p), (QStringList{"15 Nov 2025 10", "15 Dec 2025 20", "15 Jan 2026 20"}));
    p["num_instalments"] = "6.0";
    EXPECT_TRUE(rows(p).isEmpty());
    p["num_instalments"] = 6.0;
    EXPECT_EQ(rows(p).size(), 6);
    p["num_instalments"] = 1;
    p["start_date"] = "not a date";
    EXPECT_EQ(rows(p), QStringList{"15 Jun 2025 10"});
    EXPECT_EQ(D::infoText(""), D::infoText("the school"));
    EXPECT_EQ(D::rowAmount(Money::fromRand(1000)), "R 1,000.00");
    // A deposit or instalment that does not read, or is too large to hold, was offered as R 0.00.
    p["num_instalments"] = 3;
    p["deposit_amount"] = "TBC";
    p["instalment_amount"] = 1e20;
    EXPECT_EQ(rows(p), (QStringList{"15 Jun 2025 —", "15 Jul 2025 —", "15 Aug 2025 —"}));
    p["deposit_amount"] = "0.125";
    p["instalment_amount"] = Json();
    EXPECT_EQ(rows(p), (QStringList{"15 Jun 2025 0", "15 Jul 2025 0", "15 Aug 2025 0"}));
    EXPECT_EQ(D::rowAmount(std::nullopt), "—");
    const struct {
        Json value;
        const char *shown;
    } plans[] = {{Json("1,500.5"), "R1,500.50"}, {Json(-20), "R-20.00"}, {Json(), "R0.00"}, {Json("R 500"), "—"}, {Json(true), "—"},
                 {Json("1e300"), "—"}};
    for (const auto &c : plans)
        EXPECT_EQ(FeesArrangementPlans::planCurrency(c.value), QString::fromUtf8(c.shown)) << c.value.dump();
}

// A schedule longer than the window: each instalment takes the keyboard with its number, date and
// amount, and the page follows it (the page had no control between its title and the buttons, so
// the rows below the window's foot could not be reached from the keyboard).
TEST_F(FeeArrangementTest, TheKeyboardReachesEveryInstalmentOfALongSchedule) {
    window.resize(800, 600);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const Json plan = fat::plan("24 months", 24, 1000, 2250);
    fireAndForget(Navigator::instance().push([plan] { return new FeesArrangementPlanDetail(plan, 812, "INV-812", "Sample Primary School"); }),
                  "plan detail");
    auto *page = waitForPage<FeesArrangementPlanDetail>();
    ASSERT_TRUE(page);
    auto *scroll = page->findChild<QScrollArea *>("appBarBody");
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    const QList<QWidget *> rows = page->findChildren<QWidget *>("planScheduleRow");
    ASSERT_EQ(rows.size(), 24);
    rows[0]->setFocus(Qt::TabFocusReason);
    QStringList reached{QApplication::focusWidget()->accessibleName()};
    for (int k = 1; k < 25; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        ASSERT_TRUE(f && page->isAncestorOf(f)) << k;
        reached << f->accessibleName();
        const auto inSight = [&] {
            const QPoint top = f->mapTo(scroll->viewport(), QPoint(0, 0));
            return top.y() >= 0 && top.y() + f->height() <= scroll->viewport()->height();
        };
        EXPECT_TRUE(testutil::waitUntil(inSight)) << f->accessibleName().toStdString();
    }
    EXPECT_EQ(reached[0], "Instalment 1, 31 Jan 2026, R 1,000.00");
    EXPECT_EQ(reached[1], "Instalment 2, 28 Feb 2026, R 2,250.00");
    EXPECT_EQ(reached[23], "Instalment 24, 31 Dec 2027, R 2,250.00");
    EXPECT_EQ(reached[24], "Why is this disabled?");
}

TEST_F(FeeArrangementTest, CustomRequestLimitsNoteRuleRefusalAndThanks) {
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    auto *plans = openPlans(Json{{"invoice_id", 7}, {"invoice_number", "INV-7"}});
    ASSERT_TRUE(plans);
    plans->customRequestCard()->tap();
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    QLineEdit *count = form->countField();
    EXPECT_EQ(count->text(), "2");
    EXPECT_FALSE(form->minusButton()->isEnabled());
    EXPECT_EQ(form->dateLabel()->text(), "16 Jun 2025");

    struct Step {
        const char *typed;
        bool minus, plus;
        int press; // -1, +1 or 0
        const char *after;
    };
    const Step steps[] = {{"", false, true, +1, "3"}, {"12", true, false, 0, "12"}, {"25", true, false, -1, "12"},
                          {"0", false, true, +1, "2"}, {"2", false, true, 0, "2"}};
    for (const Step &s : steps) {
        count->setText(s.typed);
        EXPECT_EQ(form->minusButton()->isEnabled(), s.minus) << s.typed;
        EXPECT_EQ(form->plusButton()->isEnabled(), s.plus) << s.typed;
        if (s.press < 0)
            form->minusButton()->click();
        if (s.press > 0)
            form->plusButton()->click();
        EXPECT_EQ(count->text(), s.after) << s.typed;
    }
    for (const char *bad : {"1", "13", ""}) {
        count->setText(bad);
        await(form->submit());
        EXPECT_EQ(form->countError()->text(), "2-12") << bad;
    }
    EXPECT_EQ(backend.count("fee_arrangements_submitCustomRequest"), 0);

    // The picker offers today up to 30 days ahead, starting on the chosen day.
    QList<QDate> offered;
    KTextField::setDatePicker([&offered](QDate first, QDate initial, QDate last) -> QCoro::Task<std::optional<QDate>> {
        offered = {first, initial, last};
        co_return QDate(2025, 7, 1);
    });
    await(form->pickDate());
    EXPECT_EQ(offered, (QList<QDate>{QDate(2025, 6, 15), QDate(2025, 6, 16), QDate(2025, 7, 15)}));
    EXPECT_EQ(form->dateLabel()->text(), "01 Jul 2025");
    // A screen reader hears the date with the field's name, not the name alone.
    EXPECT_EQ(form->findChild<QWidget *>("customRequestDate")->accessibleName(), "Preferred start date: 01 Jul 2025");

    // A refusal keeps everything typed; its reason is said once, by the gateway.
    count->setText("5");
    form->noteField()->setPlainText("   ");
    backend.reply("fee_arrangements_submitCustomRequest", Json{{"success", false}, {"desc", "Not allowed"}});
    toaster.shown.clear();
    await(form->submit());
    const auto sent = backend.last("fee_arrangements_submitCustomRequest");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("invoice_id"), "7");
    EXPECT_EQ(sent->field("num_instalments"), "5");
    EXPECT_EQ(sent->field("start_date"), "2025-07-01");
    EXPECT_EQ(sent->field("parent_note"), ""); // only blanks: no note
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Not allowed"});
    EXPECT_FALSE(form->isThankYouShown());
    EXPECT_FALSE(form->isSubmitting());
    EXPECT_EQ(count->text(), "5");
    EXPECT_EQ(form->dateLabel()->text(), "01 Jul 2025");

    // Confirmed without a record is sent all the same: the thank-you, not a failure to resend.
    form->noteField()->setPlainText("  Please start after payday  ");
    backend.reply("fee_arrangements_submitCustomRequest", Json{{"success", true}, {"desc", "Request submitted"}});
    await(form->submit());
    EXPECT_EQ(backend.last("fee_arrangements_submitCustomRequest")->field("parent_note"), "Please start after payday");
    ASSERT_TRUE(form->isThankYouShown());
    QStringList texts;
    for (QLabel *l : form->findChildren<QLabel *>())
        if (l->isVisibleTo(form))
            texts << l->text();
    EXPECT_TRUE(texts.contains("Your request has been sent for review."));
    EXPECT_TRUE(texts.contains("Request Sent"));
    Navigator::instance().back();
    EXPECT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == plans; }));
}

// A request whose reply never came may be with the finance office: it is not offered again.
TEST_F(FeeArrangementTest, ACustomRequestWhoseReplyWasLostIsNotSentAgain) {
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    auto *plans = openPlans(Json{{"invoice_id", 7}, {"invoice_number", "INV-7"}});
    ASSERT_TRUE(plans);
    plans->customRequestCard()->tap();
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    form->countField()->setText("4");
    backend.replyRaw("fee_arrangements_submitCustomRequest", 504, "<html>Gateway Timeout</html>", "text/html");
    await(form->submit());
    EXPECT_EQ(backend.count("fee_arrangements_submitCustomRequest"), 1);
    ASSERT_FALSE(toaster.shown.isEmpty());
    EXPECT_EQ(toaster.shown.last().message, GatewayReply::stillRunningText("your request"));
    EXPECT_FALSE(form->isThankYouShown());
    EXPECT_FALSE(form->submitButton()->isEnabled());
    await(form->submit());
    form->submitButton()->click();
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("fee_arrangements_submitCustomRequest"), 1);
    EXPECT_EQ(form->countField()->text(), "4");
}

// Back pressed while the request was out: the request went all the same, and what became of it is
// still said once the form has gone (not after the session has ended or at another school).
TEST_F(FeeArrangementTest, ARequestAnsweredAfterTheFormWasLeftIsStillSaid) {
    struct Case {
        const char *name;
        Json reply;
        bool signedOut, otherSchool;
        enum { Nothing, Sent, Refused, RefusedByGateway } said; // the last toast
    };
    const Case cases[] = {
        {"sent", Json{{"success", true}, {"desc", "Request submitted"}}, false, false, Case::Sent},
        {"refused", Json{{"success", false}, {"message", "Not allowed"}}, false, false, Case::Refused},
        // Its reason shown by the gateway: said once, by it.
        {"refused with a reason shown", Json{{"success", false}, {"desc", "Not allowed"}}, false, false, Case::RefusedByGateway},
        {"sent after a sign-out", Json{{"success", true}}, true, false, Case::Nothing},
        {"sent after another school was chosen", Json{{"success", true}}, false, true, Case::Nothing},
    };
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    auto *plans = openPlans(Json{{"invoice_id", 7}, {"invoice_number", "INV-7"}});
    ASSERT_TRUE(plans);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plans->customRequestCard()->tap();
        auto *form = waitForPage<FeesArrangementCustomRequest>();
        ASSERT_TRUE(form);
        StandInReply reply = StandInReply::json(c.reply);
        reply.delayMs = 300;
        backend.replySequence("fee_arrangements_submitCustomRequest", {reply});
        auto sending = form->submit();
        QPointer<FeesArrangementCustomRequest> alive(form);
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == plans; }));
        if (c.signedOut)
            signIn(QString()); // the session gone, as after a sign-out
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(alive);
        toaster.shown.clear();
        await(std::move(sending));
        if (c.said == Case::Nothing) {
            EXPECT_TRUE(toaster.shown.isEmpty());
        } else if (c.said == Case::RefusedByGateway) {
            ASSERT_TRUE(testutil::waitForAnswers());
            EXPECT_EQ(toastTexts(), QStringList{"Error: Not allowed"});
        } else {
            ASSERT_FALSE(toaster.shown.isEmpty());
            const bool sent = toaster.shown.last().message == "Your request for a different plan has been sent for review.";
            EXPECT_EQ(sent, c.said == Case::Sent);
            // A refusal is said in red, as on the form.
            EXPECT_EQ(toaster.shown.last().argb == 0xFFD32F2Fu, c.said == Case::Refused);
        }
        signIn();
    }
}

// Submit goes off while the request is out: pressed from the keyboard, the keyboard waits beside
// it (not on the instalments field, where the next digits changed the count) and is on it again
// after a refusal, for a second try.
TEST_F(FeeArrangementTest, ASubmitPressedFromTheKeyboardKeepsTheKeyboardOnIt) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    fireAndForget(Navigator::instance().push([] { return new FeesArrangementCustomRequest(7, "INV-7"); }), "custom request");
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    form->countField()->setText("4");
    StandInReply refusal = StandInReply::json(Json{{"success", false}, {"desc", "Not allowed"}});
    refusal.delayMs = 300;
    backend.replySequence("fee_arrangements_submitCustomRequest", {refusal});
    KButton *submit = form->submitButton();
    submit->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), submit);
    QTest::keyClick(submit, Qt::Key_Space);
    ASSERT_TRUE(form->isSubmitting());
    QWidget *meanwhile = QApplication::focusWidget();
    EXPECT_TRUE(meanwhile && meanwhile != form->countField() && form->isAncestorOf(meanwhile) && !qobject_cast<QToolButton *>(meanwhile))
        << (meanwhile ? meanwhile->metaObject()->className() : "none");
    QTest::keyClicks(QApplication::focusWidget(), "9");
    EXPECT_EQ(form->countField()->text(), "4");
    ASSERT_TRUE(testutil::waitUntil([&] { return !form->isSubmitting(); }));
    EXPECT_FALSE(form->isThankYouShown());
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == submit; }));
}

// While the request is out, Submit shows "Submitting..." beside a turning ring that stands out
// from the grey of the button turned off; the ring goes once the request is answered.
TEST_F(FeeArrangementTest, SubmittingShowsAVisibleSpinner) {
    fireAndForget(Navigator::instance().push([] { return new FeesArrangementCustomRequest(7, "INV-7"); }), "custom request");
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    form->countField()->setText("4");
    StandInReply refusal = StandInReply::json(Json{{"success", false}, {"desc", "Not allowed"}});
    refusal.delayMs = 300;
    backend.replySequence("fee_arrangements_submitCustomRequest", {refusal});
    KButton *submit = form->submitButton();
    EXPECT_FALSE(submit->isSpinning());
    submit->handleTap();
    ASSERT_TRUE(form->isSubmitting());
    EXPECT_TRUE(submit->isSpinning());
    EXPECT_EQ(submit->text(), "Submitting...");
    // The ring's pixels, in the mark's place left of the label, read against the fill.
    const QImage image = submit->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    const QColor fill = submit->fillColor();
    const int labelW = QFontMetrics([&] {
                           QFont f = submit->font();
                           f.setPixelSize(14);
                           f.setWeight(QFont::DemiBold);
                           return f;
                       }()).horizontalAdvance(submit->text());
    const int markLeft = submit->width() / 2 - (18 + 8 + labelW) / 2;
    int strong = 0;
    for (int y = int((submit->height() / 2 - 8) * dpr); y < int((submit->height() / 2 + 8) * dpr); ++y)
        for (int x = int(markLeft * dpr); x < int((markLeft + 18) * dpr); ++x)
            strong += KitColors::contrastRatio(image.pixelColor(x, y), fill) >= 3.0;
    EXPECT_GE(strong, int(20 * dpr * dpr)) << "the ring shows on the button";
    ASSERT_TRUE(testutil::waitUntil([&] { return !form->isSubmitting(); }));
    EXPECT_FALSE(submit->isSpinning());
    EXPECT_EQ(submit->text(), "Submit request");
}

// Enter in the custom request: in the number of instalments it goes on to the note, sending
// nothing (it did nothing, and the count kept the keyboard); in the note it makes a new line.
TEST_F(FeeArrangementTest, EnterInTheCustomRequestGoesOnToTheNote) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    backend.reply("fee_arrangements_submitCustomRequest", Json{{"success", true}, {"data", Json{{"status", "pending"}}}});
    fireAndForget(Navigator::instance().push([] { return new FeesArrangementCustomRequest(7, "INV-7"); }), "custom request");
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    auto *note = form->findChild<QPlainTextEdit *>("customRequestNote");
    ASSERT_TRUE(note);
    const struct {
        const char *what;
        QWidget *field;
        const char *typed;
        QWidget *focusAfter;
        const char *noteAfter;
    } cases[] = {{"instalments", form->countField(), "4", note, ""}, {"note", note, "Salary on the 25th", note, "Salary on the 25th\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.field->setFocus(Qt::TabFocusReason);
        if (c.field == form->countField())
            form->countField()->clear();
        QTest::keyClicks(c.field, c.typed);
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter);
        EXPECT_EQ(note->toPlainText(), c.noteAfter);
        EXPECT_EQ(backend.count("fee_arrangements_submitCustomRequest"), 0);
        EXPECT_FALSE(form->isThankYouShown());
    }
    EXPECT_EQ(form->countField()->text(), "4");
}

// A request sent from the keyboard: the form gives way to "Request Sent", and the keyboard, which
// was on Submit, stays in the page (it was nowhere, so Tab began at the window's top) while a
// screen reader says that the request was sent (it heard nothing at all).
TEST_F(FeeArrangementTest, ASentRequestIsSaidAndTheKeyboardStaysInThePage) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList said;
    KitAccessibility::setAnnouncementObserver([&said](QWidget *, const QString &text) { said << text; });
    fireAndForget(Navigator::instance().push([] { return new FeesArrangementCustomRequest(7, "INV-7"); }), "custom request");
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    StandInReply sent = StandInReply::json(Json{{"success", true}, {"data", Json{{"status", "pending"}}}});
    sent.delayMs = 200;
    backend.replySequence("fee_arrangements_submitCustomRequest", {sent});
    form->submitButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->submitButton(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return form->isThankYouShown(); }));
    QWidget *focused = QApplication::focusWidget();
    EXPECT_TRUE(focused && form->isAncestorOf(focused) && focused->isVisible()) << (focused ? focused->metaObject()->className() : "none");
    EXPECT_TRUE(said.join("|").contains("Your request has been sent for review.")) << said.join("|").toStdString();
    EXPECT_TRUE(said.join("|").contains("The school's finance office will contact you.")) << said.join("|").toStdString();
    KitAccessibility::setAnnouncementObserver({});
}

// A step button pressed from the keyboard up to its end goes off: the keyboard stays on the count,
// so the next Space does not land on the start date (opening its picker) or elsewhere.
TEST_F(FeeArrangementTest, SteppingToAnEndKeepsTheKeyboardOnTheCount) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    fireAndForget(Navigator::instance().push([] { return new FeesArrangementCustomRequest(7, "INV-7"); }), "custom request");
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    int pickers = 0;
    KTextField::setDatePicker([&pickers](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
        ++pickers;
        co_return std::nullopt;
    });
    struct Case {
        const char *from;
        QToolButton *button;
        const char *end;
    };
    for (const Case c : {Case{"11", form->plusButton(), "12"}, Case{"3", form->minusButton(), "2"}}) {
        form->countField()->setText(c.from);
        c.button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.button) << c.from;
        QTest::keyClick(c.button, Qt::Key_Space);
        EXPECT_EQ(form->countField()->text(), c.end);
        EXPECT_FALSE(c.button->isEnabled()) << c.from;
        EXPECT_EQ(QApplication::focusWidget(), form->countField()) << c.from;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        testutil::drainEvents(); // a picker would open at once: none came once the window is idle
        EXPECT_EQ(pickers, 0) << c.from;
        EXPECT_EQ(form->countField()->text(), c.end) << c.from;
    }
}

// A count out of range, submitted from the keyboard: the keyboard goes to the count, which says
// "2-12" after its name, and nothing is sent; a count in range is said without it again.
TEST_F(FeeArrangementTest, AnInvalidCountIsSaidWithTheFieldAndTheKeyboardGoesThere) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    fireAndForget(Navigator::instance().push([] { return new FeesArrangementCustomRequest(7, "INV-7"); }), "custom request");
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    for (const char *bad : {"1", "13", ""}) {
        form->countField()->setText(bad);
        form->submitButton()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), form->submitButton()) << bad;
        QTest::keyClick(form->submitButton(), Qt::Key_Space);
        EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == form->countField(); })) << bad;
        EXPECT_EQ(form->countField()->accessibleDescription(), "2-12") << bad;
    }
    EXPECT_EQ(backend.count("fee_arrangements_submitCustomRequest"), 0);
    form->countField()->setText("4");
    backend.reply("fee_arrangements_submitCustomRequest", Json{{"success", false}, {"desc", "Not allowed"}});
    await(form->submit());
    EXPECT_EQ(backend.count("fee_arrangements_submitCustomRequest"), 1);
    EXPECT_EQ(form->countField()->accessibleDescription(), "");
}

// The note's limit never keeps half of an emoji, which would reach the school as "?". The counter
// counted an emoji as two (its units), so a note of emoji stopped at half the letters it said.
TEST_F(FeeArrangementTest, TheNoteLimitKeepsWholeCharacters) {
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    auto *plans = openPlans(Json{{"invoice_id", 7}, {"invoice_number", "INV-7"}});
    ASSERT_TRUE(plans);
    plans->customRequestCard()->tap();
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    // The limit and the counter are in letters as the user sees them (an emoji, a flag or a
    // letter with its accent written apart is one), not in the text's units.
    const QString thumb = QStringLiteral("\U0001F44D");
    const QString flag = QStringLiteral("\U0001F1FF\U0001F1E6");
    const QString a500(500, QLatin1Char('a'));
    const struct {
        QString typed, kept, counter;
    } cases[] = {
        {thumb + thumb + QStringLiteral("Zoe\u0308"), thumb + thumb + QStringLiteral("Zoe\u0308"), "5/500"},
        {flag.repeated(260), flag.repeated(260), "260/500"},
        {a500.left(499) + thumb, a500.left(499) + thumb, "500/500"},
        {a500 + thumb, a500, "500/500"},
        {a500.left(498) + thumb + "xy", a500.left(498) + thumb + "x", "500/500"},
    };
    for (const auto &c : cases) {
        form->noteField()->setPlainText(c.typed);
        EXPECT_EQ(form->noteField()->toPlainText(), c.kept) << c.counter.toStdString();
        EXPECT_EQ(form->noteCounter()->text(), c.counter);
    }
    backend.reply("fee_arrangements_submitCustomRequest", Json{{"success", true}, {"data", Json{{"status", "pending"}}}});
    await(form->submit());
    const auto sent = backend.last("fee_arrangements_submitCustomRequest");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("parent_note"), a500.left(498) + thumb + "x");
    EXPECT_FALSE(sent->field("parent_note").contains(QLatin1Char('?')));
}

// A refused custom request said "Invalid response format" (the service reads the refusal's empty
// result as a bad reply); it says the backend's reason now, or the request's own failure when the
// backend gave none, and the form keeps what was typed. A reason the gateway has shown ("desc") was
// then said a second time in the form's red notice; it is said once.
TEST_F(FeeArrangementTest, ARefusedCustomRequestSaysTheBackendsReason) {
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    auto *plans = openPlans(Json{{"invoice_id", 7}, {"invoice_number", "INV-7"}});
    ASSERT_TRUE(plans);
    plans->customRequestCard()->tap();
    auto *form = waitForPage<FeesArrangementCustomRequest>();
    ASSERT_TRUE(form);
    form->countField()->setText("4");
    const struct {
        Json reply;
        const char *said;
        bool byGateway; // said in the gateway's notice, not the form's red one
    } cases[] = {
        {Json{{"success", false}, {"desc", "A request is already open"}}, "A request is already open", true},
        {Json{{"success", false}, {"message", "Invoice is settled"}}, "Invoice is settled", false},
        {Json{{"success", false}}, "Failed to submit custom arrangement request", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        backend.reply("fee_arrangements_submitCustomRequest", c.reply);
        toaster.shown.clear();
        await(form->submit());
        ASSERT_TRUE(testutil::waitForAnswers());
        // Every notice shown: the reason once.
        EXPECT_EQ(toastTexts(), QStringList{(c.byGateway ? QStringLiteral("Error: ") : QStringLiteral(": ")) + c.said});
        ASSERT_FALSE(toaster.shown.isEmpty());
        if (!c.byGateway) {
            EXPECT_EQ(toaster.shown.last().argb, 0xFFD32F2Fu);
        }
        EXPECT_FALSE(form->isThankYouShown());
        EXPECT_EQ(form->countField()->text(), "4");
    }
}
