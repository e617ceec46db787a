// The sample school's finance office, run as the sample backend program: what the office's
// session gets, what a parent's session keeps, and the writes it keeps for the run.
#include <gtest/gtest.h>

#include <QDate>
#include <QMap>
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

// Money the office takes in leaves Debtors Control for the bank: a payment confirmed at the
// office, and its reversal, move the ledger's cheque account, the Main Cheque Account's balance
// and the accounting dashboard's bank balance, while the fees income stays what was billed (the
// payment came off the income, and the bank never saw it). A journal posted to the bank moves
// the account's balance as it moves the ledger.
TEST_F(SampleOfficeTest, MoneyTakenInReachesTheBankAndLeavesTheIncome) {
    struct Books {
        double bank = 0, debtors = 0, income = 0, statedIncome = 0, mainAccount = 0, dashboardBank = 0;
    };
    const auto books = [this] {
        Books b;
        const Json trial = call(kOffice, {{"path", "acc_getTrialBalance"}});
        EXPECT_EQ(trial["totals"]["is_balanced"], true) << trial["totals"].dump();
        for (const Json &row : trial["data"]) {
            const double net = row["trial_debit"].get<double>() - row["trial_credit"].get<double>();
            const std::string code = row["account_code"].get<std::string>();
            if (code == "1100")
                b.bank = net;
            else if (code == "1200")
                b.debtors = net;
            else if (code == "4000")
                b.income = -net;
        }
        b.statedIncome = call(kOffice, {{"path", "acc_getIncomeStatement"}})["summary"]["total_income"].get<double>();
        EXPECT_EQ(call(kOffice, {{"path", "acc_getBalanceSheet"}})["summary"]["is_balanced"], true);
        for (const Json &a : call(kOffice, {{"path", "acc_getBankAccounts"}}).value("data", Json::array()))
            if (a["account_name"] == "Main Cheque Account")
                b.mainAccount = a["current_balance"].get<double>();
        b.dashboardBank = call(kOffice, {{"path", "acc_getDashboardStats"}})["data"]["bank_balance"].get<double>();
        return b;
    };
    const auto expectMoved = [](const Books &now, const Books &was, double bank, double debtors, double income) {
        EXPECT_NEAR(now.bank - was.bank, bank, 0.005);
        EXPECT_NEAR(now.mainAccount - was.mainAccount, bank, 0.005);
        EXPECT_NEAR(now.dashboardBank - was.dashboardBank, bank, 0.005);
        EXPECT_NEAR(now.debtors - was.debtors, debtors, 0.005);
        EXPECT_NEAR(now.income - was.income, income, 0.005);
        EXPECT_NEAR(now.statedIncome - was.statedIncome, income, 0.005);
    };
    const Books start = books();
    const Json learners = call(kOffice, {{"path", "fees_getUninvoicedLearners"}, {"period", "month"}})["data"]["learners"];
    ASSERT_FALSE(learners.empty());
    const Json raised = call(kOffice, {{"path", "fees_createInvoice"}, {"learner_id", learners[0]["learner_id"].get<QString>()},
                                       {"items[0][fee_structure_id]", "1"}, {"items[0][unit_price]", "1000.00"}});
    ASSERT_EQ(raised["data"]["success"], true) << raised.dump();
    const Books billed = books();
    expectMoved(billed, start, 0, 1000, 1000);

    const Json order = call(kParent, {{"path", "payments_initiatePayment"}, {"purchase_type", "school_fees"}, {"total_amount", "400.00"},
                                      {"invoice_id", QString::number(raised["data"]["invoice_id"].get<qint64>())},
                                      {"payment_method", "manual"}});
    ASSERT_EQ(order["success"], true) << order.dump();
    ASSERT_EQ(call(kOffice, {{"path", "payments_confirmManualPayment"}, {"invoice_id", order["data"]["invoice_number"].get<QString>().mid(4)}})
                  ["data"]["success"],
              true);
    const Books paid = books();
    expectMoved(paid, billed, 400, -400, 0);
    // The receipt stands in the journal, posted today.
    bool journalled = false;
    for (const Json &e : call(kOffice, {{"path", "acc_getJournalEntries"}}).value("data", Json::array()))
        journalled = journalled || (e["reference"] == "FEES-RECEIPTS" && e["status"] == "posted" && e["total_debit"].get<double>() > 0);
    EXPECT_TRUE(journalled);

    const Json payment = call(kOffice, {{"path", "fees_getPaymentHistory"}})["data"][0];
    ASSERT_EQ(payment["amount"], 400.0);
    ASSERT_EQ(call(kOffice, {{"path", "fees_reversePayment"}, {"payment_id", QString::number(payment["payment_id"].get<qint64>())},
                             {"reason", "Counted twice"}})["success"],
              true);
    expectMoved(books(), billed, 0, 0, 0);

    qint64 bank = 0, income = 0;
    for (const Json &a : call(kOffice, {{"path", "acc_getAccounts"}}).value("data", Json::array())) {
        if (a["account_code"] == "1100")
            bank = a["id"].get<qint64>();
        if (a["account_code"] == "4000")
            income = a["id"].get<qint64>();
    }
    ASSERT_TRUE(bank && income);
    const Json lines = Json::array({Json{{"account_id", bank}, {"debit_amount", 250.5}, {"credit_amount", 0}},
                                    Json{{"account_id", income}, {"debit_amount", 0}, {"credit_amount", 250.5}}});
    const Books before = books();
    ASSERT_EQ(call(kOffice, {{"path", "acc_createJournalEntry"}, {"entry_date", QDate::currentDate().toString(Qt::ISODate)}, {"description", "Cake sale"},
                             {"lines", QString::fromUtf8(dumpJson(lines))}, {"auto_post", "1"}})["success"],
              true);
    expectMoved(books(), before, 250.5, 0, 250.5);
}

