// The payment method choice, the pay-at-office instructions and the "Verifying Payment" dialog
// driven by the test clock.
#include <QLabel>
#include <QTest>

#include "answers_util.h"
#include "core/clock.h"
#include "payments_fixture.h"
#include "ui/navigator.h"
#include "widgets/style/app_style.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/manual_payment_instructions.h"
#include "widgets/payments/payment_method_selector.h"
#include "widgets/payments/payment_polling_dialog.h"

namespace payment_widgets_test {
const char *kSettings = "services/fees/getSettings.php";
const char *kStatus = "/api_web/services/payments/checkInvoiceStatus.php";

// Gathers the text of every label below w that has this object name. No match gives an empty list,
// so comparing with a one-element list also proves that the label exists and appears once.
QStringList texts(QWidget *w, const char *name) {
    QStringList out;
    for (auto *l : w->findChildren<QLabel *>(QString::fromLatin1(name)))
        out << l->text();
    return out;
}
} // namespace payment_widgets_test

namespace pw = payment_widgets_test;

// Shared set-up for the selector, instructions and dialog tests. Widgets report into heard or into
// a result owned by the test body, and the dialog tests move time by hand with the clock.
class PaymentWidgetsTest : public PaymentsTest {
protected:
    void SetUp() override {
        PaymentsTest::SetUp();
        showNavigatorOn(window, 900, 700);
    }
    // The navigator and the clock are shared by the whole process, so both are reset here.
    // Otherwise a manual clock set by one test would carry over into the next.
    void TearDown() override {
        Navigator::instance().resetForTests();
        Clock::reset();
        PaymentsTest::TearDown();
    }
    // Builds a selector whose choices are appended to heard and waits for its settings read to
    // end. The wait is only an EXPECT, so after a timeout the selector is still returned, and may
    // still be loading.
    std::unique_ptr<PaymentMethodSelector> loaded(const QString &owner) {
        auto s = std::make_unique<PaymentMethodSelector>(QColor(0x32, 0x79, 0xB6), owner, [this](QString m) { heard << m; });
        EXPECT_TRUE(testutil::waitUntil([&] { return !s->isLoading(); }));
        return s;
    }
    // Starts the dialog and returns it once open (the test ends when it does not open).
    PaymentPollingDialog *open(const QString &invoice, std::optional<QString> &result) {
        // The coroutine writes result when the dialog finishes, not when this returns. The
        // caller's optional must therefore stay alive until then, and an empty one means the
        // dialog is still watching.
        fireAndForgetResult(invoice, result);
        PaymentPollingDialog *d = nullptr;
        testutil::waitOrEnd([&] { return (d = KitModal::top<PaymentPollingDialog>()) != nullptr; }, "the payment check dialog");
        return d;
    }
    void fireAndForgetResult(const QString &invoice, std::optional<QString> &result) {
        // The lambda captures nothing and takes the invoice by value on purpose. Parameters are
        // copied into the coroutine's frame, while captures would live in the lambda object, which
        // is gone once this function returns and the coroutine is still suspended.
        auto run = [](QString inv, std::optional<QString> *out) -> QCoro::Task<> { *out = co_await PaymentPollingDialog::run(inv); };
        // The fixture holds the task, so it outlives this call. A second start replaces the first
        // task, which is why a test that opens two dialogs waits for the first result before
        // opening the next.
        running = std::make_unique<QCoro::Task<>>(run(invoice, &result));
    }
    // Moves the clock to the next check and waits until it has been answered (a check still out
    // when the next tick comes is waited for, so the tick would send nothing). The test ends when
    // the check is not sent or not answered in time: what follows reads the dialog it updated.
    void nextCheck(int expectedChecks) {
        Clock::advance(PaymentPollingDialog::kIntervalMs);
        // The count is the total of status requests so far, not those of this call. Callers pass
        // 1, 2, 3 and so on.
        testutil::waitOrEnd([&] { return backend.count(pw::kStatus) >= expectedChecks; },
                            "payment check " + std::to_string(expectedChecks) + " to be sent");
        testutil::waitOrEnd(
            [] {
                // No open dialog counts as answered, because a paid reply or the last allowed
                // attempt closes it. Waiting only for isChecking to turn false would have no
                // dialog left to ask.
                auto *d = KitModal::top<PaymentPollingDialog>();
                return !d || !d->isChecking();
            },
            "payment check " + std::to_string(expectedChecks) + " to be answered");
        testutil::drainEvents();
    }

