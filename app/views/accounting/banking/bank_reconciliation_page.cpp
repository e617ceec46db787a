/*
 * Shows one bank account's statement lines, page by page and filtered by status and period, and
 * marks them reconciled or unmatched singly or as a batch. The account arrives as the route's
 * arguments; lines, total and summary live in the shared banking controller, while the page holds
 * the filters, the page number and the ticked ids. A change of filter or page, and a write that
 * went through or may have, leads to start() and loadData(), whose end sets the failed and stale
 * flags and calls rebuild() to draw everything from that state. The controller's count of school
 * changes is noted at construction, and once it differs the page shows and sends nothing more for
 * its account. Writes claim their line before they are sent, so a line has one write out at a
 * time.
 */
#include "views/accounting/banking/bank_reconciliation_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_banking_controller.h"
#include "controllers/accounting/accounting_replies.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/utils/cell_press.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"

namespace bank_reconciliation_page_detail {
// The route's arguments are passed on as they are; the constructor decides whether they hold an
// account.
const PageRegistry::Add page(QStringLiteral("/accounting_bank_reconciliation"),
                             [](const RouteCtx &ctx) { return new BankReconciliationPage(ctx.arguments); });

// Index of the last of the seven headers. The press handler acts on this column alone, so it has
// to agree with the order in which rebuild() appends the items.
constexpr int kActionColumn = 6;

// A text of blanks alone (a bank line without a reference) is as missing: an empty cell is read
// out as nothing.
QString textOr(const Json &v) {
    // Trimming is used for the test alone: "  " becomes "-", while " A1" is shown with its blank.
    const QString t = v.is_null() ? QString() : TypeUtil::textForm(v);
    return t.trimmed().isEmpty() ? QStringLiteral("-") : t;
}
// A missing date becomes an empty text, both in the request for lines and in the key that
// filters() makes.
QString day(const std::optional<QDate> &d) { return d ? d->toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

// Makes one summary card and returns its value label, empty for now. rebuild() fills it each time
// it draws the content view.
QLabel *summaryCard(QLayout *into, const QString &label, char16_t icon, quint32 color, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(AccountingUi::icon(icon, 24, QColor(color)));
    auto *col = new QVBoxLayout();
    col->addWidget(AccountingUi::text(label, 12, 400, QColor(AccountingUi::kMuted)));
    auto *v = AccountingUi::text(QString(), 16, 700, QColor(color));
    v->setObjectName(name);
    col->addWidget(v);
    l->addLayout(col, 1);
    QWidget *card = AccountingUi::card(w);
    card->setMinimumWidth(200);
    into->addWidget(card);
    return v;
}

// Serves both date buttons. The page pointer is taken by value, so it lives in the coroutine and
// can be asked after the picker closes whether the page still exists.
QCoro::Task<> pickInto(QPointer<BankReconciliationPage> page, bool from) {
    if (!page)
        co_return;
    const QDate today = Clock::now().date();
    const std::optional<QDate> current = from ? page->fromDate() : page->toDate();
    // The start date can be picked up to today and the end date up to 365 days ahead. A date not
    // set yet opens the picker on today.
    const auto d = co_await AccountingUi::pickDate(QDate(2020, 1, 1), current.value_or(today), from ? today : today.addDays(365));
    // Nothing picked leaves the filter as it is. The order of the two dates is checked in the
    // setters, not here.
    if (!page || !d)
        co_return;
    if (from)
        page->setFromDate(*d);
    else
        page->setToDate(*d);
}

// What became of one line's reconcile (or unmatch).
void sayLineOutcome(const AccountingReplies::WriteAnswer &answer, bool unmatch) {
    // The order of the three cases matters: an answer that never came is not a failure, and saying
    // "Failed" for it would invite the user to send the line again.
    if (answer.ok)
        AccountingUi::snack(unmatch ? QStringLiteral("Transaction unmatched") : QStringLiteral("Transaction reconciled"),
                            unmatch ? AccountingUi::kBlue : AccountingUi::kGreen, 4000);
    else if (answer.outcomeUnknown)
        AccountingUi::snack(unmatch ? QStringLiteral("No reply came in time: the transaction may have been unmatched. Please check "
                                                     "the list before unmatching it again.")
                                    : QStringLiteral("No reply came in time: the transaction may have been reconciled. Please "
                                                     "check the list before reconciling it again."),
                            AccountingUi::kRed, 8000);
    else
        AccountingUi::snack(answer.failedText(unmatch ? QStringLiteral("Failed to unmatch") : QStringLiteral("Failed to reconcile")),
                            AccountingUi::kRed, answer.offline() ? 8000 : 4000);
}

// What became of a bulk reconcile of `selected` lines. Green only when every selected line was
// reconciled: a count short of the selection is a failure for the lines left over. Lines without
// a reply may be reconciled: the list read again shows where they stand.
void sayReconciled(int done, int selected, int unknown) {
    // Of 3 selected lines, 3 done is green, 0 done is red and 2 done is orange.
    const quint32 colour = done == selected ? AccountingUi::kGreen : done == 0 ? AccountingUi::kRed : AccountingUi::kOrange;
    QString text = QString::number(done) + QStringLiteral(" transactions reconciled");
    if (unknown > 0)
        text += QStringLiteral(". No reply came in time for %1: they may have been reconciled. Please check the list before "
                               "reconciling them again.")
                    .arg(unknown);
    // The longer text about missing replies stays for 8 seconds instead of 4, as it asks the user
    // to do something.
    AccountingUi::snack(text, colour, unknown > 0 ? 8000 : 4000);
}
} // namespace bank_reconciliation_page_detail

// Builds the page for the account in the arguments, or a short notice when there is none. In the
// second case it returns early: no stack, no connections and no load, which is why rebuild() and
// refreshSelection() test their widgets first.
BankReconciliationPage::BankReconciliationPage(const Json &arguments, QWidget *parent) : QWidget(parent) {
    using namespace bank_reconciliation_page_detail;
    setObjectName(QStringLiteral("BankReconciliationPage"));
    m_controller = &sharedAccountingController<AccountingBankingController>();
    // Noted once and never renewed, because the account belongs to the school selected now.
    // schoolLeft() compares against it for as long as the page lives.
    m_forgets = m_controller->schoolForgets();
    if (arguments.is_object())
        m_account = arguments;
    const QDateTime now = Clock::now();
    m_to = now.date();
    // 7776000 seconds are 90 days of 86400, so the period on show at first is the last 90 days up
    // to today.
    m_from = now.addSecs(-7776000).date();
    QPointer<BankReconciliationPage> self(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;

    if (!m_account) {
        // Nothing will be loaded without an account, so the page must not count as loading.
        m_loading = false;
        auto *none = new QWidget();
        none->setObjectName(QStringLiteral("noBankAccount"));
        auto *nl = new QVBoxLayout(none);
        nl->addStretch();
        nl->addWidget(AccountingUi::icon(0xe000, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
        nl->addWidget(AccountingUi::text(QStringLiteral("No bank account selected"), 16, 600), 0, Qt::AlignCenter);
        nl->addWidget(AccountingUi::textButton(QStringLiteral("Go Back"), 0xe5c4, [] { AppNavigation::back(); },
                                               QStringLiteral("reconciliationGoBack")),
                      0, Qt::AlignCenter);
        nl->addStretch();
        o.children = QList<QWidget *>{none};
        root->addWidget(new CustomAppBar(QStringLiteral("Bank Reconciliation"), o));
        return;
    }
    const Json &acc = *m_account;
    m_stack = new QStackedWidget();
    // rebuild() selects these by number, so the order in which they are added is fixed: 0 busy, 1
    // content, 2 the notice that another school is selected.
    m_stack->addWidget(AccountingUi::busy());
    auto *content = new QWidget();
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(16, 8, 16, 80);
    cl->setSpacing(16);
    m_stack->addWidget(content);
    // Once another school is selected the account is the last school's: its lines and figures
    // are gone from the controller, and "No transactions found" or "0 items" would read as the
    // account's own.
    auto *left = new QWidget();
    left->setObjectName(QStringLiteral("reconcileSchoolLeft"));
    auto *ll = new QVBoxLayout(left);
    ll->addStretch();
    auto *leftText = AccountingUi::text(QStringLiteral("Another school is selected now: this bank account's lines are not shown."),
                                        15, 600);
    leftText->setWordWrap(true);
    leftText->setAlignment(Qt::AlignCenter);
    ll->addWidget(leftText);
    ll->addWidget(AccountingUi::textButton(QStringLiteral("Go Back"), 0xe5c4, [] { AppNavigation::back(); },
                                           QStringLiteral("reconcileSchoolLeftBack")),
                  0, Qt::AlignCenter);
    ll->addStretch();
    m_stack->addWidget(left);

    // Account card.
    auto *accountBox = new QWidget();
    auto *al = new QHBoxLayout(accountBox);
    al->setContentsMargins(0, 0, 0, 0);
    al->addWidget(AccountingUi::icon(0xe84f, 32, QColor(AccountingUi::kPrimary)));
    auto *names = new QVBoxLayout();
    // A value the account does not have shows empty, never as the word "null".
    names->addWidget(AccountingUi::text(TypeUtil::textOrNull(TypeUtil::field(acc, "account_name")), 16, 700));
    names->addWidget(AccountingUi::text(TypeUtil::textOrNull(TypeUtil::field(acc, "bank_name")) + QStringLiteral(" - ") +
                                            TypeUtil::textOrNull(TypeUtil::field(acc, "account_number")),
                                        13, 400, QColor(AccountingUi::kMuted)));
    al->addLayout(names, 1);
    auto *bal = new QVBoxLayout();
    bal->addWidget(AccountingUi::text(QStringLiteral("Current Balance"), 12, 400, QColor(AccountingUi::kMuted)), 0, Qt::AlignRight);
    const Money balance = AccountingValues::amount(TypeUtil::field(acc, "current_balance"));
    m_balance = AccountingUi::text(AccountingValues::rand(balance), 18, 700,
                                   QColor(balance.isNegative() ? AccountingUi::kRed : AccountingUi::kGreen));
    m_balance->setObjectName(QStringLiteral("reconcileBalance"));
    bal->addWidget(m_balance, 0, Qt::AlignRight);
    al->addLayout(bal);
    cl->addWidget(AccountingUi::card(accountBox));

    // Summary cards.
    auto *cards = new QWidget();
    auto *kl = new KFlowLayout(cards, 12, 12);
    m_unreconciled = summaryCard(kl, QStringLiteral("Unreconciled"), 0xe88f, AccountingUi::kOrange, QStringLiteral("sumUnreconciled"));
    m_credits = summaryCard(kl, QStringLiteral("Outstanding Credits"), 0xe5d8, AccountingUi::kGreen, QStringLiteral("sumCredits"));
    m_debits = summaryCard(kl, QStringLiteral("Outstanding Debits"), 0xe5db, AccountingUi::kRed, QStringLiteral("sumDebits"));
    m_last = summaryCard(kl, QStringLiteral("Last Reconciled"), 0xe935, AccountingUi::kBlue, QStringLiteral("sumLastReconciled"));
    cl->addWidget(cards);
    // Kept so that rebuild() can hide the whole group of cards when no summary has been read yet.
    m_cards = cards;
    // In place of the cards while no summary could be read: "0 items" and "Never" would read as an
    // account with nothing left to reconcile.
    m_summaryFailedView = new LoadFailedView(QStringLiteral("Could not load the reconciliation summary."),
                                             {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
                                              .objectName = QStringLiteral("reconcileSummaryFailed"),
                                              .retryName = QStringLiteral("reconcileSummaryRetry"),
                                              .retryAccessibleName = QStringLiteral("Retry loading the reconciliation summary"),
                                              .onRetry = [self] {
                                                  // Reads the lines again along with the summary; the
                                                  // two are loaded as a pair.
                                                  if (self)
                                                      self->start();
                                              }});
    m_summaryFailedView->hide();
    cl->addWidget(m_summaryFailedView);

    // Filters.
    auto *filters = new QWidget();
    auto *fl = new KFlowLayout(filters, 12, 8);
    m_statusBox = new QComboBox();
    m_statusBox->setObjectName(QStringLiteral("reconcileStatus"));
    m_statusBox->setAccessibleName(QStringLiteral("Status"));
    m_statusBox->setFixedWidth(180);
    // Each entry carries the status value as its data. That value, not the label, becomes m_status
    // and goes into the request.
    m_statusBox->addItem(QStringLiteral("All"), QStringLiteral("all"));
    m_statusBox->addItem(QStringLiteral("Unreconciled"), QStringLiteral("unreconciled"));
    m_statusBox->addItem(QStringLiteral("Reconciled"), QStringLiteral("reconciled"));
    // activated is sent for a choice by the user and not for setCurrentIndex(). With
    // currentIndexChanged, rebuild() setting the box could start another load.
    connect(m_statusBox, &QComboBox::activated, this, [self](int i) {
        if (self)
            self->setStatusFilter(self->m_statusBox->itemData(i).toString());
    });
    fl->addWidget(AccountingUi::labelled(QStringLiteral("Status"), m_statusBox));
    m_fromButton = AccountingUi::dateButton(QStringLiteral("From Date"), QStringLiteral("reconcileFromDate"));
    m_toButton = AccountingUi::dateButton(QStringLiteral("To Date"), QStringLiteral("reconcileToDate"));
    connect(m_fromButton, &QPushButton::clicked, this, [self] { fireAndForget(pickInto(self, true), QStringLiteral("from date")); });
    connect(m_toButton, &QPushButton::clicked, this, [self] { fireAndForget(pickInto(self, false), QStringLiteral("to date")); });
    fl->addWidget(AccountingUi::labelled(QStringLiteral("From Date"), m_fromButton));
    fl->addWidget(AccountingUi::labelled(QStringLiteral("To Date"), m_toButton));
    // Clear and the bulk button stand level with the named fields.
    auto *buttons = new QWidget();
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(12);
    bl->addWidget(AccountingUi::textButton(QStringLiteral("Clear"), 0xe14c, [self] {
        if (self)
            self->clearFilters();
    }, QStringLiteral("reconcileClear")));
    // The text is empty here because refreshSelection() writes it, with the number of ticked
    // lines, and hides the button while there are none.
    m_bulk = AccountingUi::textButton(QString(), 0xe86c, [self] {
        if (self)
            fireAndForget(self->reconcileSelected(), QStringLiteral("bulk reconcile"));
    }, QStringLiteral("reconcileBulk"));
    m_reconciling.showOn(m_bulk);
    m_bulk->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; padding: 6px 14px; border-radius: 6px; }"
                                         "QPushButton:disabled { background: #A5D6A7; }"));
    bl->addWidget(m_bulk);
    bl->addStretch();
    fl->addWidget(AccountingUi::labelled(QString(), buttons));
    cl->addWidget(filters);

    // Lines.
    m_all = new QCheckBox(QStringLiteral("Select all"));
    m_all->setObjectName(QStringLiteral("reconcileSelectAll"));
    m_all->setAccessibleName(QStringLiteral("Select all lines that are not reconciled"));
    // clicked, not toggled: refreshSelection() sets this box from code, and toggled would take
    // that for the user's wish and select or clear every line.
    connect(m_all, &QCheckBox::clicked, this, [self](bool on) {
        if (self)
            self->selectAll(on);
    });
    cl->addWidget(m_all);
    m_model = new QStandardItemModel(this);
    m_model->setHorizontalHeaderLabels({QString(), QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Reference"),
                                        QStringLiteral("Amount"), QStringLiteral("Status"), QStringLiteral("Actions")});
    // A tick by the user arrives here as a changed item. m_filling keeps out the changes rebuild()
    // makes itself, and the other columns have no box to follow.
    connect(m_model, &QStandardItemModel::itemChanged, this, [self](QStandardItem *item) {
        if (!self || self->m_filling || item->column() != 0)
            return;
        // The id comes from the item's own data, not from its row, so it names the line that was
        // drawn there even if the controller's list has changed.
        self->setSelected(item->data(Qt::UserRole).toLongLong(), item->checkState() == Qt::Checked);
    });
    m_table = new QTableView();
    m_table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    m_table->setObjectName(QStringLiteral("reconcileTable"));
    m_table->setAccessibleName(QStringLiteral("Bank transactions"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setMinimumHeight(360);
    // One column serves two actions. The first item of the row carries the line's id and, one role
    // further, whether it was reconciled when drawn; the second decides between unmatch and
    // reconcile, in step with the text shown.
    const auto act = [self](const QModelIndex &i) {
        if (!self || i.column() != kActionColumn)
            return;
        const qint64 id = self->m_model->item(i.row(), 0)->data(Qt::UserRole).toLongLong();
        if (self->m_model->item(i.row(), 0)->data(Qt::UserRole + 1).toBool())
            fireAndForget(self->unmatchLine(id), QStringLiteral("unmatch"));
        else
            fireAndForget(self->reconcileLine(id), QStringLiteral("reconcile"));
    };
    CellPress::connect(m_table, act);
    cl->addWidget(m_table, 1);
    m_empty = new QWidget();
    m_empty->setObjectName(QStringLiteral("reconcileEmpty"));
    auto *el = new QVBoxLayout(m_empty);
    el->addWidget(AccountingUi::icon(0xe156, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("No transactions found"), 16, 600), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("Import a bank statement to get started"), 13, 400, QColor(AccountingUi::kMuted)), 0,
                  Qt::AlignCenter);
    cl->addWidget(m_empty);
    // Lines that could not be read are neither "No transactions found" (which asks for a statement
    // the account may already hold) nor the lines of the last filters under the new ones.
    m_failedView = new LoadFailedView(QStringLiteral("Could not load the bank lines for these filters."),
                                      {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
                                       .objectName = QStringLiteral("reconcileLoadFailed"),
                                       .retryName = QStringLiteral("reconcileRetry"), .onRetry = [self] {
                                           // Filters and page number are untouched, so the retry
                                           // asks for the same lines again.
                                           if (self)
                                               self->start();
                                       }});
    m_failedView->hide();
    cl->addWidget(m_failedView);

    // Paging.
    m_pager = new QWidget();
    m_pager->setObjectName(QStringLiteral("reconcilePager"));
    auto *pl = new QHBoxLayout(m_pager);
    pl->addStretch();
    // Captures the constructor's locals by reference, which is fine as it is called within the
    // constructor alone. The button keeps the function moved into it, and that one holds the page
    // weakly.
    const auto pageButton = [&](const QString &text, const QString &name, const QString &tip, std::function<void()> f) {
        auto *b = AccountingUi::textButton(text, 0, std::move(f), name);
        b->setAccessibleName(tip);
        b->setToolTip(tip);
        pl->addWidget(b);
        return b;
    };
    m_first = pageButton(QStringLiteral("|<"), QStringLiteral("reconcileFirst"), QStringLiteral("First page"), [self] {
        if (self) self->goToPage(0);
    });
    m_prev = pageButton(QStringLiteral("<"), QStringLiteral("reconcilePrev"), QStringLiteral("Previous page"), [self] {
        // No check here for the first page: goToPage() ignores a number outside the range, -1
        // included.
        if (self) self->goToPage(self->m_page - 1);
    });
    m_pageText = AccountingUi::text(QString(), 13);
    m_pageText->setObjectName(QStringLiteral("reconcilePageText"));
    pl->addWidget(m_pageText);
    m_next = pageButton(QStringLiteral(">"), QStringLiteral("reconcileNext"), QStringLiteral("Next page"), [self] {
        if (self) self->goToPage(self->m_page + 1);
    });
    m_lastPage = pageButton(QStringLiteral(">|"), QStringLiteral("reconcileLast"), QStringLiteral("Last page"), [self] {
        // With no lines totalPages() is 0 and this asks for page -1, which goToPage() ignores as
        // well.
        if (self) self->goToPage(self->totalPages() - 1);
    });
    pl->addStretch();
    cl->addWidget(m_pager);

    auto *fab = new KFloatingActionButton(QStringLiteral("Import Statement"), 0xe2c6, QColor(AccountingUi::kPrimary), [] {
        fireAndForget(BankReconciliationPage::showImportDialog(), QStringLiteral("import statement"));
    });
    fab->setObjectName(QStringLiteral("importStatement"));
    fab->setAccessibleName(QStringLiteral("Import Statement"));
    o.floatingActionButton = fab;
    o.children = QList<QWidget *>{m_stack};
    root->addWidget(new CustomAppBar(QStringLiteral("Reconcile: ") + TypeUtil::textOrNull(TypeUtil::field(acc, "account_name")), o));

    // Lines, total and summary are announced separately, and each redraws the whole page. While a
    // load runs, rebuild() stops at the busy view, so half-renewed data does not show.
    connect(&m_controller->bankTransactions, &Notifier::changed, this, &BankReconciliationPage::rebuild);
    connect(&m_controller->transactionsTotal, &Notifier::changed, this, &BankReconciliationPage::rebuild);
    connect(&m_controller->reconciliationSummary, &Notifier::changed, this, &BankReconciliationPage::rebuild);
    connect(m_controller.data(), &Notifier::changed, this, &BankReconciliationPage::rebuild);
    rebuild();
    // Put off until after a frame; the page may have been closed by then, hence the test.
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("reconciliation load"));
    });
}

