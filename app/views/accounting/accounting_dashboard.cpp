/*
 * Builds the accounting hub page and registers its route. A stack holds a spinner, a failure view
 * with retry and the figures; rebuildContent picks one from m_state and the number of loads still
 * running. After the first frame checkSetup decides between the failure view, the setup wizard and
 * loadStats. The figures live in the shared reports controller, so the widgets are thrown away and
 * built anew from it instead of being updated. checkSetup and loadStats note m_forgets before they
 * wait and drop their result if the school has changed by then.
 */
#include "views/accounting/accounting_dashboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_reports_controller.h"
#include "controllers/accounting/accounting_setup_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "utils/http_service.h"
#include "utils/money/money_format.h"
#include "utils/platform_utils.h"
#include "utils/type_util.h"
#include "utils/urls.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_nav.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/utils/layout_reset.h"

namespace accounting_dashboard_detail {
// Constructing this object is what registers the route, during static initialisation. The factory
// makes a new page on each call and ignores the route context.
const PageRegistry::Add page(QStringLiteral("/accounting_dashboard"),
                             [](const RouteCtx &) { return new AccountingDashboard(); });

QString money(const Json &v) { return MoneyFormat{}.format(AccountingValues::amount(v)); }

// A whole JSON number is taken as it is and anything else goes through the parser. A value that
// yields no number counts as 0, which buildActionItems takes as no open work.
qint64 count(const Json &v) {
    if (v.is_number_integer())
        return v.get<qint64>();
    return TypeUtil::parseInt(v).value_or(0);
}

// The object name goes on the value label, not on the card around it, so a lookup by name finds
// the figure's text itself.
QWidget *statCard(char16_t iconCode, const QString &label, const QString &value, const QColor &valueColor,
                  const QString &name) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(AccountingUi::icon(iconCode, 28, QColor(AccountingUi::kPrimary)), 0, Qt::AlignLeft);
    l->addWidget(AccountingUi::text(label, 13, 400, QColor(AccountingUi::kMuted)));
    auto *v = AccountingUi::text(value, 20, 700, valueColor);
    v->setObjectName(name);
    l->addWidget(v);
    return AccountingUi::card(w);
}

struct Module {
    const char *title;
    const char *subtitle;
    char16_t icon;
    const char *route; // empty: the quick start guide
};
// The order matters: buildModules names the tiles by position, and rebuildContent hands the
// keyboard to "module_1" (Journal Entries) and "module_4" (Bank Accounts). A row inserted above
// either of them shifts the names, so the two names there have to move with it.
const Module kModules[] = {
    {"Chart of Accounts", "Manage GL accounts", 0xe97a, "/accounting_chart_of_accounts"},
    {"Journal Entries", "Create and post journals", 0xe865, "/accounting_journal_entries"},
    {"GL Transactions", "View ledger transactions", 0xe896, "/accounting_gl_transactions"},
    {"Debtors", "Manage school fees", 0xe7fb, "/accounting_debtors_dashboard"},
    {"Bank Accounts", "Bank reconciliation", 0xe84f, "/accounting_bank_accounts"},
    {"Trial Balance", "View trial balance", 0xe8f9, "/accounting_trial_balance"},
    {"Income Statement", "Profit & Loss report", 0xe6e1, "/accounting_income_statement"},
    {"Balance Sheet", "Financial position", 0xe6c4, "/accounting_balance_sheet"},
    {"VAT Report", "SARS VAT201", 0xe8b0, "/accounting_vat_report"},
    {"Year-End", "Close financial year", 0xe916, "/accounting_year_end"},
    {"Quick Start Guide", "Step-by-step instructions", 0xea19, ""},
    {"Help & Glossary", "Concepts & terms", 0xe887, "/accounting_help"},
};

} // namespace accounting_dashboard_detail

