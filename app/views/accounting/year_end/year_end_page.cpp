/*
 * Shows the year-end status held by the shared reports controller and runs the year-end close.
 * loadData() has the controller read the status, and changes to its values lead to rebuild(),
 * which shows the spinner or builds the content anew. The action button opens one of two
 * confirmations, and both go on to runYearEnd() with the year as it stood when the dialog opened.
 * The controller's schoolForgets() count marks which school a read or a confirmation belongs to,
 * so one school's is not applied to another. After a wait, a QPointer tells whether the page still
 * exists before its members are used.
 */
#include "views/accounting/year_end/year_end_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_reports_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/layout_reset.h"
#include "views/accounting/help/accounting_help_text.h"
#include "views/accounting/help/contextual_help_button.h"
#include "views/accounting/year_end/progress_ring.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/kit_nav.h"
#include "widgets/static/load_failed_view.h"

namespace year_end_page_detail {
// Registers the route while static objects are constructed, before the page is first asked for;
// each visit through it builds a new page.
const PageRegistry::Add page(QStringLiteral("/accounting_year_end"), [](const RouteCtx &) { return new YearEndPage(); });

struct Check {
    const char *id;
    char16_t icon;
    const char *route;
};
// Ties the backend's check ids to an icon and to the page where the check can be met. The ids must
// match the "id" of the checklist items exactly. An item with an id not listed here is still
// shown, with the default icon, and fixRoute() has no route for it.
const Check kChecks[] = {
    {"journals_posted", 0xe865, "/accounting_journal_entries"},
    {"bank_reconciled", 0xe84f, "/accounting_bank_accounts"},
    {"trial_balanced", 0xeaf6, "/accounting_trial_balance"}, // balance: a scale
    {"debtors_reconciled", 0xe7fb, "/accounting_debtors_dashboard"},
};

// Returns a reference into `m`, so the document must outlive what is read from it: callers keep it
// in a local or in the coroutine's own frame.
const Json &at(const Json &m, const char *k) { return TypeUtil::field(m, k); }
QString textOr(const Json &v, const QString &fallback) { return v.is_null() ? fallback : TypeUtil::textForm(v); }
// The backend's flags come as truth values, as 1 or 0 or as their texts: 1 and "1" are set too.
// Read as open, checks met showed as still to do and a year ready to close offered only a forced
// year-end, which skips the backend's own checks.
bool isTrue(const Json &v) { return TypeUtil::toBool(v); }
// A number that may come as a number or as numeric text; `fallback` when missing or unreadable.
double number(const Json &v, double fallback) {
    if (v.is_number() && !v.is_boolean())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = TypeUtil::textForm(v).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return fallback;
}
// Only null gives the fallback. Unlike number(), this does not test whether a text is numeric: it
// is for showing a value, not for reckoning with it.
QString numberText(const Json &v, const QString &fallback) {
    if (v.is_null())
        return fallback;
    return TypeUtil::textForm(v);
}
// The id to send for a year, from an integer or from integer text: 12 and " 12 " both give 12,
// while 12.5, "12.5", a null or an empty text give nothing. runYearEnd() takes nothing to mean
// that no year is selected and sends no request.
std::optional<qint64> yearId(const Json &year) {
    const Json &id = at(year, "id");
    if (id.is_number_integer())
        return id.get<qint64>();
    if (id.is_string()) {
        bool ok = false;
        const qint64 n = TypeUtil::textForm(id).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QWidget *whiteCard(QWidget *inner) { return AccountingUi::card(inner); }

// A rounded, coloured panel. The style rule selects by object name, so the background does not
// spread to the labels and icons placed inside; renaming the widget afterwards would lose its
// colour. WA_StyledBackground is needed because a plain QWidget does not otherwise paint a style
// sheet background.
QWidget *tinted(const QString &name, const QString &background) {
    auto *w = new QWidget();
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 10px; }").arg(name, background));
    return w;
}

// Asks a yes or no question and finishes when the dialog closes. The texts are taken by value
// because this is a coroutine: the caller's temporaries need not last as long as the dialog.
// `name` becomes the dialog's object name, and `color` marks both the head icon and the proceed
// button.
QCoro::Task<bool> confirm(QString name, char16_t icon, quint32 color, QString title, QString text, QString actionLabel,
                          char16_t actionIcon) {
    auto *head = new QWidget();
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(AccountingUi::icon(icon, 24, QColor(color)));
    hl->addWidget(AccountingUi::text(title, 18, 600), 1);
    auto *body = AccountingUi::text(text, 14);
    body->setWordWrap(true);
    body->setObjectName(QStringLiteral("yearEndConfirmText"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("yearEndCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(true);
    KButtonOptions o;
    o.color = QColor(color);
    o.icon = actionIcon;
    auto *go = new KButton(actionLabel, o);
    go->setObjectName(QStringLiteral("yearEndProceed"));
    go->setAccessibleName(actionLabel);
    QWidget *content = AccountingUi::dialog(head, body, {cancel, go}, 460);
    content->setObjectName(name);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    go->setOnTap([content] { KitModal::close(content, true); });
    const QVariant answer = co_await KitModal::show(content);
    // Only the proceed button closes with true. Cancel gives false, and a dialog that ends without
    // an answer gives an invalid value, which counts as a no.
    co_return answer.isValid() && answer.toBool();
}
} // namespace year_end_page_detail

YearEndPage::YearEndPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("YearEndPage"));
    m_controller = &sharedAccountingController<AccountingReportsController>();
    m_stack = new QStackedWidget();
    // The order of the two pages matters: rebuild() selects them by index, 0 for the spinner and 1
    // for the content.
    m_stack->addWidget(AccountingUi::busy());
    m_content = new QWidget();
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 8, 16, 80);
    m_contentLayout->setSpacing(16);
    m_stack->addWidget(m_content);
    // The callbacks below hold the page weakly, since a tap or a deferred frame may be handled
    // after the page has been destroyed.
    QPointer<YearEndPage> self(this);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *fab = new KFloatingActionButton(QString(), 0xe5d5, QColor(AccountingUi::kPrimary), [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("year-end status"));
    });
    fab->setObjectName(QStringLiteral("yearEndRefresh"));
    fab->setAccessibleName(QStringLiteral("Refresh"));
    fab->setToolTip(QStringLiteral("Refresh"));
    o.floatingActionButton = fab;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("Year-End Processing"), o));
    // Must be set before the first rebuild() below, which already notes and restores the keyboard
    // through it.
    m_keyboard = KeyboardKeeper(this);
    // One read may change several of these values, each calling rebuild(). While loadData() is
    // waiting, those calls only keep the spinner up; the content is built once the read is over.
    for (Rx<Json> *f : {&m_controller->financialYear, &m_controller->yearEndChecklist, &m_controller->yearEndSummary})
        connect(f, &Notifier::changed, this, &YearEndPage::rebuild);
    connect(&m_controller->isYearEndProcessing, &Notifier::changed, this, &YearEndPage::rebuild);
    // The count is stored before listening, so that schoolChanged() can tell a change of school
    // from the controller's other notifications.
    m_forgets = m_controller->schoolForgets();
    connect(m_controller.data(), &Notifier::changed, this, &YearEndPage::schoolChanged);
    // Draws what the shared controller already holds; the read itself starts after the frame.
    rebuild();
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("year-end status"));
    });
}