// A category counts the structures filed under it as they are now: a structure repriced or
// deleted changes its count and total, and a category renamed keeps its structures (they stayed
// under the old name and the category read 0 structure(s)).
TEST_F(SampleOfficeTest, ACategoryCountsItsStructuresAsTheyAre) {
    const auto categoryOf = [this](const Json &id) {
        for (const Json &c : call(kOffice, {{"path", "fees_getCategories"}}).value("data", Json::array()))
            if (c["category_id"] == id)
                return c;
        return Json();
    };
    const Json made = call(kOffice, {{"path", "fees_createFeeStructure"}, {"name", "Chess club"}, {"amount", "120.00"}, {"frequency", "Once"}});
    ASSERT_EQ(made["success"], true) << made.dump();
    const QString structureId = QString::number(made["data"]["fee_structure_id"].get<qint64>());
    const Json tuition = call(kOffice, {{"path", "fees_getCategories"}})["data"][0];
    ASSERT_GT(tuition["structure_count"].get<int>(), 0);
    const Json renamed = call(kOffice, {{"path", "fees_updateCategory"}, {"category_id", QString::number(tuition["category_id"].get<qint64>())},
                                        {"name", "School fees"}});
    ASSERT_EQ(renamed["success"], true) << renamed.dump();
    EXPECT_EQ(renamed["data"]["structure_count"], tuition["structure_count"]);
    Json now = categoryOf(tuition["category_id"]);
    EXPECT_EQ(now["structure_count"], tuition["structure_count"]);
    EXPECT_NEAR(now["total_amount"].get<double>(), tuition["total_amount"].get<double>(), 0.005);
    for (const Json &s : call(kOffice, {{"path", "fees_getFeeStructures"}}).value("data", Json::array()))
        EXPECT_NE(s["category"], tuition["name"]) << s.dump();

    // A structure of the category repriced by R 25 and one deleted.
    QList<Json> filed;
    for (const Json &s : call(kOffice, {{"path", "fees_getFeeStructures"}}).value("data", Json::array()))
        if (s["category"] == "School fees")
            filed << s;
    ASSERT_GE(filed.size(), 2);
    const Json first = filed[0], second = filed[1];
    const double price = first["amount"].get<double>() + 25;
    ASSERT_EQ(call(kOffice, {{"path", "fees_updateFeeStructure"}, {"structure_id", QString::number(first["fee_structure_id"].get<qint64>())},
                             {"amount", QString::number(price, 'f', 2)}})["success"],
              true);
    ASSERT_EQ(call(kOffice, {{"path", "fees_deleteFeeStructure"}, {"structure_id", QString::number(second["fee_structure_id"].get<qint64>())}})
                  ["success"],
              true);
    now = categoryOf(tuition["category_id"]);
    EXPECT_EQ(now["structure_count"].get<int>(), tuition["structure_count"].get<int>() - 1);
    EXPECT_NEAR(now["total_amount"].get<double>(), tuition["total_amount"].get<double>() + 25 - second["amount"].get<double>(), 0.005);
    // A structure filed under no category counts in none.
    ASSERT_EQ(call(kOffice, {{"path", "fees_deleteFeeStructure"}, {"structure_id", structureId}})["success"], true);
}

