/*
 * Shows ledger lines for one account or for all accounts over a period, one page at a time, with
 * filters, sums and paging buttons. A change of filter, page or page size goes through a setter,
 * which stores the new value and calls start(); that runs loadData(), which asks the shared
 * controller for the lines and the chart of accounts. The results come back as the controller's
 * observable values, and rebuild() redraws the widgets from those and from the page's own filter
 * fields. m_loading keeps the busy view up during a load, m_loadsAsked lets a newer load overrule
 * an older one, and m_rowsFilters remembers which filters the held lines belong to. The
 * constructor must create the widgets before its first rebuild(), which uses them unchecked.
 */
#include "views/accounting/general_ledger/gl_transactions_page.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/text/kit_text.h"

namespace gl_transactions_page_detail {
// Constructing this object at program start registers the route; the lambda then makes a page from
// the arguments of the navigation.
const PageRegistry::Add page(QStringLiteral("/accounting_gl_transactions"),
                             [](const RouteCtx &ctx) { return new GLTransactionsPage(ctx.arguments); });

// A null value shows as a hyphen, so a missing text can be told from an amount column's
// deliberately blank cell.
QString textOr(const Json &v) { return v.is_null() ? QStringLiteral("-") : TypeUtil::textForm(v); }

// Adds up one field over the rows. Input that is not an array gives zero, while nullopt means that
// the sum went out of Money's range, so callers must keep the two apart. Lines of 100.00 and
// -30.00 give 70.00.
std::optional<Money> sum(const Json &rows, const char *key) {
    Money total;
    if (!rows.is_array())
        return total;
    // Every amount counts, a negative one (a reversal) too: left out, the sums would not add up to
    // the lines on show.
    try {
        for (const Json &r : rows)
            total += AccountingValues::amount(TypeUtil::field(r, key));
    } catch (const MoneyRangeError &) {
        // The partial total is dropped: a sum of only the first rows would look like a real
        // figure.
        return std::nullopt;
    }
    return total;
}
// A sum's cell: a dash for one that cannot be held.
QString sumText(const std::optional<Money> &m) { return m ? QStringLiteral("R ") + AccountingValues::grouped(*m) : QStringLiteral("—"); }

// A cell shows any amount but zero (a negative one with its minus sign); zero, missing or
// unreadable leaves it empty.
QString cell(Money m) { return m.isZero() ? QString() : QStringLiteral("R ") + AccountingValues::grouped(m); }

// The time of day is dropped here, so the load is asked for whole days even when a filter date
// carries the current time.
QString day(const QDateTime &d) { return d.date().toString(QStringLiteral("yyyy-MM-dd")); }
} // namespace gl_transactions_page_detail

