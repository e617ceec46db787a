// The parent's invoice payments: the invoice record read from a recorded reply and written back,
// its strictness and ageing against the test clock; the page request per filter combination and
// the controller's paging state through good and bad replies; the payment order (demo guard, the
// Ozow signed page, the card-gateway fallback) and the confirmation's figures.
#include <QDate>
#include <QTime>
#include <functional>

#include "controllers/channels/channel_controller.h"
#include "controllers/devtools/demo_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/payments/payment_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "golden.h"
#include "models/payments/payment_invoice_model.h"
#include "models/record_fields.h"
#include "payments_fixture.h"
#include "services/fees/fees_exception.h"
#include "services/payments/payment_service.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/payment_polling_dialog.h"

namespace invoice_payments_test {
// Each path is the key under which the tests script `backend` replies, hold them back and count
// requests, so it must match the action the service calls. `kCreds` is given no reply here: it
// appears only in counts that must be zero.
const char *kInvoices = "services/payments/getInvoices.php";
const char *kProcess = "services/payments/processPayment.php";
const char *kTx = "services/payments/createTransaction.php";
const char *kCreds = "services/payments/getOzowCredentials.php";
// Compared whole with the `paymentUrl` of the card-gateway fallback, so it must stay identical to
// the `payment_url` scripted in that test. Its `m1` value is also the text that test looks for in
// the console.
const char *kPayNowAddress = "https://paynow.example.test/site/paynow.aspx?m1=SERVICEKEY-9&p2=INV-501";

Json parse(const char *text) { return parseJson(QByteArray(text)); }

// A valid invoice with one key replaced (or removed when `value` is null and `remove` is set).
Json invoiceWith(const char *key, const Json &value, bool remove = false) {
    // The base record reads without error as it stands, so when a case fails the cause is the one
    // key that was changed.
    Json j = parse(R"({"invoice_id":1,"school_id":77,"user_id":31,"invoice_number":"INV-1","total_amount":100,
                      "status":"PENDING","due_date":"2025-03-05","issue_date":"2025-02-05",
                      "created_at":"2025-02-05","updated_at":"2025-02-05"})");
    // `remove` alone chooses the branch, and `value` is then ignored. An absent key and a key
    // holding null are different cases: `{"status", Json(), false}` leaves `status` present as
    // null, while `{"user_id", Json(), true}` takes the key out.
    if (remove)
        j.erase(key);
    else
        j[key] = value;
    return j;
}

// Builds a whole successful reply. Ids continue from page to page in steps of ten whatever `count`
// is: page 2 with ten invoices holds ids 11 to 20, numbered INV-11 to INV-20, so a test can tell
// from the first id which page it was given.
Json page(int current, int pages, int records, int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        Json inv = invoiceWith("invoice_id", (current - 1) * 10 + i + 1);
        inv["invoice_number"] = QStringLiteral("INV-%1").arg((current - 1) * 10 + i + 1);
        list.push_back(inv);
    }
    Json data = Json::object();
    data["invoices"] = list;
    // These figures are reported as passed in and not derived from the list, so a test can claim
    // 400 records while sending ten.
    data["pagination"] = Json{{"current_page", current}, {"total_pages", pages}, {"total_records", records}};
    return Json{{"success", true}, {"data", data}};
}
// A payment page step that fails with `error`.
QCoro::Task<Json> failingDialog(std::shared_ptr<std::exception> error) {
    // Throwing through the base pointer would lose the type, so a `FeesException` is found by cast
    // and thrown as itself. Other errors become a `runtime_error` carrying the same text.
    if (auto *fees = dynamic_cast<FeesException *>(error.get()))
        throw *fees;
    throw std::runtime_error(error->what());
    // Never reached, but its `co_return` makes this function a coroutine. The exception is
    // therefore kept in the task and comes out where the task is awaited, as from a real dialog,
    // and not at the call.
    co_return Json();
}
} // namespace invoice_payments_test

namespace ip = invoice_payments_test;

class InvoicePaymentsTest : public PaymentsTest {
protected:
    // The user has to be stored before a test fetches or pays, because the controller reports
    // "User ID not found" without `USER_MODEL`. The ID "31" is the `user_id` the requests are
    // later checked for.
    void SetUp() override {
        PaymentsTest::SetUp();
        Di::putPermanent<UserController>();
        KvStore::instance().setString("USER_MODEL", R"({"ID":"31","Name":"Pat","Email":"pat@ex.test"})");
        controller = &Di::put<PaymentController>();
        // The dialog in force is kept before it is replaced: `TearDown` puts it back, and one test
        // needs it to run the real dialog.
        screenDialog = PaymentService::ozowDialog();
        PaymentService::setOzowDialog([this](QObject *, Json data) { return fakeDialog(std::move(data)); });
    }
    // The replacement dialog captures this fixture and the setting is static, so it must be undone
    // before the fixture is destroyed. The clock is reset for the same reason: a manual time would
    // carry over into later tests.
    void TearDown() override {
        PaymentService::setOzowDialog(screenDialog);
        Clock::reset();
        PaymentsTest::TearDown();
    }
    // Answers "paid" at once without any window and keeps what it was given. An empty `dialogData`
    // therefore proves that the payment page was not opened, and its size tells how many payments
    // reached the dialog.
    QCoro::Task<Json> fakeDialog(Json data) {
        dialogData << data;
        Json out = Json::object();
        out["success"] = true;
        out["status"] = "paid";
        co_return out;
    }
    // Noon by default, half a day from either midnight: an invoice due on 2026-05-02 is 30.5 days
    // old at noon on 2026-06-01 and counts as 30 whole days.
    static void setNow(QDate d, QTime t = QTime(12, 0)) { Clock::setManual(QDateTime(d, t, Qt::LocalTime)); }

