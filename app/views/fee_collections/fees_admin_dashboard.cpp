/*
 * Shows the fees administration hub behind a setup gate: a stack holds a spinner, a failure with
 * Retry and the hub itself, and the controller's gate() decides which one stands. The constructor
 * builds all three once, and render(), run on the controller's changed signal, then switches stack
 * pages and rewrites texts. checkSetupAndLoad() decides the gate anew, while loadDashboardStats()
 * reads the figures again for a hub already open. hideEvent() and showEvent() work as a pair
 * through m_covered, so that figures are re-read on return from another page. The cards lead away
 * by route through push().
 */
#include "views/fee_collections/fees_admin_dashboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_collections/fees_admin_hub_controller.h"
#include "core/async.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/collections_ui.h"
#include "views/fees/fee_tap_card.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/kit_nav.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/shown_page_stack.h"
#include "widgets/utils/relabel_on_language.h"

namespace fees_admin_dashboard_detail {
// Registered during static initialisation, like the other pages that declare such an object; the
// route's context is not used.
const PageRegistry::Add page(QStringLiteral("/fees_admin_dashboard"), [](const RouteCtx &) { return new FeesAdminDashboard(); });

const QColor kInk(0xFF212121);
const QColor kMuted(0xFF757575);
// Kept as a plain number so it can be constexpr. It is turned into a colour with fromRgba(), which
// reads the alpha byte, so the leading FF is what makes it opaque.
constexpr quint32 kBlue = 0xFF3279B6;

// Plain pointers to literals, so the tables need no construction at start-up. Titles and subtitles
// are read as UTF-8 and routes as Latin-1, so a route has to stay plain ASCII.
struct Task {
    const char *title;
    const char *subtitle;
    char16_t icon;
    const char *route;
};
// Cards appear in the order of this table, and a new row is enough for a new card. The route is
// both the target of the press and part of the card's object name, so it has to be unique across
// both tables.
const Task kQuickActions[] = {
    {"Manage Fee Structures", "Create and edit fee structures", 0xe8ef, "/fees_admin_structures"},
    {"Manage Discounts", "Set up discount rules and criteria", 0xe54e, "/fees_admin_discounts"},
    {"Payment Reports", "View detailed payment analytics", 0xe6e1, "/fees_admin_reports"},
    {"Generate Statements", "Generate PDF fee statements for parents", 0xe415, "/fees_statement_generator"},
    {"Aging Analysis", "View overdue invoices by aging category", 0xe192, "/fees_admin_aging"},
    {"Payment Reminders", "Send email reminders for overdue invoices", 0xe7f7, "/fees_admin_reminders"},
    {"Payment Plans", "Manage installment payment agreements", 0xe916, "/fees_admin_payment_plans"},
    {"Collections Workflow", "Track debt collection and escalation process", 0xe8e5, "/fees_admin_collections"},
    {"Fee Exemptions (DoE)", "Track exemptions for DoE reporting", 0xe90d, "/fees_admin_exemptions"},
    {"Manual Payment Confirmations", "Confirm pay-at-school payments", 0xe263, "/manual_payments_admin"},
    {"Payment Management", "Reverse incorrect payments & apply account credits", 0xe8a1, "/fees_admin_payments"},
};
// Goes through the same addTasks() as the quick actions, under its own heading.
const Task kImports[] = {
    {"Sage Pastel Import", "Import invoices and payments from Sage", 0xe2c4, "/fees_sage_import"},
    {"Family Accounts", "Manage family billing accounts", 0xe7ef, "/fees_family_accounts"},
    {"Bank Statement Import", "Import and reconcile bank payments", 0xe84f, "/fees_bank_import"},
    {"Fee Categories", "Manage custom fee categories", 0xe892, "/fees_admin_categories"},
    {"Invoice Templates", "Create bulk invoice templates", 0xe873, "/fees_invoice_templates"},
};
// Has no route, unlike Task: a section is opened by its position in the table.
struct Section {
    const char *title;
    const char *subtitle;
};
// The position is passed to the wizard as startStep, so the order is part of the contract: row 0,
// "School Details", opens step 0 and row 10, "Opening Balances", step 10. A row inserted or moved
// shifts the steps of those after it. "Review All Settings" uses a written 11, which does not
// follow the table's length.
const Section kSections[] = {
    {"School Details", "VAT registration, address"},
    {"Financial Year", "Year start month, current period"},
    {"Chart of Accounts", "GL accounts structure"},
    {"Bank Accounts", "Add or modify bank accounts"},
    {"Fee Categories", "Enable/disable categories"},
    {"Fee Structures", "Fee amounts and frequencies"},
    {"Invoice Settings", "Prefixes, terms, reminders"},
    {"Payment Gateway", "Manual or Netcash integration"},
    {"VAT Settings", "VAT rates and accounts"},
    {"Compliance (DoE & POPI)", "Exemptions, data retention"},
    {"Opening Balances", "Import additional balances"},
};

// Nobody waits for the navigation: it runs as a detached task, with the text as its label. `args`
// is moved on, and stays empty for the plain cards.
void push(const QString &route, RouteArgs args = {}) {
    fireAndForget(AppNavigation::toNamed(route, std::move(args)), QStringLiteral("fees hub card"));
}

// Carries the heading role as well as the bold font, so a screen reader can jump between the hub's
// sections.
QLabel *heading(const QString &s, int size) {
    QLabel *h = AccountingUi::text(s, size, 700, kInk);
    KitAccessibility::setRole(h, QAccessible::Heading);
    return h;
}

// A card with an icon, a bold title, a grey subtitle and a chevron; the whole card is pressed.
FeeTapCard *taskCard(const QString &title, const QString &subtitle, char16_t icon, std::function<void()> onTap,
                     const QString &objectName) {
    auto *card = new FeeTapCard(title);
    card->setObjectName(objectName);
    // May be empty at this point: the reconfigure dialog passes {} and sets onTap once the card
    // exists.
    card->onTap = std::move(onTap);
    auto *l = new QHBoxLayout(card);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(12);
    l->addWidget(AccountingUi::icon(icon, 28, QColor::fromRgba(kBlue)));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AccountingUi::text(title, 15, 700, kInk));
    QLabel *sub = AccountingUi::text(subtitle, 13, 400, kMuted);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    // The stretch gives the texts the spare width, which keeps the chevron at the right edge and
    // lets the subtitle wrap.
    l->addLayout(texts, 1);
    l->addWidget(AccountingUi::icon(0xe5cc, 22, kMuted));
    card->setToolTip(subtitle);
    return card;
}