GLTransactionsPage::GLTransactionsPage(const Json &arguments, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GLTransactionsPage"));
    // The controller is shared, so its values can also change through work started elsewhere; the
    // Notifier connections further down keep this page in step.
    m_controller = &sharedAccountingController<AccountingController>();
    const auto args = AccountingValues::ledgerArgs(arguments, Clock::now());
    m_accountId = args.accountId;
    // Named for the drop-down when the chart does not list the account (a header account, or a
    // chart that did not load): it never reads "All Accounts" over one account's lines.
    if (const Json &name = TypeUtil::field(arguments, "account_name"); name.is_string())
        m_accountName = QString::fromStdString(name.get<std::string>()).trimmed();
    m_from = args.fromDate;
    m_to = args.toDate;

    m_stack = new QStackedWidget();
    // The stack's order matters: the busy view is index 0 and the content, added last, is index 1.
    // rebuild() switches between them by number.
    m_stack->addWidget(AccountingUi::busy());
    auto *content = new QWidget();
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(16, 8, 16, 16);
    cl->setSpacing(16);
    // Callbacks handed to helpers, and the date coroutine, are not tied to this widget by a
    // connect() context, so they hold this guarded pointer and test it before use.
    QPointer<GLTransactionsPage> self(this);

    // Filters.
    auto *filters = new QWidget();
    auto *fl = new QVBoxLayout(filters);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(AccountingUi::text(QStringLiteral("Filters"), 16, 600));
    auto *row = new QHBoxLayout();
    m_account = new QComboBox();
    m_account->setObjectName(QStringLiteral("glAccount"));
    m_account->setAccessibleName(QStringLiteral("Account"));
    // 300 wide where there is room, narrower before the filter row runs off a small window.
    m_account->setMinimumWidth(200);
    m_account->setMaximumWidth(300);
    // activated fires only when the user picks an item. rebuild() clears and refills this box, and
    // with currentIndexChanged that refilling would call setAccount() and start another load.
    // Picking the account already chosen also fires, and so reloads it.
    connect(m_account, &QComboBox::activated, this, [self](int index) {
        if (!self)
            return;
        // "All Accounts" carries an invalid QVariant, which becomes nullopt, meaning no account
        // filter.
        const QVariant v = self->m_account->itemData(index);
        self->setAccount(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
    });
    auto *accountCol = new QVBoxLayout();
    accountCol->addWidget(AccountingUi::text(QStringLiteral("Account"), 12, 500, QColor(0xFF616161)));
    accountCol->addWidget(m_account);
    row->addLayout(accountCol, 1);
    m_fromButton = AccountingUi::dateButton(QStringLiteral("From Date"), QStringLiteral("glFromDate"));
    m_toButton = AccountingUi::dateButton(QStringLiteral("To Date"), QStringLiteral("glToDate"));
    // The lambda captures nothing on purpose: a coroutine's parameters are copied into its frame
    // and survive a suspension, while captures live in the lambda object, which may be gone by
    // then.
    const auto pickInto = [](QPointer<GLTransactionsPage> page, bool from) -> QCoro::Task<> {
        if (!page)
            co_return;
        const QDate today = Clock::now().date();
        const QDate current = (from ? page->m_from : page->m_to).date();
        // The start may not lie after today, but the end may be up to 365 days ahead. On 10 March
        // 2025 the end date can go up to 10 March 2026.
        const QDate last = from ? today : today.addDays(365);
        const auto d = co_await AccountingUi::pickDate(QDate(2020, 1, 1), current.isValid() ? current : today, last);
        // The page can be destroyed while the picker is open, so it is tested again after the
        // wait. No date picked leaves the period as it was.
        if (!page || !d)
            co_return;
        const QDateTime picked(*d, QTime(0, 0));
        if (from)
            page->setFromDate(picked);
        else
            page->setToDate(picked);
    };
    connect(m_fromButton, &QPushButton::clicked, this, [self, pickInto] {
        fireAndForget(pickInto(self, true), QStringLiteral("ledger from date"));
    });
    connect(m_toButton, &QPushButton::clicked, this, [self, pickInto] {
        fireAndForget(pickInto(self, false), QStringLiteral("ledger to date"));
    });
    for (auto [label, button] : {std::pair{QStringLiteral("From Date"), m_fromButton},
                                 std::pair{QStringLiteral("To Date"), m_toButton}}) {
        auto *col = new QVBoxLayout();
        col->addWidget(AccountingUi::text(label, 12, 500, QColor(0xFF616161)));
        col->addWidget(button);
        row->addLayout(col);
    }
    row->addWidget(AccountingUi::textButton(QStringLiteral("Clear Filters"), 0xe14c, [self] {
        if (self)
            self->clearFilters();
    }, QStringLiteral("glClearFilters")), 0, Qt::AlignBottom);
    row->addStretch();
    fl->addLayout(row);
    // "All Accounts" alone with no word would read as a chart without accounts to filter by.
    m_accountsFailed = AccountingUi::choicesFailed(QStringLiteral("The accounts could not be loaded."),
                                             QStringLiteral("glAccounts"), QStringLiteral("Retry loading the accounts"), [] {
        // The controller is looked up at the click. The outcome reaches the page through the
        // accounts and accountsFailed signals, so the ledger lines are not loaded again.
        if (auto *c = Di::tryFind<AccountingController>())
            fireAndForget(c->loadChartOfAccounts(), QStringLiteral("chart of accounts"));
    });
    m_accountsFailed->hide();
    fl->addWidget(m_accountsFailed);
    cl->addWidget(AccountingUi::card(filters));

    // Summary.
    auto *summary = new QHBoxLayout();
    // Builds one figure card and returns its value label for rebuild() to fill. The optional
    // caption pointer is for cards whose heading changes too, as the debit and credit ones do.
    const auto stat = [&](const QString &label, quint32 color, const QString &name, QLabel **caption = nullptr) {
        auto *box = new QWidget();
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        QLabel *c = AccountingUi::text(label, 12, 400, QColor(AccountingUi::kMuted));
        c->setObjectName(name + QStringLiteral("Label"));
        bl->addWidget(c);
        if (caption)
            *caption = c;
        auto *v = AccountingUi::text(QString(), 18, 700, QColor(color));
        v->setObjectName(name);
        bl->addWidget(v);
        summary->addWidget(AccountingUi::card(box), 1);
        return v;
    };
    m_total = stat(QStringLiteral("Total Transactions"), AccountingUi::kBlue, QStringLiteral("glTotal"));
    m_debit = stat(QStringLiteral("Total Debit"), AccountingUi::kGreen, QStringLiteral("glTotalDebit"), &m_debitLabel);
    m_credit = stat(QStringLiteral("Total Credit"), AccountingUi::kRed, QStringLiteral("glTotalCredit"), &m_creditLabel);
    cl->addLayout(summary);

    // Table or empty state.
    m_model = new QStandardItemModel(this);
    // This order is shared with the appendRow() call in rebuild() and with kDescriptionColumn; a
    // column moved here has to be moved there as well.
    m_model->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Entry #"), QStringLiteral("Code"),
                                        QStringLiteral("Account"), QStringLiteral("Description"), QStringLiteral("Debit"),
                                        QStringLiteral("Credit")});
    m_table = new QTableView();
    m_table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    m_table->setObjectName(QStringLiteral("glTable"));
    m_table->setAccessibleName(QStringLiteral("GL Transactions"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setMinimumHeight(320);
    m_table->viewport()->installEventFilter(this); // the columns follow the table's width
    cl->addWidget(m_table, 1);
    m_empty = new QWidget();
    m_empty->setObjectName(QStringLiteral("glEmptyState"));
    auto *el = new QVBoxLayout(m_empty);
    el->addWidget(AccountingUi::icon(0xea76, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("No transactions found"), 16, 600), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("Try adjusting your filters"), 13, 400, QColor(AccountingUi::kMuted)), 0,
                  Qt::AlignCenter);
    cl->addWidget(m_empty);
    // A retry repeats the load with the filters, page and page size set at that moment.
    m_failedBox = new LoadFailedView(QStringLiteral("Could not load the transactions for these filters."),
                                     {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
                                      .objectName = QStringLiteral("glLoadFailed"), .retryName = QStringLiteral("glRetry"),
                                      .onRetry = [self] {
                                          if (self)
                                              self->start();
                                      }});
    m_failedBox->hide();
    cl->addWidget(m_failedBox);

    // Paging.
    m_pager = new QWidget();
    m_pager->setObjectName(QStringLiteral("glPager"));
    auto *pl = new QHBoxLayout(m_pager);
    pl->addStretch();
    const auto pageButton = [&](const QString &text, const QString &name, const QString &tip) {
        auto *b = AccountingUi::textButton(text, 0, {}, name);
        b->setAccessibleName(tip);
        b->setToolTip(tip);
        pl->addWidget(b);
        return b;
    };
    m_first = pageButton(QStringLiteral("|<"), QStringLiteral("glFirstPage"), QStringLiteral("First page"));
    m_prev = pageButton(QStringLiteral("<"), QStringLiteral("glPrevPage"), QStringLiteral("Previous page"));
    m_pageText = AccountingUi::text(QString(), 13);
    m_pageText->setObjectName(QStringLiteral("glPageText"));
    pl->addWidget(m_pageText);
    m_next = pageButton(QStringLiteral(">"), QStringLiteral("glNextPage"), QStringLiteral("Next page"));
    m_last = pageButton(QStringLiteral(">|"), QStringLiteral("glLastPage"), QStringLiteral("Last page"));
    // Pages count from 0. The handlers don't check bounds themselves: "previous" on the first page
    // asks for -1, which goToPage() ignores.
    connect(m_first, &QPushButton::clicked, this, [self] { if (self) self->goToPage(0); });
    connect(m_prev, &QPushButton::clicked, this, [self] { if (self) self->goToPage(self->m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [self] { if (self) self->goToPage(self->m_page + 1); });
    connect(m_last, &QPushButton::clicked, this, [self] { if (self) self->goToPage(self->totalPages() - 1); });
    pl->addSpacing(24);
    m_sizes = new QComboBox();
    m_sizes->setObjectName(QStringLiteral("glPageSize"));
    m_sizes->setAccessibleName(QStringLiteral("Rows per page"));
    // The number is kept as item data, which the handler reads back and rebuild() searches for, so
    // the wording of the items can change freely.
    for (int n : {25, 50, 100, 200})
        m_sizes->addItem(QString::number(n) + QStringLiteral(" per page"), n);
    connect(m_sizes, &QComboBox::activated, this, [self](int index) {
        if (self)
            self->setPageSize(self->m_sizes->itemData(index).toInt());
    });
    pl->addWidget(m_sizes);
    pl->addStretch();
    cl->addWidget(m_pager);
    m_stack->addWidget(content);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("GL Transactions"), o));

    // These signals can arrive one by one in the middle of a load. While m_loading is set,
    // rebuild() only shows the busy view, so new lines are not drawn beside an old total.
    connect(&m_controller->glTransactions, &Notifier::changed, this, &GLTransactionsPage::rebuild);
    connect(&m_controller->glTotal, &Notifier::changed, this, &GLTransactionsPage::rebuild);
    connect(&m_controller->accounts, &Notifier::changed, this, &GLTransactionsPage::rebuild);
    connect(&m_controller->accountsFailed, &Notifier::changed, this, &GLTransactionsPage::rebuild);
    // Another school selected while the page is open: what it showed was the last school's.
    AccountingUi::reloadAtSchoolSwitch(
        this, m_controller, m_loading, m_failed,
        [this] {
            // Forgets whose lines are held. The filters may be the same after the switch, and if
            // the new load then failed, matching filters would let loadData() present the former
            // school's lines as current. filters() never returns an empty text, so a cleared value
            // cannot match.
            m_rowsFilters.clear();
            rebuild();
        },
        [this] { start(); });
    rebuild();
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("ledger load"));
    });
}