// The three stack pages are added in the order of the indexes 0, 1 and 2 that rebuildContent uses.
// All of them, and m_keyboard, must be in place before the setState call near the end, because
// that call already runs rebuildContent.
AccountingDashboard::AccountingDashboard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountingDashboard"));
    // Both controllers are shared and not owned by the page. They are kept as QPointers, which
    // turn null if a controller is destroyed first; that is why later uses test them.
    m_setup = &sharedAccountingController<AccountingSetupController>();
    m_reports = &sharedAccountingController<AccountingReportsController>();

    m_stack = new QStackedWidget();
    m_stack->addWidget(AccountingUi::busy()); // 0: checking or loading

    // The callbacks below hold this guarded pointer instead of a bare "this", since they may run
    // after the page has been deleted.
    QPointer<AccountingDashboard> self(this);
    auto *failed = new LoadFailedView( // 1: the status could not be read
        QStringLiteral("Could not check the accounting setup. Check your connection and try again."),
        {.button = LoadFailedOptions::Button::Plain, .objectName = QStringLiteral("accountingSetupFailed"),
         .retryName = QStringLiteral("accountingSetupRetry"), .onRetry = [self] {
             if (self)
                 fireAndForget(self->checkSetup(), QStringLiteral("accounting setup check"));
         }, .icon = true, .fill = true});
    m_stack->addWidget(failed);

    m_content = new QWidget(); // 2: figures
    m_content->setObjectName(QStringLiteral("accountingDashboardContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_stack->addWidget(m_content);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    o.floatingActionButton = new KFloatingActionButton(QStringLiteral("Refresh"), 0xe5d5, QColor(AccountingUi::kPrimary), [self] {
        // Refresh acts only in the Ready state. While the setup is being checked, or after that
        // check failed, a press does nothing: figures are read only once the setup is known to be
        // complete.
        if (self && self->m_reports && self->m_state == State::Ready)
            fireAndForget(self->loadStats(), QStringLiteral("accounting dashboard refresh"));
    });
    o.floatingActionButton->setAccessibleName(QStringLiteral("Refresh"));
    o.floatingActionButton->setObjectName(QStringLiteral("accountingDashboardRefresh"));
    auto *frame = new CustomAppBar(QStringLiteral("Accounting Dashboard"), o);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(frame);

    // New figures rebuild the page whoever loaded them. If the signal comes during this page's own
    // load, m_statsLoads is above 0 and the rebuild stops at the spinner; loadStats then does the
    // full one.
    connect(&m_reports->dashboardStats, &Notifier::changed, this, &AccountingDashboard::rebuildContent);
    // The starting value for schoolChanged, which tells a change of school from the controller's
    // other changes by comparing against it.
    m_forgets = m_reports->schoolForgets();
    connect(m_reports.data(), &Notifier::changed, this, &AccountingDashboard::schoolChanged);
    m_keyboard = KeyboardKeeper(this);
    setState(State::Checking);
    // The check waits until the page has been drawn once, so the spinner set just above is what
    // the user sees first.
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->checkSetup(), QStringLiteral("accounting setup check"));
    });
}

QString AccountingDashboard::quickStartUrl() {
    QUrl u(URLS::activeDomain());
    const QString host = u.host();
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost"))
        u.setScheme(QStringLiteral("https"));
    u.setPath(QStringLiteral("/guides/output/en/accounting-quick-start.html"));
    return u.toString();
}

void AccountingDashboard::schoolChanged() {
    if (!m_reports || m_reports->schoolForgets() == m_forgets)
        return;
    // Moving the number on first makes every check or load still waiting out of date: it finds its
    // own noted number different and leaves the new school's page alone.
    m_forgets = m_reports->schoolForgets();
    // The figures were the last school's, and whether accounting is set up is the new school's
    // own: zeros and "All up to date" would read as its figures. Checked again for the new
    // school (not after a sign-out).
    m_statsFailed = false;
    setState(State::Checking);
    QPointer<AccountingDashboard> self(this);
    afterFrame(this, [self] {
        if (self && !HttpService::instance().sessionToken().isEmpty())
            fireAndForget(self->checkSetup(), QStringLiteral("accounting setup check"));
    });
}

