// The pending manual payments page through its real widgets: the list and its fall-backs, the
// awaiting/all chips, "Showing N of M", and the confirmation dialog: success reloads, a refusal or
// failure keeps the dialog with what was typed, and one press sends one confirmation.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "school_switch.h"
#include "scroll_util.h"
#include "turn_watch.h"
#include "core/di.h"
#include "payments_fixture.h"
#include "utils/http_service.h"
#include "ui/navigator.h"
#include "views/payments/manual_payment_confirm_dialog.h"
#include "views/payments/manual_payments_admin_page.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/utils/keyboard_keeper.h"

namespace manual_payments_test {
const char *kList = "payments_getPendingManualPayments";
const char *kConfirm = "payments_confirmManualPayment";

Json listReply(const char *payments, const char *total = nullptr) {
    Json inner = Json::object();
    inner["payments"] = parseJson(QByteArray(payments));
    if (total)
        inner["total"] = parseJson(QByteArray(total));
    return Json{{"success", true}, {"data", Json{{"success", true}, {"data", inner}}}};
}

QStringList texts(QWidget *root, const char *name) {
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>(QString::fromLatin1(name)))
        out << l->text();
    return out;
}

const char *kTwo = R"([
  {"invoice_id":81,"invoice_number":"MAN-81","user_name":"Thandi","user_phone":"082 555 0101","total_amount":"350.5",
   "purchase_type":"school_fees","created_at":"2024-03-05 14:30:00","status":"awaiting_payment"},
  {"invoice_id":82,"total_amount":"lots","purchase_type":"bus_credits","created_at":"yesterday","status":"PAID","user_phone":""}])";
} // namespace manual_payments_test

namespace mp = manual_payments_test;

class ManualPaymentsTest : public PaymentsTest {
protected:
    void SetUp() override {
        PaymentsTest::SetUp();
        Navigator::setAnimationsEnabled(false);
        window.resize(900, 800);
        Navigator::instance().setHost(&window);
        window.show();
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        PaymentsTest::TearDown();
    }
    ManualPaymentsAdminPage *open() {
        ManualPaymentsAdminPage *made = nullptr;
        Navigator::instance().push([&made] { return made = new ManualPaymentsAdminPage; });
        testutil::waitOrEnd([&] { return made && backend.count(mp::kList) == 1 && !made->isLoading(); }, "the manual payments page to load");
        return made;
    }
    ManualPaymentConfirmDialog *startConfirm(ManualPaymentsAdminPage *page) {
        page->findChild<KButton *>("confirmReceived")->handleTap();
        testutil::waitOrEnd([] { return KitModal::top<ManualPaymentConfirmDialog>() != nullptr; }, "the confirm payment dialog");
        return KitModal::top<ManualPaymentConfirmDialog>();
    }
    QWidget window;
};

TEST_F(ManualPaymentsTest, ListsPaymentsWithTheirFallBacksAndFilters) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo, "35"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    auto first = backend.last(mp::kList);
    EXPECT_EQ(first->field("status"), "awaiting_payment");
    EXPECT_EQ(first->field("SID"), "77");
    EXPECT_EQ(page->awaitingLine()->text(), "1 payment(s) awaiting confirmation");
    EXPECT_EQ(mp::texts(page, "payerName"), (QStringList{"Thandi", "Unknown"}));
    // An amount that does not read ("lots") is a dash, not R 0.00 as if nothing were paid.
    EXPECT_EQ(mp::texts(page, "paymentAmount"), (QStringList{"R 350.50", "—"}));
    EXPECT_EQ(mp::texts(page, "paymentBadge"), (QStringList{"AWAITING", "PAID"}));
    EXPECT_EQ(mp::texts(page, "createdAt"), (QStringList{"05 Mar 2024 14:30", "yesterday"}));
    EXPECT_EQ(mp::texts(page, "payerPhone"), QStringList{"082 555 0101"});
    EXPECT_EQ(page->findChildren<KButton *>("confirmReceived").size(), 1);
    EXPECT_EQ(mp::texts(page, "showingLine"), QStringList{"Showing 2 of 35"});

    // The selected chip again changes nothing; "All" loads with its filter; a failed load keeps the list.
    page->findChild<QPushButton *>("awaitingChip")->click();
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count(mp::kList), 1);
    backend.replyRaw(mp::kList, 500, "down");
    page->findChild<QPushButton *>("allChip")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2 && !page->isLoading(); }));
    EXPECT_EQ(backend.last(mp::kList)->field("status"), "all");
    EXPECT_EQ(page->payments().size(), 2);
    EXPECT_TRUE(page->findChild<QPushButton *>("allChip")->isChecked());
    EXPECT_FALSE(page->findChild<QPushButton *>("awaitingChip")->isChecked());

    // Without "total" no "Showing" line; an empty list says so.
    backend.reply(mp::kList, mp::listReply("[]"));
    page->findChild<QPushButton *>("awaitingChip")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 3 && !page->isLoading(); }));
    EXPECT_TRUE(page->payments().isEmpty());
    EXPECT_TRUE(page->findChild<QWidget *>("manualEmpty"));
    EXPECT_TRUE(mp::texts(page, "showingLine").isEmpty());
}

