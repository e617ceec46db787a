// The report pages from golden replies (profit or loss, balanced or not, payable or refundable),
// their requests and drill-downs, the year end's confirmations and results, and the help.
#include <QFile>
#include <QFontMetrics>
#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QHeaderView>
#include <QScrollBar>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "trial_balance_return.h"
#include "backend_test.h"
#include "controllers/accounting/accounting_reports_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "views/accounting/help/accounting_help_page.h"
#include "views/accounting/help/accounting_help_text.h"
#include "views/accounting/help/contextual_help_button.h"
#include "views/accounting/reports/balance_sheet_page.h"
#include "views/accounting/reports/income_statement_page.h"
#include "views/accounting/reports/trial_balance_page.h"
#include "views/accounting/reports/vat_period_bar.h"
#include "views/accounting/reports/vat_report_page.h"
#include "views/accounting/year_end/progress_ring.h"
#include "views/accounting/year_end/year_end_page.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"

namespace accounting_reports_pages_test {
Json js(const char *text) { return parseJson(QByteArray(text)); }
Json golden(const char *name) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/accounting/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return parseJson(f.readAll());
}

class AccountingReportsPagesTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    }
    void TearDown() override {
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        Clock::reset();
        BackendTest::TearDown();
    }
    template <class W>
    W *find(QWidget *root, const char *name) {
        return root->findChild<W *>(QString::fromLatin1(name));
    }
    QString text(QWidget *root, const char *name) {
        auto *l = find<QLabel>(root, name);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    QString lastSnack() const { return toaster.shown.isEmpty() ? QString() : toaster.shown.last().message; }
    // The VAT lines of a section that are on show.
    static int shownLines(VatReportPage &page, const char *name) {
        QCoreApplication::processEvents(); // lines put into the shown report show from the event loop
        int n = 0;
        for (QWidget *w : page.report()->findChildren<QWidget *>(QString::fromLatin1(name)))
            n += w->isVisibleTo(&page) ? 1 : 0;
        return n;
    }
    QWidget *waitDialog(const char *name) {
        QWidget *d = nullptr;
        testutil::waitOrEnd([&] {
            for (QWidget *w : KitModal::openContents())
                if (w->objectName() == QLatin1String(name))
                    d = w;
            return d != nullptr;
        }, std::string("the dialog ") + name);
        return d;
    }
};

TEST_F(AccountingReportsPagesTest, TrialBalanceFromAGoldenReplyAndItsDrillDown) {
    Clock::setManual(QDateTime(QDate(2025, 6, 30), QTime(9, 0)));
    backend.reply("acc_getTrialBalance", golden("trial_balance.json"));
    TrialBalancePage page;
    page.show();
    EXPECT_TRUE(find<QWidget>(&page, "reportEmptyState")->isVisibleTo(&page));
    EXPECT_FALSE(find<QWidget>(&page, "reportExport")->isVisibleTo(&page));
    EXPECT_EQ(backend.count("acc_getTrialBalance"), 0); // nothing before Generate
    page.setIncludeZero(true);
    await(page.generate());
    auto r = backend.last("acc_getTrialBalance");
    EXPECT_EQ(r->field("from_date"), "2025-01-01");
    EXPECT_EQ(r->field("to_date"), "2025-06-30");
    EXPECT_EQ(r->field("include_zero"), "1");
    EXPECT_EQ(text(&page, "tbTotalDebit"), "R 2,219.00");
    EXPECT_EQ(text(&page, "tbStatus"), "Balanced");
    // The four cards are named alike: "Status" stands over the verdict as the amounts' names do.
    QStringList statusTexts;
    for (QLabel *l : find<QWidget>(&page, "tbStatusCard")->findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->text().at(0).unicode() < 0xe000)
            statusTexts << l->text();
    EXPECT_EQ(statusTexts, QStringList({"Status", "Balanced"}));
    auto *table = find<QTableView>(&page, "tbTable");
    ASSERT_TRUE(table);
    // Code, name, type, then the two amount columns, named at their right as their figures stand.
    QStringList columns;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        columns << table->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(columns, QStringList({"Account Code", "Account Name", "Type", "Debit", "Credit"}));
    for (int c : {3, 4}) {
        EXPECT_TRUE(table->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight) << c;
        EXPECT_TRUE(table->model()->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) << c;
    }
    EXPECT_EQ(table->model()->index(0, 3).data().toString(), "R 1,234.50");
    EXPECT_EQ(table->model()->index(0, 4).data().toString(), "-");
    EXPECT_EQ(table->model()->index(1, 2).data().toString(), "-");
    EXPECT_EQ(table->model()->index(2, 3).data().toString(), "R 984.50"); // a balance sent as text
    EXPECT_EQ(table->model()->index(2, 4).data().toString(), "-");        // and one sent as null
    EXPECT_TRUE(find<QWidget>(&page, "reportExport")->isVisibleTo(&page));
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    // The drill-down carries the row's id as received and the dates its figures were made for,
    // not dates picked since.
    page.setRange(QDate(2025, 2, 1), QDate(2025, 2, 28));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 1)).center());
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.last(), "push /accounting_gl_transactions");
    EXPECT_EQ(routeArgs.last(), js(R"({"account_id":"9","account_name":"School Fees Income","from_date":"2025-01-01","to_date":"2025-06-30"})"));

    // The backend's flags come as truth values, numbers or texts: "is_balanced" as 1, "1" or
    // "true" is balanced, as 0, "0" or false not; a reply without totals has none.
    const std::pair<const char *, const char *> verdicts[] = {{"1", "Balanced"},        {R"("1")", "Balanced"},
                                                              {R"("true")", "Balanced"}, {"0", "Out of Balance"},
                                                              {R"("0")", "Out of Balance"}, {"false", "Out of Balance"}};
    for (const auto &[flag, verdict] : verdicts) {
        backend.reply("acc_getTrialBalance",
                      js((QByteArray(R"({"success":true,"data":[],"totals":{"total_debit":1,"is_balanced":)") + flag + "}}").constData()));
        await(page.generate());
        EXPECT_EQ(text(&page, "tbStatus"), verdict) << flag;
        EXPECT_TRUE(find<QWidget>(&page, "tbNoAccounts"));
    }
    backend.reply("acc_getTrialBalance", js(R"({"success":true,"data":[]})"));
    await(page.generate());
    EXPECT_EQ(text(&page, "tbTotalDebit"), "R 0.00");
    // A total too large to hold read R 0.00; it is a dash.
    backend.reply("acc_getTrialBalance", js(R"({"success":true,"data":[],"totals":{"total_debit":1e20,"total_credit":"5","difference":-1e20}})"));
    await(page.generate());
    EXPECT_EQ(text(&page, "tbTotalDebit"), "—");
    EXPECT_EQ(text(&page, "tbTotalCredit"), "R 5.00");
    EXPECT_EQ(text(&page, "tbDifference"), "—");

    // A Generate that fails shows no figures, and says so.
    backend.reply("acc_getTrialBalance", golden("trial_balance.json"));
    await(page.generate());
    ASSERT_EQ(text(&page, "tbTotalDebit"), "R 2,219.00");
    EXPECT_FALSE(find<QWidget>(&page, "reportFailure")->isVisibleTo(&page));
    backend.replyRaw("acc_getTrialBalance", 500, "down", "text/plain");
    await(page.generate());
    EXPECT_FALSE(find<QWidget>(&page, "reportContent")->isVisibleTo(&page));
    EXPECT_TRUE(find<QWidget>(&page, "reportFailure")->isVisibleTo(&page));
    EXPECT_FALSE(page.isGenerated());
}

