// The Pay Now service: fee tiers, the payment page address and its encoding, the best-effort
// "savePayment" record, the status check's lenient reading, and the https rule for payment pages.
#include <QUrlQuery>

#include "payments_fixture.h"
#include "services/payments/netcash_payment_service.h"
#include "services/payments/payment_links.h"
#include "utils/type_util.h"

namespace netcash_payment_service_test {
using Fields = QList<QPair<QString, QString>>;

// Holds the school's gateway key, which the service has to read from the reply's data before it
// can build an address. SetUp installs this reply, and the settings test puts it back before each
// of its cases.
Json settingsReply() {
    Json data = Json::object();
    data["payment_gateway_type"] = "both";
    data["netcash_service_key"] = PaymentsTest::kServiceKey;
    Json reply = Json::object();
    reply["success"] = true;
    reply["data"] = data;
    return reply;
}

// The query of an address as raw (still encoded) pairs, in order.
QStringList rawQuery(const QString &address) {
    // Nothing is decoded here, so a test sees the escapes exactly as sent. An ampersand inside a
    // value is still %26 at this point and can't split its pair in two. Without a question mark
    // indexOf gives -1, and the whole address is split.
    return address.mid(address.indexOf(QLatin1Char('?')) + 1).split(QLatin1Char('&'));
}
} // namespace netcash_payment_service_test

namespace ncs = netcash_payment_service_test;

// Gives the tests a backend on which a payment succeeds: the settings reply supplies the school's
// key and the save is accepted. A test then replaces just the reply or setting it is about.
class NetcashPaymentServiceTest : public PaymentsTest {
protected:
    void SetUp() override {
        PaymentsTest::SetUp();
        backend.reply("services/fees/getSettings.php", ncs::settingsReply());
        backend.reply("savePayment", parseJson(QByteArray(R"({"success":true})")));
    }
    // Fixes the items, the hook address and school 77, which return in the checks as items, p10,
    // school_id and SID. The dash in the description isn't ASCII, so the save check also shows
    // that such text arrives unchanged.
    Json pay(const QString &reference, const QString &email, qint64 cents) {
        Json items = parseJson(QByteArray(R"([{"description":"School Photos – 12","amount":150}])"));
        return await(NetcashPaymentService::createPayment(email, reference, items, QStringLiteral("https://school.test/hook"), 77,
                                                          Money::fromCents(cents)));
    }
};

// The rate of the tier applies to the whole amount, not to the part above the boundary, so the fee
// drops when a boundary is crossed: 500.00 costs 12.5 at 2.5 %, while 500.01 costs 10.0002 at 2 %.
// The boundary amount itself still belongs to the lower tier.
TEST_F(NetcashPaymentServiceTest, FeeTiersOnBothSidesOfEachBoundary) {
    struct Case {
        qint64 cents;
        const char *fee;
        const char *school;
    };
    // Fractions of a cent are kept. 333.00 at 2.5 % is 8.325, which leaves the school 324.675;
    // rounding either one to cents would break the row.
    const Case cases[] = {
        {0, "0.0", "0.0"},
        {33300, "8.325", "324.675"},
        {50000, "12.5", "487.5"},          // 2.5 %
        {50001, "10.0002", "490.0098"},     // 2 %
        {200000, "40.0", "1960.0"},         // 2 %
        {200001, "30.00015", "1970.00985"}, // 1.5 %
    };
    for (const Case &c : cases) {
        const auto s = NetcashPaymentService::feeSplit(Money::fromCents(c.cents));
        EXPECT_EQ(s.fee.wireText(), QLatin1String(c.fee)) << c.cents;
        EXPECT_EQ(s.schoolAmount.wireText(), QLatin1String(c.school)) << c.cents;
        EXPECT_EQ(s.userAmount, Money::fromCents(c.cents)) << "the payer pays the base, never base plus fee";
    }
}