// Reads the status and records whether that worked. It serves the first opening, Refresh, both
// Retry buttons and a change of school, so several reads may overlap.
QCoro::Task<> YearEndPage::loadData() {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingReportsController>();
    if (!c)
        co_return;
    // Remembered before the wait and compared after it: a different count means that the answer
    // belongs to a school no longer shown.
    const quint64 forgets = c->schoolForgets();
    // A count and not a flag, because reads can overlap: with two under way it goes 2, 1, 0, and
    // the spinner stays until the last has ended. The rebuild() that follows shows the spinner at
    // once.
    ++m_statusLoads;
    rebuild();
    const bool loaded = co_await c->loadYearEndStatus();
    if (!alive)
        co_return;
    // Lowered before the school is compared, so that an outdated read also gives up its hold on
    // the spinner. Returning without this would leave the page on the spinner for good.
    --m_statusLoads;
    auto *again = Di::tryFind<AccountingReportsController>();
    if (!again || forgets != again->schoolForgets()) {
        rebuild();
        co_return; // the school changed meanwhile: its own read says how it went
    }
    // Success clears an earlier failure. Failure leaves the held status in place, and
    // fillContent() chooses its message by whether a year is held.
    m_failed = !loaded;
    rebuild();
}

// Runs on each of the controller's own notifications and does nothing unless the school count has
// moved since it was last stored.
void YearEndPage::schoolChanged() {
    if (!m_controller || m_controller->schoolForgets() == m_forgets)
        return;
    m_forgets = m_controller->schoolForgets();
    // The status held was the last school's and is gone: "Not Set" and a Force Year-End would
    // read as the new school's. It is read for the new school (not after a sign-out).
    m_failed = false;
    // Covers the time until the next frame, when no read has started and m_statusLoads may still
    // be 0. Without it, rebuild() would show the emptied status as content.
    m_reloading = true;
    rebuild();
    QPointer<YearEndPage> self(this);
    afterFrame(this, [self] {
        if (!self)
            return;
        // Cleared before either branch: loadData() puts up the spinner through its own count, and
        // after a sign-out rebuild() must be free to leave the spinner.
        self->m_reloading = false;
        if (!HttpService::instance().sessionToken().isEmpty())
            fireAndForget(self->loadData(), QStringLiteral("year-end status"));
        else
            self->rebuild();
    });
}