    QWidget window;
    QStringList heard;
    std::unique_ptr<QCoro::Task<>> running;
};

TEST_F(PaymentWidgetsTest, SelectorOffersWhatTheSchoolAllows) {
    // One settings reply with the HTTP status it comes with, the choice the owner starts from, and
    // what must be on offer afterwards. badges runs parallel to offered, with an empty string for
    // an option that has no badge text.
    struct Case {
        const char *reply;
        int status;
        const char *owner;
        QStringList offered;
        QStringList badges;
        const char *selection;
    };
    // The type is accepted under "data" or "settings". A missing type, success false or status 500
    // each fall back to both options, even when the body names "manual". An unknown type offers
    // neither option and leaves the owner's choice as it was.
    const Case cases[] = {
        {R"({"success":true,"data":{"payment_gateway_type":"manual"}})", 200, "netcash", {"manual"}, {"Only Option"}, "manual"},
        // Online only: the owner's pay-at-office is not kept, which showed no option chosen.
        {R"({"success":true,"data":{"payment_gateway_type":"netcash"}})", 200, "manual", {"netcash"}, {""}, "netcash"},
        {R"({"success":true,"data":{"payment_gateway_type":"both"}})", 200, "netcash", {"netcash", "manual"}, {"Instant", ""}, "netcash"},
        {R"({"success":true,"settings":{"payment_gateway_type":"manual"}})", 200, "netcash", {"manual"}, {"Only Option"}, "manual"},
        {R"({"success":true,"data":{}})", 200, "netcash", {"netcash", "manual"}, {"Instant", ""}, "netcash"},
        {R"({"success":false,"data":{"payment_gateway_type":"manual"}})", 200, "netcash", {"netcash", "manual"}, {"Instant", ""}, "netcash"},
        {R"({"success":true,"data":{"payment_gateway_type":"manual"}})", 500, "netcash", {"netcash", "manual"}, {"Instant", ""}, "netcash"},
        {R"({"success":true,"data":{"payment_gateway_type":"paypal"}})", 200, "manual", {}, {}, "manual"},
    };
    for (const Case &c : cases) {
        backend.replyRaw(pw::kSettings, c.status, c.reply);
        heard.clear();
        auto s = loaded(QString::fromLatin1(c.owner));
        QStringList offered, badges;
        // The fixed order of keys decides the order of offered and badges, so the expected lists
        // put netcash first. An option that is not offered comes back null and is skipped.
        for (const char *key : {"netcash", "manual"})
            if (auto *o = s->option(QString::fromLatin1(key))) {
                offered << o->key();
                badges << o->badge();
                EXPECT_EQ(o->isSelected(), o->key() == QLatin1String(c.selection)) << c.reply;
                EXPECT_FALSE(o->accessibleName().isEmpty());
                EXPECT_EQ(o->focusPolicy(), Qt::StrongFocus);
                // The badge's word in its own colour on its tint ("Instant" green, "Only Option" blue), not black.
                if (auto *badge = o->findChild<QLabel *>("paymentOptionBadge")) {
                    // Style sheet colours reach the palette when a widget is polished, which
                    // normally happens on first show. This selector is never shown, so without
                    // this call the palette would still hold the default text colour.
                    badge->ensurePolished();
                    // The expected colour is worked out, not written down: the badge colour at a
                    // tenth over white gives the tint, about (234, 242, 234) for the green, and
                    // the text is that colour darkened to read on it. Any badge other than
                    // "Instant" is expected in blue.
                    const QColor own = o->badge() == QLatin1String("Instant") ? QColor(0x2E, 0x7D, 0x32) : QColor(0x15, 0x65, 0xC0);
                    const QColor onTint = KitColors::over(KitColors::withAlpha(own, 0.1), Qt::white);
                    EXPECT_EQ(badge->palette().color(QPalette::WindowText).rgb(), KitColors::darkenedToRead(own, onTint, 5.0).rgb())
                        << o->badge().toStdString();
                }
            }
        EXPECT_EQ(offered, c.offered) << c.reply;
        EXPECT_EQ(badges, c.badges) << c.reply;
        // The owner is told even when its own choice stands, as with "both" and netcash, and when
        // nothing is on offer. In the second row it starts with manual and hears netcash.
        EXPECT_EQ(heard, QStringList{QString::fromLatin1(c.selection)}) << "told once when loading ends: " << c.reply;
        EXPECT_EQ(pw::texts(s.get(), "paymentMethodHeading"), QStringList{"Payment Method"});
    }
    EXPECT_EQ(backend.last(pw::kSettings)->field("SID"), "77");
    // The rows with success false and status 500 have run by now, so this also covers reads that
    // failed.
    EXPECT_TRUE(toaster.shown.isEmpty()) << "the settings read shows no message";
}