// A plan the office sets up on an invoice of the family's own book is on the family's plans tab
// too (it stood in the office's register alone), with its instalments.
TEST_F(SampleOfficeTest, APlanTheOfficeSetsUpIsOnTheFamilysPlansTab) {
    Json invoice;
    for (const Json &i : call(kOffice, {{"path", "fees_getInvoices"}}).value("data", Json::array()))
        if (i["parent_name"] == "Lerato Steyn" && invoice.is_null())
            invoice = i;
    ASSERT_TRUE(invoice.is_object());
    const size_t before = call(kParent, {{"path", "fees_getPaymentPlans"}, {"parent_id", "1003"}})["data"].size();
    const Json plan = call(kOffice, {{"path", "fees_createPaymentPlan"}, {"invoice_id", QString::number(invoice["invoice_id"].get<qint64>())},
                                     {"total_amount", "900.0"}, {"number_of_installments", "3"}, {"frequency", "monthly"},
                                     {"start_date", QDate::currentDate().toString(Qt::ISODate)}, {"notes", ""}});
    ASSERT_EQ(plan["success"], true) << plan.dump();
    const Json plans = call(kParent, {{"path", "fees_getPaymentPlans"}, {"parent_id", "1003"}})["data"];
    ASSERT_EQ(plans.size(), before + 1);
    const Json &mine = plans[0];
    EXPECT_EQ(mine["plan_id"], plan["data"]["plan_id"]);
    EXPECT_EQ(mine["status"], "active");
    EXPECT_EQ(mine["total_amount"], 900.0);
    EXPECT_EQ(mine["installment_count"], 3);
    ASSERT_EQ(mine["installments"].size(), 3u);
    EXPECT_EQ(mine["installments"][0]["amount"], 300.0);
    EXPECT_EQ(mine["next_due_date"], mine["installments"][0]["due_date"]);
    EXPECT_TRUE(mine["plan_name"].get<std::string>().find(invoice["invoice_number"].get<std::string>()) != std::string::npos);
}