TEST_F(AccountingReportsPagesTest, IncomeStatementProfitOrLossByTheFlag) {
    backend.reply("acc_getIncomeStatement", golden("income_statement.json"));
    IncomeStatementPage page;
    page.show();
    page.setRange(QDate(2025, 1, 1), QDate(2025, 3, 31));
    await(page.generate());
    EXPECT_EQ(backend.last("acc_getIncomeStatement")->field("to_date"), "2025-03-31");
    EXPECT_EQ(text(&page, "isNetLabel"), "Net Loss");
    EXPECT_EQ(text(&page, "isNetAmount"), "R 1,500.50");
    EXPECT_EQ(text(&page, "isPeriod"), "For the period 01 Jan 2025 to 31 Mar 2025");
    page.setRange(QDate(2025, 4, 1), QDate(2025, 6, 30)); // picked, not generated: the header stays
    EXPECT_EQ(text(&page, "isPeriod"), "For the period 01 Jan 2025 to 31 Mar 2025");
    page.setRange(QDate(2025, 1, 1), QDate(2025, 3, 31));
    EXPECT_EQ(text(&page, "isExpensesTotal"), "R 188,000.50");
    EXPECT_EQ(find<QTableView>(&page, "isExpensesTable")->model()->index(1, 2).data().toString(), "R -20.00");
    auto *income = find<QTableView>(&page, "isIncomeTable");
    QTest::mouseClick(income->viewport(), Qt::LeftButton, {}, income->visualRect(income->model()->index(0, 1)).center());
    EXPECT_EQ(routeArgs.last(), js(R"({"account_id":9,"account_name":"School Fees Income","from_date":"2025-01-01","to_date":"2025-03-31"})"));
    const std::pair<const char *, const char *> flags[] = {{"true", "Net Profit"}, {"1", "Net Profit"}, {R"("1")", "Net Profit"},
                                                           {"0", "Net Loss"},     {"null", "Net Loss"}};
    for (const auto &[flag, label] : flags) {
        backend.reply("acc_getIncomeStatement",
                      js((QByteArray(R"({"success":true,"summary":{"net_profit":0,"is_profit":)") + flag + "}}").constData()));
        await(page.generate());
        EXPECT_EQ(text(&page, "isNetLabel"), label) << flag;
        EXPECT_EQ(text(&page, "isNetAmount"), "R 0.00");
    }
}

TEST_F(AccountingReportsPagesTest, BalanceSheetVerdictIsTheBackends) {
    backend.reply("acc_getBalanceSheet", golden("balance_sheet.json"));
    BalanceSheetPage page;
    page.show();
    page.setAsAtDate(QDate(2025, 6, 30));
    await(page.generate());
    EXPECT_EQ(backend.last("acc_getBalanceSheet")->field("as_at_date"), "2025-06-30");
    EXPECT_EQ(text(&page, "bsVerdict"), "Balance Sheet is balanced");
    EXPECT_EQ(text(&page, "bsCheckAssets") + " = " + text(&page, "bsCheckLiabilities") + " + " + text(&page, "bsCheckEquity"),
              "R 100.00 = R 60.00 + R 40.00");
    EXPECT_EQ(find<QTableView>(&page, "bsEquityTable")->model()->index(1, 2).data().toString(), "R -5.00");
    EXPECT_EQ(text(&page, "bsAsAt"), "As at 30 Jun 2025");
    // Absent verdict: out of balance whatever the figures; a reply without "equity" has none (the
    // last date's lines are not shown beside the new totals).
    page.setAsAtDate(QDate(2025, 7, 31));
    EXPECT_EQ(text(&page, "bsAsAt"), "As at 30 Jun 2025");
    backend.reply("acc_getBalanceSheet", js(R"({"success":true,"summary":{"total_assets":100,"total_liabilities":60,"total_equity":40}})"));
    await(page.generate());
    EXPECT_EQ(text(&page, "bsVerdict"), "Balance Sheet is out of balance");
    EXPECT_FALSE(find<QTableView>(&page, "bsEquityTable"));
    EXPECT_EQ(text(&page, "bsAsAt"), "As at 31 Jul 2025");
    // A verdict sent as the number 1 is balanced, as 0 not.
    for (const auto &[flag, verdict] : {std::pair{"1", "Balance Sheet is balanced"}, std::pair{"0", "Balance Sheet is out of balance"}}) {
        backend.reply("acc_getBalanceSheet", js((QByteArray(R"({"success":true,"summary":{"is_balanced":)") + flag + "}}").constData()));
        await(page.generate());
        EXPECT_EQ(text(&page, "bsVerdict"), verdict) << flag;
    }
}

TEST_F(AccountingReportsPagesTest, ReportLinesStayInSightAt800By600) {
    // Long account names in three balance-sheet columns: a sideways scroll bar covered the last
    // line of each section (a one-line section showed half its line).
    const char *longName = "Accumulated depreciation on computer equipment and furniture";
    Json reply = js(R"({"success":true,"assets":[{"account_code":"1000","balance":1234567.89},{"account_code":"1100","account_name":"Bank","balance":5}],
      "liabilities":[{"account_code":"2000","account_name":"Learner fees received in advance for the next year","balance":99999.5}],
      "equity":[{"account_code":"3000","account_name":"Retained earnings from earlier years","balance":-5}],
      "income":[{"account_code":"4000","account_name":"School fees income from learners in all grades and classes","balance":1234567.89}],
      "expenses":[{"account_code":"5000","account_name":"Salaries and wages of teaching and support staff","balance":999999.5}],
      "summary":{"is_balanced":true}})");
    reply["assets"][0]["account_name"] = longName;
    backend.reply("acc_getBalanceSheet", reply);
    backend.reply("acc_getIncomeStatement", reply);
    BalanceSheetPage sheet;
    IncomeStatementPage income;
    for (ReportPage *page : {static_cast<ReportPage *>(&sheet), static_cast<ReportPage *>(&income)}) {
        SCOPED_TRACE(page->objectName().toStdString());
        page->resize(800, 600);
        page->show();
        await(page->generate());
        testutil::drainEvents();
        const QList<QTableView *> tables = page->findChildren<QTableView *>();
        ASSERT_FALSE(tables.isEmpty());
        for (QTableView *t : tables) {
            SCOPED_TRACE(t->objectName().toStdString());
            int rows = 0;
            for (int r = 0; r < t->model()->rowCount(); ++r)
                rows += t->rowHeight(r);
            EXPECT_FALSE(t->horizontalScrollBar()->isVisible());
            EXPECT_GE(t->viewport()->height(), rows);
            const QModelIndex amount = t->model()->index(0, 2);
            EXPECT_GE(t->columnWidth(2), t->fontMetrics().horizontalAdvance(amount.data().toString()));
        }
    }
    EXPECT_EQ(find<QTableView>(&sheet, "bsAssetsTable")->model()->index(0, 1).data(Qt::ToolTipRole).toString(), longName);
}

TEST_F(AccountingReportsPagesTest, VatReportPayableRefundableAndItsPeriod) {
    // The default period follows the test clock across the year.
    const std::pair<QDate, QString> days[] = {{QDate(2025, 1, 9), "For the period 01 Jan 2025 to 28 Feb 2025"},
                                              {QDate(2024, 2, 29), "For the period 01 Jan 2024 to 29 Feb 2024"},
                                              {QDate(2025, 12, 31), "For the period 01 Nov 2025 to 31 Dec 2025"}};
    backend.reply("acc_getVatReport", golden("vat_report.json"));
    for (const auto &[day, period] : days) {
        Clock::setManual(QDateTime(day, QTime(12, 0)));
        VatReportPage page;
        page.show();
        EXPECT_TRUE(find<QWidget>(&page, "vatEmptyState")->isVisibleTo(&page));
        await(page.periodBar()->generate());
        EXPECT_EQ(text(&page, "vatPeriod"), period);
        EXPECT_EQ(backend.last("acc_getVatReport")->field("from_date"), page.periodBar()->fromDate().toString("yyyy-MM-dd"));
        page.periodBar()->setFromDate(QDate(2023, 3, 1)); // picked, not generated: the report keeps its period
        EXPECT_EQ(text(&page, "vatPeriod"), period);
    }
    VatReportPage page;
    page.show();
    await(page.periodBar()->generate());
    EXPECT_EQ(text(&page, "vatRegistration"), "VAT Registered"); // 1 counts through the controller's flag
    EXPECT_EQ(text(&page, "vatNumber"), "VAT Number: 4123456789");
    EXPECT_EQ(text(&page, "vatVerdict"), "You owe SARS R 11,476.62");
    EXPECT_EQ(shownLines(page, "vatOutputLine"), 10);
    EXPECT_EQ(find<QPushButton>(&page, "vatOutputViewAll")->text(), "View all 11 transactions");
    EXPECT_FALSE(find<QPushButton>(&page, "vatInputViewAll"));
    EXPECT_EQ(VatReportPage::lineDate(Json("2025-03-15 10:20:00")), "2025-03-15");
    EXPECT_EQ(VatReportPage::lineDate(Json("Mar 1")), "Mar 1");
    {
        const testutil::LocalZone zone("Africa/Johannesburg"); // a UTC time late in the evening is the next day there
        EXPECT_EQ(VatReportPage::lineDate(Json("2025-03-15T22:30:00.000000Z")), "2025-03-16");
    }
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    // Nothing payable: refundable (also when both are zero); payable wins when both are set.
    backend.reply("acc_getVatReport", js(R"({"success":true,"summary":{"vat_payable":0,"vat_refundable":0}})"));
    await(page.periodBar()->generate());
    EXPECT_EQ(text(&page, "vatVerdict"), "SARS owes you R 0.00");
    // That period's reply has no lines: the last period's eleven are not shown under it.
    EXPECT_TRUE(page.report()->findChildren<QWidget *>("vatOutputLine").isEmpty());
    EXPECT_TRUE(find<QLabel>(&page, "vatOutputEmpty"));
    EXPECT_TRUE(VatReportPage::isPayable(js(R"({"vat_payable":"5","vat_refundable":3})")));
    // A failed generation shows no report.
    backend.replyRaw("acc_getVatReport", 500, "down", "text/plain");
    await(page.periodBar()->generate());
    EXPECT_TRUE(find<QWidget>(&page, "vatEmptyState")->isVisibleTo(&page));
}