TEST_F(PaymentWidgetsTest, PickingAnotherOptionTellsTheOwnerAndTheSelectedOneChangesNothing) {
    backend.reply(pw::kSettings, parseJson(QByteArray(R"({"success":true,"data":{"payment_gateway_type":"both"}})")));
    auto s = loaded(QStringLiteral("netcash"));
    // Loading has already reported "netcash" once. Clearing it leaves only what the click and the
    // key press cause.
    heard.clear();
    QTest::mouseClick(s->option("netcash"), Qt::LeftButton);
    EXPECT_TRUE(heard.isEmpty());
    // A hidden widget cannot take the keyboard focus, so the selector is shown before setFocus.
    // The click above is delivered straight to the option and does not need this.
    s->show();
    s->option("manual")->setFocus();
    QTest::keyClick(s->option("manual"), Qt::Key_Space);
    EXPECT_EQ(heard, QStringList{"manual"});
    EXPECT_EQ(s->selection(), "manual");
    EXPECT_TRUE(s->option("manual")->isSelected());
    EXPECT_FALSE(s->option("netcash")->isSelected());
    EXPECT_EQ(pw::texts(s->option("manual"), "paymentOptionLine"), QStringList{"Pay cash or EFT at the school finance office"});
}

TEST_F(PaymentWidgetsTest, InstructionsShowTheReferenceAmountAndSteps) {
    // The amount is held in cents: 123450 becomes 1234.50, with no thousands separator. A default
    // Money is zero and still shows two decimals.
    EXPECT_EQ(ManualPaymentInstructions::amountText(Money::fromCents(123450)), "R 1234.50");
    EXPECT_EQ(ManualPaymentInstructions::amountText(Money()), "R 0.00");
    int done = 0;
    ManualPaymentInstructions page(QStringLiteral("BUS-2041"), Money::fromCents(123450), QStringLiteral("10 trips for Ann"), [&] { ++done; });
    EXPECT_EQ(page.referenceLabel()->text(), "BUS-2041");
    // The payer has to quote this reference, so its text must be selectable from the keyboard as
    // well as shown.
    EXPECT_TRUE(page.referenceLabel()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(pw::texts(&page, "paymentAmount"), QStringList{"R 1234.50"});
    // In bold green on its light green band (its band's style sheet had dropped the green: black).
    auto *amount = page.findChild<QLabel *>("paymentAmount");
    amount->ensurePolished();
    EXPECT_EQ(amount->palette().color(QPalette::WindowText), QColor(0x2E, 0x7D, 0x32));
    // A heavier weight than bold also passes.
    EXPECT_GE(amount->font().weight(), QFont::Bold);
    EXPECT_EQ(pw::texts(&page, "paymentDescription"), QStringList{"10 trips for Ann"});
    EXPECT_EQ(pw::texts(&page, "howToPayStep"),
              (QStringList{"Take note of your reference number above", "Visit the school finance office during office hours",
                           "Quote your reference number when paying", "Once payment is confirmed, your order will be processed"}));
    EXPECT_EQ(pw::texts(&page, "orderCreatedTitle"), QStringList{"Order Created"});
    page.doneButton()->handleTap();
    EXPECT_EQ(done, 1);
}

TEST_F(PaymentWidgetsTest, DialogSeesTheInvoicePaidOnTheThirdCheck) {
    // With the clock set by hand, a check goes out only when the test advances it, so the number
    // of checks depends on the steps below and not on how fast the machine runs.
    Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    const QByteArray unpaid = R"({"success":true,"data":{"is_paid":0,"status":"pending"}})";
    const QByteArray paid = R"({"success":true,"data":{"is_paid":1,"status":"paid"}})";
    // The middle reply has status 200 but a body that is not JSON. It must use up an attempt
    // without ending the watch, so that the third reply can still report the payment.
    backend.replySequence(pw::kStatus, {StandInReply{200, unpaid}, StandInReply{200, "not json"}, StandInReply{200, paid}});
    std::optional<QString> result;
    auto *d = open(QStringLiteral("INV 5"), result);
    ASSERT_TRUE(d);
    // Opening the dialog sends nothing. The first check comes one full interval later.
    EXPECT_EQ(d->attemptText(), "Attempt 0 of 6");
    nextCheck(1);
    nextCheck(2);
    EXPECT_FALSE(result);
    EXPECT_EQ(d->attemptText(), "Attempt 2 of 6");
    // This check closes the dialog, so d is not read after it.
    nextCheck(3);
    ASSERT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, "success");
    // The space in the invoice number must survive the trip through the request.
    EXPECT_EQ(backend.last(pw::kStatus)->field("invoice_number"), "INV 5");
}