    // The object belongs to `Di`. A test that calls `Di::remove<PaymentController>()` must assign
    // this again before using it, as the old pointer is then dead.
    PaymentController *controller = nullptr;
    PaymentService::OzowDialog screenDialog;
    // Grows with every payment inside one test; googletest makes a new fixture for each test, so
    // it starts empty.
    QList<Json> dialogData;
};

TEST_F(InvoicePaymentsTest, RecordsReadFromTheRecordedReplyAndWriteBackInOrder) {
    const Json reply = testutil::readFixture(QStringLiteral("payments/get_invoices.json"));
    const auto list = readList<PaymentInvoiceModel>(reply["data"]["invoices"], QStringLiteral("test"), OnBadItem::Fail);
    // The records are written back and compared with the stored file, so a field lost or changed
    // in either direction shows up here even if no line below names it.
    EXPECT_TRUE(testutil::goldenCompare("payments/get_invoices.expected.json", writeList(list)));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].totalAmount, Money::fromRand(1500));
    // The second record covers the optional fields: its id stays unset and does not become 0, and
    // its notes are a null string, which QString tells apart from an empty one.
    EXPECT_FALSE(list[1].invoiceId.has_value());
    EXPECT_TRUE(list[1].notes.isNull());
}

TEST_F(InvoicePaymentsTest, StrictReadingFailsTheRecord) {
    struct Case {
        const char *key;
        Json value;
        bool remove;
        bool reads;
    };
    // Types are not converted, with one exception: `total_amount` may be plain decimal text, so
    // "1500.00" reads while "R 1,500.00", "abc" and `true` do not. `invoice_id` may be absent but
    // not text, and one bad entry inside `items` fails the whole invoice.
    const Case cases[] = {
        {"school_id", "12", false, false},        {"user_id", Json(), true, false},
        {"invoice_number", 12, false, false},     {"status", Json(), false, false},
        {"total_amount", "abc", false, false},    {"total_amount", "R 1,500.00", false, false},
        {"total_amount", true, false, false},     {"total_amount", "1500.00", false, true},
        {"invoice_id", "1", false, false},        {"invoice_id", Json(), true, true},
        {"notes", 5, false, false},               {"items", "[]", false, false},
        {"items", ip::parse(R"([{"invoice_id":1}])"), false, false},
    };
    for (const Case &c : cases) {
        const Json j = ip::invoiceWith(c.key, c.value, c.remove);
        bool reads = true;
        // Only `RecordError` counts as a refusal. Any other exception leaves the test body and
        // fails the test, so a bad record must be reported by that type.
        try {
            PaymentInvoiceModel::fromJson(j);
        } catch (const RecordError &) {
            reads = false;
        }
        EXPECT_EQ(reads, c.reads) << c.key << " " << c.value.dump();
    }
    // Only the number 1 is recurring.
    for (const auto &[value, recurring] : std::vector<std::pair<Json, bool>>{{1, true}, {1.0, true}, {true, false}, {"1", false}, {0, false}})
        EXPECT_EQ(PaymentInvoiceModel::fromJson(ip::invoiceWith("is_recurring", value)).isRecurring, recurring) << value.dump();
}

TEST_F(InvoicePaymentsTest, AgeingAgainstTheTestClock) {
    setNow(QDate(2026, 6, 1));
    struct Case {
        int daysAgo;
        const char *status;
        // Needed for due dates that no number of days can express, such as text that is no date.
        const char *due; // overrides daysAgo when set
        qint64 days;
        const char *label;
        const char *colour;
    };
    // The rows sit on both sides of each limit: 30 days is still #FFC107 and 31 is #FF9800, 60 is
    // still #FF9800 and 61 is #F44336. Paid and cancelled invoices never age, whatever the letter
    // case; a future due date gives 0 and not a negative count, and an unreadable one gives 0 too.
    const Case cases[] = {
        {365, "PAID", nullptr, 0, "Current", "#4CAF50"},      {365, "cancelled", nullptr, 0, "Current", "#4CAF50"},
        {0, "PENDING", nullptr, 0, "Current", "#4CAF50"},     {1, "PENDING", nullptr, 1, "1 day overdue", "#FFC107"},
        {30, "OVERDUE", nullptr, 30, "30 days overdue", "#FFC107"}, {31, "PENDING", nullptr, 31, "31 days overdue", "#FF9800"},
        {60, "pending", nullptr, 60, "60 days overdue", "#FF9800"}, {61, "PENDING", nullptr, 61, "61 days overdue", "#F44336"},
        {-5, "PENDING", nullptr, 0, "Current", "#4CAF50"},    {0, "PENDING", "next week", 0, "Current", "#4CAF50"},
    };
    for (const Case &c : cases) {
        PaymentInvoiceModel inv;
        inv.status = QString::fromLatin1(c.status);
        // Counted back from the same day the clock is set to, so 31 gives 2026-05-01 and -5 gives
        // 2026-06-06. Changing the date in `setNow` means changing it here as well.
        inv.dueDate = c.due ? QString::fromLatin1(c.due) : QDate(2026, 6, 1).addDays(-c.daysAgo).toString(Qt::ISODate);
        EXPECT_EQ(inv.getDaysOverdue(), c.days) << c.daysAgo << c.status;
        EXPECT_EQ(inv.getAgingDisplay(), QString::fromLatin1(c.label)) << c.daysAgo;
        EXPECT_EQ(inv.getAgingColorHex(), QString::fromLatin1(c.colour)) << c.daysAgo;
    }
    // Whole days: one second short of 31 days is still 30.
    setNow(QDate(2026, 6, 1), QTime(0, 0));
    PaymentInvoiceModel inv;
    inv.status = QStringLiteral("PENDING");
    // The time in the text has to count: from 00:00:01 on 1 May to 00:00:00 on 1 June is one
    // second less than 31 days. Dropping the time would give 31, and failing to read the text
    // would give 0.
    inv.dueDate = QStringLiteral("2026-05-01 00:00:01");
    EXPECT_EQ(inv.getDaysOverdue(), 30);
}