// "View all 11 transactions" did nothing, so the output VAT lines past the tenth could not be
// seen anywhere before the return went to SARS. It shows every line now, in place (the keyboard
// stays on it), and turns back to the first ten; a report generated again opens with ten.
TEST_F(AccountingReportsPagesTest, VatViewAllShowsEveryLineOfTheSection) {
    backend.reply("acc_getVatReport", golden("vat_report.json"));
    VatReportPage page;
    page.resize(800, 600);
    page.show();
    await(page.periodBar()->generate());
    ASSERT_EQ(shownLines(page, "vatOutputLine"), 10);
    auto *all = find<QPushButton>(&page, "vatOutputViewAll");
    ASSERT_TRUE(all);
    all->setFocus(Qt::TabFocusReason);
    QTest::keyClick(all, Qt::Key_Space);
    EXPECT_EQ(shownLines(page, "vatOutputLine"), 11);
    EXPECT_EQ(all->text(), "Show the first 10 transactions");
    EXPECT_EQ(all->accessibleName(), "Show the first 10 transactions");
    EXPECT_EQ(QApplication::focusWidget(), all);
    // The report drawn again (a date picked) keeps every line on show.
    page.periodBar()->setFromDate(page.periodBar()->fromDate().addDays(-1));
    EXPECT_EQ(shownLines(page, "vatOutputLine"), 11);
    all = find<QPushButton>(&page, "vatOutputViewAll");
    ASSERT_TRUE(all);
    all->click();
    EXPECT_EQ(shownLines(page, "vatOutputLine"), 10);
    EXPECT_EQ(all->text(), "View all 11 transactions");
    all->click();
    await(page.periodBar()->generate());
    EXPECT_EQ(shownLines(page, "vatOutputLine"), 10);
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
}

// At 800x600 the two sections stand side by side and a line's description was cut at its width
// mid-word ("Aftercare fees - VAT portio"), with nothing on the page to say so; it goes on over
// lines, whole, with the date and amount beside it.
TEST_F(AccountingReportsPagesTest, VatLineDescriptionsAreShownWholeAt800By600) {
    backend.reply("acc_getVatReport", js(R"j({"success":true,
      "output_vat":[{"description":"Aftercare fees - VAT portion","amount":1260,"date":"2026-12-29"},
                    {"description":"Hall hire - Community church for the year-end concert","amount":375,"date":"2026-12-18"}],
      "input_vat":[{"description":"Municipal account (water, lights and refuse removal)","amount":1023.38,"date":"2026-12-28"}],
      "summary":{"total_output_vat":1635,"total_input_vat":1023.38,"vat_payable":611.62,"vat_refundable":0}})j"));
    VatReportPage page;
    page.resize(800, 600);
    page.show();
    await(page.periodBar()->generate());
    testutil::drainEvents();
    const QStringList cut = testutil::cutTexts(&page);
    for (const char *description : {"Aftercare fees - VAT portion", "Hall hire - Community church for the year-end concert",
                                    "Municipal account (water, lights and refuse removal)"})
        EXPECT_FALSE(cut.contains(QString::fromLatin1(description))) << description;
}

// The registration card says what a report read: before any, after a failed one and after a
// school switch, "Not VAT Registered" with "Configure" would tell a registered school otherwise.
TEST_F(AccountingReportsPagesTest, VatRegistrationIsShownOnlyOnceAReportHasReadIt) {
    VatReportPage page;
    page.show();
    // A card put into the shown page shows from the event loop.
    const auto card = [&]() -> std::string {
        QCoreApplication::processEvents();
        auto *c = find<QWidget>(&page, "vatStatusCard");
        return c && c->isVisibleTo(&page) ? text(&page, "vatRegistration").toStdString() : "none";
    };
    EXPECT_EQ(card(), "none");
    EXPECT_FALSE(find<QWidget>(&page, "vatConfigure"));
    backend.replyRaw("acc_getVatReport", 500, "down", "text/plain");
    await(page.periodBar()->generate());
    EXPECT_EQ(card(), "none");
    backend.reply("acc_getVatReport", golden("vat_report.json"));
    await(page.periodBar()->generate());
    EXPECT_EQ(card(), "VAT Registered");
    backend.replyRaw("acc_getVatReport", 500, "down", "text/plain"); // the school's settings read stay
    await(page.periodBar()->generate());
    EXPECT_EQ(card(), "VAT Registered");
    backend.reply("acc_getVatReport", js(R"({"success":true,"vat_settings":{"is_vat_registered":false},"summary":{}})"));
    await(page.periodBar()->generate());
    EXPECT_EQ(card(), "Not VAT Registered");
    EXPECT_TRUE(find<QWidget>(&page, "vatConfigure"));
    Di::find<AccountingReportsController>().forgetSchool();
    testutil::drainEvents();
    EXPECT_EQ(card(), "none");
}

TEST_F(AccountingReportsPagesTest, AfterASchoolSwitchNoReportOfTheLastSchoolShows) {
    // Each report page is open when another school is selected: with its report on show, and
    // while its report is being asked for (answered after the switch). Neither the last school's
    // figures nor a failure are shown under the new school: the page is back to asking for a
    // Generate, and one works as before.
    backend.reply("acc_getTrialBalance", golden("trial_balance.json"));
    backend.reply("acc_getIncomeStatement", golden("income_statement.json"));
    backend.reply("acc_getBalanceSheet", golden("balance_sheet.json"));
    backend.reply("acc_getVatReport", golden("vat_report.json"));
    TrialBalancePage trial;
    IncomeStatementPage income;
    BalanceSheetPage sheet;
    VatReportPage vat;
    struct Case {
        const char *action;
        QWidget *page;
        std::function<QCoro::Task<>()> generate;
        const char *empty, *report, *failure;
    };
    const Case cases[] = {
        {"acc_getTrialBalance", &trial, [&] { return trial.generate(); }, "reportEmptyState", "reportContent", "reportFailure"},
        {"acc_getIncomeStatement", &income, [&] { return income.generate(); }, "reportEmptyState", "reportContent", "reportFailure"},
        {"acc_getBalanceSheet", &sheet, [&] { return sheet.generate(); }, "reportEmptyState", "reportContent", "reportFailure"},
        {"acc_getVatReport", &vat, [&] { return vat.periodBar()->generate(); }, "vatEmptyState", "vatReport", "vatFailure"},
    };
    auto &reports = Di::find<AccountingReportsController>();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        k.page->show();
        const auto shown = [&](const char *name) { return find<QWidget>(k.page, name)->isVisibleTo(k.page); };
        for (const bool answeredLate : {false, true}) {
            SCOPED_TRACE(answeredLate ? "answered after the switch" : "on show");
            backend.delay(k.action, 0);
            await(k.generate());
            ASSERT_TRUE(shown(k.report));
            if (answeredLate) {
                backend.hold(k.action); // answered only once the school has changed
                const int before = backend.count(k.action);
                QCoro::Task<> asked = k.generate();
                ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) > before; }));
                reports.forgetSchool(); // what a school switch does
                backend.release(k.action);
                await(std::move(asked));
            } else {
                reports.forgetSchool();
            }
            testutil::drainEvents();
            EXPECT_TRUE(shown(k.empty));
            EXPECT_FALSE(shown(k.report));
            EXPECT_FALSE(shown(k.failure));
        }
        backend.delay(k.action, 0);
        await(k.generate());
        EXPECT_TRUE(shown(k.report));
    }
}