// Rounds up, so a part-filled last page counts: 101 lines at 50 per page give (101 + 49) / 50 = 3
// pages, and 100 lines give 149 / 50 = 2. With no lines it returns 0, and goToPage() then refuses
// every page.
int GLTransactionsPage::totalPages() const {
    const qint64 total = m_controller ? m_controller->glTotal.get() : 0;
    if (total <= 0 || m_pageSize <= 0)
        return 0;
    return int((total + m_pageSize - 1) / m_pageSize);
}

// Sums the rows passed in, which is one page of lines and not necessarily the whole period.
std::optional<Money> GLTransactionsPage::pageDebit(const Json &rows) { return gl_transactions_page_detail::sum(rows, "debit_amount"); }
std::optional<Money> GLTransactionsPage::pageCredit(const Json &rows) { return gl_transactions_page_detail::sum(rows, "credit_amount"); }

// Loads the current page of lines and the chart of accounts, then redraws. Several runs can
// overlap when filters change quickly; each takes a number from m_loadsAsked, and only the latest
// may write its outcome to the page.
QCoro::Task<> GLTransactionsPage::loadData() {
    QPointer alive(this);
    const quint64 asked = ++m_loadsAsked;
    const QString filters = this->filters();
    m_loading = true;
    rebuild();
    auto *c = Di::tryFind<AccountingController>();
    if (!c)
        co_return;
    // A null account asks for the lines of all accounts.
    const Json account = m_accountId ? Json(*m_accountId) : Json();
    // The offset is widened to 64 bits before the multiplication, so a far page cannot overflow
    // int. The third page, m_page 2, at 50 lines each starts at offset 100.
    auto lines = c->loadGLTransactions(account, gl_transactions_page_detail::day(m_from), m_pageSize,
                                       qint64(m_pageSize) * m_page, gl_transactions_page_detail::day(m_to));
    // QCoro tasks start when they are called, so both requests are under way before the first wait
    // and the page waits for the slower one, not for one after the other.
    auto accounts = c->loadChartOfAccounts();
    const bool loaded = co_await std::move(lines);
    // The result is not needed here: a chart that failed to load shows through accountsFailed and
    // does not make the ledger lines fail.
    co_await std::move(accounts);
    // The alive test must come first, since m_loadsAsked is a member. If this run took number 4
    // and a filter change has since started number 5, this one leaves without touching the flags.
    if (!alive || asked != m_loadsAsked)
        co_return; // gone, or a newer filter or page is loading: its end clears the flag
    m_loading = false;
    // A failed load keeps the lines of the filters they were loaded for; under another account or
    // period they would be read as its lines.
    if (loaded)
        m_rowsFilters = filters;
    // A failure counts only when the held lines belong to other filters. If account 7 is reloaded
    // and that fails, its earlier lines stay on show; if the user moves to account 9 and that
    // fails, the failure box replaces them.
    m_failed = !loaded && m_rowsFilters != filters;
    rebuild();
}

