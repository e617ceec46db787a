// The chart of accounts, bank accounts, reconciliation and debtors pages through their widgets:
// what each load and write sends, and the mends (a bank account's "is_active", typed opening
// balances, refused writes keeping their dialog, the header check box, bulk counts).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "backend_test.h"
#include "recording_offline_queue.h"
#include "controllers/accounting/accounting_banking_controller.h"
#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/accounting_debtors_controller.h"
#include "controllers/accounting/accounting_reports_controller.h"
#include "controllers/accounting/accounting_setup_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "models/accounting/accounting_values.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/banking/bank_account_form_dialog.h"
#include "views/accounting/banking/bank_accounts_page.h"
#include "views/accounting/banking/bank_reconciliation_page.h"
#include "views/accounting/chart_of_accounts/account_form_dialog.h"
#include "views/accounting/chart_of_accounts/chart_of_accounts_page.h"
#include "views/accounting/debtors/age_analysis_page.h"
#include "views/accounting/debtors/debtors_dashboard.h"
#include "views/accounting/general_ledger/gl_transactions_page.h"
#include "views/accounting/general_ledger/journal_entries_page.h"
#include "views/accounting/general_ledger/journal_entry_editor.h"
#include "views/accounting/reports/report_parts.h"
#include "views/accounting/reports/trial_balance_page.h"
#include "views/accounting/reports/vat_period_bar.h"
#include "views/accounting/reports/vat_report_page.h"
#include "views/accounting/setup_wizard/step03_chart_of_accounts.h"
#include "views/accounting/setup_wizard/step12_review_complete.h"
#include "views/accounting/year_end/year_end_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"

namespace accounting_books_pages_test {
Json js(const char *text) { return parseJson(QByteArray(text)); }

class AccountingBooksPagesTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    }
    void TearDown() override {
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        BackendTest::TearDown();
    }
    template <class W>
    W *find(QWidget *root, const char *name) {
        return root->findChild<W *>(QString::fromLatin1(name));
    }
    QString lastSnack() const { return toaster.shown.isEmpty() ? QString() : toaster.shown.last().message; }
    // Tab from `table` reaches its rows' action buttons named `names`, in that order, then leaves
    // the table; the buttons reached, in order.
    QList<QAbstractButton *> tabThroughRowActions(QTableView *table, const QStringList &names) {
        QList<QAbstractButton *> reached;
        table->window()->activateWindow();
        table->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(testutil::waitUntil([&] { return table->hasFocus(); }));
        QStringList said;
        for (int i = 0; i <= names.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto *b = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            if (!b || !table->isAncestorOf(b))
                break;
            reached << b;
            said << b->accessibleName();
        }
        EXPECT_EQ(said.join(" | ").toStdString(), names.join(" | ").toStdString());
        EXPECT_FALSE(table->isAncestorOf(QApplication::focusWidget())) << "Tab stayed in the table";
        return reached;
    }
    template <class T>
    T *waitDialog() {
        T *d = nullptr;
        testutil::waitOrEnd([&] { return (d = KitModal::top<T>()) != nullptr; }, "the dialog");
        return d;
    }
    // School 77 selected, the one the session signed in for; switchSchool() chooses the next.
    ChannelController &selectSchool77() {
        Di::putPermanent<UserController>();
        auto &channels = Di::putPermanent<ChannelController>();
        channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "77"}, {"SchoolName", "School 77"}, {"roleId", "1"}}));
        return channels;
    }
    void switchSchool() {
        auto &channels = Di::find<ChannelController>();
        ChannelsModel next = channels.selectedChannel.get();
        next.ChannelID = QString::number(next.ChannelID.toInt() + 1);
        channels.selectedChannel.set(next);
    }
    // The edit dialogs of an account and of a bank account, open.
    QWidget *openAccountEdit() {
        fireAndForget(AccountFormDialog::open(js(R"({"id":7,"account_code":"4100","account_name":"Fundraising","account_type_id":4})")),
                      QStringLiteral("edit account"));
        return waitDialog<AccountFormDialog>();
    }
    QWidget *openBankAccountEdit() {
        fireAndForget(BankAccountFormDialog::open(js(R"({"id":3,"account_name":"Main","bank_name":"FNB"})")), QStringLiteral("edit bank"));
        return waitDialog<BankAccountFormDialog>();
    }
    // The entry's description given and its two lines' accounts chosen (Bank, then Fees), once the
    // accounts are offered; false when they are not.
    bool describeJournalEntry(JournalEntryEditor *editor) {
        if (!testutil::waitUntil([&] { return find<QComboBox>(editor, "journalAccount_1") &&
                                             find<QComboBox>(editor, "journalAccount_1")->count() == 3; }))
            return false;
        find<KTextField>(editor, "journalDescription")->controller()->setText("Fees received");
        for (int line : {0, 1}) {
            auto *account = find<QComboBox>(editor, line == 0 ? "journalAccount_0" : "journalAccount_1");
            account->setCurrentIndex(line + 1);
            Q_EMIT account->activated(line + 1);
        }
        return true;
    }
    // The choice list `Page` reads from `action` for its add dialog, refused and then not answered:
    // the dialog offers only its first entry and says so (`failedName`), with nothing unnamed;
    // Retry (`retryName`) reads `next`, whose one entry is then shown as `shownAs`, and the word
    // goes. `forget` empties the list read before the next case.
    struct ChoiceList {
        const char *action, *choice, *failedName, *retryName, *next, *shownAs;
    };
    template <class Page, class Dialog>
    void choicesThatCouldNotBeLoaded(const ChoiceList &list, const std::function<void()> &forget) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(refused ? "refused" : "no answer");
            if (refused)
                backend.reply(list.action, js(R"({"success":false,"desc":"No access"})"));
            else
                backend.replyRaw(list.action, 500, "down", "text/plain");
            const int asked = backend.count(list.action);
            Page page;
            page.show();
            ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.count(list.action) == asked + 1; }));
            fireAndForget(Dialog::open(std::nullopt), QStringLiteral("add"));
            auto *add = waitDialog<Dialog>();
            ASSERT_TRUE(add);
            auto *choice = find<QComboBox>(add, list.choice);
            auto *failed = find<QWidget>(add, list.failedName);
            EXPECT_EQ(choice->count(), 1);
            ASSERT_TRUE(failed);
            EXPECT_TRUE(failed->isVisibleTo(add));
            EXPECT_EQ(testutil::accessibilityProblems(add).join("\n").toStdString(), "");
            // Retry: the entries read now fill the choice, and the message goes.
            backend.reply(list.action, js(list.next));
            find<QAbstractButton>(add, list.retryName)->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return choice->count() == 2; }));
            EXPECT_EQ(choice->itemText(1), list.shownAs);
            EXPECT_FALSE(failed->isVisibleTo(add));
            KitModal::close(add);
            ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<Dialog>() == nullptr; }));
            forget();
        }
    }
};

TEST_F(AccountingBooksPagesTest, ChartGroupsSortsAndCounts) {
    const Json accounts = js(R"([{"id":1,"account_code":"5000","account_name":"Salaries","category":"expense"},
        {"id":2,"account_code":"1000","account_name":"Bank","category":"asset"},
        {"id":3,"account_code":"200","account_name":"Petty cash","category":"asset"},
        {"id":4,"account_code":"1100","account_name":"Debtors","category":"asset"},{"id":5,"account_name":"Loose"}])");
    EXPECT_EQ(ChartOfAccountsPage::groupKeys(accounts), QStringList({"expense", "asset", "other"}));
    QStringList codes;
    for (const Json &a : ChartOfAccountsPage::sectionAccounts(accounts, "asset"))
        codes << QString::fromStdString(a["account_code"].get<std::string>());
    EXPECT_EQ(codes, QStringList({"1000", "1100", "200"}));

    backend.reply("acc_getAccounts", Json{{"success", true}, {"data", accounts}});
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[{"id":1,"name":"Current Asset","category":"asset"}]})"));
    ChartOfAccountsPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && find<QLabel>(&page, "statTotalAccounts"); }));
    EXPECT_EQ(backend.count("acc_getAccounts"), 1);
    EXPECT_EQ(backend.count("acc_getAccountTypes"), 1);
    EXPECT_EQ(find<QLabel>(&page, "statTotalAccounts")->text(), "5");
    EXPECT_EQ(find<QLabel>(&page, "stat_asset")->text(), "3");
    ASSERT_TRUE(page.sectionTable("asset"));
    EXPECT_EQ(page.sectionTable("asset")->model()->index(2, 0).data().toString(), "200");
    // Each row's Edit is read out with its account, not the same words on every row.
    EXPECT_EQ(page.sectionTable("asset")->model()->index(2, 3).data(Qt::AccessibleTextRole).toString(), "Edit Account 200 - Petty cash");
    EXPECT_FALSE(page.sectionTable("other")); // no section for accounts without a category
    EXPECT_TRUE(find<QPushButton>(&page, "chip_other"));
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    // A chip pressed from the keyboard: the chart is built again filtered, and the chip's new self
    // has the keyboard (it went with the old one, and Tab began again at the page's top).
    const QPointer<QPushButton> chip = find<QPushButton>(&page, "chip_other");
    ASSERT_TRUE(testutil::waitUntil([&] { return chip->isVisible(); }));
    chip->setFocus();
    ASSERT_EQ(page.focusWidget(), chip.data());
    QTest::keyClick(chip, Qt::Key_Space);
    EXPECT_FALSE(page.sectionTable("asset"));
    EXPECT_TRUE(find<QLabel>(&page, "statTotalAccounts"));
    EXPECT_TRUE(testutil::waitUntil([&] {
        return (!chip || !page.isAncestorOf(chip)) && find<QPushButton>(&page, "chip_other") &&
               page.focusWidget() == find<QPushButton>(&page, "chip_other");
    }));
}

// Every text of the chart reads at 4.5:1 or better on what lies behind it: the figures and the
// section titles on the page's background, the VAT rate and "System" in the white table. The
// coloured count badges (a tint of their own colour behind them) are left as they are.
TEST_F(AccountingBooksPagesTest, TheChartsTextsReadOnTheirBackground) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[
        {"id":1,"account_code":"1000","account_name":"Bank","category":"asset","vat_applicable":1},
        {"id":2,"account_code":"2000","account_name":"Creditors","category":"liability","is_system_account":1},
        {"id":3,"account_code":"3000","account_name":"Capital","category":"equity"},
        {"id":4,"account_code":"4000","account_name":"Fees","category":"income"},
        {"id":5,"account_code":"5000","account_name":"Salaries","category":"expense"}]})"));
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[]})"));
    ChartOfAccountsPage page;
    page.resize(1000, 1400);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && find<QLabel>(&page, "statTotalAccounts"); }));
    int badges = 0;
    for (QLabel *l : page.findChildren<QLabel *>())
        if (l->objectName().startsWith(QLatin1String("sectionCount_"))) {
            l->hide();
            ++badges;
        }
    EXPECT_EQ(badges, 5);
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
    for (const char *key : {"asset", "liability"}) {
        SCOPED_TRACE(key);
        QTableView *table = page.sectionTable(QString::fromLatin1(key));
        ASSERT_TRUE(table);
        const QColor base = table->palette().color(QPalette::Base);
        for (int column : {2, 3}) {
            const QVariant fg = table->model()->index(0, column).data(Qt::ForegroundRole);
            if (fg.isValid()) {
                EXPECT_GE(KitColors::contrastRatio(fg.value<QBrush>().color(), base), 4.5) << column;
            }
        }
    }
    EXPECT_EQ(page.sectionTable("asset")->model()->index(0, 2).data().toString(), "VAT 15%");
    EXPECT_EQ(page.sectionTable("liability")->model()->index(0, 3).data().toString(), "System");
}

// The chart is kept between the accounting pages: opened again while the school cannot be
// reached, it showed the accounts read before as the school's chart, without a word; it now says
// they were read earlier, with Retry, until a read gets through.
TEST_F(AccountingBooksPagesTest, AChartReadEarlierIsSaidToBeSoWhenItCannotBeRefreshed) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":1,"account_code":"1000","account_name":"Bank","category":"asset"}]})"));
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[]})"));
    const auto loaded = [this](ChartOfAccountsPage &page) {
        return testutil::waitUntil([&] { return !page.isLoading() && find<QLabel>(&page, "statTotalAccounts"); });
    };
    const auto staleShown = [this](ChartOfAccountsPage &page) {
        auto *stale = find<QWidget>(&page, "accountsRefreshFailed");
        return stale && stale->isVisible();
    };
    {
        ChartOfAccountsPage first;
        first.show();
        ASSERT_TRUE(loaded(first));
        ASSERT_TRUE(testutil::settle());
        EXPECT_FALSE(staleShown(first));
    }
    const quint16 port = backend.port();
    backend.stop();
    ChartOfAccountsPage again;
    again.show();
    ASSERT_TRUE(loaded(again));
    EXPECT_TRUE(testutil::waitUntil([&] { return staleShown(again); }));
    EXPECT_EQ(find<QLabel>(&again, "statTotalAccounts")->text(), "1");
    EXPECT_EQ(testutil::accessibilityProblems(&again).join("\n").toStdString(), "");

    ASSERT_TRUE(backend.start(port));
    auto *retry = find<QAbstractButton>(&again, "accountsRefreshRetry");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAccounts") >= 1 && !again.isLoading(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !staleShown(again) && find<QLabel>(&again, "statTotalAccounts"); }));
}

TEST_F(AccountingBooksPagesTest, AChartOrBankListThatCouldNotBeLoadedIsNotAnEmptyOne) {
    // "No accounts found" with "Add First Account" (or "No bank accounts found" with "Add Bank
    // Account") over a list that was never read would invite accounts the school already has.
    backend.replyRaw("acc_getAccounts", 500, "down", "text/plain");
    backend.replyRaw("acc_getBankAccounts", 500, "down", "text/plain");
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[]})"));
    ChartOfAccountsPage chart;
    chart.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !chart.isLoading(); }));
    EXPECT_FALSE(find<QWidget>(&chart, "accountsEmptyState"));
    EXPECT_FALSE(find<QPushButton>(&chart, "addFirstAccount"));
    ASSERT_TRUE(find<QWidget>(&chart, "accountsLoadFailed"));
    // A widget put into a shown page shows once the event loop runs again (on a slow machine later).
    EXPECT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&chart, "accountsLoadFailed")->isVisible(); }));
    BankAccountsPage banks;
    banks.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !banks.isLoading() && backend.count("acc_getBankAccounts") == 1; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&banks, "bankLoadFailed")->isVisible(); }));
    EXPECT_FALSE(find<QWidget>(&banks, "bankEmptyState")->isVisible());
    EXPECT_EQ(testutil::accessibilityProblems(&banks).join("\n").toStdString(), "");

    // Retry once the backend answers: the lists, or the empty states when there truly are none.
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":1,"account_code":"1000","account_name":"Bank","category":"asset"}]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    find<QAbstractButton>(&chart, "accountsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !chart.isLoading() && find<QLabel>(&chart, "statTotalAccounts"); }));
    EXPECT_FALSE(find<QWidget>(&chart, "accountsLoadFailed"));
    find<QAbstractButton>(&banks, "bankRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !banks.isLoading() && backend.count("acc_getBankAccounts") == 2; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(find<QWidget>(&banks, "bankEmptyState")->isVisible());
    EXPECT_FALSE(find<QWidget>(&banks, "bankLoadFailed")->isVisible());
}

// The chart of accounts answered as a success with data that is no list (a text, a map) was read
// as a school without accounts: "No accounts found" with "Add First Account". It is a list that
// could not be read, with Retry; the bank accounts already were.
TEST_F(AccountingBooksPagesTest, AChartOrBankListAnsweredInAnotherShapeIsNotAnEmptyOne) {
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[]})"));
    for (const char *reply : {R"({"success":true,"data":"OK"})", R"({"success":true,"data":{"id":1}})"}) {
        SCOPED_TRACE(reply);
        backend.reply("acc_getAccounts", js(reply));
        backend.reply("acc_getBankAccounts", js(reply));
        toaster.shown.clear();
        ChartOfAccountsPage chart;
        chart.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !chart.isLoading(); }));
        EXPECT_FALSE(find<QWidget>(&chart, "accountsEmptyState"));
        EXPECT_FALSE(find<QPushButton>(&chart, "addFirstAccount"));
        ASSERT_TRUE(find<LoadFailedView>(&chart, "accountsLoadFailed"));
        EXPECT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&chart, "accountsLoadFailed")->isVisible(); }));
        EXPECT_EQ(find<LoadFailedView>(&chart, "accountsLoadFailed")->message().toStdString(),
                  "Could not load the chart of accounts. Check your connection and try again.");
        BankAccountsPage banks;
        banks.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !banks.isLoading() && backend.count("acc_getBankAccounts") > 0; }));
        EXPECT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&banks, "bankLoadFailed")->isVisible(); }));
        EXPECT_FALSE(find<QWidget>(&banks, "bankEmptyState")->isVisible());
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), "");
    }
}

// In an 800x600 window the account dialog with VAT ticked, once its required fields said so, was
// taller than the room it is given: the code and name fields were squeezed to half their height,
// their labels and hints cut. The form scrolls above its buttons instead, every field whole.
TEST_F(AccountingBooksPagesTest, AccountDialogsKeepTheirFieldsWholeInASmallWindow) {
    QWidget window;
    showNavigatorOn(window, 800, 600);
    fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
    AccountFormDialog *dialog = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(dialog);
    find<QCheckBox>(dialog, "accountVatApplicable")->setChecked(true);
    find<QAbstractButton>(dialog, "accountSubmit")->click();
    ASSERT_TRUE(testutil::settle());
    ASSERT_EQ(backend.count("acc_createAccount"), 0);
    for (KTextField *f : dialog->findChildren<KTextField *>()) {
        EXPECT_GE(f->height(), f->minimumSizeHint().height()) << f->objectName().toStdString();
    }
    auto *submit = find<QWidget>(dialog, "accountSubmit");
    EXPECT_TRUE(dialog->rect().contains(QRect(submit->mapTo(dialog, QPoint(0, 0)), submit->size())));
    KitModal::close(dialog);
}