// Looks a check up by its exact id: "bank_reconciled" gives "/accounting_bank_accounts". An
// unknown id gives an empty text, on which navigateToFix() stays where it is.
QString YearEndPage::fixRoute(const QString &checkId) {
    for (const auto &c : year_end_page_detail::kChecks)
        if (checkId == QLatin1String(c.id))
            return QString::fromLatin1(c.route);
    return {};
}

void YearEndPage::navigateToFix(const QString &checkId) {
    const QString route = fixRoute(checkId);
    if (!route.isEmpty())
        (void)AppNavigation::toNamed(route);
}

// Takes the year together with the school count at the same moment, which lets runYearEnd() find
// out later whether the pair still belongs to the current school. Without a controller the year is
// an empty object, which has no id and so cannot be closed.
YearEndPage::NamedYear YearEndPage::heldYear() const {
    if (!m_controller)
        return {Json::object(), 0};
    return {m_controller->financialYear.get(), m_controller->schoolForgets()};
}

// The ordinary route, offered when the backend reports the year as ready. The close is sent with
// force false.
QCoro::Task<> YearEndPage::confirmYearEnd() {
    QPointer alive(this);
    // Taken before the dialog opens. A read that finishes under the dialog may replace the
    // controller's year, but the one named in the text is the one passed on. `year` refers into
    // this copy, which lives as long as the coroutine.
    const NamedYear named = heldYear();
    const Json &year = named.year;
    const QString name = year_end_page_detail::textOr(year_end_page_detail::at(year, "name"), QStringLiteral("Unknown"));
    const QString text = QStringLiteral("You are about to close financial year ") + name +
                         QStringLiteral(".\n\nThis will:\n1. Create year-end closing journals\n2. Calculate retained earnings\n"
                                        "3. Create next financial year\n4. Lock the current financial year\n\n"
                                        "This action cannot be undone. Are you sure?");
    const bool go = co_await year_end_page_detail::confirm(QStringLiteral("yearEndConfirmDialog"), 0xe935, AccountingUi::kGreen,
                                                           QStringLiteral("Confirm Year-End"), text, QStringLiteral("Proceed"), 0xe876);
    // A page that has gone while the dialog was open counts as a no: nothing is sent, whatever was
    // answered.
    if (!alive || !go)
        co_return;
    co_await runYearEnd(false, named);
}