// Two pages of one report open (one under the other, or both asked in turn): each shows only
// figures read for its own dates, never the other's under its period, even when its own reply
// came after the other's (late, and so not taken).
TEST_F(AccountingReportsPagesTest, TwoPagesOfOneReportNeverShowEachOthersPeriod) {
    backend.reply("acc_getTrialBalance", golden("trial_balance.json"));
    backend.reply("acc_getIncomeStatement", golden("income_statement.json"));
    backend.reply("acc_getBalanceSheet", golden("balance_sheet.json"));
    backend.reply("acc_getVatReport", golden("vat_report.json"));
    const QDate d1(2025, 1, 1), d2(2025, 3, 31), d3(2025, 6, 30);
    struct Case {
        const char *action, *report, *note;
        std::function<QWidget *(bool later)> open; // a page, its dates the first or the later period
        std::function<QCoro::Task<>(QWidget *)> generate;
    };
    const auto generateReport = [](QWidget *w) { return static_cast<ReportPage *>(w)->generate(); };
    const Case cases[] = {
        {"acc_getTrialBalance", "reportContent", "reportFailure", [&](bool later) -> QWidget * {
             auto *p = new TrialBalancePage();
             p->setRange(d1, later ? d3 : d2);
             return p;
         }, generateReport},
        {"acc_getIncomeStatement", "reportContent", "reportFailure", [&](bool later) -> QWidget * {
             auto *p = new IncomeStatementPage();
             p->setRange(d1, later ? d3 : d2);
             return p;
         }, generateReport},
        {"acc_getBalanceSheet", "reportContent", "reportFailure", [&](bool later) -> QWidget * {
             auto *p = new BalanceSheetPage();
             p->setAsAtDate(later ? d3 : d2);
             return p;
         }, generateReport},
        {"acc_getVatReport", "vatReport", "vatReplaced", [&](bool later) -> QWidget * {
             auto *p = new VatReportPage();
             p->periodBar()->setFromDate(d1);
             p->periodBar()->setToDate(later ? d3 : d2);
             return p;
         }, [](QWidget *w) { return static_cast<VatReportPage *>(w)->periodBar()->generate(); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        std::unique_ptr<QWidget> first(k.open(false)), later(k.open(true));
        first->show();
        later->show();
        const auto shown = [&](QWidget *page, const char *name) {
            QCoreApplication::processEvents();
            auto *w = find<QWidget>(page, name);
            return w && w->isVisibleTo(page);
        };
        // In turn: the later period read on the second page, the first page's figures gone.
        backend.delay(k.action, 0);
        await(k.generate(first.get()));
        ASSERT_TRUE(shown(first.get(), k.report));
        await(k.generate(later.get()));
        EXPECT_TRUE(shown(later.get(), k.report));
        EXPECT_FALSE(shown(first.get(), k.report)); // not the later period's under the first
        EXPECT_TRUE(shown(first.get(), k.note));
        // Generate again on the first page: its period again, and now the second page's is gone.
        await(k.generate(first.get()));
        EXPECT_TRUE(shown(first.get(), k.report));
        EXPECT_FALSE(shown(first.get(), k.note));
        EXPECT_FALSE(shown(later.get(), k.report));

        // Racing: the first page's reply comes after the second page's, too late to be taken.
        backend.delay(k.action, 200);
        const int before = backend.count(k.action);
        QCoro::Task<> slow = k.generate(first.get());
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) > before; }));
        backend.delay(k.action, 0);
        await(k.generate(later.get()));
        await(std::move(slow));
        EXPECT_TRUE(shown(later.get(), k.report));
        EXPECT_FALSE(shown(first.get(), k.report));
    }
}

// A period that ends before it starts is refused with a word, not reported as zeros.
TEST_F(AccountingReportsPagesTest, AReversedPeriodIsRefusedBeforeAnythingIsAsked) {
    backend.reply("acc_getIncomeStatement", golden("income_statement.json"));
    backend.reply("acc_getTrialBalance", golden("trial_balance.json"));
    backend.reply("acc_getVatReport", golden("vat_report.json"));
    const QDate start(2025, 3, 31), end(2025, 1, 1);
    IncomeStatementPage income;
    TrialBalancePage trial;
    VatReportPage vat;
    const std::pair<const char *, std::function<QCoro::Task<>()>> cases[] = {
        {"acc_getIncomeStatement", [&] { income.setRange(start, end); return income.generate(); }},
        {"acc_getTrialBalance", [&] { trial.setRange(start, end); return trial.generate(); }},
        {"acc_getVatReport", [&] { vat.periodBar()->setFromDate(start); vat.periodBar()->setToDate(end); return vat.periodBar()->generate(); }},
    };
    for (const auto &[action, generate] : cases) {
        toaster.shown.clear();
        await(generate());
        EXPECT_EQ(backend.count(action), 0) << action;
        EXPECT_EQ(lastSnack(), "The From Date must be on or before the To Date.") << action;
    }
    // One day is a period.
    income.setRange(start, start);
    await(income.generate());
    EXPECT_EQ(backend.count("acc_getIncomeStatement"), 1);
    EXPECT_TRUE(income.isGenerated());
}

// The reports' verdicts lie on light tints: "Balanced", "Balance Sheet is balanced", the net
// amount, "VAT Registered" or "Not VAT Registered", "You owe SARS" and "SARS owes you" with the
// figures beside them read there at 2 to 3.2:1 in the plain status colours. Only the status
// colours of amounts and titles on white cards (the accounting pages' palette) stay as they are.
TEST_F(AccountingReportsPagesTest, ReportVerdictsReadOnTheirBoxes) {
    const auto onTints = [](QWidget *page) {
        QStringList out;
        for (const auto &f : testutil::faintTextList(page))
            if (!f.ownBackdrop && (f.behind != QColor(Qt::white) || f.ink == QColor(0xFF9E9E9E)))
                out << QStringLiteral("\"%1\" at %2:1 (%3 on %4)").arg(f.text).arg(f.ratio, 0, 'f', 2).arg(f.ink.name(), f.behind.name());
        return out.join("\n").toStdString();
    };
    TrialBalancePage trial;
    IncomeStatementPage income;
    BalanceSheetPage sheet;
    const struct {
        ReportPage *page;
        const char *action, *reply;
    } reports[] = {
        {&trial, "acc_getTrialBalance", R"({"success":true,"data":[],"totals":{"total_debit":5,"total_credit":5,"is_balanced":true}})"},
        {&trial, "acc_getTrialBalance", R"({"success":true,"data":[],"totals":{"total_debit":5,"total_credit":4,"is_balanced":false}})"},
        {&income, "acc_getIncomeStatement", R"({"success":true,"summary":{"net_profit":150,"is_profit":true}})"},
        {&income, "acc_getIncomeStatement", R"({"success":true,"summary":{"net_profit":-150,"is_profit":false}})"},
        {&sheet, "acc_getBalanceSheet", R"({"success":true,"summary":{"is_balanced":true}})"},
        {&sheet, "acc_getBalanceSheet", R"({"success":true,"summary":{"is_balanced":false}})"},
    };
    for (const auto &r : reports) {
        SCOPED_TRACE(r.reply);
        backend.reply(r.action, js(r.reply));
        r.page->resize(1200, 1000);
        r.page->show();
        await(r.page->generate());
        QCoreApplication::processEvents();
        EXPECT_EQ(onTints(r.page), "");
    }
    VatReportPage vat;
    vat.resize(1200, 1000);
    vat.show();
    for (const char *reply : {R"({"success":true,"vat_settings":{"is_vat_registered":true},"summary":{"vat_payable":12,"vat_refundable":0}})",
                              R"({"success":true,"vat_settings":{"is_vat_registered":false},"summary":{"vat_payable":0,"vat_refundable":5}})"}) {
        SCOPED_TRACE(reply);
        backend.reply("acc_getVatReport", js(reply));
        await(vat.periodBar()->generate());
        QCoreApplication::processEvents();
        EXPECT_EQ(onTints(&vat), "");
    }
}