// A reply of 5,000 invoices was built into records on the window's thread once it was read,
// holding the window for as long as building them takes. They are built on the worker, in the order
// sent, the repeated one dropped; a bad invoice still fails the page.
TEST_F(InvoicePaymentsTest, ALongInvoiceListIsBuiltOffTheWindowsThread) {
    constexpr int count = 5000;
    Json invoices = Json::array();
    for (int i = 0; i < count; ++i) {
        Json invoice = ip::invoiceWith("invoice_id", i + 1);
        invoice["invoice_number"] = "INV-" + std::to_string(i + 1);
        invoices.push_back(invoice);
    }
    // The reply now carries 5,001 entries, the last a copy of the first. The list must come back
    // with 5,000 and end with id 5000; had the copy been kept, the last id would be 1.
    invoices.push_back(invoices[0]);
    backend.reply(ip::kInvoices, Json{{"success", true}, {"data", Json{{"invoices", invoices}}}});
    // The counter belongs to the thread and runs on across tests, so only the difference over this
    // call means anything.
    const quint64 builtBefore = record_rules::builtOnThisThread();
    const InvoicePageResult r = await(PaymentService::getInvoices(31, 1, 77));
    EXPECT_EQ(record_rules::builtOnThisThread() - builtBefore, 0u) << "invoices were built on the window's thread";
    ASSERT_TRUE(r.success) << r.message.toStdString();
    ASSERT_EQ(r.invoices.size(), count);
    EXPECT_EQ(r.invoices.first().invoiceId, 1);
    EXPECT_EQ(r.invoices.last().invoiceId, count);
    // Index 41 holds the 42nd invoice only if the order sent was kept while the list was built on
    // another thread.
    EXPECT_EQ(r.invoices.at(41).invoiceNumber, "INV-42");
    // The reply has no "pagination", so the total is worked out from the list, after the repeated
    // invoice was dropped: 5,000 and not 5,001.
    EXPECT_EQ(r.pagination["total_records"], count);

    // One id of the wrong kind deep in the list is enough: the result carries no invoices at all,
    // not the 3,210 good ones before it.
    invoices[3210]["invoice_id"] = Json::array();
    backend.reply(ip::kInvoices, Json{{"success", true}, {"data", Json{{"invoices", invoices}}}});
    const InvoicePageResult bad = await(PaymentService::getInvoices(31, 1, 77));
    EXPECT_FALSE(bad.success);
    EXPECT_TRUE(bad.invoices.isEmpty());
    EXPECT_EQ(bad.message, "Error parsing response: the invoices could not be read. Please try again.");
}

TEST_F(InvoicePaymentsTest, PageRequestSendsEachFilterOnlyWhenGiven) {
    // One scripted reply serves all the cases below; only the fields sent are of interest, so the
    // page is empty.
    backend.reply(ip::kInvoices, ip::page(1, 1, 0, 0));
    struct Case {
        InvoiceFilters filters;
        int page;
        QStringList present;
    };
    // The page number varies along with the filters, to show that it is sent as asked and does not
    // fall back to 1 when a filter is set.
    const Case cases[] = {
        {{}, 1, {}},
        {{QStringLiteral("PAID"), std::nullopt, std::nullopt}, 1, {"status"}},
        {{std::nullopt, QStringLiteral("2025-01-01"), std::nullopt}, 3, {"start_date"}},
        {{QStringLiteral("OVERDUE"), QStringLiteral("2025-01-01"), QStringLiteral("2025-02-28")}, 2, {"status", "start_date", "end_date"}},
    };
    for (const Case &c : cases) {
        // Called on the service itself, so the user, page and school are the arguments given here
        // and not the controller's state.
        const InvoicePageResult r = await(PaymentService::getInvoices(31, c.page, 77, c.filters));
        ASSERT_TRUE(r.success) << r.message.toStdString();
        const auto req = backend.last(ip::kInvoices);
        ASSERT_TRUE(req);
        EXPECT_EQ(req->field("user_id"), "31");
        EXPECT_EQ(req->field("page"), QString::number(c.page));
        // No caller passes a page size: ten is the service's own figure.
        EXPECT_EQ(req->field("limit"), "10");
        EXPECT_EQ(req->field("school_id"), "77");
        for (const char *key : {"status", "start_date", "end_date"})
            EXPECT_EQ(req->hasField(key), c.present.contains(key)) << key;
        if (c.filters.status) {
            EXPECT_EQ(req->field("status"), *c.filters.status);
        }
        if (c.filters.endDate) {
            EXPECT_EQ(req->field("end_date"), *c.filters.endDate);
        }
    }
}

