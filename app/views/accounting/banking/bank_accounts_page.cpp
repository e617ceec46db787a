/*
 * Shows the bank accounts held by the shared banking controller as three figures and a table, on a
 * stack that turns between busy, content, empty and failed views. loadData() awaits the
 * controller's reads, settles m_loading and m_failed and calls rebuild(), which picks the view
 * from those two flags and the list and makes the rows anew. A change of the controller's list
 * calls rebuild() as well. Table row n stands for entry n of that list, and the edit and
 * reconciliation paths look the account up by this number when they run, so rows have to be
 * appended in list order.
 */
#include "views/accounting/banking/bank_accounts_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_banking_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/row_action_buttons.h"
#include "widgets/utils/cell_press.h"
#include "views/accounting/banking/bank_account_form_dialog.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/text/kit_text.h"

namespace bank_accounts_page_detail {
// A namespace-scope object, so the route is entered while the program's static objects are built,
// before a page is asked for. The route's context is not used: this page takes no arguments.
const PageRegistry::Add page(QStringLiteral("/accounting_bank_accounts"), [](const RouteCtx &) { return new BankAccountsPage(); });

// Index of the fourth column, the one with the blank header. The press handler compares against it
// and rebuild() puts the button there, so a column added before it has to move this number too.
constexpr int kEditColumn = 3;

// A key's text; empty when the account lacks it (never the word "null").
QString textOf(const Json &a, const char *k) { return TypeUtil::textOrNull(TypeUtil::field(a, k)); }

// Builds one figure card and returns its value label, which starts empty; the caller keeps the
// pointer and rebuild() writes the figure into it. The object name goes on that label, not on the
// card.
QLabel *stat(QLayout *into, const QString &label, char16_t icon, quint32 color, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *ic = AccountingUi::icon(icon, 24, QColor(color));
    ic->setFixedSize(44, 44);
    const QColor c(color);
    // The icon's own colour at alpha 26 of 255, about a tenth, makes the tile behind it:
    // 0xFF3F51B5 gives rgba(63,81,181,26).
    ic->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,26); border-radius: 8px;").arg(c.red()).arg(c.green()).arg(c.blue()));
    l->addWidget(ic);
    auto *col = new QVBoxLayout();
    col->addWidget(AccountingUi::text(label, 12, 400, QColor(AccountingUi::kMuted)));
    auto *v = AccountingUi::text(QString(), 18, 700, c);
    v->setObjectName(name);
    col->addWidget(v);
    l->addLayout(col, 1);
    QWidget *card = AccountingUi::card(w);
    card->setFixedWidth(220);
    into->addWidget(card);
    return v;
}

// Without an account the dialog's isEdit() is false, so this opens the add form. Both add buttons,
// the floating one and the one in the empty view, come through here.
void openAdd() { fireAndForget(BankAccountFormDialog::open(std::nullopt), QStringLiteral("add bank account")); }
} // namespace bank_accounts_page_detail

