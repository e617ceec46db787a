// The accounting pages through their widgets: the dashboard's setup gate, journal entries with
// the create dialog, and the general ledger's paging, page sums and drill-down arguments.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "answers_util.h"
#include "accessibility_audit.h"
#include "trial_balance_return.h"
#include "backend_test.h"
#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/accounting_setup_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "widgets/input/k_text_field.h"
#include "views/accounting/accounting_dashboard.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/general_ledger/gl_transactions_page.h"
#include "views/accounting/chart_of_accounts/chart_of_accounts_page.h"
#include "views/accounting/general_ledger/journal_entries_page.h"
#include "views/accounting/general_ledger/journal_entry_editor.h"
#include "views/accounting/reports/trial_balance_page.h"
#include "views/accounting/reports/vat_period_bar.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"

namespace accounting_pages_test {
Json js(const char *text) { return parseJson(QByteArray(text)); }

class AccountingPagesTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    }
    template <class W>
    W *find(QWidget *root, const char *name) {
        return root->findChild<W *>(QString::fromLatin1(name));
    }
    QStringList snacks() const {
        QStringList out;
        for (const auto &t : toaster.shown)
            out << t.message;
        return out;
    }
    // Pages pushed show in `host`, a 900 x 700 window, without animations.
    void hostPagesIn(QWidget &host) {
        useRealNavigator();
        Navigator::setAnimationsEnabled(false);
        host.resize(900, 700);
        host.show();
        Navigator::instance().setHost(&host);
    }
    // The open dialog (or sheet) named `name`, once it opens; null when none does.
    QWidget *openModal(const char *name) {
        QWidget *found = nullptr;
        testutil::waitOrEnd([&] {
            for (QWidget *w : KitModal::openContents())
                if (w->objectName() == QLatin1String(name))
                    found = w;
            return found != nullptr;
        }, std::string("the dialog ") + name);
        return found;
    }
};

TEST_F(AccountingPagesTest, SetupGate) {
    backend.reply("acc_getDashboardStats",
                  js(R"({"success":true,"data":{"total_debtors":12500,"net_this_month":-1500,"month":"March 2026",
                         "unposted_journals":2,"unreconciled_transactions":0}})"));
    // Complete: the figures.
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":true}})"));
    {
        AccountingDashboard page;
        page.resize(900, 700);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.state() == AccountingDashboard::State::Ready &&
                                                     find<QLabel>(&page, "statTotalDebtors"); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "statNet") &&
                                                     find<QLabel>(&page, "statNet")->text() == "-R 1,500.00"; }));
        EXPECT_EQ(find<QLabel>(&page, "statTotalDebtors")->text(), "R 12,500.00");
        EXPECT_TRUE(find<QLabel>(&page, "netArrowDown"));
        EXPECT_EQ(find<QLabel>(&page, "linkUnposted")->text(), "2 unposted journal(s)");
        EXPECT_FALSE(find<QLabel>(&page, "linkUnreconciled"));
        EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
        EXPECT_TRUE(routes.isEmpty());
        // The mouse opens a module card and an action link, as Enter does.
        QWidget *journals = page.findChild<QWidget *>("module_1");
        ASSERT_TRUE(journals);
        QTest::mouseClick(journals, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(find<QLabel>(&page, "linkUnposted"), Qt::LeftButton);
        QTest::mouseClick(journals, Qt::RightButton, {}, QPoint(20, 20));
        EXPECT_TRUE(testutil::waitUntil([&] { return routes.size() == 2; }));
        EXPECT_EQ(routes, QStringList({"push /accounting_journal_entries", "push /accounting_journal_entries"}));
        routes.clear();
    }
    // Complete sent as 1: the figures too, not the wizard.
    Di::resetForTests();
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":1}})"));
    {
        AccountingDashboard page;
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.state() == AccountingDashboard::State::Ready &&
                                                     find<QLabel>(&page, "statTotalDebtors"); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(routes.isEmpty());
    }
    // Not complete (0): the wizard replaces the dashboard (on the navigator, as the dashboard
    // always is: only the top entry is replaced).
    Di::resetForTests();
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":0}})"));
    {
        QWidget window;
        showNavigatorOn(window, 900, 700);
        QPointer<AccountingDashboard> page;
        fireAndForget(Navigator::instance().push([&page] { return page = new AccountingDashboard(); }), QStringLiteral("dashboard"));
        ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); }));
        EXPECT_EQ(routes, QStringList({"replace /accounting_setup_wizard"}));
        Navigator::instance().resetForTests();
    }
    // A failed or refused status request: an error and a retry, never the wizard.
    routes.clear();
    Di::resetForTests();
    backend.replyRaw("acc_getSetupStatus", 500, "down", "text/plain");
    AccountingDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.state() == AccountingDashboard::State::Failed; }));
    backend.reply("acc_getSetupStatus", js(R"({"success":false,"desc":"Try later"})"));
    find<QPushButton>(&page, "accountingSetupRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") >= 2 &&
                                                 page.state() == AccountingDashboard::State::Failed; }));
    EXPECT_TRUE(routes.isEmpty());
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"setup_completed":true})"));
    find<QPushButton>(&page, "accountingSetupRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.state() == AccountingDashboard::State::Ready; }));
    EXPECT_TRUE(routes.isEmpty());
}

// A module opened from the keyboard: the report generated there redraws the dashboard beneath it
// (its figures wait on the reports' busy state), and the card that opened the report went with
// it, so back on the dashboard the keyboard was on no control. The card's new self takes it.
TEST_F(AccountingPagesTest, BackOnTheDashboardTheKeyboardIsOnTheModuleThatOpened) {
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"total_debtors":12500}})"));
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":true}})"));
    backend.reply("acc_getTrialBalance", js(R"({"success":true,"data":[],"totals":{"is_balanced":true}})"));
    QWidget window;
    showAppOn(window, 900, 700);
    QPointer<AccountingDashboard> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new AccountingDashboard(); }), QStringLiteral("dashboard"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        return page && page->state() == AccountingDashboard::State::Ready && find<QLabel>(page, "statTotalDebtors") &&
               find<QWidget>(page, "module_5") && find<QWidget>(page, "module_5")->isVisible();
    }));
    QWidget *card = find<QWidget>(page, "module_5"); // Trial Balance
    accounting_test::expectKeyboardBackFromTrialBalance(window, page, card);
    Navigator::instance().resetForTests();
}

// Back on the dashboard from a page that wrote (the journals posted there), the figures were
// still those read before it opened: "2 unposted journal(s)" stood for work already done. They are
// read again, and the keyboard stays on the card that opened the page.
TEST_F(AccountingPagesTest, BackOnTheDashboardTheFiguresAreReadAgain) {
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"total_debtors":12500,"unposted_journals":2}})"));
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":true}})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    QWidget window;
    showAppOn(window, 900, 700);
    QPointer<AccountingDashboard> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new AccountingDashboard(); }), QStringLiteral("dashboard"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        return page && find<QLabel>(page, "linkUnposted") && find<QWidget>(page, "module_1") &&
               find<QWidget>(page, "module_1")->isVisible();
    }));
    // The books open for the school's administrators only.
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels)
        channels = &Di::put<ChannelController>();
    channels->selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "77"}, {"roleId", "1"}}));
    QWidget *card = find<QWidget>(page, "module_1"); // Journal Entries
    card->setFocus();
    ASSERT_EQ(window.focusWidget(), card);
    QTest::keyClick(card, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<JournalEntriesPage *>(Navigator::instance().currentPage()); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") >= 1; }));
    const int statsReads = backend.count("acc_getDashboardStats");
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"total_debtors":12500,"unposted_journals":0}})"));
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return page && find<QLabel>(page, "allUpToDate"); }));
    EXPECT_EQ(backend.count("acc_getDashboardStats"), statsReads + 1);
    EXPECT_FALSE(find<QLabel>(page, "linkUnposted"));
    EXPECT_TRUE(testutil::waitUntil([&] {
        QWidget *focus = window.focusWidget();
        return focus && focus->objectName() == "module_1" && focus->isVisible();
    })) << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "no focus");
    Navigator::instance().resetForTests();
}

// Retry pressed from the keyboard while the setup status cannot be read: the button went under the
// spinner and the keyboard with it, so a second failure left it on no control. It is back on Retry.
TEST_F(AccountingPagesTest, ARetryThatFailsAgainKeepsTheKeyboard) {
    backend.replyRaw("acc_getSetupStatus", 500, "down", "text/plain");
    QWidget window;
    showAppOn(window, 900, 700);
    QPointer<AccountingDashboard> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new AccountingDashboard(); }), QStringLiteral("dashboard"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->state() == AccountingDashboard::State::Failed; }));
    auto *retry = find<QPushButton>(page, "accountingSetupRetry");
    ASSERT_TRUE(testutil::waitUntil([&] { return retry->isVisible(); }));
    retry->setFocus();
    ASSERT_EQ(window.focusWidget(), retry);
    QTest::keyClick(retry, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") == 2 &&
                                                 page->state() == AccountingDashboard::State::Failed; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return window.focusWidget() == retry; }))
        << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "no focus");
    Navigator::instance().resetForTests();
}

// The setup check ends while something lies over the dashboard (a dialog, or a page the user went
// on to): the wizard never takes that entry's place, only the dashboard's once it is on top again.
TEST_F(AccountingPagesTest, TheWizardReplacesOnlyTheDashboard) {
    struct Case {
        const char *name;
        bool dialog; // a dialog over the dashboard, else a page opened from it
    };
    for (const Case c : {Case{"a dialog over it", true}, Case{"a page opened from it", false}}) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        routes.clear();
        backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":false}})"));
        backend.hold("acc_getSetupStatus"); // answered only once something covers the dashboard
        QWidget window;
        showNavigatorOn(window, 900, 700);
        Navigator &nav = Navigator::instance();
        QPointer<AccountingDashboard> page;
        fireAndForget(nav.push([&page] { return page = new AccountingDashboard(); }), QStringLiteral("dashboard"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") == 1; }));
        QPointer<QWidget> cover;
        if (c.dialog) {
            cover = new QLabel(QStringLiteral("over"));
            fireAndForget(nav.showDialog(cover), QStringLiteral("cover"));
        } else {
            fireAndForget(nav.push([&cover] { return cover = new QLabel(QStringLiteral("next")); }), QStringLiteral("cover"));
        }
        ASSERT_EQ(nav.topWidget(), cover.data());
        backend.release("acc_getSetupStatus");
        EXPECT_TRUE(testutil::waitForAnswers()); // the reply has come
        EXPECT_TRUE(routes.isEmpty());
        EXPECT_EQ(nav.topWidget(), cover.data());
        // Once what covered it has gone, the dashboard makes way for the wizard.
        nav.back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !routes.isEmpty(); }));
        EXPECT_EQ(routes, QStringList({"replace /accounting_setup_wizard"}));
        nav.resetForTests();
    }
}