TEST_F(AccountingReportsPagesTest, YearEndConfirmationsAndResults) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{
        "financial_year":{"id":"2025","name":"FY 2025","start_date":"2025-01-01"},
        "checklist":[{"id":"journals_posted","title":"All journals posted","completed":false},
                     {"id":"trial_balanced","title":"Trial balance balanced","completed":true},
                     {"id":"mystery","title":"Something else","completed":false}],
        "summary":{"checks_complete":1,"percentage":"25","ready_for_year_end":"0"}}})"));
    // On the navigator, as the page always is: Done replaces it only while it is under the result.
    QWidget window;
    showNavigatorOn(window, 900, 800);
    auto *shown = new YearEndPage();
    fireAndForget(Navigator::instance().push([shown] { return shown; }), QStringLiteral("year end"));
    YearEndPage &page = *shown;
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getYearEndStatus") == 1 && find<QLabel>(&page, "yearName"); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == "FY 2025"; }));
    EXPECT_EQ(text(&page, "yearDates"), "No dates set");
    EXPECT_EQ(text(&page, "yearStatus"), "OPEN");
    EXPECT_EQ(text(&page, "yearEndCount"), "1 of 4 checks complete");
    EXPECT_EQ(find<ProgressRing>(&page, "yearEndRing")->text(), "25%");
    EXPECT_DOUBLE_EQ(find<ProgressRing>(&page, "yearEndRing")->share(), 0.25);
    EXPECT_EQ(text(&page, "yearEndReady"), "Not Ready"); // "0" is not ready
    EXPECT_EQ(find<KButton>(&page, "yearEndAction")->text(), "Force Year-End (Not Recommended)");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    // The checklist's ways to the pages that fix each item.
    const std::pair<const char *, const char *> fixes[] = {{"journals_posted", "/accounting_journal_entries"},
                                                           {"bank_reconciled", "/accounting_bank_accounts"},
                                                           {"trial_balanced", "/accounting_trial_balance"},
                                                           {"debtors_reconciled", "/accounting_debtors_dashboard"},
                                                           {"mystery", ""}};
    for (const auto &[id, route] : fixes)
        EXPECT_EQ(YearEndPage::fixRoute(QString::fromLatin1(id)), QString::fromLatin1(route));
    QTest::mouseClick(find<QWidget>(&page, "check_journals_posted"), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(find<QWidget>(&page, "check_mystery"), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(find<QWidget>(&page, "check_trial_balanced"), Qt::LeftButton, {}, QPoint(10, 10)); // done: inert
    EXPECT_EQ(routes, QStringList({"push /accounting_journal_entries"}));
    routes.clear();
    routeArgs.clear();

    // Forced: cancelled sends nothing; confirmed sends force "1" and the year id as a number.
    fireAndForget(page.showForceConfirm(), QStringLiteral("force"));
    QWidget *dialog = waitDialog("yearEndForceDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(find<QLabel>(dialog, "yearEndConfirmText")->text().startsWith("WARNING: Not all prerequisites are complete."));
    find<QPushButton>(dialog, "yearEndCancel")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(backend.count("acc_runYearEnd"), 0);
    // A refused run: the failure, no result.
    backend.reply("acc_runYearEnd", js(R"({"success":false,"desc":"Locked"})"));
    fireAndForget(page.showForceConfirm(), QStringLiteral("force"));
    dialog = waitDialog("yearEndForceDialog");
    ASSERT_TRUE(dialog);
    find<KButton>(dialog, "yearEndProceed")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return lastSnack() == "Year-end processing failed. Please try again."; }));
    EXPECT_EQ(backend.last("acc_runYearEnd")->field("force"), "1");
    EXPECT_EQ(backend.last("acc_runYearEnd")->field("financial_year_id"), "2025");
    EXPECT_TRUE(KitModal::openContents().isEmpty());

    // Normal run confirmed with "success" true and no "data": the status reloads and the result
    // dialog shows its fallbacks; Done replaces the page with the dashboard.
    backend.reply("acc_runYearEnd", js(R"({"success":true})"));
    const int loads = backend.count("acc_getYearEndStatus");
    const qsizetype toasts = toaster.shown.size();
    fireAndForget(page.confirmYearEnd(), QStringLiteral("run"));
    dialog = waitDialog("yearEndConfirmDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(find<QLabel>(dialog, "yearEndConfirmText")->text().startsWith("You are about to close financial year FY 2025.\n\nThis will:"));
    find<KButton>(dialog, "yearEndProceed")->handleTap();
    QWidget *result = waitDialog("yearEndResultDialog");
    ASSERT_TRUE(result);
    EXPECT_EQ(backend.last("acc_runYearEnd")->field("force"), "0");
    EXPECT_EQ(backend.count("acc_getYearEndStatus"), loads + 1);
    EXPECT_EQ(text(result, "resultClosedYear"), "Closed Year: Unknown");
    EXPECT_EQ(text(result, "resultRetained"), "Retained Earnings: R 0.00");
    for (qsizetype i = toasts; i < toaster.shown.size(); ++i)
        EXPECT_NE(toaster.shown[i].message, "Year-end processing failed. Please try again.");
    find<KButton>(result, "resultDone")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); }));
    EXPECT_EQ(routes, QStringList({"replace /accounting_dashboard"}));

    // A run with the figures.
    backend.reply("acc_runYearEnd", js(R"({"success":true,"data":{"closed_year":{"name":"FY 2025","retained_earnings":1234.5},
        "next_year":{"name":"FY 2026","start_date":"2026-01-01","end_date":"2026-12-31"}}})"));
    fireAndForget(page.runYearEnd(false), QStringLiteral("run"));
    result = waitDialog("yearEndResultDialog");
    ASSERT_TRUE(result);
    EXPECT_EQ(text(result, "resultRetained"), "Retained Earnings: R 1,234.50");
    EXPECT_EQ(text(result, "resultPeriod"), "Period: 2026-01-01 to 2026-12-31");
}

// The close ends while something lies over the page (a dialog, or a page the user went on to): the
// result shows over it, and its Done leaves that entry alone instead of replacing it.
// The progress card's verdict, its hint and the warning that year-end cannot be undone were in
// the plain orange (or green) on their light tint, at 2:1; the year's badge likewise.
// A checklist item opened from the keyboard: the report generated there redrew the year end
// beneath it (it waited on the reports' busy state), and the item that opened the report went with
// it, so back on the year end the keyboard was on no item. The item keeps it.
TEST_F(AccountingReportsPagesTest, BackOnTheYearEndTheKeyboardIsOnTheItemThatOpened) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{
        "financial_year":{"id":4,"name":"FY 2025","start_date":"2025-01-01"},
        "checklist":[{"id":"journals_posted","title":"All journals posted","completed":true},
                     {"id":"trial_balanced","title":"Trial balance balanced","completed":false}],
        "summary":{"checks_complete":1,"percentage":50,"ready_for_year_end":false}}})"));
    backend.reply("acc_getTrialBalance", js(R"({"success":true,"data":[],"totals":{"is_balanced":true}})"));
    QWidget window;
    showAppOn(window, 900, 700);
    QPointer<YearEndPage> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new YearEndPage(); }), QStringLiteral("year end"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *item = page ? find<QWidget>(page, "check_trial_balanced") : nullptr;
        return item && item->isVisible();
    }));
    QWidget *item = find<QWidget>(page, "check_trial_balanced");
    accounting_test::expectKeyboardBackFromTrialBalance(window, page, item);
    Navigator::instance().resetForTests();
}

// Flags sent as 1 or "1" are set: the year is ready (the normal year-end offered, not the forced
// one) and those checks are done, inert to a tap; 0 and "0" leave a check open.
TEST_F(AccountingReportsPagesTest, YearEndReadsFlagsSentAsNumbers) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{
        "financial_year":{"id":"2025","name":"FY 2025"},
        "checklist":[{"id":"journals_posted","title":"All journals posted","completed":1},
                     {"id":"bank_reconciled","title":"Bank reconciled","completed":"1"},
                     {"id":"trial_balanced","title":"Trial balance balanced","completed":0},
                     {"id":"debtors_reconciled","title":"Debtors reconciled","completed":"0"}],
        "summary":{"checks_complete":2,"percentage":50,"ready_for_year_end":1}}})"));
    YearEndPage page;
    page.resize(1000, 1400);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "yearName") && text(&page, "yearName") == "FY 2025"; }));
    EXPECT_EQ(text(&page, "yearEndReady"), "Ready for Year-End");
    EXPECT_EQ(find<KButton>(&page, "yearEndAction")->text(), "Run Year-End");
    for (const char *id : {"journals_posted", "bank_reconciled", "trial_balanced", "debtors_reconciled"})
        QTest::mouseClick(find<QWidget>(&page, (QByteArray("check_") + id).constData()), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(routes, QStringList({"push /accounting_trial_balance", "push /accounting_debtors_dashboard"}));
}