// Ends in one of three ways: the status could not be read (Failed), the setup is incomplete (the
// wizard replaces the page), or it is complete (Ready, then the figures).
QCoro::Task<> AccountingDashboard::checkSetup() {
    // The page can be deleted while the coroutine waits, so no member may be touched after a
    // co_await until this pointer has been tested.
    QPointer alive(this);
    setState(State::Checking);
    auto *setup = Di::tryFind<AccountingSetupController>();
    if (!setup)
        co_return;
    const quint64 forgets = m_forgets;
    const bool known = co_await setup->checkSetupStatus();
    if (!alive || forgets != m_forgets)
        co_return; // the school changed meanwhile: the check made for the new one decides
    // Looked up afresh, because the controller found before the wait may be gone by now.
    auto *again = Di::tryFind<AccountingSetupController>();
    // An unread status is tested before setupCompleted is looked at. In the other order, a failed
    // request could pass for an incomplete setup and send the user to the wizard.
    if (!known || !again) {
        setState(State::Failed);
        co_return;
    }
    if (!again->setupCompleted.get()) {
        // The wizard takes the dashboard's place, not that of a dialog opened over it meanwhile or
        // a page the user went on to: then once the dashboard is on top again.
        KitNav::replaceWhenOnTop(this, QStringLiteral("/accounting_setup_wizard"));
        co_return;
    }
    // Ready has to come before the load: rebuildContent shows figures in no other state, so a load
    // that finished under Checking would leave the spinner up.
    setState(State::Ready);
    co_await loadStats();
}

// Raises m_statsLoads for the length of the read, which makes rebuildContent show the spinner.
// Loads may overlap: with two running the count goes 2, 1, 0, and figures are shown only at 0.
QCoro::Task<> AccountingDashboard::loadStats() {
    QPointer alive(this);
    auto *reports = Di::tryFind<AccountingReportsController>();
    if (!reports)
        co_return;
    const quint64 forgets = m_forgets;
    ++m_statsLoads;
    rebuildContent();
    const bool loaded = co_await reports->loadDashboardStats();
    if (!alive)
        co_return;
    // Counted down before the school is compared. Returning first would leave the count above 0,
    // and the spinner would never give way to the figures.
    --m_statsLoads;
    if (forgets != m_forgets)
        co_return; // the school changed meanwhile: its own check decides what shows
    m_statsFailed = !loaded;
    rebuildContent();
}

// True only if the last load failed and nothing is stored. A failed refresh over figures read
// earlier gives false; rebuildContent then keeps those figures and adds a notice above them.
bool AccountingDashboard::statsUnread() const {
    return m_statsFailed && (!m_reports || m_reports->dashboardStats.get().empty());
}

// The route is taken by value, so the coroutine keeps its own copy while it waits.
QCoro::Task<> AccountingDashboard::open(QString route) {
    QPointer alive(this);
    co_await AppNavigation::toNamed(route);
    if (!alive)
        co_return;
    // Back from a page that may have written (a journal posted, a transaction reconciled): the
    // figures read before would still count it as open work. Read again once the navigator has
    // given the keyboard back, so the rebuild keeps it on the control that opened the page.
    QMetaObject::invokeMethod(this, [alive] {
        if (!alive)
            return;
        KitNav::whenOnTop(alive, [alive] {
            // The state is tested when the dashboard is on top again, not when the other page
            // closed. If the school changed meanwhile the page may be in Checking, and that check
            // loads the figures itself; a load already running is not doubled.
            if (alive && alive->m_state == State::Ready && alive->m_statsLoads == 0)
                fireAndForget(alive->loadStats(), QStringLiteral("accounting dashboard refresh"));
        });
    }, Qt::QueuedConnection);
}

// The one place that changes m_state, so that a new state is always followed by a rebuild.
void AccountingDashboard::setState(State s) {
    m_state = s;
    rebuildContent();
}

void AccountingDashboard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Rebuilds only when the width crosses the narrow limit, not on every step of a resize.
    // Outside Ready nothing needs doing, since the next full build reads the width itself.
    if (KitLayout::isNarrow(width()) != m_lastNarrow && m_state == State::Ready)
        rebuildContent();
}