TEST_F(PaymentWidgetsTest, DialogTimesOutAfterSixChecks) {
    Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    // Here is_paid is a boolean, while other tests send 0 or 1. The dialog has to read both forms.
    backend.reply(pw::kStatus, parseJson(QByteArray(R"({"success":true,"data":{"is_paid":false}})")));
    std::optional<QString> result;
    ASSERT_TRUE(open(QStringLiteral("INV-6"), result));
    for (int i = 1; i <= 6; ++i)
        nextCheck(i);
    ASSERT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, "timeout");
    // Three more intervals pass after the timeout. The count staying at 6 shows that the ticking
    // stopped with the dialog.
    Clock::advance(3 * PaymentPollingDialog::kIntervalMs);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count(pw::kStatus), 6);
}

TEST_F(PaymentWidgetsTest, ASlowCheckIsWaitedForAndUsesOneAttempt) {
    Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    // The second reply is "paid", so a check wrongly sent while the first is out would take it and
    // show up as an early success.
    backend.replySequence(pw::kStatus, {StandInReply{200, R"({"success":true,"data":{"is_paid":0,"status":"pending"}})"},
                                        StandInReply{200, R"({"success":true,"data":{"is_paid":1,"status":"paid"}})"}});
    backend.hold(pw::kStatus); // the first check answered only once five more intervals have passed
    std::optional<QString> result;
    auto *d = open(QStringLiteral("INV 9"), result);
    ASSERT_TRUE(d);
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    // The request must have reached the backend before more time passes, or the next advances
    // would not fall within a slow check.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pw::kStatus) == 1; }));
    // Five more intervals pass while the first check is out: no check is sent behind it.
    for (int i = 0; i < 5; ++i)
        Clock::advance(PaymentPollingDialog::kIntervalMs);
    testutil::drainEvents();
    backend.release(pw::kStatus);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count(pw::kStatus), 1);
    // Six intervals have passed by now, as many as the attempts allowed. If ticks were counted
    // instead of checks, the late unpaid answer would land on attempt 6 and end in "timeout".
    EXPECT_FALSE(result) << "its late 'not paid' ended the watch: " << result.value_or(QString()).toStdString();
    EXPECT_EQ(d->attemptText(), "Attempt 1 of 6");
    // The next tick after the slow answer sends the second check as usual, and that one finds the
    // invoice paid.
    nextCheck(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, "success");
}