// The fee settings page and the accounting setup's steps keep the school's VAT registration,
// address, invoice footer, prefixes and terms alike: a setting saved on either reads back on the
// other (each kept a copy of its own, so the setup wizard showed the old address after Fee
// Settings changed it, and Fee Settings the old invoice prefix after the wizard's step 7).
TEST_F(SampleOfficeTest, ASettingSavedOnEitherPageReadsBackOnTheOther) {
    ASSERT_EQ(call(kOffice, {{"path", "fees_updateSettings"}, {"payment_terms", "By the 7th"}, {"vat_registered", "1"},
                             {"vat_number", "4123456789"}, {"company_registration", "NPO 123-456"}, {"physical_address", "7 Aloe Road"},
                             {"bank_details", "Nedbank"}, {"invoice_footer", "With thanks"}, {"default_vat_rate", "14.5"}})["success"],
              true);
    const Json setup = call(kOffice, {{"path", "acc_getSetupStatus"}})["data"];
    EXPECT_EQ(setup["physical_address"], "7 Aloe Road");
    EXPECT_EQ(setup["vat_registered"], 1);
    EXPECT_EQ(setup["vat_number"], "4123456789");
    EXPECT_EQ(setup["invoice_footer"], "With thanks");
    EXPECT_EQ(setup["default_vat_rate"], 14.5);
    EXPECT_FALSE(setup.contains("bank_details")); // the fee settings' own
    EXPECT_FALSE(setup.contains("payment_terms"));

    const Json invoicing{{"invoice_prefix", "PS-"},   {"statement_prefix", "PSS-"}, {"payment_terms_days", 14},
                         {"reminder_days_before_due", 3}, {"auto_generate_invoices", true}, {"include_school_logo", false}};
    const Json details{{"vat_registered", false},           {"vat_number", ""},                  {"company_reg_number", "NPO 123-456"},
                       {"company_registration", "NPO 123-456"}, {"physical_address", "9 Aloe Road"}, {"invoice_footer", "With thanks"}};
    for (const auto &[step, data] : {std::pair{"7", invoicing}, std::pair{"1", details}})
        ASSERT_EQ(call(kOffice, {{"path", "acc_saveSetupStep"}, {"step", step}, {"data", QString::fromUtf8(dumpJson(data))}})["success"], true);
    const Json settings = call(kOffice, {{"path", "fees_getSettings"}})["data"];
    EXPECT_EQ(settings["invoice_prefix"], "PS-");
    EXPECT_EQ(settings["statement_prefix"], "PSS-");
    EXPECT_EQ(settings["payment_terms_days"], 14);
    EXPECT_EQ(settings["reminder_days_before_due"], 3);
    EXPECT_EQ(settings["include_school_logo"], 0);
    EXPECT_EQ(settings["physical_address"], "9 Aloe Road");
    EXPECT_EQ(settings["vat_registered"], "0");
    EXPECT_EQ(settings["payment_terms"], "By the 7th");
    EXPECT_FALSE(settings.contains("auto_generate_invoices")); // the setup's own
}

// The office's payments report names the learner whose invoice a payment paid (a family of two
// children paid for both was named after one of them), and leaves out, as the hub's totals do, an
// online payment the gateway has not confirmed (it was listed as completed and summed).
TEST_F(SampleOfficeTest, ThePaymentsReportNamesTheLearnerPaidForAndOnlyMoneyTakenIn) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto report = [&](const char *type) {
        return call(kOffice, {{"path", "fees_getFeeReport"}, {"report_type", type}, {"start_date", today}, {"end_date", today}})["data"];
    };
    const auto summed = [&] {
        double total = 0;
        for (const Json &row : report("summary"))
            total += row["amount"].get<double>();
        return total;
    };
    // Mrs Steyn's open invoices are her two children's: one of each child's is paid at the office.
    QMap<QString, QString> invoiceOf; // learner's name -> an open invoice of theirs
    const Json open = call(kOffice, {{"path", "fees_getInvoices"}})["data"];
    for (const Json &i : open)
        if (i["parent_name"] == "Lerato Steyn" && !invoiceOf.contains(i["learner_name"].get<QString>()))
            invoiceOf.insert(i["learner_name"].get<QString>(), QString::number(i["invoice_id"].get<qint64>()));
    ASSERT_EQ(invoiceOf.size(), 2) << open.dump();
    const size_t rowsBefore = report("payments").size();
    const double summedBefore = summed();

    const QList<QPair<QString, double>> paid{{invoiceOf.firstKey(), 100.0}, {invoiceOf.lastKey(), 60.0}};
    for (const auto &[learner, amount] : paid) {
        const Json order = call(kParent, {{"path", "payments_initiatePayment"}, {"purchase_type", "school_fees"},
                                          {"total_amount", QString::number(amount, 'f', 2)}, {"invoice_id", invoiceOf[learner]},
                                          {"payment_method", "manual"}});
        ASSERT_EQ(order["success"], true) << order.dump();
        ASSERT_EQ(call(kOffice, {{"path", "payments_confirmManualPayment"}, {"invoice_id", order["data"]["invoice_number"].get<QString>().mid(4)}})
                      ["data"]["success"],
                  true);
    }
    ASSERT_EQ(call(kParent, {{"path", "fees_processNetcashPayment"}, {"invoice_id", invoiceOf.first()},
                             {"amount", "50.00"}})["success"],
              true);

    const Json rows = report("payments");
    ASSERT_EQ(rows.size(), rowsBefore + 2) << rows.dump();
    for (const auto &[learner, amount] : paid) {
        bool named = false;
        for (const Json &row : rows)
            named = named || (row["amount"] == amount && row["student"] == learner.toStdString());
        EXPECT_TRUE(named) << learner.toStdString() << " in " << rows.dump();
    }
    for (const Json &row : rows)
        EXPECT_NE(row["amount"], 50.0) << row.dump();
    EXPECT_NEAR(summed(), summedBefore + 160, 0.005);
}