// A save refused for a field left empty kept the keyboard on the save button, and a screen reader
// there heard nothing of the field: the first field refused, in the form's order, takes the keyboard
// and says why.
TEST_F(AccountingBooksPagesTest, AFieldRefusedOnSaveTakesTheKeyboardAndSaysWhy) {
    auto &c = Di::put<AccountingController>();
    c.accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    QWidget window;
    showNavigatorOn(window, 800, 600);
    const struct {
        const char *name;
        bool typed;       // a type chosen
        const char *code; // and the code typed
        const char *refused, *reason;
    } cases[] = {
        {"no type chosen", false, "", "accountType", "Please select account type"},
        {"no code", true, "", "accountCode", "Account code is required"},
        {"no name", true, "4200", "accountName", "Account name is required"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
        auto *add = waitDialog<AccountFormDialog>();
        ASSERT_TRUE(add);
        if (k.typed)
            find<QComboBox>(add, "accountType")->setCurrentIndex(1);
        find<KTextField>(add, "accountCode")->controller()->setText(QString::fromLatin1(k.code));
        auto *submit = find<QAbstractButton>(add, "accountSubmit");
        submit->setFocus(Qt::TabFocusReason);
        submit->click();
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("acc_createAccount"), 0);
        auto *field = find<QWidget>(add, k.refused);
        QWidget *editor = qobject_cast<KTextField *>(field) ? static_cast<KTextField *>(field)->editor() : field;
        EXPECT_EQ(window.focusWidget(), editor) << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "none");
        EXPECT_EQ(editor->accessibleDescription(), k.reason);
        KitModal::close(add);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    Di::put<AccountingBankingController>();
    fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
    auto *bank = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(bank);
    find<QLineEdit>(bank, "bankName")->setText("FNB");
    auto *create = find<QAbstractButton>(bank, "bankSubmit");
    create->setFocus(Qt::TabFocusReason);
    create->click();
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("acc_createBankAccount"), 0);
    EXPECT_EQ(window.focusWidget(), find<QLineEdit>(bank, "bankAccountName"));
    EXPECT_EQ(find<QLineEdit>(bank, "bankAccountName")->accessibleDescription(), "Required");
    KitModal::close(bank);
    JournalEntryEditor editor;
    editor.show();
    editor.saveButton()->setFocus(Qt::TabFocusReason);
    await(editor.save());
    QWidget *description = find<KTextField>(&editor, "journalDescription")->editor();
    EXPECT_EQ(editor.focusWidget(), description);
    EXPECT_EQ(description->accessibleDescription(), "Description is required");
}

// The account and bank account dialogs dropped what was typed on Escape (or a click beside them)
// without a word; typed in, they now ask first ("Keep Editing" goes back to the form, "Discard
// Changes" closes it), and untouched they close at once, the keyboard back on what opened them.
TEST_F(AccountingBooksPagesTest, TheAccountDialogsAskBeforeEscapeDropsWhatWasTyped) {
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    QWidget window;
    showNavigatorOn(window, 800, 600);
    auto *opener = new QPushButton("Add", &window);
    opener->show();
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        std::function<void(QWidget *)> type;
    } cases[] = {
        {"account",
         [this] {
             fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
             return static_cast<QWidget *>(waitDialog<AccountFormDialog>());
         },
         [this](QWidget *d) { QTest::keyClicks(find<KTextField>(d, "accountName")->editor(), "Donations"); }},
        {"bank account",
         [this] {
             fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
             return static_cast<QWidget *>(waitDialog<BankAccountFormDialog>());
         },
         [this](QWidget *d) { QTest::keyClicks(find<QLineEdit>(d, "bankAccountName"), "FNB Cheque"); }},
    };
    const auto question = []() -> KButtonRows * {
        QWidget *top = Navigator::instance().topWidget();
        return top ? top->findChild<KButtonRows *>("discardChangesButtons") : nullptr;
    };
    const auto escape = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opener->setFocus(Qt::TabFocusReason);
        QPointer<QWidget> d = c.open();
        ASSERT_TRUE(d);
        escape();
        ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().contains(d.data()); })) << "untouched, it goes at once";
        EXPECT_EQ(QApplication::focusWidget(), opener);
        d = c.open();
        ASSERT_TRUE(d);
        c.type(d);
        escape();
        ASSERT_TRUE(testutil::waitUntil([&] { return question() != nullptr; })) << "what was typed went unasked";
        question()->leftButton()->handleTap(); // Keep Editing
        ASSERT_TRUE(testutil::waitUntil([&] { return !question(); }));
        ASSERT_TRUE(d && KitModal::openContents().contains(d.data()));
        escape();
        ASSERT_TRUE(testutil::waitUntil([&] { return question() != nullptr; }));
        question()->rightButton()->handleTap(); // Discard Changes
        EXPECT_TRUE(testutil::waitUntil([&] { return KitModal::openContents().isEmpty(); }));
    }
    EXPECT_EQ(backend.count("acc_createAccount") + backend.count("acc_createBankAccount"), 0);
}

// Cut off from the school, a journal entry or an account is never kept to be sent later (the
// books change only with the school's answer): the page says why it was not saved, in those words,
// keeps the form as typed and sends nothing; once the school can be reached the same save sends it
// once.
TEST_F(AccountingBooksPagesTest, AnAccountingWriteOfflineSaysItNeedsTheConnectionAndKeepsTheForm) {
    RecordingOfflineQueue queue;
    const QString offline = QString::fromLatin1(HttpService::kOfflineFinancialText);
    auto &c = Di::put<AccountingController>();
    c.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank","is_header":0},
                          {"id":9,"account_code":"4000","account_name":"Fees","is_header":0}])"));
    c.accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));

    // The journal entry editor.
    JournalEntryEditor editor;
    editor.show();
    find<KTextField>(&editor, "journalDescription")->controller()->setText("Fees received");
    for (int line = 0; line < 2; ++line) {
        auto *account = find<QComboBox>(&editor, line == 0 ? "journalAccount_0" : "journalAccount_1");
        account->setCurrentIndex(line + 1);
        Q_EMIT account->activated(line + 1);
    }
    QTest::keyClicks(find<QLineEdit>(&editor, "journalDebit_0"), "1500");
    QTest::keyClicks(find<QLineEdit>(&editor, "journalCredit_1"), "1500");
    setOnline(false);
    await(editor.save());
    EXPECT_EQ(lastSnack(), "Failed to create journal entry: " + offline);
    EXPECT_EQ(find<KTextField>(&editor, "journalDescription")->text(), "Fees received");
    EXPECT_EQ(find<QLineEdit>(&editor, "journalDebit_0")->text(), "1500");
    EXPECT_EQ(backend.count("acc_createJournalEntry"), 0);
    setOnline(true);
    backend.reply("acc_createJournalEntry", js(R"({"success":true,"data":{"id":7,"entry_number":"JE-000007"}})"));
    await(editor.save());
    EXPECT_EQ(lastSnack(), "Journal entry JE-000007 created successfully");
    EXPECT_EQ(backend.count("acc_createJournalEntry"), 1);

    // The account dialog (the bank account's shares its way of saying the outcome).
    fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add"));
    auto *add = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(add);
    find<QComboBox>(add, "accountType")->setCurrentIndex(1);
    find<KTextField>(add, "accountCode")->controller()->setText("4200");
    find<KTextField>(add, "accountName")->controller()->setText("Donations");
    setOnline(false);
    await(add->submit());
    EXPECT_EQ(lastSnack(), "Failed to create account: " + offline);
    EXPECT_EQ(KitModal::top<AccountFormDialog>(), add);
    EXPECT_EQ(find<KTextField>(add, "accountName")->text(), "Donations");
    EXPECT_EQ(backend.count("acc_createAccount"), 0);
    setOnline(true);
    backend.reply("acc_createAccount", js(R"({"success":true,"data":{"id":30}})"));
    await(add->submit());
    EXPECT_EQ(lastSnack(), "Account created successfully");
    EXPECT_EQ(backend.count("acc_createAccount"), 1);
    EXPECT_TRUE(queue.endpoints.isEmpty());
}

// The chart template, the review step's completion and the year-end close are never kept to be
// sent later either: offline each says why it was not done rather than a bare 'Please try again',
// sends nothing, keeps its step or page as it was, and the same press sends it once connected. A
// refusal still says the usual words.
TEST_F(AccountingBooksPagesTest, SetupAndYearEndWritesOfflineSayTheyNeedTheConnection) {
    RecordingOfflineQueue queue;
    const QString offline = QString::fromLatin1(HttpService::kOfflineFinancialText);
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":2025,"name":"FY 2025"},
        "summary":{"ready_for_year_end":true}}})"));
    auto &setup = Di::put<AccountingSetupController>();
    Step03ChartOfAccounts templateStep(&setup, [](bool) {});
    Step12ReviewComplete review(&setup, [](bool) {}, [](int) {});
    YearEndPage yearEnd;
    yearEnd.show();
    ASSERT_TRUE(testutil::waitUntil([&] {
        return backend.count("acc_getYearEndStatus") > 0 && !Di::find<AccountingReportsController>().isLoading.get();
    }));
    const struct {
        const char *name;
        const char *action;
        std::function<QCoro::Task<>()> press;
        const char *lead;    // offline: this, then the reason
        const char *refused; // refused by the school: as before
        const char *done; // the success's snack, or its dialog's name
        std::function<bool()> kept; // the step or page still offers the write
    } cases[] = {
        {"template", "acc_applyChartTemplate", [&] { return templateStep._applyTemplate(); }, "Failed to apply the template",
         "Failed to apply the template. Please try again.", "Chart of Accounts template applied successfully!",
         [&] { return !templateStep.templateApplied() && templateStep.findChild<KButton *>("applyTemplateButton"); }},
        {"review", "acc_completeSetup", [&] { return review._completeSetup(); }, "Failed to complete setup",
         "Failed to complete setup. Please try again.", "setupCompleteDialog", [&] { return !setup.setupCompleted.get(); }},
        {"year-end", "acc_runYearEnd", [&] { return yearEnd.runYearEnd(false); }, "Year-end processing failed",
         "Year-end processing failed. Please try again.", "yearEndResultDialog",
         [&] { return !Di::find<AccountingReportsController>().isYearEndProcessing.get(); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        backend.reply(k.action, js(R"({"success":false})"));
        await(k.press());
        EXPECT_EQ(lastSnack(), k.refused);
        const int sent = backend.count(k.action);

        setOnline(false);
        await(k.press());
        EXPECT_EQ(lastSnack(), QString::fromLatin1(k.lead) + ": " + offline);
        EXPECT_EQ(backend.count(k.action), sent);
        EXPECT_TRUE(k.kept());

        setOnline(true);
        Json ok{{"success", true}};
        if (QLatin1String(k.action) == QLatin1String("acc_runYearEnd"))
            ok["data"] = js(R"({"closed_year":{"name":"FY 2025"}})");
        backend.reply(k.action, ok);
        toaster.shown.clear();
        fireAndForget(k.press(), QStringLiteral("press again"));
        EXPECT_TRUE(testutil::waitUntil([&] {
            return lastSnack() == k.done || (KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == k.done);
        }));
        EXPECT_EQ(backend.count(k.action), sent + 1);
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
    }
    EXPECT_TRUE(queue.endpoints.isEmpty());
}

TEST_F(AccountingBooksPagesTest, AccountDialogsSendTheirFieldsAndKeepInputWhenRefused) {
    auto &c = Di::put<AccountingController>();
    c.accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add"));
    auto *add = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(add);
    EXPECT_EQ(testutil::accessibilityProblems(add).join("\n").toStdString(), "");
    // Nothing chosen: the three messages, nothing sent.
    await(add->submit());
    EXPECT_TRUE(find<QLabel>(add, "accountTypeError")->isVisibleTo(add));
    EXPECT_EQ(backend.count("acc_createAccount"), 0);
    find<QComboBox>(add, "accountType")->setCurrentIndex(1);
    find<KTextField>(add, "accountCode")->controller()->setText(" 4200 ");
    find<KTextField>(add, "accountName")->controller()->setText("Donations ");
    find<QCheckBox>(add, "accountVatApplicable")->setChecked(true);
    find<QSlider>(add, "accountVatRate")->setValue(0);
    find<QCheckBox>(add, "accountVatApplicable")->setChecked(false); // the last rate is still sent
    backend.reply("acc_createAccount", js(R"({"success":false,"desc":"Code in use"})"));
    await(add->submit());
    EXPECT_EQ(lastSnack(), "Failed to create account");
    EXPECT_EQ(KitModal::top<AccountFormDialog>(), add); // kept open with its input
    auto sent = backend.last("acc_createAccount");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("account_code"), "4200");
    EXPECT_EQ(sent->field("account_name"), "Donations");
    EXPECT_EQ(sent->field("account_type_id"), "4");
    EXPECT_EQ(sent->field("is_header"), "0");
    EXPECT_EQ(sent->field("vat_applicable"), "0");
    EXPECT_EQ(sent->field("default_vat_rate"), "0.0");
    EXPECT_EQ(find<KTextField>(add, "accountCode")->text(), " 4200 ");
    // A reply that is not a map (the service's "Invalid response format") is refused the same way.
    backend.replyRaw("acc_createAccount", 200, "[]", "application/json");
    await(add->submit());
    EXPECT_EQ(KitModal::top<AccountFormDialog>(), add);
    backend.reply("acc_createAccount", js(R"({"success":true,"data":{"id":30}})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":30}]})"));
    await(add->submit());
    EXPECT_EQ(lastSnack(), "Account created successfully");
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<AccountFormDialog>() == nullptr; }));

    // Edit: flags pre-set by their own rules; the id goes back as received.
    const Json account = js(R"({"id":"7","account_code":"4100","account_name":"Fundraising","account_type_id":4,
                                "is_header":"1","is_active":"0","vat_applicable":"1","default_vat_rate":"14.5"})");
    fireAndForget(AccountFormDialog::open(account), QStringLiteral("edit"));
    auto *edit = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(find<QCheckBox>(edit, "accountIsHeader")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(edit, "accountIsActive")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(edit, "accountVatApplicable")->isChecked());
    const Json f = edit->fields();
    EXPECT_EQ(f["account_id"], Json("7"));
    EXPECT_EQ(f["is_active"], Json("0"));
    EXPECT_EQ(f["default_vat_rate"], Json("14.5"));
    // Save Changes waits while the controller is busy.
    c.isLoading.set(true);
    EXPECT_TRUE(find<KButton>(edit, "accountSubmit")->options().disabled);
    c.isLoading.set(false);
    EXPECT_FALSE(find<KButton>(edit, "accountSubmit")->options().disabled);
}

// Enter in the last field of Add New Account or Add Bank Account did nothing (the dialog is no Qt
// dialog, and its Create was no form's main button), so an account typed by keyboard could not be
// created without the mouse. Enter walks the fields and creates from the last one now.
TEST_F(AccountingBooksPagesTest, EnterInTheLastFieldOfAnAccountDialogCreatesTheAccount) {
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    const struct {
        const char *action;
        std::function<QWidget *()> open; // filled in, the keyboard on its first field
    } cases[] = {
        {"acc_createAccount",
         [this]() -> QWidget * {
             fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
             auto *d = waitDialog<AccountFormDialog>();
             if (d) {
                 find<QComboBox>(d, "accountType")->setCurrentIndex(1);
                 find<KTextField>(d, "accountCode")->controller()->setText("4200");
                 find<KTextField>(d, "accountName")->controller()->setText("Donations");
                 find<KTextField>(d, "accountCode")->editor()->setFocus(Qt::TabFocusReason);
             }
             return d;
         }},
        {"acc_createBankAccount",
         [this]() -> QWidget * {
             fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
             auto *d = waitDialog<BankAccountFormDialog>();
             if (d) {
                 find<QLineEdit>(d, "bankAccountName")->setText("FNB Cheque");
                 find<QLineEdit>(d, "bankName")->setText("FNB");
                 find<QLineEdit>(d, "bankAccountNumber")->setText("62012345678");
                 find<QLineEdit>(d, "bankAccountName")->setFocus(Qt::TabFocusReason);
             }
             return d;
         }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.action);
        backend.reply(k.action, js(R"({"success":true,"data":{"id":30}})"));
        QWidget *dialog = k.open();
        ASSERT_TRUE(dialog);
        for (int i = 0; i < 10 && backend.count(k.action) == 0; ++i) {
            QTest::keyClick(dialog->window()->focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) == 1; }));
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() == nullptr; }));
        if (QWidget *left = KitModal::top<QWidget>())
            KitModal::close(left);
    }
}

// The create dialogs stay open while their write is out: a second press then sends nothing, and
// after a refusal the same press sends again.
TEST_F(AccountingBooksPagesTest, ACreatePressedAgainWhileItIsOutIsSentOnce) {
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    struct Case {
        const char *action, *submit, *cancel, *refused;
        std::function<QWidget *()> open; // with a form that may be sent
    };
    const Case cases[] = {
        {"acc_createBankAccount", "bankSubmit", "bankCancel", "Failed to create bank account",
         [this]() -> QWidget * {
             fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
             auto *d = waitDialog<BankAccountFormDialog>();
             if (d) {
                 find<QLineEdit>(d, "bankAccountName")->setText("FNB Cheque");
                 find<QLineEdit>(d, "bankName")->setText("FNB");
                 find<QLineEdit>(d, "bankAccountNumber")->setText("62012345678");
                 find<QLineEdit>(d, "bankOpeningBalance")->setText("150000.00");
             }
             return d;
         }},
        {"acc_createAccount", "accountSubmit", "accountCancel", "Failed to create account",
         [this]() -> QWidget * {
             fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
             auto *d = waitDialog<AccountFormDialog>();
             if (d) {
                 find<QComboBox>(d, "accountType")->setCurrentIndex(1);
                 find<KTextField>(d, "accountCode")->controller()->setText("4200");
                 find<KTextField>(d, "accountName")->controller()->setText("Donations");
             }
             return d;
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        QWidget *dialog = k.open();
        ASSERT_TRUE(dialog);
        auto *submit = find<QAbstractButton>(dialog, k.submit);
        backend.reply(k.action, js(R"({"success":false,"desc":"Refused"})"));
        backend.hold(k.action);
        toaster.shown.clear();
        submit->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) == 1; }));
        submit->click(); // the reply is still out
        // Nor do Escape or Cancel close it: it stays to tell how the write ended.
        EXPECT_FALSE(find<QAbstractButton>(dialog, k.cancel)->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Escape);
        backend.release(k.action);
        ASSERT_TRUE(testutil::waitUntil([&] { return lastSnack() == k.refused; }));
        EXPECT_EQ(backend.count(k.action), 1);
        EXPECT_EQ(KitModal::top<QWidget>(), dialog);
        toaster.shown.clear();
        submit->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return lastSnack() == k.refused; }));
        EXPECT_EQ(backend.count(k.action), 2);
        KitModal::close(dialog);
    }
}

// An account or bank account whose create got no reply may exist: the dialog is not kept to send
// it a second time, and says to check the list (read again) rather than "Failed".
TEST_F(AccountingBooksPagesTest, AnAccountWriteWithNoReplyClosesItsDialogAndSaysToCheck) {
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    struct Case {
        const char *action, *submit, *reload, *failed, *unknown;
        std::function<QWidget *()> open;
    };
    const Case cases[] = {
        {"acc_createAccount", "accountSubmit", "acc_getAccounts", "Failed to create account",
         "No reply came in time: the account may have been created. Please check the chart of accounts before creating it again.",
         [this]() -> QWidget * {
             fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add account"));
             auto *d = waitDialog<AccountFormDialog>();
             if (d) {
                 find<QComboBox>(d, "accountType")->setCurrentIndex(1);
                 find<KTextField>(d, "accountCode")->controller()->setText("4200");
                 find<KTextField>(d, "accountName")->controller()->setText("Donations");
             }
             return d;
         }},
        {"acc_createBankAccount", "bankSubmit", "acc_getBankAccounts", "Failed to create bank account",
         "No reply came in time: the bank account may have been created. Please check the bank accounts before creating it again.",
         [this]() -> QWidget * {
             fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
             auto *d = waitDialog<BankAccountFormDialog>();
             if (d) {
                 find<QLineEdit>(d, "bankAccountName")->setText("FNB Cheque");
                 find<QLineEdit>(d, "bankName")->setText("FNB");
                 find<QLineEdit>(d, "bankAccountNumber")->setText("62012345678");
                 find<QLineEdit>(d, "bankOpeningBalance")->setText("150000.00");
             }
             return d;
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        QWidget *dialog = k.open();
        ASSERT_TRUE(dialog);
        const int reads = backend.count(k.reload);
        backend.dropConnection(k.action);
        toaster.shown.clear();
        find<QAbstractButton>(dialog, k.submit)->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return lastSnack() == k.unknown; }));
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        EXPECT_EQ(backend.count(k.action), 1);
        EXPECT_EQ(backend.count(k.reload), reads + 1);
        for (const auto &t : toaster.shown)
            EXPECT_NE(t.message, k.failed);
    }
}