// The reference and email hold characters that change a query when left raw: an ampersand starts a
// new pair, a hash ends the query, and a plus is read as a space by form decoders.
TEST_F(NetcashPaymentServiceTest, AddressCarriesEveryFieldEncodedAndTheSaveRecordsTheSplit) {
    const Json r = pay(QStringLiteral("INV 7&x#é"), QStringLiteral("a b+c@ex.test"), 33300);
    ASSERT_EQ(r.value("success", false), true) << r.dump();
    EXPECT_EQ(r["transaction_fee"].get<double>(), 8.325);
    EXPECT_EQ(r["school_amount"].get<double>(), 324.675);
    EXPECT_EQ(r["user_amount"].get<double>(), 333.0);
    EXPECT_EQ(r["fee_mode"], "SCHOOL_PAYS");

    const QString url = r["payment_url"].get<QString>();
    EXPECT_TRUE(url.startsWith(QString::fromLatin1(kPayNowPage) + QLatin1Char('?')));
    // Compared as a list, so a missing, extra or moved pair fails. m1 is the key from the school's
    // settings reply and m2 the one from the app's own settings. The letter é becomes its two
    // UTF-8 bytes, %C3%A9.
    const QStringList expected = {
        QStringLiteral("m1=") + QString::fromLatin1(kServiceKey),
        QStringLiteral("m2=") + QString::fromLatin1(kVendorKey),
        QStringLiteral("p2=INV%207%26x%23%C3%A9"),
        QStringLiteral("p3=Payment%20for%20INV%207%26x%23%C3%A9"),
        QStringLiteral("p4=333.00"),
        QStringLiteral("p5=paymentSuccess.php"),
        QStringLiteral("p6=cancelled"),
        QStringLiteral("p10=https%3A%2F%2Fschool.test%2Fhook"),
        QStringLiteral("Budget=Y"),
        QStringLiteral("m9=a%20b%2Bc%40ex.test"),
    };
    EXPECT_EQ(ncs::rawQuery(url), expected);

    const auto save = backend.last("savePayment");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->header("Content-Type"), "application/x-www-form-urlencoded");
    // The save carries amounts in their wire form, 333.0, where the address needs two decimals,
    // 333.00. The texts are the unescaped originals, and the items keep their key order,
    // description before amount.
    const ncs::Fields want = {
        {"path", "savePayment"},
        {"invoice_number", "INV 7&x#é"},
        {"amount", "333.0"},
        {"user_amount", "333.0"},
        {"school_amount", "324.675"},
        {"transaction_fee", "8.325"},
        {"fee_mode", "SCHOOL_PAYS"},
        {"email", "a b+c@ex.test"},
        {"school_id", "77"},
        {"items", R"([{"description":"School Photos – 12","amount":150}])"},
        {"payment_url", url},
        {"user_id", "0"},
        {"token", kToken},
    };
    EXPECT_EQ(save->fields, want);
    EXPECT_EQ(backend.last("services/fees/getSettings.php")->field("SID"), "77");
    // The logged body includes the payment address with both keys, and the session token is among
    // the fields, so logging it is acceptable only with those values masked.
    EXPECT_TRUE(consoleHas("SavePayment request body: "));
    EXPECT_TRUE(consoleHas("Payment saved to backend successfully"));
    expectNoSecretsLogged();
}

// A zero amount is a valid payment and still prints two decimals. The failed save is logged and
// leaves the result a success, because the payer can pay without that record.
TEST_F(NetcashPaymentServiceTest, ZeroBaseAndARefusedSaveStillGiveTheAddress) {
    backend.replyRaw("savePayment", 500, "oops", "text/plain");
    const Json r = pay(QStringLiteral("A1"), QStringLiteral("p@ex.test"), 0);
    ASSERT_EQ(r.value("success", false), true) << r.dump();
    EXPECT_TRUE(ncs::rawQuery(r["payment_url"].get<QString>()).contains(QStringLiteral("p4=0.00")));
    EXPECT_EQ(r["transaction_fee"].get<double>(), 0.0);
    EXPECT_EQ(r["school_amount"].get<double>(), 0.0);
    EXPECT_TRUE(consoleHas("Error saving payment to backend - HTTP 500"));
}

