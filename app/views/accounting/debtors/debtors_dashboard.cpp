/*
 * Shows the school's outstanding balances as cards, a row of action buttons, and two short lists
 * of recent payments and overdue invoices. The constructor builds the fixed frame, and the first
 * load starts after a frame has been shown. loadData() has the shared controller read the figures,
 * records whether that worked and calls rebuild(), which also runs when the controller's
 * dashboardData changes. rebuild() empties the content layout and makes its widgets anew each
 * time, so no pointer to a card or list line may be kept between calls. The helpers in the
 * namespace turn plain values and Json into those widgets and hold no state.
 */
#include "views/accounting/debtors/debtors_dashboard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_debtors_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/utils/layout_reset.h"
#include "views/accounting/help/accounting_help_text.h"
#include "views/accounting/help/contextual_help_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/static/load_failed_view.h"

namespace debtors_dashboard_detail {
const PageRegistry::Add page(QStringLiteral("/accounting_debtors_dashboard"), [](const RouteCtx &) { return new DebtorsDashboard(); });

// Returns a reference, so the Json passed in must outlive the result; do not call it on a
// temporary and keep what it returns.
const Json &at(const Json &m, const char *k) { return TypeUtil::field(m, k); }

// Expects the value already formatted as text. The object name goes on the value label, not on the
// card, so looking it up gives the figure itself. QColor(color) ignores the alpha byte, and the
// colour is solid.
QWidget *card(const QString &label, const QString &value, quint32 color, char16_t icon, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(AccountingUi::icon(icon, 24, QColor(color)), 0, Qt::AlignLeft);
    l->addWidget(AccountingUi::text(label, 12, 400, QColor(AccountingUi::kMuted)));
    auto *v = AccountingUi::text(value, 18, 700, QColor(color));
    v->setObjectName(name);
    l->addWidget(v);
    QWidget *c = AccountingUi::card(w);
    c->setMinimumWidth(180);
    return c;
}

QPushButton *action(const QString &label, quint32 color, std::function<void()> f, const QString &name) {
    auto *b = AccountingUi::textButton(label, 0, std::move(f), name);
    // name() gives the colour without its alpha byte, in the form a style sheet reads: 0xFF9C27B0
    // becomes "#9c27b0".
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 10px 18px; border-radius: 8px; font-weight: 600; }")
                         .arg(QColor(color).name()));
    return b;
}

// The first five entries of a list, each a line of the panel's own make.
QWidget *panel(const QString &title, char16_t icon, quint32 color, const Json &rows, const QString &emptyText,
               const std::function<QWidget *(const Json &)> &line, const QString &name) {
    // The name is set on the inner widget; what is returned is the card around it.
    auto *w = new QWidget();
    w->setObjectName(name);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout();
    head->addWidget(AccountingUi::text(title, 16, 700));
    head->addStretch();
    head->addWidget(AccountingUi::icon(icon, 22, QColor(color)));
    l->addLayout(head);
    auto *div = new QFrame();
    div->setFrameShape(QFrame::HLine);
    div->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    l->addWidget(div);
    // A list that is missing or is not an array is treated like an empty one and shows the empty
    // text.
    if (!rows.is_array() || rows.empty()) {
        auto *e = AccountingUi::text(emptyText, 13, 400, QColor(AccountingUi::kMuted));
        e->setAlignment(Qt::AlignCenter);
        l->addWidget(e);
    } else {
        int n = 0;
        for (const Json &r : rows) {
            // n is compared before it is raised: the first five entries see 0 to 4 and are drawn,
            // the sixth sees 5 and ends the loop.
            if (n++ == 5)
                break;
            l->addWidget(line(r));
        }
    }
    // Keeps the lines at the top when the panel beside this one is taller.
    l->addStretch();
    return AccountingUi::card(w);
}

// The main colour is used for both the icon and the amount; the second text line has its own. The
// text column takes all spare width, which pushes the amount to the right edge.
QWidget *entry(char16_t icon, quint32 color, const QString &name, const QString &sub, quint32 subColor, const QString &amount) {
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("debtorLine"));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 4, 0, 4);
    l->addWidget(AccountingUi::icon(icon, 20, QColor(color)));
    auto *col = new QVBoxLayout();
    col->addWidget(AccountingUi::text(name, 14, 600));
    col->addWidget(AccountingUi::text(sub, 12, 400, QColor(subColor)));
    l->addLayout(col, 1);
    l->addWidget(AccountingUi::text(amount, 14, 700, QColor(color)));
    return w;
}

// A missing name gives an empty text, so the line is still drawn with its amount and does not read
// "null".
QString nameOf(const Json &r) {
    const Json &n = at(r, "learner_name");
    return n.is_null() ? QString() : TypeUtil::textForm(n);
}
} // namespace debtors_dashboard_detail