TEST_F(AccountingBooksPagesTest, BankAccountSummaryAndTheActiveFlag) {
    const auto s = BankAccountsPage::summarise(js(R"([{"current_balance":100,"is_active":1},
        {"current_balance":"-250.5","is_active":"1"},{"current_balance":"abc"},{"is_active":0,"current_balance":20}])"));
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.active, 3); // true, 1, "1" and a missing flag are active
    ASSERT_TRUE(s.balance);
    EXPECT_EQ(AccountingValues::rand(*s.balance), "R -130.50");
    const std::pair<Json, bool> cases[] = {{Json(true), true}, {Json(1), true}, {Json("1"), true}, {Json(), true},
                                           {Json(false), false}, {Json(0), false}, {Json("0"), false}, {Json("yes"), false}};
    for (const auto &[value, active] : cases) {
        Json a = Json::object();
        if (!value.is_null())
            a["is_active"] = value;
        EXPECT_EQ(AccountingValues::bankAccountActive(a), active) << value.dump();
    }

    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":3,"account_name":"Main","bank_name":"FNB",
        "account_number":"62012345678","current_balance":-250.5,"last_reconciled_date":"2025-03-05","is_primary":1}]})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    BankAccountsPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 1; }));
    EXPECT_EQ(find<QLabel>(&page, "bankStatBalance")->text(), "R -250.50");
    EXPECT_EQ(page.table()->model()->index(0, 2).data().toString(), "R -250.50\nLast rec: 05 Mar 2025");
    EXPECT_EQ(page.table()->model()->index(0, 3).data(Qt::AccessibleTextRole).toString(), "Edit Main");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    page.openReconciliation(0);
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.last(), "push /accounting_bank_reconciliation");
    EXPECT_EQ(routeArgs.last()["account_number"], Json("62012345678"));
}

// Each row's Edit is a button of its own, named for its account, that Tab reaches from the table in
// the rows' order and Enter presses: the edit dialog of that account opens. It was a table cell
// reached only with the arrows.
TEST_F(AccountingBooksPagesTest, EachBankAccountHasAnEditButtonThatTabAndEnterReach) {
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[
        {"id":3,"account_name":"Main","bank_name":"FNB","account_number":"62012345678","current_balance":100},
        {"id":4,"account_name":"Fees","bank_name":"ABSA","account_number":"40712345678","current_balance":20}]})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    BankAccountsPage page;
    page.resize(1000, 700);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2; }));
    QList<QAbstractButton *> edits;
    for (int row = 0; row < 2; ++row) {
        auto *cell = page.table()->indexWidget(page.table()->model()->index(row, 3));
        auto *b = cell ? cell->findChild<QAbstractButton *>("bankEditButton") : nullptr;
        ASSERT_TRUE(b) << row;
        edits << b;
    }
    EXPECT_EQ(edits[0]->accessibleName(), "Edit Main");
    EXPECT_EQ(edits[1]->accessibleName(), "Edit Fees");
    EXPECT_EQ(page.table()->model()->index(1, 3).data(Qt::AccessibleTextRole).toString(), "Edit Fees");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");

    page.table()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.table()->hasFocus(); }));
    QTest::keyClick(page.table(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edits[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), edits[1]);
    // The rows made again (the list read anew): the keyboard is on the same account's new Edit.
    Json again = Di::find<AccountingBankingController>().bankAccountList.get();
    again[1]["current_balance"] = 25;
    Di::find<AccountingBankingController>().bankAccountList.set(again);
    QAbstractButton *focused = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        return focused && !edits.contains(focused);
    }));
    EXPECT_EQ(focused->accessibleName(), "Edit Fees");
    QTest::keyClick(focused, Qt::Key_Return);
    auto *dialog = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(find<QLineEdit>(dialog, "bankAccountName")->text(), "Fees");
    EXPECT_TRUE(routes.isEmpty()); // the reconciliation did not open as well
}

// The accounts table is as tall as its rows, the list read again after an account was added too:
// in the page's scrolling body it kept its default height, and a fourth account (the one just
// created) lay below the table's own scroll bar with the page empty beneath it.
TEST_F(AccountingBooksPagesTest, EveryBankAccountShowsWithoutScrollingTheTable) {
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[
        {"id":3,"account_name":"Main","bank_name":"FNB","account_number":"62012345678","current_balance":100},
        {"id":4,"account_name":"Fees","bank_name":"ABSA","account_number":"40712345678","current_balance":20},
        {"id":5,"account_name":"Tours","bank_name":"Nedbank","account_number":"1012345678","current_balance":5}]})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    BankAccountsPage page;
    page.resize(1000, 800);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 3; }));
    const auto allRowsShown = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTableView *t = page.table();
        const int last = t->model()->rowCount() - 1;
        return t->rowViewportPosition(last) + t->rowHeight(last) <= t->viewport()->height() && t->verticalScrollBar()->maximum() == 0;
    };
    EXPECT_TRUE(allRowsShown());
    for (int added = 0; added < 3; ++added) { // accounts created one by one, the list read again after each
        Json again = Di::find<AccountingBankingController>().bankAccountList.get();
        again.push_back(Json{{"id", 10 + added}, {"account_name", "Added"}, {"bank_name", "FNB"}, {"account_number", "62000011111"},
                             {"current_balance", 1500}});
        Di::find<AccountingBankingController>().bankAccountList.set(again);
        ASSERT_EQ(page.table()->model()->rowCount(), 4 + added);
        EXPECT_TRUE(testutil::waitUntil(allRowsShown)) << "with " << 4 + added << " accounts";
    }
}

// A chart section's Edit of each account is a button of its own (a system account has none): Tab
// goes from the section through them in the rows' order and Enter opens that account's dialog.
// The Edit was a cell reached only with the arrows. The chart built again (a filter chosen) gives
// the keyboard back to the same account's Edit.
TEST_F(AccountingBooksPagesTest, ChartEditsAreButtonsThatTabAndEnterReach) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[
        {"id":1,"account_code":"1000","account_name":"Bank","category":"asset"},
        {"id":4,"account_code":"1100","account_name":"Debtors","category":"asset","is_system_account":1},
        {"id":3,"account_code":"200","account_name":"Petty cash","category":"asset"},
        {"id":2,"account_code":"2000","account_name":"Creditors","category":"liability"}]})"));
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[]})"));
    ChartOfAccountsPage page;
    page.resize(1000, 900);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.sectionTable("asset"); }));
    QTableView *assets = page.sectionTable("asset");
    EXPECT_EQ(assets->indexWidget(assets->model()->index(1, 3)), nullptr); // the system account's cell says "System"
    EXPECT_EQ(assets->model()->index(1, 3).data().toString(), "System");
    const QList<QAbstractButton *> edits =
        tabThroughRowActions(assets, {"Edit Account 1000 - Bank", "Edit Account 200 - Petty cash"});
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[1]->objectName(), "accountEditButton");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    edits[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edits[1], Qt::Key_Return);
    auto *dialog = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(find<KTextField>(dialog, "accountName")->controller()->text(), "Petty cash");
    KitModal::close(dialog);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<AccountFormDialog>() == nullptr; }));

    const QPointer<QAbstractButton> old = edits[1];
    old->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return old && old->hasFocus(); }));
    page.setCategoryFilter(QStringLiteral("asset"));
    EXPECT_TRUE(testutil::waitUntil([&] {
        QWidget *f = QApplication::focusWidget();
        return f && f != old && f->objectName() == "accountEditButton" && f->accessibleName() == "Edit Account 200 - Petty cash";
    }));
}

// Balances that each can be held but together add up past what an amount holds: the sum threw
// out of the page, which kept its spinner's figures and listed no account. The total shows a dash
// and every account is listed with its balance.
TEST_F(AccountingBooksPagesTest, BankBalancesTooLargeToAddUpStillListTheAccounts) {
    const struct {
        const char *balances;
        const char *shown;
    } cases[] = {
        {R"(50000000000000, 50000000000000)", "—"},
        {R"(50000000000000, -50000000000000, 1.5)", "R 1.50"},
        {R"(-50000000000000, -50000000000000)", "—"},
    };
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.balances);
        Json accounts = Json::array();
        for (const Json &b : js(("[" + std::string(c.balances) + "]").c_str()))
            accounts.push_back(Json{{"id", int(accounts.size()) + 1}, {"account_name", "Main"}, {"current_balance", b}});
        backend.reply("acc_getBankAccounts", Json{{"success", true}, {"data", accounts}});
        BankAccountsPage page;
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == int(accounts.size()); }));
        EXPECT_EQ(find<QLabel>(&page, "bankStatBalance")->text(), c.shown);
        EXPECT_EQ(find<QLabel>(&page, "bankStatTotal")->text(), QString::number(accounts.size()));
    }
}

TEST_F(AccountingBooksPagesTest, BankDialogsReadTypedBalancesAndKeepRefusedInput) {
    auto &c = Di::put<AccountingBankingController>();
    c.chartOfAccounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank","category":"asset"},
        {"id":1,"account_code":"1000","account_name":"Assets","category":"asset","is_header":1},
        {"id":3,"account_code":"1050","account_name":"Current Assets","category":"asset","is_header":"1"},
        {"id":5,"account_code":"1900","account_name":"Caps","category":"ASSET"}])"));
    fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
    auto *add = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(add);
    EXPECT_EQ(find<QComboBox>(add, "bankGlAccount")->count(), 2); // "optional", then 1100 only
    find<QLineEdit>(add, "bankAccountName")->setText("Main");
    find<QLineEdit>(add, "bankName")->setText("FNB");
    find<QLineEdit>(add, "bankAccountNumber")->setText("62012345678");
    // An opening balance that does not read is refused under its field, never sent as 0.
    find<QLineEdit>(add, "bankOpeningBalance")->setText("abc");
    await(add->submit());
    EXPECT_EQ(backend.count("acc_createBankAccount"), 0);
    EXPECT_TRUE(find<QLabel>(add, "bankOpeningBalanceError")->isVisibleTo(add));
    const std::pair<const char *, const char *> typed[] = {{"1,500.00", "1500.0"}, {"1 500", "1500.0"}, {"R 1250.75", "1250.75"}, {"0.00", "0.0"}, {"-20", "-20.0"}};
    for (const auto &[text, wire] : typed)
        EXPECT_EQ(AccountingValues::typedAmount(QString::fromLatin1(text)).value_or(Money::fromCents(1)).wireText(), wire) << text;
    for (const char *bad : {"1,5", "12a", "", "1.234", "1234,50", "1 234,50"})
        EXPECT_FALSE(AccountingValues::typedAmount(QString::fromLatin1(bad))) << bad;
    // Left empty, it is an account opened without a balance: sent as 0.0, not refused.
    for (const char *none : {"", "  "}) {
        find<QLineEdit>(add, "bankOpeningBalance")->setText(none);
        backend.reply("acc_createBankAccount", js(R"({"success":false})"));
        const int before = backend.count("acc_createBankAccount");
        await(add->submit());
        ASSERT_EQ(backend.count("acc_createBankAccount"), before + 1) << '"' << none << '"';
        EXPECT_EQ(backend.last("acc_createBankAccount")->field("opening_balance"), "0.0");
        EXPECT_FALSE(find<QLabel>(add, "bankOpeningBalanceError")->isVisibleTo(add));
    }
    find<QLineEdit>(add, "bankOpeningBalance")->setText("1,500.00");
    find<QComboBox>(add, "bankGlAccount")->setCurrentIndex(1);
    backend.reply("acc_createBankAccount", js(R"({"success":false,"desc":"Duplicate account"})"));
    await(add->submit());
    EXPECT_EQ(lastSnack(), "Failed to create bank account");
    EXPECT_EQ(KitModal::top<BankAccountFormDialog>(), add);
    EXPECT_EQ(find<QLineEdit>(add, "bankAccountName")->text(), "Main");
    auto sent = backend.last("acc_createBankAccount");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("opening_balance"), "1500.0");
    EXPECT_EQ(sent->field("gl_account_id"), "2");
    EXPECT_EQ(sent->field("account_type"), "cheque");
    EXPECT_EQ(sent->field("is_primary"), "0");
    KitModal::close(add);

    // An unchanged edit of an account whose flag is "1" (or missing) keeps it active.
    for (const char *flag : {R"("1")", "null"}) {
        const Json account = js((QByteArray(R"({"id":3,"account_name":"Main","bank_name":"FNB","is_active":)") + flag + "}").constData());
        fireAndForget(BankAccountFormDialog::open(account), QStringLiteral("edit bank"));
        auto *edit = waitDialog<BankAccountFormDialog>();
        ASSERT_TRUE(edit);
        EXPECT_TRUE(find<QCheckBox>(edit, "bankIsActive")->isChecked()) << flag;
        backend.reply("acc_updateBankAccount", js(R"({"success":true})"));
        backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
        await(edit->submit());
        EXPECT_EQ(backend.last("acc_updateBankAccount")->field("is_active"), "1");
        EXPECT_EQ(backend.last("acc_updateBankAccount")->field("account_id"), "3");
        EXPECT_EQ(lastSnack(), "Bank account updated successfully");
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<BankAccountFormDialog>() == nullptr; }));
    }
}

// The bank account's fields are one line each: a name or number pasted with its line break kept
// it, and the account was created under two lines. The lines are joined with a blank.
TEST_F(AccountingBooksPagesTest, BankDialogJoinsPastedLinesIntoOneLine) {
    Di::put<AccountingBankingController>();
    fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
    auto *add = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(add);
    const std::pair<QString, QString> pasted[] = {
        {"Main\nOperating", "Main Operating"}, {"FNB\r\n", "FNB"}, {"O'Brien <b>Trust</b>", "O'Brien <b>Trust</b>"},
        {QString::fromUtf8("\xd7\x91\xd7\xa0\xd7\xa7\n\xf0\x9f\x8f\xa6"), QString::fromUtf8("\xd7\x91\xd7\xa0\xd7\xa7 \xf0\x9f\x8f\xa6")}};
    const char *names[] = {"bankAccountName", "bankName", "bankAccountNumber", "bankBranchCode"};
    for (const auto &[typed, shown] : pasted)
        for (const char *name : names) {
            auto *f = find<QLineEdit>(add, name);
            f->clear();
            f->insert(typed);
            EXPECT_EQ(f->text(), shown) << name << " " << typed.toStdString();
        }
    for (const char *name : names) {
        find<QLineEdit>(add, name)->clear();
        find<QLineEdit>(add, name)->insert("62012\n345678");
    }
    backend.reply("acc_createBankAccount", js(R"({"success":false})"));
    await(add->submit());
    auto sent = backend.last("acc_createBankAccount");
    ASSERT_TRUE(sent);
    for (const char *key : {"account_name", "bank_name", "account_number", "branch_code"})
        EXPECT_EQ(sent->field(key), "62012 345678") << key;
    KitModal::close(add);
}

// An edit keeps the account's ledger link when the chart failed to load or does not list it; only
// a choice in the drop-down changes it.
TEST_F(AccountingBooksPagesTest, BankEditKeepsAGlLinkTheChartDoesNotList) {
    auto &c = Di::put<AccountingBankingController>();
    const Json chart = js(R"([{"id":2,"account_code":"1100","account_name":"Bank","category":"asset"},
        {"id":1,"account_code":"1000","account_name":"Assets","category":"asset","is_header":1}])");
    struct Case {
        const char *name;
        bool chartLoaded;
        const char *link; // the account's own link fields
        const char *shown, *sent;
        int count;
    } cases[] = {
        {"chart not loaded", false, R"("gl_account_id":9,"gl_account_code":"1110","gl_account_name":"Savings")", "1110 - Savings", "9", 2},
        {"not in the chart, sent as text", true, R"("gl_account_id":"9")", "GL account 9", "9", 3},
        {"a header the list leaves out", true, R"("gl_account_id":1,"gl_account_name":"Assets")", "Assets", "1", 3},
        {"in the chart", true, R"("gl_account_id":2,"gl_account_code":"1100","gl_account_name":"Bank")", "1100 - Bank", "2", 2},
        {"no link", false, R"("gl_account_id":null)", "Select GL Account (optional)", "", 1},
        {"link 0", true, R"("gl_account_id":0)", "Select GL Account (optional)", "", 2},
    };
    backend.reply("acc_updateBankAccount", js(R"({"success":true})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    const auto openEdit = [&](const Case &k) {
        c.chartOfAccounts.set(k.chartLoaded ? chart : Json::array());
        const QByteArray text = QByteArray(R"({"id":3,"account_name":"Main","bank_name":"FNB",)") + k.link + "}";
        fireAndForget(BankAccountFormDialog::open(js(text.constData())), QStringLiteral("edit bank"));
        return waitDialog<BankAccountFormDialog>();
    };
    const auto save = [&](BankAccountFormDialog *edit) {
        await(edit->submit());
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<BankAccountFormDialog>() == nullptr; }));
        return backend.last("acc_updateBankAccount")->field("gl_account_id");
    };
    for (const Case &k : cases) {
        auto *edit = openEdit(k);
        ASSERT_TRUE(edit) << k.name;
        auto *gl = find<QComboBox>(edit, "bankGlAccount");
        EXPECT_EQ(gl->currentText().toStdString(), k.shown) << k.name;
        EXPECT_EQ(gl->count(), k.count) << k.name;
        EXPECT_EQ(save(edit).toStdString(), k.sent) << k.name;
    }

    // Choosing no link, or another account, is what is sent.
    for (const auto &[pick, sent] : {std::pair<int, const char *>{0, ""}, {1, "2"}}) {
        auto *edit = openEdit(cases[1]);
        ASSERT_TRUE(edit);
        find<QComboBox>(edit, "bankGlAccount")->setCurrentIndex(pick);
        EXPECT_EQ(save(edit).toStdString(), sent) << pick;
    }
}