TEST_F(AccountingPagesTest, TheDashboardChecksTheNewSchoolAfterASchoolSwitch) {
    // The figures on show are the last school's: after the switch they are neither kept nor
    // shown as zeros with "All up to date"; the new school's setup is checked and its figures read.
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":true}})"));
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"total_debtors":12500,"unposted_journals":2}})"));
    AccountingDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "statTotalDebtors") &&
                                                 find<QLabel>(&page, "statTotalDebtors")->text() == "R 12,500.00"; }));
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"total_debtors":300}})"));
    backend.delay("acc_getSetupStatus", 100);
    const int checks = backend.count("acc_getSetupStatus");
    for (AccountingSharedController *c : {static_cast<AccountingSharedController *>(&Di::find<AccountingReportsController>()),
                                          static_cast<AccountingSharedController *>(&Di::find<AccountingSetupController>())})
        c->forgetSchool(); // what a school switch does
    EXPECT_EQ(page.state(), AccountingDashboard::State::Checking);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") == checks + 1; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.state() == AccountingDashboard::State::Ready && find<QLabel>(&page, "statTotalDebtors") &&
                                                 find<QLabel>(&page, "statTotalDebtors")->text() == "R 300.00"; }));
    EXPECT_TRUE(find<QLabel>(&page, "allUpToDate"));
}

TEST_F(AccountingPagesTest, EmptyStatisticsShowZerosAndAllUpToDate) {
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"setup_completed":true})"));
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{}})"));
    AccountingDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getDashboardStats") == 1 && find<QLabel>(&page, "allUpToDate"); }));
    EXPECT_EQ(find<QLabel>(&page, "statNet")->text(), "R 0.00");
    EXPECT_TRUE(find<QLabel>(&page, "netArrowUp"));
    EXPECT_EQ(find<QLabel>(&page, "statBank")->text(), "R 0.00");
}

// Under 600 px the dashboard is laid out for a narrow window: two module columns, the statistics
// two by two, the action cards stacked and 12-px insets; from 600 px three columns, one row of
// statistics, the action cards side by side and 24-px insets.
TEST_F(AccountingPagesTest, TheDashboardIsNarrowBelow600Pixels) {
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"setup_completed":true})"));
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{}})"));
    const struct {
        int width;
        int moduleColumns, statRows, inset;
        bool stacked;
    } cases[] = {{599, 2, 2, 12, true}, {600, 3, 1, 24, false}};
    for (const auto &c : cases) {
        AccountingDashboard page;
        page.resize(c.width, 700);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "allUpToDate"); })) << c.width;
        ASSERT_TRUE(testutil::waitUntil([&] {
            auto *g = qobject_cast<QGridLayout *>(find<QWidget>(&page, "accountingModules")->layout());
            return g && g->columnCount() == c.moduleColumns;
        })) << c.width;
        auto *stats = qobject_cast<QGridLayout *>(find<QWidget>(&page, "accountingQuickStats")->layout());
        EXPECT_EQ(stats->rowCount(), c.statRows) << c.width;
        auto *content = find<QWidget>(&page, "accountingDashboardContent");
        EXPECT_EQ(content->layout()->contentsMargins().left(), c.inset) << c.width;
        QWidget *work = find<QWidget>(&page, "accountingWorkCard");
        QWidget *bank = find<QLabel>(&page, "statBank");
        const QPoint w = work->mapTo(content, QPoint()), b = bank->mapTo(content, QPoint());
        EXPECT_EQ(w.y() > b.y() + bank->height(), c.stacked) << c.width;
    }
}

TEST_F(AccountingPagesTest, FiguresThatCouldNotBeLoadedAreNotZerosAndAllUpToDate) {
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"setup_completed":true})"));
    backend.reply("acc_getDashboardStats", js(R"({"success":false,"desc":"Busy"})"));
    AccountingDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "statsFailed"); }));
    EXPECT_FALSE(find<QLabel>(&page, "allUpToDate"));
    for (const char *name : {"statNet", "statBank", "statTotalDebtors", "statOverdue", "statIncome", "statExpenses"})
        EXPECT_EQ(find<QLabel>(&page, name)->text(), "-") << name;
    // Refresh once the backend answers: the figures.
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"bank_balance":2500}})"));
    await(page.loadStats());
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "allUpToDate"); }));
    EXPECT_FALSE(find<QLabel>(&page, "statsFailed"));
    EXPECT_EQ(find<QLabel>(&page, "statBank")->text(), "R 2,500.00");
    EXPECT_FALSE(find<QLabel>(&page, "statsStale"));
    // A later refresh that fails keeps the figures read for this school, and says they are the ones
    // read before: "All up to date" would otherwise pass for the school's state now.
    backend.replyRaw("acc_getDashboardStats", 500, "down", "text/plain");
    await(page.loadStats());
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "statBank"); }));
    EXPECT_EQ(find<QLabel>(&page, "statBank")->text(), "R 2,500.00");
    EXPECT_FALSE(find<QLabel>(&page, "statsFailed"));
    EXPECT_TRUE(find<QLabel>(&page, "statsStale"));
    backend.reply("acc_getDashboardStats", js(R"({"success":true,"data":{"bank_balance":2600}})"));
    await(page.loadStats());
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "statBank") && find<QLabel>(&page, "statBank")->text() == "R 2,600.00"; }));
    EXPECT_FALSE(find<QLabel>(&page, "statsStale"));
}

// The filter chips of the journal and the chart of accounts are round-cornered pills, the chosen one
// tinted: the journal's were the system's grey buttons, and the chart's drew square corners (their
// radius was over half their height), beside the kit's rounded cards.
TEST_F(AccountingPagesTest, FilterChipsAreRoundPills) {
    // A chip row is built with the list and shown at the next layout: on a loaded machine it can be
    // found before it is on screen.
    const auto shownChip = [this](QWidget *page, const char *name) {
        QPushButton *chip = find<QPushButton>(page, name);
        return chip && chip->isVisible();
    };
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":1,"account_code":"1000","account_name":"Bank","category":"asset"}]})"));
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"entry_number":"JE-1","status":"posted"}]})"));
    JournalEntriesPage journal;
    journal.resize(1000, 800);
    journal.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !journal.isLoading() && shownChip(&journal, "chipDraft"); }));
    ChartOfAccountsPage chart;
    chart.resize(1000, 800);
    chart.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !chart.isLoading() && shownChip(&chart, "chip_asset"); }));
    const struct {
        const char *chip;
        QWidget *page;
        bool chosen;
    } chips[] = {{"chipAll", &journal, true}, {"chipDraft", &journal, false}, {"chip_all", &chart, true}, {"chip_asset", &chart, false}};
    for (const auto &c : chips) {
        SCOPED_TRACE(c.chip);
        QPushButton *chip = find<QPushButton>(c.page, c.chip);
        ASSERT_TRUE(chip);
        ASSERT_TRUE(chip->isVisible());
        const QImage shot = chip->parentWidget()->grab(chip->geometry()).toImage();
        ASSERT_FALSE(shot.isNull());
        const QColor corner = shot.pixelColor(0, 0), middle = shot.pixelColor(6, shot.height() / 2);
        // The corner lies outside the rounded border; inside, before the label, the chip is white, or tinted when chosen.
        EXPECT_NE(corner.name(), QStringLiteral("#bdbdbd"));
        EXPECT_NE(corner.name(), middle.name());
        EXPECT_EQ(middle.name() == QStringLiteral("#ffffff"), !c.chosen) << middle.name().toStdString();
    }
}

// An entry's total too large to hold read R0.00, as if the entry were empty; it shows a dash.
TEST_F(AccountingPagesTest, JournalEntryTotalsTooLargeToHoldShowADash) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"entry_number":"JE-1","status":"posted","total_debit":1e20},
                         {"id":2,"entry_number":"JE-2","status":"posted","total_debit":"99999999999999999999"},
                         {"id":3,"entry_number":"JE-3","status":"posted","total_debit":"-20"}]})"));
    JournalEntriesPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 3; }));
    EXPECT_EQ(page.table()->model()->index(0, 4).data().toString(), "—");
    EXPECT_EQ(page.table()->model()->index(1, 4).data().toString(), "—");
    EXPECT_EQ(page.table()->model()->index(2, 4).data().toString(), "R-20.00");
}

// A long list: the columns were sized by measuring every row (the window held up as two thousand
// entries were laid out), and even so only the first thousand, so a larger amount further down
// was cut short. Each column now fits its longest text wherever it stands.
TEST_F(AccountingPagesTest, ALongJournalListFitsItsWidestAmountWhereverItStands) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    Json entries = Json::array();
    for (int i = 0; i < 2000; ++i)
        entries.push_back(Json{{"id", i + 1}, {"entry_number", "JE-" + std::to_string(i + 1)}, {"status", "posted"},
                               {"description", "Fees"}, {"total_debit", i == 1500 ? 123456789.5 : 10.0}});
    backend.reply("acc_getJournalEntries", Json{{"success", true}, {"data", entries}});
    JournalEntriesPage page;
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2000; }));
    EXPECT_EQ(page.table()->model()->index(1500, 4).data().toString(), "R123,456,789.50");
    const int wide = page.table()->fontMetrics().horizontalAdvance(QStringLiteral("R123,456,789.50"));
    EXPECT_GE(page.table()->columnWidth(4), wide);
    EXPECT_GE(page.table()->columnWidth(0), page.table()->fontMetrics().horizontalAdvance(QStringLiteral("JE-2000")));
}