// The one test for a reconciled line, used for drawing rows, for "Select all" and for counting the
// ticks, so the three cannot disagree.
bool BankReconciliationPage::isReconciled(const Json &line) {
    return AccountingValues::flagSet(TypeUtil::field(line, "is_reconciled"));
}

// Compares counts instead of schools: going to another school and back also counts as left, since
// the count has moved on. A controller that is gone is treated the same way.
bool BankReconciliationPage::schoolLeft() const { return !m_controller || m_controller->schoolForgets() != m_forgets; }

// Rounds up, so a last page that is not full counts. Were a page 50 lines, 101 lines would give
// (101 + 49) / 50 = 3 and 100 lines would give 2. No lines means 0 pages, not 1.
int BankReconciliationPage::totalPages() const {
    const qint64 total = m_controller ? m_controller->transactionsTotal.get() : 0;
    return total <= 0 ? 0 : int((total + kPageSize - 1) / kPageSize);
}

// Reads the lines for the current filters and page together with the summary, then works out what
// may be shown. It may run several times at once; the number taken in m_loadsAsked lets the last
// one asked decide.
QCoro::Task<> BankReconciliationPage::loadData() {
    QPointer alive(this);
    const std::optional<qint64> id = m_account ? AccountingValues::accountId(*m_account) : std::nullopt;
    // Without an account id there is nothing to ask for; the flag is still cleared so that the
    // page does not stay busy.
    if (!id) {
        m_loading = false;
        rebuild();
        co_return;
    }
    auto *c = Di::tryFind<AccountingBankingController>();
    if (!c)
        co_return;
    // Tested before sending, as the id belongs to the earlier school. rebuild() then turns to the
    // notice.
    if (schoolLeft()) {
        m_loading = false;
        rebuild();
        co_return;
    }
    // If the status is changed while load 4 is out, load 5 starts; when load 4 ends it finds 5 in
    // m_loadsAsked and leaves flags and rows alone.
    const quint64 asked = ++m_loadsAsked;
    // Taken before the awaits: the filters may change while the read is out, and the answer
    // belongs to the ones asked for.
    const QString filters = this->filters();
    m_loading = true;
    rebuild();
    // The third argument is an offset in lines, not a page number, widened before the
    // multiplication. Both reads are started before the first is awaited and so overlap.
    auto lines = c->loadBankTransactions(*id, bank_reconciliation_page_detail::day(m_from), qint64(m_page) * kPageSize, m_status,
                                         bank_reconciliation_page_detail::day(m_to));
    auto summary = c->loadReconciliationSummary(*id);
    const bool loaded = co_await std::move(lines);
    const bool summarised = co_await std::move(summary);
    if (!alive || asked != m_loadsAsked)
        co_return; // gone, or a newer filter or page is loading: its end clears the flag
    // Remembers which filters the held lines were read for. A failed read leaves it as it was, as
    // the controller's lines are then still taken to be those.
    if (loaded)
        m_rowsFilters = filters;
    // A failure counts in full when the held lines belong to other filters. Page 0 read, then page
    // 1 fails: failed, rows hidden. Page 0 read, then page 0 again fails: stale, rows kept.
    m_failed = !loaded && m_rowsFilters != filters;
    // A failed refresh (after a line was reconciled, or the same filters asked again) keeps what
    // was read before, and says so: a line reconciled meanwhile would still read "Pending".
    m_linesStale = !loaded && !m_failed;
    // Stays true after the first summary read. From then on a failure means an old summary with a
    // note beside it; before that it means no cards at all.
    m_summaryTaken = m_summaryTaken || summarised;
    m_summaryFailed = !m_summaryTaken;
    m_summaryStale = !summarised && m_summaryTaken;
    // The last lines of the last page were reconciled (or unmatched) away: that page no longer
    // exists, and an empty page with no pager would read as nothing left to reconcile.
    const int pages = totalPages();
    // On the third page (m_page 2) with lines left for two pages, pages is 2, so m_page becomes 1
    // and that page is loaded. The test for pages > 0 keeps an account without lines from ending
    // at page -1.
    if (loaded && pages > 0 && m_page >= pages) {
        m_page = pages - 1;
        start();
        // m_loading stays set on this way out; the load just started clears it when it ends.
        co_return;
    }
    m_loading = false;
    rebuild();
}