// The state is tested first, then the running loads; only past both are the widgets replaced.
// Until then the old ones stay in m_content, hidden behind the page that is current.
void AccountingDashboard::rebuildContent() {
    // The control with the keyboard goes under the spinner or is built again below: it waits on
    // the page and goes to that control's new self.
    m_keyboard.note();
    // Returns without restoring the keyboard: the control noted above stays noted until a later
    // call reaches a restore. The same holds for the spinner during a load.
    if (m_state == State::Checking) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_state == State::Failed) {
        m_stack->setCurrentIndex(1);
        m_keyboard.restore(); // a Retry pressed that failed again keeps the keyboard
        return;
    }
    if (m_statsLoads > 0) {
        m_stack->setCurrentIndex(0);
        return;
    }
    const bool narrow = KitLayout::isNarrow(width());
    // Records the layout actually built, which resizeEvent compares with the new width.
    m_lastNarrow = narrow;
    // The old sections must go first, or each rebuild would add a second set below them.
    LayoutReset::clear(m_contentLayout);
    const int inset = narrow ? 12 : 24;
    m_contentLayout->setContentsMargins(inset, inset, inset, inset);
    m_contentLayout->setSpacing(24);
    if (m_statsFailed && !statsUnread()) {
        // A refresh that failed leaves the figures read before: without a word they (and "All up
        // to date") would pass for the school's figures now.
        auto *stale = AccountingUi::text(QStringLiteral("The figures could not be refreshed: those shown were read earlier. "
                                                        "Press Refresh to try again."),
                                         14, 600, QColor(AccountingUi::kRed));
        stale->setObjectName(QStringLiteral("statsStale"));
        stale->setWordWrap(true);
        m_contentLayout->addWidget(stale);
    }
    m_contentLayout->addWidget(buildStats(narrow));
    m_contentLayout->addWidget(buildActionItems(narrow));
    m_contentLayout->addWidget(buildModules(narrow));
    m_contentLayout->addStretch();
    // The page is made current before the keyboard is given back, because a control on a hidden
    // page does not get the focus.
    m_stack->setCurrentIndex(2);
    // A link gone with its open work (the journals posted) hands the keyboard to its module.
    m_keyboard.restore({{QStringLiteral("linkUnposted"), QStringLiteral("module_1")},
                        {QStringLiteral("linkUnreconciled"), QStringLiteral("module_4")}});
}

QWidget *AccountingDashboard::buildStats(bool narrow) {
    using accounting_dashboard_detail::money;
    using accounting_dashboard_detail::statCard;
    // A local copy, so that monthValue, held by reference, stays valid if the controller's figures
    // are replaced.
    const Json stats = m_reports ? m_reports->dashboardStats.get() : Json::object();
    const Json &monthValue = TypeUtil::field(stats, "month");
    // Without a month in the reply the label falls back to general words: "Income (This Month)"
    // instead of, say, "Income (March)".
    const QString month = monthValue.is_null() ? QStringLiteral("This Month") : TypeUtil::textForm(monthValue);
    const QColor dark(0xFF212121);
    const bool unread = statsUnread();
    // Figures that were never read show as "-", since a formatted zero would look like a real
    // amount.
    const auto figure = [&](const char *key) { return unread ? QStringLiteral("-") : money(TypeUtil::field(stats, key)); };
    QWidget *cards[] = {
        statCard(0xe7fb, QStringLiteral("Total Debtors"), figure("total_debtors"), dark, QStringLiteral("statTotalDebtors")),
        statCard(0xe002, QStringLiteral("Overdue"), figure("overdue"), dark, QStringLiteral("statOverdue")),
        statCard(0xe8e5, QStringLiteral("Income (") + month + QLatin1Char(')'), figure("income_this_month"), dark,
                 QStringLiteral("statIncome")),
        statCard(0xe8e3, QStringLiteral("Expenses (") + month + QLatin1Char(')'), figure("expenses_this_month"), dark,
                 QStringLiteral("statExpenses")),
    };
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("accountingQuickStats"));
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(narrow ? 12 : 16);
    // Narrow gives two rows of two, wide a single row: card 3 lands in row 1, column 1 or in row
    // 0, column 3.
    for (int i = 0; i < 4; ++i) {
        if (narrow)
            g->addWidget(cards[i], i / 2, i % 2);
        else
            g->addWidget(cards[i], 0, i);
    }
    return w;
}

