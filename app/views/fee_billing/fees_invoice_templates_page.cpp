/*
 * Lists the invoice templates as cards and lets each be generated from, edited or deleted, with a
 * form and a wizard for making new ones. Each load or action is a coroutine that notes the session
 * and school it was sent for, then checks after the wait that the page still exists and that
 * nobody has switched. Replies are stored in the template and fee structure lists, and refresh()
 * then rebuilds the cards from those lists and a few flags. Card buttons carry their template's
 * id, which guards the actions against stale cards and lets keyboard focus survive a rebuild.
 */
#include "views/fee_billing/fees_invoice_templates_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_billing/billing_replies.h"
#include "core/async.h"
#include "core/console.h"
#include "routes/page_registry.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "services/app_navigation.h"
#include "utils/fee_billing/billing_notice.h"
#include "utils/fee_billing/billing_rules.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/fee_billing/billing_ui.h"
#include "views/fee_billing/invoice_template_form.h"
#include "widgets/style/app_style.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace fees_invoice_templates_page_detail {
// A constant at namespace scope, so the route is registered during static initialisation, before
// any navigation could ask for it.
const PageRegistry::Add page(QStringLiteral("/fees_invoice_templates"), [](const RouteCtx &) { return new FeesInvoiceTemplatesPage(); });

QLabel *chip(const QString &text, const QColor &background, const QColor &foreground) {
    auto *l = KitText::plainLabel(text);
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-size: 12px; font-weight: 600;")
                         .arg(background.name(), foreground.name()));
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // a pill, not stretched to the card's buttons
    return l;
}

// The object name goes on the value label, not on the returned widget, so a lookup by that name
// finds the text that varies from card to card.
QWidget *infoItem(char16_t icon, const QString &label, const QString &value, const QString &objectName) {
    auto *w = new QWidget();
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(MaterialIcons::label(icon, 18, BillingUi::kGrey));
    auto *c = new QVBoxLayout();
    c->setSpacing(0);
    c->addWidget(BillingUi::text(label, 11, BillingUi::kGrey));
    auto *v = BillingUi::text(value, 13, BillingUi::kDark, 600);
    v->setObjectName(objectName);
    c->addWidget(v);
    r->addLayout(c, 1);
    return w;
}

QWidget *statItem(const QString &label, const QString &value, const QString &objectName) {
    auto *w = new QWidget();
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(BillingUi::text(label, 11, BillingUi::kGrey));
    auto *v = BillingUi::text(value, 14, BillingUi::kBlue, 700);
    v->setObjectName(objectName);
    c->addWidget(v);
    return w;
}

// Tests for null, not for empty: an empty but non-null text still goes through formatDate.
QString dateOrNa(const QString &text) { return text.isNull() ? QStringLiteral("N/A") : BillingRules::formatDate(text); }