TEST_F(InvoicePaymentsTest, ControllerPagesAndKeepsThePreviousPageOnEveryBadReply) {
    // A good page whose figures differ from the defaults (page 2, 40 pages, 400 records). The bad
    // replies below must leave exactly these, so a reset to 1, 1 and 0 would be noticed as well.
    backend.reply(ip::kInvoices, ip::page(2, 40, 400, 10));
    await(controller->fetchInvoices(2));
    ASSERT_EQ(controller->error.get(), "");
    EXPECT_EQ(controller->invoices.get().size(), 10);
    EXPECT_EQ(controller->currentPage.get(), 2);
    EXPECT_EQ(controller->totalPages.get(), 40);
    EXPECT_EQ(controller->totalRecords.get(), 400);
    EXPECT_FALSE(controller->isLoading.get());

    struct Case {
        int status;
        QByteArray body;
        // The start of the expected message. The empty text for the 500 reply matches any message,
        // so for that case only the check that some error is set has force.
        const char *errorStart;
    };
    // The opening words depend on where the reading stops. An unreadable invoice or a container of
    // the wrong shape gives "Error parsing response", while a bad number inside an otherwise
    // well-formed "pagination" gives "Error fetching invoices". The large page number is
    // 4294967296 + 2, so cutting it to 32 bits would yield a believable 2.
    const Case cases[] = {
        // What failed in the reading ("pagination", a field's kind) is for the console: the payer reads words.
        {200, R"({"success":true,"data":{"invoices":[],"pagination":{"current_page":"3","total_pages":40,"total_records":400}}})",
         "Error fetching invoices: the invoices could not be read. Please try again."},
        {200, R"({"success":true,"data":{"invoices":[{"invoice_id":1,"school_id":"12"}]}})",
         "Error parsing response: the invoices could not be read. Please try again."},
        {200, R"({"success":true,"data":{"invoices":[],"pagination":[1,2]}})", "Error parsing response: the invoices could not be read. Please try again."},
        // Past int's range: not page 2 of 40 by its low bits.
        {200, R"({"success":true,"data":{"invoices":[],"pagination":{"current_page":4294967298,"total_pages":40,"total_records":400}}})",
         "Error fetching invoices: the invoices could not be read. Please try again."},
        {200, R"({"success":true,"data":[1,2]})", "Error parsing response: the invoices could not be read. Please try again."},
        {200, R"({"success":false,"desc":"No access"})", "No access"},
        {500, "boom", ""},
    };
    for (const Case &c : cases) {
        backend.replyRaw(ip::kInvoices, c.status, c.body);
        // Page 3 is asked for while page 2 is shown, so a controller that took over the page
        // number before the reply was read would be caught by the `currentPage` check.
        await(controller->fetchInvoices(3));
        EXPECT_TRUE(controller->error.get().startsWith(QString::fromUtf8(c.errorStart))) << controller->error.get().toStdString();
        // These messages are compared whole, so that no technical detail can be added after the
        // fixed wording.
        if (QByteArray(c.errorStart).startsWith("Error ")) {
            EXPECT_EQ(controller->error.get(), QString::fromUtf8(c.errorStart));
        }
        EXPECT_FALSE(controller->error.get().isEmpty()) << c.body.toStdString();
        EXPECT_EQ(controller->invoices.get().size(), 10) << c.body.toStdString();
        EXPECT_EQ(controller->currentPage.get(), 2) << c.body.toStdString();
        EXPECT_EQ(controller->totalRecords.get(), 400);
        EXPECT_FALSE(controller->isLoading.get());
    }
    // The detail withheld from the payer must still reach the console, or a bad reply could not be
    // traced.
    EXPECT_TRUE(consoleHas("is not a whole number"));

    // Without "pagination": one page of what came; "invoices" absent: none.
    backend.reply(ip::kInvoices, Json{{"success", true}, {"data", Json{{"invoices", ip::page(1, 1, 3, 3)["data"]["invoices"]}}}});
    // The three invoices arrive without paging figures, so page 1 of 1 with 3 records is derived
    // from the list itself. The error left by the last bad reply must be cleared too.
    await(controller->fetchInvoices());
    EXPECT_EQ(controller->error.get(), "");
    EXPECT_EQ(controller->invoices.get().size(), 3);
    EXPECT_EQ(controller->currentPage.get(), 1);
    EXPECT_EQ(controller->totalPages.get(), 1);
    EXPECT_EQ(controller->totalRecords.get(), 3);
    // An absent list is a valid empty result and not an error, so here the three invoices shown
    // before do go away, unlike after a bad reply.
    backend.reply(ip::kInvoices, ip::parse(R"({"success":true,"data":{}})"));
    await(controller->fetchInvoices());
    EXPECT_EQ(controller->error.get(), "");
    EXPECT_TRUE(controller->invoices.get().isEmpty());
}

TEST_F(InvoicePaymentsTest, OnlyTheNewestFiltersReplyChangesTheInvoicesAndEndsTheLoading) {
    // The opening load is answered after the status chosen meanwhile: the status's page stays.
    backend.replySequence(ip::kInvoices, {StandInReply::json(ip::page(1, 40, 400, 10)), StandInReply::json(ip::page(1, 1, 2, 2))});
    // The condition holds back only the request without a status, so the filtered one sent later
    // can be answered first.
    backend.hold(ip::kInvoices, [](const StandInRequest &r) { return !r.hasField("status"); }); // the opening load's answer
    auto first = controller->fetchInvoices();
    // Replies are handed out in order of arrival. The second fetch may only start once the first
    // request is in, or the two pages could change places.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ip::kInvoices) == 1; }));
    await(controller->fetchInvoices(1, InvoiceFilters{QStringLiteral("paid"), std::nullopt, std::nullopt}));
    backend.release(ip::kInvoices);
    await(std::move(first));
    // Two invoices and not ten: the opening page arrived last but belongs to filters that are no
    // longer chosen.
    EXPECT_EQ(controller->invoices.get().size(), 2);
    EXPECT_EQ(controller->totalPages.get(), 1);
    EXPECT_EQ(controller->totalRecords.get(), 2);
    EXPECT_FALSE(controller->isLoading.get());

    // An older date answered while the newer one is still out neither shows nor ends the loading.
    backend.replySequence(ip::kInvoices, {StandInReply::json(ip::page(1, 3, 30, 10)), StandInReply::json(ip::page(1, 5, 50, 10))});
    backend.hold(ip::kInvoices); // both; the older let go once the newer is out
    auto before = controller->fetchInvoices(1, InvoiceFilters{std::nullopt, QStringLiteral("2026-01-01"), std::nullopt});
    // The count runs over the whole test: two requests were made above, so this one is the third
    // and the next the fourth.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ip::kInvoices) == 3; }));
    auto after = controller->fetchInvoices(1, InvoiceFilters{std::nullopt, QStringLiteral("2026-02-01"), std::nullopt});
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ip::kInvoices) == 4; }));
    backend.releaseFirst(ip::kInvoices);
    await(std::move(before));
    // The older reply has been dealt with, but the newer request is still out. Ending the loading
    // here would show the old list as if it were the answer, so the flag stays set and the total
    // stays at the earlier 2.
    EXPECT_TRUE(controller->isLoading.get());
    EXPECT_EQ(controller->totalRecords.get(), 2);
    backend.release(ip::kInvoices);
    await(std::move(after));
    EXPECT_EQ(controller->totalRecords.get(), 50);
    EXPECT_FALSE(controller->isLoading.get());
}