// For callers that cannot await. loadData() runs at once up to its first wait, so the busy view is
// already selected when this returns.
void BankReconciliationPage::start() { fireAndForget(loadData(), QStringLiteral("reconciliation load")); }

// A key for "the same lines asked again", for example "7|unreconciled|2024-01-01|2024-03-31|0".
// The page number is part of it, because the lines of page 0 are not those of page 1.
QString BankReconciliationPage::filters() const {
    const std::optional<qint64> id = m_account ? AccountingValues::accountId(*m_account) : std::nullopt;
    return QString::number(id.value_or(-1)) + QLatin1Char('|') + m_status + QLatin1Char('|') +
           bank_reconciliation_page_detail::day(m_from) + QLatin1Char('|') + bank_reconciliation_page_detail::day(m_to) +
           QLatin1Char('|') + QString::number(m_page);
}

void BankReconciliationPage::setStatusFilter(const QString &status) {
    // An empty status falls back to the unreconciled lines, not to all of them.
    m_status = status.isEmpty() ? QStringLiteral("unreconciled") : status;
    // A page number means nothing in a list filtered differently, so every change of filter starts
    // from the first page.
    m_page = 0;
    start();
}
// A period that ends before it starts holds no lines: "No transactions found" would read as an
// account with no statement imported. The date is refused and the period on show stays.
void BankReconciliationPage::setFromDate(QDate d) {
    // The same day for both ends is allowed: with an end of 31 March, a start of 31 March is taken
    // and 1 April refused.
    if (m_to && d > *m_to) {
        AccountingUi::snack(AccountingUi::kReversedPeriod, AccountingUi::kRed, 4000);
        return;
    }
    m_from = d;
    m_page = 0;
    start();
}
void BankReconciliationPage::setToDate(QDate d) {
    // The mirror of the check above, so whichever end is changed the period cannot turn round.
    if (m_from && d < *m_from) {
        AccountingUi::snack(AccountingUi::kReversedPeriod, AccountingUi::kRed, 4000);
        return;
    }
    m_to = d;
    m_page = 0;
    start();
}
// Goes back to the unreconciled lines of the last 90 days, not to an unfiltered list. The fields
// are set directly instead of through the setters, which would start a load for each and could
// refuse a date against the old other end.
void BankReconciliationPage::clearFilters() {
    const QDateTime now = Clock::now();
    m_status = QStringLiteral("unreconciled");
    m_from = now.addSecs(-7776000).date();
    m_to = now.date();
    m_page = 0;
    start();
}
void BankReconciliationPage::goToPage(int page) {
    // Also stops a press on the page already shown, which would read the same lines again for
    // nothing.
    if (page < 0 || page >= totalPages() || page == m_page)
        return;
    m_page = page;
    start();
}