// The "templateId" property and the object name together identify a button. refresh() reads both
// from the focused button before the cards are destroyed, and refocus() searches the new cards for
// the same pair, so a card button built without either would lose the keyboard on every rebuild.
QToolButton *iconButton(char16_t icon, const QColor &colour, const QString &tip, const QString &objectName, const QString &templateName,
                        qint64 templateId) {
    auto *b = new QToolButton();
    b->setIcon(MaterialIcons::icon(icon, colour, 22));
    b->setToolTip(tip);
    b->setObjectName(objectName);
    b->setAccessibleName(tip + QStringLiteral(" ") + templateName);
    b->setProperty("templateId", templateId);
    b->setAutoRaise(true);
    // A tool button takes focus by Tab alone by default. With StrongFocus a click focuses it too,
    // so refresh() can find it and hand the focus on after a mouse press as well.
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace fees_invoice_templates_page_detail

// Builds the parts that stay for the page's life: the header with its two buttons, and the stack
// whose pages refresh() switches between. The first load is queued here rather than run, and a
// school change is subscribed to.
FeesInvoiceTemplatesPage::FeesInvoiceTemplatesPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feesInvoiceTemplatesPage"));
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    auto *head = new QHBoxLayout();
    auto *hc = new QVBoxLayout();
    hc->addWidget(BillingUi::text(QStringLiteral("Bulk Invoice Creation"), 22, BillingUi::kDark, 700));
    hc->addWidget(BillingUi::text(QStringLiteral("Create and manage templates for recurring or bulk invoice generation"), 14, KitColors::mutedText));
    head->addLayout(hc, 1);
    QPointer<FeesInvoiceTemplatesPage> self(this);
    KButtonOptions wo;
    wo.icon = MaterialIcons::byName(QStringLiteral("auto_awesome"));
    wo.onTap = [self] {
        if (self)
            fireAndForget(self->openBulkWizard(), QStringLiteral("Bulk invoice wizard"));
    };
    auto *wizard = new KButton(QStringLiteral("Bulk Invoice Wizard"), wo);
    wizard->setObjectName(QStringLiteral("templatesWizard"));
    wizard->setAccessibleName(QStringLiteral("Bulk Invoice Wizard"));
    head->addWidget(wizard, 0, Qt::AlignTop);
    KButtonOptions co;
    co.icon = MaterialIcons::add;
    co.onTap = [self] {
        if (self)
            self->showTemplateFormDialog();
    };
    auto *create = new KButton(QStringLiteral("Create Template"), co);
    create->setObjectName(QStringLiteral("templatesCreate"));
    create->setAccessibleName(QStringLiteral("Create Template"));
    head->addWidget(create, 0, Qt::AlignTop);
    col->addLayout(head);

    m_stack = new QStackedWidget();
    auto *loading = new QWidget();
    auto *lc = new QVBoxLayout(loading);
    lc->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    auto *empty = new QWidget();
    auto *ec = new QVBoxLayout(empty);
    ec->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("content_paste_off")), 64, QColor(0x9E, 0x9E, 0x9E)), 0, Qt::AlignCenter);
    auto *et = BillingUi::text(QStringLiteral("No templates created yet"), 16, BillingUi::kDark, 700);
    et->setAlignment(Qt::AlignCenter);
    ec->addWidget(et);
    auto *el = BillingUi::text(QStringLiteral("Create a template to automate invoice generation"), 13, BillingUi::kGrey);
    el->setAlignment(Qt::AlignCenter);
    ec->addWidget(el);
    auto *cards = new QWidget();
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    // The order of these four additions is a contract: refresh() and isShowingEmpty() select by
    // number, 0 for the spinner, 1 for no templates, 2 for the cards and 3 for the failed load.
    // Inserting a page in between shifts the numbers there.
    m_stack->addWidget(loading);
    m_stack->addWidget(BillingUi::card(empty));
    m_stack->addWidget(cards);
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Could not load the invoice templates. Check your connection and try again."),
                                          {.objectName = QStringLiteral("templatesLoadFailed"),
                                           .retryName = QStringLiteral("templatesRetry"),
                                           .onRetry = [self] {
                                               if (self)
                                                   fireAndForget(self->loadData(), QStringLiteral("Invoice templates"));
                                           },
                                           .icon = true}));
    m_stack->setCurrentIndex(0); // the spinner until the templates are read
    col->addWidget(m_stack);
    col->addStretch(1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    l->addWidget(new CustomAppBar(QStringLiteral("Invoice Templates"), o, this));
    // A zero timer fires from the event loop, so the load begins after the constructor has
    // returned and the widget is complete. With this page as its context, the timer is dropped if
    // the page is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadData(), QStringLiteral("Invoice templates"));
    });
    // Another school entered with the page open: its templates are read (the last school's go).
    ChannelController::onSchoolEntered(this, [self] {
        if (!self)
            return;
        // Dropped before the new load starts: if that load then fails, there is no earlier list
        // left that refresh() would go on showing.
        self->forgetForeignLists();
        fireAndForget(self->loadData(), QStringLiteral("Invoice templates"));
    });
}

// Reads templates and fee structures together behind the spinner. While m_loading is set, the
// refresh() calls inside loadTemplates() leave the spinner up, so the cards appear once, after
// both replies.
QCoro::Task<> FeesInvoiceTemplatesPage::loadData() {
    QPointer alive(this);
    m_loading = true;
    refresh();
    // A QCoro task runs as soon as it is called, so both requests are out before the first
    // co_await. Awaiting each call directly would send the second after the first had answered.
    auto templates = loadTemplates();
    auto structures = loadFeeStructures();
    const QString first = co_await std::move(templates);
    const QString second = co_await std::move(structures);
    if (!alive)
        co_return;
    // One notice at most: when both loads fail, the templates' reason is shown and the other is
    // left out.
    const QString failure = !first.isEmpty() ? first : second;
    if (!failure.isEmpty())
        BillingNotice::show(QStringLiteral("Error loading data: ") + failure, true);
    m_loading = false;
    refresh();
}

