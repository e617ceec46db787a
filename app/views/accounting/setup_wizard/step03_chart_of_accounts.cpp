/*
 * Offers the school's template chart of accounts, previews its accounts and applies it on request.
 * Two coroutines do the work: _loadTemplate starts after the first frame or from the retry button,
 * and _applyTemplate starts from the main button. Both raise m_isLoading around their wait and
 * call rebuildAction to redraw the button area. Preview data does not come back through the
 * coroutine: the controller's templateAccounts and templateLoadFailed notifications run
 * rebuildPreview. Once m_templateApplied is set, a notice takes the button's place.
 */
#include "views/accounting/setup_wizard/step03_chart_of_accounts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/console.h"
#include "models/accounting/accounting_values.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/buttons/k_button.h"
#include "widgets/utils/layout_reset.h"

namespace step03_chart_of_accounts_detail {
// One line of the template card. The texts point at string literals, so nothing has to be freed,
// and the colour includes its alpha in the top byte.
struct Group {
    const char *title;
    const char *accounts;
    char16_t icon;
    quint32 color;
};
// Fixed summary texts, separate from the accounts the controller loads. They show before the
// preview arrives and remain if it fails, and a changed template does not alter them.
const Group kGroups[] = {
    {"Assets (1000-1999)", "Bank Accounts, Debtors Control, Fixed Assets", 0xe850, AccountingUi::kBlue},
    {"Liabilities (2000-2999)", "Creditors Control, VAT Output/Input, PAYE/UIF Payable", 0xe870, AccountingUi::kRed},
    {"Equity (3000-3999)", "Retained Earnings, Capital Fund", 0xe6c4, SetupUi::kPurple},
    {"Income (4000-4999)", "School Fees, Transport, Fundraising", 0xe8e5, AccountingUi::kGreen},
    {"Expenses (5000-5999)", "Salaries, Operating Expenses, Maintenance", 0xe8e3, AccountingUi::kOrange},
};

QWidget *accountCategory(const Group &g) {
    // The icon as wide as itself, the texts in the rest of the row (sharing it, the icon took half
    // and the account names wrapped in the other).
    QLabel *icon = AccountingUi::icon(g.icon, 22, QColor::fromRgba(g.color));
    icon->setFixedWidth(28);
    QWidget *texts = SetupUi::stack({AccountingUi::text(QString::fromLatin1(g.title), 14, 600),
                                     SetupUi::grey(QString::fromLatin1(g.accounts), 12)},
                                    2);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return SetupUi::row({icon, texts}, 12);
}

// Looks the key up with find, so an account without the key, or with null in it, gives an empty
// text and its preview row is still drawn.
QString textOf(const Json &account, const char *key) {
    const auto it = account.find(key);
    return it == account.end() || it->is_null() ? QString() : TypeUtil::textForm(*it);
}
} // namespace step03_chart_of_accounts_detail

// The action and preview layouts must exist before the first rebuildAction and rebuildPreview,
// which clear and fill them without a check. The controller is used directly for the connections,
// so it must not be null.
Step03ChartOfAccounts::Step03ChartOfAccounts(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                             QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent) {
    namespace d = step03_chart_of_accounts_detail;
    setObjectName(QStringLiteral("Step03ChartOfAccounts"));
    // Applied on an earlier visit: offered again, the template would make the school's chart twice.
    m_templateApplied = m_c && m_c->templateApplied.get();
    column()->addWidget(SetupUi::notice(QStringLiteral("The Chart of Accounts is the foundation of your accounting system. We "
                                                       "recommend using the school template which includes all standard "
                                                       "accounts for a South African school."),
                                        SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e));
    auto *card = new QWidget();
    auto *cl = new QVBoxLayout(card);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(10);
    // Built once and kept; rebuildAction only shows or hides it.
    m_pill = SetupUi::row({AccountingUi::icon(0xe5ca, 14, Qt::white), AccountingUi::text(QStringLiteral("Applied"), 12, 600, Qt::white)},
                          4);
    m_pill->setObjectName(QStringLiteral("templateAppliedPill"));
    m_pill->setAttribute(Qt::WA_StyledBackground);
    m_pill->setStyleSheet(QStringLiteral("#templateAppliedPill { background: #4CAF50; border-radius: 10px; }"));
    m_pill->layout()->setContentsMargins(8, 2, 8, 2);
    cl->addWidget(SetupUi::row({AccountingUi::icon(0xe97a, 24, QColor(AccountingUi::kPrimary)),
                                AccountingUi::text(QStringLiteral("School Chart of Accounts Template"), 18, 700), nullptr, m_pill}));
    cl->addWidget(SetupUi::grey(QStringLiteral("Pre-configured with standard school accounts:"), 14));
    for (const auto &g : d::kGroups)
        cl->addWidget(d::accountCategory(g));
    auto *action = new QWidget();
    m_actionLayout = new QVBoxLayout(action);
    m_actionKeyboard = KeyboardKeeper(action);
    m_actionLayout->setContentsMargins(0, 8, 0, 0);
    cl->addWidget(action);
    column()->addWidget(AccountingUi::card(card, QStringLiteral("templateCard")));

    auto *preview = new QWidget();
    m_previewLayout = new QVBoxLayout(preview);
    m_previewLayout->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(preview);
    column()->addStretch(1);

    // The preview depends on both values, the accounts and the failure flag, so a change in either
    // one redraws it.
    connect(&controller->templateAccounts, &Notifier::changed, this, &Step03ChartOfAccounts::rebuildPreview);
    connect(&controller->templateLoadFailed, &Notifier::changed, this, &Step03ChartOfAccounts::rebuildPreview);
    rebuildAction();
    rebuildPreview();
    QPointer<Step03ChartOfAccounts> self(this);
    // Loading waits until the step has been drawn once. The step can be gone by then, hence the
    // check before the coroutine is started.
    reportValidAfterFirstFrame([self] {
        if (self)
            fireAndForget(self->_loadTemplate(), QStringLiteral("chart template"));
    });
}