TEST_F(AccountingReportsPagesTest, YearEndTextsReadOnTheirBoxes) {
    const struct {
        const char *name, *status;
        bool ready;
    } cases[] = {{"not ready", "open", false}, {"ready", "open", true}, {"closed", "closed", true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QByteArray reply = QByteArray(R"({"success":true,"data":{"financial_year":{"id":7,"name":"FY 2025","status":")") +
                                 k.status + R"("},"checklist":[{"id":"journals_posted","title":"All journals posted","completed":)" +
                                 (k.ready ? "true" : "false") + R"(}],"summary":{"checks_complete":1,"total_checks":1,"percentage":50,
                                 "ready_for_year_end":)" + (k.ready ? "true" : "false") + "}}}";
        backend.reply("acc_getYearEndStatus", js(reply.constData()));
        const int asked = backend.count("acc_getYearEndStatus");
        YearEndPage page;
        page.resize(1000, 1400);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getYearEndStatus") > asked && find<QLabel>(&page, "yearName"); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == "FY 2025"; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
        for (const auto &f : testutil::faintTextList(&page))
            EXPECT_TRUE(f.button) << f.text.toStdString() << " at " << f.ratio; // the badge too; only filled buttons are the kit's
    }
}

TEST_F(AccountingReportsPagesTest, YearEndDoneReplacesOnlyTheYearEndPage) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":"2025","name":"FY 2025"},
        "summary":{"ready_for_year_end":true}}})"));
    backend.reply("acc_runYearEnd", js(R"({"success":true,"data":{"closed_year":{"name":"FY 2025"}}})"));
    QWidget window;
    showNavigatorOn(window, 900, 800);
    Navigator &nav = Navigator::instance();
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "a dialog over it" : "a page opened from it");
        routes.clear();
        const int depth = nav.depth();
        QPointer<YearEndPage> page(new YearEndPage());
        YearEndPage *built = page.data();
        fireAndForget(nav.push([built] { return built; }), QStringLiteral("year end"));
        ASSERT_TRUE(testutil::waitUntil([&] { return text(page, "yearName") == "FY 2025"; }));
        backend.hold("acc_runYearEnd"); // answered only once something covers the page
        const int sent = backend.count("acc_runYearEnd");
        fireAndForget(page->runYearEnd(false), QStringLiteral("run"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_runYearEnd") == sent + 1; }));
        QPointer<QWidget> cover;
        if (dialog)
            fireAndForget(nav.showDialog(cover = new QLabel("over")), QStringLiteral("cover"));
        else
            fireAndForget(nav.push([&cover] { return cover = new QLabel("next"); }), QStringLiteral("cover"));
        ASSERT_TRUE(testutil::waitUntil([&] { return cover && nav.topWidget() == cover.data(); }));
        backend.release("acc_runYearEnd");
        QWidget *result = waitDialog("yearEndResultDialog");
        ASSERT_TRUE(result);
        find<KButton>(result, "resultDone")->handleTap();
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
        EXPECT_EQ(nav.topWidget(), cover.data());
        while (nav.depth() > depth)
            nav.back();
    }
}

// The close is answered only when it is done: past the usual reply limit its result still comes;
// with no reply in time the page says it may still be running, not "Please try again".
TEST_F(AccountingReportsPagesTest, YearEndOutlastsTheUsualReplyLimitAndNoReplyIsNoFailure) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":"2025","name":"FY 2025"},
        "summary":{"ready_for_year_end":true}}})"));
    backend.reply("acc_runYearEnd", js(R"({"success":true,"data":{"closed_year":{"name":"FY 2025"}}})"));
    backend.delay("acc_runYearEnd", 900);
    replyLimitUntilSent("acc_runYearEnd"); // the status reads are answered however slow the machine
    YearEndPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == "FY 2025"; }));
    fireAndForget(page.runYearEnd(false), QStringLiteral("run"));
    QWidget *result = waitDialog("yearEndResultDialog");
    ASSERT_TRUE(result);
    EXPECT_EQ(text(result, "resultClosedYear"), "Closed Year: FY 2025");
    KitModal::close(result);

    HttpService::instance().options().longJobReceiveTimeoutMs = 300;
    const qsizetype toasts = toaster.shown.size();
    const int reads = backend.count("acc_getYearEndStatus");
    await(page.runYearEnd(false));
    EXPECT_EQ(lastSnack(), "No reply came in time: year-end processing may still be running. Please check whether it "
                           "finished before running it again.");
    EXPECT_EQ(backend.count("acc_getYearEndStatus"), reads + 1); // read again to show whether the year closed
    EXPECT_EQ(backend.count("acc_runYearEnd"), 2);
    for (qsizetype i = toasts; i < toaster.shown.size(); ++i)
        EXPECT_NE(toaster.shown[i].message, "Year-end processing failed. Please try again.");
    EXPECT_TRUE(Di::find<AccountingReportsController>().yearEndOutcomeUnknown.get());
}

TEST_F(AccountingReportsPagesTest, YearEndClosesTheYearItsConfirmationNamed) {
    // The status is read again while the confirmation is open: Proceed closes the year the dialog
    // named. After a school change under the dialog nothing is sent, whatever year is held then.
    const char *fy2025 = R"({"success":true,"data":{"financial_year":{"id":"2025","name":"FY 2025"},"summary":{"ready_for_year_end":true}}})";
    const char *fy2026 = R"({"success":true,"data":{"financial_year":{"id":"2026","name":"FY 2026"},"summary":{"ready_for_year_end":true}}})";
    backend.reply("acc_getYearEndStatus", js(fy2025));
    YearEndPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == "FY 2025"; }));
    auto &reports = Di::find<AccountingReportsController>();
    for (const bool schoolChanged : {false, true}) {
        SCOPED_TRACE(schoolChanged ? "school changed" : "status read again");
        backend.reply("acc_getYearEndStatus", js(fy2025));
        await(reports.loadYearEndStatus());
        backend.reply("acc_runYearEnd", js(R"({"success":true})"));
        const int runs = backend.count("acc_runYearEnd");
        fireAndForget(page.confirmYearEnd(), QStringLiteral("run"));
        QWidget *dialog = waitDialog("yearEndConfirmDialog");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(find<QLabel>(dialog, "yearEndConfirmText")->text().contains("FY 2025"));
        if (schoolChanged)
            reports.forgetSchool(); // what a school switch does
        backend.reply("acc_getYearEndStatus", js(fy2026));
        await(reports.loadYearEndStatus());
        ASSERT_EQ(reports.financialYear.get().value("name", ""), "FY 2026");
        find<KButton>(dialog, "yearEndProceed")->handleTap();
        if (schoolChanged) {
            ASSERT_TRUE(testutil::waitUntil([&] { return lastSnack() == "The school changed: year-end was not run"; }));
            EXPECT_EQ(backend.count("acc_runYearEnd"), runs);
        } else {
            QWidget *result = waitDialog("yearEndResultDialog");
            ASSERT_TRUE(result);
            EXPECT_EQ(backend.count("acc_runYearEnd"), runs + 1);
            EXPECT_EQ(backend.last("acc_runYearEnd")->field("financial_year_id"), "2025");
            KitModal::close(result, false);
        }
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

TEST_F(AccountingReportsPagesTest, YearEndReadsTheNewSchoolsStatusAfterASchoolSwitch) {
    // "Not Set", no checklist and a Force Year-End would read as the new school's status; a read
    // for the last school answered after the switch says nothing under the new one.
    const char *fy2025 = R"({"success":true,"data":{"financial_year":{"id":"2025","name":"FY 2025"}}})";
    const char *fy2026 = R"({"success":true,"data":{"financial_year":{"id":"2026","name":"FY 2026"}}})";
    backend.reply("acc_getYearEndStatus", js(fy2025));
    YearEndPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == "FY 2025"; }));
    auto &reports = Di::find<AccountingReportsController>();
    for (const bool answeredLate : {false, true}) {
        SCOPED_TRACE(answeredLate ? "a read out at the switch" : "status on show");
        const int before = backend.count("acc_getYearEndStatus");
        QCoro::Task<> late = page.loadData();
        if (answeredLate) {
            backend.replyRaw("acc_getYearEndStatus", 500, "down", "text/plain");
            backend.delay("acc_getYearEndStatus", 150);
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getYearEndStatus") == before + 1; }));
        } else {
            await(std::move(late));
        }
        backend.delay("acc_getYearEndStatus", 0);
        backend.reply("acc_getYearEndStatus", js(answeredLate ? fy2025 : fy2026));
        reports.forgetSchool(); // what a school switch does
        const QLabel *lastYear = find<QLabel>(&page, "yearName");
        EXPECT_FALSE(lastYear && lastYear->isVisibleTo(&page)); // the last school's year is not shown
        if (answeredLate)
            await(std::move(late));
        ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == (answeredLate ? "FY 2025" : "FY 2026"); }));
        EXPECT_FALSE(find<QWidget>(&page, "yearEndLoadFailed"));
    }
}