// Builds all views once; later changes go through rebuild(), which fills labels and rows but makes
// no new view. The first load is put off until after a frame, so the busy view can be painted
// first.
BankAccountsPage::BankAccountsPage(QWidget *parent) : QWidget(parent) {
    using namespace bank_accounts_page_detail;
    setObjectName(QStringLiteral("BankAccountsPage"));
    m_controller = &sharedAccountingController<AccountingBankingController>();
    m_stack = new QStackedWidget();
    // The order of the addWidget calls is a contract with rebuild(), which selects by number: 0
    // busy, 1 content, 2 empty, 3 failed.
    m_stack->addWidget(AccountingUi::busy());

    m_content = new QWidget();
    auto *cl = new QVBoxLayout(m_content);
    cl->setContentsMargins(16, 8, 16, 80);
    cl->setSpacing(16);
    auto *stats = new QWidget();
    auto *sl = new KFlowLayout(stats, 12, 12);
    m_total = stat(sl, QStringLiteral("Total Accounts"), 0xe84f, 0xFF3F51B5, QStringLiteral("bankStatTotal"));
    m_active = stat(sl, QStringLiteral("Active Accounts"), 0xe86c, AccountingUi::kGreen, QStringLiteral("bankStatActive"));
    m_balance = stat(sl, QStringLiteral("Total Balance"), 0xe850, AccountingUi::kBlue, QStringLiteral("bankStatBalance"));
    // Reading the accounts again failed (on opening the page once more, or after a save): the
    // balances shown are those read before and may no longer be the bank's.
    QPointer<BankAccountsPage> self(this);
    m_staleView = new LoadFailedView(QStringLiteral("Could not refresh the bank accounts. What is shown was read earlier."),
                                     {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
                                      .objectName = QStringLiteral("bankRefreshFailed"), .retryName = QStringLiteral("bankRefreshRetry"),
                                      .retryAccessibleName = QStringLiteral("Retry loading the bank accounts"), .onRetry = [self] {
                                          // m_loading is left alone here, unlike in the full-page
                                          // retry below, so the accounts read earlier stay on show
                                          // while they are read again.
                                          if (self)
                                              fireAndForget(self->loadData(), QStringLiteral("bank accounts load"));
                                      }});
    m_staleView->hide();
    cl->addWidget(m_staleView);
    cl->addWidget(stats);
    cl->addWidget(AccountingUi::text(QStringLiteral("Bank Accounts"), 18, 700));
    m_model = new QStandardItemModel(this);
    // The fourth header is blank because its cells carry the Edit button. rebuild() removes rows
    // but not these headers.
    m_model->setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("Bank"), QStringLiteral("Balance"), QString()});
    m_table = new QTableView();
    m_table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    m_table->setObjectName(QStringLiteral("bankAccountsTable"));
    m_table->setAccessibleName(QStringLiteral("Bank Accounts"));
    m_table->setModel(m_model);
    m_editButtons = new RowActionButtons(m_table);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setWordWrap(true);
    m_table->setToolTip(QStringLiteral("Open a row to reconcile it; \"Edit\" or a long press edits the account"));
    cl->addWidget(m_table, 1);
    // The one way into the edit dialog, shared by the Edit cell, the row's button and the long
    // press. The list is read at the moment of the press and the row checked against it, since the
    // list may have become shorter since the row was drawn.
    m_edit = [self](int row) {
        if (!self || !self->m_controller)
            return;
        const Json list = self->m_controller->bankAccountList.get();
        if (row >= 0 && size_t(row) < list.size())
            fireAndForget(BankAccountFormDialog::open(list[size_t(row)]), QStringLiteral("edit bank account"));
    };
    // A long press (0.6 s) on a row edits the account, as its Edit cell does; the click that ends
    // the long press then opens nothing.
    auto *hold = new QTimer(this);
    // Fires once per press; without this a button kept down would open the dialog again every 0.6
    // s.
    hold->setSingleShot(true);
    hold->setInterval(600);
    // The row is noted at the press, and "held" is cleared so that a long press whose click never
    // arrived cannot swallow the next one.
    connect(m_table, &QTableView::pressed, hold, [hold](const QModelIndex &i) {
        hold->setProperty("row", i.row());
        hold->setProperty("held", false);
        hold->start();
    });
    // "held" is set before the dialog opens, so the click that follows finds it. Kept down on row
    // 2 for 0.6 s: held becomes true, m_edit(2) runs, and the release opens no reconciliation.
    connect(hold, &QTimer::timeout, this, [this, hold] {
        hold->setProperty("held", true);
        m_edit(hold->property("row").toInt());
    });
    // Stopping the timer first turns a release after, say, 0.2 s into a plain click; otherwise the
    // edit dialog would still open 0.4 s later on top of what the click opened.
    CellPress::connect(m_table, [self, hold](const QModelIndex &i) {
        hold->stop();
        if (!self || hold->property("held").toBool()) {
            hold->setProperty("held", false);
            return;
        }
        // The Edit column edits; a press on one of the other three opens the account's
        // reconciliation.
        if (i.column() == kEditColumn)
            self->m_edit(i.row());
        else
            self->openReconciliation(i.row());
    });

    m_empty = new QWidget();
    m_empty->setObjectName(QStringLiteral("bankEmptyState"));
    auto *el = new QVBoxLayout(m_empty);
    el->addStretch();
    el->addWidget(AccountingUi::icon(0xe84f, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("No bank accounts found"), 18, 600), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("Add bank accounts for reconciliation"), 14, 400, QColor(AccountingUi::kMuted)), 0,
                  Qt::AlignCenter);
    el->addWidget(AccountingUi::textButton(QStringLiteral("Add Bank Account"), 0xe145, [] { openAdd(); },
                                           QStringLiteral("bankAddFirst")),
                  0, Qt::AlignCenter);
    el->addStretch();
    m_stack->addWidget(m_content);
    m_stack->addWidget(m_empty);
    // A list that could not be read is not "No bank accounts found": its "Add Bank Account" would
    // add accounts the school has.
    m_failedView = new LoadFailedView(QStringLiteral("Could not load the bank accounts. Check your connection and try again."),
                                      {.button = LoadFailedOptions::Button::Plain, .objectName = QStringLiteral("bankLoadFailed"),
                                       .retryName = QStringLiteral("bankRetry"), .onRetry = [self] {
                                           if (!self)
                                               return;
                                           // loadData() does not raise this flag itself. Raised
                                           // before rebuild(), it brings the busy view in place of
                                           // the failed one while the retry runs.
                                           self->m_loading = true;
                                           self->rebuild();
                                           fireAndForget(self->loadData(), QStringLiteral("bank accounts load"));
                                       }, .fill = true});
    m_stack->addWidget(m_failedView);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *fab = new KFloatingActionButton(QStringLiteral("Add Bank Account"), 0xe145, QColor(AccountingUi::kPrimary), [] { openAdd(); });
    fab->setObjectName(QStringLiteral("addBankAccount"));
    fab->setAccessibleName(QStringLiteral("Add Bank Account"));
    o.floatingActionButton = fab;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("Bank Accounts"), o));

    // The table follows the controller's list whoever had it read. While m_loading is set such a
    // change still shows just the busy view, and loadData() draws the rows at its end.
    connect(&m_controller->bankAccountList, &Notifier::changed, this, &BankAccountsPage::rebuild);
    // Another school selected while the page is open: what it showed was the last school's.
    AccountingUi::reloadAtSchoolSwitch(this, m_controller, m_loading, m_failed, [this] { rebuild(); },
                                       [this] { fireAndForget(loadData(), QStringLiteral("bank accounts load")); });
    // m_loading starts as true, so this first call selects the busy view and touches no rows.
    rebuild();
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("bank accounts load"));
    });
}