// `label` is read again when the language changes.
QWidget *figureCard(char16_t icon, std::function<QString()> label, QLabel **value, const QString &objectName) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(AccountingUi::icon(icon, 28, QColor::fromRgba(kBlue)), 0, Qt::AlignLeft);
    auto *caption = AccountingUi::text(QString(), 13, 400, kMuted);
    l->addWidget(caption);
    *value = AccountingUi::text(QString(), 20, 700, kInk);
    (*value)->setObjectName(objectName);
    // The lambda below outlives this call, so it holds the label itself and not `value`, which is
    // the address of the caller's pointer.
    QLabel *figure = *value;
    // Calls label() afresh each time, so the caption comes out in the current language. The
    // accessible name is rebuilt from the figure's present text, so a language change keeps the
    // number; while the text is still empty the name says "not loaded".
    auto relabel = [caption, figure, label = std::move(label)] {
        caption->setText(label());
        figure->setAccessibleName(CollectionsUi::figureName(label(), figure->text()));
    };
    // Run once by hand for the first caption, since the registration below covers later language
    // changes.
    relabel();
    relabelOnLanguageChange(caption, relabel);
    (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(*value);
    return AccountingUi::card(w);
}

// A function and not a constant, so the word is looked up in the language of the moment. The
// card's caption and render() both use it and therefore agree.
QString outstandingWord() { return AppLocalizations::of().outstanding(); }
} // namespace fees_admin_dashboard_detail