// The route offered when the checks are not all met. It differs from confirmYearEnd() in its
// warning and in sending force true; the year is likewise fixed before the dialog opens, although
// this text does not name it.
QCoro::Task<> YearEndPage::showForceConfirm() {
    QPointer alive(this);
    const NamedYear named = heldYear();
    const QString text = QStringLiteral("WARNING: Not all prerequisites are complete.\n\nForcing year-end may result in:\n"
                                        "- Unbalanced trial balance\n- Incomplete reconciliations\n- Incorrect opening balances\n\n"
                                        "Are you absolutely sure you want to proceed?");
    const bool go = co_await year_end_page_detail::confirm(QStringLiteral("yearEndForceDialog"), 0xe002, AccountingUi::kRed,
                                                           QStringLiteral("Force Year-End?"), text, QStringLiteral("Force Year-End"), 0xe002);
    if (!alive || !go)
        co_return;
    co_await runYearEnd(true, named);
}

// Without a named year the close applies to whatever year the controller holds at the call, and
// there is no school count to compare.
QCoro::Task<> YearEndPage::runYearEnd(bool force) { return runYearEnd(force, std::nullopt); }

// Sends the close and reports how it went. The order of the checks matters: a close already
// running ends the call silently, then a changed school, then a missing id, each before any
// request goes out. From the request on, no member of the page is used until `alive` has been
// tested, so leaving the page does not stop the outcome from being told.
QCoro::Task<> YearEndPage::runYearEnd(bool force, std::optional<NamedYear> named) {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingReportsController>();
    if (!c)
        co_return;
    if (c->isYearEndProcessing.get())
        co_return; // a close is already out: a second confirmation never sends another
    if (named && named->forgets != c->schoolForgets()) {
        // The dialog named another school's year: closing whatever year is held now would close
        // one the user never confirmed.
        AccountingUi::snack(QStringLiteral("The school changed: year-end was not run"), AccountingUi::kRed, 4000);
        co_return;
    }
    // The year the confirmation named, even when the status was read again under the dialog.
    const std::optional<qint64> id = year_end_page_detail::yearId(named ? named->year : c->financialYear.get());
    if (!id) {
        AccountingUi::snack(QStringLiteral("No financial year selected"), AccountingUi::kRed, 4000);
        co_return;
    }
    // The page left while the close runs (it takes minutes): what became of it is still said, to
    // the user and school it was for.
    const SentFor sentFor = SentFor::now();
    const std::optional<Json> result = co_await c->runYearEndProcess(*id, force);
    // Told only to the user and school it was sent for, the page shown or not: the last school's
    // closed year is never shown on another school's page.
    if (!sentFor.stillHere())
        co_return;
    if (!result) {
        // No reply in time is not a failure: the close may have gone through.
        auto *reports = Di::tryFind<AccountingReportsController>();
        // The unknown outcome is tested first, so that it is not worded as a failure that invites
        // another try. Then comes the offline case with its own text, and last the general
        // message. The first two stay for 8 seconds, the last for 4.
        if (reports && reports->yearEndOutcomeUnknown.get())
            AccountingUi::snack(GatewayReply::stillRunningText(QStringLiteral("year-end processing")), AccountingUi::kRed, 8000);
        else if (reports && reports->yearEndFailure.offline())
            AccountingUi::snack(reports->yearEndFailure.failedText(QStringLiteral("Year-end processing failed")), AccountingUi::kRed,
                                8000);
        else
            AccountingUi::snack(QStringLiteral("Year-end processing failed. Please try again."), AccountingUi::kRed, 4000);
        co_return;
    }
    // With the page gone the result dialog is not opened, and a short message carries the success
    // instead.
    if (!alive) {
        AccountingUi::snack(QStringLiteral("Year-end processing completed successfully!"), AccountingUi::kGreen, 8000);
        co_return;
    }
    co_await showResult(*result);
}