// Each card's confirm button names the payment it confirms: a screen reader going from button to
// button heard "Confirm Payment Received" for every payer alike.
TEST_F(ManualPaymentsTest, EachConfirmButtonNamesItsPayment) {
    backend.reply(mp::kList, mp::listReply(R"([
      {"invoice_id":81,"invoice_number":"MAN-81","user_name":"Thandi","total_amount":"350.5","status":"awaiting_payment"},
      {"invoice_id":83,"invoice_number":"MAN-83","user_name":"Johan","total_amount":250,"status":"awaiting_payment"},
      {"invoice_id":84,"total_amount":95,"status":"awaiting_payment"}])"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    QStringList names;
    for (KButton *b : page->findChildren<KButton *>("confirmReceived")) {
        names << b->accessibleName();
        EXPECT_EQ(b->text(), "Confirm Payment Received");
    }
    EXPECT_EQ(names, (QStringList{"Confirm Payment Received: MAN-81, Thandi, R 350.50", "Confirm Payment Received: MAN-83, Johan, R 250.00",
                                  "Confirm Payment Received: Unknown, R 95.00"}));
}

// A confirmation started from the keyboard and cancelled leaves the keyboard on that payment's
// button: the cards are built again when the dialog closes, and the keyboard went with the old
// button (Tab began again at the window's top).
TEST_F(ManualPaymentsTest, ACancelledConfirmationGivesTheKeyboardBackToItsButton) {
    backend.reply(mp::kList, mp::listReply(R"([
      {"invoice_id":81,"invoice_number":"MAN-81","user_name":"Thandi","total_amount":100,"status":"awaiting_payment"},
      {"invoice_id":83,"invoice_number":"MAN-83","user_name":"Johan","total_amount":250,"status":"awaiting_payment"}])"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    window.activateWindow();
    page->findChildren<KButton *>("confirmReceived")[1]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ManualPaymentConfirmDialog>() != nullptr; }));
    KitModal::top<ManualPaymentConfirmDialog>()->findChild<KButton *>("manualConfirmCancel")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ManualPaymentConfirmDialog>() == nullptr; }));
    ASSERT_TRUE(testutil::settle());
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), "confirmReceived");
    EXPECT_EQ(focused->accessibleName(), "Confirm Payment Received: MAN-83, Johan, R 250.00");
    EXPECT_EQ(backend.count(mp::kConfirm), 0);
}

TEST_F(ManualPaymentsTest, AListThatCouldNotBeReadIsNoEmptyList) {
    struct Case {
        const char *name;
        std::function<void(StandInBackend &)> fail;
    } cases[] = {
        {"refused", [](StandInBackend &b) { b.reply(mp::kList, Json{{"success", true}, {"data", Json{{"success", false}}}}); }},
        {"server error", [](StandInBackend &b) { b.replyRaw(mp::kList, 500, "down"); }},
    };
    for (const Case &c : cases) {
        backend.clearRequests();
        c.fail(backend);
        ManualPaymentsAdminPage *page = open();
        ASSERT_TRUE(page) << c.name;
        // Nothing read yet: no "No pending manual payments", no "0 awaiting", and a Retry.
        EXPECT_FALSE(page->findChild<QWidget *>("manualEmpty")) << c.name;
        EXPECT_EQ(page->awaitingLine()->text(), "") << c.name;
        auto *failed = page->findChild<LoadFailedView *>("manualLoadFailed");
        ASSERT_TRUE(failed) << c.name;
        EXPECT_EQ(failed->message(), "Could not load the manual payments. Please try again.") << c.name;
        backend.reply(mp::kList, mp::listReply(mp::kTwo));
        failed->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2 && !page->isLoading(); })) << c.name;
        EXPECT_EQ(mp::texts(page, "payerName"), (QStringList{"Thandi", "Unknown"})) << c.name;
        EXPECT_EQ(page->awaitingLine()->text(), "1 payment(s) awaiting confirmation") << c.name;
        EXPECT_TRUE(mp::texts(page, "manualRefreshFailed").isEmpty()) << c.name;
        // A later failure keeps the list read, and says it is the last one read.
        c.fail(backend);
        page->findChild<KButton *>("manualRefresh")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 3 && !page->isLoading(); })) << c.name;
        EXPECT_EQ(mp::texts(page, "payerName"), (QStringList{"Thandi", "Unknown"})) << c.name;
        EXPECT_EQ(mp::texts(page, "manualRefreshFailed").size(), 1) << c.name;
        Navigator::instance().resetForTests();
        Navigator::instance().setHost(&window);
    }
}