// Everything render() writes to, including the labels made in buildFigures() and buildCards(), has
// to exist before it is connected and called near the end.
FeesAdminDashboard::FeesAdminDashboard(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_dashboard_detail;
    setObjectName(QStringLiteral("FeesAdminDashboard"));
    m_hub = new FeesAdminHubController(this);
    // Guards the callbacks handed to the controller, the buttons and the deferred load: it turns
    // null with the page, and each callback tests it first.
    QPointer<FeesAdminDashboard> self(this);
    // The wizard takes the hub's place, not that of a dialog or page opened over it meanwhile.
    m_hub->openSetupWizard = [self] {
        if (self)
            KitNav::replaceWhenOnTop(self, QStringLiteral("/accounting_setup_wizard"));
    };

    // Sized to the state shown: the spinner and the failure stood at the middle of the hub's
    // height, below the window, and the page looked blank while it waited or after a failure.
    m_gateStack = new ShownPageStack;
    // The order of the three addWidget() calls fixes the indices 0, 1 and 2 that render() selects
    // by number, so a further state belongs after them.
    m_gateStack->addWidget(AccountingUi::busy()); // 0: checking the setup

    auto *failed = new QWidget; // 1: the status could not be read
    failed->setObjectName(QStringLiteral("feesHubSetupFailed"));
    auto *fl = new QVBoxLayout(failed);
    // This stretch and the one after the button share the spare height and so centre the message.
    fl->addStretch();
    fl->addWidget(AccountingUi::icon(0xe001, 56, QColor::fromRgba(0xFFF44336)), 0, Qt::AlignCenter);
    QLabel *msg = AccountingUi::text(QString::fromLatin1(FeesAdminHubController::kSetupUnreadable), 15, 500);
    msg->setWordWrap(true);
    msg->setAlignment(Qt::AlignCenter);
    fl->addWidget(msg);
    // Retry repeats the whole setup check and not just the figures, because it is the gate that
    // could not be decided.
    fl->addWidget(AccountingUi::textButton(QStringLiteral("Retry"), 0xe5d5, [self] {
        if (self)
            fireAndForget(self->m_hub->checkSetupAndLoad(), QStringLiteral("fees hub setup check"));
    }, QStringLiteral("feesHubSetupRetry")), 0, Qt::AlignCenter);
    fl->addStretch();
    m_gateStack->addWidget(failed);

    auto *hub = new QWidget; // 2: the hub
    hub->setObjectName(QStringLiteral("feesHubContent"));
    auto *col = new QVBoxLayout(hub);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addWidget(heading(QStringLiteral("School Fees Administration"), 20), 1);
    // F5 is bound to the whole page and not to the hub's part of the stack, hence the gate test:
    // without it the key could load figures while the setup is still being checked or has failed.
    top->addWidget(CollectionsUi::refreshRow(this, QStringLiteral("feesHubRefresh"), [self] {
        if (self && self->m_hub->gate() == FeesAdminHubController::Gate::Complete)
            fireAndForget(self->m_hub->loadDashboardStats(), QStringLiteral("fees hub refresh"));
    }));
    col->addLayout(top);
    col->addWidget(buildFigures());
    col->addWidget(buildCards());
    col->addStretch();
    m_gateStack->addWidget(hub);

    AppBarPage::fill(this, QStringLiteral("School Fees Admin"), m_gateStack);

    connect(m_hub, &Notifier::changed, this, &FeesAdminDashboard::render);
    // Selects the stack page for the controller's starting state, before the first check has run.
    render();
    // Used after the first frame and on entering a school. Both go through the setup check, so the
    // gate is decided again for the school entered and not carried over.
    const std::function<void()> load = [self] {
        if (self)
            fireAndForget(self->m_hub->checkSetupAndLoad(), QStringLiteral("fees hub setup check"));
    };
    afterFrame(this, load);
    ChannelController::onSchoolEntered(this, load);
}