// Shows what the close produced and waits for Done. `result` is taken by value because the
// coroutine outlives the call expression, and `closed` and `next` point into it.
QCoro::Task<> YearEndPage::showResult(Json result) {
    using namespace year_end_page_detail;
    QPointer alive(this);
    const Json &closed = at(result, "closed_year");
    const Json &next = at(result, "next_year");
    auto *head = new QWidget();
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(AccountingUi::icon(0xe86c, 24, QColor(AccountingUi::kGreen)));
    hl->addWidget(AccountingUi::text(QStringLiteral("Year-End Complete"), 18, 600), 1);
    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(AccountingUi::text(QStringLiteral("Year-end processing completed successfully!"), 14, 700));
    const auto line = [bl](const QString &text, const QString &name) {
        auto *l = AccountingUi::text(text, 14);
        l->setObjectName(name);
        bl->addWidget(l);
    };
    line(QStringLiteral("Closed Year: ") + textOr(at(closed, "name"), QStringLiteral("Unknown")), QStringLiteral("resultClosedYear"));
    line(QStringLiteral("Retained Earnings: ") + AccountingValues::rand(at(closed, "retained_earnings")), QStringLiteral("resultRetained"));
    auto *div = kitDivider();
    bl->addWidget(div);
    line(QStringLiteral("New Year Created: ") + textOr(at(next, "name"), QStringLiteral("Unknown")), QStringLiteral("resultNextYear"));
    line(QStringLiteral("Period: ") + textOr(at(next, "start_date"), QString()) + QStringLiteral(" to ") +
             textOr(at(next, "end_date"), QString()),
         QStringLiteral("resultPeriod"));
    KButtonOptions o;
    o.color = QColor(AccountingUi::kGreen);
    o.icon = 0xe876;
    auto *done = new KButton(QStringLiteral("Done"), o);
    done->setObjectName(QStringLiteral("resultDone"));
    done->setAccessibleName(QStringLiteral("Done"));
    QWidget *content = AccountingUi::dialog(head, body, {done}, 420);
    content->setObjectName(QStringLiteral("yearEndResultDialog"));
    done->setOnTap([content] { KitModal::close(content, true); });
    KitModal::Options mo;
    // Neither a press outside nor Escape closes this dialog, so the closed and new years stay on
    // screen until Done is pressed.
    mo.dismissible = false;
    mo.escapeCloses = false;
    const QVariant answer = co_await KitModal::show(content, mo);
    // The result comes over whatever is on top when the close ends: Done takes the year-end page
    // to the dashboard only when that page is under it, never a dialog or page opened meanwhile.
    if (alive && answer.isValid() && answer.toBool() && KitNav::pageOnTop(this))
        (void)AppNavigation::offNamed(QStringLiteral("/accounting_dashboard"));
}