// "Awaiting" chosen after "All", when its list could not be read, kept all of them: paid payments
// were listed under "Awaiting" beside those still to confirm. The held list shows without them.
TEST_F(ManualPaymentsTest, AwaitingNotReadShowsNoPaidPayments) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo, "35"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    page->findChild<QPushButton *>("allChip")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2 && !page->isLoading(); }));
    EXPECT_EQ(mp::texts(page, "paymentBadge"), (QStringList{"AWAITING", "PAID"}));
    backend.replyRaw(mp::kList, 500, "down");
    page->findChild<QPushButton *>("awaitingChip")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 3 && !page->isLoading(); }));
    EXPECT_EQ(backend.last(mp::kList)->field("status"), "awaiting_payment");
    EXPECT_EQ(mp::texts(page, "paymentBadge"), (QStringList{"AWAITING"}));
    EXPECT_EQ(mp::texts(page, "payerName"), (QStringList{"Thandi"}));
    EXPECT_EQ(page->awaitingLine()->text(), "1 payment(s) awaiting confirmation");
    EXPECT_EQ(mp::texts(page, "manualRefreshFailed").size(), 1);
    EXPECT_TRUE(mp::texts(page, "showingLine").isEmpty()); // "of 35" counted all of them
}

TEST_F(ManualPaymentsTest, AnOlderFilterAnsweredLateDoesNotReplaceTheNewerOnesList) {
    // The awaiting payments are asked first and answered last; "All", asked next, decides.
    backend.reply(mp::kList, mp::listReply("[]"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    backend.replySequence(mp::kList, {StandInReply::json(mp::listReply(R"([{"invoice_id":81,"status":"awaiting_payment"}])", "1")),
                                      StandInReply::json(mp::listReply(mp::kTwo, "35"))});
    backend.hold(mp::kList, [](const StandInRequest &r) { return r.field("status") != "all"; });
    auto first = page->loadPayments();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2; }));
    page->findChild<QPushButton *>("allChip")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 3; }));
    EXPECT_EQ(backend.last(mp::kList)->field("status"), "all");
    testutil::drainEvents(); // the answer for "All" is in
    backend.release(mp::kList);
    await(std::move(first));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->payments().size(), 2);
    EXPECT_EQ(page->total(), 35);
    EXPECT_EQ(mp::texts(page, "paymentBadge"), (QStringList{"AWAITING", "PAID"}));
}

// Confirm Payment Received pressed from the keyboard: once the reload has taken the confirmed
// payment's card away, the keyboard is on the Confirm of the card in its place (the next, else the
// one before), or on the list when none is left. It went to the first card's, another payer's.
TEST_F(ManualPaymentsTest, AfterAConfirmationTheKeyboardStaysInThePaymentsPlace) {
    const QStringList rows = {
        R"({"invoice_id":81,"invoice_number":"MAN-81","user_name":"Thandi","total_amount":100,"status":"awaiting_payment"})",
        R"({"invoice_id":83,"invoice_number":"MAN-83","user_name":"Johan","total_amount":250,"status":"awaiting_payment"})",
        R"({"invoice_id":84,"invoice_number":"MAN-84","user_name":"Lerato","total_amount":95,"status":"awaiting_payment"})"};
    const auto list = [&rows](const QList<int> &which) {
        QStringList picked;
        for (int i : which)
            picked << rows.at(i);
        return mp::listReply(("[" + picked.join(',') + "]").toUtf8().constData());
    };
    struct Case {
        QList<int> listed;
        int pressed;
        QList<int> left;
        const char *keyboardOn; // a Confirm's payment, or none: the list
    } cases[] = {{{0, 1, 2}, 1, {0, 2}, "MAN-84"}, {{0, 1, 2}, 2, {0, 1}, "MAN-83"}, {{1}, 0, {}, nullptr}};
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", Json{{"success", true}}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pressed);
        backend.reply(mp::kList, list(c.listed));
        const int lists = backend.count(mp::kList);
        ManualPaymentsAdminPage *page = nullptr;
        Navigator::instance().push([&page] { return page = new ManualPaymentsAdminPage; });
        ASSERT_TRUE(testutil::waitUntil([&] { return page && backend.count(mp::kList) == lists + 1 && !page->isLoading(); }));
        backend.reply(mp::kList, list(c.left)); // the reload no longer lists the confirmed payment
        QList<KButton *> confirms = page->findChildren<KButton *>("confirmReceived");
        ASSERT_EQ(confirms.size(), c.listed.size());
        ASSERT_TRUE(testutil::waitUntil([&] { return confirms[c.pressed]->isVisible(); }));
        confirms[c.pressed]->setFocus();
        QTest::keyClick(confirms[c.pressed], Qt::Key_Space);
        ManualPaymentConfirmDialog *dialog = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (dialog = KitModal::top<ManualPaymentConfirmDialog>()) != nullptr; }));
        dialog->confirmButton()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == lists + 2 && !page->isLoading(); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(page->payments().size(), c.left.size());
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        if (c.keyboardOn) {
            EXPECT_EQ(focused->objectName(), "confirmReceived");
            EXPECT_TRUE(focused->accessibleName().contains(QString::fromLatin1(c.keyboardOn))) << focused->accessibleName().toStdString();
        } else {
            EXPECT_EQ(focused, page->listArea()) << focused->objectName().toStdString();
        }
    }
}