// A chart that could not be read left the bank account dialog's GL choice at "Select GL Account
// (optional)" with no word, so the account was created unlinked as if the chart had none to offer.
TEST_F(AccountingBooksPagesTest, GlAccountsThatCouldNotBeLoadedAreSaidInTheBankDialog) {
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    ASSERT_NO_FATAL_FAILURE((choicesThatCouldNotBeLoaded<BankAccountsPage, BankAccountFormDialog>(
        {"acc_getAccounts", "bankGlAccount", "bankGlAccountsFailed", "bankGlAccountsRetry",
         R"({"success":true,"data":[{"id":2,"account_code":"1100","account_name":"Bank","category":"asset"}]})", "1100 - Bank"},
        [] { Di::find<AccountingBankingController>().chartOfAccounts.set(Json::array()); })));
    // Accounts that arrive while an edit is open show in it; the choice made is kept, and the
    // account's stored link stays offered.
    auto &c = Di::find<AccountingBankingController>();
    c.chartOfAccounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank","category":"asset"}])"));
    fireAndForget(BankAccountFormDialog::open(js(R"({"id":3,"account_name":"Main","bank_name":"FNB","gl_account_id":9,"gl_account_name":"Savings"})")),
                  QStringLiteral("edit bank"));
    auto *edit = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(edit);
    auto *gl = find<QComboBox>(edit, "bankGlAccount");
    EXPECT_EQ(gl->currentText(), "Savings");
    gl->setCurrentIndex(1);
    c.chartOfAccounts.set(js(R"([{"id":4,"account_code":"1000","account_name":"Petty cash","category":"asset"},
        {"id":2,"account_code":"1100","account_name":"Bank","category":"asset"}])"));
    EXPECT_EQ(gl->count(), 4);
    EXPECT_EQ(gl->currentText(), "1100 - Bank");
    EXPECT_EQ(gl->itemText(3), "Savings");
    EXPECT_FALSE(find<QWidget>(edit, "bankGlAccountsFailed")->isVisibleTo(edit));
}

// A value the stored account does not have starts empty and is sent empty, never as "null".
TEST_F(AccountingBooksPagesTest, EditDialogsStartMissingValuesEmpty) {
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    backend.reply("acc_updateBankAccount", js(R"({"success":true})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    for (const char *branch : {"", R"("branch_code":null,)"}) {
        const QByteArray text = QByteArray(R"({"id":3,)") + branch + R"("account_name":"Main","bank_name":"FNB"})";
        fireAndForget(BankAccountFormDialog::open(js(text.constData())), QStringLiteral("edit bank"));
        auto *bank = waitDialog<BankAccountFormDialog>();
        ASSERT_TRUE(bank) << branch;
        EXPECT_EQ(find<QLineEdit>(bank, "bankBranchCode")->text(), "") << branch;
        find<QLineEdit>(bank, "bankName")->setText("Nedbank");
        await(bank->submit());
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<BankAccountFormDialog>() == nullptr; })) << branch;
        EXPECT_EQ(backend.last("acc_updateBankAccount")->field("branch_code"), "") << branch;
        EXPECT_EQ(backend.last("acc_updateBankAccount")->field("bank_name"), "Nedbank") << branch;
    }
    // A bank account stored without a name opens with an empty, required name.
    fireAndForget(BankAccountFormDialog::open(js(R"({"id":3,"account_name":null,"bank_name":"FNB"})")), QStringLiteral("edit bank"));
    auto *unnamed = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(find<QLineEdit>(unnamed, "bankAccountName")->text(), "");
    await(unnamed->submit());
    EXPECT_TRUE(find<QLabel>(unnamed, "bankAccountNameError")->isVisibleTo(unnamed));
    KitModal::close(unnamed);

    fireAndForget(AccountFormDialog::open(js(R"({"id":7,"account_code":"4100","account_name":"Fundraising","account_type_id":4,
                                               "description":null})")),
                  QStringLiteral("edit account"));
    auto *account = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(account);
    EXPECT_EQ(find<KTextField>(account, "accountDescription")->text(), "");
    EXPECT_EQ(account->fields()["description"], Json(""));
    KitModal::close(account);
}

// An account whose VAT rate came as "NaN" or "inf" opened with that rate, and Save Changes sent it
// back as "nan". A rate that is no number opens as 15, as a missing one does; one sent as text reads.
TEST_F(AccountingBooksPagesTest, AnAccountRateThatIsNoNumberOpensAsTheDefault) {
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    const std::pair<const char *, const char *> cases[] = {{R"("NaN")", "15.0"}, {R"("inf")", "15.0"}, {R"("-Infinity")", "15.0"},
                                                           {R"(true)", "15.0"},  {R"("14.5")", "14.5"}, {R"(" 16 ")", "16.0"},
                                                           {R"(14)", "14.0"}};
    for (const auto &[rate, sent] : cases) {
        const QByteArray text = QByteArray(R"({"id":7,"account_code":"4100","account_name":"Fundraising","account_type_id":4,"vat_applicable":"1","default_vat_rate":)") + rate + "}";
        fireAndForget(AccountFormDialog::open(js(text.constData())), QStringLiteral("edit account"));
        auto *account = waitDialog<AccountFormDialog>();
        ASSERT_TRUE(account) << rate;
        EXPECT_EQ(account->fields()["default_vat_rate"], Json(sent)) << rate;
        EXPECT_FALSE(find<QLabel>(account, "accountVatRateText")->text().contains("nan", Qt::CaseInsensitive)) << rate;
        KitModal::close(account);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<AccountFormDialog>() == nullptr; })) << rate;
    }
}

// A dialog holds the last school's account (or its chart on the lines): left open across a school
// switch, its save would go to the school chosen since. It closes, unless its save is out already
// (for the school it was opened for): then it stays to tell how that ended.
TEST_F(AccountingBooksPagesTest, ADialogOpenedForOneSchoolClosesWhenAnotherIsSelected) {
    selectSchool77();
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
        const char *submit = nullptr, *action = nullptr, *done = nullptr; // for the save that is out
    };
    const Case cases[] = {
        {"account", [this] { return openAccountEdit(); }, "accountSubmit", "acc_updateAccount", "Account updated successfully"},
        {"bank account", [this] { return openBankAccountEdit(); }, "bankSubmit", "acc_updateBankAccount",
         "Bank account updated successfully"},
        {"journal entry", [this]() -> QWidget * {
             fireAndForget(JournalEntryEditor::open(), QStringLiteral("journal entry"));
             return waitDialog<JournalEntryEditor>();
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.open());
        switchSchool();
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        if (!k.submit)
            continue;
        QWidget *dialog = k.open();
        ASSERT_TRUE(dialog);
        backend.reply(k.action, js(R"({"success":true})"));
        backend.delay(k.action, 200);
        const int sent = backend.count(k.action);
        find<QAbstractButton>(dialog, k.submit)->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) == sent + 1; }));
        switchSchool();
        EXPECT_EQ(KitModal::top<QWidget>(), dialog);
        EXPECT_TRUE(testutil::waitUntil([&] { return lastSnack() == k.done; }));
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        backend.delay(k.action, 0);
    }
}

// A dialog whose write was out when another school was selected, and that the backend then
// refused: its input is the last school's (the entry's lines name that school's accounts), so the
// dialog closes with its failure instead of waiting to send it again for the new school.
TEST_F(AccountingBooksPagesTest, ADialogRefusedAfterASchoolSwitchClosesInsteadOfSendingAgain) {
    selectSchool77();
    auto &books = Di::put<AccountingController>();
    books.accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
        const char *submit, *action, *failed;
    };
    const Case cases[] = {
        {"account", [this] { return openAccountEdit(); }, "accountSubmit", "acc_updateAccount", "Failed to update account"},
        {"bank account", [this] { return openBankAccountEdit(); }, "bankSubmit", "acc_updateBankAccount", "Failed to update bank account"},
        {"journal entry", [this, &books]() -> QWidget * {
             books.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"},
                                       {"id":9,"account_code":"4000","account_name":"Fees"}])"));
             fireAndForget(JournalEntryEditor::open(), QStringLiteral("journal entry"));
             auto *editor = waitDialog<JournalEntryEditor>();
             if (!editor)
                 return nullptr;
             EXPECT_TRUE(describeJournalEntry(editor));
             QTest::keyClicks(find<QLineEdit>(editor, "journalDebit_0"), "100");
             QTest::keyClicks(find<QLineEdit>(editor, "journalCredit_1"), "100");
             return editor;
         }, "journalSave", "acc_createJournalEntry", "Failed to create journal entry"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QPointer<QWidget> dialog = k.open();
        ASSERT_TRUE(dialog);
        backend.reply(k.action, js(R"({"success":false})"));
        backend.delay(k.action, 200);
        const int sent = backend.count(k.action);
        find<QAbstractButton>(dialog, k.submit)->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) == sent + 1; }));
        toaster.shown.clear();
        switchSchool();
        EXPECT_TRUE(testutil::waitUntil([&] { return lastSnack() == k.failed; }));
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        if (dialog && KitModal::openContents().contains(dialog.data()))
            find<QAbstractButton>(dialog, k.submit)->click(); // what the old dialog let happen
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count(k.action), sent + 1);
        backend.delay(k.action, 0);
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
    }
}

// Enter in a line's amount goes on to the next field and, in the entry's last field, creates it.
TEST_F(AccountingBooksPagesTest, EnterInTheJournalLinesGoesOnAndCreatesFromTheLastField) {
    selectSchool77();
    auto &books = Di::put<AccountingController>();
    books.accounts.set(js(R"([{"id":2,"account_code":"1100","account_name":"Bank"},
                              {"id":9,"account_code":"4000","account_name":"Fees"}])"));
    backend.reply("acc_createJournalEntry", js(R"({"success":true,"data":{"id":5}})"));
    fireAndForget(JournalEntryEditor::open(), QStringLiteral("journal entry"));
    QPointer<JournalEntryEditor> editor = waitDialog<JournalEntryEditor>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(describeJournalEntry(editor));
    auto *debit = find<QLineEdit>(editor, "journalDebit_0");
    debit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(debit, "100");
    QTest::keyClick(debit, Qt::Key_Return);
    QWidget *focused = editor->window()->focusWidget();
    EXPECT_EQ(focused ? focused->objectName() : QString(), "journalCredit_0");
    auto *credit = find<QLineEdit>(editor, "journalCredit_1");
    credit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(credit, "100");
    EXPECT_EQ(backend.count("acc_createJournalEntry"), 0);
    QTest::keyClick(credit, Qt::Key_Return);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("acc_createJournalEntry") == 1; }));
}

// An account's or an entry's details belong to the school they were read for: their Edit or Post
// Entry must not act on it under the school chosen since. They close at a school switch, and an
// entry whose lines were still being read then is not shown at all.
TEST_F(AccountingBooksPagesTest, DetailsOfTheLastSchoolCloseAtASchoolSwitch) {
    selectSchool77();
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalLines", js(R"({"success":true,"data":[]})"));
    JournalEntriesPage journal;
    const auto shown = [](const char *name) {
        for (QWidget *w : KitModal::openContents())
            if (w->objectName() == QLatin1String(name))
                return true;
        return false;
    };
    struct Case {
        const char *dialog;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"accountDetailsDialog", [] {
             fireAndForget(ChartOfAccountsPage::showAccountDetails(js(R"({"id":7,"account_code":"4100","account_name":"Fundraising"})")),
                           QStringLiteral("details"));
         }},
        {"journalEntryDetails", [&journal] {
             fireAndForget(journal.showEntryDetails(js(R"({"id":4,"entry_number":"JE-4","status":"draft"})")), QStringLiteral("details"));
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dialog);
        k.open();
        ASSERT_TRUE(testutil::waitUntil([&] { return shown(k.dialog); }));
        switchSchool();
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(KitModal::openContents().isEmpty()); // no edit dialog, no post confirmation
    }
    backend.delay("acc_getJournalLines", 300);
    const int reads = backend.count("acc_getJournalLines");
    cases[1].open();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalLines") == reads + 1; }));
    switchSchool();
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(shown("journalEntryDetails"));
    EXPECT_EQ(backend.count("acc_postJournalEntry"), 0);
}

// An entry's details came up over whatever page was shown when its lines came, though the user had
// left the journal meanwhile; their Post Entry then acted on a page that was gone. They open only
// while the journal's page is still the one shown.
TEST_F(AccountingBooksPagesTest, EntryDetailsWhoseLinesComeAfterThePageWasLeftDoNotOpen) {
    selectSchool77();
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalLines", js(R"({"success":true,"data":[]})"));
    QWidget host;
    showAppOn(host, 1100, 900);
    const auto shown = [] {
        for (QWidget *w : KitModal::openContents())
            if (w->objectName() == QLatin1String("journalEntryDetails"))
                return true;
        return false;
    };
    JournalEntriesPage journal;
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "page left while the lines are read" : "page kept");
        ASSERT_TRUE(pushBlankPage("journalHere"));
        const int reads = backend.count("acc_getJournalLines");
        backend.hold("acc_getJournalLines");
        fireAndForget(journal.showEntryDetails(js(R"({"id":4,"entry_number":"JE-4","status":"draft"})")), QStringLiteral("details"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getJournalLines") == reads + 1; }));
        if (left) {
            ASSERT_TRUE(pushBlankPage("elsewhere"));
        }
        backend.release("acc_getJournalLines");
        ASSERT_TRUE(testutil::waitForAnswers());
        if (left) {
            EXPECT_TRUE(testutil::settle());
            EXPECT_FALSE(shown());
            EXPECT_FALSE(Navigator::instance().isOverlayOpen());
            Navigator::instance().back();
        } else {
            EXPECT_TRUE(testutil::waitUntil(shown));
            for (QWidget *w : KitModal::openContents())
                KitModal::close(w);
            ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
        }
        Navigator::instance().back();
    }
    Navigator::instance().resetForTests();
}

// An edit keeps the stored account type, even one the list does not offer, and the text flag "1"
// of the primary account; only a choice in the dialog changes them.
TEST_F(AccountingBooksPagesTest, BankEditKeepsItsTypeAndPrimaryFlag) {
    Di::put<AccountingBankingController>();
    backend.reply("acc_updateBankAccount", js(R"({"success":true})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    struct Case {
        const char *stored; // the account's own fields
        const char *shownType;
        int types;
        bool primary;
        const char *sentType, *sentPrimary;
    } cases[] = {
        {R"("account_type":"transmission","is_primary":"1")", "transmission", 4, true, "transmission", "1"},
        {R"("account_type":"savings","is_primary":1)", "Savings", 3, true, "savings", "1"},
        {R"("account_type":null,"is_primary":"0")", "Cheque", 3, false, "cheque", "0"},
        {R"("is_primary":true)", "Cheque", 3, true, "cheque", "1"},
        {R"("account_type":"money_market")", "Money Market", 3, false, "money_market", "0"},
    };
    for (const Case &k : cases) {
        const QByteArray text = QByteArray(R"({"id":3,"account_name":"Main","bank_name":"FNB",)") + k.stored + "}";
        fireAndForget(BankAccountFormDialog::open(js(text.constData())), QStringLiteral("edit bank"));
        auto *edit = waitDialog<BankAccountFormDialog>();
        ASSERT_TRUE(edit) << k.stored;
        auto *type = find<QComboBox>(edit, "bankAccountType");
        EXPECT_EQ(type->currentText().toStdString(), k.shownType) << k.stored;
        EXPECT_EQ(type->count(), k.types) << k.stored;
        EXPECT_EQ(find<QCheckBox>(edit, "bankIsPrimary")->isChecked(), k.primary) << k.stored;
        await(edit->submit());
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<BankAccountFormDialog>() == nullptr; })) << k.stored;
        EXPECT_EQ(backend.last("acc_updateBankAccount")->field("account_type").toStdString(), k.sentType) << k.stored;
        EXPECT_EQ(backend.last("acc_updateBankAccount")->field("is_primary").toStdString(), k.sentPrimary) << k.stored;
    }
    // Another type chosen is what is sent.
    fireAndForget(BankAccountFormDialog::open(js(R"({"id":3,"account_name":"Main","bank_name":"FNB","account_type":"transmission"})")),
                  QStringLiteral("edit bank"));
    auto *edit = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(edit);
    find<QComboBox>(edit, "bankAccountType")->setCurrentIndex(1);
    await(edit->submit());
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<BankAccountFormDialog>() == nullptr; }));
    EXPECT_EQ(backend.last("acc_updateBankAccount")->field("account_type"), "savings");
}

// An account edit keeps the stored account type when the types did not load or do not list it:
// the edit is saved with that type, not stopped at "Please select account type" (nor sent with
// another type picked to get past it).
TEST_F(AccountingBooksPagesTest, AccountEditKeepsATypeTheListDoesNotOffer) {
    auto &c = Di::put<AccountingController>();
    backend.reply("acc_updateAccount", js(R"({"success":true})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    const struct {
        const char *types, *account, *shown;
    } cases[] = {
        {"[]", R"({"id":7,"account_code":"1100","account_name":"Bank","account_type_id":3,"account_type_name":"Current Asset"})",
         "Current Asset"},
        {R"([{"id":4,"name":"Income","category":"income"}])", R"({"id":7,"account_code":"1100","account_name":"Bank","account_type_id":3})",
         "Type 3"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.shown);
        c.accountTypes.set(js(k.types));
        fireAndForget(AccountFormDialog::open(js(k.account)), QStringLiteral("edit account"));
        auto *edit = waitDialog<AccountFormDialog>();
        ASSERT_TRUE(edit);
        EXPECT_EQ(find<QComboBox>(edit, "accountType")->currentText().toStdString(), k.shown);
        await(edit->submit());
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<AccountFormDialog>() == nullptr; }));
        EXPECT_EQ(backend.last("acc_updateAccount")->field("account_type_id"), "3");
    }
    // A type the list offers is chosen from it, with no extra entry.
    c.accountTypes.set(js(R"([{"id":3,"name":"Current Asset","category":"asset"}])"));
    fireAndForget(AccountFormDialog::open(js(R"({"id":7,"account_code":"1100","account_name":"Bank","account_type_id":3})")),
                  QStringLiteral("edit account"));
    auto *edit = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(find<QComboBox>(edit, "accountType")->count(), 2);
    EXPECT_EQ(find<QComboBox>(edit, "accountType")->currentText(), "Current Asset (asset)");
    KitModal::close(edit);
}

TEST_F(AccountingBooksPagesTest, AccountTypesThatCouldNotBeLoadedAreSaidInTheAddDialog) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    ASSERT_NO_FATAL_FAILURE((choicesThatCouldNotBeLoaded<ChartOfAccountsPage, AccountFormDialog>(
        {"acc_getAccountTypes", "accountType", "accountTypesFailed", "accountTypesRetry",
         R"({"success":true,"data":[{"id":4,"name":"Income","category":"income"}]})", "Income (income)"},
        [] { Di::find<AccountingController>().accountTypes.set(Json::array()); })));
    // Types that arrive while the dialog is open show in it, the choice made kept.
    auto &c = Di::find<AccountingController>();
    c.accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add"));
    auto *add = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(add);
    auto *types = find<QComboBox>(add, "accountType");
    types->setCurrentIndex(1);
    c.accountTypes.set(js(R"([{"id":2,"name":"Bank","category":"asset"},{"id":4,"name":"Income","category":"income"}])"));
    EXPECT_EQ(types->count(), 3);
    EXPECT_EQ(types->currentText(), "Income (income)");
    EXPECT_FALSE(find<QWidget>(add, "accountTypesFailed")->isVisibleTo(add));
}