// Reads the accounts and the ledger chart, then settles the flags and redraws. Callers that want
// the busy view raise m_loading before the call; others keep the present view until the answer is
// in.
QCoro::Task<> BankAccountsPage::loadData() {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingBankingController>();
    if (!c)
        co_return;
    // The count of school changes is noted before the reads go out and compared after them; a
    // difference means the answer belongs to the earlier school.
    const quint64 forgets = c->schoolForgets();
    // Both tasks are started before either is awaited, so the two reads overlap instead of
    // following each other.
    auto accounts = c->loadBankAccounts();
    auto ledger = c->loadChartOfAccounts();
    const bool loaded = co_await std::move(accounts);
    // The result is dropped on purpose of the flow: a chart that could not be read does not mark
    // the accounts as failed. The await still holds the redraw until both reads have ended.
    co_await std::move(ledger);
    // The controller is looked up again because it may have gone while the coroutine was
    // suspended; the pointer from before the awaits is not used past them.
    auto *again = Di::tryFind<AccountingBankingController>();
    if (!alive || !again || forgets != again->schoolForgets())
        co_return; // the school changed meanwhile: the read made for the new one decides
    m_loading = false;
    m_failed = !loaded;
    rebuild();
}

// Works on the list alone, without page state. A value that is no array gives zero counts and a
// zero balance, which is different from the missing balance of a sum out of range.
BankAccountsPage::Summary BankAccountsPage::summarise(const Json &accounts) {
    Summary s;
    if (!accounts.is_array())
        return s;
    for (const Json &a : accounts) {
        ++s.total;
        // Once the sum has gone out of range it stays missing: adding the later accounts to a
        // restarted sum would show a total of some of them. The counts go on, so three accounts
        // whose second addition overflows give total 3 and no balance.
        if (s.balance) {
            try {
                *s.balance += AccountingValues::amount(TypeUtil::field(a, "current_balance"));
            } catch (const MoneyRangeError &) {
                s.balance.reset();
            }
        }
        if (AccountingValues::bankAccountActive(a))
            ++s.active;
    }
    return s;
}

// Hands the whole account object to the reconciliation route as its arguments, from where that
// page takes the id, the names and the balance. A row outside the current list does nothing.
void BankAccountsPage::openReconciliation(int row) {
    if (!m_controller)
        return;
    const Json list = m_controller->bankAccountList.get();
    if (row < 0 || size_t(row) >= list.size())
        return;
    (void)AppNavigation::toNamed(QStringLiteral("/accounting_bank_reconciliation"), RouteArgs(list[size_t(row)]));
}