// The dialog that confirms money received said "Amount: R 0.00" for an amount that does not read
// or is too large to hold, so the office was asked to confirm a payment of nothing.
TEST_F(ManualPaymentsTest, ConfirmSaysWhenTheAmountCouldNotBeRead) {
    const struct {
        Json amount;
        const char *shown;
    } cases[] = {{Json("350.5"), "Amount: R 350.50"}, {Json(-20), "Amount: -R 20.00"}, {Json("12.345"), "Amount: R 12.35"},
                 {Json("lots"), "Amount: — (could not be read)"}, {Json(1e20), "Amount: — (could not be read)"},
                 {Json(true), "Amount: — (could not be read)"}};
    for (const auto &c : cases) {
        ManualPaymentConfirmDialog dialog(Json{{"invoice_id", 81}, {"invoice_number", "MAN-81"}, {"total_amount", c.amount}});
        EXPECT_EQ(dialog.findChild<QLabel *>("manualConfirmAmount")->text(), QString::fromUtf8(c.shown)) << c.amount.dump();
    }
}

TEST_F(ManualPaymentsTest, ConfirmingSendsTheFieldsAndReloads) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    ManualPaymentsAdminPage *page = open();
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", Json{{"success", true}}}});
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>("manualConfirmAmount")->text(), "Amount: R 350.50");
    dialog->receiptField()->setText("REC-001234");
    dialog->notesField()->setPlainText("Cash received at office");
    dialog->confirmButton()->handleTap();
    dialog->confirmButton()->handleTap(); // a second press while the first runs sends nothing
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2; }));
    EXPECT_EQ(backend.count(mp::kConfirm), 1);
    const auto sent = backend.last(mp::kConfirm);
    EXPECT_EQ(sent->field("SID"), "77");
    EXPECT_EQ(sent->field("invoice_id"), "81");
    EXPECT_EQ(sent->field("payment_reference"), "REC-001234");
    EXPECT_EQ(sent->field("notes"), "Cash received at office");
    EXPECT_TRUE(toastTexts().contains(": Payment confirmed for MAN-81")) << toastTexts().join("|").toStdString();
    EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), nullptr);
}

// The confirmation's answer decides the message and the reload: while it is out, Escape, a click
// outside and Cancel leave the dialog where it is.
TEST_F(ManualPaymentsTest, TheDialogStaysUntilTheConfirmationIsAnswered) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    ManualPaymentsAdminPage *page = open();
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", Json{{"success", true}}}});
    backend.hold(mp::kConfirm); // answered only once Escape, a click outside and Cancel have been tried
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_TRUE(frame && frame->isAncestorOf(dialog));
    dialog->confirmButton()->handleTap();
    QTest::keyClick(dialog->receiptField(), Qt::Key_Escape);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(2, 2));
    dialog->cancelButton()->handleTap();
    testutil::drainEvents();
    EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), dialog);
    backend.release(mp::kConfirm);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2; }));
    EXPECT_EQ(backend.count(mp::kConfirm), 1);
    EXPECT_TRUE(toastTexts().contains(": Payment confirmed for MAN-81")) << toastTexts().join("|").toStdString();
    EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), nullptr);
}

// 'Confirm Payment' pressed from the keyboard and refused leaves the keyboard on it: the button
// goes off while the confirmation is out, and the keyboard went elsewhere, so the next Space did
// not try again.
TEST_F(ManualPaymentsTest, ARefusedConfirmationFromTheKeyboardLeavesTheKeyboardOnConfirm) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ManualPaymentsAdminPage *page = open();
    backend.reply(mp::kConfirm, Json{{"success", false}, {"message", "Invoice is locked"}});
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    KButton *confirm = dialog->confirmButton();
    ASSERT_TRUE(testutil::waitUntil([&] { return confirm->isVisible(); }));
    confirm->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == confirm; }));
    QTest::keyClick(confirm, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kConfirm) == 1 && confirm->isEnabled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), dialog);
    EXPECT_EQ(QApplication::focusWidget(), confirm);
}

// Enter after the receipt number did nothing, so the clerk had to Tab on to the notes; it goes on
// to them now, and confirms nothing on its own.
TEST_F(ManualPaymentsTest, EnterInTheReceiptNumberGoesOnToTheNotes) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ManualPaymentsAdminPage *page = open();
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    QLineEdit *receipt = dialog->receiptField();
    ASSERT_TRUE(testutil::waitUntil([&] { return receipt->isVisible(); }));
    receipt->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == receipt; }));
    QTest::keyClicks(receipt, "REC-7");
    QTest::keyClick(receipt, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->notesField());
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count(mp::kConfirm), 0);
    EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), dialog);
    EXPECT_EQ(receipt->text(), "REC-7");
}