// Returns the text of a failure still to be shown, or an empty string when there is nothing to
// say. It updates the list, the flags and the cards itself, so callers that want a quiet reload
// can start it and ignore the result.
QCoro::Task<QString> FeesInvoiceTemplatesPage::loadTemplates() {
    QPointer alive(this);
    // Numbers the loads so that the newest one wins whatever order the replies come in. If load 1
    // is still out when a delete starts load 2, the reply to 1 finds 1 != 2 and is dropped, and
    // cannot bring the deleted template back.
    const quint64 asked = ++m_templatesAsked;
    const SentFor sentFor = SentFor::now();
    try {
        const Json list = co_await services::FeesService::instance().getInvoiceTemplates();
        if (!alive || asked != m_templatesAsked)
            co_return QString(); // closed, or a newer load is out: its reply decides
        if (!sentFor.stillHere()) {
            // Signed out or another school chosen meanwhile: not listed here, where Generate Now
            // would send the last school's template under this one. Retry reads this school's.
            forgetForeignLists();
            // With no list held, the page with Retry is shown instead of the claim that there are
            // no templates. A list that survived the call above belongs to the present school and
            // stays up.
            m_templatesFailed = !m_templatesRead;
            refresh();
            co_return QString();
        }
        const QList<InvoiceTemplate> read = BillingReplies::records<InvoiceTemplate>(list);
        Console::line(QStringLiteral("Invoice templates loaded: %1").arg(read.size()));
        m_templates = read;
        m_templatesFor = sentFor;
        m_templatesRead = true;
        m_templatesFailed = false;
        refresh();
        co_return QString();
    } catch (const std::exception &e) {
        // A refusal the gateway has already shown comes back as an empty text, so loadData() does
        // not announce it again. The failed flag below is set either way.
        const QString failure = FeesException::refusalShownOf(e) ? QString() : FeesException::shownText(e);
        if (alive && asked == m_templatesAsked) {
            // m_templatesRead is left as it was, and refresh() shows the failed page only when
            // both say so. A reload that fails therefore keeps the cards of the last good read.
            m_templatesFailed = true;
            refresh();
        }
        co_return failure;
    }
}

// Same return convention as loadTemplates(), but no refresh(), since the cards show only a
// template's own count of structures. A failure leaves the held list and its flag untouched.
QCoro::Task<QString> FeesInvoiceTemplatesPage::loadFeeStructures() {
    QPointer alive(this);
    const SentFor sentFor = SentFor::now();
    try {
        const Json list = co_await services::FeesService::instance().getFeeStructures();
        if (!alive || !sentFor.stillHere())
            co_return QString(); // not this school's: the template form reads them itself
        const QList<FeeStructure> read = BillingReplies::records<FeeStructure>(list);
        Console::line(QStringLiteral("Fee structures loaded: %1").arg(read.size()));
        m_structures = read;
        m_structuresFor = sentFor;
        // Kept apart from the list being empty: a school may really have no fee structures, and
        // showTemplateFormDialog() must tell that from a list that was not read.
        m_structuresRead = true;
        co_return QString();
    } catch (const std::exception &e) {
        co_return FeesException::refusalShownOf(e) ? QString() : FeesException::shownText(e);
    }
}

// Drops whichever lists were read for another session or school. The result speaks of the
// templates alone: true means they were dropped and refresh() has already run, so the caller need
// not call it. Dropped fee structures are not reported, as no card depends on them.
bool FeesInvoiceTemplatesPage::forgetForeignLists() {
    if (m_structuresRead && !m_structuresFor.stillHere()) {
        m_structures.clear();
        m_structuresRead = false;
        m_structuresFor = SentFor{};
    }
    if (!m_templatesRead || m_templatesFor.stillHere())
        return false;
    m_templates.clear();
    m_templatesRead = false;
    // Marked as failed so that refresh() picks the page with Retry. With the flag clear, the
    // emptied list would be shown as a school that has no templates.
    m_templatesFailed = true;
    m_templatesFor = SentFor{};
    refresh();
    return true;
}