// A statement for a parent the office's book bills (the family fee book's Mrs Steyn, a family of
// the register) is of their invoices and payments: up to today it closes at what their open
// invoices owe, and a payment taken at the office today is among the period's credits (such a
// statement was "No invoices found for this parent").
TEST_F(SampleOfficeTest, AStatementIsOfTheParentsOwnInvoicesAndPayments) {
    const auto owedBy = [this](const Json &parent) {
        double owed = 0;
        const Json open = call(kOffice, {{"path", "fees_getInvoices"}})["data"];
        for (const Json &i : open)
            if (i["parent_id"] == parent)
                owed += i["balance_due"].get<double>();
        return owed;
    };
    const auto statement = [this](const Json &parent, const QString &from) {
        QList<QPair<QString, QString>> fields{{"path", "fees_generateStatementPdf"}, {"parent_id", QString::fromUtf8(dumpJson(parent))}};
        if (!from.isEmpty())
            fields << qMakePair(QStringLiteral("date_from"), from);
        return call(kOffice, fields);
    };
    const Json open = call(kOffice, {{"path", "fees_getInvoices"}})["data"];
    Json steyn, other;
    for (const Json &i : open) {
        if (i["parent_name"] == "Lerato Steyn" && steyn.is_null())
            steyn = i;
        if (i["parent_name"] != "Lerato Steyn" && other.is_null())
            other = i;
    }
    ASSERT_TRUE(steyn.is_object() && other.is_object());
    for (const Json &parent : {steyn["parent_id"], other["parent_id"]}) {
        const Json s = statement(parent, QString());
        ASSERT_EQ(s["success"], true) << s.dump();
        EXPECT_NEAR(s["data"]["closing_balance"].get<double>(), owedBy(parent), 0.005) << parent;
        EXPECT_FALSE(s["data"]["pdf_url"].get<std::string>().empty());
    }

    const Json order = call(kParent, {{"path", "payments_initiatePayment"}, {"purchase_type", "school_fees"}, {"total_amount", "100.00"},
                                      {"invoice_id", QString::number(steyn["invoice_id"].get<qint64>())}, {"payment_method", "manual"}});
    ASSERT_EQ(order["success"], true) << order.dump();
    ASSERT_EQ(call(kOffice, {{"path", "payments_confirmManualPayment"}, {"invoice_id", order["data"]["invoice_number"].get<QString>().mid(4)}})
                  ["data"]["success"],
              true);
    const Json today = statement(steyn["parent_id"], QDate::currentDate().toString(Qt::ISODate))["data"];
    EXPECT_NEAR(today["closing_balance"].get<double>(), owedBy(steyn["parent_id"]), 0.005);
    EXPECT_GE(today["total_credits"].get<double>(), 100.0);
    EXPECT_NEAR(today["opening_balance"].get<double>() + today["total_debits"].get<double>() - today["total_credits"].get<double>(),
                today["closing_balance"].get<double>(), 0.005);
    // Nobody the book bills: still none.
    EXPECT_EQ(statement(Json(1), QString())["success"], false);
}