// Draws the button area from two flags. An applied template wins and leaves just the notice, with
// no way to apply it again from here. Otherwise there is one button, disabled and reading
// "Applying..." while m_isLoading is set, which covers the preview load as well as the apply. Call
// it after changing either flag, since nothing else redraws this area.
void Step03ChartOfAccounts::rebuildAction() {
    Console::line(QStringLiteral("Step03ChartOfAccounts: build called - isLoading: ") +
                  (m_isLoading ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", templateApplied: ") +
                  (m_templateApplied ? QStringLiteral("true") : QStringLiteral("false")));
    m_pill->setVisible(m_templateApplied);
    // The keyboard state has to be noted while the old button still exists; restore() follows once
    // its replacement is in the layout.
    m_actionKeyboard.note();
    LayoutReset::clear(m_actionLayout);
    if (m_templateApplied) {
        m_actionLayout->addWidget(SetupUi::notice(QStringLiteral("Template applied! You can customize accounts after setup is complete."),
                                                  SetupUi::kLightGreen, AccountingUi::kGreen, 0xe86c,
                                                  QStringLiteral("templateAppliedBox")));
        return;
    }
    QPointer<Step03ChartOfAccounts> self(this);
    KButtonOptions o;
    o.icon = 0xe5ca;
    o.disabled = m_isLoading;
    o.onTap = [self] {
        // The flag is read again at the moment of the press, because the disabled state was fixed
        // when this button was built.
        if (self && !self->m_isLoading)
            fireAndForget(self->_applyTemplate(), QStringLiteral("apply chart template"));
    };
    const QString label = m_isLoading ? QStringLiteral("Applying...") : QStringLiteral("Use School Template (Recommended)");
    auto *b = new KButton(label, o);
    b->setObjectName(QStringLiteral("applyTemplateButton"));
    b->setAccessibleName(label);
    m_actionLayout->addWidget(b);
    m_actionKeyboard.restore();
}