// The guard in front of each action on a template. It clears foreign lists first, so an id matches
// only within the present school's list; a card or dialog left from before a switch finds nothing
// and its action stops.
bool FeesInvoiceTemplatesPage::holdsHere(qint64 templateId) {
    forgetForeignLists();
    return std::any_of(m_templates.cbegin(), m_templates.cend(), [templateId](const InvoiceTemplate &t) { return t.templateId == templateId; });
}

// Returns null, with no form opened, when the template to edit is no longer in the list; callers
// must allow for that. Without a template the form opens for a new one.
InvoiceTemplateForm *FeesInvoiceTemplatesPage::showTemplateFormDialog(std::optional<InvoiceTemplate> invoiceTemplate) {
    // Another school's template is not edited under this one, nor its fee structures offered.
    if (invoiceTemplate && !holdsHere(invoiceTemplate->templateId))
        return nullptr;
    // Needed for the create case, where the check above is skipped and holdsHere() has not cleared
    // the lists.
    forgetForeignLists();
    QPointer<FeesInvoiceTemplatesPage> self(this);
    InvoiceTemplateForm *form = InvoiceTemplateForm::show(std::move(invoiceTemplate), m_structures, [self] {
        if (self)
            fireAndForget(self->loadTemplates(), QStringLiteral("Invoice templates"));
    });
    // An empty list there would read as a school without fee structures.
    if (!m_structuresRead)
        form->setStructuresUnread([self](const QList<FeeStructure> &read) {
            if (self) {
                // The list the form read for itself is kept, with the school it belongs to, so the
                // next form opens with it filled in.
                self->m_structures = read;
                self->m_structuresFor = SentFor::now();
                self->m_structuresRead = true;
            }
        });
    return form;
}

// Asks first, then runs one generation at a time for the whole page. A null failure text stands
// for success throughout; an unknown outcome is worded as still running and is followed by a
// reload.
QCoro::Task<> FeesInvoiceTemplatesPage::generateFromTemplate(qint64 templateId) {
    QPointer alive(this);
    if (!holdsHere(templateId))
        co_return;
    const bool go = co_await BillingUi::confirm(QStringLiteral("Generate Invoices"),
                                                QStringLiteral("This will generate invoices for all learners matching this template criteria. Continue?"),
                                                QStringLiteral("CANCEL"), QStringLiteral("GENERATE"), BillingUi::kBlue);
    // Everything is checked again because the dialog may stay open for long: the page can close,
    // another card's run can start, the school can change or a reload can drop the template.
    if (!alive || !go || m_generating || !holdsHere(templateId))
        co_return;
    // Its card loses its buttons while the run is out: the keyboard comes back to Generate Now after.
    int card = 0;
    while (card < m_templates.size() && m_templates[card].templateId != templateId)
        ++card;
    // Set before refresh(), which would otherwise record the focus itself. refocus() leaves it in
    // place while m_generating is set, so it is used by the first rebuild after the run that shows
    // cards.
    m_refocus = FocusPlace{templateId, QStringLiteral("templateGenerate"), card};
    m_generating = true;
    refresh();
    QString failure;
    bool unknown = false;
    bool shown = false; // a reason the gateway has shown is not said a second time
    Json reply;
    const SentFor sentFor = SentFor::now();
    try {
        reply = co_await services::FeesService::instance().generateFromTemplate(templateId);
    } catch (const std::exception &e) {
        // No reply in time is no failure: pressing "Generate Now" again would invoice twice.
        unknown = FeesException::outcomeUnknownOf(e);
        failure = unknown ? GatewayReply::stillRunningText(QStringLiteral("invoice generation"))
                          : QStringLiteral("Error generating invoices: ") + FeesException::shownText(e);
        shown = FeesException::refusalShownOf(e);
    }
    // Built on the failure path as well, but used only when failure is null. A reply with
    // invoices_created of 12 reads "Successfully generated 12 invoices".
    const QString done = QStringLiteral("Successfully generated ") + QString::number(TypeUtil::toInt(TypeUtil::field(reply, "invoices_created"))) +
                         QStringLiteral(" invoices");
    if (!alive || !sentFor.stillHere()) {
        // Left while the run was out: what became of it is still said (a refusal passed for done),
        // but not to another session, nor under another school.
        if (sentFor.stillHere() && !shown)
            BillingNotice::show(failure.isNull() ? done : failure, !failure.isNull());
        if (alive) {
            // Cleared before the lists are dropped, because forgetForeignLists() may rebuild the
            // page itself. refresh() is called here only when it did not, so the buttons come back
            // either way.
            m_generating = false;
            if (!forgetForeignLists())
                refresh();
        }
        co_return;
    }
    m_generating = false;
    if (failure.isNull()) {
        BillingNotice::show(done, false);
        fireAndForget(loadTemplates(), QStringLiteral("Invoice templates"));
    } else {
        if (!shown)
            BillingNotice::show(failure, true);
        // The run may have gone through: the cards read again show its "Last Generated" and totals.
        if (unknown)
            fireAndForget(loadTemplates(), QStringLiteral("Invoice templates"));
    }
    // Brings the buttons back at once instead of waiting for the reload started above. When that
    // reply arrives the cards are rebuilt again, and the focus is carried over from the button it
    // was just put on.
    refresh();
}