// Builds a second stack inside the hub, again selected by index in render(): 0 for the spinner, 1
// for the four figures, 2 for the failure. The cards below it stay usable while the figures load
// or fail.
QWidget *FeesAdminDashboard::buildFigures() {
    using namespace fees_admin_dashboard_detail;
    m_figureStack = new QStackedWidget;
    m_figureStack->setObjectName(QStringLiteral("feesHubFigures"));
    auto *busy = AccountingUi::busy();
    busy->setObjectName(QStringLiteral("feesHubFiguresBusy"));
    m_figureStack->addWidget(busy);
    auto *grid = new QWidget;
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(12);
    // The caption is passed as a function because "Outstanding" is translated; the other three
    // return fixed text. Each call also fills the member label that render() writes to.
    g->addWidget(figureCard(0xe227, [] { return QStringLiteral("Total Collected"); }, &m_collected, QStringLiteral("figureTotalCollected")), 0, 0);
    g->addWidget(figureCard(0xe85c, outstandingWord, &m_outstanding, QStringLiteral("figureOutstanding")), 0, 1);
    g->addWidget(figureCard(0xe8ef, [] { return QStringLiteral("Fee Structures"); }, &m_structures, QStringLiteral("figureFeeStructures")), 1, 0);
    g->addWidget(figureCard(0xe6e1, [] { return QStringLiteral("Payment Rate"); }, &m_rate, QStringLiteral("figurePaymentRate")), 1, 1);
    m_figureStack->addWidget(grid);
    // Figures never read: the failure and Retry, not four blank cards.
    QPointer<FeesAdminDashboard> self(this);
    m_figureStack->addWidget(new LoadFailedView(QStringLiteral("Failed to load dashboard stats."),
                                                {.objectName = QStringLiteral("feesHubFiguresFailed"),
                                                 .retryName = QStringLiteral("feesHubFiguresRetry"),
                                                 .onRetry = [self] {
                                                     // Reads the figures alone: this view lies inside the
                                                     // hub, which shows once the gate is Complete, so the
                                                     // setup needs no second check.
                                                     if (self)
                                                         fireAndForget(self->m_hub->loadDashboardStats(), QStringLiteral("fees hub retry"));
                                                 }}));
    return m_figureStack;
}