TEST_F(PaymentWidgetsTest, CancelBeforeTheFirstCheckAndALatePaidAnswerIsIgnored) {
    Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    std::optional<QString> result;
    auto *d = open(QStringLiteral("INV-7"), result);
    ASSERT_TRUE(d);
    d->cancelButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, "cancel");
    // This interval would have brought the first check had the dialog still been watching.
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count(pw::kStatus), 0);

    // A paid answer that arrives after the payer cancelled changes nothing.
    backend.reply(pw::kStatus, parseJson(QByteArray(R"({"success":true,"data":{"is_paid":true}})")));
    backend.hold(pw::kStatus); // answered only once the payer has cancelled
    // A fresh optional is needed, since the first one already holds "cancel" and would satisfy the
    // wait at once.
    std::optional<QString> second;
    auto *d2 = open(QStringLiteral("INV-8"), second);
    ASSERT_TRUE(d2);
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pw::kStatus) == 1; }));
    // The order matters: the cancel comes while the paid answer is still held, and only then is
    // the answer released.
    d2->cancel();
    backend.release(pw::kStatus);
    ASSERT_TRUE(testutil::waitUntil([&] { return second.has_value(); }));
    // Settling before reading the value gives the late answer time to be handled, so a "success"
    // written over "cancel" would be caught.
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(*second, "cancel");
}

// The school's methods answered after another school was chosen or another parent signed in were
// offered there: a school taking payments at the office only was offered Pay Online. They are read
// again for the school and session now selected.
TEST_F(PaymentWidgetsTest, MethodsAnsweredForTheLastSchoolOrSessionAreReadAgainForTheNext) {
    // Each row is a session token and a school id. The first keeps the session and moves to school
    // 88, the second keeps school 77 and changes the session, so each change is tested alone.
    const QString changes[][2] = {{QString::fromLatin1(kToken), QStringLiteral("88")}, {QStringLiteral("another-session"), QStringLiteral("77")}};
    for (const auto &change : changes) {
        SCOPED_TRACE(change[1].toStdString());
        // Puts the default sign-in back, because the round before left another school selected.
        signIn();
        const StandInReply onlineOnly = StandInReply::json(parseJson(QByteArray(R"({"success":true,"data":{"payment_gateway_type":"netcash"}})")));
        const StandInReply officeOnly = StandInReply::json(parseJson(QByteArray(R"({"success":true,"data":{"payment_gateway_type":"manual"}})")));
        // The two replies differ so that the options on screen tell which answer was used: netcash
        // from the read made before the change, manual from the one after it.
        backend.replySequence(pw::kSettings, {onlineOnly, officeOnly});
        backend.hold(pw::kSettings); // the first read answered only once the change is made
        // Requests add up over both rounds, so each round counts from its own start. If the first
        // begins at 0 and ends at 2, the second must end at 4.
        const int asked = backend.count(pw::kSettings);
        heard.clear();
        // Built here and not through loaded(), which would wait for loading to end while the reply
        // is still held.
        auto s = std::make_unique<PaymentMethodSelector>(QColor(0x32, 0x79, 0xB6), QStringLiteral("netcash"), [this](QString m) { heard << m; });
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pw::kSettings) == asked + 1; }));
        // The change is made while the first read is out, so its answer arrives for a school or
        // session that is no longer selected.
        signIn(change[0], change[1]);
        backend.release(pw::kSettings);
        // Loading has to last through both reads. If it ended with the outdated answer, the count
        // below would be one short.
        ASSERT_TRUE(testutil::waitUntil([&] { return !s->isLoading(); }));
        EXPECT_EQ(backend.count(pw::kSettings), asked + 2);
        EXPECT_EQ(backend.last(pw::kSettings)->field("SID"), change[1]);
        EXPECT_EQ(s->option("netcash"), nullptr);
        ASSERT_NE(s->option("manual"), nullptr);
        // The owner hears only the final choice. The outdated answer must not be reported, not
        // even briefly.
        EXPECT_EQ(heard, QStringList{"manual"});
    }
}