TEST_F(AccountingBooksPagesTest, AfterASchoolSwitchEachListIsReadForTheNewSchool) {
    // Each page is open with the last school's rows when another school is selected: it neither
    // keeps them nor shows the emptied lists as the new school's "none"; it reads the new
    // school's rows (one row for the last school, two for the new one).
    const auto rows = [](int n, const char *row) {
        Json out = Json::array();
        for (int i = 0; i < n; ++i) {
            Json r = parseJson(QByteArray(row));
            r["id"] = i + 1;
            out.push_back(r);
        }
        return out;
    };
    const auto list = [](Json data) { return Json{{"success", true}, {"data", std::move(data)}}; };
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
        std::function<bool(QWidget *)> loading;
        std::function<int(QWidget *)> shown;
        std::function<AccountingSharedController &()> controller;
        std::function<void(int)> replies; // the rows each read answers with
        const char *action;
    };
    const Case cases[] = {
        {"journal entries", [] { return new JournalEntriesPage(); },
         [](QWidget *w) { return static_cast<JournalEntriesPage *>(w)->isLoading(); },
         [](QWidget *w) { return static_cast<JournalEntriesPage *>(w)->table()->model()->rowCount(); },
         [] () -> AccountingSharedController & { return Di::find<AccountingController>(); },
         [&](int n) { backend.reply("acc_getJournalEntries", list(rows(n, R"({"entry_number":"JE","status":"draft"})"))); },
         "acc_getJournalEntries"},
        {"ledger", [] { return new GLTransactionsPage(); },
         [](QWidget *w) { return static_cast<GLTransactionsPage *>(w)->isLoading(); },
         [](QWidget *w) { return static_cast<GLTransactionsPage *>(w)->table()->model()->rowCount(); },
         [] () -> AccountingSharedController & { return Di::find<AccountingController>(); },
         [&](int n) { backend.reply("acc_getGLTransactions", Json{{"success", true}, {"total", n}, {"transactions", rows(n, R"({"debit_amount":5})")}}); },
         "acc_getGLTransactions"},
        {"chart of accounts", [] { return new ChartOfAccountsPage(); },
         [](QWidget *w) { return static_cast<ChartOfAccountsPage *>(w)->isLoading(); },
         [](QWidget *w) {
             QTableView *t = static_cast<ChartOfAccountsPage *>(w)->sectionTable(QStringLiteral("asset"));
             return t ? t->model()->rowCount() : 0;
         },
         [] () -> AccountingSharedController & { return Di::find<AccountingController>(); },
         [&](int n) { backend.reply("acc_getAccounts", list(rows(n, R"({"account_code":"1000","account_name":"Bank","category":"asset"})"))); },
         "acc_getAccounts"},
        {"bank accounts", [] { return new BankAccountsPage(); },
         [](QWidget *w) { return static_cast<BankAccountsPage *>(w)->isLoading(); },
         [](QWidget *w) { return static_cast<BankAccountsPage *>(w)->table()->model()->rowCount(); },
         [] () -> AccountingSharedController & { return Di::find<AccountingBankingController>(); },
         [&](int n) { backend.reply("acc_getBankAccounts", list(rows(n, R"({"account_name":"Main","bank_name":"FNB"})"))); },
         "acc_getBankAccounts"},
        {"age analysis", [] { return new AgeAnalysisPage(); },
         [](QWidget *w) { return static_cast<AgeAnalysisPage *>(w)->isLoading(); },
         [](QWidget *w) { return static_cast<AgeAnalysisPage *>(w)->table()->model()->rowCount(); },
         [] () -> AccountingSharedController & { return Di::find<AccountingDebtorsController>(); },
         [&](int n) { backend.reply("acc_getAgeAnalysis", list(Json{{"debtors", rows(n, R"({"learner_name":"Ann","total_balance":5})")}, {"totals", Json::object()}})); },
         "acc_getAgeAnalysis"},
        {"debtors dashboard", [] { return new DebtorsDashboard(); },
         [](QWidget *w) { return static_cast<DebtorsDashboard *>(w)->isLoading(); },
         [](QWidget *w) {
             auto *count = w->findChild<QLabel *>(QStringLiteral("debtorsCount"));
             return count && count->isVisibleTo(w) ? count->text().toInt() : 0;
         },
         [] () -> AccountingSharedController & { return Di::find<AccountingDebtorsController>(); },
         [&](int n) { backend.reply("acc_getDebtorsDashboard", list(Json{{"summary", Json{{"total_debtors", n}}}})); },
         "acc_getDebtorsDashboard"},
    };
    backend.reply("acc_getAccounts", list(Json::array()));
    backend.reply("acc_getAccountTypes", list(Json::array()));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        k.replies(1);
        std::unique_ptr<QWidget> page(k.open());
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !k.loading(page.get()) && k.shown(page.get()) == 1; }));
        const int reads = backend.count(k.action);
        k.replies(2);
        k.controller().forgetSchool(); // what a school switch does
        EXPECT_TRUE(k.loading(page.get())); // not the emptied lists as the new school's none
        ASSERT_TRUE(testutil::waitUntil([&] { return !k.loading(page.get()) && k.shown(page.get()) == 2; }));
        EXPECT_EQ(backend.count(k.action), reads + 1);
    }
}

// Required fields holding only blanks are missing: their messages show and nothing is sent.
TEST_F(AccountingBooksPagesTest, RequiredAccountFieldsRefuseBlanks) {
    Di::put<AccountingController>().accountTypes.set(js(R"([{"id":4,"name":"Income","category":"income"}])"));
    Di::put<AccountingBankingController>();
    fireAndForget(AccountFormDialog::open(std::nullopt), QStringLiteral("add"));
    auto *add = waitDialog<AccountFormDialog>();
    ASSERT_TRUE(add);
    find<QComboBox>(add, "accountType")->setCurrentIndex(1);
    find<KTextField>(add, "accountCode")->controller()->setText("   ");
    find<KTextField>(add, "accountName")->controller()->setText("\t");
    await(add->submit());
    EXPECT_EQ(backend.count("acc_createAccount"), 0);
    EXPECT_EQ(find<KTextField>(add, "accountCode")->validate(), "Account code is required");
    EXPECT_EQ(find<KTextField>(add, "accountName")->validate(), "Account name is required");
    KitModal::close(add);

    fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank"));
    auto *bank = waitDialog<BankAccountFormDialog>();
    ASSERT_TRUE(bank);
    find<QLineEdit>(bank, "bankAccountName")->setText("  ");
    find<QLineEdit>(bank, "bankName")->setText("FNB");
    find<QLineEdit>(bank, "bankAccountNumber")->setText(" ");
    await(bank->submit());
    EXPECT_EQ(backend.count("acc_createBankAccount"), 0);
    EXPECT_TRUE(find<QLabel>(bank, "bankAccountNameError")->isVisibleTo(bank));
    EXPECT_FALSE(find<QLabel>(bank, "bankNameError")->isVisibleTo(bank));
    EXPECT_TRUE(find<QLabel>(bank, "bankAccountNumberError")->isVisibleTo(bank));
}

TEST_F(AccountingBooksPagesTest, ReconciliationLoadsSelectsAndReconcilesInBulk) {
    Clock::setManual(QDateTime(QDate(2025, 6, 30), QTime(10, 0)));
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":51,"transactions":[
        {"id":11,"transaction_date":"2025-06-01","amount":-150.5,"is_reconciled":0},
        {"id":12,"amount":null,"is_reconciled":true},
        {"id":13,"transaction_date":"2025-06-03","amount":"99","is_reconciled":"1"},
        {"id":14,"transaction_date":"2025-06-04","amount":10,"reference":"","description":" "}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{"unreconciled_debits":-1200}}})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main","current_balance":"1500"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 4; }));
    auto r = backend.last("acc_getBankTransactions");
    EXPECT_EQ(r->field("bank_account_id"), "5");
    EXPECT_EQ(r->field("status"), "unreconciled");
    EXPECT_EQ(r->field("limit"), "50");
    EXPECT_EQ(r->field("offset"), "0");
    EXPECT_EQ(r->field("from_date"), "2025-04-01");
    EXPECT_EQ(r->field("to_date"), "2025-06-30");
    EXPECT_EQ(backend.last("acc_getReconciliationSummary")->field("bank_account_id"), "5");
    EXPECT_EQ(find<QLabel>(&page, "sumDebits")->text(), "R 1,200.00");
    EXPECT_EQ(find<QLabel>(&page, "sumUnreconciled")->text(), "0 items");
    EXPECT_EQ(find<QLabel>(&page, "sumLastReconciled")->text(), "Never");
    EXPECT_EQ(find<QLabel>(&page, "reconcilePageText")->text(), "Page 1 of 2 (51 total)");
    EXPECT_FALSE(find<QPushButton>(&page, "reconcilePrev")->isEnabled());
    const auto *model = page.table()->model();
    EXPECT_EQ(model->index(0, 4).data().toString(), "R -150.50");
    EXPECT_EQ(model->index(1, 4).data().toString(), "R 0.00");
    EXPECT_EQ(model->index(1, 5).data().toString(), "Reconciled");
    EXPECT_EQ(model->index(1, 6).data().toString(), "Unmatch");
    EXPECT_EQ(model->index(2, 5).data().toString(), "Pending"); // "1" is not reconciled here
    EXPECT_EQ(model->index(2, 6).data().toString(), "Mark as reconciled");
    // A line without a reference (bank charges, interest) or description: "-", as for one missing,
    // not an empty cell a screen reader reads as nothing.
    EXPECT_EQ(model->index(3, 2).data().toString(), "-");
    EXPECT_EQ(model->index(3, 3).data().toString(), "-");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    // Each row's box and action are read out with their line, not the same words on every row.
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), "Select line 01 Jun 2025, R -150.50");
    EXPECT_EQ(model->index(1, 6).data(Qt::AccessibleTextRole).toString(), "Unmatch: R 0.00");
    EXPECT_EQ(model->index(3, 6).data(Qt::AccessibleTextRole).toString(), "Mark as reconciled: 04 Jun 2025, R 10.00");

    // The header check box takes only the lines that are not reconciled, whatever the filter.
    page.selectAll(true);
    EXPECT_EQ(page.selection(), QList<qint64>({11, 13, 14}));
    EXPECT_TRUE(find<QCheckBox>(&page, "reconcileSelectAll")->isChecked());
    page.setSelected(12, true); // as a disabled row box would refuse
    page.selectAll(false);
    EXPECT_TRUE(page.selection().isEmpty());
    page.setSelected(11, true);
    page.setSelected(13, true);
    page.setSelected(14, true);
    EXPECT_EQ(find<QPushButton>(&page, "reconcileBulk")->text(), "Reconcile 3 selected");
    backend.replyWith("acc_reconcileTransaction", [](const StandInRequest &req) {
        return StandInReply::json(Json{{"success", req.field("bank_transaction_id") != QLatin1String("13")}});
    });
    await(page.reconcileSelected());
    EXPECT_EQ(lastSnack(), "2 transactions reconciled");
    EXPECT_EQ(toaster.shown.last().argb, AccountingUi::kOrange); // one of three was not
    EXPECT_TRUE(page.selection().isEmpty());
    EXPECT_EQ(backend.count("acc_reconcileTransaction"), 3);
    EXPECT_EQ(backend.last("acc_reconcileTransaction")->field("action"), "manual_reconcile");
    for (const bool accepted : {false, true}) {
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        backend.reply("acc_reconcileTransaction", Json{{"success", accepted}});
        page.setSelected(11, true);
        page.setSelected(14, true);
        await(page.reconcileSelected());
        EXPECT_EQ(lastSnack(), accepted ? "2 transactions reconciled" : "0 transactions reconciled");
        EXPECT_EQ(toaster.shown.last().argb, accepted ? AccountingUi::kGreen : AccountingUi::kRed);
    }

    // Single actions: a failed reconcile says so; an unmatch sends "unmatch".
    backend.reply("acc_reconcileTransaction", js(R"({"success":false})"));
    await(page.reconcileLine(11));
    EXPECT_EQ(lastSnack(), "Failed to reconcile");
    backend.reply("acc_reconcileTransaction", js(R"({"success":true})"));
    await(page.unmatchLine(13));
    EXPECT_EQ(backend.last("acc_reconcileTransaction")->field("action"), "unmatch");
    EXPECT_EQ(lastSnack(), "Transaction unmatched");

    // Paging and Clear.
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    page.goToPage(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("acc_getBankTransactions")->field("offset") == "50" && !page.isLoading(); }));
    EXPECT_FALSE(find<QPushButton>(&page, "reconcileNext")->isEnabled());
    page.setStatusFilter(QStringLiteral("all"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("acc_getBankTransactions")->field("status") == "all"; }));
    EXPECT_EQ(page.currentPage(), 0);
    page.clearFilters();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("acc_getBankTransactions")->field("status") == "unreconciled"; }));
    Clock::reset();
}

// A reconcile or unmatch that got no reply may have been done: it is not called "Failed" (which
// invites a second send), nothing is sent again, and the lines are read again to show where they stand.
TEST_F(AccountingBooksPagesTest, AReconcileWithNoReplySaysItMayBeDoneAndReadsTheLinesAgain) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":3,"transactions":[
        {"id":11,"amount":-150.5,"is_reconciled":0},{"id":13,"amount":99,"is_reconciled":true},
        {"id":14,"amount":10,"is_reconciled":0}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{"unreconciled_count":2}}})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 3; }));

    backend.replyWith("acc_reconcileTransaction", [](const StandInRequest &req) {
        StandInReply r = StandInReply::json(Json{{"success", true}});
        r.dropConnection = req.field("bank_transaction_id") == QLatin1String("14");
        return r;
    });
    page.setSelected(11, true);
    page.setSelected(14, true);
    int reads = backend.count("acc_getBankTransactions");
    await(page.reconcileSelected());
    EXPECT_EQ(lastSnack(), "1 transactions reconciled. No reply came in time for 1: they may have been reconciled. Please check "
                           "the list before reconciling them again.");
    EXPECT_EQ(backend.count("acc_reconcileTransaction"), 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getBankTransactions") == reads + 1 && !page.isLoading(); }));

    backend.dropConnection("acc_reconcileTransaction");
    const struct {
        bool unmatch;
        const char *said, *failed;
    } cases[] = {
        {false, "No reply came in time: the transaction may have been reconciled. Please check the list before reconciling it again.",
         "Failed to reconcile"},
        {true, "No reply came in time: the transaction may have been unmatched. Please check the list before unmatching it again.",
         "Failed to unmatch"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.said);
        const int sent = backend.count("acc_reconcileTransaction");
        reads = backend.count("acc_getBankTransactions");
        toaster.shown.clear();
        await(k.unmatch ? page.unmatchLine(13) : page.reconcileLine(11));
        EXPECT_EQ(lastSnack(), k.said);
        for (const auto &t : toaster.shown)
            EXPECT_NE(t.message, k.failed);
        EXPECT_EQ(backend.count("acc_reconcileTransaction"), sent + 1);
        EXPECT_FALSE(page.selection().contains(11));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getBankTransactions") == reads + 1 && !page.isLoading(); }));
    }
}

TEST_F(AccountingBooksPagesTest, ReconcileSelectedPressedAgainWhileTheBatchRunsSendsItOnce) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":2,"transactions":[
        {"id":11,"transaction_date":"2025-06-01","amount":-150.5,"is_reconciled":0},
        {"id":14,"transaction_date":"2025-06-04","amount":10,"is_reconciled":0}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2; }));
    auto *bulk = find<QPushButton>(&page, "reconcileBulk");
    // Refused, then accepted: each batch goes out once however often it is pressed, and the
    // button works again after it.
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        page.selectAll(true);
        backend.reply("acc_reconcileTransaction", Json{{"success", accepted}});
        backend.hold("acc_reconcileTransaction"); // out while Reconcile is pressed again
        backend.clearRequests();
        toaster.shown.clear();
        bulk->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_reconcileTransaction") == 1; }));
        EXPECT_FALSE(bulk->isEnabled());
        bulk->click();
        fireAndForget(page.reconcileSelected(), QStringLiteral("again"));
        backend.release("acc_reconcileTransaction");
        ASSERT_TRUE(testutil::waitUntil([&] { return !lastSnack().isEmpty(); }));
        EXPECT_EQ(lastSnack(), accepted ? "2 transactions reconciled" : "0 transactions reconciled");
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("acc_reconcileTransaction"), 2);
        EXPECT_EQ(toaster.shown.size(), 1);
        EXPECT_TRUE(bulk->isEnabled());
    }
}

// A line of a bulk run still going is not sent again by its own "Mark as reconciled".
TEST_F(AccountingBooksPagesTest, ALineOfARunningBulkReconcileIsNotSentAgainOnItsOwn) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":2,"transactions":[
        {"id":11,"amount":-150.5,"is_reconciled":0},{"id":14,"amount":10,"is_reconciled":0}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2; }));
    backend.reply("acc_reconcileTransaction", Json{{"success", true}});
    backend.delay("acc_reconcileTransaction", 150);
    page.setSelected(11, true);
    page.setSelected(14, true);
    QCoro::Task<> batch = page.reconcileSelected();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_reconcileTransaction") == 1; }));
    await(page.reconcileLine(14)); // not sent yet by the batch
    await(page.reconcileLine(11)); // out with the batch now
    EXPECT_EQ(backend.count("acc_reconcileTransaction"), 1);
    await(std::move(batch));
    EXPECT_EQ(backend.count("acc_reconcileTransaction"), 2);
    EXPECT_EQ(lastSnack(), "2 transactions reconciled");
}

TEST_F(AccountingBooksPagesTest, ABulkReconcileStopsWhenTheSchoolIsLeft) {
    // Three lines of school 77's account are being reconciled when the school is left: the lines
    // not sent yet are not sent for the next school, nor is the account loaded again for it.
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":3,"transactions":[
        {"id":11,"amount":5,"is_reconciled":0},{"id":12,"amount":6,"is_reconciled":0},{"id":13,"amount":7,"is_reconciled":0}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 3; }));
    page.selectAll(true);
    backend.reply("acc_reconcileTransaction", Json{{"success", true}});
    backend.delay("acc_reconcileTransaction", 200);
    backend.clearRequests();
    QCoro::Task<> batch = page.reconcileSelected();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_reconcileTransaction") == 1; }));
    Di::find<AccountingBankingController>().forgetSchool(); // what a school switch or sign-out does
    await(std::move(batch));
    page.setStatusFilter(QStringLiteral("all"));
    await(page.reconcileLine(12));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("acc_reconcileTransaction"), 1);
    EXPECT_EQ(backend.count("acc_getBankTransactions"), 0);
    EXPECT_FALSE(page.isLoading());
    EXPECT_TRUE(page.selection().isEmpty());
    // The page says the account is the last school's, not "No transactions found" and "0 items".
    EXPECT_TRUE(find<QWidget>(&page, "reconcileSchoolLeft")->isVisible());
    EXPECT_FALSE(find<QWidget>(&page, "reconcileEmpty")->isVisible());
    EXPECT_FALSE(find<QLabel>(&page, "sumUnreconciled")->isVisible());
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
}