TEST_F(InvoicePaymentsTest, SignOutForgetsTheInvoicesAndALateReplyChangesNothing) {
    auto &users = Di::find<UserController>();
    backend.reply(ip::kInvoices, ip::page(2, 3, 30, 10));
    // Page 2 of 3 is loaded first, so that the return to page 1 of 1 with 0 records after signing
    // out is a visible change.
    await(controller->fetchInvoices(2));
    ASSERT_EQ(controller->invoices.get().size(), 10);
    backend.replySequence(ip::kInvoices, {StandInReply::json(ip::page(1, 3, 30, 10))});
    backend.hold(ip::kInvoices); // answered only once the user has signed out
    auto loading = controller->fetchInvoices();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ip::kInvoices) == 2; }));
    users.clearLoginData();
    // Checked before the held reply is released: signing out must clear the list and end the
    // loading by itself, without waiting for the request still out.
    EXPECT_TRUE(controller->invoices.get().isEmpty());
    EXPECT_FALSE(controller->isLoading.get());
    backend.release(ip::kInvoices);
    await(std::move(loading));
    // The same checks again after the release, because a late reply could bring the previous
    // user's invoices back.
    EXPECT_TRUE(controller->invoices.get().isEmpty());
    EXPECT_EQ(controller->currentPage.get(), 1);
    EXPECT_EQ(controller->totalPages.get(), 1);
    EXPECT_EQ(controller->totalRecords.get(), 0);
    EXPECT_FALSE(controller->isLoading.get());
}

TEST_F(InvoicePaymentsTest, AnotherSchoolForgetsTheInvoicesAndALateReplyChangesNothing) {
    // The controller made once a school is selected, as the dashboard finds it.
    Di::remove<PaymentController>();
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "77"}, {"Role", "Parent"}}));
    controller = &Di::put<PaymentController>();
    backend.reply(ip::kInvoices, ip::page(2, 3, 30, 10));
    await(controller->fetchInvoices(2));
    ASSERT_EQ(controller->invoices.get().size(), 10);
    backend.replySequence(ip::kInvoices, {StandInReply::json(ip::page(1, 3, 30, 10))});
    backend.hold(ip::kInvoices); // answered only once another school is selected
    auto loading = controller->fetchInvoices();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ip::kInvoices) == 2; }));
    EXPECT_EQ(backend.last(ip::kInvoices)->field("school_id"), "77");
    // Selecting the school is the only action taken: the controller must notice the change itself,
    // as no method of it is called before the list is checked.
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "88"}, {"Role", "Parent"}}));
    EXPECT_TRUE(controller->invoices.get().isEmpty());
    EXPECT_FALSE(controller->isLoading.get());
    backend.release(ip::kInvoices);
    await(std::move(loading));
    EXPECT_TRUE(controller->invoices.get().isEmpty()) << "school 77's page is not school 88's";
    EXPECT_EQ(controller->totalPages.get(), 1);
    EXPECT_EQ(controller->totalRecords.get(), 0);
}

TEST_F(InvoicePaymentsTest, APaymentFailingAfterASchoolSwitchOrSignOutLeavesTheNewListAlone) {
    Di::remove<PaymentController>();
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "77"}, {"Role", "Parent"}}));
    controller = &Di::put<PaymentController>();
    // Ozow refuses, which sends the payment on to the card gateway. That second request is the one
    // held and declined below.
    backend.reply(ip::kTx, ip::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.reply(ip::kProcess, ip::parse(R"({"success":false,"desc":"Declined"})"));
    // The order matters: signing out comes last, because without a user `processPayment` sends
    // nothing and the wait for the request would run out.
    const std::function<void()> leave[] = {
        [&] { channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "88"}, {"Role", "Parent"}})); },
        [&] { Di::find<UserController>().clearLoginData(); },
    };
    for (const auto &change : leave) {
        backend.hold(ip::kProcess); // declined only once the school or user has changed
        // Requests add up over both rounds, so the new one is recognised against the count taken
        // just before paying.
        const int sent = backend.count(ip::kProcess);
        auto paying = controller->processPayment(nullptr, 501, Money::fromRand(150));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ip::kProcess) == sent + 1; }));
        change();
        backend.release(ip::kProcess);
        Json r = await(std::move(paying));
        EXPECT_EQ(r["message"], "Declined"); // the caller still hears how it ended
        EXPECT_EQ(controller->paymentError.get(), "") << "the previous school's or user's payment error is not this list's";
        EXPECT_FALSE(controller->isProcessing.get());
    }
}