TEST_F(NetcashPaymentServiceTest, ASaveReplyEchoingThePaymentPageLogsItMasked) {
    const QString page = QString::fromLatin1(kPayNowPage) + QStringLiteral("?m1=") + QString::fromLatin1(kServiceKey) +
                         QStringLiteral("&m2=") + QString::fromLatin1(kVendorKey);
    // The address sits one level down in the reply, so masking has to reach nested values as well
    // as top-level ones.
    Json echoed = Json::object();
    echoed["success"] = true;
    echoed["payment"] = Json{{"payment_url", page}, {"invoice_number", "A1"}};
    backend.reply("savePayment", echoed);
    ASSERT_EQ(pay(QStringLiteral("A1"), QStringLiteral("p@ex.test"), 10000).value("success", false), true);
    EXPECT_TRUE(consoleHas("SavePayment response body: "));
    EXPECT_TRUE(consoleHas("A1"));
    expectNoSecretsLogged();

    // This reply is plain text, so masking can't depend on the body parsing as JSON. The words
    // around the address must stay readable in the console.
    backend.replyRaw("savePayment", 500, ("Warning: could not store " + page).toUtf8(), "text/plain");
    ASSERT_EQ(pay(QStringLiteral("A2"), QStringLiteral("p@ex.test"), 10000).value("success", false), true);
    EXPECT_TRUE(consoleHas("Warning: could not store"));
    expectNoSecretsLogged();
}

TEST_F(NetcashPaymentServiceTest, WithoutPaymentSettingsThereIsNoPayment) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no vendor key", [] { Settings::setOverride(QStringLiteral("netcash_vendor_key"), QString()); }},
        {"no page address", [] { Settings::setOverride(QStringLiteral("netcash_paynow_url"), QString()); }},
        {"no school key", [this] { backend.reply("services/fees/getSettings.php", parseJson(QByteArray(R"({"success":true,"data":{}})"))); }},
        {"settings refused", [this] { backend.reply("services/fees/getSettings.php", parseJson(QByteArray(R"({"success":false})"))); }},
    };
    // Complete settings are restored before arrange runs, so a case fails through its own change
    // and not through one left by the case before it.
    for (const Case &c : cases) {
        Settings::setOverride(QStringLiteral("netcash_vendor_key"), QString::fromLatin1(kVendorKey));
        Settings::setOverride(QStringLiteral("netcash_paynow_url"), QString::fromLatin1(kPayNowPage));
        backend.reply("services/fees/getSettings.php", ncs::settingsReply());
        c.arrange();
        const Json r = pay(QStringLiteral("A1"), QStringLiteral("p@ex.test"), 10000);
        // The default is true, so a reply with no success field fails this check instead of
        // passing as a refusal.
        EXPECT_EQ(r.value("success", true), false) << c.name;
        EXPECT_TRUE(r.value("message", std::string()).starts_with("Error creating payment: ")) << c.name;
        // The count runs over the whole test, so zero here means that no case so far has recorded
        // a payment for which no address could be built.
        EXPECT_EQ(backend.count("savePayment"), 0) << c.name;
    }
}