TEST_F(AccountingReportsPagesTest, YearEndWithoutAFinancialYear) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"summary":{"ready_for_year_end":true},
        "financial_year":{"status":"closed"}}})"));
    YearEndPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&page, "yearEndClosed") != nullptr; }));
    EXPECT_EQ(text(&page, "yearName"), "Not Set");
    EXPECT_EQ(text(&page, "yearStatus"), "CLOSED");
    EXPECT_FALSE(find<KButton>(&page, "yearEndAction"));
    await(page.runYearEnd(true));
    EXPECT_EQ(lastSnack(), "No financial year selected");
    EXPECT_EQ(backend.count("acc_runYearEnd"), 0);
}

TEST_F(AccountingReportsPagesTest, AYearEndStatusThatCouldNotBeLoadedIsNoYearToForce) {
    // "Not Set", "No checklist data available" and "Force Year-End" would read as a school with no
    // year and no checks, and offer to force a close of a year never read.
    backend.replyRaw("acc_getYearEndStatus", 500, "down", "text/plain");
    YearEndPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&page, "yearEndLoadFailed") != nullptr; }));
    EXPECT_FALSE(find<QLabel>(&page, "yearName"));
    EXPECT_FALSE(find<QLabel>(&page, "yearEndNoChecklist"));
    EXPECT_FALSE(find<KButton>(&page, "yearEndAction"));
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":3,"name":"FY 2025"}}})"));
    find<QAbstractButton>(&page, "yearEndRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "yearName") != nullptr; }));
    EXPECT_EQ(text(&page, "yearName"), "FY 2025");
    EXPECT_FALSE(find<QWidget>(&page, "yearEndLoadFailed"));
    EXPECT_FALSE(find<QWidget>(&page, "yearEndRefreshFailed"));
    // A later read that fails keeps the year read before, and says it is the one read before: its
    // "Not Ready" would otherwise pass for checks still open after they were done.
    backend.reply("acc_getYearEndStatus", js(R"({"success":false})"));
    await(page.loadData());
    ASSERT_TRUE(find<QLabel>(&page, "yearName"));
    EXPECT_EQ(text(&page, "yearName"), "FY 2025");
    ASSERT_TRUE(find<QWidget>(&page, "yearEndRefreshFailed"));
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":3,"name":"FY 2025"},
        "summary":{"ready_for_year_end":true}}})"));
    find<QAbstractButton>(&page, "yearEndRefreshRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearEndReady") == "Ready for Year-End"; }));
    EXPECT_FALSE(find<QWidget>(&page, "yearEndRefreshFailed"));
}

TEST_F(AccountingReportsPagesTest, HelpGuideAndContextualButton) {
    ASSERT_EQ(AccountingHelpText::sections().size(), 9u);
    EXPECT_EQ(AccountingHelpText::contextual("yearend"),
              "Year-end closes the current financial year. It moves profit/loss to Retained Earnings and resets Income/Expense "
              "accounts to zero.");
    AccountingHelpPage help;
    help.show();
    EXPECT_EQ(help.selected(), "basics");
    EXPECT_EQ(help.content()->findChild<QLabel *>("helpSectionTitle")->text(), "Accounting Basics");
    // The section shown is the one checked, which a screen reader says (its colour it does not).
    const auto checked = [&] {
        QStringList out;
        for (QPushButton *b : help.findChildren<QPushButton *>())
            if (b->objectName().startsWith("helpSection_") && b->isCheckable() && b->isChecked())
                out << b->objectName();
        return out;
    };
    EXPECT_EQ(checked(), QStringList({"helpSection_basics"}));
    find<QPushButton>(&help, "helpSection_glossary")->click();
    EXPECT_EQ(help.content()->findChildren<QWidget *>("helpGlossary").size(), 13);
    EXPECT_EQ(checked(), QStringList({"helpSection_glossary"}));
    find<QPushButton>(&help, "helpSection_glossary")->click(); // pressed again: still the one shown
    EXPECT_EQ(checked(), QStringList({"helpSection_glossary"}));
    help.select(QStringLiteral("nonsense"));
    EXPECT_EQ(help.selected(), "basics");
    EXPECT_EQ(checked(), QStringList({"helpSection_basics"}));
    EXPECT_EQ(testutil::accessibilityProblems(&help).join("\n").toStdString(), "");
    // The section's content stands on the white card, not on grey inside it.
    help.resize(1000, 650);
    QCoreApplication::processEvents();
    auto *scroll = find<QWidget>(&help, "helpContentScroll");
    ASSERT_TRUE(scroll);
    EXPECT_EQ(help.grab().toImage().pixelColor(scroll->mapTo(&help, QPoint(3, 3))), QColor(Qt::white));

    ContextualHelpButton button(AccountingHelpText::contextual("yearend"), QStringLiteral("yearend"), 20);
    EXPECT_EQ(button.toolTip(), AccountingHelpText::contextual("yearend"));
    EXPECT_EQ(button.toolTipDuration(), 5000);
    fireAndForget(button.showHelpDialog(), QStringLiteral("help"));
    QWidget *dialog = waitDialog("contextualHelpDialog");
    ASSERT_TRUE(dialog);
    find<QPushButton>(dialog, "contextualHelpGuide")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); }));
    EXPECT_EQ(routes, QStringList({"push /accounting_help"}));
    EXPECT_TRUE(KitModal::openContents().isEmpty());
}
// The icons say what they stand for: a scale for the trial balance (its empty state and its
// year-end check), an empty circle for a check still open and a tick in a circle for one done.
TEST_F(AccountingReportsPagesTest, IconsShowWhatTheyStandFor) {
    const auto hasIcon = [](QWidget *root, char16_t code) {
        for (QLabel *l : root->findChildren<QLabel *>())
            if (l->text() == MaterialIcons::glyph(code))
                return true;
        return false;
    };
    constexpr char16_t balance = 0xeaf6, emptyCircle = 0xe836, tickInCircle = 0xe86c, store = 0xe8d1, filledCircle = 0xef4a;
    TrialBalancePage trial;
    QWidget *empty = find<QWidget>(&trial, "reportEmptyState");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(hasIcon(empty, balance));
    EXPECT_FALSE(hasIcon(empty, store));

    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":4,"name":"FY 2025"},
        "checklist":[{"id":"trial_balanced","title":"Trial balance balanced","completed":false},
                     {"id":"journals_posted","title":"All journals posted","completed":true}]}})"));
    YearEndPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&page, "check_trial_balanced") != nullptr; }));
    QWidget *open = find<QWidget>(&page, "check_trial_balanced");
    EXPECT_TRUE(hasIcon(open, balance));
    EXPECT_TRUE(hasIcon(open, emptyCircle));
    EXPECT_FALSE(hasIcon(open, filledCircle));
    EXPECT_FALSE(hasIcon(open, store));
    QWidget *done = find<QWidget>(&page, "check_journals_posted");
    EXPECT_TRUE(hasIcon(done, tickInCircle));
    EXPECT_FALSE(hasIcon(done, emptyCircle));
    for (char16_t code : {balance, emptyCircle})
        EXPECT_TRUE(QFontMetrics(MaterialIcons::font(24)).inFont(QChar(code))) << int(code);
}