TEST_F(ManualPaymentsTest, ARefusedOrFailedConfirmationKeepsTheDialogAndWhatWasTyped) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    ManualPaymentsAdminPage *page = open();
    struct Case {
        int status;
        QByteArray body;
        const char *message;
        QByteArray type = "application/json";
    };
    const Case cases[] = {
        {200, R"({"success":true,"data":{"success":false,"message":"Already confirmed"}})", "Failed: Already confirmed"},
        {200, R"({"success":true,"data":{"message":"Looks fine"}})", "Failed: Looks fine"},
        {200, R"({"success":true,"data":{}})", "Failed: Unknown error"},
        {200, R"({"success":false,"desc":"Not allowed"})", "Failed: Not allowed"},
        // A proxy's or sign-in portal's page is not the backend's text; one that failed on the way
        // is said in words, never as "Unknown error".
        {403, "<html><title>403 Forbidden</title></html>", "Failed: Could not reach the server. Please check your connection and try again.",
         "text/html"},
        {500, "<html>down</html>", "Failed: The server had a problem. Please try again later.", "text/html"},
        // A session the server no longer takes is signed in again: a better connection would not help.
        {401, "<html><title>401 Unauthorized</title></html>", "Failed: Your session expired. Please sign in again.", "text/html"},
        {200, "<html>Sign in to the Wi-Fi</html>", "Failed: Unknown error", "text/html"},
    };
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    dialog->receiptField()->setText("REC-9");
    for (const Case &c : cases) {
        backend.replyRaw(mp::kConfirm, c.status, c.body, c.type);
        toaster.shown.clear();
        const int before = backend.count(mp::kConfirm);
        dialog->confirmButton()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kConfirm) == before + 1 && !dialog->isSending(); }));
        EXPECT_EQ(toastTexts(), QStringList{QStringLiteral(": ") + QString::fromLatin1(c.message)}) << c.body.toStdString();
        EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), dialog);
        EXPECT_EQ(dialog->receiptField()->text(), "REC-9");
    }
    const quint16 port = backend.port();
    backend.stop(); // nothing listens: the confirmation is refused
    toaster.shown.clear();
    dialog->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty() && !dialog->isSending(); }));
    EXPECT_EQ(toastTexts(), QStringList{": Failed: Could not reach the server. Please check your connection and try again."});
    ASSERT_TRUE(backend.start(port));
    EXPECT_EQ(backend.count(mp::kList), 1); // nothing confirmed, nothing reloaded

    // Offline: the gateway's own words for a money write.
    setOnline(false);
    toaster.shown.clear();
    dialog->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty() && !dialog->isSending(); }));
    EXPECT_EQ(toastTexts().first(), QStringLiteral(": Failed: ") + QString::fromLatin1(HttpService::kOfflineFinancialText));
    setOnline(true);

    // No reply in time: the payment may be recorded, so the dialog closes and the list is read
    // again instead of offering the same confirmation a second time.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", {{"success", true}}}});
    backend.delay(mp::kConfirm, 900);
    const int sent = backend.count(mp::kConfirm);
    toaster.shown.clear();
    dialog->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::top<ManualPaymentConfirmDialog>(); }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(toastTexts().join('|').contains("may still be running")) << toastTexts().join('|').toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2; }));
    EXPECT_EQ(backend.count(mp::kConfirm), sent + 1);
}

// A pay-at-office payment listed without its invoice id: Confirm Payment sent the confirmation
// with an empty invoice id.
TEST_F(ManualPaymentsTest, APaymentWithoutItsInvoiceIdIsNotConfirmed) {
    backend.reply(mp::kList, mp::listReply(R"([{"invoice_number":"MAN-90","user_name":"Sipho","total_amount":"120",
                                                "status":"awaiting_payment"}])"));
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", {{"success", true}}}});
    ManualPaymentsAdminPage *page = open();
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    dialog->receiptField()->setText("REC-9");
    toaster.shown.clear();
    dialog->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{": Failed: Invoice ID is missing"});
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count(mp::kConfirm), 0);
    EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), dialog);
    EXPECT_EQ(dialog->receiptField()->text(), "REC-9");
    EXPECT_FALSE(dialog->isSending());
}

// After a confirmation that was confirmed, or got no reply, the list is read again; when that
// read fails the old card is still shown, and its button must not send the same confirmation
// again. A list read that succeeds afterwards decides what is left to confirm.
TEST_F(ManualPaymentsTest, AFailedReloadAfterAConfirmationDoesNotOfferItAgain) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", Json{{"success", true}}}});
    struct Case {
        const char *name;
        bool lostReply;
    };
    for (const Case c : {Case{"confirmed", false}, Case{"no reply in time", true}}) {
        SCOPED_TRACE(c.name);
        backend.delay(mp::kConfirm, c.lostReply ? 900 : 0);
        HttpService::instance().options().receiveTimeoutMs = c.lostReply ? 300 : 30000;
        const int lists = backend.count(mp::kList);
        const int confirms = backend.count(mp::kConfirm);
        ManualPaymentConfirmDialog *dialog = startConfirm(page);
        ASSERT_TRUE(dialog);
        backend.replyRaw(mp::kList, 500, "down"); // the reload after the confirmation fails
        dialog->confirmButton()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == lists + 1 && !page->isLoading(); }, testutil::scaledWaitMs(8000)));
        ASSERT_EQ(page->payments().size(), 2); // the old list is kept
        KButton *again = page->findChild<KButton *>("confirmReceived");
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->isEnabled());
        EXPECT_TRUE(page->findChild<QLabel *>("confirmationSent"));
        again->handleTap();
        auto direct = page->confirmPayment(page->payments().first());
        testutil::drainEvents();
        EXPECT_EQ(KitModal::top<ManualPaymentConfirmDialog>(), nullptr);
        if (ManualPaymentConfirmDialog *opened = KitModal::top<ManualPaymentConfirmDialog>())
            KitModal::close(opened, false);
        await(std::move(direct));
        EXPECT_EQ(backend.count(mp::kConfirm), confirms + 1);

        // A list that loads and still names the payment as awaiting offers it again.
        backend.reply(mp::kList, mp::listReply(mp::kTwo));
        await(page->loadPayments());
        ASSERT_TRUE(page->findChild<KButton *>("confirmReceived"));
        EXPECT_TRUE(page->findChild<KButton *>("confirmReceived")->isEnabled());
        EXPECT_FALSE(page->findChild<QLabel *>("confirmationSent"));
    }
}