// A bank account the setup wizard's step 4 adds as the primary one takes over from the school's
// primary account (both stood as primary on the bank accounts page); one added otherwise is not.
TEST_F(SampleOfficeTest, ABankAccountTheWizardAddsAsPrimaryTakesOver) {
    const Json before = call(kOffice, {{"path", "acc_getBankAccounts"}})["data"];
    Json accounts = before;
    accounts.push_back(Json{{"account_name", "Tuck Shop Account"}, {"bank_name", "Capitec"}, {"account_number", "1500"}, {"branch_code", ""},
                            {"account_type", "savings"}, {"opening_balance", 100.0}, {"is_primary", 0}});
    accounts.push_back(Json{{"account_name", "New Main Account"}, {"bank_name", "Nedbank"}, {"account_number", "1600"}, {"branch_code", ""},
                            {"account_type", "cheque"}, {"opening_balance", 0.0}, {"is_primary", 1}});
    ASSERT_EQ(call(kOffice, {{"path", "acc_saveSetupStep"}, {"step", "4"}, {"data", QString::fromUtf8(dumpJson(Json{{"bank_accounts", accounts}}))}})
                  ["success"],
              true);
    const Json after = call(kOffice, {{"path", "acc_getBankAccounts"}})["data"];
    ASSERT_EQ(after.size(), before.size() + 2);
    QStringList primary;
    for (const Json &a : after)
        if (a["is_primary"] == 1)
            primary << a["account_name"].get<QString>();
    EXPECT_EQ(primary.join(", ").toStdString(), "New Main Account");
}

// A reminder the office sends is kept where it follows the invoice up: an overdue invoice without
// a case gets one at the reminder stage, and a case already open on an invoice gains the e-mail,
// by whoever sent it (the reminders were answered "queued" and left no trace anywhere).
TEST_F(SampleOfficeTest, AReminderSentIsOnItsInvoicesCollectionCase) {
    const char *const finance = "sample-session-finance-1204";
    const auto casesOf = [&](const Json &invoiceId) {
        Json out = Json::array();
        const Json all = call(finance, {{"path", "fees_getCollectionCases"}});
        for (const Json &c : all["data"])
            if (c["invoice_id"] == invoiceId)
                out.push_back(c);
        return out;
    };
    const Json cases = call(finance, {{"path", "fees_getCollectionCases"}, {"status", "open"}})["data"];
    ASSERT_FALSE(cases.empty());
    const Json followed = cases[0]["invoice_id"];
    Json fresh; // an overdue invoice of the register that no case follows
    const Json open = call(finance, {{"path", "fees_getFeeReport"}, {"report_type", "outstanding"}});
    for (const Json &i : open["data"])
        if (fresh.is_null() && i["invoice_id"].get<qint64>() >= 40000 && i["days_overdue"].get<int>() > 0 && casesOf(i["invoice_id"]).empty())
            fresh = i;
    ASSERT_TRUE(fresh.is_object());
    const size_t activities = casesOf(followed)[0]["activities"].size();

    const Json sent = call(finance, {{"path", "fees_sendPaymentReminders"}, {"invoice_ids", QString::fromUtf8(dumpJson(fresh["invoice_id"]))},
                                     {"invoice_ids", QString::fromUtf8(dumpJson(followed))}, {"reminder_type", "firm"}});
    ASSERT_EQ(sent["success"], true) << sent.dump();
    EXPECT_EQ(sent["data"]["sent"], 2);

    const Json opened = casesOf(fresh["invoice_id"]);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["stage"], "reminder");
    EXPECT_EQ(opened[0]["status"], "open");
    EXPECT_EQ(opened[0]["invoice_number"], fresh["invoice_number"]);
    EXPECT_EQ(opened[0]["parent_id"], fresh["parent_id"]);
    EXPECT_EQ(opened[0]["balance_due"], fresh["balance_due"]);
    ASSERT_EQ(opened[0]["activities"].size(), 1u);
    const Json mail = opened[0]["activities"][0];
    EXPECT_EQ(mail["activity_type"], "email");
    EXPECT_EQ(mail["description"], "Firm payment reminder e-mailed to the parent");
    EXPECT_EQ(mail["performed_by"], "Refilwe Mahlangu");

    const Json again = casesOf(followed);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0]["activities"].size(), activities + 1);
    EXPECT_EQ(again[0]["activities"].back()["activity_type"], "email");
}