TEST_F(NetcashPaymentServiceTest, StatusRepliesReadLeniently) {
    const QString action = QStringLiteral("/api_web/services/payments/checkInvoiceStatus.php");
    struct Case {
        int status;
        const char *body;
        const char *expected;
    };
    // Flags count as set when sent as true, 1 or "1", and as cleared when sent as "0". Success
    // without data reads as an unknown invoice, while data of the wrong type gets its own message.
    // The HTTP status outranks the body: the 404 row says paid and is still an error.
    const Case cases[] = {
        {200, R"({"success":"1","data":{"is_paid":1,"status":"paid","invoice":{"id":4}}})", R"({"success":true,"is_paid":true,"invoice":{"id":4}})"},
        {200, R"({"success":true,"data":{"is_paid":"0"}})", R"({"success":true,"is_paid":false,"invoice":{}})"},
        {200, R"({"success":true})", R"({"success":false,"message":"Invoice not found"})"},
        {200, R"({"success":"0","data":{"is_paid":1}})", R"({"success":false,"message":"Invoice not found"})"},
        {200, R"({"success":true,"data":[1]})", R"({"success":false,"message":"Error checking payment status: the reply's data is not an object"})"},
        {404, R"({"success":true,"data":{"is_paid":1}})", R"({"success":false,"message":"Error checking payment status: 404"})"},
        {200, "<html>", R"({"success":false,"message":"Error checking payment status: the reply is not JSON"})"},
    };
    for (const Case &c : cases) {
        backend.replyRaw(action, c.status, c.body);
        const Json r = await(NetcashPaymentService::checkPaymentStatus(QStringLiteral("INV-9")));
        // Comparing the dumped text pins the key order and the types too: is_paid has to come out
        // as true, not as the 1 that was received.
        EXPECT_EQ(r.dump(), std::string(c.expected)) << c.body;
    }
}

// The check names the invoice, encoded, and carries the payer's session (a payment's state is its
// payer's to read), which no console line shows.
TEST_F(NetcashPaymentServiceTest, StatusCheckEncodesTheInvoiceNumberAndCarriesTheSession) {
    backend.reply("/api_web/services/payments/checkInvoiceStatus.php", parseJson(QByteArray(R"({"success":true})")));
    await(NetcashPaymentService::checkPaymentStatus(QStringLiteral("INV 9&is_paid=1#x")));
    const auto req = backend.last("/api_web/services/payments/checkInvoiceStatus.php");
    ASSERT_TRUE(req);
    // Exactly two fields arrive. Had the number been joined in raw, its ampersand would have
    // produced a separate is_paid field.
    EXPECT_EQ(req->fields, (ncs::Fields{{"invoice_number", "INV 9&is_paid=1#x"}, {"token", kToken}}));
    EXPECT_FALSE(consoleHasSecret());
}

TEST_F(NetcashPaymentServiceTest, PaymentPagesOpenOnlyOverHttps) {
    struct Case {
        const char *address;
        bool withHttpHost;
        bool withHttpsHost;
    };
    const Case cases[] = {
        {"https://pay.example.test/p?x=1", true, true},
        {"http://127.0.0.1:9/p", true, false},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"https://user:pw@pay.example.test/", false, false},
        {"", false, false},
        {"mailto:a@b.test", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PaymentLinks::isAllowed(QString::fromLatin1(c.address)), c.withHttpHost) << c.address;
        EXPECT_EQ(await(PaymentLinks::open(QString::fromLatin1(c.address))), c.withHttpHost) << c.address;
    }
    // The launcher saw just the two allowed addresses, so a refused one is stopped before it gets
    // there.
    EXPECT_EQ(launcher->opened, (QStringList{"https://pay.example.test/p?x=1", "http://127.0.0.1:9/p"}));
    EXPECT_TRUE(std::all_of(launcher->modes.begin(), launcher->modes.end(), [](LaunchMode m) { return m == LaunchMode::ExternalApplication; }));

    // The setting is changed between calls, so isAllowed has to read it on each call and not keep
    // an earlier answer.
    Settings::setOverride(QStringLiteral("primary_host"), QStringLiteral("https://api.example.test"));
    for (const Case &c : cases)
        EXPECT_EQ(PaymentLinks::isAllowed(QString::fromLatin1(c.address)), c.withHttpsHost) << c.address;

    // An allowed address that the launcher turns down must still be reported as not opened.
    launcher->accept = false;
    Settings::setOverride(QStringLiteral("primary_host"), backend.origin());
    EXPECT_FALSE(await(PaymentLinks::open(QStringLiteral("https://pay.example.test/"))));
}