// Reloads through loadTemplates() and not loadData(), so the existing cards stay visible without a
// spinner.
QCoro::Task<> FeesInvoiceTemplatesPage::openBulkWizard() {
    QPointer alive(this);
    co_await AppNavigation::toNamed(QStringLiteral("/fees_bulk_invoice_wizard"));
    if (!alive)
        co_return;
    // A template saved by the wizard was missing from the list, inviting the same template again.
    co_await loadTemplates();
}

QCoro::Task<> FeesInvoiceTemplatesPage::deleteTemplate(qint64 templateId) {
    QPointer alive(this);
    if (m_deleting.contains(templateId) || !holdsHere(templateId))
        co_return; // its delete is still out, or the template is not this school's
    const bool go = co_await BillingUi::confirm(QStringLiteral("Delete Template"),
                                                QStringLiteral("Are you sure you want to delete this template? This action cannot be undone."),
                                                QStringLiteral("CANCEL"), QStringLiteral("DELETE"), BillingUi::kRed);
    if (!alive || !go || !holdsHere(templateId))
        co_return;
    // The check at the top came before the dialog, so two dialogs for one template could both be
    // confirmed. Claiming the id here lets the first through and stops the second. The result is
    // held in a local until the coroutine ends.
    const auto deleting = m_deleting.start(templateId);
    if (!deleting)
        co_return;
    QString failure;
    bool unknown = false, shown = false;
    const SentFor sentFor = SentFor::now();
    try {
        co_await services::FeesService::instance().deleteInvoiceTemplate(templateId);
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e);
        unknown = FeesException::outcomeUnknownOf(e);
        shown = FeesException::refusalShownOf(e);
    }
    // Left while the delete was out: what became of it is still said, to the user and school it was
    // for only; the list held then is the last school's.
    if (!sentFor.stillHere()) {
        if (alive)
            forgetForeignLists();
        co_return;
    }
    // The notices do not depend on the page being open, only the reloads do: a user who left the
    // page but not the school still learns how the delete ended.
    if (failure.isNull()) {
        BillingNotice::show(QStringLiteral("Template deleted successfully"), false);
        if (alive)
            fireAndForget(loadTemplates(), QStringLiteral("Invoice templates"));
    } else if (unknown) {
        // The template may be gone: the list read again shows whether it is.
        BillingNotice::show(GatewayReply::stillRunningText(QStringLiteral("deleting the template")), true);
        if (alive)
            fireAndForget(loadTemplates(), QStringLiteral("Invoice templates"));
    } else if (!shown) { // a reason the gateway has shown is not said a second time
        BillingNotice::show(QStringLiteral("Error deleting template: ") + failure, true);
    }
}

// Reads the cards from the layout, in the order refresh() added them. A position here is thus the
// template's position in m_templates, which generateFromTemplate() relies on when it stores a card
// number.
QList<QWidget *> FeesInvoiceTemplatesPage::cards() const {
    QList<QWidget *> out;
    for (int i = 0; i < m_cards->count(); ++i)
        if (QWidget *w = m_cards->itemAt(i)->widget())
            out << w;
    return out;
}

bool FeesInvoiceTemplatesPage::isShowingEmpty() const { return m_stack->currentIndex() == 1; }

