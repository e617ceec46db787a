// The sample school's finance office, run as the sample backend program: what the office's
// session gets, what a parent's session keeps, and the writes it keeps for the run.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <optional>

#include "core/json.h"
#include "form_post.h"
#include "sample_backend_process.h"
#include "test_util.h"

namespace sample_office_test {
// The primary school's administrator, its finance office (the principal only teaches there).
const char *const kOffice = "sample-session-primaryadmin-1201";
const char *const kParent = "sample-session-parent-1003";

class SampleOfficeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        process = new SampleBackendProcess;
        ASSERT_TRUE(process->start()) << process->error().toStdString();
        origin = process->origin();
    }
    static void TearDownTestSuite() {
        delete process;
        process = nullptr;
    }
    Json call(const char *token, QList<QPair<QString, QString>> fields) {
        fields.prepend({"token", QString::fromLatin1(token)});
        fields.prepend({"SID", "502"});
        QNetworkReply *reply = testutil::postForm(nam, QUrl(origin + "/api_web/middleware/controller.php"), fields);
        EXPECT_TRUE(testutil::waitUntil([&] { return reply->isFinished(); }));
        const Json body = tryParseJson(reply->readAll()).value_or(Json());
        reply->deleteLater();
        return body;
    }
    static inline SampleBackendProcess *process = nullptr;
    static inline QString origin;
    QNetworkAccessManager nam;
};
} // namespace sample_office_test

using namespace sample_office_test;