// Makes the key that tells one set of lines from another, such as
// "7|2025-03-01T00:00:00|2025-03-31T00:00:00|0|50". Page and page size are part of it because only
// one page of lines is held. Anything new that changes which lines are asked for has to be added
// here, or stale lines could pass as current after a failed load.
QString GLTransactionsPage::filters() const {
    return QString::number(m_accountId.value_or(-1)) + QLatin1Char('|') + m_from.toString(Qt::ISODate) + QLatin1Char('|') +
           m_to.toString(Qt::ISODate) + QLatin1Char('|') + QString::number(m_page) + QLatin1Char('|') + QString::number(m_pageSize);
}

// Does not wait for the load. It can be called while another is running, as the newer one wins in
// loadData().
void GLTransactionsPage::start() { fireAndForget(loadData(), QStringLiteral("ledger load")); }

void GLTransactionsPage::setAccount(std::optional<qint64> id) {
    m_accountId = id;
    // The new account may have fewer pages, and the old page number could lie past its end. The
    // other filter setters go back to the first page for the same reason.
    m_page = 0;
    start();
}
// A period that ends before it starts holds no lines: "No transactions found" and R 0.00 would read
// as the ledger's answer. The date is refused and the period on show stays.
void GLTransactionsPage::setFromDate(const QDateTime &d) {
    // Only the dates are compared, so a period of a single day is accepted even though the end may
    // carry a time of day and the start midnight. Without a valid end date there is nothing to
    // check against.
    if (m_to.isValid() && d.date() > m_to.date()) {
        AccountingUi::snack(AccountingUi::kReversedPeriod, AccountingUi::kRed, 4000);
        return;
    }
    m_from = d;
    m_page = 0;
    start();
}
void GLTransactionsPage::setToDate(const QDateTime &d) {
    // The same rule seen from the other end. Returning before any field is written leaves the page
    // number and the lines on show untouched too.
    if (m_from.isValid() && d.date() < m_from.date()) {
        AccountingUi::snack(AccountingUi::kReversedPeriod, AccountingUi::kRed, 4000);
        return;
    }
    m_to = d;
    m_page = 0;
    start();
}
void GLTransactionsPage::clearFilters() {
    const QDateTime now = Clock::now();
    m_accountId.reset();
    // 2592000 seconds are 30 times 86400, so the period runs from 30 days ago until now: cleared
    // on 31 March, it starts on 1 March. The page size is not a filter and stays as chosen.
    m_from = now.addSecs(-2592000);
    m_to = now;
    m_page = 0;
    start();
}
void GLTransactionsPage::goToPage(int page) {
    // The upper bound comes from the controller's latest line count. Asking for the page already
    // on show does nothing, so it does not work as a reload.
    if (page < 0 || page >= totalPages() || page == m_page)
        return;
    m_page = page;
    start();
}
void GLTransactionsPage::setPageSize(int size) {
    m_pageSize = size;
    // A page number means another place under another size: page index 3 starts at line offset 150
    // with 50 per page, but at 600 with 200.
    m_page = 0;
    start();
}