// Ends in one of three ways: a retry message when there are no accounts and the load failed,
// nothing when there are none and no failure is known, or a list of the first accounts. It starts
// from an empty layout each time, so repeated notifications do not pile up rows.
void Step03ChartOfAccounts::rebuildPreview() {
    namespace d = step03_chart_of_accounts_detail;
    LayoutReset::clear(m_previewLayout);
    const Json accounts = m_c ? m_c->templateAccounts.get() : Json::array();
    // The failure matters only while there is nothing to show: accounts already held stay on
    // screen even if the flag is set.
    if ((!accounts.is_array() || accounts.empty()) && m_c && m_c->templateLoadFailed.get()) {
        // No preview at all would read as a template without accounts.
        QPointer<Step03ChartOfAccounts> self(this);
        m_previewLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not load the template preview. Check your connection and try again."),
            {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
             .objectName = QStringLiteral("templatePreviewFailed"), .retryName = QStringLiteral("templatePreviewRetry"),
             .retryAccessibleName = QStringLiteral("Retry loading the template preview"), .onRetry = [self] {
                 // Retrying runs the same coroutine as the first load; its outcome redraws this
                 // area through the controller's notifications.
                 if (self)
                     fireAndForget(self->_loadTemplate(), QStringLiteral("chart template"));
             }}));
        return;
    }
    if (!accounts.is_array() || accounts.empty())
        return;
    m_previewLayout->addWidget(AccountingUi::text(QStringLiteral("Template Preview"), 16, 700));
    auto *list = new QWidget();
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    const size_t n = accounts.size();
    // At most 20 rows are built. With 45 accounts the list shows 20 and the line below says "...
    // and 25 more accounts"; with exactly 20 that line is left out.
    for (size_t i = 0; i < std::min<size_t>(20, n); ++i) {
        const Json &a = accounts[i];
        const bool isHeader = AccountingValues::isHeaderAccount(a);
        auto *code = AccountingUi::text(d::textOf(a, "account_code"), 13, isHeader ? 700 : 400);
        // Added to the existing style sheet instead of replacing it, so whatever styling the label
        // already has is kept.
        code->setStyleSheet(code->styleSheet() + QStringLiteral("font-family: monospace;"));
        code->setMinimumWidth(60);
        auto *name = AccountingUi::text(d::textOf(a, "account_name"), 14, isHeader ? 700 : 400);
        QWidget *r = SetupUi::row({code, name, nullptr, isHeader ? AccountingUi::icon(0xe2c7, 18, QColor(0xFFFFC107)) : nullptr});
        r->setObjectName(QStringLiteral("templateRow_%1").arg(i));
        ll->addWidget(r);
    }
    m_previewLayout->addWidget(AccountingUi::card(list, QStringLiteral("templatePreview")));
    if (n > 20) {
        auto *more = SetupUi::grey(QStringLiteral("... and ") + QString::number(n - 20) + QStringLiteral(" more accounts"));
        more->setObjectName(QStringLiteral("templateMore"));
        m_previewLayout->addWidget(more);
    }
}

// Awaits the controller's load and handles only the button's busy state; what was loaded, or that
// it failed, is read from the controller in rebuildPreview.
QCoro::Task<> Step03ChartOfAccounts::_loadTemplate() {
    QPointer alive(this);
    m_isLoading = true;
    rebuildAction();
    QPointer<AccountingSetupController> c = m_c;
    if (c)
        co_await c->loadChartTemplate();
    // The step may have been destroyed during the wait, so no member may be touched before this
    // check. The guard is a local of the coroutine and outlives the step.
    if (!alive)
        co_return;
    m_isLoading = false;
    rebuildAction();
}

// Sends the template once and tells the user how it ended: applied, unknown because no reply came,
// or failed. The messages do not need the step, so they appear even after the user has moved on;
// changes to members are made only while it is alive.
QCoro::Task<> Step03ChartOfAccounts::_applyTemplate() {
    QPointer alive(this);
    m_isLoading = true;
    rebuildAction();
    QPointer<AccountingSetupController> c = m_c;
    AccountingReplies::WriteAnswer answer;
    // The step left (Next, Back) while the template is out: its outcome is still said, to the
    // user and school it was for.
    const SentFor sentFor = SentFor::now();
    if (c)
        answer = co_await c->applyChartTemplate();
    // Checked before the answer is looked at, so that no branch below can report one school's
    // result to another.
    if (!sentFor.stillHere()) {
        // Signed out or another school chosen meanwhile (the step may still be there while the
        // wizard reads the new school's status): the last school's template is neither said
        // here nor taken as the new school's.
        if (alive) {
            m_isLoading = false;
            rebuildAction();
        }
        co_return;
    }
    if (answer.ok) {
        // Only a living step records this. A step created later takes the applied state from the
        // controller in its constructor.
        if (alive)
            m_templateApplied = true;
        AccountingUi::snack(QStringLiteral("Chart of Accounts template applied successfully!"), AccountingUi::kGreen, 4000);
    } else if (answer.outcomeUnknown) {
        // Pressed again, a template already applied would make its accounts a second time.
        AccountingUi::snack(QStringLiteral("No reply came in time: the template may have been applied. Please check the chart "
                                           "of accounts before applying it again."),
                            AccountingUi::kRed, 8000);
    } else {
        // Refused or not sent: the button coming back without a word read as done, and Next then
        // went on without the template's accounts.
        // Offline it says why, and the template chosen stays for the same press once connected.
        if (answer.offline())
            AccountingUi::snack(answer.failedText(QStringLiteral("Failed to apply the template")), AccountingUi::kRed, 8000);
        else
            AccountingUi::snack(QStringLiteral("Failed to apply the template. Please try again."), AccountingUi::kRed, 4000);
    }
    // Everything above works without the step; what follows changes its members and widgets.
    if (!alive)
        co_return;
    // Cleared before the rebuild, which reads it. After a success the notice now replaces the
    // button; after a failure or a missing reply the button comes back enabled.
    m_isLoading = false;
    rebuildAction();
}