TEST_F(InvoicePaymentsTest, FourHundredInvoicesArePagedTenAtATime) {
    // The answer is built from the page and limit in the request. A controller that asked for the
    // wrong page would get the wrong ids back, which a fixed reply could not show.
    backend.replyWith(ip::kInvoices, [](const StandInRequest &r) {
        const int asked = r.field("page").toInt();
        return StandInReply::json(ip::page(asked, 40, 400, r.field("limit").toInt()));
    });
    // Goes to the last page and then back to 7, so the pages are not simply visited in rising
    // order.
    for (int p : {1, 2, 40, 7}) {
        await(controller->fetchInvoices(p));
        ASSERT_EQ(controller->error.get(), "");
        EXPECT_EQ(controller->invoices.get().size(), 10);
        // The first id proves which page is held: page 7 starts at 61 and page 40 at 391. Each
        // page replaces the one before, so the size stays at ten.
        EXPECT_EQ(controller->invoices.get().first().invoiceId, qint64((p - 1) * 10 + 1));
        EXPECT_EQ(controller->currentPage.get(), p);
        EXPECT_EQ(controller->totalPages.get(), 40);
    }
}

TEST_F(InvoicePaymentsTest, NoSignedInUserIsReported) {
    KvStore::instance().remove("USER_MODEL");
    await(controller->fetchInvoices());
    EXPECT_EQ(controller->error.get(), "User ID not found");
    // The user is looked for before anything is sent, both here and in the payment below, which
    // returns the same message to its caller.
    EXPECT_EQ(backend.count(ip::kInvoices), 0);
    const Json r = await(controller->processPayment(nullptr, 5, Money::fromRand(10)));
    EXPECT_EQ(r, ip::parse(R"({"success":false,"message":"User ID not found"})"));
}

TEST_F(InvoicePaymentsTest, DemoModeSimulatesThePaymentAndSendsNothing) {
    // The demo check has to come before the Ozow step: the list of requests must be empty as a
    // whole, not just free of payments.
    Di::putPermanent<DemoController>().isDemoMode.set(true);
    const Json r = await(controller->processPayment(nullptr, 5, Money::fromRand(10)));
    EXPECT_EQ(r, ip::parse(R"({"success":true,"demo_mode":true})"));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(toastTexts().contains("Demo Mode: Payments are disabled in demo mode. This is simulated data only."));
}