// The awaiting line and "Showing N of M" stand on the page's grey-blue background, the cards'
// captions on white, the empty list's line on the page: each reads at 4.5:1 or better.
TEST_F(ManualPaymentsTest, TheSecondaryTextsReadOnWhatIsBehindThem) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo, "35"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    window.resize(800, 600);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->awaitingLine()->isVisibleTo(&window));
    // The amounts and badges keep their status colours (green, orange).
    QStringList faint = testutil::faintTexts(&window, page);
    for (const QString &kept : mp::texts(page, "paymentAmount") + mp::texts(page, "paymentBadge"))
        faint.removeIf([&](const QString &f) { return f.startsWith(QLatin1Char('"') + kept + QLatin1Char('"')); });
    EXPECT_EQ(faint.join("\n").toStdString(), "");

    backend.reply(mp::kList, mp::listReply("[]"));
    page->findChild<QPushButton *>("allChip")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2 && !page->isLoading(); }));
    ASSERT_TRUE(page->findChild<QWidget *>("manualEmpty"));
    EXPECT_EQ(testutil::faintTexts(&window, page).join("\n").toStdString(), "");
}

// A recording time sent with its zone is shown at the time here: "12:30Z" was shown as 12:30 to an
// office two hours ahead of UTC, for a payment recorded at 14:30.
TEST_F(ManualPaymentsTest, ARecordingTimeWithItsZoneIsShownAtTheTimeHere) {
    const LocalZone southAfrica("Africa/Johannesburg"); // UTC+2 all year
    backend.reply(mp::kList, mp::listReply(R"([
      {"invoice_id":81,"user_name":"Thandi","total_amount":10,"created_at":"2024-03-05T12:30:00Z","status":"awaiting_payment"},
      {"invoice_id":82,"user_name":"Johan","total_amount":10,"created_at":"2024-03-05T23:15:00.000Z","status":"awaiting_payment"},
      {"invoice_id":83,"user_name":"Ayesha","total_amount":10,"created_at":"2024-03-05 14:30:00","status":"awaiting_payment"}])"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(mp::texts(page, "createdAt"), (QStringList{"05 Mar 2024 14:30", "06 Mar 2024 01:15", "05 Mar 2024 14:30"}));
}

// A long payer's name goes on over further lines: on one it made the page wider than an 800-wide
// window (the amount and Refresh cut at the right), and the confirmation dialog cut it at its edge,
// so the clerk could not read whose money was being confirmed.
TEST_F(ManualPaymentsTest, ALongPayerNameIsReadWholeOnTheCardAndInTheDialog) {
    window.resize(800, 600);
    backend.reply(mp::kList, mp::listReply(R"([
      {"invoice_id":81,"invoice_number":"MAN-81","user_name":"Annemarie-Christina Johanna van der Westhuizen-Mthembu, guardian of Lwazi and Thandeka",
       "total_amount":"4850.00","purchase_type":"school_fees","created_at":"2026-05-31 14:30:00","status":"awaiting_payment"}])"));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    testutil::drainEvents();
    EXPECT_EQ(testutil::cutTexts(page).join("\n").toStdString(), "");
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    testutil::drainEvents();
    EXPECT_EQ(testutil::cutTexts(dialog).join("\n").toStdString(), "");
    EXPECT_LE(dialog->mapTo(&window, QPoint(dialog->width(), 0)).x(), window.width());
}