// Chooses the page from the flags, in order: loading, then failed with no list, then the cards or
// the empty notice. The first two return early and leave the old cards and any stored focus place
// alone, so every change to the lists or flags must be followed by a call here.
void FeesInvoiceTemplatesPage::refresh() {
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_templatesFailed && !m_templatesRead) {
        // Not "No templates created yet": the school's templates would be created a second time.
        m_stack->setCurrentIndex(3);
        return;
    }
    // The cards are built anew: the button the keyboard is on goes with its card.
    QWidget *focused = window()->focusWidget();
    // A place already stored wins, since it was set on purpose before the buttons went. Focus
    // outside the stack, or on something without a template id, is left where it is.
    if (!m_refocus && focused && m_stack->isAncestorOf(focused) && focused->property("templateId").isValid()) {
        const QList<QWidget *> shown = cards();
        int card = 0;
        while (card < shown.size() && !shown[card]->isAncestorOf(focused))
            ++card;
        m_refocus = FocusPlace{focused->property("templateId").toLongLong(), focused->objectName(), card};
    }
    // Must come after the focus has been recorded, as the focused button is removed along with its
    // card.
    LayoutReset::clear(m_cards);
    for (const InvoiceTemplate &t : m_templates)
        m_cards->addWidget(buildTemplateCard(t));
    m_stack->setCurrentIndex(m_templates.isEmpty() ? 1 : 2);
    refocus();
}