// Returns the hub's column of cards. The task cards are finished here, while the uninvoiced card
// is left half filled for render().
QWidget *FeesAdminDashboard::buildCards() {
    using namespace fees_admin_dashboard_detail;
    QPointer<FeesAdminDashboard> self(this);
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    // Takes a begin and end pointer, so one loop serves both tables whatever their length.
    auto addTasks = [col](const Task *begin, const Task *end) {
        for (const Task *t = begin; t != end; ++t) {
            const QString route = QString::fromLatin1(t->route);
            // The lambda holds its own copy of the route, as the local is gone by the time of a
            // press. The object name joins "task" and the route, as in "task/fees_admin_aging";
            // the Fee Settings card below follows the same pattern by hand.
            col->addWidget(taskCard(QString::fromUtf8(t->title), QString::fromUtf8(t->subtitle), t->icon,
                                    [route] { push(route); }, QStringLiteral("task") + route));
        }
    };
    col->addWidget(heading(QStringLiteral("Quick Actions"), 17));
    addTasks(std::begin(kQuickActions), std::end(kQuickActions));

    // Laid out here and not by taskCard(), because render() has to reach its icon, badge and line,
    // and taskCard() gives no access to its inner labels.
    m_uninvoiced = new FeeTapCard(QStringLiteral("Uninvoiced Learners"));
    m_uninvoiced->setObjectName(QStringLiteral("uninvoicedCard"));
    m_uninvoiced->onTap = [] { push(QStringLiteral("/fees_uninvoiced_learners")); };
    auto *ul = new QHBoxLayout(m_uninvoiced);
    ul->setContentsMargins(14, 12, 14, 12);
    ul->setSpacing(12);
    // The green tick is a starting value: until the figures are loaded render() turns it into a
    // grey icon.
    m_uninvoicedIcon = AccountingUi::icon(0xe86c, 28, QColor(0xFF4CAF50));
    ul->addWidget(m_uninvoicedIcon);
    auto *ut = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(AccountingUi::text(QStringLiteral("Uninvoiced Learners"), 15, 700, kInk));
    // Created empty; render() gives it the count and hides it when there is nothing to count.
    m_uninvoicedBadge = CollectionsUi::badge(QString(), 0xFFFF5722, false);
    m_uninvoicedBadge->setObjectName(QStringLiteral("uninvoicedBadge"));
    titleRow->addWidget(m_uninvoicedBadge);
    titleRow->addStretch();
    ut->addLayout(titleRow);
    m_uninvoicedLine = AccountingUi::text(QString(), 13, 400, kMuted);
    m_uninvoicedLine->setObjectName(QStringLiteral("uninvoicedLine"));
    ut->addWidget(m_uninvoicedLine);
    ul->addLayout(ut, 1);
    ul->addWidget(AccountingUi::icon(0xe5cc, 22, kMuted));
    col->addWidget(m_uninvoiced);

    col->addSpacing(8);
    col->addWidget(heading(QStringLiteral("Import & Integration"), 17));
    addTasks(std::begin(kImports), std::end(kImports));
    col->addSpacing(8);
    col->addWidget(heading(QStringLiteral("Settings"), 17));
    col->addWidget(taskCard(QStringLiteral("Fee Settings"), QStringLiteral("Configure payment gateway and VAT settings"), 0xe8b8,
                            [] { push(QStringLiteral("/fees_admin_settings")); }, QStringLiteral("task/fees_admin_settings")));
    // Asks for a section first instead of going straight to a route, so it runs a coroutine on the
    // page and needs the guard.
    col->addWidget(taskCard(QStringLiteral("Reconfigure Setup Wizard"), QStringLiteral("Review or modify accounting setup settings"),
                            0xe429, [self] {
                                if (self)
                                    fireAndForget(self->showReconfigureOptions(), QStringLiteral("reconfigure dialog"));
                            }, QStringLiteral("taskReconfigure")));

    auto *tips = new QFrame;
    tips->setObjectName(QStringLiteral("quickTips"));
    // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
    // also give the labels inside the box a background and rounded corners.
    tips->setStyleSheet(QStringLiteral("QFrame#quickTips { background: #E3F2FD; border-radius: 8px; }"));
    auto *tl = new QVBoxLayout(tips);
    tl->setContentsMargins(14, 12, 14, 12);
    auto *th = new QHBoxLayout;
    th->addWidget(AccountingUi::icon(0xe88e, 20, QColor::fromRgba(kBlue)));
    // The darker blue: the app blue reads at about 4:1 on the box's light blue.
    th->addWidget(AccountingUi::text(QStringLiteral("Quick Tips"), 15, 700, KitColors::blue800), 1);
    tl->addLayout(th);
    for (const char *line : {"• Check payment reports regularly to track collection progress",
                             "• Set up automatic reminders for overdue payments",
                             "• Review discount structures quarterly for optimization"}) {
        // The bullet takes three bytes in UTF-8, so reading the line as Latin-1 would show three
        // wrong characters in its place.
        QLabel *t = AccountingUi::text(QString::fromUtf8(line), 13, 400, kInk);
        t->setWordWrap(true);
        tl->addWidget(t);
    }
    col->addSpacing(8);
    col->addWidget(tips);
    return w;
}

// A spontaneous event comes from the window system, such as the window being minimised. It is left
// out here because no other page covers the hub then, so the notice may stay and no reload is due
// on return.
void FeesAdminDashboard::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Covered by a page opened from the hub: its figures' failure bar would stand over that page
    // and hold back its messages.
    if (!event->spontaneous()) {
        m_hub->withdrawFailureNotice();
        m_covered = true;
    }
}