// The single way to bring the page up to date, called for every change of value or state. It
// either shows the spinner and leaves the old content untouched behind it, or clears and builds
// the content from what the controller holds now.
void YearEndPage::rebuild() {
    // The control with the keyboard (the action pressed, Retry) is hidden under the spinner or built
    // again below: the keyboard waits on the page and goes back to that control's new self, or to
    // Refresh where it has none (a Retry that read the status).
    m_keyboard.note();
    // The spinner stands for a read under way, for the gap before a new school's read, and for a
    // controller that no longer exists. The last must be caught here, because fillContent() uses
    // m_controller without testing it.
    if (!m_controller || m_statusLoads > 0 || m_reloading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    fillContent();
    // Each pair names a control and the one that takes the keyboard if the first was not built
    // again. After a successful Retry, for example, the failure notice is gone and Refresh gets
    // it.
    m_keyboard.restore({{QStringLiteral("yearEndRetry"), QStringLiteral("yearEndRefresh")},
                        {QStringLiteral("yearEndRefreshRetry"), QStringLiteral("yearEndRefresh")},
                        {QStringLiteral("yearEndAction"), QStringLiteral("yearEndRefresh")}});
}

// Builds the whole content from one reading of the controller, top to bottom: help, an optional
// failure notice, year, progress, checklist, warning and action. Call it only through rebuild(),
// which has checked the controller and taken note of the keyboard.
void YearEndPage::fillContent() {
    using namespace year_end_page_detail;
    // Has to come first: everything below is appended, so cards from the previous build would
    // otherwise stay above the new ones.
    LayoutReset::clear(m_contentLayout);
    const Json year = m_controller->financialYear.get();
    // A failed read has two forms. With no year held, this view replaces all the content, since
    // the rest would be made of defaults. With a year held, the content is shown below an inline
    // notice.
    if (m_failed && year.empty()) {
        // Not "Not Set", "No checklist data available" and a Force Year-End for a year never read.
        QPointer<YearEndPage> self(this);
        m_contentLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not load the year-end status. Check your connection and try again."),
            {.button = LoadFailedOptions::Button::Plain, .objectName = QStringLiteral("yearEndLoadFailed"),
             .retryName = QStringLiteral("yearEndRetry"), .onRetry = [self] {
                 if (self)
                     fireAndForget(self->loadData(), QStringLiteral("year-end status"));
             }, .icon = true, .fill = true}));
        return;
    }
    const Json checklist = m_controller->yearEndChecklist.get();
    const Json summary = m_controller->yearEndSummary.get();
    // Taken from the backend's flag alone, not worked out from the percentage or the checklist. It
    // decides the colours, the wording and which of the two confirmations the action opens.
    const bool ready = isTrue(at(summary, "ready_for_year_end"));
    // A null status counts as open. The comparisons below are exact and in lower case; the text is
    // put in capitals only for the badge. Any status other than "closed" keeps the action button.
    const QString status = textOr(at(year, "status"), QStringLiteral("open"));

    auto *helpRow = new QWidget();
    auto *hr = new QHBoxLayout(helpRow);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->addStretch();
    hr->addWidget(new ContextualHelpButton(AccountingHelpText::contextual("yearend"), QStringLiteral("yearend"), 20));
    m_contentLayout->addWidget(helpRow);
    if (m_failed) {
        // A read again (Refresh, or on opening) that failed leaves the status read before: without
        // a word its "Not Ready" would pass for the checks still open after they were done, and
        // invite a forced close.
        QPointer<YearEndPage> self(this);
        m_contentLayout->addWidget(new LoadFailedView(
            QStringLiteral("Could not refresh the year-end status. What is shown was read earlier."),
            {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
             .objectName = QStringLiteral("yearEndRefreshFailed"), .retryName = QStringLiteral("yearEndRefreshRetry"),
             .retryAccessibleName = QStringLiteral("Retry loading the year-end status"), .onRetry = [self] {
                 if (self)
                     fireAndForget(self->loadData(), QStringLiteral("year-end status"));
             }}));
    }

    // Year card.
    auto *yc = new QWidget();
    auto *yl = new QHBoxLayout(yc);
    yl->setContentsMargins(0, 0, 0, 0);
    auto *cal = AccountingUi::icon(0xe935, 28, QColor(AccountingUi::kPrimary));
    cal->setFixedSize(48, 48);
    cal->setStyleSheet(QStringLiteral("background: #E8F1F8; border-radius: 10px;"));
    yl->addWidget(cal);
    auto *ycol = new QVBoxLayout();
    ycol->addWidget(AccountingUi::text(QStringLiteral("Current Financial Year"), 12, 400, QColor(AccountingUi::kMuted)));
    auto *name = AccountingUi::text(textOr(at(year, "name"), QStringLiteral("Not Set")), 20, 700);
    name->setObjectName(QStringLiteral("yearName"));
    ycol->addWidget(name);
    const QString start = textOr(at(year, "start_date"), QString()), end = textOr(at(year, "end_date"), QString());
    // The period needs both ends: with only a start or only an end date, the card says that no
    // dates are set.
    auto *dates = AccountingUi::text(!start.isEmpty() && !end.isEmpty() ? start + QStringLiteral(" to ") + end : QStringLiteral("No dates set"),
                                     13, 400, QColor(0xFF616161));
    dates->setObjectName(QStringLiteral("yearDates"));
    ycol->addWidget(dates);
    yl->addLayout(ycol, 1);
    const bool open = status == QLatin1String("open");
    auto *badge = AccountingUi::text(status.toUpper(), 12, 700,
                                     open ? AccountingUi::readableOn(AccountingUi::kGreen, QStringLiteral("#E8F5E9")) : AccountingUi::readableOn(0xFF757575, QStringLiteral("#EEEEEE")));
    badge->setObjectName(QStringLiteral("yearStatus"));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 4px 10px;")
                             .arg(open ? QStringLiteral("#E8F5E9") : QStringLiteral("#EEEEEE")));
    yl->addWidget(badge, 0, Qt::AlignTop);
    m_contentLayout->addWidget(whiteCard(yc));

    // Progress card.
    const QString progressTint = ready ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFF3E0");
    const QColor progressInk = AccountingUi::readableOn(ready ? AccountingUi::kGreen : AccountingUi::kOrange, progressTint);
    QWidget *pc = tinted(QStringLiteral("yearEndProgressCard"), progressTint);
    auto *pl = new QHBoxLayout(pc);
    auto *ring = new ProgressRing();
    ring->setObjectName(QStringLiteral("yearEndRing"));
    const Json &percentage = at(summary, "percentage");
    // The backend gives a percentage and the ring wants a share: 75, or the text "75", fills 0.75
    // of the circle with "75%" in the middle. A null gives an empty ring and "0%".
    ring->setProgress(number(percentage, 0) / 100.0, QColor(ready ? AccountingUi::kGreen : AccountingUi::kOrange),
                      numberText(percentage, QStringLiteral("0")) + QStringLiteral("%"));
    pl->addWidget(ring);
    auto *pcol = new QVBoxLayout();
    auto *readyText =
        AccountingUi::text(ready ? QStringLiteral("Ready for Year-End") : QStringLiteral("Not Ready"), 16, 700, progressInk);
    readyText->setObjectName(QStringLiteral("yearEndReady"));
    pcol->addWidget(readyText);
    // The counts are shown as sent and are not compared with the list below. When both are null
    // the line reads "0 of 4 checks complete".
    auto *count = AccountingUi::text(numberText(at(summary, "checks_complete"), QStringLiteral("0")) + QStringLiteral(" of ") +
                                         numberText(at(summary, "total_checks"), QStringLiteral("4")) + QStringLiteral(" checks complete"),
                                     13, 400, QColor(AccountingUi::kMuted));
    count->setObjectName(QStringLiteral("yearEndCount"));
    pcol->addWidget(count);
    if (!ready)
        pcol->addWidget(AccountingUi::text(QStringLiteral("Complete all checks before running year-end"), 12, 400, progressInk));
    pl->addLayout(pcol, 1);
    m_contentLayout->addWidget(pc);

    // Checklist.
    m_contentLayout->addWidget(AccountingUi::text(QStringLiteral("Year-End Checklist"), 18, 700));
    if (checklist.empty()) {
        auto *none = AccountingUi::text(QStringLiteral("No checklist data available"), 14, 400, QColor(AccountingUi::kMuted));
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("yearEndNoChecklist"));
        m_contentLayout->addWidget(none);
    }
    QPointer<YearEndPage> self(this);
    for (const Json &item : checklist) {
        const QString id = textOr(at(item, "id"), QString());
        const bool done = isTrue(at(item, "completed"));
        // The icon for an id that kChecks does not list. It is the same glyph as the done tick,
        // but is drawn smaller and in light grey at the right of the row.
        char16_t icon = 0xe86c;
        for (const auto &c : kChecks)
            if (id == QLatin1String(c.id))
                icon = c.icon;
        auto *row = new QWidget();
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        // An open check is an empty circle (radio_button_unchecked), a done one a tick in a circle.
        rl->addWidget(AccountingUi::icon(done ? 0xe86c : 0xe836, 24, QColor(done ? AccountingUi::kGreen : AccountingUi::kGrey)));
        auto *col = new QVBoxLayout();
        const QString title = textOr(at(item, "title"), QString());
        auto *t = AccountingUi::text(title, 14, 600, done ? KitColors::mutedText : QColor(0xFF212121));
        if (done) {
            QFont f = t->font();
            f.setStrikeOut(true);
            t->setFont(f);
        }
        col->addWidget(t);
        col->addWidget(AccountingUi::text(textOr(at(item, "description"), QString()), 12, 400, QColor(AccountingUi::kMuted)));
        rl->addLayout(col, 1);
        rl->addWidget(AccountingUi::icon(icon, 20, QColor(0xFFBDBDBD)));
        if (!done)
            rl->addWidget(AccountingUi::icon(0xe5cc, 18, QColor(AccountingUi::kGrey)));
        // Named as the card is made: its white background is drawn for that name.
        QWidget *card = AccountingUi::card(row, QStringLiteral("check_") + id);
        // Only an open check can be pressed, leading to the page where it can be met. A done one
        // has neither the arrow nor the press handler.
        if (!done) {
            // The id is copied into the handler, since the checklist item it came from is a local
            // that ends with this method.
            KitAccessibility::setPressable(card, [self, id] {
                if (self)
                    self->navigateToFix(id);
            });
            KitAccessibility::pressOnClick(card);
            card->setAccessibleName(title);
        }
        m_contentLayout->addWidget(card);
    }

    // Warning.
    QWidget *warn = tinted(QStringLiteral("yearEndWarning"), QStringLiteral("#FFF3E0"));
    const QColor warnInk = AccountingUi::readableOn(AccountingUi::kOrange, QStringLiteral("#FFF3E0"));
    auto *wl = new QHBoxLayout(warn);
    wl->addWidget(AccountingUi::icon(0xe002, 24, QColor(AccountingUi::kOrange)), 0, Qt::AlignTop);
    auto *wc = new QVBoxLayout();
    wc->addWidget(AccountingUi::text(QStringLiteral("Important"), 14, 700, warnInk));
    auto *wt = AccountingUi::text(QStringLiteral("Year-end processing is irreversible. Ensure all transactions are complete and verified "
                                                 "before proceeding."),
                                  13, 400, warnInk);
    wt->setWordWrap(true);
    wc->addWidget(wt);
    wl->addLayout(wc, 1);
    m_contentLayout->addWidget(warn);

    // Action.
    if (status == QLatin1String("closed")) {
        QWidget *closed = tinted(QStringLiteral("yearEndClosed"), QStringLiteral("#EEEEEE"));
        auto *cl = new QHBoxLayout(closed);
        cl->addWidget(AccountingUi::icon(0xe897, 22, QColor(0xFF757575)));
        cl->addWidget(AccountingUi::text(QStringLiteral("This financial year is already closed"), 14, 700, QColor(AccountingUi::kMuted)), 1);
        m_contentLayout->addWidget(closed);
    } else {
        const bool running = m_controller->isYearEndProcessing.get();
        KButtonOptions o;
        o.color = QColor(ready ? AccountingUi::kGreen : AccountingUi::kOrange);
        o.icon = ready ? 0xe037 : 0xe002;
        // While a close is running the button is built without a tap handler and reads
        // "Processing...". The change of isYearEndProcessing calls rebuild(), which brings the
        // working button back afterwards.
        if (!running)
            o.onTap = [self, ready] {
                if (!self)
                    return;
                if (ready)
                    fireAndForget(self->confirmYearEnd(), QStringLiteral("year end"));
                else
                    fireAndForget(self->showForceConfirm(), QStringLiteral("forced year end"));
            };
        const QString label = running ? QStringLiteral("Processing...")
                                      : ready ? QStringLiteral("Run Year-End") : QStringLiteral("Force Year-End (Not Recommended)");
        auto *button = new KButton(label, o);
        button->setObjectName(QStringLiteral("yearEndAction"));
        button->setAccessibleName(label);
        m_contentLayout->addWidget(button);
        if (!ready) {
            auto *hint = AccountingUi::text(QStringLiteral("Complete all checklist items or force year-end at your own risk"), 12, 400,
                                            QColor(AccountingUi::kMuted));
            hint->setAlignment(Qt::AlignCenter);
            m_contentLayout->addWidget(hint);
        }
    }
    // Takes up the spare height, so that a short page keeps its cards together at the top instead
    // of spreading them out.
    m_contentLayout->addStretch();
}