void BankAccountsPage::rebuild() {
    using namespace bank_accounts_page_detail;
    // Tested before the list, because an empty list during a load says nothing yet about whether
    // accounts exist.
    if (m_loading || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    const Json list = m_controller->bankAccountList.get();
    if (list.empty()) {
        // No accounts after a failed read is the failed view (3); no accounts after a good read is
        // the empty view (2).
        m_stack->setCurrentIndex(m_failed ? 3 : 2);
        return;
    }
    m_stack->setCurrentIndex(1);
    // Rows are held at this point, so m_failed can only mean that a later read failed and these
    // rows are from before it.
    m_staleView->setVisible(m_failed);
    const Summary s = summarise(list);
    m_total->setText(QString::number(s.total));
    m_active->setText(QString::number(s.active));
    // A missing sum shows a dash, not a zero that would pass for a balance. The colour below tests
    // for the sum before looking at its sign, and a dash is blue.
    m_balance->setText(s.balance ? AccountingValues::rand(*s.balance) : QStringLiteral("—"));
    m_balance->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor(s.balance && s.balance->isNegative() ? AccountingUi::kRed : AccountingUi::kBlue).name()));

    // The keyboard on a row's Edit stays on that account's Edit when the rows are made again (the
    // list read again after a save).
    m_editButtons->clear();
    // Removing the rows keeps the column headers set in the constructor, which the model's clear()
    // would drop as well.
    m_model->removeRows(0, m_model->rowCount());
    for (const Json &a : list) {
        QString name = textOf(a, "account_name");
        if (AccountingValues::flagSet(TypeUtil::field(a, "is_primary")))
            name += QStringLiteral("  [Primary]");
        auto *nameItem = new QStandardItem(name);
        QFont bold = nameItem->font();
        bold.setBold(true);
        nameItem->setFont(bold);
        // Bank and number share a cell; a linked ledger account adds a second line to it, which is
        // one reason the row heights are fitted further down.
        QString bank = textOf(a, "bank_name") + QStringLiteral(" - ") + textOf(a, "account_number");
        if (!TypeUtil::field(a, "gl_account_name").is_null())
            bank += QStringLiteral("\nGL: ") + textOf(a, "gl_account_code") + QStringLiteral(" - ") + textOf(a, "gl_account_name");
        const Money balance = AccountingValues::amount(TypeUtil::field(a, "current_balance"));
        QString amount = AccountingValues::rand(balance);
        const Json &rec = TypeUtil::field(a, "last_reconciled_date");
        if (!rec.is_null())
            amount += QStringLiteral("\nLast rec: ") + AccountingValues::formatDate(rec);
        auto *amountItem = new QStandardItem(amount);
        amountItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amountItem->setForeground(QColor(balance.isNegative() ? AccountingUi::kRed : AccountingUi::kGreen));
        amountItem->setFont(bold);
        // The cell holds the row's Edit button; Enter on the cell (reached with the arrows) edits too.
        const QString editName = QStringLiteral("Edit ") + textOf(a, "account_name");
        auto *editItem = new QStandardItem();
        editItem->setToolTip(KitText::plainToolTip(editName));
        editItem->setData(editName, Qt::AccessibleTextRole); // which account, read out
        // The model takes ownership of the items. Their order has to match the headers and
        // kEditColumn.
        m_model->appendRow({nameItem, new QStandardItem(bank), amountItem, editItem});
        const int row = m_model->rowCount() - 1;
        // The button keeps the row number, not the account. That holds because rebuild() clears
        // the buttons whenever it makes the rows anew, so number and row change together.
        m_editButtons->add(row, kEditColumn, QStringLiteral("Edit"), editName, textOf(a, "id"), QStringLiteral("bankEditButton"),
                           [self = QPointer<BankAccountsPage>(this), row] {
                               if (self)
                                   self->m_edit(row);
                           });
    }
    // Widths first, heights after: with word wrap on, a row's height depends on how wide its
    // columns are.
    m_table->resizeColumnToContents(0);
    m_table->resizeColumnToContents(2);
    m_table->resizeColumnToContents(kEditColumn);
    m_table->resizeRowsToContents();
    m_editButtons->finish();
    // The table is as tall as its rows: in the page's scrolling body a table of its default height
    // held a fourth account (one just added) below its own scroll bar, the page empty beneath it.
    int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth();
    // With a header of 30, a frame of 1 and three rows of 40 this comes to 30 + 2 + 120 = 152. It
    // has to follow resizeRowsToContents(), or the old heights would be added up.
    for (int r = 0; r < m_model->rowCount(); ++r)
        height += m_table->rowHeight(r);
    m_table->setFixedHeight(height);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