TEST_F(AccountingPagesTest, JournalEntriesCountsAndFilter) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries",
                  js(R"({"success":true,"data":[{"id":1,"entry_number":"JE-1","status":"posted","total_debit":"1234.5"},
                         {"id":2,"status":"draft"},{"id":3},{"id":4,"entry_number":"JE-4","status":"void"}]})"));
    JournalEntriesPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && find<QLabel>(&page, "countTotal"); }));
    EXPECT_EQ(find<QLabel>(&page, "countTotal")->text(), "4");
    EXPECT_EQ(find<QLabel>(&page, "countDraft")->text(), "2"); // a missing status counts as draft
    EXPECT_EQ(find<QLabel>(&page, "countPosted")->text(), "1");
    EXPECT_EQ(page.table()->model()->rowCount(), 4);
    EXPECT_EQ(page.table()->model()->index(0, 4).data().toString(), "R1,234.50");
    EXPECT_EQ(page.table()->model()->index(1, 0).data().toString(), "JE-??????");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    // The draft filter sends the status and keeps only entries whose status is exactly "draft".
    page.setStatusFilter(QStringLiteral("draft"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") == 2 && !page.isLoading(); }));
    EXPECT_EQ(backend.last("acc_getJournalEntries")->field("status"), "draft");
    ASSERT_TRUE(testutil::waitUntil([&] { return page.table()->model()->rowCount() == 1; }));
    // Two chips in a row: the first chip's reply comes first but the page stays busy until the
    // second one's list is in, so no list shows under a chip it does not match.
    backend.replyWith("acc_getJournalEntries", [](const StandInRequest &r) {
        StandInReply reply = StandInReply::json(r.field("status") == "posted"
                                                    ? js(R"({"success":true,"data":[{"id":1,"status":"posted"}]})")
                                                    : js(R"({"success":true,"data":[{"id":2,"status":"draft"},{"id":5,"status":"draft"}]})"));
        reply.delayMs = r.field("status") == "posted" ? 600 : 0;
        return reply;
    });
    page.setStatusFilter(QStringLiteral("draft"));
    page.setStatusFilter(QStringLiteral("posted"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") == 4; }));
    testutil::drainEvents(); // the draft reply, answered at once, is in once the window is idle
    EXPECT_TRUE(page.isLoading());
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(page.table()->model()->rowCount(), 1);
    EXPECT_EQ(page.statusFilter(), std::optional<QString>(QStringLiteral("posted")));
    // A status without entries keeps the chips (the way back) and says so, not "no entries at all".
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    page.setStatusFilter(QStringLiteral("reversed"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") == 5 && !page.isLoading(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QLabel>(&page, "journalNoneForFilter") != nullptr; }));
    EXPECT_EQ(find<QLabel>(&page, "journalNoneForFilter")->text(), "No reversed entries");
    EXPECT_TRUE(find<QWidget>(&page, "chipAll"));
}

TEST_F(AccountingPagesTest, AFailedJournalLoadUnderAnotherStatusShowsNoOtherStatusesEntries) {
    // Drafts load; then each other choice fails. The drafts are never shown as "All" or the
    // posted entries, nor is "No posted entries" said of a list that holds drafts only.
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":2,"status":"draft"},{"id":5,"status":"draft"}]})"));
    JournalEntriesPage page;
    page.setStatusFilter(QStringLiteral("draft"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2; }));
    backend.reply("acc_getJournalEntries", Json{{"success", false}}, 500);
    for (const std::optional<QString> &status : {std::optional<QString>(), std::optional<QString>(QStringLiteral("posted"))}) {
        SCOPED_TRACE(status.value_or(QStringLiteral("all")).toStdString());
        const int before = backend.count("acc_getJournalEntries");
        page.setStatusFilter(status);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") == before + 1 && !page.isLoading(); }));
        EXPECT_TRUE(page.loadFailed());
        EXPECT_TRUE(find<QWidget>(&page, "journalLoadFailed"));
        EXPECT_FALSE(find<QLabel>(&page, "countTotal"));
        EXPECT_FALSE(find<QLabel>(&page, "journalNoneForFilter"));
        EXPECT_FALSE(page.table()->isVisible());
        EXPECT_TRUE(find<QWidget>(&page, "chipAll")); // the way to another status stays
        EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    }
    // Retry asks again for the same status; its list then shows.
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"status":"posted"}]})"));
    auto *retry = find<QPushButton>(&page, "journalRetry");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 1; }));
    EXPECT_EQ(backend.last("acc_getJournalEntries")->field("status"), "posted");
    EXPECT_FALSE(page.loadFailed());
    EXPECT_EQ(find<QLabel>(&page, "countTotal")->text(), "1");
    // A list of every status serves any filter: a failed filter load then still shows its entries.
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"status":"posted"},{"id":2,"status":"draft"}]})"));
    page.setStatusFilter(std::nullopt);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2; }));
    backend.reply("acc_getJournalEntries", Json{{"success", false}}, 500);
    page.setStatusFilter(QStringLiteral("draft"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.last("acc_getJournalEntries")->field("status") == "draft"; }));
    EXPECT_FALSE(page.loadFailed());
    EXPECT_EQ(page.table()->model()->rowCount(), 1);
    // Failed under "posted" after a filtered list; a new entry then reloads every status: its list
    // serves the filter and the failure line goes.
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":2,"status":"draft"}]})"));
    page.setStatusFilter(QStringLiteral("draft"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && !page.loadFailed(); }));
    backend.reply("acc_getJournalEntries", Json{{"success", false}}, 500);
    page.setStatusFilter(QStringLiteral("posted"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.loadFailed(); }));
    backend.reply("acc_createJournalEntry", js(R"({"success":true,"data":{"id":9}})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"status":"posted"},{"id":9,"status":"draft"}]})"));
    ASSERT_TRUE(await(Di::find<AccountingController>().createJournalEntry(Json{{"description", "Stationery"}})));
    EXPECT_FALSE(page.loadFailed());
    EXPECT_FALSE(find<QWidget>(&page, "journalLoadFailed"));
    EXPECT_EQ(page.table()->model()->rowCount(), 1);
}

// A failed reload whose filter the held entries serve (the same status again, or any status after
// a list of all of them) keeps those entries, and says they were read earlier, with Retry, until a
// read gets through; one they do not serve still shows the failure alone.
TEST_F(AccountingPagesTest, JournalEntriesKeptFromAnEarlierReadAreSaidToBeSo) {
    using Filter = std::optional<QString>;
    const Filter all;
    const Filter draft(QStringLiteral("draft")), posted(QStringLiteral("posted"));
    const struct {
        const char *name;
        Filter loaded, failed;
        bool kept; // the earlier rows stay, under the notice
        int rows;
    } cases[] = {
        {"all again", all, all, true, 2},
        {"draft again", draft, draft, true, 1},
        {"posted after all", all, posted, true, 1},
        {"posted after draft", draft, posted, false, 0},
    };
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        backend.replyWith("acc_getJournalEntries", [](const StandInRequest &r) {
            const QString status = r.field("status");
            return StandInReply::json(status == "draft"    ? js(R"({"success":true,"data":[{"id":2,"status":"draft"}]})")
                                      : status == "posted" ? js(R"({"success":true,"data":[{"id":1,"status":"posted"}]})")
                                                           : js(R"({"success":true,"data":[{"id":1,"status":"posted"},{"id":2,"status":"draft"}]})"));
        });
        JournalEntriesPage page;
        page.setStatusFilter(k.loaded);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->isVisible(); }));
        EXPECT_FALSE(find<QWidget>(&page, "journalRefreshFailed"));

        backend.reply("acc_getJournalEntries", Json{{"success", false}}, 500);
        const int before = backend.count("acc_getJournalEntries");
        page.setStatusFilter(k.failed);
        // A notice put into the shown page shows once the event loop has run again.
        const auto staleShown = [&] {
            auto *stale = find<QWidget>(&page, "journalRefreshFailed");
            return stale && stale->isVisible();
        };
        ASSERT_TRUE(testutil::waitUntil([&] {
            return backend.count("acc_getJournalEntries") == before + 1 && !page.isLoading() && staleShown() == k.kept;
        }));
        EXPECT_EQ(staleShown(), k.kept);
        EXPECT_EQ(page.refreshFailed(), k.kept);
        EXPECT_EQ(page.loadFailed(), !k.kept);
        EXPECT_EQ(page.table()->isVisible(), k.kept);
        if (k.kept) {
            EXPECT_EQ(page.table()->model()->rowCount(), k.rows);
        }
        EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
        if (!k.kept)
            continue;
        // Retry reads the same filter again; once it gets through the notice goes.
        backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"status":"posted"},{"id":2,"status":"draft"}]})"));
        auto *retry = find<QAbstractButton>(&page, "journalRefreshRetry");
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), "Retry loading the journal entries");
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") == before + 2 && !page.isLoading(); }));
        EXPECT_EQ(page.statusFilter(), k.failed);
        EXPECT_FALSE(page.refreshFailed());
        EXPECT_FALSE(find<QWidget>(&page, "journalRefreshFailed"));
        EXPECT_TRUE(page.table()->isVisible());
    }
}