// Redraws everything from the controller's values and the filter fields, and starts no load
// itself. It runs from the constructor, from loadData() and on each connected signal, so it must
// give the same result when repeated.
void GLTransactionsPage::rebuild() {
    using gl_transactions_page_detail::textOr;
    if (m_loading || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    // Account choice: all, then every account that is not a header.
    m_account->clear();
    m_account->addItem(QStringLiteral("All Accounts"), QVariant());
    for (const Json &a : m_controller->accounts.get()) {
        // An account without a readable id is left out, as it could be neither filtered by nor
        // found again below.
        const auto id = AccountingValues::accountId(a);
        if (AccountingValues::isHeaderAccount(a) || !id)
            continue;
        const QString label = AccountingValues::accountLabel(a);
        // The text is shortened to 280 pixels to suit the box's 300 pixel limit; the tooltip keeps
        // the full label.
        m_account->addItem(m_account->fontMetrics().elidedText(label, Qt::ElideRight, 280), QVariant(*id));
        m_account->setItemData(m_account->count() - 1, KitText::plainToolTip(label), Qt::ToolTipRole);
    }
    // The refilled box has lost its selection, so it is found again by id. Without an account
    // filter the first item, "All Accounts", is taken.
    int at = m_accountId ? m_account->findData(QVariant(*m_accountId)) : 0;
    // findData() gives -1 for an account that is not listed. This can only happen with m_accountId
    // set, since the other case yields 0, so reading the id inside is valid.
    if (at < 0) {
        const QString label = m_accountName.isEmpty() ? QStringLiteral("Account ") + QString::number(*m_accountId) : m_accountName;
        m_account->addItem(m_account->fontMetrics().elidedText(label, Qt::ElideRight, 280), QVariant(*m_accountId));
        m_account->setItemData(m_account->count() - 1, KitText::plainToolTip(label), Qt::ToolTipRole);
        at = m_account->count() - 1;
    }
    m_account->setCurrentIndex(at);
    // Accounts held from an earlier load can still be filtered by, so the notice appears only when
    // the chart failed and the list is empty.
    m_accountsFailed->setVisible(m_controller->accountsFailed.get() && m_controller->accounts.get().empty());
    AccountingUi::showDate(m_fromButton, m_from.isValid() ? std::optional<QDate>(m_from.date()) : std::nullopt);
    AccountingUi::showDate(m_toButton, m_to.isValid() ? std::optional<QDate>(m_to.date()) : std::nullopt);

    // A failed load leaves its figures unknown: a dash, not a zero read as "no transactions".
    const Json rows = m_failed ? Json::array() : m_controller->glTransactions.get();
    const qint64 total = m_failed ? 0 : m_controller->glTotal.get();
    const QString unknown = QStringLiteral("—");
    m_total->setText(m_failed ? unknown : QString::number(total));
    m_debit->setText(m_failed ? unknown : gl_transactions_page_detail::sumText(pageDebit(rows)));
    m_credit->setText(m_failed ? unknown : gl_transactions_page_detail::sumText(pageCredit(rows)));
    // The sums are of the lines on show: beside a count of lines on other pages too, "Total" would
    // read as the period's debits and credits.
    const bool onePageOfMore = qint64(rows.size()) < total;
    m_debitLabel->setText(onePageOfMore ? QStringLiteral("Debit on this page") : QStringLiteral("Total Debit"));
    m_creditLabel->setText(onePageOfMore ? QStringLiteral("Credit on this page") : QStringLiteral("Total Credit"));

    m_model->removeRows(0, m_model->rowCount());
    for (const Json &r : rows) {
        const Json &dateValue = TypeUtil::field(r, "transaction_date");
        const Money debit = AccountingValues::amount(TypeUtil::field(r, "debit_amount"));
        const Money credit = AccountingValues::amount(TypeUtil::field(r, "credit_amount"));
        auto *debitItem = new QStandardItem(gl_transactions_page_detail::cell(debit));
        // A blank cell gives a screen reader nothing to say, so it gets words of its own.
        if (debitItem->text().isEmpty())
            debitItem->setData(QStringLiteral("No debit"), Qt::AccessibleTextRole);
        debitItem->setForeground(QColor(AccountingUi::kGreen));
        debitItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *creditItem = new QStandardItem(gl_transactions_page_detail::cell(credit));
        if (creditItem->text().isEmpty())
            creditItem->setData(QStringLiteral("No credit"), Qt::AccessibleTextRole);
        creditItem->setForeground(QColor(AccountingUi::kRed));
        creditItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *number = new QStandardItem(textOr(TypeUtil::field(r, "entry_number")));
        number->setFont(QFont(QStringLiteral("monospace")));
        auto *code = new QStandardItem(textOr(TypeUtil::field(r, "account_code")));
        code->setFont(QFont(QStringLiteral("monospace")));
        // The model takes ownership of the items, which removeRows() deletes at the next redraw.
        m_model->appendRow({new QStandardItem(AccountingValues::formatDate(dateValue)), number, code,
                            new QStandardItem(textOr(TypeUtil::field(r, "account_name"))),
                            new QStandardItem(textOr(TypeUtil::field(r, "description"))), debitItem, creditItem});
    }
    // Exactly one of the three is visible: the table when there are rows, the empty state when a
    // load found none, and the failure box when the load failed, since rows are empty then.
    const bool empty = rows.empty();
    m_table->setVisible(!empty);
    m_empty->setVisible(empty && !m_failed);
    m_failedBox->setVisible(m_failed);
    m_table->resizeColumnsToContents();
    // The natural width has to be read between fitting to contents and stretching. Read after
    // fitColumnWidths(), it would be the stretched width, and the column could no longer shrink
    // with the window.
    m_descriptionWidth = m_table->columnWidth(kDescriptionColumn);
    fitColumnWidths();

    const int pages = totalPages();
    m_pager->setVisible(pages > 1);
    m_pageText->setText(QStringLiteral("Page %1 of %2 (%3 total)").arg(m_page + 1).arg(pages).arg(m_failed ? unknown : QString::number(total)));
    // The same limits as in goToPage(): going back needs an earlier page, going forward a later
    // one.
    AccountingUi::setPagerButtons(m_first, m_prev, m_next, m_last, m_page >= 1, m_page < pages - 1);
    m_sizes->setCurrentIndex(m_sizes->findData(m_pageSize));
}

void GLTransactionsPage::fitColumnWidths() {
    // Each column is as wide as its texts and the description takes the room left, so the columns
    // span the table as its header does. Wider than the table, they keep their texts' widths and
    // scroll sideways.
    const int others = m_table->horizontalHeader()->length() - m_table->columnWidth(kDescriptionColumn);
    // In an 1000 pixel viewport with 700 taken by the other columns, a description needing 200
    // gets 300. At 800 pixels only 100 are left, so it keeps its 200 and the table scrolls.
    const int width = std::max(m_descriptionWidth, m_table->viewport()->width() - others);
    // An unchanged width is not set again, which spares needless layout work while the window is
    // being resized.
    if (m_model->rowCount() > 0 && m_table->columnWidth(kDescriptionColumn) != width)
        m_table->setColumnWidth(kDescriptionColumn, width);
}

// Watches the viewport rather than the table, because its width also changes when a vertical
// scroll bar comes or goes. The event is passed on to the base class, so the table still handles
// its own resize.
bool GLTransactionsPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumnWidths();
    return QWidget::eventFilter(watched, event);
}