TEST_F(SampleOfficeTest, TheOfficeSeesTheRegisterAndAParentKeepsItsBook) {
    const Json parent = call(kParent, {{"path", "fees_getPaymentHistory"}});
    ASSERT_TRUE(parent["data"].is_array());
    EXPECT_LT(parent["data"].size(), 50u);
    // The office reads the register's 321 payments (four of each of its 80 families, and the one
    // that settled the resolved collection case) with the family's book beside them.
    const Json office = call(kOffice, {{"path", "fees_getPaymentHistory"}});
    ASSERT_TRUE(office["data"].is_array());
    EXPECT_EQ(office["data"].size(), 321u + parent["data"].size());
    const Json overdue = call(kOffice, {{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
    EXPECT_GT(overdue["data"].size(), 20u);
    // The primary school's debtors are in its grades (they were the high school's Grade 8 to 12).
    for (const Json &i : overdue["data"]) {
        const QString grade = QString::fromStdString(i["grade"].get<std::string>());
        EXPECT_TRUE(grade.startsWith("Grade ") && grade.mid(6).toInt() >= 1 && grade.mid(6).toInt() <= 7) << grade.toStdString();
    }
    const Json legal = call(kOffice, {{"path", "fees_getCollectionCases"}, {"stage", "legal"}});
    ASSERT_EQ(legal["data"].size(), 1u);
    EXPECT_EQ(legal["data"][0]["stage"], "legal");
}

// The fees hub's totals are the office register's: the payments it lists (less the reversed ones)
// and the open invoices of its outstanding report, not one family's.
TEST_F(SampleOfficeTest, TheFeesHubAddsUpTheRegisterTheOfficeLists) {
    double paid = 0, owed = 0;
    const Json payments = call(kOffice, {{"path", "fees_getPaymentHistory"}});
    for (const Json &p : payments["data"])
        if (p["status"] != "reversed")
            paid += p["amount"].get<double>();
    const Json open = call(kOffice, {{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
    for (const Json &i : open["data"])
        owed += i["balance_due"].get<double>();
    ASSERT_GT(paid, 10000.0);
    const Json office = call(kOffice, {{"path", "fees_getFeeDashboardStats"}})["data"];
    EXPECT_NEAR(office["yearly_collection"]["total_collected"].get<double>(), paid, 0.005);
    EXPECT_NEAR(office["outstanding"]["total_balance"].get<double>(), owed, 0.005);
    // The principal's dashboard expects what was paid and what is still owed, nothing made up.
    EXPECT_NEAR(office["total_expected"].get<double>(), paid + owed, 0.005);
    // A parent still gets the totals of their own book.
    const Json parent = call(kParent, {{"path", "fees_getFeeDashboardStats"}})["data"];
    EXPECT_LT(parent["yearly_collection"]["total_collected"].get<double>(), paid);
}

// The payment plans page names no parent and reads the school's plans, with their instalment
// count and frequency; it and the collections and credits pages are the fee office's, so a parent's
// session reads only its own book there. The parent tab names the parent and gets that book.
TEST_F(SampleOfficeTest, ThePlansPageReadsTheSchoolsPlansAndTheParentTabTheParents) {
    const Json plans = call(kOffice, {{"path", "fees_getPaymentPlans"}})["data"];
    ASSERT_TRUE(plans.is_array());
    ASSERT_GT(plans.size(), 2u);
    for (const Json &p : plans) {
        EXPECT_GE(p.value("number_of_installments", 0), 2);
        EXPECT_FALSE(p.value("frequency", std::string()).empty());
    }
    const Json active = call(kOffice, {{"path", "fees_getPaymentPlans"}, {"status", "active"}})["data"];
    for (const Json &p : active)
        EXPECT_EQ(p["status"], "active");
    // Other families' plans, debts and credits are not a parent's to read.
    const Json parentPlans = call(kParent, {{"path", "fees_getPaymentPlans"}})["data"];
    EXPECT_LT(parentPlans.size(), plans.size());
    EXPECT_EQ(parentPlans, call(kParent, {{"path", "fees_getPaymentPlans"}, {"parent_id", "1003"}})["data"]);
    for (const char *path : {"fees_getCollectionCases", "fees_getAccountCredits"})
        EXPECT_NE(call(kParent, {{"path", path}})["data"], call(kOffice, {{"path", path}})["data"]) << path;
    const Json cases = call(kOffice, {{"path", "fees_getCollectionCases"}})["data"];
    ASSERT_FALSE(cases.empty());
    for (const Json &c : cases) // a case names its invoice (not "Invoice #N/A")
        EXPECT_TRUE(c["invoice_number"].is_string()) << c["case_id"];
    for (const char *token : {kOffice, kParent}) {
        const Json own = call(token, {{"path", "fees_getPaymentPlans"}, {"parent_id", "1003"}})["data"];
        ASSERT_FALSE(own.empty()) << token;
        for (const Json &p : own) {
            EXPECT_TRUE(p.contains("installments")) << token;
            EXPECT_FALSE(p.contains("number_of_installments")) << token;
        }
    }
}

TEST_F(SampleOfficeTest, WritesAreKeptAndImpossibleOnesRefused) {
    const Json payments = call(kOffice, {{"path", "fees_getPaymentHistory"}});
    QString id;
    for (const Json &p : payments["data"])
        if (p["status"] == "completed") {
            id = QString::number(p["payment_id"].get<qint64>());
            break;
        }
    EXPECT_EQ(call(kOffice, {{"path", "fees_reversePayment"}, {"payment_id", id}, {"reason", "Duplicate"}})["success"], true);
    EXPECT_EQ(call(kOffice, {{"path", "fees_reversePayment"}, {"payment_id", id}, {"reason", "Again"}})["success"], false);

    const Json credit = call(kOffice, {{"path", "fees_getAccountCredits"}})["data"][0];
    const QString creditId = QString::number(credit["credit_id"].get<qint64>());
    EXPECT_EQ(call(kOffice, {{"path", "fees_applyCredit"}, {"credit_id", creditId}, {"invoice_id", "40000"}, {"amount", "99999999.0"}})["success"],
              false);
    EXPECT_EQ(call(kOffice, {{"path", "fees_applyCredit"}, {"credit_id", creditId}, {"invoice_id", "40000"}, {"amount", "1.0"}})["success"], true);

    const size_t plans = call(kOffice, {{"path", "fees_getPaymentPlans"}})["data"].size();
    EXPECT_EQ(call(kOffice, {{"path", "fees_createPaymentPlan"}, {"invoice_id", "40000"}, {"total_amount", "900.0"},
                                {"number_of_installments", "3"}, {"frequency", "monthly"}, {"start_date", "2025-03-05"}, {"notes", ""}})["success"],
              true);
    EXPECT_EQ(call(kOffice, {{"path", "fees_getPaymentPlans"}})["data"].size(), plans + 1);
}

// A reversal makes the invoice owe the amount again, and a credit applied pays it off: the reply's
// new balance, the open invoices and the hub's outstanding total follow (the reply gave the
// payment's own amount as the invoice's balance, and neither write moved what the invoice owed).
TEST_F(SampleOfficeTest, AReversalAndACreditMoveWhatTheInvoiceOwes) {
    const auto owedOn = [this](qint64 invoiceId) -> std::optional<double> {
        const Json open = call(kOffice, {{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
        for (const Json &i : open["data"])
            if (i["invoice_id"] == invoiceId)
                return i["balance_due"].get<double>();
        return std::nullopt;
    };
    const auto hubOwed = [this] {
        return call(kOffice, {{"path", "fees_getFeeDashboardStats"}})["data"]["outstanding"]["total_balance"].get<double>();
    };
    // A credit pays its own family's invoices only: a payment of a family with a credit.
    const Json credits = call(kOffice, {{"path", "fees_getAccountCredits"}})["data"];
    const auto creditOf = [&credits](const Json &parent) {
        for (const Json &c : credits)
            if (c["parent_id"] == parent)
                return c;
        return Json();
    };
    Json payment;
    std::optional<double> before;
    const Json payments = call(kOffice, {{"path", "fees_getPaymentHistory"}});
    for (const Json &p : payments["data"])
        if (p["status"] == "completed" && creditOf(p["parent_id"]).is_object() && (before = owedOn(p["invoice_id"].get<qint64>()))) {
            payment = p;
            break;
        }
    ASSERT_TRUE(before) << "no completed payment on an open invoice of a family with a credit";
    const qint64 invoiceId = payment["invoice_id"].get<qint64>();
    const double amount = payment["amount"].get<double>();
    const double hubBefore = hubOwed();

    const Json reversed = call(kOffice, {{"path", "fees_reversePayment"},
                                            {"payment_id", QString::number(payment["payment_id"].get<qint64>())},
                                            {"reason", "Bank returned it"}});
    ASSERT_EQ(reversed["success"], true);
    EXPECT_NEAR(reversed["data"]["new_balance_due"].get<double>(), *before + amount, 0.005);
    EXPECT_NEAR(owedOn(invoiceId).value_or(-1), *before + amount, 0.005);
    EXPECT_NEAR(hubOwed(), hubBefore + amount, 0.005);

    const Json credit = creditOf(payment["parent_id"]);
    const QString creditId = QString::number(credit["credit_id"].get<qint64>());
    EXPECT_EQ(call(kOffice, {{"path", "fees_applyCredit"}, {"credit_id", creditId}, {"invoice_id", QString::number(invoiceId)},
                                {"amount", "10.0"}})["success"],
              true);
    EXPECT_NEAR(owedOn(invoiceId).value_or(-1), *before + amount - 10.0, 0.005);
    EXPECT_NEAR(hubOwed(), hubBefore + amount - 10.0, 0.005);
    // No open invoice of that id: nothing to pay, and the credit is not spent on it.
    EXPECT_EQ(call(kOffice, {{"path", "fees_applyCredit"}, {"credit_id", creditId}, {"invoice_id", "1"}, {"amount", "1.0"}})["success"],
              false);
}