// A fee structure the setup wizard's fee structures step lists is one of the school's fee
// structures: the Fee Structures page lists it and the fees hub counts it (it stayed in the
// wizard's own settings, so the step's "add them later from the Fee Management section" found
// none of them there). Saving the step again adds nothing twice.
TEST_F(SampleOfficeTest, AFeeStructureTheSetupWizardListsIsOnTheFeeStructuresPage) {
    const char *const finance = "sample-session-finance-1204";
    const auto named = [&](const char *name) {
        int n = 0;
        const Json list = call(finance, {{"path", "fees_getFeeStructures"}});
        for (const Json &s : list["data"])
            n += s["name"] == name;
        return n;
    };
    const auto counted = [&] { return call(finance, {{"path", "fees_getFeeDashboardStats"}})["data"]["invoice_breakdown"].size(); };
    const size_t before = counted();
    const Json first = call(finance, {{"path", "fees_getFeeStructures"}})["data"][0]; // one the school has
    const std::string known = first["name"].get<std::string>();
    ASSERT_EQ(named(known.c_str()), 1);
    const Json step{{"fee_structures", Json::array({Json{{"name", "Aftercare"}, {"amount", 650.0}, {"frequency", "monthly"}, {"category", "Tuition"},
                                                         {"vat_applicable", false}},
                                                    Json{{"name", known}, {"amount", first["amount"]}, {"frequency", "monthly"},
                                                         {"category", "Tuition"}, {"vat_applicable", false}}})}};
    for (int save = 0; save < 2; ++save)
        ASSERT_EQ(call(finance, {{"path", "acc_saveSetupStep"}, {"step", "6"}, {"data", QString::fromUtf8(dumpJson(step))}})["success"], true);
    EXPECT_EQ(named("Aftercare"), 1);
    EXPECT_EQ(named(known.c_str()), 1);
    EXPECT_EQ(counted(), before + 1);
    Json aftercare;
    const Json list = call(finance, {{"path", "fees_getFeeStructures"}});
    for (const Json &s : list["data"])
        if (s["name"] == "Aftercare")
            aftercare = s;
    EXPECT_EQ(aftercare["amount"], 650.0);
    EXPECT_EQ(aftercare["category"], "Tuition");
    EXPECT_EQ(aftercare["recurrence_period"], "monthly");
    EXPECT_EQ(aftercare["is_active"], 1);
    // Billed at its amount, as a structure made on the Fee Structures page.
    const Json preview = call(finance, {{"path", "fees_previewBulkInvoices"}, {"fee_structure_ids", QString::fromUtf8(dumpJson(aftercare["fee_structure_id"]))},
                                        {"learner_ids", "7001"}, {"include_vat", "0"}});
    EXPECT_EQ(preview["data"]["total_amount"], 650.0);
}