// Keeps each id once in m_selected, as the number on the bulk button is the length of that list.
void BankReconciliationPage::setSelected(qint64 id, bool on) {
    if (on && !m_selected.contains(id))
        m_selected << id;
    else if (!on)
        m_selected.removeAll(id);
    // The box pressed already shows its new state, so only the button and "Select all" are
    // renewed. A rebuild() here would remove the very item whose change is being handled.
    refreshSelection();
}

// Replaces the selection instead of adding to it: ids ticked on other pages are dropped too, and
// what is ticked then is the lines held now that have an id and are not reconciled.
void BankReconciliationPage::selectAll(bool on) {
    m_selected.clear();
    if (on && m_controller && !m_failed) // lines of other filters are not on show
        for (const Json &line : m_controller->bankTransactions.get()) {
            const auto id = AccountingValues::accountId(line);
            if (id && !isReconciled(line) && !m_selected.contains(*id))
                m_selected << *id;
        }
    // The ticks of the rows are drawn from m_selected, so the rows have to be made again to show
    // them.
    rebuild();
}

// Sends the ticked lines one after another and reports once at the end. The ids are copied first,
// because the selection can change while a write is awaited.
QCoro::Task<> BankReconciliationPage::reconcileSelected() {
    QPointer alive(this);
    // A second press while the batch runs would send every line again.
    const std::optional<WriteInFlight::Run> run = m_reconciling.start();
    if (!run)
        co_return;
    // Every line of the batch is claimed while it runs: its own Mark as reconciled pressed meanwhile
    // sends nothing, and a line whose own write is already out is left to that write.
    QList<qint64> ids;
    std::vector<KeysInFlight<qint64>::Run> claimed;
    for (qint64 id : std::as_const(m_selected))
        if (std::optional<KeysInFlight<qint64>::Run> line = m_lineWrites.start(id)) {
            // The claims are kept in the vector until the coroutine ends, so a line stays taken
            // for the whole batch and not merely for its own write.
            claimed.push_back(std::move(*line));
            ids << id;
        }
    int done = 0, unknown = 0;
    // The page left while a line is out: the lines not sent yet stay unsent, and what became of
    // those sent is still said, to the user and school they were for.
    const SentFor sentFor = SentFor::now();
    for (qint64 id : ids) {
        // Looked up for each line, since the controller may have gone during the wait for the one
        // before.
        auto *c = Di::tryFind<AccountingBankingController>();
        if (!c)
            co_return;
        // This reads the page's own members, which is possible because the loop leaves at its end
        // once the page is gone.
        if (schoolLeft()) {
            m_selected.clear(); // the last school's lines: the rest are not sent for the new one
            co_return;
        }
        const AccountingReplies::WriteAnswer answer = co_await c->reconcileTransaction(QStringLiteral("manual_reconcile"), id);
        // Counted before the tests below, so that a page closed during this write still reports
        // it. A refused line adds to neither count and shows as the gap between done and the
        // number sent.
        done += answer.ok ? 1 : 0;
        unknown += answer.outcomeUnknown ? 1 : 0;
        // Asked before the page's existence: after a sign-out nothing may be said at all, whereas
        // a closed page still owes the user its report.
        if (!sentFor.stillHere()) {
            // Signed out or another school chosen: nothing more is sent, nor said to whoever is here now.
            if (alive)
                m_selected.clear();
            co_return;
        }
        if (!alive) {
            bank_reconciliation_page_detail::sayReconciled(done, int(ids.size()), unknown);
            co_return;
        }
    }
    // Emptied before start(), so the rows read again come up unticked and refreshSelection() hides
    // the bulk button.
    m_selected.clear();
    // The button goes with the selection: the keyboard that pressed it (parked beside it while the
    // lines were sent) goes to the lines, instead of staying on no control once they are read again.
    if (QWidget *focus = window()->focusWidget(); focus && (focus == m_bulk || focus == m_bulk->parentWidget()) && m_table->isVisible())
        m_table->setFocus(Qt::OtherFocusReason);
    start();
    // Measured against the lines this batch claimed; m_selected is empty by now.
    bank_reconciliation_page_detail::sayReconciled(done, int(ids.size()), unknown);
}