// Builds three cards: net position, bank balance and open work. They sit below each other on a
// narrow page and side by side on a wide one.
QWidget *AccountingDashboard::buildActionItems(bool narrow) {
    using accounting_dashboard_detail::count;
    using accounting_dashboard_detail::money;
    const Json stats = m_reports ? m_reports->dashboardStats.get() : Json::object();
    const Json &monthValue = TypeUtil::field(stats, "month");
    const QString month = monthValue.is_null() ? QStringLiteral("This Month") : TypeUtil::textForm(monthValue);
    const Money net = AccountingValues::amount(TypeUtil::field(stats, "net_this_month"));
    // Only a negative net is red with a down arrow; exactly zero counts as up.
    const bool up = !net.isNegative();
    const QColor netColor(up ? AccountingUi::kGreen : AccountingUi::kRed);

    auto *netBox = new QWidget();
    auto *nl = new QVBoxLayout(netBox);
    nl->setContentsMargins(0, 0, 0, 0);
    auto *arrow = AccountingUi::icon(up ? 0xe5d8 : 0xe5db, 28, netColor);
    arrow->setObjectName(up ? QStringLiteral("netArrowUp") : QStringLiteral("netArrowDown"));
    nl->addWidget(arrow, 0, Qt::AlignLeft);
    nl->addWidget(AccountingUi::text(QStringLiteral("Net Position (") + month + QLatin1Char(')'), 13, 400, QColor(AccountingUi::kMuted)));
    const bool unread = statsUnread();
    auto *netValue = AccountingUi::text(unread ? QStringLiteral("-") : MoneyFormat{}.format(net), 20, 700, netColor);
    netValue->setObjectName(QStringLiteral("statNet"));
    nl->addWidget(netValue);

    auto *bankBox = new QWidget();
    auto *bl = new QVBoxLayout(bankBox);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(AccountingUi::icon(0xe84f, 28, QColor(AccountingUi::kPrimary)), 0, Qt::AlignLeft);
    bl->addWidget(AccountingUi::text(QStringLiteral("Bank Balance"), 13, 400, QColor(AccountingUi::kMuted)));
    auto *bank = AccountingUi::text(unread ? QStringLiteral("-") : money(TypeUtil::field(stats, "bank_balance")), 20, 700);
    bank->setObjectName(QStringLiteral("statBank"));
    bl->addWidget(bank);

    const qint64 unposted = count(TypeUtil::field(stats, "unposted_journals"));
    const qint64 unreconciled = count(TypeUtil::field(stats, "unreconciled_transactions"));
    auto *workBox = new QWidget();
    workBox->setObjectName(QStringLiteral("accountingWorkCard"));
    auto *wl = new QVBoxLayout(workBox);
    wl->setContentsMargins(0, 0, 0, 0);
    // This case must come first. With nothing stored there is no open work to count either, and
    // the last branch would announce "All up to date" after a failed load.
    if (unread) {
        wl->addWidget(AccountingUi::icon(0xe000, 28, QColor(AccountingUi::kRed)), 0, Qt::AlignLeft);
        wl->addWidget(AccountingUi::text(QStringLiteral("Status"), 13, 400, QColor(AccountingUi::kMuted)));
        auto *failed = AccountingUi::text(QStringLiteral("The figures could not be loaded. Press Refresh to try again."), 14, 600,
                                          QColor(AccountingUi::kRed));
        failed->setObjectName(QStringLiteral("statsFailed"));
        failed->setWordWrap(true);
        wl->addWidget(failed);
    } else if (unposted > 0 || unreconciled > 0) {
        wl->addWidget(AccountingUi::icon(0xe8b5, 28, QColor(0xFFFFB300)), 0, Qt::AlignLeft);
        wl->addWidget(AccountingUi::text(QStringLiteral("Action Items"), 13, 400, QColor(AccountingUi::kMuted)));
        // The object names given here are also the keys rebuildContent uses to pass the keyboard
        // on when a link is gone. With 3 unposted journals and nothing unreconciled, only "3
        // unposted journal(s)" is built.
        const auto link = [this](const QString &text, const QString &route, const QString &name) {
            auto *l = AccountingUi::text(text, 14, 500, QColor(AccountingUi::kBlue));
            QFont f = l->font();
            f.setUnderline(true);
            l->setFont(f);
            l->setObjectName(name);
            l->setCursor(Qt::PointingHandCursor);
            l->setAccessibleName(text);
            QPointer<AccountingDashboard> self(this);
            // The callback copies the route, because it runs long after the references passed to
            // this lambda have ended.
            KitAccessibility::setPressable(l, [self, route] {
                if (self)
                    fireAndForget(self->open(route), route);
            }, QAccessible::Link);
            KitAccessibility::pressOnClick(l);
            return l;
        };
        if (unposted > 0)
            wl->addWidget(link(QString::number(unposted) + QStringLiteral(" unposted journal(s)"),
                               QStringLiteral("/accounting_journal_entries"), QStringLiteral("linkUnposted")));
        if (unreconciled > 0)
            wl->addWidget(link(QString::number(unreconciled) + QStringLiteral(" unreconciled txn(s)"),
                               QStringLiteral("/accounting_bank_accounts"), QStringLiteral("linkUnreconciled")));
    } else {
        wl->addWidget(AccountingUi::icon(0xe86c, 28, QColor(AccountingUi::kGreen)), 0, Qt::AlignLeft);
        wl->addWidget(AccountingUi::text(QStringLiteral("Status"), 13, 400, QColor(AccountingUi::kMuted)));
        auto *ok = AccountingUi::text(QStringLiteral("All up to date"), 16, 700, QColor(AccountingUi::kGreen));
        ok->setObjectName(QStringLiteral("allUpToDate"));
        wl->addWidget(ok);
    }

    auto *w = new QWidget();
    // The cast gives both arms of the conditional one type; pointers to the two layout classes do
    // not convert to each other.
    QBoxLayout *l = narrow ? static_cast<QBoxLayout *>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(narrow ? 12 : 16);
    // Equal stretch gives the three cards the same claim on spare room.
    for (QWidget *box : {netBox, bankBox, workBox})
        l->addWidget(AccountingUi::card(box), 1);
    return w;
}