TEST_F(AccountingBooksPagesTest, TheReconciliationSpinnerWaitsForTheNewestLoad) {
    // Unreconciled: one line; all: two, answered soon; reconciled: three, answered last.
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{}})"));
    backend.replyWith("acc_getBankTransactions", [](const StandInRequest &req) {
        const QString status = req.field("status");
        const int lines = status == QLatin1String("all") ? 2 : status == QLatin1String("reconciled") ? 3 : 1;
        StandInReply r = StandInReply::json(Json{
            {"success", true}, {"data", Json{{"total", lines}, {"transactions", Json(std::size_t(lines), Json{{"amount", 1}})}}}});
        r.delayMs = lines == 2 ? 100 : lines == 3 ? 700 : 0;
        return r;
    });
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getBankTransactions") == 1 && !page.isLoading(); }));
    page.setStatusFilter(QStringLiteral("all"));
    page.setStatusFilter(QStringLiteral("reconciled"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(backend.count("acc_getBankTransactions"), 3);
    EXPECT_EQ(page.table()->model()->rowCount(), 3);
}

TEST_F(AccountingBooksPagesTest, AnotherAccountsFailedLoadNeverShowsTheLastAccountsLines) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":1,"transactions":[
        {"id":11,"transaction_date":"2025-06-01","amount":-150.5,"is_reconciled":0}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{"unreconciled_count":4}}})"));
    {
        BankReconciliationPage a(js(R"({"id":5,"account_name":"Main"})"));
        a.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !a.isLoading() && a.table()->model()->rowCount() == 1; }));
        ASSERT_EQ(find<QLabel>(&a, "sumUnreconciled")->text(), "4 items");
    }
    backend.reply("acc_getBankTransactions", js(R"({"success":false,"desc":"No transactions"})"));
    backend.reply("acc_getReconciliationSummary", Json{{"success", false}}, 500);
    BankReconciliationPage b(js(R"({"id":6,"account_name":"Savings"})"));
    b.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !b.isLoading() && backend.count("acc_getReconciliationSummary") == 2; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(b.table()->model()->rowCount(), 0);
    // Neither account 5's "4 items" nor "0 items" and "Never", which would read as nothing left
    // to reconcile: the summary could not be loaded.
    EXPECT_FALSE(find<QLabel>(&b, "sumUnreconciled")->isVisible());
    EXPECT_TRUE(find<QWidget>(&b, "reconcileSummaryFailed")->isVisible());
    b.selectAll(true);
    EXPECT_TRUE(b.selection().isEmpty());
}

TEST_F(AccountingBooksPagesTest, AReconciliationSummaryThatCouldNotBeLoadedSaysSo) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":1,"transactions":[{"id":11,"amount":5}]}})"));
    const auto summaryFailed = [&](BankReconciliationPage &page) {
        return find<QWidget>(&page, "reconcileSummaryFailed")->isVisible();
    };
    // Refused, or no answer: the cards give way to the failure and its Retry.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "no answer");
        if (refused)
            backend.reply("acc_getReconciliationSummary", js(R"({"success":false,"desc":"No access"})"));
        else
            backend.replyRaw("acc_getReconciliationSummary", 500, "down", "text/plain");
        const int asked = backend.count("acc_getReconciliationSummary");
        BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getReconciliationSummary") == asked + 1 && !page.isLoading(); }));
        EXPECT_TRUE(summaryFailed(page));
        EXPECT_FALSE(find<QLabel>(&page, "sumUnreconciled")->isVisible());
        EXPECT_FALSE(find<QLabel>(&page, "sumLastReconciled")->isVisible());
        EXPECT_EQ(page.table()->model()->rowCount(), 1); // the lines came
        EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");

        backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{"unreconciled_count":3,
            "unreconciled_credits":250},"account":{"last_reconciled_date":"2025-05-31"}}})"));
        const int before = backend.count("acc_getReconciliationSummary");
        find<QAbstractButton>(&page, "reconcileSummaryRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getReconciliationSummary") == before + 1 && !page.isLoading(); }));
        EXPECT_FALSE(summaryFailed(page));
        EXPECT_EQ(find<QLabel>(&page, "sumUnreconciled")->text(), "3 items");

        // A refresh that fails keeps the figures on show, and says they were read earlier.
        backend.replyRaw("acc_getReconciliationSummary", 500, "down", "text/plain");
        page.setStatusFilter(QStringLiteral("all"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getReconciliationSummary") == before + 2 && !page.isLoading(); }));
        EXPECT_TRUE(summaryFailed(page));
        EXPECT_EQ(find<LoadFailedView>(&page, "reconcileSummaryFailed")->message(),
                  "Could not refresh the reconciliation summary. What is shown was read earlier.");
        EXPECT_TRUE(find<QLabel>(&page, "sumUnreconciled")->isVisible());
        EXPECT_EQ(find<QLabel>(&page, "sumUnreconciled")->text(), "3 items");
        EXPECT_EQ(find<QLabel>(&page, "sumCredits")->text(), "R 250.00");
        EXPECT_EQ(find<QLabel>(&page, "sumLastReconciled")->text(), "31 May 2025");
    }
}

// Read again (the page opened once more, or the same filters asked again) and failed: what is
// shown was read before, and the page says so rather than pass it off as the figures of now.
TEST_F(AccountingBooksPagesTest, AFailedRefreshSaysTheFiguresShownWereReadEarlier) {
    struct Case {
        const char *name, *action, *good, *note, *retry, *message;
        std::function<QWidget *()> open;
        std::function<bool(QWidget *)> loading;
        std::function<int(QWidget *)> shown;
        bool reopen; // read again by opening the page anew, else by asking the same filters again
    };
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{"unreconciled_count":1}}})"));
    const Case cases[] = {
        {"bank accounts", "acc_getBankAccounts", R"({"success":true,"data":[{"id":1,"account_name":"Main","current_balance":900}]})",
         "bankRefreshFailed", "bankRefreshRetry", "Could not refresh the bank accounts. What is shown was read earlier.",
         [] { return new BankAccountsPage(); }, [](QWidget *w) { return static_cast<BankAccountsPage *>(w)->isLoading(); },
         [](QWidget *w) { return static_cast<BankAccountsPage *>(w)->table()->model()->rowCount(); }, true},
        {"debtors dashboard", "acc_getDebtorsDashboard", R"({"success":true,"data":{"summary":{"total_debtors":7}}})",
         "debtorsRefreshFailed", "debtorsRefreshRetry", "Could not refresh the debtors figures. What is shown was read earlier.",
         [] { return new DebtorsDashboard(); }, [](QWidget *w) { return static_cast<DebtorsDashboard *>(w)->isLoading(); },
         [](QWidget *w) {
             auto *count = w->findChild<QLabel *>(QStringLiteral("debtorsCount"));
             return count && count->isVisibleTo(w) ? count->text().toInt() : 0;
         }, true},
        {"reconciliation", "acc_getBankTransactions", R"({"success":true,"data":{"total":1,"transactions":[{"id":11,"amount":5}]}})",
         "reconcileLoadFailed", "reconcileRetry", "Could not refresh the bank lines. What is shown was read earlier.",
         [] { return new BankReconciliationPage(js(R"({"id":5,"account_name":"Main"})")); },
         [](QWidget *w) { return static_cast<BankReconciliationPage *>(w)->isLoading(); },
         [](QWidget *w) { return static_cast<BankReconciliationPage *>(w)->table()->model()->rowCount(); }, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const auto noteShown = [&](QWidget *w) {
            auto *v = w->findChild<LoadFailedView *>(QString::fromLatin1(k.note));
            return v && v->isVisibleTo(w) && v->message() == QString::fromLatin1(k.message);
        };
        backend.reply(k.action, js(k.good));
        std::unique_ptr<QWidget> page(k.open());
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !k.loading(page.get()) && k.shown(page.get()) > 0; }));
        const int shown = k.shown(page.get());
        EXPECT_FALSE(noteShown(page.get()));

        const int reads = backend.count(k.action);
        backend.replyRaw(k.action, 500, "down", "text/plain");
        if (k.reopen) {
            page.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            page.reset(k.open());
            page->show();
        } else {
            static_cast<BankReconciliationPage *>(page.get())->setStatusFilter(QStringLiteral("unreconciled"));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) == reads + 1 && !k.loading(page.get()); }));
        EXPECT_TRUE(testutil::waitUntil([&] { return noteShown(page.get()); }));
        EXPECT_EQ(k.shown(page.get()), shown); // the figures read before stay, marked as such
        EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

        // Retry once the backend answers: the note goes.
        backend.reply(k.action, js(k.good));
        auto *retry = page->findChild<QAbstractButton *>(QString::fromLatin1(k.retry));
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) == reads + 2 && !k.loading(page.get()); }));
        EXPECT_TRUE(testutil::waitUntil([&] { return !noteShown(page.get()); }));
    }
}

TEST_F(AccountingBooksPagesTest, ReconciliationLinesThatCouldNotBeLoadedAreNeitherNoneNorTheLastFiltersLines) {
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    backend.replyRaw("acc_getBankTransactions", 500, "down", "text/plain");
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.count("acc_getBankTransactions") == 1; }));
    ASSERT_TRUE(testutil::settle());
    // Not "No transactions found ... Import a bank statement to get started".
    EXPECT_FALSE(find<QWidget>(&page, "reconcileEmpty")->isVisible());
    EXPECT_TRUE(find<QWidget>(&page, "reconcileLoadFailed")->isVisible());
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");

    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":1,"transactions":[
        {"id":11,"amount":-150.5,"is_reconciled":0}]}})"));
    find<QAbstractButton>(&page, "reconcileRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 1; }));
    EXPECT_FALSE(find<QWidget>(&page, "reconcileLoadFailed")->isVisible());

    // Another status whose load fails: the unreconciled line is not shown (nor selectable) as a
    // reconciled one.
    backend.reply("acc_getBankTransactions", js(R"({"success":false,"desc":"Busy"})"));
    page.setStatusFilter(QStringLiteral("reconciled"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.count("acc_getBankTransactions") == 3; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(page.table()->model()->rowCount(), 0);
    EXPECT_TRUE(find<QWidget>(&page, "reconcileLoadFailed")->isVisible());
    EXPECT_FALSE(find<QWidget>(&page, "reconcileEmpty")->isVisible());
    page.selectAll(true);
    EXPECT_TRUE(page.selection().isEmpty());
    // A reload of the same filters that fails keeps the lines it had for them, and says so.
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":1,"transactions":[
        {"id":12,"amount":80,"is_reconciled":1}]}})"));
    page.setStatusFilter(QStringLiteral("all"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 1; }));
    EXPECT_FALSE(find<QWidget>(&page, "reconcileLoadFailed")->isVisible());
    backend.replyRaw("acc_getBankTransactions", 500, "down", "text/plain");
    await(page.loadData());
    EXPECT_EQ(page.table()->model()->rowCount(), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return find<QWidget>(&page, "reconcileLoadFailed")->isVisible(); }));
    EXPECT_EQ(find<LoadFailedView>(&page, "reconcileLoadFailed")->message(),
              "Could not refresh the bank lines. What is shown was read earlier.");
}

// A From Date after the To Date asked for the lines of a period that ends before it starts, and
// its "No transactions found ... Import a bank statement" read as an account without a statement;
// such a date is refused with the reports' message and the period on show stays. A date that
// meets the other is taken.
TEST_F(AccountingBooksPagesTest, ReconciliationRefusesAPeriodThatEndsBeforeItStarts) {
    Clock::setManual(QDateTime(QDate(2025, 6, 30), QTime(10, 0)));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":0,"transactions":[]}})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.count("acc_getBankTransactions") == 1; }));
    const QString from = find<QPushButton>(&page, "reconcileFromDate")->text();
    const QString to = find<QPushButton>(&page, "reconcileToDate")->text();
    ASSERT_EQ(to, "2025-06-30");
    const struct {
        bool from;
        QDate date;
        bool taken;
    } cases[] = {{true, QDate(2025, 7, 1), false}, {false, QDate(2025, 3, 31), false}, {true, QDate(2025, 6, 30), true},
                 {false, QDate(2025, 6, 30), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        toaster.shown.clear();
        const int loads = backend.count("acc_getBankTransactions");
        if (c.from)
            page.setFromDate(c.date);
        else
            page.setToDate(c.date);
        if (!c.taken) {
            EXPECT_EQ(lastSnack(), QString::fromLatin1(AccountingUi::kReversedPeriod));
            EXPECT_EQ(backend.count("acc_getBankTransactions"), loads);
            EXPECT_FALSE(page.isLoading());
            EXPECT_EQ(find<QPushButton>(&page, "reconcileFromDate")->text(), from);
            EXPECT_EQ(find<QPushButton>(&page, "reconcileToDate")->text(), to);
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.count("acc_getBankTransactions") == loads + 1; }));
        EXPECT_TRUE(toaster.shown.isEmpty());
        EXPECT_EQ(backend.last("acc_getBankTransactions")->field(c.from ? "from_date" : "to_date"), "2025-06-30");
    }
    Clock::reset();
}

TEST_F(AccountingBooksPagesTest, ReconcilingTheLastPageAwayGoesBackToThePageThatIsLeft) {
    // 51 open lines, the 51st alone on page 2; once it is reconciled (on its own or by the bulk
    // button) page 2 no longer exists and the page shows page 1 with its 50 lines.
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk" : "single");
        int open = 51;
        backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
        backend.replyWith("acc_getBankTransactions", [&open](const StandInRequest &req) {
            const int offset = req.field("offset").toInt();
            Json rows = Json::array();
            for (int i = offset; i < open && i < offset + 50; ++i)
                rows.push_back(Json{{"id", 100 + i}, {"amount", 1}, {"is_reconciled", 0}});
            return StandInReply::json(Json{{"success", true}, {"data", Json{{"total", open}, {"transactions", rows}}}});
        });
        backend.replyWith("acc_reconcileTransaction", [&open](const StandInRequest &) {
            --open;
            return StandInReply::json(Json{{"success", true}});
        });
        BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 50; }));
        page.goToPage(1);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 1; }));
        if (bulk) {
            page.selectAll(true);
            await(page.reconcileSelected());
        } else {
            await(page.reconcileLine(150));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 50; }));
        EXPECT_EQ(page.currentPage(), 0);
        EXPECT_EQ(backend.last("acc_getBankTransactions")->field("offset"), "0");
        EXPECT_FALSE(find<QWidget>(&page, "reconcileEmpty")->isVisible());
    }
}

TEST_F(AccountingBooksPagesTest, ALineReconciledOnItsOwnIsSentOnceAndLeavesTheSelection) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":2,"transactions":[
        {"id":11,"amount":5,"is_reconciled":0},{"id":12,"amount":6,"is_reconciled":0}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 2; }));
    page.selectAll(true);
    backend.reply("acc_reconcileTransaction", Json{{"success", true}});
    backend.delay("acc_reconcileTransaction", 150);
    QCoro::Task<> first = page.reconcileLine(11);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_reconcileTransaction") == 1; }));
    await(page.reconcileLine(11)); // pressed again while the first is out
    await(std::move(first));
    EXPECT_EQ(backend.count("acc_reconcileTransaction"), 1);
    EXPECT_EQ(page.selection(), QList<qint64>({12}));
    backend.reply("acc_reconcileTransaction", Json{{"success", false}});
    backend.delay("acc_reconcileTransaction", 0);
    await(page.unmatchLine(11));
    EXPECT_EQ(lastSnack(), "Failed to unmatch");
}

// The account card and title show what the account has: a bank, number or name it lacks is left
// empty, never written out as "null".
TEST_F(AccountingBooksPagesTest, TheReconciledAccountsMissingValuesAreNotShownAsNull) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":0,"transactions":[]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{}})"));
    for (const char *account : {R"({"id":1,"account_name":"Main"})", R"({"id":1,"account_name":null,"bank_name":null,"account_number":null})"}) {
        SCOPED_TRACE(account);
        BankReconciliationPage page(js(account));
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        QStringList shown;
        for (QLabel *l : page.findChildren<QLabel *>())
            if (l->isVisibleTo(&page) && l->text().contains(QLatin1String("null")))
                shown << l->text();
        EXPECT_EQ(shown.join("\n").toStdString(), "");
    }
}

// A name, number or code a row lacks (absent or null) is shown empty, not as the word "null": the
// bank accounts, the age analysis's learners, and the report lines.
TEST_F(AccountingBooksPagesTest, ValuesARowLacksAreEmptyNotNull) {
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":1,"account_name":null,"bank_name":"FNB"}]})"));
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[{"learner_name":null,"total_balance":5}],"totals":{}}})"));
    backend.reply("acc_getTrialBalance", js(R"({"success":true,"data":[{"account_name":null,"trial_debit":5}],
        "totals":{"total_debit":5,"total_credit":5,"difference":0,"is_balanced":true}})"));
    BankAccountsPage banks;
    banks.show();
    AgeAnalysisPage ages;
    ages.show();
    TrialBalancePage trial;
    trial.show();
    ASSERT_TRUE(testutil::waitUntil([&] {
        return !banks.isLoading() && banks.table()->model()->rowCount() == 1 && !ages.isLoading() && ages.table()->model()->rowCount() == 1;
    }));
    await(trial.generate());
    auto *trialTable = find<QTableView>(&trial, "tbTable");
    ASSERT_TRUE(trialTable);
    std::unique_ptr<QStandardItemModel> lines(ReportParts::accountLines(js(R"([{"account_name":null,"balance":5}])"), 0xFF4CAF50, nullptr));
    const struct {
        const char *name;
        QAbstractItemModel *model;
        int columns;
    } cases[] = {{"bank accounts", banks.table()->model(), 2}, {"age analysis", ages.table()->model(), 1},
                 {"trial balance", trialTable->model(), 2}, {"report lines", lines.get(), 2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_GE(k.model->rowCount(), 1);
        for (int c = 0; c < k.columns; ++c)
            EXPECT_FALSE(k.model->index(0, c).data().toString().contains(QLatin1String("null"))) << c;
    }
    EXPECT_EQ(banks.table()->model()->index(0, 1).data().toString(), "FNB - ");
}

// The same for the lines drawn as labels: a VAT line without a date or description, and an overdue
// invoice without its day count, show no "null".
TEST_F(AccountingBooksPagesTest, LinesWithoutADateDescriptionOrDayCountShowNoNull) {
    backend.reply("acc_getVatReport", js(R"({"success":true,"vat_settings":{"is_vat_registered":1,"vat_number":"4123"},
        "output_vat":[{"amount":10}],"input_vat":[{"date":null,"description":null,"amount":5}],
        "summary":{"total_output_vat":10,"total_input_vat":5,"vat_payable":5,"vat_refundable":0}})"));
    backend.reply("acc_getDebtorsDashboard", js(R"({"success":true,"data":{"summary":{"total_debtors":1},
        "overdue_invoices":[{"learner_name":"Ann","balance_due":50}]}})"));
    VatReportPage vat;
    vat.show();
    await(vat.periodBar()->generate());
    ASSERT_EQ(vat.findChildren<QWidget *>("vatOutputLine").size() + vat.findChildren<QWidget *>("vatInputLine").size(), 2);
    DebtorsDashboard debtors;
    debtors.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !debtors.isLoading(); }));
    for (QWidget *page : {static_cast<QWidget *>(&vat), static_cast<QWidget *>(&debtors)}) {
        SCOPED_TRACE(page->objectName().toStdString());
        QStringList shown;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->isVisibleTo(page) && l->text().contains(QLatin1String("null")))
                shown << l->text();
        EXPECT_EQ(shown.join("\n").toStdString(), "");
    }
}