// Sends one line, under the same claims as the batch and unmatchLine(), so a line pressed while
// the batch has it is not sent twice.
QCoro::Task<> BankReconciliationPage::reconcileLine(qint64 id) {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingBankingController>();
    if (!c || schoolLeft())
        co_return;
    const auto writing = m_lineWrites.start(id); // a second press while the line's write is out would send it again
    if (!writing)
        co_return;
    const SentFor sentFor = SentFor::now();
    const AccountingReplies::WriteAnswer answer = co_await c->reconcileTransaction(QStringLiteral("manual_reconcile"), id);
    // What became of the line is said also after the page has gone, but only to the user and
    // school it was for.
    if (!sentFor.stillHere())
        co_return;
    // The controller's answer outlives the page, so the message can still be given; what follows
    // needs the page's members.
    if (!alive) {
        bank_reconciliation_page_detail::sayLineOutcome(answer, false);
        co_return;
    }
    if (answer.ok || answer.outcomeUnknown) { // "Failed" would invite a second send of what may be done
        m_selected.removeAll(id); // reconciled now (or may be): a bulk run must not send it again
        // Read again also when no reply came, as the list is what shows whether the write took
        // effect. A plain refusal changes nothing, so the rows and the tick stay.
        start();
    }
    bank_reconciliation_page_detail::sayLineOutcome(answer, false);
}