// The row actions are plain cells of the list ("View"; "Post" for drafts), pressed by a click or
// Enter; a status chip shows the busy page until its list is in and fills the list once.
TEST_F(AccountingPagesTest, JournalEntryActionsAreCellsAndAChipFillsOnce) {
    QWidget host;
    hostPagesIn(host);
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalLines", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"entry_number":"JE-1","status":"posted"},
                                                 {"id":2,"entry_number":"JE-2","status":"draft"},
                                                 {"id":3,"entry_number":"JE-3","status":"draft"}]})"));
    JournalEntriesPage page;
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 3; }));
    QTableView *table = page.table();
    const QAbstractItemModel *model = table->model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            EXPECT_EQ(table->indexWidget(model->index(r, c)), nullptr) << r << "," << c;
    EXPECT_EQ(model->index(0, 5).data().toString(), "View");
    EXPECT_EQ(model->index(0, 5).data(Qt::AccessibleTextRole).toString(), "View Details JE-1");
    EXPECT_EQ(model->index(0, 6).data().toString(), ""); // posted: nothing to post
    EXPECT_EQ(model->index(1, 6).data().toString(), "Post");
    EXPECT_EQ(model->index(1, 6).data(Qt::AccessibleTextRole).toString(), "Post Entry JE-2");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");

    // A click on "View" opens that entry's details.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(0, 5)).center());
    QWidget *details = openModal("journalEntryDetails");
    ASSERT_TRUE(details);
    EXPECT_EQ(backend.last("acc_getJournalLines")->field("journal_entry_id"), "1");
    details->findChild<QPushButton *>("entryDetailsClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    // A click on the row itself (its number, its description) opens that entry's details too, a
    // double click one dialog only.
    for (const int column : {0, 2}) {
        SCOPED_TRACE(column);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(1, column)).center());
        details = openModal("journalEntryDetails");
        ASSERT_TRUE(details);
        EXPECT_EQ(backend.last("acc_getJournalLines")->field("journal_entry_id"), "2");
        details->findChild<QPushButton *>("entryDetailsClose")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    const int linesRead = backend.count("acc_getJournalLines");
    // A double click: the press and release of its first click, then the double click itself.
    const QPoint status = table->visualRect(model->index(2, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, status);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, status);
    details = openModal("journalEntryDetails");
    ASSERT_TRUE(details);
    EXPECT_EQ(KitModal::openContents().size(), 1);
    EXPECT_EQ(backend.count("acc_getJournalLines"), linesRead + 1);
    details->findChild<QPushButton *>("entryDetailsClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    // Enter on a draft's "Post" asks to post it; a click on a posted entry's empty cell does nothing.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(0, 6)).center());
    table->setFocus();
    table->setCurrentIndex(model->index(2, 6));
    QTest::keyClick(table, Qt::Key_Return);
    QWidget *confirm = openModal("confirmPostDialog");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(KitModal::openContents().size(), 1);
    backend.reply("acc_postJournalEntry", js(R"({"success":true})"));
    confirm->findChild<QPushButton *>("confirmPostEntry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_postJournalEntry") == 1; }));
    EXPECT_EQ(backend.last("acc_postJournalEntry")->field("journal_entry_id"), "3");
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains("Entry JE-3 posted successfully"); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") == 2; })); // reloaded

    // One fill per chip press: the draft list (two rows) is inserted once.
    const int loads = backend.count("acc_getJournalEntries");
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    find<QPushButton>(&page, "chipDraft")->click();
    EXPECT_TRUE(page.isLoading());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalEntries") == loads + 1 && !page.isLoading(); }));
    EXPECT_EQ(backend.last("acc_getJournalEntries")->field("status"), "draft");
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(inserted.count(), 2);
}

// A status chip (or Retry) pressed from the keyboard gives way to the spinner and is built again
// with the list: the keyboard comes back to its new self, rather than being left nowhere, with
// Tab beginning again at the page's top. A ledger page move (not built again) keeps it as well.
TEST_F(AccountingPagesTest, AChipPressedFromTheKeyboardKeepsIt) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"entry_number":"JE-1","status":"draft"}]})"));
    backend.reply("acc_getGLTransactions", js(R"({"success":true,"total":120,"transactions":[{"debit_amount":1}]})"));
    JournalEntriesPage journals;
    GLTransactionsPage ledger;
    const struct {
        QWidget *page;
        const char *control, *action;
        std::function<bool()> loading;
    } cases[] = {
        {&journals, "chipDraft", "acc_getJournalEntries", [&] { return journals.isLoading(); }},
        {&journals, "chipAll", "acc_getJournalEntries", [&] { return journals.isLoading(); }},
        {&ledger, "glNextPage", "acc_getGLTransactions", [&] { return ledger.isLoading(); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.control);
        k.page->resize(900, 700);
        k.page->show();
        ASSERT_TRUE(testutil::waitUntil([&] {
            auto *c = find<QWidget>(k.page, k.control);
            return !k.loading() && c && c->isVisible();
        }));
        const QPointer<QWidget> control = find<QWidget>(k.page, k.control);
        control->setFocus();
        ASSERT_EQ(k.page->focusWidget(), control.data());
        const int loads = backend.count(k.action);
        backend.delay(k.action, 50);
        QTest::keyClick(control, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) > loads && !k.loading(); }));
        EXPECT_TRUE(testutil::waitUntil([&] {
            QWidget *focus = k.page->focusWidget();
            return focus && focus->objectName() == QLatin1String(k.control) && focus->isVisible();
        })) << (k.page->focusWidget() ? k.page->focusWidget()->objectName().toStdString() : "no focus");
        backend.delay(k.action, 0);
    }
}

// "Create Journal Entry" of an empty list, pressed from the keyboard: once the first entry is in,
// the empty state makes way for the list, and the keyboard goes to "New Entry" rather than nowhere,
// whether the list is read again before the editor closes or after.
TEST_F(AccountingPagesTest, TheFirstEntryCreatedLeavesTheKeyboardOnNewEntry) {
    QWidget host;
    hostPagesIn(host);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    auto *controller = &sharedAccountingController<AccountingController>();
    for (bool readWhileOpen : {true, false}) {
        SCOPED_TRACE(readWhileOpen ? "read while the editor is open" : "read after it closed");
        backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
        backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
        QPointer<JournalEntriesPage> page;
        fireAndForget(Navigator::instance().push([&] { return page = new JournalEntriesPage; }), QStringLiteral("page"));
        ASSERT_TRUE(testutil::waitUntil([&] {
            auto *b = page ? find<QWidget>(page, "journalCreateFirst") : nullptr;
            return b && b->isVisible() && !page->isLoading();
        }));
        QWidget *create = find<QWidget>(page, "journalCreateFirst");
        create->setFocus(Qt::TabFocusReason);
        QTest::keyClick(create, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
        backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"entry_number":"JE-1","status":"draft"}]})"));
        if (readWhileOpen)
            await(controller->loadJournalEntries());
        KitModal::close(KitModal::openContents().last());
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        if (!readWhileOpen)
            await(controller->loadJournalEntries());
        EXPECT_TRUE(testutil::waitUntil([&] {
            QWidget *focus = QApplication::focusWidget();
            return focus && focus->objectName() == QLatin1String("journalNewEntry") && focus->isVisible();
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AccountingPagesTest, PostingAsksToConfirmAndReportsTheOutcome) {
    QWidget host;
    hostPagesIn(host);
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":4,"entry_number":"JE-4","status":"draft"}]})"));
    JournalEntriesPage page;
    const Json entry = js(R"({"id":4,"entry_number":"JE-4","status":"draft"})");
    const auto answer = [&](const char *button) {
        QWidget *dialog = openModal("confirmPostDialog");
        if (dialog)
            dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    };
    // Cancel: nothing is sent.
    fireAndForget(page.postEntry(entry), QStringLiteral("post"));
    answer("confirmPostCancel");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(backend.count("acc_postJournalEntry"), 0);
    // Refused: the red message, 4 seconds.
    backend.reply("acc_postJournalEntry", js(R"({"success":false,"desc":"Period closed"})"));
    fireAndForget(page.postEntry(entry), QStringLiteral("post"));
    answer("confirmPostEntry");
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains("Failed to post entry"); }));
    EXPECT_EQ(toaster.shown.last().durationMs, 4000);
    EXPECT_EQ(backend.last("acc_postJournalEntry")->field("journal_entry_id"), "4");
    // Confirmed: the list of every status is reloaded. Pressed again while the post is out, it
    // asks nothing and sends nothing.
    backend.reply("acc_postJournalEntry", js(R"({"success":true})"));
    backend.delay("acc_postJournalEntry", 200);
    const int posts = backend.count("acc_postJournalEntry");
    fireAndForget(page.postEntry(entry), QStringLiteral("post"));
    answer("confirmPostEntry");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_postJournalEntry") == posts + 1; }));
    await(page.postEntry(entry));
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains("Entry JE-4 posted successfully"); }));
    EXPECT_EQ(backend.count("acc_postJournalEntry"), posts + 1);
    EXPECT_FALSE(backend.last("acc_getJournalEntries")->hasField("status"));
    // Another school selected while the confirmation is open: the last school's entry is not
    // posted for the new one.
    backend.delay("acc_postJournalEntry", 0);
    fireAndForget(page.postEntry(entry), QStringLiteral("post"));
    ASSERT_TRUE(openModal("confirmPostDialog"));
    Di::find<AccountingController>().forgetSchool(); // what a school switch does
    answer("confirmPostEntry");
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains("The school changed: the entry was not posted"); }));
    EXPECT_EQ(backend.count("acc_postJournalEntry"), posts + 1);
}