// For example, opening Payment Management hides the hub and sets m_covered; after a payment is
// reversed there, coming back finds the flag set and the gate Complete and reads the figures
// again. Restoring a minimised window is spontaneous and loads nothing.
void FeesAdminDashboard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Back from a page opened from the hub, where a payment, a reversal or an invoice run may have
    // been made: the figures are read again rather than left as they stood before it.
    if (!event->spontaneous() && m_covered && m_hub->gate() == FeesAdminHubController::Gate::Complete)
        fireAndForget(m_hub->loadDashboardStats(), QStringLiteral("fees hub figures"));
    // Cleared after the test above has read it, and whatever the gate says, so a return during a
    // setup check does not leave a reload owed to some later showing.
    if (!event->spontaneous())
        m_covered = false;
}

// Writes to the hub's labels even while another page of the stack is in front, so the hub is
// already up to date when the gate opens.
void FeesAdminDashboard::render() {
    using Gate = FeesAdminHubController::Gate;
    switch (m_hub->gate()) {
    // NotComplete shares the spinner, since the hub is for a finished setup; the page gives way to
    // the wizard through openSetupWizard.
    case Gate::Checking:
    case Gate::NotComplete:
        m_gateStack->setCurrentIndex(0);
        break;
    case Gate::Failed:
        m_gateStack->setCurrentIndex(1);
        break;
    case Gate::Complete:
        m_gateStack->setCurrentIndex(2);
        break;
    }
    const auto &f = m_hub->figures();
    const bool unread = !f.loaded && m_hub->loadFailed(); // nothing read: not a count of 0
    // Busy wins over unread, so pressing Retry replaces the failure with the spinner. If a refresh
    // fails while earlier figures are still marked loaded, `unread` is false and those figures
    // stay on show.
    m_figureStack->setCurrentIndex(m_hub->isBusy() ? 0 : unread ? 2 : 1);
    // The captions given here serve the accessible names and have to match those in
    // buildFigures(), which set the visible text.
    CollectionsUi::setFigure(m_collected, QStringLiteral("Total Collected"), f.totalCollected);
    CollectionsUi::setFigure(m_outstanding, fees_admin_dashboard_detail::outstandingWord(), f.outstandingAmount);
    // The other three figures arrive as text, but this one is a number: an empty string stands in
    // until it is loaded, so it is read out as "not loaded" and not as 0.
    CollectionsUi::setFigure(m_structures, QStringLiteral("Fee Structures"), f.loaded ? QString::number(f.activeStructures) : QString());
    CollectionsUi::setFigure(m_rate, QStringLiteral("Payment Rate"), f.paymentRate);

    const qint64 n = m_hub->uninvoicedCount();
    // Together with f.loaded this gives three states. Loaded with 3 shows the warning icon, an
    // orange border, the badge "3" and "3 learner(s) without invoices this month"; loaded with 0
    // shows the green tick and no badge; not loaded shows grey.
    const bool some = f.loaded && n > 0;
    m_uninvoiced->setStyleSheet(some ? QStringLiteral("FeeTapCard#uninvoicedCard { background: #FFF3E0; }") : QString());
    // The default colour with width 0 takes the border away again once a later load finds no
    // uninvoiced learners.
    m_uninvoiced->setBorder(some ? QColor(0xFFFF5722) : QColor(), some ? 1 : 0);
    // f.loaded is tested first because `some` is also false for an unknown count; testing `some`
    // alone would show the green tick before anything is read.
    m_uninvoicedIcon->setText(QString(QChar(!f.loaded ? 0xe001 : some ? 0xe002 : 0xe86c)));
    m_uninvoicedIcon->setStyleSheet(QStringLiteral("color: %1;").arg(!f.loaded ? QStringLiteral("#757575")
                                                                     : some    ? QStringLiteral("#FF5722")
                                                                               : QStringLiteral("#4CAF50")));
    m_uninvoicedBadge->setVisible(some);
    m_uninvoicedBadge->setText(QString::number(n));
    // The count of 0 the page starts with is no count: until one is read the card claims nothing.
    m_uninvoicedLine->setText(unread      ? QStringLiteral("The number of uninvoiced learners could not be loaded")
                              : !f.loaded ? QStringLiteral("Loading...")
                              : some      ? QString::number(n) + QStringLiteral(" learner(s) without invoices this month")
                                          : QStringLiteral("All learners have been invoiced"));
    m_uninvoicedLine->setStyleSheet(QStringLiteral("color: %1;").arg(some ? QStringLiteral("#FF5722") : QStringLiteral("#757575")));
    // The card's accessible name is its fixed title, so the changing line is passed on as the
    // description. It is read back from the label and so has to follow setText().
    m_uninvoiced->setAccessibleDescription(m_uninvoicedLine->text());
}