// Signed out, or another school chosen, while the list or a confirmation was out: the last school's
// payments were listed under the next session or school, where Confirm sent their invoice ids with
// the new school's id, and 'Payment confirmed for MAN-81' was told to whoever came next.
TEST_F(ManualPaymentsTest, AnswersForAnotherSessionOrSchoolAreNeitherListedNorTold) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    ManualPaymentsAdminPage *page = open();
    ASSERT_EQ(page->payments().size(), 2);
    // The confirmation is answered once another school is chosen.
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", Json{{"success", true}}}});
    backend.hold(mp::kConfirm);
    ManualPaymentConfirmDialog *dialog = startConfirm(page);
    ASSERT_TRUE(dialog);
    dialog->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kConfirm) == 1; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    backend.release(mp::kConfirm);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ManualPaymentConfirmDialog>() == nullptr; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(toastTexts().join("|").contains("Payment confirmed")) << toastTexts().join("|").toStdString();
    EXPECT_TRUE(page->payments().isEmpty());
    EXPECT_EQ(page->findChild<KButton *>("confirmReceived"), nullptr);
    EXPECT_NE(page->findChild<LoadFailedView *>("manualLoadFailed"), nullptr);

    // A list read at school 88 is answered once another session has signed in.
    backend.delay(mp::kList, 200);
    auto load = page->loadPayments();
    signIn(QStringLiteral("another-session"), QStringLiteral("88"));
    await(std::move(load));
    EXPECT_TRUE(page->payments().isEmpty());
    EXPECT_EQ(page->findChild<KButton *>("confirmReceived"), nullptr);

    // Read for the session and school now selected, the list is shown again.
    backend.delay(mp::kList, 0);
    await(page->loadPayments());
    EXPECT_EQ(page->payments().size(), 2);
    EXPECT_EQ(backend.last(mp::kList)->field("SID"), "88");
}

// A confirmation dialog left open while another school was chosen or another session signed in:
// its Confirm Payment sent the last school's invoice id under the new school. It now sends
// nothing there, and the dialog goes.
TEST_F(ManualPaymentsTest, ADialogOpenedForTheLastSchoolOrSessionConfirmsNothingAfterIt) {
    backend.reply(mp::kList, mp::listReply(mp::kTwo));
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", Json{{"success", true}}}});
    ManualPaymentsAdminPage *page = open();
    const QString changes[][2] = {{QString::fromLatin1(kToken), QStringLiteral("88")}, {QStringLiteral("another-session"), QStringLiteral("77")}};
    for (const auto &change : changes) {
        SCOPED_TRACE(change[1].toStdString());
        signIn();
        await(page->loadPayments());
        ASSERT_EQ(page->payments().size(), 2);
        ManualPaymentConfirmDialog *dialog = startConfirm(page);
        ASSERT_TRUE(dialog);
        signIn(change[0], change[1]);
        dialog->receiptField()->setText("REC-001234");
        dialog->confirmButton()->handleTap();
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<ManualPaymentConfirmDialog>() == nullptr; }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count(mp::kConfirm), 0);
        EXPECT_FALSE(toastTexts().join("|").contains("Payment confirmed")) << toastTexts().join("|").toStdString();
    }
}

// A school's payments were built a card each on every render (each reload, each confirmation
// opened or closed), holding the window for seconds at two thousand. A batch comes at once and the
// rest as the list is scrolled, in the list's order with "Showing" below them; Tab goes on from
// one batch to the next, and the keyboard on a card far down is back on it after a refresh and in
// the confirmed payment's place after a confirmation.
TEST_F(ManualPaymentsTest, ALongListComesABatchAtATimeAndKeepsTheKeyboard) {
    const int count = 300;
    const auto list = [](int skip) {
        Json rows = Json::array();
        for (int i = 1; i <= count; ++i)
            if (i != skip)
                rows.push_back(Json{{"invoice_id", i},
                                    {"invoice_number", "MAN-" + std::to_string(i)},
                                    {"user_name", "Payer " + std::to_string(i)},
                                    {"total_amount", 10},
                                    {"status", "awaiting_payment"}});
        return Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"payments", rows}, {"total", 500}}}}}};
    };
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    backend.reply(mp::kList, list(0));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    const auto cards = [&] { return page->findChildren<QWidget *>("paymentCard"); };
    EXPECT_GT(cards().size(), 0);
    EXPECT_LE(cards().size(), 40);
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; });
    ASSERT_EQ(cards().size(), count);
    QStringList expected;
    for (int i = 1; i <= count; ++i)
        expected << QStringLiteral("Payer %1").arg(i);
    EXPECT_EQ(mp::texts(page, "payerName"), expected);
    QLabel *showing = page->findChild<QLabel *>("showingLine");
    ASSERT_TRUE(showing);
    EXPECT_EQ(showing->text(), "Showing 300 of 500");
    ASSERT_TRUE(testutil::waitUntil([&] { return showing->isVisible() && cards().last()->isVisible(); }));
    EXPECT_GT(showing->mapTo(page, QPoint()).y(), cards().last()->mapTo(page, QPoint()).y());

    const auto confirmOf = [&](int invoice) -> QWidget * {
        for (QWidget *b : page->findChildren<QWidget *>("confirmReceived"))
            if (b->property(KeyboardKeeper::kKey).toString() == QString::number(invoice))
                return b;
        return nullptr;
    };
    const auto keyboardOn = [](int invoice) {
        QWidget *f = QApplication::focusWidget();
        return f && f->objectName() == "confirmReceived" && f->property(KeyboardKeeper::kKey).toString() == QString::number(invoice);
    };
    ASSERT_TRUE(testutil::giveKeyboard(confirmOf(40)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(keyboardOn(41));

    ASSERT_TRUE(testutil::giveKeyboard(confirmOf(281)));
    page->findChild<KButton *>("manualRefresh")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 2 && !page->isLoading() && keyboardOn(281); }));
    EXPECT_LT(cards().size(), count);

    // Confirmed from the keyboard, it leaves the list: its place's card takes the keyboard.
    backend.reply(mp::kConfirm, Json{{"success", true}, {"data", Json{{"success", true}}}});
    backend.reply(mp::kList, list(281));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ManualPaymentConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (dialog = KitModal::top<ManualPaymentConfirmDialog>()) != nullptr; }));
    dialog->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(mp::kList) == 3 && !page->isLoading() && keyboardOn(282); }));
    EXPECT_EQ(page->payments().size(), count - 1);
}