// Puts the keyboard back after a rebuild, trying in turn the same button of the same template, the
// same button of the card at the old position, and the Create button.
void FeesInvoiceTemplatesPage::refocus() {
    if (!m_refocus || m_generating)
        return; // while a run is out the cards have no buttons
    // Taken out and cleared in one step, so a later rebuild does not pull the focus back to an old
    // place.
    const FocusPlace place = *std::exchange(m_refocus, std::nullopt);
    const QList<QWidget *> shown = cards();
    QWidget *target = nullptr;
    for (QWidget *card : shown)
        for (QWidget *b : card->findChildren<QWidget *>(place.button))
            if (b->property("templateId").toLongLong() == place.templateId)
                target = b;
    // Its template is gone (deleted): the same button of the card now in its place, else Create.
    if (!target && !shown.isEmpty())
        target = shown[std::min<qsizetype>(place.card, shown.size() - 1)]->findChild<QWidget *>(place.button);
    if (!target)
        target = findChild<QWidget *>(QStringLiteral("templatesCreate"));
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

// Builds one card from a template's values. Nothing on it is updated later: a change shows when
// refresh() builds the cards again.
QWidget *FeesInvoiceTemplatesPage::buildTemplateCard(const InvoiceTemplate &t) {
    using namespace fees_invoice_templates_page_detail;
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    auto *top = new QHBoxLayout();
    auto *titleCol = new QVBoxLayout();
    auto *titleRow = new QHBoxLayout();
    const QString name = t.name.isNull() ? QStringLiteral("Unnamed Template") : t.name;
    auto *title = BillingUi::text(name, 16, BillingUi::kDark, 700);
    title->setObjectName(QStringLiteral("templateTitle"));
    titleRow->addWidget(title);
    if (t.isRecurring) {
        auto *c = chip(BillingRules::frequencyLabel(t.recurrenceFrequency), QColor(0xE3, 0xF2, 0xFD), QColor(0x15, 0x65, 0xC0));
        c->setObjectName(QStringLiteral("templateFrequencyChip"));
        titleRow->addWidget(c);
    }
    if (t.isDueForGeneration()) {
        auto *c = chip(QStringLiteral("Due"), QColor(0xFF, 0xF3, 0xE0), BillingUi::kOrange);
        c->setObjectName(QStringLiteral("templateDueChip"));
        titleRow->addWidget(c);
    }
    if (!t.isActive) {
        auto *c = chip(QStringLiteral("Inactive"), QColor(0xEE, 0xEE, 0xEE), BillingUi::kGrey);
        c->setObjectName(QStringLiteral("templateInactiveChip"));
        titleRow->addWidget(c);
    }
    titleRow->addStretch(1);
    titleCol->addLayout(titleRow);
    if (!t.description.isEmpty())
        titleCol->addWidget(BillingUi::text(t.description, 13, BillingUi::kGrey));
    top->addLayout(titleCol, 1);
    // The flag belongs to the page, so during a run every card swaps its buttons for a spinner,
    // not just the one being generated.
    if (m_generating) {
        top->addWidget(new LoadingIndicator(20), 0, Qt::AlignTop);
    } else {
        QPointer<FeesInvoiceTemplatesPage> self(this);
        const qint64 id = t.templateId;
        auto *generate = iconButton(MaterialIcons::byName(QStringLiteral("play_arrow")), BillingUi::kBlue, QStringLiteral("Generate Now"),
                                    QStringLiteral("templateGenerate"), name, id);
        auto *edit = iconButton(MaterialIcons::edit, BillingUi::kBlue, QStringLiteral("Edit"), QStringLiteral("templateEdit"), name, id);
        auto *remove = iconButton(MaterialIcons::deleteIcon, BillingUi::kRed, QStringLiteral("Delete"), QStringLiteral("templateDelete"), name, id);
        connect(generate, &QToolButton::clicked, this, [self, id] {
            if (self)
                fireAndForget(self->generateFromTemplate(id), QStringLiteral("Generate from template"));
        });
        // Captures a copy of the template, because t refers into m_templates, whose contents a
        // reload replaces. The form gets the values the card was built from, while
        // showTemplateFormDialog() checks that the id is still listed.
        connect(edit, &QToolButton::clicked, this, [self, t] {
            if (self)
                self->showTemplateFormDialog(t);
        });
        connect(remove, &QToolButton::clicked, this, [self, id] {
            if (self)
                fireAndForget(self->deleteTemplate(id), QStringLiteral("Delete template"));
        });
        top->addWidget(generate, 0, Qt::AlignTop);
        top->addWidget(edit, 0, Qt::AlignTop);
        top->addWidget(remove, 0, Qt::AlignTop);
    }
    col->addLayout(top);
    col->addWidget(BillingUi::divider());
    auto *info = new QHBoxLayout();
    // The ids are optional: a template without them counts as "0 selected", the same as an empty
    // list.
    info->addWidget(infoItem(MaterialIcons::byName(QStringLiteral("category")), QStringLiteral("Fee Structures"),
                             QString::number(t.feeStructureIds ? t.feeStructureIds->size() : 0) + QStringLiteral(" selected"),
                             QStringLiteral("templateStructures")),
                    1);
    info->addWidget(infoItem(MaterialIcons::byName(QStringLiteral("people")), QStringLiteral("Target Learners"), t.targetDescription(),
                             QStringLiteral("templateTarget")),
                    1);
    info->addWidget(infoItem(MaterialIcons::byName(QStringLiteral("calendar_today")), QStringLiteral("Payment Terms"),
                             QString::number(t.paymentTermsDays) + QStringLiteral(" days"), QStringLiteral("templateTerms")),
                    1);
    info->addWidget(infoItem(MaterialIcons::byName(QStringLiteral("email")), QStringLiteral("Auto Email"),
                             t.autoEmail ? QStringLiteral("Yes") : QStringLiteral("No"), QStringLiteral("templateAutoEmail")),
                    1);
    col->addLayout(info);
    // A template that has not been generated has no totals to show, so the whole row is left out,
    // including any next date.
    if (!t.lastGeneratedAt.isNull()) {
        col->addWidget(BillingUi::divider());
        auto *stats = new QHBoxLayout();
        stats->addWidget(statItem(QStringLiteral("Last Generated"), dateOrNa(t.lastGeneratedAt), QStringLiteral("templateLastGenerated")), 1);
        stats->addWidget(statItem(QStringLiteral("Total Invoices"), QString::number(t.totalInvoicesGenerated), QStringLiteral("templateTotalInvoices")), 1);
        stats->addWidget(statItem(QStringLiteral("Total Amount"), QStringLiteral("R ") + BillingRules::formatAmount(t.totalAmountGenerated),
                                  QStringLiteral("templateTotalAmount")),
                         1);
        if (!t.nextGenerationDate.isNull())
            stats->addWidget(statItem(QStringLiteral("Next Generation"), dateOrNa(t.nextGenerationDate), QStringLiteral("templateNextGeneration")), 1);
        col->addLayout(stats);
    }
    auto *card = BillingUi::card(w);
    card->setObjectName(QStringLiteral("templateCard"));
    return card;
}