DebtorsDashboard::DebtorsDashboard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DebtorsDashboard"));
    m_controller = &sharedAccountingController<AccountingDebtorsController>();
    m_stack = new QStackedWidget();
    // Index 0 is the busy page and index 1 the content; rebuild() selects them by these numbers.
    m_stack->addWidget(AccountingUi::busy());
    m_content = new QWidget();
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 8, 16, 16);
    m_contentLayout->setSpacing(16);
    m_stack->addWidget(m_content);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("Debtors Management"), o));
    // A change announced while m_loading is set only selects the busy page again; the figures are
    // drawn when loadData() has cleared the flag.
    connect(&m_controller->dashboardData, &Notifier::changed, this, &DebtorsDashboard::rebuild);
    QPointer<DebtorsDashboard> self(this);
    // Another school selected while the page is open: what it showed was the last school's.
    AccountingUi::reloadAtSchoolSwitch(this, m_controller, m_loading, m_failed, [this] { rebuild(); },
                                       [this] { fireAndForget(loadData(), QStringLiteral("debtors dashboard load")); });
    rebuild();
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("debtors dashboard load"));
    });
}

// Reads the figures and shows the outcome. It does not set m_loading itself, so a caller that
// wants the busy page must set it first; otherwise the earlier figures stay on show during the
// read.
QCoro::Task<> DebtorsDashboard::loadData() {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingDebtorsController>();
    if (!c)
        co_return;
    // The count is noted before the wait and compared after it. If it was 3 and is now 4, this
    // answer belongs to the former school and is dropped without touching the flags.
    const quint64 forgets = c->schoolForgets();
    const bool loaded = co_await c->loadDebtorsDashboard();
    // Looked up a second time because the controller may have gone during the wait, and the
    // pointer taken before it would then dangle.
    auto *again = Di::tryFind<AccountingDebtorsController>();
    if (!alive || !again || forgets != again->schoolForgets())
        co_return; // the school changed meanwhile: the read made for the new one decides
    // Both flags must be set before rebuild(), which returns at the busy page while m_loading is
    // true and uses m_failed to choose among its other forms.
    m_loading = false;
    m_failed = !loaded;
    rebuild();
}