TEST_F(AccountingBooksPagesTest, ReconciliationWithoutAnAccountSendsNothing) {
    BankReconciliationPage none;
    EXPECT_TRUE(find<QWidget>(&none, "noBankAccount"));
    EXPECT_FALSE(none.isLoading());
    BankReconciliationPage noId(js(R"({"account_name":"Main"})"));
    noId.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !noId.isLoading(); }));
    EXPECT_EQ(backend.count("acc_getBankTransactions"), 0);
    // A page of 5 000 lines is shown without paging past the backend's total.
    Json lines = Json::array();
    for (int i = 0; i < 5000; ++i)
        lines.push_back(Json{{"id", i}, {"amount", i}, {"description", "Line"}});
    backend.reply("acc_getBankTransactions", Json{{"success", true}, {"data", Json{{"total", 5000}, {"transactions", lines}}}});
    BankReconciliationPage big(js(R"({"id":1})"));
    big.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !big.isLoading() && big.table()->model()->rowCount() == 5000; }, testutil::scaledWaitMs(20000)));
    EXPECT_EQ(big.totalPages(), 100);
}

// The accounting pages' text buttons ("Go Back" on a reconciliation opened without an account)
// wear the kit's outlined look, a brand-blue outline round a white box: they were the system's grey push button among the kit's cards.
TEST_F(AccountingBooksPagesTest, TextButtonsWearTheKitsOutline) {
    BankReconciliationPage none;
    none.resize(800, 600);
    none.show();
    auto *back = find<QPushButton>(&none, "reconciliationGoBack");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->accessibleName(), "Go Back");
    QCoreApplication::processEvents();
    const QImage shot = back->grab().toImage();
    ASSERT_GT(shot.height(), 20);
    const int mid = shot.height() / 2;
    const auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
    };
    const QColor outline(shot.pixel(1, mid)), inside(shot.pixel(5, mid));
    EXPECT_TRUE(near(outline, QColor(0x32, 0x79, 0xB6))) << outline.name().toStdString();
    EXPECT_TRUE(near(inside, Qt::white)) << inside.name().toStdString();
}

TEST_F(AccountingBooksPagesTest, DebtorsFiguresThatCouldNotBeLoadedAreNotZeros) {
    backend.reply("acc_getDebtorsDashboard", js(R"({"success":false,"desc":"Busy"})"));
    DebtorsDashboard dash;
    dash.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !dash.isLoading() && find<QWidget>(&dash, "debtorsLoadFailed"); }));
    EXPECT_FALSE(find<QLabel>(&dash, "debtorsTotalOutstanding"));
    EXPECT_FALSE(find<QWidget>(&dash, "recentPayments"));
    EXPECT_EQ(testutil::accessibilityProblems(&dash).join("\n").toStdString(), "");
    backend.reply("acc_getDebtorsDashboard", js(R"({"success":true,"data":{"summary":{"total_outstanding":"1200"}}})"));
    find<QAbstractButton>(&dash, "debtorsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !dash.isLoading() && find<QLabel>(&dash, "debtorsTotalOutstanding"); }));
    EXPECT_EQ(find<QLabel>(&dash, "debtorsTotalOutstanding")->text(), "R 1,200.00");
    EXPECT_FALSE(find<QWidget>(&dash, "debtorsLoadFailed"));
    // A later load that fails keeps the figures read for this school.
    backend.replyRaw("acc_getDebtorsDashboard", 500, "down", "text/plain");
    await(dash.loadData());
    ASSERT_TRUE(find<QLabel>(&dash, "debtorsTotalOutstanding"));
    EXPECT_EQ(find<QLabel>(&dash, "debtorsTotalOutstanding")->text(), "R 1,200.00");
}

// The debtors dashboard's captions, dates and empty lines read at 4.5:1 or better on its cards
// and the page; only the figures, amounts and "days overdue" lines keep their status colours.
TEST_F(AccountingBooksPagesTest, DebtorsDashboardTextsAreReadable) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty lists" : "full lists");
        backend.reply("acc_getDebtorsDashboard",
                      empty ? js(R"({"success":true,"data":{"summary":{"total_outstanding":"1200"}}})")
                            : js(R"({"success":true,"data":{"summary":{"total_outstanding":"1200","current_amount":100,"days_30":200,
                                     "days_60":300,"days_90":400,"total_debtors":7},
                                     "recent_payments":[{"learner_name":"Ann Botha","payment_date":"2025-03-05","amount":10}],
                                     "overdue_invoices":[{"learner_name":"Ben Botha","days_overdue":12,"balance_due":50}]}})"));
        DebtorsDashboard dash;
        dash.resize(1100, 1000);
        dash.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !dash.isLoading() && find<QLabel>(&dash, "debtorsTotalOutstanding"); }));
        QStringList faint = testutil::faintTexts(&dash);
        faint.removeIf([](const QString &f) { return f.startsWith("\"R ") || f.contains(" days overdue\"") || f.startsWith("\"7\""); });
        EXPECT_EQ(faint.join("\n").toStdString(), "");
    }
}

// An overdue invoice one day late said "1 days overdue".
TEST_F(AccountingBooksPagesTest, DebtorsOverdueLineCountsOneDayAsADay) {
    const struct {
        const char *days;
        const char *line;
    } cases[] = {{"1", "1 day overdue"}, {"2", "2 days overdue"}, {"12", "12 days overdue"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.days);
        backend.reply("acc_getDebtorsDashboard",
                      js(QStringLiteral(R"({"success":true,"data":{"summary":{"total_outstanding":"50"},
                           "overdue_invoices":[{"learner_name":"Ben Botha","days_overdue":%1,"balance_due":50}]}})")
                             .arg(QLatin1String(c.days))
                             .toStdString()
                             .c_str()));
        DebtorsDashboard dash;
        dash.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !dash.isLoading() && find<QLabel>(&dash, "debtorsTotalOutstanding"); }));
        QStringList overdue;
        for (const QLabel *l : dash.findChildren<QLabel *>())
            if (l->text().contains(QLatin1String("overdue")) && l->text().front().isDigit())
                overdue << l->text();
        EXPECT_EQ(overdue, QStringList{QString::fromLatin1(c.line)});
    }
}

// The age analysis' table of debtors is one stop for Tab: the arrows move within it and Tab goes
// on, instead of through nine cells per debtor.
TEST_F(AccountingBooksPagesTest, TabLeavesTheAgeAnalysisTable) {
    backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[{"learner_name":"A","total_balance":10},
        {"learner_name":"B","total_balance":20}],"totals":{"current_amount":30}}})"));
    AgeAnalysisPage age;
    age.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !age.isLoading() && age.table()->model()->rowCount() == 2; }));
    QTableView *table = age.table();
    table->window()->activateWindow();
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    ASSERT_TRUE(testutil::waitUntil([&] { return table->hasFocus(); }));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
}

// An amount's "R " stood only as a hint in the journal lines, gone with the first digit typed, and
// as a tool tip on a new bank account's opening balance; it now stands before each amount field.
TEST_F(AccountingBooksPagesTest, AmountFieldsShowTheirRandBeforeThem) {
    struct Case {
        const char *dialog;
        std::function<void()> open;
        std::vector<const char *> fields;
    };
    const Case cases[] = {
        {"journal entry", [] { fireAndForget(JournalEntryEditor::open(), QStringLiteral("new entry")); },
         {"journalDebit_0", "journalCredit_0", "journalDebit_1", "journalCredit_1"}},
        {"bank account", [] { fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank")); },
         {"bankOpeningBalance"}},
    };
    QWidget window;
    showNavigatorOn(window, 1000, 700);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        c.open();
        QWidget *dialog = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().isEmpty() && (dialog = KitModal::openContents().last()); }));
        for (const char *name : c.fields) {
            SCOPED_TRACE(name);
            auto *field = find<QLineEdit>(dialog, name);
            ASSERT_TRUE(field);
            ASSERT_TRUE(testutil::waitUntil([&] { return field->isVisible(); }));
            field->setFocus();
            QTest::keyClicks(field, "1500");
            const QRect at(field->mapTo(dialog, QPoint(0, 0)), field->size());
            bool before = false;
            for (QLabel *l : dialog->findChildren<QLabel *>()) {
                const QRect r(l->mapTo(dialog, QPoint(0, 0)), l->size());
                if (l->text() == QLatin1String("R ") && l->isVisible() && r.right() < at.left() && at.left() - r.right() <= 10 &&
                    r.top() < at.bottom() && r.bottom() > at.top())
                    before = true;
            }
            EXPECT_TRUE(before) << "no \"R \" just before the amount";
        }
        KitModal::close(dialog);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// The filters of the reconciliation, the age analysis and the VAT period stood without their names:
// two dates side by side (which the from, which the to?), "Unreconciled" or "All Grades" alone.
// Each field is named just above it, as the ledger's and the reports' fields are.
TEST_F(AccountingBooksPagesTest, EveryFilterFieldIsNamedAboveIt) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":0,"transactions":[]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{}})"));
    backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[],"totals":{}}})"));
    struct Field {
        const char *field, *name;
    };
    struct Case {
        const char *page;
        std::function<QWidget *()> make;
        std::vector<Field> fields;
        const char *button, *levelWith; // a button of the row, and the date field it stands level with
    };
    const Case cases[] = {
        {"reconciliation", [] { return new BankReconciliationPage(js(R"({"id":1,"account_name":"Main"})")); },
         {{"reconcileStatus", "Status"}, {"reconcileFromDate", "From Date"}, {"reconcileToDate", "To Date"}},
         "reconcileClear", "reconcileFromDate"},
        {"age analysis", [] { return new AgeAnalysisPage(); },
         {{"ageAsAtDate", "As At Date"}, {"ageGrade", "Grade"}, {"ageMinBalance", "Min Balance"}}, "ageRefresh", "ageAsAtDate"},
        {"VAT period", [] { return new VatPeriodBar(); }, {{"vatFromDate", "From Date"}, {"vatToDate", "To Date"}}, "vatGenerate",
         "vatFromDate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        std::unique_ptr<QWidget> page(c.make());
        page->resize(1000, 700);
        page->show();
        for (const Field &f : c.fields) {
            SCOPED_TRACE(f.name);
            QWidget *field = nullptr;
            ASSERT_TRUE(testutil::waitUntil([&] { return (field = find<QWidget>(page.get(), f.field)) && field->isVisible(); }));
            const QRect at(field->mapTo(page.get(), QPoint(0, 0)), field->size());
            QLabel *named = nullptr;
            for (QLabel *l : page->findChildren<QLabel *>())
                if (l->text() == QLatin1String(f.name) && l->isVisible()) {
                    const QRect label(l->mapTo(page.get(), QPoint(0, 0)), l->size());
                    // Above the field, within a line of it, starting over it (or over its "R " before it).
                    if (label.bottom() <= at.top() && at.top() - label.bottom() <= 12 && label.left() >= at.left() - 40 &&
                        label.left() < at.right())
                        named = l;
                }
            EXPECT_TRUE(named) << "no \"" << f.name << "\" just above its field";
        }
        // The buttons beside the named fields stand level with them.
        QWidget *b = find<QWidget>(page.get(), c.button);
        QWidget *date = find<QWidget>(page.get(), c.levelWith);
        ASSERT_TRUE(b && date);
        const int buttonBottom = b->mapTo(page.get(), QPoint(0, b->height())).y();
        const int fieldBottom = date->mapTo(page.get(), QPoint(0, date->height())).y();
        EXPECT_LE(std::abs(buttonBottom - fieldBottom), 6) << c.button;
    }
}

// The age analysis lists every debtor of the school in its table, which kept a fixed 360-pixel box
// inside the page's scrolling body: 27 debtors of the sample school scrolled inside it, the
// window empty beneath it at 1920x1080. The table is as tall as its rows (and its sideways scroll
// bar when the columns are wider than the window), and the page scrolls as a whole.
TEST_F(AccountingBooksPagesTest, EveryDebtorShowsWithoutScrollingTheAgeTable) {
    Json debtors = Json::array();
    for (int i = 0; i < 27; ++i)
        debtors.push_back(Json{{"learner_name", "Learner with a long family name " + std::to_string(i)}, {"grade", "4"},
                               {"class_name", "4A"}, {"days_60", 1000 + i}, {"total_balance", 1000 + i}});
    backend.reply("acc_getAgeAnalysis", Json{{"success", true}, {"data", {{"debtors", debtors}, {"totals", Json::object()}}}});
    for (const QSize size : {QSize(1920, 1080), QSize(800, 600), QSize(420, 600)}) {
        AgeAnalysisPage age;
        age.resize(size);
        age.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !age.isLoading() && age.table()->model()->rowCount() == 27; }));
        const auto allRowsShown = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTableView *t = age.table();
            const int last = t->model()->rowCount() - 1;
            return t->rowViewportPosition(last) + t->rowHeight(last) <= t->viewport()->height() && t->verticalScrollBar()->maximum() == 0;
        };
        EXPECT_TRUE(testutil::waitUntil(allRowsShown)) << size.width() << "x" << size.height();
    }
}

// The age table's columns were as wide as their texts and stopped short of the table, its header's
// grey running on past them. The learner's name takes the room left, so the columns span the table
// in a window of any width; in a window too narrow for them each keeps its texts' width and the
// table scrolls sideways.
TEST_F(AccountingBooksPagesTest, TheAgeTableColumnsSpanTheTableAndKeepTheirTexts) {
    Json debtors = Json::array();
    for (int i = 0; i < 5; ++i)
        debtors.push_back(Json{{"learner_name", "Learner " + std::to_string(i)}, {"grade", "4"}, {"class_name", "4A"},
                               {"current_amount", 125000.5 + i}, {"days_120_plus", 300}, {"total_balance", 125300.5 + i}});
    backend.reply("acc_getAgeAnalysis", Json{{"success", true}, {"data", {{"debtors", debtors}, {"totals", Json::object()}}}});
    for (const QSize size : {QSize(1920, 1080), QSize(800, 600), QSize(420, 600)}) {
        AgeAnalysisPage age;
        age.resize(size);
        age.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !age.isLoading() && age.table()->model()->rowCount() == 5; }));
        QTableView *t = age.table();
        const auto settled = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            int sum = 0;
            for (int c = 0; c < t->model()->columnCount(); ++c)
                sum += t->columnWidth(c);
            return size.width() < 800 ? sum > t->viewport()->width() : sum == t->viewport()->width();
        };
        EXPECT_TRUE(testutil::waitUntil(settled)) << size.width() << "x" << size.height();
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            const int needed = std::max(static_cast<QAbstractItemView *>(t)->sizeHintForColumn(c), t->horizontalHeader()->sectionSizeHint(c));
            EXPECT_GE(t->columnWidth(c), needed) << size.width() << " column " << c;
        }
    }
}

// The ledger's columns were as wide as their texts and stopped short of the table (515 of its 860
// pixels at 1920x1080), its header's grey running on past them. The description takes the room
// left, so the columns span the table at any width, a page of lines taller than the table (its
// scroll bar taking room) too; where the texts are wider than the table, each column keeps its
// texts' width and the table scrolls sideways.
TEST_F(AccountingBooksPagesTest, TheLedgerColumnsSpanTheTableAndKeepTheirTexts) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    const std::string longer = "Fees received by EFT for the Grade 7 farewell, the stationery packs and the aftercare of the whole term";
    for (const auto &[lines, description] : {std::pair<int, std::string>{8, "Fees received by EFT"}, {40, "Fees received by EFT"}, {8, longer}}) {
        Json rows = Json::array();
        for (int i = 0; i < lines; ++i)
            rows.push_back(Json{{"transaction_date", "2026-12-09"}, {"entry_number", "JE-00000" + std::to_string(i % 10)},
                                {"account_code", "1100"}, {"account_name", "Bank - Cheque Account"},
                                {"description", description}, {"debit_amount", 51450.0 + i}});
        backend.reply("acc_getGLTransactions", Json{{"success", true}, {"total", lines}, {"transactions", rows}});
        for (const QSize size : {QSize(1920, 1080), QSize(800, 600)}) {
            SCOPED_TRACE(std::to_string(lines) + " lines of " + description + " at " + std::to_string(size.width()));
            GLTransactionsPage ledger;
            ledger.resize(size);
            ledger.show();
            ASSERT_TRUE(testutil::waitUntil([&] { return !ledger.isLoading() && ledger.table()->model()->rowCount() == lines; }));
            QTableView *t = ledger.table();
            const auto needed = [&](int c) {
                return std::max(static_cast<QAbstractItemView *>(t)->sizeHintForColumn(c), t->horizontalHeader()->sectionSizeHint(c));
            };
            int texts = 0; // the columns' widths for their texts
            for (int c = 0; c < t->model()->columnCount(); ++c)
                texts += needed(c);
            int sum = 0;
            const auto settled = [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                sum = 0;
                for (int c = 0; c < t->model()->columnCount(); ++c)
                    sum += t->columnWidth(c);
                return sum == std::max(texts, t->viewport()->width());
            };
            EXPECT_TRUE(testutil::waitUntil(settled)) << sum << " for texts of " << texts << " in " << t->viewport()->width();
            if (description == longer && size.width() == 800) {
                EXPECT_GT(sum, t->viewport()->width()); // too narrow: it scrolls sideways
            }
            for (int c = 0; c < t->model()->columnCount(); ++c)
                EXPECT_GE(t->columnWidth(c), needed(c)) << "column " << c;
        }
    }
}