// Builds the dialog and then waits in the coroutine until it is closed. The choices act through
// their own handlers, so nothing is returned to the caller.
QCoro::Task<> FeesAdminDashboard::showReconfigureOptions() {
    using namespace fees_admin_dashboard_detail;
    // The page may be destroyed while the coroutine is suspended below; this is what can still be
    // asked afterwards.
    QPointer alive(this);
    auto *title = new QWidget;
    auto *tl = new QHBoxLayout(title);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(AccountingUi::icon(0xe429, 24, QColor::fromRgba(kBlue)));
    tl->addWidget(AccountingUi::text(QStringLiteral("Reconfigure Setup"), 18, 700), 1);

    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    QLabel *line = AccountingUi::text(QStringLiteral("Select a section to reconfigure. Your existing data will be preserved."), 13,
                                      400, kMuted);
    line->setWordWrap(true);
    bl->addWidget(line);
    auto *list = new QWidget;
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(6);
    auto *scroll = new QScrollArea;
    // Lets the list take the width of the scroll area, so the cards fill it and their subtitles
    // wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setMinimumHeight(360);
    bl->addWidget(scroll, 1);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("reconfigureCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto *review = new QPushButton(QStringLiteral("Review All Settings"));
    review->setObjectName(QStringLiteral("reconfigureReviewAll"));
    review->setAccessibleName(QStringLiteral("Review All Settings"));
    QWidget *content = AccountingUi::dialog(title, body, {cancel, review}, 520);
    content->setObjectName(QStringLiteral("reconfigureDialog"));
    for (int n = 0; n < int(std::size(kSections)); ++n) {
        const Section &s = kSections[n];
        auto *card = taskCard(QString::fromUtf8(s.title), QString::fromUtf8(s.subtitle), 0xe3c9, {},
                              QStringLiteral("reconfigureStep") + QString::number(n));
        QWidget *dialog = content;
        // `n` is copied, as the loop is over by the time of a press: the fourth card, "Bank
        // Accounts", keeps 3 and opens the wizard at startStep 3. The dialog is closed before the
        // navigation, so the wizard does not open over a modal still standing.
        card->onTap = [dialog, n] {
            KitModal::close(dialog);
            push(QStringLiteral("/accounting_setup_wizard"), RouteArgs(Json{{"startStep", n}}));
        };
        ll->addWidget(card);
    }
    QWidget *dialog = content;
    // With `content` as the context object, the connection ends with the dialog even if the
    // button's signal were to come later.
    connect(cancel, &QPushButton::clicked, content, [dialog] { KitModal::close(dialog); });
    connect(review, &QPushButton::clicked, content, [dialog] {
        KitModal::close(dialog);
        // One past the last section's index, 10, so it does not coincide with the step of a listed
        // section.
        push(QStringLiteral("/accounting_setup_wizard"), RouteArgs(Json{{"startStep", 11}}));
    });
    KitModal::Options o;
    o.dismissible = true;
    o.maxWidth = 560;
    // Suspends until the modal is done, whether by a button, by a section card or by dismissing
    // it.
    co_await KitModal::show(content, o);
    // Whatever is added after the dialog has to stand below this test, because `this` may be gone
    // once the coroutine resumes.
    if (!alive)
        co_return;
}