QWidget *AccountingDashboard::buildModules(bool narrow) {
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("accountingModules"));
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(narrow ? 12 : 16);
    const int columns = narrow ? 2 : 3;
    int i = 0;
    // The position fixes both the cell and the name. Tile 7, the Balance Sheet, goes to row 3,
    // column 1 with two columns and to row 2, column 1 with three.
    for (const auto &m : accounting_dashboard_detail::kModules) {
        auto *box = new QWidget();
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(AccountingUi::icon(m.icon, 28, QColor(AccountingUi::kPrimary)), 0, Qt::AlignLeft);
        const QString title = QString::fromUtf8(m.title);
        bl->addWidget(AccountingUi::text(title, 15, 700));
        bl->addWidget(AccountingUi::text(QString::fromUtf8(m.subtitle), 12, 400, QColor(AccountingUi::kMuted)));
        QWidget *card = AccountingUi::card(box, QStringLiteral("module_") + QString::number(i));
        card->setAccessibleName(title);
        card->setCursor(Qt::PointingHandCursor);
        const QString route = QString::fromUtf8(m.route);
        QPointer<AccountingDashboard> self(this);
        KitAccessibility::setPressable(card, [self, route] {
            // The guide is opened through PlatformUtils and not by open(), so no figures are read
            // again afterwards. This branch does not need the page to be alive, and the address is
            // worked out at the press, from the host active at that moment.
            if (route.isEmpty())
                fireAndForget(PlatformUtils::openUrl(AccountingDashboard::quickStartUrl()),
                              QStringLiteral("accounting quick start guide"));
            else if (self)
                fireAndForget(self->open(route), route);
        });
        KitAccessibility::pressOnClick(card);
        g->addWidget(card, i / columns, i % columns);
        ++i;
    }
    return w;
}