// A draft whose own debits and credits differ is not posted: it would put the ledger out of
// balance. Totals that agree, or that the entry does not give, are left to the confirmation.
TEST_F(AccountingPagesTest, ADraftOutOfBalanceIsNotPosted) {
    QWidget host;
    hostPagesIn(host);
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    JournalEntriesPage page;
    const struct {
        const char *totals;
        const char *refusal; // empty: the confirmation opens
    } cases[] = {
        {R"("total_debit":1000,"total_credit":950)", "Entry JE-9 is out of balance by R 50.00 and cannot be posted: its debits and credits must be equal."},
        {R"("total_debit":"1200.00","total_credit":"1250.50")", "Entry JE-9 is out of balance by R 50.50 and cannot be posted: its debits and credits must be equal."},
        {R"("total_debit":0.01,"total_credit":0)", "Entry JE-9 is out of balance by R 0.01 and cannot be posted: its debits and credits must be equal."},
        {R"("total_debit":1000,"total_credit":"1000.00")", ""},
        {R"("total_debit":1000)", ""},
        // Two totals too large to hold both read as 0 and passed for balanced.
        {R"("total_debit":1e20,"total_credit":1e20)", "Entry JE-9 cannot be posted: its totals are too large to check that its debits and credits are equal."},
        {R"("total_debit":90071992547409,"total_credit":-90071992547409)", "Entry JE-9 cannot be posted: its totals are too large to check that its debits and credits are equal."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.totals);
        toaster.shown.clear();
        const Json entry = js((std::string(R"({"id":9,"entry_number":"JE-9","status":"draft",)") + c.totals + "}").c_str());
        fireAndForget(page.postEntry(entry), QStringLiteral("post"));
        if (*c.refusal) {
            ASSERT_TRUE(testutil::waitUntil([&] { return !snacks().isEmpty(); }));
            EXPECT_EQ(snacks(), QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_TRUE(KitModal::openContents().isEmpty());
            continue;
        }
        QWidget *confirm = openModal("confirmPostDialog");
        ASSERT_TRUE(confirm);
        confirm->findChild<QPushButton *>("confirmPostCancel")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    EXPECT_EQ(backend.count("acc_postJournalEntry"), 0);
}

// A post or a new entry whose reply never came may have been done: "Failed" would invite doing
// it a second time (a journal posted or entered twice), so the page says so instead, and the
// editor is not kept to be saved again.
TEST_F(AccountingPagesTest, AJournalWriteWithNoReplyIsNotCalledFailed) {
    QWidget host;
    hostPagesIn(host);
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"},{"id":3,"account_code":"4000","account_name":"Fees"}])"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":2,"account_code":"1100","account_name":"Bank"},
        {"id":3,"account_code":"4000","account_name":"Fees"}]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":4,"entry_number":"JE-4","status":"draft"}]})"));
    JournalEntriesPage page;
    backend.dropConnection("acc_postJournalEntry");
    fireAndForget(page.postEntry(js(R"({"id":4,"entry_number":"JE-4","status":"draft"})")), QStringLiteral("post"));
    QWidget *confirm = openModal("confirmPostDialog");
    ASSERT_TRUE(confirm);
    confirm->findChild<QPushButton *>(QStringLiteral("confirmPostEntry"))->click();
    const QString unknownPost = QStringLiteral("No reply came in time: entry JE-4 may have been posted. Please check the "
                                               "journal entries before posting it again.");
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains(unknownPost); }));
    EXPECT_FALSE(snacks().contains("Failed to post entry"));
    EXPECT_EQ(backend.count("acc_postJournalEntry"), 1);

    fireAndForget(JournalEntryEditor::open(), QStringLiteral("new entry"));
    JournalEntryEditor *editor = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (editor = KitModal::top<JournalEntryEditor>()) != nullptr; }));
    find<KTextField>(editor, "journalDescription")->controller()->setText("Fees received");
    for (const auto &[line, index] : {std::pair{0, 1}, std::pair{1, 2}}) {
        auto *account = find<QComboBox>(editor, QStringLiteral("journalAccount_%1").arg(line).toLatin1().constData());
        account->setCurrentIndex(index);
        Q_EMIT account->activated(index);
    }
    QTest::keyClicks(find<QLineEdit>(editor, "journalDebit_0"), "100");
    QTest::keyClicks(find<QLineEdit>(editor, "journalCredit_1"), "100");
    backend.dropConnection("acc_createJournalEntry");
    await(editor->save());
    EXPECT_EQ(backend.count("acc_createJournalEntry"), 1);
    EXPECT_TRUE(snacks().contains("No reply came in time: the journal entry may have been created. Please check the "
                                  "journal entries before creating it again."));
    EXPECT_FALSE(snacks().contains("Failed to create journal entry"));
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<JournalEntryEditor>() == nullptr; }));
}

TEST_F(AccountingPagesTest, EntryDetailsSayWhenTheirLinesCouldNotBeLoaded) {
    // The details' totals are the entry's own: over a lines read that failed, an empty table under
    // "R 5,000.00" would read as an entry without lines.
    QWidget host;
    hostPagesIn(host);
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    JournalEntriesPage page;
    const Json entry = js(R"({"id":4,"entry_number":"JE-4","status":"posted","total_debit":5000,"total_credit":5000})");
    const auto details = [&] { return openModal("journalEntryDetails"); };
    StandInReply down;
    down.status = 500;
    down.body = "down";
    down.contentType = "text/plain";
    struct Case {
        const char *name;
        StandInReply reply;
        bool failed;
        int rows; // the lines and the totals row
    };
    const Case cases[] = {
        {"lines", StandInReply::json(js(R"({"success":true,"data":[{"account_code":"1000","debit_amount":5000},
                                              {"account_code":"4000","credit_amount":5000}]})")), false, 3},
        {"none", StandInReply::json(js(R"({"success":true,"data":[]})")), false, 1},
        {"refused", StandInReply::json(js(R"({"success":false,"desc":"No access"})")), true, 1},
        {"down", down, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replySequence("acc_getJournalLines", {c.reply});
        fireAndForget(page.showEntryDetails(entry), QStringLiteral("details"));
        QWidget *dialog = details();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->findChild<QLabel *>("journalLinesFailed") != nullptr, c.failed);
        EXPECT_EQ(dialog->findChild<QTableWidget *>("journalLinesTable")->rowCount(), c.rows);
        dialog->findChild<QPushButton *>("entryDetailsClose")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    // View pressed again while the lines are read: one read, one dialog.
    backend.reply("acc_getJournalLines", js(R"({"success":true,"data":[]})"));
    backend.delay("acc_getJournalLines", 200);
    const int reads = backend.count("acc_getJournalLines");
    fireAndForget(page.showEntryDetails(entry), QStringLiteral("details"));
    fireAndForget(page.showEntryDetails(entry), QStringLiteral("details again"));
    QWidget *dialog = details();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("acc_getJournalLines"), reads + 1);
    EXPECT_EQ(KitModal::openContents().size(), 1);
    dialog->findChild<QPushButton *>("entryDetailsClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    // Closed, it opens again.
    backend.delay("acc_getJournalLines", 0);
    fireAndForget(page.showEntryDetails(entry), QStringLiteral("details once more"));
    ASSERT_TRUE(details());
}

// An account the school has closed takes no new postings: the editor does not offer it, in
// whichever form the flag comes. One without the flag, or with it set, is offered.
TEST_F(AccountingPagesTest, EditorOffersNoClosedAccounts) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":1,"account_code":"1100","account_name":"Bank"},
                          {"id":2,"account_code":"1200","account_name":"Petty Cash","is_active":1},
                          {"id":3,"account_code":"1300","account_name":"Old Bank","is_active":0},
                          {"id":4,"account_code":"1400","account_name":"Savings","is_active":"1"},
                          {"id":5,"account_code":"1500","account_name":"Old Savings","is_active":"0"},
                          {"id":6,"account_code":"1600","account_name":"Float","is_active":true},
                          {"id":7,"account_code":"1700","account_name":"Old Float","is_active":false}])"));
    JournalEntryEditor editor;
    auto *account = find<QComboBox>(&editor, "journalAccount_0");
    ASSERT_TRUE(account);
    QStringList offered;
    for (int i = 1; i < account->count(); ++i)
        offered << account->itemText(i);
    EXPECT_EQ(offered.join(" | ").toStdString(), "1100 - Bank | 1200 - Petty Cash | 1400 - Savings | 1600 - Float");
}

// Amounts that each can be held but together add up past what an amount holds: the sum threw out
// of the key press (the window closed). The total shows a dash, the entry is not balanced and
// cannot be created until an amount is changed.
TEST_F(AccountingPagesTest, EditorAmountsTooLargeToAddUpAreNotBalanced) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"},{"id":9,"account_code":"4000","account_name":"Fees"}])"));
    JournalEntryEditor editor;
    editor.show();
    for (int line = 0; line < 2; ++line) {
        auto *account = find<QComboBox>(&editor, QStringLiteral("journalAccount_%1").arg(line).toLatin1().constData());
        ASSERT_TRUE(account);
        account->setCurrentIndex(line + 1);
        Q_EMIT account->activated(line + 1);
    }
    const struct {
        const char *field, *typed;
        const char *debit, *credit, *balance;
        bool offered;
    } steps[] = {
        {"journalDebit_0", "50000000000000", "R 50000000000000.00", "R 0.00", "⚠ Entry is out of balance by R 50000000000000.00", false},
        {"journalDebit_1", "50000000000000", "—", "R 0.00", "⚠ The amounts are too large to add up", false},
        {"journalCredit_1", "50000000000000", "R 50000000000000.00", "R 50000000000000.00", "✔ Entry is balanced", true},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.field);
        QLineEdit *field = find<QLineEdit>(&editor, st.field);
        ASSERT_TRUE(field);
        field->clear();
        QTest::keyClicks(field, st.typed);
        EXPECT_EQ(find<QLabel>(&editor, "journalTotalDebit")->text(), st.debit);
        EXPECT_EQ(find<QLabel>(&editor, "journalTotalCredit")->text(), st.credit);
        EXPECT_EQ(find<QLabel>(&editor, "journalBalance")->text(), st.balance);
        EXPECT_EQ(!editor.saveButton()->options().disabled, st.offered);
    }
}