// Each year-end check stands on a white card of its own, open or done, not on the page's grey.
TEST_F(AccountingReportsPagesTest, EachYearEndCheckStandsOnAWhiteCard) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":4,"name":"FY 2025"},
        "checklist":[{"id":"trial_balanced","title":"Trial balance balanced","completed":false},
                     {"id":"journals_posted","title":"All journals posted","completed":true}]}})"));
    YearEndPage page;
    page.resize(800, 900);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&page, "check_journals_posted") != nullptr; }));
    QCoreApplication::processEvents();
    const QImage shot = page.grab().toImage();
    for (const char *name : {"check_trial_balanced", "check_journals_posted"}) {
        QWidget *card = find<QWidget>(&page, name);
        EXPECT_EQ(shot.pixelColor(card->mapTo(&page, QPoint(6, card->height() / 2))), QColor(Qt::white)) << name;
    }
}

// The date fields show their calendar, Generate its refresh sign and "Open Full Guide" its book.
TEST_F(AccountingReportsPagesTest, DateFieldsGenerateAndTheGuideCarryTheirIcons) {
    TrialBalancePage trial;
    BalanceSheetPage sheet;
    VatReportPage vat;
    const std::pair<QWidget *, const char *> buttons[] = {
        {&trial, "reportFromDate"}, {&trial, "reportToDate"}, {&trial, "reportGenerate"},
        {&sheet, "reportAsAtDate"}, {&sheet, "reportGenerate"},
        {&vat, "vatFromDate"},      {&vat, "vatToDate"},      {&vat, "vatGenerate"},
    };
    for (const auto &[page, name] : buttons) {
        auto *b = find<QPushButton>(page, name);
        ASSERT_TRUE(b) << name;
        EXPECT_FALSE(b->icon().isNull()) << page->objectName().toStdString() << " " << name;
    }
    ContextualHelpButton button(QStringLiteral("Help text"), QStringLiteral("chart"), 20);
    fireAndForget(button.showHelpDialog(), QStringLiteral("help"));
    QWidget *dialog = waitDialog("contextualHelpDialog");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(find<QPushButton>(dialog, "contextualHelpGuide")->icon().isNull());
    find<QPushButton>(dialog, "contextualHelpClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// "Configure" stands above the VAT period bar and comes before it with Tab, also once the card
// is built again (a date picked).
TEST_F(AccountingReportsPagesTest, VatConfigureComesBeforeThePeriodWithTab) {
    backend.reply("acc_getVatReport", js(R"({"success":true,"vat_settings":{"is_vat_registered":false},"summary":{}})"));
    VatReportPage page;
    page.resize(900, 700);
    page.show();
    await(page.periodBar()->generate());
    const auto tabStops = [&] {
        QCoreApplication::processEvents(); // what is built into the shown page shows from the event loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // and what it replaced goes
        QStringList out;
        QWidget *w = &page;
        for (int i = 0; i < 1000; ++i) {
            w = w->nextInFocusChain();
            if (w == &page)
                break;
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&page) && w->objectName().startsWith("vat"))
                out << w->objectName();
        }
        return out;
    };
    const QStringList expected{"vatConfigure", "vatFromDate", "vatToDate", "vatGenerate", "vatExport"};
    EXPECT_EQ(tabStops().join(" ").toStdString(), expected.join(" ").toStdString());
    page.periodBar()->setFromDate(page.periodBar()->fromDate().addDays(1));
    EXPECT_EQ(tabStops().join(" ").toStdString(), expected.join(" ").toStdString());
}

// Before a report is asked for, the pages' hints sit on the page's grey-blue background: they
// read there at 4.5:1 or better.
TEST_F(AccountingReportsPagesTest, TheHintsOfAnEmptyReportReadOnThePage) {
    TrialBalancePage trial;
    IncomeStatementPage income;
    BalanceSheetPage sheet;
    VatReportPage vat;
    for (QWidget *page : {static_cast<QWidget *>(&trial), static_cast<QWidget *>(&income), static_cast<QWidget *>(&sheet),
                          static_cast<QWidget *>(&vat)}) {
        page->resize(800, 600);
        page->show();
        QCoreApplication::processEvents();
        QWidget *empty = page == &vat ? find<QWidget>(page, "vatEmptyState") : find<QWidget>(page, "reportEmptyState");
        ASSERT_TRUE(empty && empty->isVisibleTo(page)) << page->objectName().toStdString();
        EXPECT_EQ(testutil::faintTexts(page, empty).join("\n").toStdString(), "") << page->objectName().toStdString();
        page->hide();
    }
}
// The year-end action pressed from the keyboard is built again as "Processing..." and again when
// the run ends: after a refusal the keyboard is back on the action to try again, not on no control;
// a Retry pressed from the keyboard that reads the status gives it to Refresh.
TEST_F(AccountingReportsPagesTest, TheYearEndActionKeepsTheKeyboardThroughARun) {
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":"2025","name":"FY 2025"},
        "summary":{"ready_for_year_end":true}}})"));
    backend.reply("acc_runYearEnd", js(R"({"success":false,"desc":"Locked"})"));
    backend.delay("acc_runYearEnd", 50);
    YearEndPage page;
    page.resize(900, 800);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == "FY 2025"; }));
    ASSERT_TRUE(testutil::waitUntil([&] { auto *a = find<KButton>(&page, "yearEndAction"); return a && a->isVisible(); }));
    QPointer<KButton> pressed = find<KButton>(&page, "yearEndAction");
    pressed->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(page.window()->focusWidget(), pressed.data());
    await(page.runYearEnd(false)); // as the confirmation hands the keyboard back to the action
    EXPECT_EQ(lastSnack(), "Year-end processing failed. Please try again.");
    QCoreApplication::processEvents();
    QWidget *focus = page.window()->focusWidget();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : "no focus", "yearEndAction");
    EXPECT_TRUE(focus && focus->isVisible() && focus != pressed.data());

    backend.replyRaw("acc_getYearEndStatus", 500, "down", "text/plain");
    Di::find<AccountingReportsController>().forgetSchool(); // the status held goes: the page reads it again
    ASSERT_TRUE(testutil::waitUntil([&] { auto *r = find<QPushButton>(&page, "yearEndRetry"); return r && r->isVisible(); }));
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":"2025","name":"FY 2025"}}})"));
    auto *retry = find<QPushButton>(&page, "yearEndRetry");
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return text(&page, "yearName") == "FY 2025"; }));
    QCoreApplication::processEvents();
    focus = page.window()->focusWidget();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : "no focus", "yearEndRefresh");
}
// Generate pressed from the keyboard is off while the report is out: the keyboard waits beside it
// and is back on it with the report (or the failure), never handed on to the From Date, where the
// next Space opened the calendar instead of generating again.
TEST_F(AccountingReportsPagesTest, GeneratePressedFromTheKeyboardHasItBackWithTheReport) {
    Clock::setManual(QDateTime(QDate(2025, 6, 30), QTime(9, 0)));
    backend.reply("acc_getTrialBalance", golden("trial_balance.json"));
    backend.reply("acc_getVatReport", golden("vat_report.json"));
    for (const char *action : {"acc_getTrialBalance", "acc_getVatReport"})
        backend.delay(action, 50);
    TrialBalancePage trial;
    VatReportPage vat;
    const struct {
        QWidget *page;
        const char *generate, *action;
        bool refused;
    } cases[] = {
        {&trial, "reportGenerate", "acc_getTrialBalance", false},
        {&trial, "reportGenerate", "acc_getTrialBalance", true},
        {&vat, "vatGenerate", "acc_getVatReport", false},
        {&vat, "vatGenerate", "acc_getVatReport", true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.generate) + (k.refused ? " refused" : ""));
        if (k.refused)
            backend.reply(k.action, js(R"({"success":false})"));
        k.page->resize(900, 800);
        k.page->show();
        auto *generate = find<QPushButton>(k.page, k.generate);
        ASSERT_TRUE(testutil::waitUntil([&] { return generate->isVisible() && generate->isEnabled(); }));
        generate->setFocus(Qt::TabFocusReason);
        const int asked = backend.count(k.action);
        QTest::keyClick(generate, Qt::Key_Space);
        EXPECT_FALSE(generate->isEnabled());
        QWidget *waiting = k.page->window()->focusWidget();
        EXPECT_TRUE(waiting && waiting->isAncestorOf(generate)) << (waiting ? waiting->objectName().toStdString() : "no focus");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) > asked && generate->isEnabled(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(k.page->window()->focusWidget(), generate);
    }
}
} // namespace accounting_reports_pages_test