TEST_F(AccountingBooksPagesTest, DebtorsDashboardAndAgeAnalysis) {
    backend.reply("acc_getDebtorsDashboard", js(R"({"success":true,"data":{"summary":{"days_90":100,"days_120_plus":50.5,"total_outstanding":"1200"},
        "recent_payments":[{"learner_name":"A","payment_date":"2025-03-05","amount":10},{"learner_name":"B"},{"learner_name":"C"},
                           {"learner_name":"D"},{"learner_name":"E"},{"learner_name":"F"},{"learner_name":"G"}]}})"));
    DebtorsDashboard dash;
    dash.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !dash.isLoading() && find<QLabel>(&dash, "debtors90"); }));
    EXPECT_EQ(find<QLabel>(&dash, "debtors90")->text(), "R 150.50");
    EXPECT_EQ(find<QLabel>(&dash, "debtorsTotalOutstanding")->text(), "R 1,200.00");
    EXPECT_EQ(find<QLabel>(&dash, "debtorsCount")->text(), "0");
    EXPECT_EQ(find<QWidget>(&dash, "recentPayments")->findChildren<QWidget *>("debtorLine").size(), 5);
    bool dateShown = false;
    for (QLabel *l : find<QWidget>(&dash, "recentPayments")->findChildren<QLabel *>())
        dateShown = dateShown || l->text() == "05 Mar 2025";
    EXPECT_TRUE(dateShown);
    EXPECT_TRUE(find<QWidget>(&dash, "overdueInvoices"));
    find<QPushButton>(&dash, "debtorsStatements")->click();
    EXPECT_EQ(lastSnack(), "Statements - Coming soon");
    find<QPushButton>(&dash, "debtorsAgeAnalysis")->click();
    EXPECT_EQ(routes.last(), "push /accounting_age_analysis");
    EXPECT_EQ(testutil::accessibilityProblems(&dash).join("\n").toStdString(), "");

    Clock::setManual(QDateTime(QDate(2025, 6, 30), QTime(9, 0)));
    backend.reply("acc_getAgeAnalysis", js(R"({"success":true,"data":{"debtors":[{"learner_name":"A","days_60":0,"total_balance":0}],
        "totals":{"current_amount":10}}})"));
    AgeAnalysisPage age;
    age.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == 1 && !age.isLoading(); }));
    auto r = backend.last("acc_getAgeAnalysis");
    EXPECT_EQ(r->field("as_at_date"), "2025-06-30");
    EXPECT_FALSE(r->hasField("grade_filter"));
    EXPECT_FALSE(r->hasField("min_balance"));
    EXPECT_EQ(age.table()->model()->index(0, 5).data().toString(), "-");
    EXPECT_EQ(age.table()->model()->index(0, 8).data().toString(), "R 0.00");
    EXPECT_EQ(find<QLabel>(&age, "ageTotal_days_120_plus")->text(), "R 0.00");
    int sent = 1;
    for (const char *text : {"0", "-5", ""}) {
        age.applyMinBalance(QString::fromLatin1(text));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == sent + 1 && !age.isLoading(); }));
        ++sent;
        EXPECT_FALSE(backend.last("acc_getAgeAnalysis")->hasField("min_balance")) << text;
    }
    // A grouped amount reads; text that does not read is refused and the filter in force stays.
    auto *min = find<QLineEdit>(&age, "ageMinBalance");
    min->setText("1,500");
    QTest::keyClick(min, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == sent + 1 && !age.isLoading(); }));
    ++sent;
    EXPECT_EQ(backend.last("acc_getAgeAnalysis")->field("min_balance"), "1500.0");
    for (const char *bad : {"abc", "1500,50"}) {
        min->setText(bad);
        QTest::keyClick(min, Qt::Key_Return);
        EXPECT_EQ(lastSnack(), "Enter an amount such as 1500.00") << bad;
        EXPECT_EQ(min->text(), bad);
        EXPECT_EQ(age.minBalance(), Money::fromCents(150000)) << bad;
    }
    find<QPushButton>(&age, "ageRefresh")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == sent + 1 && !age.isLoading(); }));
    ++sent;
    EXPECT_EQ(backend.last("acc_getAgeAnalysis")->field("min_balance"), "1500.0");
    age.setGrade(QStringLiteral("R"));
    age.applyMinBalance(QStringLiteral("100"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == sent + 2 && !age.isLoading(); }));
    EXPECT_EQ(backend.last("acc_getAgeAnalysis")->field("grade_filter"), "R");
    EXPECT_EQ(backend.last("acc_getAgeAnalysis")->field("min_balance"), "100.0");
    EXPECT_EQ(find<QLineEdit>(&age, "ageMinBalance")->text(), "100.0");
    // Typed and left without Enter (Refresh pressed next): the amount is taken, not emptied away
    // under a list loaded without it. Left unchanged, nothing loads again.
    age.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&age));
    min->setFocus();
    min->selectAll();
    QTest::keyClicks(min, "250");
    const int before = backend.count("acc_getAgeAnalysis");
    find<QPushButton>(&age, "ageRefresh")->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == before + 1 && !age.isLoading(); }));
    EXPECT_EQ(backend.last("acc_getAgeAnalysis")->field("min_balance"), "250.0");
    EXPECT_EQ(min->text(), "250.0");
    min->setFocus();
    find<QPushButton>(&age, "ageRefresh")->setFocus();
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("acc_getAgeAnalysis"), before + 1);
    sent = before + 1;
    age.applyMinBalance(QStringLiteral("100"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == sent + 1 && !age.isLoading(); }));

    // A refused load keeps the rows only under the filters they were loaded for.
    const auto shownRows = [&] { return age.table()->isVisible() ? age.table()->model()->rowCount() : 0; };
    const auto loadWith = [&](StandInReply reply, const std::function<void()> &change) {
        backend.replyWith("acc_getAgeAnalysis", [reply](const StandInRequest &) { return reply; });
        const int before = backend.count("acc_getAgeAnalysis");
        change();
        return testutil::waitUntil([&] { return backend.count("acc_getAgeAnalysis") == before + 1 && !age.isLoading(); });
    };
    ASSERT_EQ(shownRows(), 1);
    ASSERT_TRUE(loadWith(StandInReply::json(js(R"({"success":false})"), 500), [&] { find<QPushButton>(&age, "ageRefresh")->click(); }));
    EXPECT_EQ(shownRows(), 1); // the same filters: the rows still stand for them
    EXPECT_FALSE(find<QLabel>(&age, "ageLoadFailed")->isVisible());
    ASSERT_TRUE(loadWith(StandInReply::json(js(R"({"success":false})"), 500), [&] { age.setGrade(QStringLiteral("7")); }));
    EXPECT_EQ(shownRows(), 0);
    EXPECT_TRUE(find<QLabel>(&age, "ageLoadFailed")->isVisible());
    EXPECT_FALSE(find<QWidget>(&age, "ageEmpty")->isVisible()); // not "No debtors found"
    EXPECT_EQ(find<QLabel>(&age, "ageTotal_days_120_plus")->text(), "-");
    ASSERT_TRUE(loadWith(StandInReply::json(js(R"({"success":true,"data":{"debtors":[{"learner_name":"B"},{"learner_name":"C"}],"totals":{}}})")),
                         [&] { find<QPushButton>(&age, "ageRefresh")->click(); }));
    EXPECT_EQ(shownRows(), 2);
    EXPECT_FALSE(find<QLabel>(&age, "ageLoadFailed")->isVisible());

    // Two quick choices: the first to end does not end the loading of the newer.
    StandInReply slow = StandInReply::json(js(R"({"success":true,"data":{"debtors":[],"totals":{}}})"));
    slow.delayMs = 300;
    backend.replySequence("acc_getAgeAnalysis", {slow, slow});
    age.setGrade(QStringLiteral("6"));
    age.setGrade(QStringLiteral("5"));
    testutil::drainEvents();
    EXPECT_TRUE(age.isLoading());
    ASSERT_TRUE(testutil::waitUntil([&] { return !age.isLoading(); }));
    Clock::reset();
}
// The first or last page reached with its pager button pressed from the keyboard turns that
// button off: the keyboard goes across the page text to Next or Previous, not on to another
// control ("Rows per page" on the ledger, "Import Statement" on the reconciliation).
TEST_F(AccountingBooksPagesTest, APagerButtonTurnedOffAtTheEndKeepsTheKeyboardOnThePager) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getGLTransactions", js(R"({"success":true,"total":120,"transactions":[{"debit_amount":1}]})"));
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":120,"transactions":[{"id":11,"amount":10}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    GLTransactionsPage ledger;
    BankReconciliationPage reconcile(js(R"({"id":5,"account_name":"Main"})"));
    const struct {
        QWidget *page;
        const char *pressed, *then;
        int pageAfter;
        std::function<bool()> loading;
        std::function<int()> current;
    } cases[] = {
        {&ledger, "glLastPage", "glPrevPage", 2, [&] { return ledger.isLoading(); }, [&] { return ledger.currentPage(); }},
        {&ledger, "glFirstPage", "glNextPage", 0, [&] { return ledger.isLoading(); }, [&] { return ledger.currentPage(); }},
        {&reconcile, "reconcileLast", "reconcilePrev", 2, [&] { return reconcile.isLoading(); }, [&] { return reconcile.currentPage(); }},
        {&reconcile, "reconcileFirst", "reconcileNext", 0, [&] { return reconcile.isLoading(); },
         [&] { return reconcile.currentPage(); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.pressed);
        k.page->resize(1000, 800);
        k.page->show();
        ASSERT_TRUE(testutil::waitUntil([&] {
            auto *b = find<QPushButton>(k.page, k.pressed);
            return !k.loading() && b && b->isVisible() && b->isEnabled();
        }));
        auto *pressed = find<QPushButton>(k.page, k.pressed);
        pressed->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(k.page->window()->focusWidget(), pressed);
        QTest::keyClick(pressed, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return !k.loading() && k.current() == k.pageAfter; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(pressed->isEnabled());
        QWidget *focus = k.page->window()->focusWidget();
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "no focus", k.then);
    }
}
// "Reconcile 2 selected" pressed from the keyboard goes once the lines are reconciled (nothing is
// selected then): the keyboard goes to the lines, rather than being left on no control.
TEST_F(AccountingBooksPagesTest, ABulkReconcileFromTheKeyboardLeavesItOnTheLines) {
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":3,"transactions":[
        {"id":11,"amount":10},{"id":12,"amount":20},{"id":13,"amount":30}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    backend.reply("acc_reconcileTransaction", js(R"({"success":true})"));
    BankReconciliationPage page(js(R"({"id":5,"account_name":"Main"})"));
    page.resize(1000, 800);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.table()->model()->rowCount() == 3; }));
    page.setSelected(11, true);
    page.setSelected(12, true);
    auto *bulk = find<QPushButton>(&page, "reconcileBulk");
    ASSERT_TRUE(testutil::waitUntil([&] { return bulk->isVisible(); }));
    bulk->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(page.window()->focusWidget(), bulk);
    const int loads = backend.count("acc_getBankTransactions");
    QTest::keyClick(bulk, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getBankTransactions") > loads && !page.isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("acc_reconcileTransaction"), 2);
    EXPECT_FALSE(bulk->isVisibleTo(&page));
    QWidget *focus = page.window()->focusWidget();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : "no focus", "reconcileTable");
    EXPECT_TRUE(page.selection().isEmpty());
}

// A list's table reached with Tab let the keyboard go no further: Tab and Shift+Tab walked its
// cells and came round to its first again, so the pager under the ledger's or the reconciliation's
// lines, and every control above the table, could no longer be reached without a mouse. The arrows
// move over the rows; Tab goes on to the next control and Shift+Tab back to the one before.
TEST_F(AccountingBooksPagesTest, TabLeavesEveryListsTableBothWays) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":1,"account_code":"1000","account_name":"Bank","category":"asset"},
        {"id":2,"account_code":"1100","account_name":"Debtors","category":"asset"}]})"));
    backend.reply("acc_getAccountTypes", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":1,"entry_number":"JE-1","status":"posted"},
        {"id":2,"entry_number":"JE-2","status":"draft"}]})"));
    backend.reply("acc_getGLTransactions", js(R"({"success":true,"total":120,"transactions":[{"id":1,"debit_amount":1},{"id":2,"credit_amount":2}]})"));
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":3,"account_name":"Main","current_balance":5},
        {"id":4,"account_name":"Savings","current_balance":7}]})"));
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":120,"transactions":[{"id":11,"amount":10},{"id":12,"amount":-4}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{}}})"));
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
        std::function<QTableView *(QWidget *)> table;
    };
    const Case cases[] = {
        {"chart of accounts", [] { return new ChartOfAccountsPage(); },
         [](QWidget *w) { return static_cast<ChartOfAccountsPage *>(w)->sectionTable(QStringLiteral("asset")); }},
        {"journal entries", [] { return new JournalEntriesPage(); }, [](QWidget *w) { return static_cast<JournalEntriesPage *>(w)->table(); }},
        {"ledger", [] { return new GLTransactionsPage(); }, [](QWidget *w) { return static_cast<GLTransactionsPage *>(w)->table(); }},
        {"bank accounts", [] { return new BankAccountsPage(); }, [](QWidget *w) { return static_cast<BankAccountsPage *>(w)->table(); }},
        {"reconciliation", [] { return new BankReconciliationPage(js(R"({"id":5,"account_name":"Main"})")); },
         [](QWidget *w) { return static_cast<BankReconciliationPage *>(w)->table(); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<QWidget> page(k.open());
        page->resize(800, 600);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        QTableView *table = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            table = k.table(page.get());
            return table && table->isVisible() && table->model()->rowCount() >= 2;
        }));
        for (const Qt::KeyboardModifier way : {Qt::NoModifier, Qt::ShiftModifier}) {
            table->setFocus(Qt::TabFocusReason);
            table->setCurrentIndex(table->model()->index(0, 0));
            ASSERT_EQ(QApplication::focusWidget(), table);
            QTest::keyClick(table, Qt::Key_Tab, way);
            QWidget *now = QApplication::focusWidget();
            EXPECT_TRUE(now && now != table && now->isVisible()) << (way == Qt::NoModifier ? "Tab" : "Shift+Tab");
        }
        // The arrows still move over the rows.
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentIndex(table->model()->index(0, 0));
        QTest::keyClick(table, Qt::Key_Down);
        EXPECT_EQ(table->currentIndex().row(), 1);
    }
}
// A page left (Back) while its write is out: a journal entry's post, a bank line's reconcile or
// unmatch, a bulk reconcile or the year-end close. What became of it is still told once, and
// nothing after a sign-out or under another school chosen meanwhile, whether the page has gone
// or is still open (then showing the school chosen since).
TEST_F(AccountingBooksPagesTest, AWriteAnsweredAfterItsPageHasGoneIsToldOnlyToWhoSentIt) {
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[]})"));
    backend.reply("acc_getJournalEntries", js(R"({"success":true,"data":[{"id":4,"entry_number":"JE-4","status":"draft"}]})"));
    backend.reply("acc_getBankTransactions", js(R"({"success":true,"data":{"total":3,"transactions":[
        {"id":11,"amount":-150.5,"is_reconciled":0},{"id":13,"amount":99,"is_reconciled":1},
        {"id":14,"amount":10,"is_reconciled":0}]}})"));
    backend.reply("acc_getReconciliationSummary", js(R"({"success":true,"data":{"summary":{"unreconciled_count":2}}})"));
    backend.reply("acc_getYearEndStatus", js(R"({"success":true,"data":{"financial_year":{"id":2025,"name":"FY 2025"},
        "summary":{"ready_for_year_end":true}}})"));
    enum Kind { Post, Reconcile, Unmatch, Bulk, YearEnd };
    enum Then { Stays, SignedOut, OtherSchool };
    const struct {
        Kind kind;
        const char *action;
        bool made;
        Then then;
        const char *told; // nullptr: nothing of it is said
        bool kept = false; // the page stays open meanwhile
    } cases[] = {
        {Post, "acc_postJournalEntry", true, Stays, "Entry JE-4 posted successfully"},
        {Post, "acc_postJournalEntry", false, Stays, "Failed to post entry"},
        {Post, "acc_postJournalEntry", false, SignedOut, nullptr},
        {Reconcile, "acc_reconcileTransaction", true, Stays, "Transaction reconciled"},
        {Reconcile, "acc_reconcileTransaction", false, Stays, "Failed to reconcile"},
        {Reconcile, "acc_reconcileTransaction", true, OtherSchool, nullptr},
        {Unmatch, "acc_reconcileTransaction", false, Stays, "Failed to unmatch"},
        {Unmatch, "acc_reconcileTransaction", true, SignedOut, nullptr},
        // The line out when the page went is told; the selected line not sent yet stays unsent.
        {Bulk, "acc_reconcileTransaction", true, Stays, "1 transactions reconciled"},
        {Bulk, "acc_reconcileTransaction", true, OtherSchool, nullptr},
        {YearEnd, "acc_runYearEnd", true, Stays, "Year-end processing completed successfully!"},
        {YearEnd, "acc_runYearEnd", false, Stays, "Year-end processing failed. Please try again."},
        {YearEnd, "acc_runYearEnd", false, OtherSchool, nullptr},
        {Post, "acc_postJournalEntry", true, OtherSchool, nullptr, true},
        {Post, "acc_postJournalEntry", false, SignedOut, nullptr, true},
        {Reconcile, "acc_reconcileTransaction", true, Stays, "Transaction reconciled", true},
        {Reconcile, "acc_reconcileTransaction", false, OtherSchool, nullptr, true},
        {Unmatch, "acc_reconcileTransaction", true, OtherSchool, nullptr, true},
        // The only line selected is out when the school changes.
        {Bulk, "acc_reconcileTransaction", true, OtherSchool, nullptr, true},
        // Neither said nor shown: the last school's closed year is no result of the school chosen since.
        {YearEnd, "acc_runYearEnd", true, OtherSchool, nullptr, true},
        {YearEnd, "acc_runYearEnd", false, SignedOut, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " made " << c.made << " then " << int(c.then));
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        Json reply{{"success", c.made}};
        if (c.kind == YearEnd && c.made)
            reply["data"] = js(R"({"closed_year":{"name":"FY 2025"}})");
        backend.reply(c.action, reply);
        backend.delay(c.action, 300);
        QPointer<QWidget> page;
        const int before = backend.count(c.action);
        if (c.kind == Post) {
            auto *journal = new JournalEntriesPage();
            page = journal;
            fireAndForget(journal->postEntry(js(R"({"id":4,"entry_number":"JE-4","status":"draft"})")), QStringLiteral("post"));
            QPushButton *yes = nullptr;
            ASSERT_TRUE(testutil::waitUntil([&] {
                for (QWidget *w : KitModal::openContents())
                    if (!yes)
                        yes = w->findChild<QPushButton *>(QStringLiteral("confirmPostEntry"));
                return yes != nullptr;
            }));
            yes->click();
        } else if (c.kind == YearEnd) {
            auto *yearEnd = new YearEndPage();
            page = yearEnd;
            yearEnd->show();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getYearEndStatus") > 0 && !Di::find<AccountingReportsController>().isLoading.get(); }));
            fireAndForget(yearEnd->runYearEnd(false), QStringLiteral("year end"));
        } else {
            auto *bank = new BankReconciliationPage(js(R"({"id":5,"account_name":"Main"})"));
            page = bank;
            bank->show();
            ASSERT_TRUE(testutil::waitUntil([&] { return !bank->isLoading() && bank->table()->model()->rowCount() == 3; }));
            if (c.kind == Bulk) {
                bank->setSelected(11, true);
                if (!c.kept)
                    bank->setSelected(14, true);
            }
            fireAndForget(c.kind == Reconcile ? bank->reconcileLine(11)
                          : c.kind == Unmatch ? bank->unmatchLine(13)
                                              : bank->reconcileSelected(),
                          QStringLiteral("reconcile"));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == before + 1; }));
        toaster.shown.clear();
        if (!c.kept)
            delete page.data(); // Back while the write is out
        if (c.then == SignedOut)
            signIn(QString());
        if (c.then == OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        ASSERT_TRUE(testutil::settle());
        QStringList said;
        for (const auto &t : toaster.shown)
            said << t.message;
        EXPECT_EQ(said.join(" | ").toStdString(), c.told ? c.told : "");
        EXPECT_EQ(backend.count(c.action), before + 1);
        if (c.kept) {
            EXPECT_TRUE(KitModal::openContents().isEmpty());
        }
        backend.delay(c.action, 0);
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        delete page.data();
    }
}
} // namespace accounting_books_pages_test