TEST_F(AccountingPagesTest, EditorSendsBalancedEntryAndKeepsInputOnFailure) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":1,"account_code":"1000","account_name":"Assets","is_header":1},
                          {"id":2,"account_code":"1100","account_name":"Bank","is_header":0},
                          {"id":9,"account_code":"4000","account_name":"Fees","is_header":"0"},
                          {"id":10,"account_code":"5000","account_name":"Expenses","is_header":"1"}])"));
    JournalEntryEditor editor;
    editor.show();
    EXPECT_EQ(testutil::accessibilityProblems(&editor).join("\n").toStdString(), "");
    auto *account0 = find<QComboBox>(&editor, "journalAccount_0");
    ASSERT_TRUE(account0);
    EXPECT_EQ(account0->count(), 3); // the blank choice, then the accounts that are not headers
    EXPECT_EQ(account0->itemText(1), "1100 - Bank");
    // Two blank lines balance, so saving stops at the description, then at the lines.
    EXPECT_FALSE(editor.saveButton()->options().disabled);
    await(editor.save());
    EXPECT_EQ(backend.count("acc_createJournalEntry"), 0);
    // Blanks alone are no description: the field says so and nothing else is checked or sent.
    find<KTextField>(&editor, "journalDescription")->controller()->setText("   ");
    await(editor.save());
    EXPECT_EQ(find<KTextField>(&editor, "journalDescription")->validate(), "Description is required");
    EXPECT_TRUE(snacks().isEmpty());
    find<KTextField>(&editor, "journalDescription")->controller()->setText("  Fees received ");
    await(editor.save());
    EXPECT_EQ(snacks().last(), "At least 2 valid lines required");

    account0->setCurrentIndex(1);
    Q_EMIT account0->activated(1);
    auto *account1 = find<QComboBox>(&editor, "journalAccount_1");
    account1->setCurrentIndex(2);
    Q_EMIT account1->activated(2);
    // A third decimal is refused with its message and kept as typed, never rounded to 1500.01.
    QTest::keyClicks(find<QLineEdit>(&editor, "journalDebit_0"), "1,500.005");
    QTest::keyClicks(find<QLineEdit>(&editor, "journalCredit_1"), "1500");
    EXPECT_EQ(find<QLineEdit>(&editor, "journalDebit_0")->text(), "1,500.005");
    EXPECT_TRUE(find<QLabel>(&editor, "journalLineError_0")->isVisible());
    EXPECT_EQ(find<QLabel>(&editor, "journalLineError_0")->text(), TypedAmount::kTooManyDecimals);
    EXPECT_EQ(find<QLabel>(&editor, "journalTotalDebit")->text(), "R 0.00");
    EXPECT_TRUE(editor.saveButton()->options().disabled);
    find<QLineEdit>(&editor, "journalDebit_0")->clear();
    QTest::keyClicks(find<QLineEdit>(&editor, "journalDebit_0"), "1500");
    EXPECT_EQ(find<QLabel>(&editor, "journalBalance")->text(), "✔ Entry is balanced");
    // An amount on a line without an account is not counted.
    editor.addLine();
    QTest::keyClicks(find<QLineEdit>(&editor, "journalCredit_2"), "99");
    EXPECT_EQ(find<QLabel>(&editor, "journalTotalCredit")->text(), "R 1500.00");
    EXPECT_FALSE(editor.saveButton()->options().disabled);
    // A refused amount is not saved as nothing: the entry waits until it is mended or emptied.
    find<QLineEdit>(&editor, "journalCredit_2")->clear();
    QTest::keyClicks(find<QLineEdit>(&editor, "journalCredit_2"), "250,50");
    EXPECT_EQ(find<QLabel>(&editor, "journalBalance")->text(), "✔ Entry is balanced");
    EXPECT_TRUE(editor.saveButton()->options().disabled);
    await(editor.save());
    EXPECT_EQ(backend.count("acc_createJournalEntry"), 0);
    find<QLineEdit>(&editor, "journalCredit_2")->clear();
    QTest::keyClicks(find<QLineEdit>(&editor, "journalCredit_2"), "99");
    EXPECT_FALSE(editor.saveButton()->options().disabled);

    backend.reply("acc_createJournalEntry", js(R"({"success":false,"desc":"Period closed"})"));
    backend.delay("acc_createJournalEntry", 100);
    QCoro::Task<> refused = editor.save();
    EXPECT_FALSE(find<QAbstractButton>(&editor, "journalCancel")->isEnabled()); // stays to tell the outcome
    await(std::move(refused));
    backend.delay("acc_createJournalEntry", 0);
    EXPECT_TRUE(find<QAbstractButton>(&editor, "journalCancel")->isEnabled());
    EXPECT_EQ(snacks().last(), "Failed to create journal entry");
    EXPECT_EQ(find<QLineEdit>(&editor, "journalDebit_0")->text(), "1500.00");
    const auto sent = backend.last("acc_createJournalEntry");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("description"), "Fees received");
    EXPECT_EQ(sent->field("lines"),
              R"([{"account_id":2,"debit_amount":1500.0,"credit_amount":0.0,"description":""},)"
              R"({"account_id":9,"debit_amount":0.0,"credit_amount":1500.0,"description":""}])");
    EXPECT_EQ(sent->field("auto_post"), "0");

    find<QCheckBox>(&editor, "journalAutoPost")->setChecked(true);
    EXPECT_EQ(editor.saveButton()->text(), "Create & Post");
    backend.reply("acc_createJournalEntry", js(R"({"success":true,"data":{"id":7,"entry_number":"JE-000007"}})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    await(editor.save());
    EXPECT_EQ(backend.last("acc_createJournalEntry")->field("auto_post"), "1");
    EXPECT_EQ(snacks().last(), "Journal entry JE-000007 created successfully");
    backend.reply("acc_createJournalEntry", js(R"({"success":true})"));
    await(editor.save());
    EXPECT_EQ(snacks().last(), "Journal entry created successfully");
}

// Tab goes through the editor in the order it is shown: the lines (account, debit, credit, and
// Remove once there are more than two) come after Add Line and before "Post immediately", also
// after a line is added, not after the Save button.
TEST_F(AccountingPagesTest, TabTakesTheEditorsLinesInTheirPlace) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"}])"));
    JournalEntryEditor editor;
    editor.show();
    const auto tabsAfter = [&editor](const char *from, const char *to) {
        QStringList out;
        QWidget *w = editor.findChild<QWidget *>(QString::fromLatin1(from));
        for (int guard = 0; w && guard < 100; ++guard) {
            w = w->nextInFocusChain();
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(&editor))
                continue;
            if (w->objectName() == QLatin1String(to))
                break;
            out << w->objectName();
        }
        return out.join(", ").toStdString();
    };
    EXPECT_EQ(tabsAfter("journalAddLine", "journalAutoPost"),
              "journalAccount_0, journalDebit_0, journalCredit_0, journalAccount_1, journalDebit_1, journalCredit_1");
    editor.addLine();
    testutil::drainEvents(); // the new rows show once the event loop runs
    EXPECT_EQ(tabsAfter("journalAddLine", "journalAutoPost"),
              "journalAccount_0, journalDebit_0, journalCredit_0, journalRemove_0, journalAccount_1, journalDebit_1, "
              "journalCredit_1, journalRemove_1, journalAccount_2, journalDebit_2, journalCredit_2, journalRemove_2");
    EXPECT_EQ(tabsAfter("journalAutoPost", "journalSave"), "journalCancel");
}

// Remove Line pressed from the keyboard went with its line, and Qt handed the keyboard on down
// the lines being taken away; it goes to the line taking the removed one's place (the one before
// it for the last line), on its Remove Line while more than two lines are left, else on its
// account. A line control with the keyboard keeps it when the chart is read again.
TEST_F(AccountingPagesTest, RemoveLineFromTheKeyboardKeepsItOnTheLines) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"}])"));
    JournalEntryEditor editor;
    editor.show();
    QApplication::setActiveWindow(&editor);
    for (int i = 0; i < 3; ++i)
        editor.addLine(); // five lines
    testutil::drainEvents();
    const auto focusName = [] {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName().toStdString() : std::string("no focus");
    };
    const struct {
        const char *press;
        const char *lands; // with the lines left
        int lines;
    } steps[] = {
        {"journalRemove_1", "journalRemove_1", 4}, // the next line took its place
        {"journalRemove_3", "journalRemove_2", 3}, // the last: the one before it
        {"journalRemove_0", "journalAccount_0", 2}, // two left: Remove Line is off
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.press);
        QWidget *remove = editor.findChild<QWidget *>(QString::fromLatin1(step.press));
        ASSERT_TRUE(remove && remove->isEnabled());
        remove->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), remove);
        QTest::keyClick(remove, Qt::Key_Space);
        ASSERT_EQ(editor.draft().lines.size(), step.lines);
        EXPECT_EQ(focusName(), step.lands);
        testutil::drainEvents();
        EXPECT_EQ(focusName(), step.lands);
    }
    // The chart read again makes the lines anew: the keyboard stays on the same field.
    QLineEdit *credit = editor.findChild<QLineEdit *>("journalCredit_1");
    credit->setFocus(Qt::TabFocusReason);
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"},{"id":3,"account_code":"4000","account_name":"Fees"}])"));
    EXPECT_EQ(focusName(), "journalCredit_1");
}

// In an 800x600 window the editor asked for more height than the dialog is given: its Cancel and
// Create Draft row lay over the end of the form, hiding the balance line and "Post immediately"
// however far the form was scrolled. The form gives way and scrolls; on a large window it keeps
// its room.
// A chart of accounts that could not be read left the editor's account choices empty without a
// word, as if the school had no accounts to post to; the editor now says so, with Retry, and the
// accounts a retry reads fill the lines.
TEST_F(AccountingPagesTest, TheEditorSaysWhenTheAccountsCouldNotBeLoaded) {
    auto &c = Di::put<AccountingController>();
    backend.replyRaw("acc_getAccounts", 500, "down", "text/plain");
    EXPECT_FALSE(await(c.loadChartOfAccounts()));
    EXPECT_TRUE(c.accountsFailed.get());
    JournalEntryEditor editor;
    editor.show();
    auto *failed = find<QWidget>(&editor, "journalAccountsFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisibleTo(&editor));
    EXPECT_EQ(testutil::accessibilityProblems(&editor).join("\n").toStdString(), "");
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":2,"account_code":"1100","account_name":"Bank"}]})"));
    find<QAbstractButton>(&editor, "journalAccountsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return find<QComboBox>(&editor, "journalAccount_0")->count() > 1; }));
    EXPECT_FALSE(c.accountsFailed.get());
    EXPECT_FALSE(failed->isVisibleTo(&editor));
}