// The counterpart of reconcileLine(), differing in the action sent and the message. The ticks need
// no change here, as a line drawn as reconciled has its box disabled.
QCoro::Task<> BankReconciliationPage::unmatchLine(qint64 id) {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingBankingController>();
    if (!c || schoolLeft())
        co_return;
    // The same set of claims as for reconciling: an unmatch cannot overtake a reconcile of that
    // line which is still out.
    const auto writing = m_lineWrites.start(id);
    if (!writing)
        co_return;
    const SentFor sentFor = SentFor::now();
    const AccountingReplies::WriteAnswer answer = co_await c->reconcileTransaction(QStringLiteral("unmatch"), id);
    if (!sentFor.stillHere())
        co_return;
    if (!alive) {
        bank_reconciliation_page_detail::sayLineOutcome(answer, true);
        co_return;
    }
    // A missing reply is treated like a success as far as reading goes: the list has to show where
    // the line stands.
    if (answer.ok || answer.outcomeUnknown)
        start();
    bank_reconciliation_page_detail::sayLineOutcome(answer, true);
}

// Static, and so not tied to a page: the dialog uses nothing of the account or the filters. It
// waits for the dialog's answer inside the coroutine.
QCoro::Task<> BankReconciliationPage::showImportDialog() {
    auto *title = AccountingUi::text(QStringLiteral("Import Bank Statement"), 18, 600);
    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(AccountingUi::text(QStringLiteral("CSV Import Instructions:"), 14, 700));
    bl->addWidget(AccountingUi::text(QStringLiteral("Your CSV file should have columns:"), 13));
    for (const char *item : {"• transaction_date (YYYY-MM-DD)", "• description", "• amount (positive for credits, negative for debits)",
                             "• reference (optional)"})
        bl->addWidget(AccountingUi::text(QString::fromUtf8(item), 13));
    auto *drop = new QWidget();
    drop->setObjectName(QStringLiteral("importDropArea"));
    drop->setAttribute(Qt::WA_StyledBackground);
    drop->setStyleSheet(QStringLiteral("QWidget#importDropArea { border: 2px dashed #BDBDBD; border-radius: 8px; }"));
    auto *dl = new QVBoxLayout(drop);
    dl->addWidget(AccountingUi::icon(0xe2c6, 40, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    dl->addWidget(AccountingUi::text(QStringLiteral("Drag & drop CSV file here"), 13), 0, Qt::AlignCenter);
    dl->addWidget(AccountingUi::text(QStringLiteral("or click to browse"), 13), 0, Qt::AlignCenter);
    bl->addWidget(drop);
    bl->addWidget(AccountingUi::text(QStringLiteral("Note: CSV import functionality requires file upload support."), 12, 400,
                                     QColor(AccountingUi::kMuted)));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("importCancel"));
    auto *browse = new QPushButton(QStringLiteral("Browse Files"));
    browse->setObjectName(QStringLiteral("importBrowse"));
    for (QPushButton *b : {cancel, browse}) {
        b->setAccessibleName(b->text());
        // Lets Enter press whichever of the two buttons has the keyboard.
        b->setAutoDefault(true);
    }
    QWidget *content = AccountingUi::dialog(title, body, {cancel, browse}, 460);
    content->setObjectName(QStringLiteral("importDialog"));
    // Both buttons close the dialog with a value, and that value is what the await below returns.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    QObject::connect(browse, &QPushButton::clicked, content, [content] { KitModal::close(content, true); });
    const QVariant answer = co_await KitModal::show(content);
    // An answer without a value is taken like Cancel.
    if (answer.isValid() && answer.toBool())
        AccountingUi::snack(QStringLiteral("CSV file upload - Coming soon"), AccountingUi::kBlue, 4000);
}

// Brings the bulk button and "Select all" in line with m_selected. It is called after a single
// tick and at the end of each full redraw of the content.
void BankReconciliationPage::refreshSelection() {
    if (!m_bulk)
        return;
    m_bulk->setVisible(!m_selected.isEmpty());
    m_bulk->setText(QStringLiteral("Reconcile ") + QString::number(m_selected.size()) + QStringLiteral(" selected"));
    // Follows the text, so that the number read out is the number shown.
    m_bulk->setAccessibleName(m_bulk->text());
    // Of 5 lines with 2 reconciled, 3 can be ticked: 3 ticks set "Select all", 2 leave it clear.
    // Counting line by line keeps ids ticked on other pages out, and a page with nothing to tick
    // stays unticked.
    int selectable = 0, ticked = 0;
    if (m_controller)
        for (const Json &line : m_controller->bankTransactions.get()) {
            const auto id = AccountingValues::accountId(line);
            if (!id || isReconciled(line))
                continue;
            ++selectable;
            ticked += m_selected.contains(*id) ? 1 : 0;
        }
    m_all->setChecked(selectable > 0 && ticked == selectable);
}

// Draws everything from the controller's data and the page's flags, and starts no load, so it can
// be called at any time, also from the controller's signals.
void BankReconciliationPage::rebuild() {
    using namespace bank_reconciliation_page_detail;
    if (!m_stack)
        return;
    // Tested before m_loading, so the notice also takes the place of the busy view when the school
    // changes during a load.
    if (schoolLeft()) {
        m_stack->setCurrentIndex(2);
        return;
    }
    if (m_loading || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    // The cards stay for a stale summary, with the message below them; they go only when none was
    // ever read.
    m_cards->setVisible(!m_summaryFailed);
    m_summaryFailedView->setMessage(m_summaryStale ? QStringLiteral("Could not refresh the reconciliation summary. What is shown was read earlier.")
                                                   : QStringLiteral("Could not load the reconciliation summary."));
    m_summaryFailedView->setVisible(m_summaryFailed || m_summaryStale);
    // Held in a local for the rest of the method, because the references taken next may point into
    // it.
    const Json summary = m_controller->reconciliationSummary.get();
    const Json &sums = TypeUtil::field(summary, "summary");
    const Json &account = TypeUtil::field(summary, "account");
    const Json &count = TypeUtil::field(sums, "unreconciled_count");
    m_unreconciled->setText((count.is_null() ? QStringLiteral("0") : TypeUtil::textForm(count)) + QStringLiteral(" items"));
    m_credits->setText(AccountingValues::rand(TypeUtil::field(sums, "unreconciled_credits")));
    // The sign is dropped because the card's title already says these are debits: -250 is shown as
    // 250.
    Money debits = AccountingValues::amount(TypeUtil::field(sums, "unreconciled_debits"));
    m_debits->setText(AccountingValues::rand(debits.isNegative() ? -debits : debits));
    const Json &last = TypeUtil::field(account, "last_reconciled_date");
    m_last->setText(last.is_null() ? QStringLiteral("Never") : AccountingValues::formatDate(last));

    const int at = m_statusBox->findData(m_status);
    // A status the box does not offer shows as "Unreconciled", its second entry; m_status itself
    // is not changed.
    m_statusBox->setCurrentIndex(at < 0 ? 1 : at);
    AccountingUi::showDate(m_fromButton, m_from);
    AccountingUi::showDate(m_toButton, m_to);

    // After a failed read for new filters the controller may still hold the lines of the old ones,
    // so none are drawn.
    const Json lines = m_failed ? Json::array() : m_controller->bankTransactions.get();
    // Set before the first item is touched and cleared after the last: ticks set while the rows
    // are made must not come back as choices by the user.
    m_filling = true;
    m_model->removeRows(0, m_model->rowCount());
    m_model->setRowCount(0);
    for (const Json &line : lines) {
        const auto id = AccountingValues::accountId(line);
        const bool reconciled = isReconciled(line);
        auto *check = new QStandardItem();
        check->setCheckable(true);
        // Ticks come from m_selected and not from the old rows, so a line ticked before a reload
        // or a turn of the page is ticked again when it is drawn.
        check->setCheckState(id && m_selected.contains(*id) ? Qt::Checked : Qt::Unchecked);
        // These two roles are what the tick and press handlers read back: the id, or -1 when the
        // line has none, and whether it is reconciled.
        check->setData(QVariant(id.value_or(-1)), Qt::UserRole);
        check->setData(reconciled, Qt::UserRole + 1);
        // A line already reconciled, or one that could not be named in a request, cannot be
        // ticked.
        if (reconciled || !id)
            check->setFlags(check->flags() & ~Qt::ItemIsEnabled);
        const Money amount = AccountingValues::amount(TypeUtil::field(line, "amount"));
        const QString date = AccountingValues::formatDate(TypeUtil::field(line, "transaction_date"));
        const QString description = textOr(TypeUtil::field(line, "description"));
        // Read out with the line it acts on: every row's box and action would otherwise sound the same.
        QStringList named;
        // A line without a description is read out by its date and amount alone, without a spoken
        // dash.
        for (const QString &part : {date, description})
            if (!part.isEmpty() && part != QLatin1String("-")) // "-" stands for a missing value
                named << part;
        named << AccountingValues::rand(amount);
        const QString lineName = named.join(QStringLiteral(", "));
        check->setData(QStringLiteral("Select line ") + lineName, Qt::AccessibleTextRole);
        auto *amountItem = new QStandardItem(AccountingValues::rand(amount));
        amountItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amountItem->setForeground(QColor(amount.isNegative() ? AccountingUi::kRed : AccountingUi::kGreen));
        auto *status = new QStandardItem(reconciled ? QStringLiteral("Reconciled") : QStringLiteral("Pending"));
        status->setForeground(QColor(reconciled ? AccountingUi::kGreen : AccountingUi::kOrange));
        auto *action = new QStandardItem(reconciled ? QStringLiteral("Unmatch") : QStringLiteral("Mark as reconciled"));
        action->setToolTip(action->text());
        action->setData(action->text() + QStringLiteral(": ") + lineName, Qt::AccessibleTextRole);
        action->setForeground(QColor(AccountingUi::kPrimary));
        // The order follows the headers: item 0 must be the one with the roles, and the action
        // must sit at kActionColumn. The model takes ownership of all seven.
        m_model->appendRow({check, new QStandardItem(date), new QStandardItem(description),
                            new QStandardItem(textOr(TypeUtil::field(line, "reference"))), amountItem, status, action});
    }
    m_filling = false;
    const bool empty = lines.empty();
    m_table->setVisible(!empty);
    m_all->setVisible(!empty);
    // An empty table has two readings: nothing found after a good read, or nothing to show after a
    // failed one. The first has this view, the second the one below.
    m_empty->setVisible(empty && !m_failed);
    m_failedView->setMessage(m_linesStale ? QStringLiteral("Could not refresh the bank lines. What is shown was read earlier.")
                                          : QStringLiteral("Could not load the bank lines for these filters."));
    m_failedView->setVisible(m_failed || m_linesStale);
    if (!empty) {
        // The date, amount, action and tick columns fit their text; the description takes what is
        // left, as its section stretches.
        m_table->resizeColumnToContents(0);
        m_table->resizeColumnToContents(1);
        m_table->resizeColumnToContents(4);
        m_table->resizeColumnToContents(6);
    }
    const int pages = totalPages();
    const qint64 total = m_controller->transactionsTotal.get();
    m_pager->setVisible(pages > 1);
    // m_page counts from 0 and the text from 1, so page 0 of 3 reads "Page 1 of 3".
    m_pageText->setText(QStringLiteral("Page %1 of %2 (%3 total)").arg(m_page + 1).arg(pages).arg(total));
    // The first flag allows going back, the second going on: on page 0 of 3 they are false and
    // true, on page 2 true and false.
    AccountingUi::setPagerButtons(m_first, m_prev, m_next, m_lastPage, m_page > 0, m_page < pages - 1);
    // Comes after the rows, and after m_filling is cleared, so button and "Select all" match what
    // has just been drawn.
    refreshSelection();
}