// With the list scrolled to payment 1,901 of 2,000, every render (a refresh, the confirmation
// dialog opened or closed) built all 1,920 cards listed at once: the window stood still each time.
// The window's thread now keeps turning, and the keyboard and the view stay on that payment.
TEST_F(ManualPaymentsTest, ARenderDeepInALongListKeepsTheWindowTurning) {
    const int count = 2000, row = 1900;
    Json rows = Json::array();
    for (int i = 1; i <= count; ++i)
        rows.push_back(Json{{"invoice_id", i}, {"user_name", "Payer " + std::to_string(i)}, {"total_amount", 10}, {"status", "awaiting_payment"}});
    backend.reply(mp::kList, Json{{"success", true}, {"data", Json{{"success", true}, {"data", Json{{"payments", rows}}}}}});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ManualPaymentsAdminPage *page = open();
    ASSERT_TRUE(page);
    const auto confirmOf = [&](int invoice) -> QWidget * {
        for (QWidget *b : page->findChildren<QWidget *>("confirmReceived"))
            if (b->property(KeyboardKeeper::kKey).toString() == QString::number(invoice))
                return b;
        return nullptr;
    };
    QScrollArea *scroll = testutil::scrollAreaOf(confirmOf(1));
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return confirmOf(row + 2) != nullptr; }));
    ASSERT_TRUE(testutil::giveKeyboard(confirmOf(row + 1)));
    ASSERT_TRUE(testutil::waitUntil([&] {
        scroll->ensureWidgetVisible(confirmOf(row + 1));
        const int y = confirmOf(row + 1)->mapTo(scroll->viewport(), QPoint()).y();
        return y >= 0 && y < scroll->viewport()->height();
    }));
    const auto cardOf = [&](int invoice) {
        QWidget *w = confirmOf(invoice);
        while (w && w->objectName() != "paymentCard")
            w = w->parentWidget();
        return w;
    };
    ASSERT_TRUE(cardOf(row + 1));
    const int place = cardOf(row + 1)->mapTo(scroll->viewport(), QPoint()).y();

    struct Step {
        const char *what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    const Step steps[] = {
        {"refresh", [&] { page->findChild<KButton *>("manualRefresh")->handleTap(); },
         [&] { return backend.count(mp::kList) == 2 && !page->isLoading(); }},
        {"confirmation opened", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); },
         [&] { return KitModal::top<ManualPaymentConfirmDialog>() != nullptr; }},
        {"confirmation cancelled",
         [&] { KitModal::top<ManualPaymentConfirmDialog>()->findChild<KButton *>("manualConfirmCancel")->handleTap(); },
         [&] { return KitModal::top<ManualPaymentConfirmDialog>() == nullptr; }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        testutil::TurnWatch turn;
        turn.start();
        ASSERT_TRUE(testutil::waitUntil(step.done, testutil::scaledWaitMs(30000)));
        testutil::drainEvents();
        turn.stop();
        // The bound, on the thread's own time (Debug, 2,000 records), is for a build of the whole
        // list; the count of built cards below tells it exactly.
        EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1000)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    }
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == confirmOf(row + 1); }));
    EXPECT_EQ(cardOf(row + 1)->mapTo(scroll->viewport(), QPoint()).y(), place) << "the payment is where it was on the screen";
    EXPECT_LT(page->findChildren<QWidget *>("paymentCard").size(), 400) << "not every card above it was built";
}


// The pending manual payments still open once another school has been entered (a full switch, its
// steps run) kept the last school's payments when they were read before it, and with the read
// still out then (dropped as the last school's) it said they could not be loaded, and read nothing
// again. The page reads the school entered: school 501 has one payment awaiting, 502 two.
TEST_F(ManualPaymentsTest, PaymentsOpenOverASchoolSwitchAreTheNextSchools) {
    using testutil::SchoolAnswers;
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, mp::kList, [](int n) {
        const Json payments = SchoolAnswers::rows([](int i) {
            return Json{{"invoice_id", 80 + i}, {"user_name", "Thandi"}, {"total_amount", "350.5"}, {"purchase_type", "school_fees"},
                        {"status", "awaiting_payment"}};
        })(n);
        return Json{{"success", true}, {"data", Json{{"payments", payments}, {"total", n}}}};
    });
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"manual payments", mp::kList, [] { return new ManualPaymentsAdminPage(); },
         [](QWidget *p) { return QString::number(static_cast<ManualPaymentsAdminPage *>(p)->payments().size()) + " rows"; }, "1 rows",
         "2 rows"},
    });
}