TEST_F(AccountingPagesTest, TheEditorsFormScrollsClearOfItsButtonsInASmallWindow) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"}])"));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        showNavigatorOn(window, size.width(), size.height());
        fireAndForget(JournalEntryEditor::open(), QStringLiteral("new entry"));
        JournalEntryEditor *editor = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (editor = KitModal::top<JournalEntryEditor>()) != nullptr; }));
        for (int i = 0; i < 3; ++i)
            editor->addLine();
        testutil::drainEvents();
        auto *scroll = editor->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        const QRect form(scroll->mapTo(editor, QPoint(0, 0)), scroll->size());
        const QRect editorRect = editor->rect();
        EXPECT_TRUE(editorRect.contains(form)) << "form " << form.x() << "," << form.y() << " " << form.width() << "x" << form.height();
        for (const char *name : {"journalSave", "journalCancel"}) {
            auto *b = find<QWidget>(editor, name);
            const QRect button(b->mapTo(editor, QPoint(0, 0)), b->size());
            EXPECT_FALSE(button.intersects(form)) << name;
            EXPECT_TRUE(editorRect.contains(button)) << name;
        }
        if (size.height() > 600) {
            EXPECT_GE(scroll->height(), 500);
        }
        KitModal::close(editor);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<JournalEntryEditor>() == nullptr; }));
    }
}

TEST_F(AccountingPagesTest, ALineWhoseAccountTheChartNoLongerOffersIsNotSentWithIt) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"},{"id":3,"account_code":"4000","account_name":"Fees"}])"));
    JournalEntryEditor editor;
    editor.show();
    find<KTextField>(&editor, "journalDescription")->controller()->setText("Fees received");
    for (const auto &[line, index] : {std::pair{0, 1}, std::pair{1, 2}}) {
        auto *account = find<QComboBox>(&editor, QStringLiteral("journalAccount_%1").arg(line).toLatin1().constData());
        account->setCurrentIndex(index);
        Q_EMIT account->activated(index);
    }
    QTest::keyClicks(find<QLineEdit>(&editor, "journalDebit_0"), "100");
    QTest::keyClicks(find<QLineEdit>(&editor, "journalCredit_1"), "100");
    EXPECT_EQ(find<QLabel>(&editor, "journalBalance")->text(), "✔ Entry is balanced");
    // The chart is read again while the editor is open, and "Fees" is no longer in it: line 2
    // shows no account, so it neither counts nor goes out with one.
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"}])"));
    EXPECT_EQ(find<QComboBox>(&editor, "journalAccount_1")->currentIndex(), 0);
    EXPECT_EQ(find<QLabel>(&editor, "journalTotalCredit")->text(), "R 0.00");
    EXPECT_EQ(find<QLabel>(&editor, "journalBalance")->text(), "⚠ Entry is out of balance by R 100.00");
    await(editor.save());
    EXPECT_EQ(backend.count("acc_createJournalEntry"), 0);
    // The account still offered keeps its choice.
    EXPECT_EQ(find<QComboBox>(&editor, "journalAccount_0")->currentText(), "1100 - Bank");
}

TEST_F(AccountingPagesTest, ARefusedAmountKeepsItsTextWhenTheLinesAreMadeAgain) {
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"},{"id":3,"account_code":"4000","account_name":"Fees"}])"));
    JournalEntryEditor editor;
    editor.show();
    const auto edit = [&](const char *name) { return find<QLineEdit>(&editor, name); };
    const auto error = [&](int line) { return find<QLabel>(&editor, QStringLiteral("journalLineError_%1").arg(line).toLatin1().constData()); };
    QTest::keyClicks(edit("journalDebit_0"), "100");
    QTest::keyClicks(edit("journalCredit_1"), "100.005");
    editor.addLine();
    QTest::keyClicks(edit("journalDebit_2"), "5,5");
    ASSERT_TRUE(editor.saveButton()->options().disabled);

    // The chart is read again, then a line is added: each time the fields are made again, and the
    // refused texts stay as typed, with their messages, and still keep the entry from being saved.
    for (const char *step : {"chart read again", "line added"}) {
        SCOPED_TRACE(step);
        if (QLatin1String(step) == QLatin1String("line added"))
            editor.addLine();
        else
            c.accounts.set(Json::array()); // read again: the accounts chosen were none
        testutil::drainEvents(); // the rows made again are shown once the window's loop runs
        EXPECT_EQ(edit("journalCredit_1")->text(), "100.005");
        EXPECT_EQ(error(1)->text(), TypedAmount::kTooManyDecimals);
        EXPECT_TRUE(error(1)->isVisibleTo(&editor));
        EXPECT_EQ(edit("journalDebit_2")->text(), "5,5");
        EXPECT_EQ(error(2)->text(), "Enter a valid amount");
        EXPECT_EQ(edit("journalDebit_0")->text(), "100.00");
        EXPECT_FALSE(error(0)->isVisibleTo(&editor));
        EXPECT_TRUE(editor.saveButton()->options().disabled);
    }
    // Removing the first line moves the refused texts up with their lines.
    editor.removeLine(0);
    testutil::drainEvents();
    EXPECT_EQ(edit("journalCredit_0")->text(), "100.005");
    EXPECT_EQ(edit("journalDebit_1")->text(), "5,5");
    EXPECT_TRUE(edit("journalDebit_2")->text().isEmpty());
    EXPECT_FALSE(error(2)->isVisibleTo(&editor));
    // A debit typed on a line whose credit was refused clears both the credit and its refusal.
    QTest::keyClicks(edit("journalDebit_0"), "7");
    EXPECT_TRUE(edit("journalCredit_0")->text().isEmpty());
    EXPECT_FALSE(error(0)->isVisibleTo(&editor));
    edit("journalDebit_1")->clear();
    QTest::keyClicks(edit("journalDebit_1"), "0");
    EXPECT_FALSE(error(1)->isVisibleTo(&editor));
    EXPECT_FALSE(editor.saveButton()->options().disabled); // no line has an account: nothing counts yet
}

TEST_F(AccountingPagesTest, LedgerPagingSumsAndArguments) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":12,"account_code":"1100","account_name":"Bank"}]})"));
    backend.reply("acc_getGLTransactions",
                  js(R"({"success":true,"total":101,"transactions":[
                         {"transaction_date":"2025-03-05","debit_amount":"0.10","credit_amount":0},
                         {"transaction_date":"bad","debit_amount":0.2,"credit_amount":"abc"},
                         {"debit_amount":null,"credit_amount":"1500.5"}]})"));
    GLTransactionsPage page(js(R"({"account_id":"12","account_name":"Bank","from_date":"2025-01-01","to_date":"2025-01-31"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 1 && !page.isLoading(); }));
    const auto r = backend.last("acc_getGLTransactions");
    EXPECT_EQ(r->field("account_id"), "12");
    EXPECT_EQ(r->field("from_date"), "2025-01-01");
    EXPECT_EQ(r->field("to_date"), "2025-01-31");
    EXPECT_EQ(r->field("limit"), "50");
    EXPECT_EQ(r->field("offset"), "0");
    EXPECT_EQ(find<QLabel>(&page, "glTotalDebit")->text(), "R 0.30"); // 0.10 + 0.20 in cents
    EXPECT_EQ(find<QLabel>(&page, "glTotalCredit")->text(), "R 1,500.50");
    EXPECT_EQ(find<QLabel>(&page, "glPageText")->text(), "Page 1 of 3 (101 total)");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    EXPECT_EQ(page.table()->model()->index(1, 0).data().toString(), "bad");
    EXPECT_EQ(page.table()->model()->index(2, 0).data().toString(), "-");
    page.goToPage(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 2 && !page.isLoading(); }));
    EXPECT_EQ(backend.last("acc_getGLTransactions")->field("offset"), "100");
    EXPECT_FALSE(find<QPushButton>(&page, "glNextPage")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(&page, "glLastPage")->isEnabled());
    page.setPageSize(200);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 3 && !page.isLoading(); }));
    EXPECT_EQ(page.currentPage(), 0);
    EXPECT_FALSE(find<QWidget>(&page, "glPager")->isVisible());
    // A drill-down account that is not a whole number leaves all accounts.
    GLTransactionsPage all(js(R"({"account_id":"12a"})"));
    EXPECT_EQ(all.accountId(), std::nullopt);
    // One the chart does not list is still named in the drop-down, never "All Accounts".
    GLTransactionsPage unlisted(js(R"({"account_id":999,"account_name":"Retained Income"})"));
    unlisted.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") > 3 && !unlisted.isLoading(); }));
    EXPECT_EQ(find<QComboBox>(&unlisted, "glAccount")->currentText(), "Retained Income");
}

// Lines whose amounts each can be held but together add up past what an amount holds: the sum
// threw out of the page, which kept the last figures and lines. The sum shows a dash and the
// lines are listed.
TEST_F(AccountingPagesTest, LedgerSumsTooLargeToHoldShowADash) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    const struct {
        const char *lines;
        const char *debit, *credit;
    } cases[] = {
        {R"([{"debit_amount":50000000000000,"credit_amount":"0.10"},{"debit_amount":"50000000000000.00","credit_amount":0.2}])", "—", "R 0.30"},
        {R"([{"debit_amount":1,"credit_amount":-50000000000000},{"debit_amount":"2.5","credit_amount":-50000000000000}])", "R 3.50", "—"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        backend.reply("acc_getGLTransactions", Json{{"success", true}, {"total", 2}, {"transactions", js(c.lines)}});
        GLTransactionsPage page(js(R"({"from_date":"2025-03-01","to_date":"2025-03-31"})"));
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2; }));
        EXPECT_EQ(find<QLabel>(&page, "glTotalDebit")->text(), c.debit);
        EXPECT_EQ(find<QLabel>(&page, "glTotalCredit")->text(), c.credit);
    }
}