// Money paid on an invoice with a payment plan is paid on the plan: the Payment Plans page's paid
// and remaining figures and its instalments follow a payment taken at the office, and a reversal
// takes it back (the plan stood as it was set up whatever the family paid).
TEST_F(SampleOfficeTest, APaymentOnAPlansInvoiceIsPaidOnThePlan) {
    const char *const finance = "sample-session-finance-1204";
    const auto planOn = [&](const Json &invoiceId) {
        Json found;
        int plans = 0;
        const Json all = call(finance, {{"path", "fees_getPaymentPlans"}});
        for (const Json &p : all["data"])
            if (p["invoice_id"] == invoiceId) {
                found = p;
                ++plans;
            }
        EXPECT_EQ(plans, 1) << invoiceId.dump();
        return found;
    };
    const Json invoice = 40009; // plan #612: R 4 800.00 in four instalments of R 1 200.00, one paid
    const Json before = planOn(invoice);
    ASSERT_EQ(before["status"], "active");
    ASSERT_EQ(before["amount_paid"], 1200.0);
    ASSERT_EQ(before["installments"].size(), 4u);

    const Json order = call(finance, {{"path", "payments_initiatePayment"}, {"purchase_type", "school_fees"}, {"total_amount", "1300.00"},
                                      {"invoice_id", "40009"}, {"payment_method", "manual"}});
    const QString number = QString::fromStdString(order["data"].value("invoice_number", std::string()));
    ASSERT_TRUE(number.startsWith("MAN-")) << order.dump();
    ASSERT_EQ(call(finance, {{"path", "payments_confirmManualPayment"}, {"invoice_id", number.mid(4)}})["data"]["success"], true);
    const auto statuses = [](const Json &plan) {
        QStringList out;
        for (const Json &i : plan["installments"])
            out << i["status"].get<QString>();
        return out.join(' ').toStdString();
    };
    const Json paid = planOn(invoice);
    EXPECT_EQ(paid["amount_paid"], 2500.0);
    EXPECT_EQ(paid["balance_remaining"], 2300.0);
    EXPECT_EQ(statuses(paid), "paid paid pending pending");
    EXPECT_EQ(paid["status"], "active");

    Json payment;
    const Json register_ = call(finance, {{"path", "fees_getPaymentHistory"}});
    for (const Json &p : register_["data"])
        if (payment.is_null() && p["invoice_id"] == invoice && p["amount"] == 1300.0 && p["status"] == "completed")
            payment = p;
    ASSERT_TRUE(payment.is_object());
    ASSERT_EQ(call(finance, {{"path", "fees_reversePayment"}, {"payment_id", QString::fromUtf8(dumpJson(payment["payment_id"]))}, {"reason", "Cheque bounced"}})
                  ["success"],
              true);
    const Json reversed = planOn(invoice);
    EXPECT_EQ(reversed["amount_paid"], 1200.0);
    EXPECT_EQ(reversed["balance_remaining"], 3600.0);
    EXPECT_EQ(statuses(reversed), statuses(before));
}

// A case followed up on an invoice the family then pays off is resolved, with the payment in its
// history (it stayed open owing R 0.00, counted among the open cases); a reversal that makes the
// invoice owe again opens it again.
TEST_F(SampleOfficeTest, ACaseWhoseInvoiceIsPaidOffIsResolved) {
    const char *const finance = "sample-session-finance-1204";
    const auto caseNumbered = [&](const Json &id) {
        const Json all = call(finance, {{"path", "fees_getCollectionCases"}});
        for (const Json &c : all["data"])
            if (c["case_id"] == id)
                return c;
        return Json();
    };
    const Json progress = call(finance, {{"path", "fees_getCollectionCases"}, {"status", "in_progress"}})["data"];
    ASSERT_FALSE(progress.empty());
    const Json kase = progress[0];
    const QString owed = QString::number(kase["balance_due"].get<double>(), 'f', 2);
    const Json order = call(finance, {{"path", "payments_initiatePayment"}, {"purchase_type", "school_fees"}, {"total_amount", owed},
                                      {"invoice_id", QString::fromUtf8(dumpJson(kase["invoice_id"]))}, {"payment_method", "manual"}});
    const QString number = QString::fromStdString(order["data"].value("invoice_number", std::string()));
    ASSERT_TRUE(number.startsWith("MAN-")) << order.dump();
    ASSERT_EQ(call(finance, {{"path", "payments_confirmManualPayment"}, {"invoice_id", number.mid(4)}})["data"]["success"], true);

    const Json resolved = caseNumbered(kase["case_id"]);
    EXPECT_EQ(resolved["status"], "resolved");
    EXPECT_EQ(resolved["balance_due"], 0.0);
    EXPECT_FALSE(resolved.contains("next_action_date"));
    ASSERT_EQ(resolved["activities"].size(), kase["activities"].size() + 1);
    EXPECT_EQ(resolved["activities"].back()["activity_type"], "payment");

    Json payment;
    const Json register_ = call(finance, {{"path", "fees_getPaymentHistory"}});
    for (const Json &p : register_["data"])
        if (payment.is_null() && p["invoice_id"] == kase["invoice_id"] && p["status"] == "completed")
            payment = p;
    ASSERT_TRUE(payment.is_object());
    ASSERT_EQ(call(finance, {{"path", "fees_reversePayment"}, {"payment_id", QString::fromUtf8(dumpJson(payment["payment_id"]))}, {"reason", "Cheque bounced"}})
                  ["success"],
              true);
    EXPECT_EQ(caseNumbered(kase["case_id"])["status"], "open");
}