// A transaction reply that names no invoice: the status is checked under the invoice's own
// number, not the transaction's reference (which is no invoice, so the payment never confirmed).
TEST_F(InvoicePaymentsTest, TheStatusIsCheckedUnderTheInvoicesOwnNumber) {
    backend.reply(ip::kTx, ip::parse(R"({"success":true,"data":{"transaction_id":42,"payment_url":"https://pay.ozow.example.test/s?x=1"}})"));
    await(controller->processPayment(nullptr, 501, Money::fromCents(150050), QStringLiteral("INV-2026-501")));
    ASSERT_EQ(dialogData.size(), 1);
    EXPECT_EQ(dialogData[0]["invoice_number"], "INV-2026-501");
    // Without one given, the reference stays, as before.
    await(controller->processPayment(nullptr, 501, Money::fromCents(150050)));
    // The second entry belongs to the second payment, which passed no invoice number.
    ASSERT_EQ(dialogData.size(), 2);
    EXPECT_EQ(dialogData[1]["invoice_number"], dialogData[1]["transaction_reference"]);
}

TEST_F(InvoicePaymentsTest, OzowSignedPageGoesToTheDialog) {
    backend.reply(ip::kTx, ip::parse(R"({"success":true,"data":{"transaction_id":42,"invoice_number":"INV-501","payment_url":"https://pay.ozow.example.test/s?x=1"}})"));
    const Json r = await(controller->processPayment(nullptr, 501, Money::fromCents(150050)));
    // What the dialog returned is handed on unchanged, with nothing added by the service or the
    // controller.
    EXPECT_EQ(r, ip::parse(R"({"success":true,"status":"paid"})"));
    ASSERT_EQ(dialogData.size(), 1);
    EXPECT_EQ(dialogData[0]["invoice_number"], "INV-501");
    const auto tx = backend.last(ip::kTx);
    // 150050 cents go out as rand without a trailing zero, "1500.5". Whole rand keep one decimal:
    // the card-gateway test expects "150.0".
    EXPECT_EQ(tx->field("amount"), "1500.5");
    EXPECT_EQ(tx->field("payment_type"), "INVOICE");
    // The reference is built from the invoice id 501, not from the number "INV-501", and goes on
    // after the hyphen.
    EXPECT_TRUE(tx->field("transaction_reference").startsWith("INV501-"));
    EXPECT_EQ(backend.count(ip::kProcess), 0);
    EXPECT_EQ(backend.count(ip::kCreds), 0);
    // The signed page address must not be written to the console.
    EXPECT_FALSE(consoleHas("pay.ozow.example.test"));
}

// A payment that failed on the way says the lead and the reason once: its "error" and message read
// "Card declined", not "Exception: Card declined" ("Error processing payment: Exception: …").
TEST_F(InvoicePaymentsTest, APaymentThatFailsOnTheWaySaysItsReasonOnce) {
    backend.reply(ip::kTx, ip::parse(R"({"success":true,"data":{"transaction_id":42,"invoice_number":"INV-501","payment_url":"https://pay.ozow.example.test/s?x=1"}})"));
    // The second error carries two lead-ins, "Exception: Error: ", and both must be taken off to
    // leave "Payment page closed".
    const struct {
        std::shared_ptr<std::exception> error;
        const char *reason;
    } cases[] = {{std::make_shared<FeesException>(QStringLiteral("Card declined")), "Card declined"},
                 {std::make_shared<std::runtime_error>("Exception: Error: Payment page closed"), "Payment page closed"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // A copy of the shared pointer for the lambda to hold. `failingDialog` takes it by value
        // as well, so the error lives as long as the coroutine that throws it.
        const auto error = c.error;
        PaymentService::setOzowDialog([error](QObject *, Json) { return ip::failingDialog(error); });
        // Tried on the service first, for the reply it returns, and then through the controller,
        // for the error text it shows.
        const Json r = await(PaymentService::processPayment(nullptr, 501, QStringLiteral("ozow"), 31, Money::fromRand(150), false));
        EXPECT_EQ(r.value("success", Json()), false);
        EXPECT_EQ(r.value("error", Json()), c.reason);
        EXPECT_EQ(r.value("message", Json()), Json(QStringLiteral("Error processing payment: ") + c.reason));
        await(controller->processPayment(nullptr, 501, Money::fromRand(150)));
        EXPECT_EQ(controller->paymentError.get(), QStringLiteral("Error processing payment: ") + c.reason);
    }
    EXPECT_EQ(backend.count(ip::kProcess), 0); // a started transaction is not paid again on the card gateway
}

// A screen that has gone while the transaction was being recorded (closed, signed out, another
// school) has its payment page neither opened nor watched, and no card-gateway payment started.
TEST_F(InvoicePaymentsTest, TheOzowPageOfAScreenThatHasGoneIsNotOpened) {
    backend.reply(ip::kTx, ip::parse(R"({"success":true,"data":{"transaction_id":42,"invoice_number":"INV-501","payment_url":"https://pay.ozow.example.test/s?x=1"}})"));
    backend.hold(ip::kTx); // answered only once the screen has gone
    // Stands for the screen that started the payment. It is deleted by hand while the transaction
    // request is out, so the payment resumes after its owner is gone.
    auto *screen = new QObject;
    auto paying = controller->processPayment(screen, 501, Money::fromCents(150050));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ip::kTx) == 1; }));
    delete screen;
    backend.release(ip::kTx);
    const Json r = await(std::move(paying));
    EXPECT_EQ(r.value("success", Json()), false);
    // The transaction reply was a good one with a page address, so an empty list means the address
    // was left unopened because of the missing screen.
    EXPECT_TRUE(dialogData.isEmpty());
    EXPECT_EQ(backend.count(ip::kProcess), 0);
}

// The payment page is the browser's: closing the app's watch of it cancels nothing there, so the
// payment is unconfirmed (and the invoices stay listed), never "cancelled by user".
TEST_F(InvoicePaymentsTest, ClosingTheVerifyingDialogLeavesThePaymentUnconfirmed) {
    QWidget window;
    showNavigatorOn(window, 900, 700);
    // Undoes the replacement from `SetUp`, since this test needs the real dialog and its cancel
    // button.
    PaymentService::setOzowDialog(screenDialog);
    backend.reply(ip::kTx, ip::parse(R"({"success":true,"data":{"transaction_id":42,"invoice_number":"INV-501","payment_url":"https://pay.ozow.com/s?x=1"}})"));
    auto paying = controller->processPayment(nullptr, 501, Money::fromCents(150050));
    PaymentPollingDialog *d = nullptr;
    // The payment runs on while this waits, and the dialog appears only after the transaction
    // reply. The condition stores the pointer as it finds it.
    ASSERT_TRUE(testutil::waitUntil([&] { return (d = KitModal::top<PaymentPollingDialog>()) != nullptr; }));
    d->cancelButton()->handleTap();
    const Json r = await(std::move(paying));
    EXPECT_EQ(r.value("status", Json()), "pending");
    // Pending is no success, so the caller must not treat the invoice as paid; nor is it an error,
    // so the controller shows none.
    EXPECT_EQ(r.value("success", Json()), false);
    EXPECT_EQ(controller->error.get(), "");
    // The navigator is a single shared object, while `window` ends with this test, so it has to
    // let go of the window first.
    Navigator::instance().resetForTests();
}

TEST_F(InvoicePaymentsTest, OzowWithoutASignedPageOrRefusedFallsBackToTheCardGateway) {
    backend.reply(ip::kProcess, ip::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?m1=SERVICEKEY-9&p2=INV-501","netcash_reference":"NC-1"}})"));
    // In both replies the backend has answered and there is no Ozow page to open: one succeeded
    // without a `payment_url`, the other was refused. That is what allows the card gateway to be
    // tried; a start that got no answer is treated differently in the next test.
    const Json ozowReplies[] = {
        ip::parse(R"({"success":true,"data":{"transaction_id":42}})"),
        ip::parse(R"({"success":false,"desc":"Ozow is not set up"})"),
    };
    for (const Json &ozow : ozowReplies) {
        // Forgets the requests of the previous round, so the counts and `last` speak for this one.
        // The scripted replies remain, which is why the card gateway's is set only once, above the
        // loop.
        backend.clearRequests();
        backend.reply(ip::kTx, ozow);
        const Json r = await(controller->processPayment(nullptr, 501, Money::fromRand(150)));
        EXPECT_EQ(r["success"], true) << r.dump();
        EXPECT_EQ(r["paymentUrl"], ip::kPayNowAddress);
        EXPECT_EQ(backend.count(ip::kCreds), 0);
        const auto sent = backend.last(ip::kProcess);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->field("invoice_id"), "501");
        EXPECT_EQ(sent->field("user_id"), "31");
        EXPECT_EQ(sent->field("amount"), "150.0");
        EXPECT_EQ(sent->field("payment_method"), "netcash");
        EXPECT_TRUE(dialogData.isEmpty());
    }
    // The payment address holds this key and is returned to the caller, but it must not appear in
    // the console.
    EXPECT_FALSE(consoleHas("SERVICEKEY-9"));
    expectNoSecretsLogged();
}

TEST_F(InvoicePaymentsTest, AStartThatGotNoReplyIsNotStartedAgainOnTheCardGateway) {
    // A proxy's time-out and a reply broken off: the backend may have recorded the payment.
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    StandInReply brokenOff = StandInReply::json(ip::parse(R"({"success":true,"data":{"transaction_id":42,"payment_url":"https://pay.example.test/o"}})"));
    brokenOff.truncate = true;
    // The wording is taken from the service, so the test does not break when the message is
    // reworded.
    const Json unknown = PaymentService::noReplyFailure();
    for (const bool withSchool : {true, false}) {
        signIn(QString::fromLatin1(kToken), withSchool ? QStringLiteral("77") : QStringLiteral(""));
        // With a school the Ozow transaction is lost; without one, the card gateway's start.
        const char *lostAction = withSchool ? ip::kTx : ip::kProcess;
        for (const StandInReply &lost : {gatewayTimeout, brokenOff}) {
            SCOPED_TRACE(std::string(lostAction) + " " + std::to_string(lost.status));
            backend.clearRequests();
            // The card gateway is made ready to succeed, so a second start would come back as a
            // success and be noticed.
            if (withSchool)
                backend.reply(ip::kProcess, ip::parse(R"({"success":true,"data":{"payment_url":"https://pay.example.test/nc"}})"));
            backend.replySequence(lostAction, {lost});
            Json r = await(controller->processPayment(nullptr, 501, Money::fromRand(150)));
            EXPECT_EQ(r["success"], false) << r.dump();
            EXPECT_EQ(r["status"], "unknown") << r.dump();
            EXPECT_EQ(r["message"], unknown["message"]);
            EXPECT_EQ(backend.count(lostAction), 1);
            // Without a school the one request counted is the lost start itself; with a school the
            // gateway must not be asked at all.
            EXPECT_EQ(backend.count(ip::kProcess), withSchool ? 0 : 1); // no second payment on the card gateway
            EXPECT_EQ(controller->paymentError.get(), ""); // no failure: it may have gone through
            EXPECT_FALSE(controller->isProcessing.get());
            EXPECT_TRUE(dialogData.isEmpty());
        }
    }
}

TEST_F(InvoicePaymentsTest, NoSchoolGoesStraightToTheCardGatewayAndItsFailuresAreMessages) {
    // An empty school id means no Ozow step: the count of transactions after the loop must be
    // zero.
    signIn(QString::fromLatin1(kToken), QStringLiteral(""));
    struct Case {
        int status;
        QByteArray body;
        const char *message;
    };
    const Case cases[] = {
        {200, R"({"success":true,"data":{}})", nullptr},
        {200, R"({"success":false,"desc":"Invoice already paid"})", "Invoice already paid"},
        {200, R"({"success":false})", "Failed to process payment"},
        {200, R"({"success":"1","data":{"payment_url":"https://x.test"}})", "Failed to process payment"},
    };
    for (const Case &c : cases) {
        backend.replyRaw(ip::kProcess, c.status, c.body);
        const Json r = await(controller->processPayment(nullptr, 7, Money::fromRand(20)));
        // The row without a message is a success that names no page. The reply is compared whole,
        // so no empty `paymentUrl` may be added. In the last row "success" is the text "1", which
        // does not count as true even though a payment address came with it.
        if (!c.message) {
            EXPECT_EQ(r, ip::parse(R"({"success":true})"));
        } else {
            EXPECT_EQ(r["success"], false) << c.body.toStdString();
            EXPECT_EQ(r["message"], c.message) << c.body.toStdString();
            EXPECT_EQ(controller->paymentError.get(), QString::fromLatin1(c.message));
            EXPECT_EQ(controller->error.get(), ""); // not the invoice list's failure
        }
        EXPECT_FALSE(controller->isProcessing.get());
    }
    EXPECT_EQ(backend.count(ip::kTx), 0);
    // For a server error only the presence of some message is required, not its wording.
    backend.replyRaw(ip::kProcess, 500, "down");
    const Json r = await(controller->processPayment(nullptr, 7, Money::fromRand(20)));
    EXPECT_EQ(r["success"], false);
    EXPECT_FALSE(r["message"].get<QString>().isEmpty());
}

TEST_F(InvoicePaymentsTest, ConfirmationChargesTheInvoiceAmountAndShowsTheFee) {
    struct Case {
        qint64 cents;
        const char *fee;
        const char *total;
    };
    // The figures fit 2.5% up to R500, 2% above that up to R2000 and 1.5% beyond, each on the
    // whole amount. So the fee falls at a limit: R500.00 gives R12.50, R500.01 gives R10.00.
    // Fractions of a cent are rounded: 1.5% of 200001 cents is 3000.015, shown as R30.00.
    const Case cases[] = {
        {10000, "R2.50", "R100.00"},   {50000, "R12.50", "R500.00"},   {50001, "R10.00", "R500.01"},
        {200000, "R40.00", "R2000.00"}, {200001, "R30.00", "R2000.01"}, {0, "R0.00", "R0.00"},
    };
    for (const Case &c : cases) {
        const auto f = PaymentController::confirmationFigures(Money::fromCents(c.cents));
        EXPECT_EQ(PaymentController::formatCurrency(f.fee), c.fee) << c.cents;
        EXPECT_EQ(PaymentController::formatCurrency(f.total), c.total) << c.cents;
        // The total is the invoice amount itself and the fee is shown but not added: R100.00 with
        // a fee of R2.50 still charges R100.00.
        EXPECT_EQ(f.total, Money::fromCents(c.cents));
    }
    // Two decimals and no thousands separator; a negative amount has its minus sign after the R.
    EXPECT_EQ(PaymentController::formatCurrency(Money::fromCents(123450)), "R1234.50");
    EXPECT_EQ(PaymentController::formatCurrency(Money::fromRand(-100)), "R-100.00");
}