// The debit and credit sums are those of the lines on show: beside "Total Transactions 101" with
// one page of 50 on show, "Total Debit" read as the period's debits. They say "on this page" then,
// and "Total" while every line is on show.
TEST_F(AccountingPagesTest, LedgerSumsOfOnePageAreNotCalledTheTotals) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    const struct {
        int total;
        const char *debit, *credit;
    } cases[] = {{2, "Total Debit", "Total Credit"}, {101, "Debit on this page", "Credit on this page"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        backend.reply("acc_getGLTransactions", js(QStringLiteral(R"({"success":true,"total":%1,"transactions":[
                          {"debit_amount":"100.00","credit_amount":0},{"debit_amount":0,"credit_amount":"100.00"}]})")
                                                      .arg(c.total)
                                                      .toUtf8()
                                                      .constData()));
        GLTransactionsPage page(js(R"({"from_date":"2025-03-01","to_date":"2025-03-31"})"));
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") > 0 && !page.isLoading(); }));
        auto *debit = find<QLabel>(&page, "glTotalDebitLabel");
        auto *credit = find<QLabel>(&page, "glTotalCreditLabel");
        ASSERT_TRUE(debit && credit);
        EXPECT_EQ(debit->text(), c.debit);
        EXPECT_EQ(credit->text(), c.credit);
        EXPECT_EQ(find<QLabel>(&page, "glTotalDebit")->text(), "R 100.00");
        backend.clearRequests();
    }
}

// A From Date after the To Date asked the backend for a period that ends before it starts, and
// its "No transactions found" with R 0.00 read as the ledger's answer; such a date is refused
// with the reports' message and the period on show stays. A date that meets the other is taken.
TEST_F(AccountingPagesTest, LedgerRefusesAPeriodThatEndsBeforeItStarts) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getGLTransactions", js(R"({"success":true,"total":0,"transactions":[]})"));
    GLTransactionsPage page(js(R"({"from_date":"2025-03-01","to_date":"2025-03-31"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 1 && !page.isLoading(); }));
    const struct {
        bool from;
        const char *date;
        bool taken;
    } cases[] = {{true, "2025-04-01", false}, {false, "2025-02-28", false}, {true, "2025-03-31", true}, {false, "2025-03-31", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        toaster.shown.clear();
        const int loads = backend.count("acc_getGLTransactions");
        const QDateTime d(QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate), QTime(0, 0));
        if (c.from)
            page.setFromDate(d);
        else
            page.setToDate(d);
        if (!c.taken) {
            EXPECT_EQ(snacks(), QStringList{QString::fromLatin1(AccountingUi::kReversedPeriod)});
            EXPECT_EQ(backend.count("acc_getGLTransactions"), loads);
            EXPECT_FALSE(page.isLoading());
            EXPECT_EQ(find<QPushButton>(&page, "glFromDate")->text(), "2025-03-01");
            EXPECT_EQ(find<QPushButton>(&page, "glToDate")->text(), "2025-03-31");
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == loads + 1 && !page.isLoading(); }));
        EXPECT_TRUE(snacks().isEmpty());
        EXPECT_EQ(backend.last("acc_getGLTransactions")->field(c.from ? "from_date" : "to_date"), c.date);
    }
}

TEST_F(AccountingPagesTest, LedgerSumsAndCellsKeepNegativeAmounts) {
    // A reversal sent as a negative amount is part of the page's sums and shows in its cell;
    // zero, missing and unreadable amounts leave the cell empty and add nothing.
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getGLTransactions",
                  js(R"({"success":true,"total":4,"transactions":[
                         {"debit_amount":"500.00","credit_amount":0},
                         {"debit_amount":-120.5,"credit_amount":"-30"},
                         {"debit_amount":"abc","credit_amount":"200"},
                         {"credit_amount":0.0}]})"));
    GLTransactionsPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 1 && !page.isLoading(); }));
    EXPECT_EQ(find<QLabel>(&page, "glTotalDebit")->text(), "R 379.50");
    EXPECT_EQ(find<QLabel>(&page, "glTotalCredit")->text(), "R 170.00");
    const auto *m = page.table()->model();
    const char *cells[][2] = {{"R 500.00", ""}, {"R -120.50", "R -30.00"}, {"", "R 200.00"}, {"", ""}};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(m->index(row, 5).data().toString(), cells[row][0]);
        EXPECT_EQ(m->index(row, 6).data().toString(), cells[row][1]);
    }
}

TEST_F(AccountingPagesTest, TheLedgerSpinnerWaitsForTheNewestLoad) {
    // All accounts: one line; account 1: two lines, answered soon; account 2: three, answered last.
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.replyWith("acc_getGLTransactions", [](const StandInRequest &req) {
        const QString id = req.field("account_id");
        const int lines = id == QLatin1String("1") ? 2 : id == QLatin1String("2") ? 3 : 1;
        StandInReply r = StandInReply::json(Json{{"success", true}, {"total", lines},
                                                 {"transactions", Json(std::size_t(lines), Json{{"description", "Line"}})}});
        r.delayMs = lines == 2 ? 100 : lines == 3 ? 700 : 0;
        return r;
    });
    GLTransactionsPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 1 && !page.isLoading(); }));
    page.setAccount(1);
    page.setAccount(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(backend.count("acc_getGLTransactions"), 3);
    EXPECT_EQ(page.table()->model()->rowCount(), 3);

    // A refused load keeps account 2's lines only while account 2 is the one asked for.
    const auto shownRows = [&] { return page.table()->isVisible() ? page.table()->model()->rowCount() : 0; };
    const auto *failed = page.findChild<QWidget *>("glLoadFailed");
    backend.replyRaw("acc_getGLTransactions", 500, "down", "text/plain");
    page.setAccount(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 4 && !page.isLoading(); }));
    EXPECT_EQ(shownRows(), 3);
    EXPECT_FALSE(failed->isVisible());
    page.setAccount(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 5 && !page.isLoading(); }));
    EXPECT_EQ(shownRows(), 0);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(page.findChild<QWidget *>("glEmptyState")->isVisible()); // not "No transactions found"
    // Its figures are unknown, not zero.
    for (const char *figure : {"glTotal", "glTotalDebit", "glTotalCredit"})
        EXPECT_EQ(page.findChild<QLabel *>(figure)->text(), "—") << figure;
    backend.reply("acc_getGLTransactions", js(R"({"success":true,"total":1,"transactions":[{"description":"Fees"}]})"));
    page.findChild<QPushButton *>("glRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getGLTransactions") == 6 && !page.isLoading(); }));
    EXPECT_EQ(shownRows(), 1);
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(page.findChild<QLabel *>("glTotal")->text(), "1");
    EXPECT_EQ(page.findChild<QLabel *>("glTotalDebit")->text(), "R 0.00");
}
// A chart that could not be read left the ledger's account filter at "All Accounts" alone, with
// no word, as if the school had no accounts to filter by; the lines still show.
TEST_F(AccountingPagesTest, LedgerAccountsThatCouldNotBeLoadedAreSaid) {
    backend.reply("acc_getGLTransactions", js(R"({"success":true,"total":1,"transactions":[{"description":"Fees"}]})"));
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "no answer");
        if (auto *c = Di::tryFind<AccountingController>())
            c->accounts.set(Json::array()); // the last pass's chart
        if (refused)
            backend.reply("acc_getAccounts", js(R"({"success":false,"desc":"No access"})"));
        else
            backend.replyRaw("acc_getAccounts", 500, "down", "text/plain");
        const int asked = backend.count("acc_getAccounts");
        GLTransactionsPage page;
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAccounts") == asked + 1 && !page.isLoading(); }));
        auto *choice = find<QComboBox>(&page, "glAccount");
        auto *failed = page.findChild<QWidget *>("glAccountsFailed");
        ASSERT_TRUE(failed);
        EXPECT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); }));
        EXPECT_EQ(choice->count(), 1);
        EXPECT_EQ(page.table()->model()->rowCount(), 1);
        EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
        // Retry: the accounts read now fill the choice, and the message goes.
        backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":12,"account_code":"1100","account_name":"Bank"}]})"));
        page.findChild<QPushButton *>("glAccountsRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return choice->count() == 2; }));
        EXPECT_EQ(choice->itemText(1), "1100 - Bank");
        EXPECT_FALSE(failed->isVisible());
    }
}

TEST_F(AccountingPagesTest, VatPeriodAndAFailedGeneration) {
    const std::pair<QDate, std::pair<QDate, QDate>> periods[] = {
        {QDate(2025, 1, 9), {QDate(2025, 1, 1), QDate(2025, 2, 28)}},
        {QDate(2024, 2, 29), {QDate(2024, 1, 1), QDate(2024, 2, 29)}},
        {QDate(2025, 8, 1), {QDate(2025, 7, 1), QDate(2025, 8, 31)}},
        {QDate(2025, 12, 31), {QDate(2025, 11, 1), QDate(2025, 12, 31)}},
    };
    for (const auto &[today, period] : periods)
        EXPECT_EQ(VatPeriodBar::currentPeriod(today), period) << today.toString().toStdString();
    VatPeriodBar bar;
    backend.reply("acc_getVatReport", js(R"({"success":true,"output_vat":[{"amount":15}]})"));
    await(bar.generate());
    EXPECT_EQ(bar.state(), VatPeriodBar::State::Generated);
    backend.replyRaw("acc_getVatReport", 500, "down", "text/plain");
    await(bar.generate());
    EXPECT_EQ(bar.state(), VatPeriodBar::State::Failed);
}
// The dialog frame's white reached every label in it, so a text on a grey card stood in a white
// box: a label now shows the card behind it, while the dialog itself stays white.
TEST_F(AccountingPagesTest, ADialogsTextsLieOnTheirCard) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("greyCard"));
    card->setStyleSheet(QStringLiteral("QFrame#greyCard { background: #EEEEEE; }"));
    auto *cl = new QVBoxLayout(card);
    cl->setContentsMargins(12, 12, 12, 12);
    QLabel *text = AccountingUi::text(QStringLiteral("Closed"), 14);
    text->setMinimumWidth(200); // room right of the word, where only the ground shows
    cl->addWidget(text);
    QLabel *title = AccountingUi::text(QStringLiteral("Year end"), 18, 700);
    std::unique_ptr<QWidget> dialog(AccountingUi::dialog(title, card, {}, 400));
    dialog->resize(400, 200);
    dialog->show();
    testutil::drainEvents();
    const QImage shot = dialog->grab().toImage();
    const auto ground = [&](QWidget *w) { return shot.pixelColor(w->mapTo(dialog.get(), QPoint(w->width() - 3, 2))); };
    EXPECT_EQ(ground(text), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(ground(title), QColor(Qt::white));
}
} // namespace accounting_pages_test