// Has four outcomes: the busy page, a full failure view when nothing was read, the figures under a
// failure note when an earlier read is still held, or the figures alone.
void DebtorsDashboard::rebuild() {
    using namespace debtors_dashboard_detail;
    if (m_loading || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    // Everything from the last pass goes, including a failure view, so a retry that works leaves
    // no old message behind.
    LayoutReset::clear(m_contentLayout);
    // Held as a local copy for the whole method: summary, count and the lists handed to the panels
    // are references into it.
    const Json data = m_controller->dashboardData.get();
    const Json &summary = at(data, "summary");
    auto *header = new QHBoxLayout();
    header->addStretch();
    header->addWidget(new ContextualHelpButton(AccountingHelpText::contextual("debtors"), QStringLiteral("debtors"), 20));
    m_contentLayout->addLayout(header);
    // An empty result counts as failure only together with m_failed. A read that worked but
    // brought nothing goes on to the cards and the empty lists.
    if (m_failed && data.empty()) {
        // Not R 0.00 outstanding with no payments and no overdue invoices: nothing was read.
        QPointer<DebtorsDashboard> self(this);
        m_contentLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not load the debtors figures. Check your connection and try again."),
            {.button = LoadFailedOptions::Button::Plain, .objectName = QStringLiteral("debtorsLoadFailed"),
             .retryName = QStringLiteral("debtorsRetry"), .onRetry = [self] {
                 if (!self)
                     return;
                 // Set before rebuild() so that the busy page replaces the failure view. That call
                 // then returns before the layout is cleared, so the button whose click is being
                 // handled is not removed by it.
                 self->m_loading = true;
                 self->rebuild();
                 fireAndForget(self->loadData(), QStringLiteral("debtors dashboard load"));
             }, .icon = true, .fill = true}));
        return;
    }
    if (m_failed) {
        // Reading again (the page opened once more) failed: the balances shown are those read
        // before, and may no longer be what the school is owed.
        QPointer<DebtorsDashboard> self(this);
        m_contentLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not refresh the debtors figures. What is shown was read earlier."),
            {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
             .objectName = QStringLiteral("debtorsRefreshFailed"), .retryName = QStringLiteral("debtorsRefreshRetry"),
             .retryAccessibleName = QStringLiteral("Retry loading the debtors figures"), .onRetry = [self] {
                 // Unlike the full failure view, this retry leaves m_loading alone, so the earlier
                 // figures stay readable while the new read runs.
                 if (self)
                     fireAndForget(self->loadData(), QStringLiteral("debtors dashboard load"));
             }}));
    }

    m_contentLayout->addWidget(AccountingUi::text(QStringLiteral("Outstanding Balances"), 18, 700));
    auto *cards = new QWidget();
    auto *cl = new KFlowLayout(cards, 12, 12);
    // Captures summary by reference, which is enough because it is called only within this method.
    const auto money = [&summary](const char *k) { return AccountingValues::amount(at(summary, k)); };
    cl->addWidget(card(QStringLiteral("Total Outstanding"), AccountingValues::rand(money("total_outstanding")), AccountingUi::kBlue,
                       0xe850, QStringLiteral("debtorsTotalOutstanding")));
    cl->addWidget(card(QStringLiteral("Current"), AccountingValues::rand(money("current_amount")), AccountingUi::kGreen, 0xe86c,
                       QStringLiteral("debtorsCurrent")));
    cl->addWidget(card(QStringLiteral("31-60 Days"), AccountingValues::rand(money("days_30")), AccountingUi::kOrange, 0xe192,
                       QStringLiteral("debtors30")));
    cl->addWidget(card(QStringLiteral("61-90 Days"), AccountingValues::rand(money("days_60")), 0xFFFF5722, 0xe192,
                       QStringLiteral("debtors60")));
    // Joins two age columns that the age analysis page shows apart: 300 in days_90 and 200 in
    // days_120_plus give 500 here. They are added as Money, before any formatting.
    cl->addWidget(card(QStringLiteral("90+ Days"), AccountingValues::rand(money("days_90") + money("days_120_plus")),
                       AccountingUi::kRed, 0xe002, QStringLiteral("debtors90")));
    const Json &count = at(summary, "total_debtors");
    cl->addWidget(card(QStringLiteral("Total Debtors"), count.is_null() ? QStringLiteral("0") : TypeUtil::textForm(count), 0xFF3F51B5,
                       0xe7fb, QStringLiteral("debtorsCount")));
    m_contentLayout->addWidget(cards);

    m_contentLayout->addWidget(AccountingUi::text(QStringLiteral("Quick Actions"), 18, 700));
    auto *actions = new QWidget();
    auto *al = new KFlowLayout(actions, 12, 12);
    const auto soon = [](const char *text) {
        // The text is copied into the returned function, which lives on in the button after this
        // method has ended.
        return [t = QString::fromLatin1(text)] { AccountingUi::snack(t, 0xFF323232, 4000); };
    };
    // The path must match the one the age analysis page registers for itself. The result of the
    // navigation is deliberately discarded.
    al->addWidget(action(QStringLiteral("Age Analysis"), AccountingUi::kOrange, [] {
        (void)AppNavigation::toNamed(QStringLiteral("/accounting_age_analysis"));
    }, QStringLiteral("debtorsAgeAnalysis")));
    al->addWidget(action(QStringLiteral("All Debtors"), AccountingUi::kBlue, soon("Debtors list - Coming soon"),
                         QStringLiteral("debtorsAll")));
    al->addWidget(action(QStringLiteral("Statements"), 0xFF9C27B0, soon("Statements - Coming soon"), QStringLiteral("debtorsStatements")));
    al->addWidget(action(QStringLiteral("Send Reminders"), 0xFF009688, soon("Reminders - Coming soon"),
                         QStringLiteral("debtorsReminders")));
    m_contentLayout->addWidget(actions);

    auto *panels = new QHBoxLayout();
    panels->setSpacing(16);
    // Both panels are added with stretch 1 and so share the width equally, whatever their
    // contents.
    panels->addWidget(panel(QStringLiteral("Recent Payments"), 0xe227, AccountingUi::kGreen, at(data, "recent_payments"),
                            QStringLiteral("No recent payments"),
                            [](const Json &r) {
                                return entry(0xe86c, AccountingUi::kGreen, nameOf(r), AccountingValues::formatDate(at(r, "payment_date")),
                                             0xFF757575, AccountingValues::rand(at(r, "amount")));
                            },
                            QStringLiteral("recentPayments")),
                      1);
    panels->addWidget(panel(QStringLiteral("Overdue Invoices"), 0xe8b0, AccountingUi::kRed, at(data, "overdue_invoices"),
                            QStringLiteral("No overdue invoices"),
                            [](const Json &r) {
                                // Without a count there is no "null days overdue" line.
                                const Json &days = at(r, "days_overdue");
                                const QString count = days.is_null() ? QString() : TypeUtil::textForm(days);
                                // The count is compared as text: "1" gives "1 day overdue", "12"
                                // gives "12 days overdue". A null count leaves the second line
                                // empty, while the name and balance are still shown.
                                return entry(0xe8b0, AccountingUi::kRed, nameOf(r),
                                             count.isNull()               ? QString()
                                             : count == QLatin1String("1") ? QStringLiteral("1 day overdue")
                                                                           : count + QStringLiteral(" days overdue"),
                                             AccountingUi::kRed, AccountingValues::rand(at(r, "balance_due")));
                            },
                            QStringLiteral("overdueInvoices")),
                      1);
    m_contentLayout->addLayout(panels);
    // Takes the spare height at the bottom, so the sections keep their own heights on a tall
    // window.
    m_contentLayout->addStretch();
}
