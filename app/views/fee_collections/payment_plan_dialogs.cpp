/*
 * Lays out two modal bodies: one shows a plan once and keeps no reference to it, the other
 * collects the choices for a new plan. In the second, the invoice, instalment and frequency
 * controls write into a CreatePlanForm, its changed signal calls render, and render puts the
 * form's state back on screen. The notes stay outside that loop and are read from their field at
 * submit. Submitting is a coroutine that checks a guarded pointer after its wait, because the
 * dialog may be gone by then. On success the modal closes first and the caller's callback runs
 * after it.
 */
#include "views/fee_collections/payment_plan_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/fee_collections/payment_plans_controller.h"
#include "core/async.h"
#include "utils/fee_collections/collection_labels.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/collections_ui.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/unsaved_input.h"

namespace payment_plan_dialogs_detail {
const QColor kMuted(0xFF757575);

QString money(Money m) { return MoneyFormat{.space = false, .grouping = false}.format(m); }

// The card is returned without a parent, so the layout that receives it takes it over. One status
// label supplies the text and the colour for both the side bar and the badge, which keeps the two
// in agreement.
QWidget *installmentCard(const PaymentPlanInstallment &i) {
    const CollectionLabels::Label status = CollectionLabels::installmentStatus(i.status);
    auto *w = new QFrame;
    w->setObjectName(QStringLiteral("installmentCard"));
    // The rule names the card by its object name because QLabel derives from QFrame: a bare QFrame
    // selector would also paint the labels inside the card.
    w->setStyleSheet(QStringLiteral("QFrame#installmentCard { background: #FAFAFA; border-radius: 6px; }"));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(8, 6, 10, 6);
    auto *bar = new QWidget;
    bar->setFixedSize(4, 40);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(CollectionsUi::color(status.argb).name()));
    l->addWidget(bar);
    auto *mid = new QVBoxLayout;
    mid->addWidget(AccountingUi::text(QStringLiteral("Installment #") + QString::number(i.installmentNumber), 14, 700));
    // Only an empty due date reads "N/A"; other text goes to dateOrText.
    const QString due = i.dueDate.isEmpty() ? QStringLiteral("N/A") : CollectionLabels::dateOrText(i.dueDate, QStringLiteral("MMM dd, yyyy"));
    mid->addWidget(AccountingUi::text(QStringLiteral("Due: ") + due, 12, 400, KitColors::mutedText)); // on the card's grey
    // The stretch gives this column the spare width, which pushes the amount and the badge to the
    // card's right edge.
    l->addLayout(mid, 1);
    auto *right = new QVBoxLayout;
    QLabel *amount = AccountingUi::text(money(i.amount), 14, 700);
    amount->setAlignment(Qt::AlignRight);
    right->addWidget(amount);
    right->addWidget(CollectionsUi::badge(status.text, status.argb, true, 8), 0, Qt::AlignRight);
    l->addLayout(right);
    return w;
}

QPushButton *button(const QString &label, const QString &name) {
    auto *b = new QPushButton(label);
    b->setObjectName(name);
    b->setAccessibleName(label);
    return b;
}
} // namespace payment_plan_dialogs_detail

// The plan is read only while the constructor runs, so the caller may drop it afterwards; later
// changes to it do not show here.
PaymentPlanDetailsDialog::PaymentPlanDetailsDialog(const PaymentPlan &plan, QWidget *parent) : QWidget(parent) {
    using namespace payment_plan_dialogs_detail;
    setObjectName(QStringLiteral("paymentPlanDetailsDialog"));
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(2);
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Status"), CollectionLabels::planStatus(plan.status).text, 120));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Frequency"), CollectionLabels::frequency(plan.frequency), 120));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Total Amount"), money(plan.totalAmount), 120));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Amount Paid"), money(plan.amountPaid), 120));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Balance"), money(plan.balanceRemaining), 120));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Installments"), QString::number(plan.numberOfInstallments), 120));
    if (!plan.notes.isEmpty())
        bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Notes"), plan.notes, 120));
    // The list can be missing as well as empty, and both leave out the heading. The count row
    // above comes from numberOfInstallments, so it still shows a number when there are no cards
    // under it.
    if (plan.installments && !plan.installments->isEmpty()) {
        bl->addSpacing(10);
        QLabel *h = AccountingUi::text(QStringLiteral("Installments"), 15, 700);
        h->setObjectName(QStringLiteral("installmentsHeading"));
        bl->addWidget(h);
        for (const PaymentPlanInstallment &i : *plan.installments)
            bl->addWidget(installmentCard(i));
    }
    // Takes up the leftover height, so that a short plan keeps its rows together at the top
    // instead of spreading them over the scroll area.
    bl->addStretch();
    QWidget *scroll = CollectionsUi::dialogScroll(body, 520);
    // The details hold only text, so Tab would pass the list by and only the mouse could scroll it:
    // it takes the focus itself and scrolls with the arrow and page keys.
    scroll->setObjectName(QStringLiteral("planDetailsScroll"));
    scroll->setProperty("kitScrollFocus", true);
    scroll->setFocusPolicy(Qt::StrongFocus);
    scroll->setAccessibleName(QStringLiteral("Plan details"));
    QPushButton *close = button(QStringLiteral("Close"), QStringLiteral("planDetailsClose"));
    QWidget *content = AccountingUi::dialog(AccountingUi::text(QStringLiteral("Payment Plan #") + QString::number(plan.planId), 18, 700),
                                            scroll, {close}, 480);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    connect(close, &QPushButton::clicked, this, [this] { KitModal::close(this); });
}

// The order matters here: the form comes first because the slider and its label read their
// starting values from it, and the stack and buttons must exist before the first render, which
// uses them all. Loading the invoices comes last.
CreatePaymentPlanDialog::CreatePaymentPlanDialog(std::function<void()> onCreated, QWidget *parent)
    : QWidget(parent), m_onCreated(std::move(onCreated)) {
    using namespace payment_plan_dialogs_detail;
    setObjectName(QStringLiteral("createPaymentPlanDialog"));
    // A child of the dialog, so it is destroyed with it and needs no deletion of its own.
    m_form = new CreatePlanForm(this);
    // Callbacks kept by other objects capture this pointer instead of a bare one: it turns null
    // once the dialog is destroyed, and they then do nothing.
    QPointer<CreatePaymentPlanDialog> self(this);

    auto *form = new QWidget;
    auto *fl = new QVBoxLayout(form);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(8);
    fl->addWidget(AccountingUi::text(QStringLiteral("Select Invoice"), 14, 700));
    m_invoices = new QComboBox;
    m_invoices->setObjectName(QStringLiteral("planInvoicePicker"));
    m_invoices->setAccessibleName(QStringLiteral("Select Invoice"));
    fl->addWidget(m_invoices);
    fl->addWidget(AccountingUi::text(QStringLiteral("Number of Installments"), 14, 700));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("planInstallments"));
    m_slider->setAccessibleName(QStringLiteral("Number of Installments"));
    m_slider->setRange(CreatePlanForm::kMinInstallments, CreatePlanForm::kMaxInstallments);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected further down, so the starting value is not written back
    // into the form as if the user had chosen it.
    m_slider->setValue(m_form->installments());
    // The number chosen stands beside the slider: a tool tip alone showed it only under the mouse.
    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(m_slider, 1);
    m_sliderValue = AccountingUi::text(QString::number(m_form->installments()), 14, 700);
    m_sliderValue->setObjectName(QStringLiteral("planInstallmentsValue"));
    // Room for two digits plus 4 pixels is reserved, so the slider does not change its length when
    // the number goes from 9 to 10.
    m_sliderValue->setMinimumWidth(m_sliderValue->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 4);
    m_sliderValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(m_sliderValue);
    fl->addLayout(sliderRow);
    m_preview = AccountingUi::text(QString(), 13, 400, kMuted);
    m_preview->setObjectName(QStringLiteral("planPreview"));
    fl->addWidget(m_preview);
    fl->addWidget(AccountingUi::text(QStringLiteral("Frequency"), 14, 700));
    m_frequency = new CollectionsUi::ChipRow({{QStringLiteral("weekly"), QStringLiteral("Weekly")},
                                              {QStringLiteral("biweekly"), QStringLiteral("Bi-weekly")},
                                              {QStringLiteral("monthly"), QStringLiteral("Monthly")}},
                                             QStringLiteral("planFrequency_"));
    m_frequency->onChoose = [self](const QString &key) {
        if (self)
            self->m_form->setFrequency(key);
    };
    fl->addWidget(m_frequency);
    fl->addWidget(AccountingUi::text(QStringLiteral("Notes (optional)"), 14, 700));
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("planNotes"));
    m_notes->setAccessibleName(QStringLiteral("Notes (optional)"));
    m_notes->setPlaceholderText(QStringLiteral("Add notes about this payment plan..."));
    m_notes->setTabChangesFocus(true);
    // Three text lines plus 16 pixels for the frame and margins: with a line spacing of 17 the
    // field is 67 pixels high.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 16);
    fl->addWidget(m_notes);

    // The page order is fixed by render, which selects by number: 0 is the spinner, 1 the form, 2
    // the failure with its retry button. A page added in between would shift them.
    m_stack = new QStackedWidget;
    m_stack->addWidget(AccountingUi::busy());
    m_stack->addWidget(form);
    // The invoices could not be read: an empty drop-down would read as nothing owed.
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Failed to load outstanding invoices"),
                                          {.objectName = QStringLiteral("planInvoicesFailed"),
                                           .retryName = QStringLiteral("planInvoicesRetry"),
                                           .onRetry = [self] {
                                               if (self)
                                                   fireAndForget(self->m_form->loadOutstandingInvoices(), QStringLiteral("plan invoices"));
                                           },
                                           .icon = true}));
    // The form's height is claimed from the start, so the dialog does not begin small around the
    // spinner and jump when the form appears.
    m_stack->setMinimumHeight(form->sizeHint().height());
    m_cancel = button(QStringLiteral("Cancel"), QStringLiteral("planCancel"));
    m_create = button(QStringLiteral("Create Plan"), QStringLiteral("planCreate"));
    m_create->setDefault(true);
    QWidget *content = AccountingUi::dialog(AccountingUi::text(QStringLiteral("Create Payment Plan"), 18, 700), m_stack,
                                            {m_cancel, m_create}, 480);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);

    // The picker's index is also the invoice's index in the form, because render adds the entries
    // in the form's own order. Sorting or filtering the picker would break that link.
    connect(m_invoices, &QComboBox::currentIndexChanged, this, [self](int i) {
        if (self)
            self->m_form->selectInvoice(i);
    });
    connect(m_slider, &QSlider::valueChanged, this, [self](int v) {
        if (self)
            self->m_form->setInstallments(v);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { KitModal::close(this); });
    connect(m_create, &QPushButton::clicked, this, [this] { fireAndForget(createPlan(), QStringLiteral("create payment plan")); });
    // Connected before loading begins, so that no change the load reports is missed.
    connect(m_form, &Notifier::changed, this, &CreatePaymentPlanDialog::render);
    // Called once by hand because the preview, the chosen frequency and the visible page are set
    // nowhere else.
    render();
    // Escape or a click outside asks before a picked invoice or typed notes go.
    UnsavedInput::watchFields(this, {m_invoices, m_notes}, [self] { return !self || self->m_form->isSubmitting(); });
    fireAndForget(m_form->loadOutstandingInvoices(), QStringLiteral("plan invoices"));
}

// Redraws everything from the form and may run any number of times. It cannot set off a loop: the
// slider's value is not written here, and the picker's signals are blocked while it is refilled.
void CreatePaymentPlanDialog::render() {
    // Loading is asked first, so a retry shows the spinner even if the earlier failure is still
    // flagged.
    const int shown = m_form->invoicesLoading() ? 0 : m_form->invoicesFailed() ? 2 : 1;
    // Must be worked out before the page is switched on the next line; afterwards the current page
    // would already be the form and this would be false each time.
    const bool formAppears = shown == 1 && m_stack->currentIndex() != 1;
    m_stack->setCurrentIndex(shown);
    // The dialog opens on its spinner, where only Cancel can take the focus: once the invoices are
    // read, the focus goes to the first field unless the user moved it to a button of their own.
    if (formAppears) {
        // A focused widget that is no longer visible, such as the retry button on the page just
        // replaced, counts as no choice of the user's, so the picker takes over from it.
        QWidget *focused = focusWidget();
        if (!focused || focused == m_cancel || !focused->isVisible())
            m_invoices->setFocus(Qt::OtherFocusReason);
    }
    const int n = int(m_form->invoices().size());
    // The count shown starts at -1, so a first answer with 0 invoices is also taken up. Renders
    // caused by the slider or the frequency find the same count and leave the user's pick alone.
    if (!m_form->invoicesLoading() && n != m_shownInvoices) {
        m_shownInvoices = n;
        // Adding the first entry to an empty combo box makes it current. Unblocked, that would
        // select the first invoice in the form without the user choosing it.
        const QSignalBlocker block(m_invoices);
        m_invoices->clear();
        for (const FeeInvoice &i : m_form->invoices())
            m_invoices->addItem(CreatePlanForm::invoiceEntry(i));
        m_invoices->setCurrentIndex(-1); // no invoice until the user picks one
    }
    m_preview->setText(m_form->previewLine());
    m_slider->setToolTip(QString::number(m_form->installments()));
    m_sliderValue->setText(QString::number(m_form->installments()));
    m_frequency->setSelected(m_form->frequency());
    const bool submitting = m_form->isSubmitting();
    KitModal::setBusy(this, submitting);
    // Off while the plan goes out: pressed from the keyboard, the keyboard waits on the dialog and
    // is back on the button after a refusal, instead of going on to the invoice picker.
    KitKeyboard::setOffKeepingKeyboard(m_create, submitting || m_form->invoicesFailed(), this);
    m_cancel->setEnabled(!submitting);
    CollectionsUi::setButtonBusy(m_create, submitting, QStringLiteral("Create Plan"));
}

// Submits the form with the notes and closes the dialog only on success. After a refusal the
// dialog stays open with what was entered, so the user can correct it and try again.
QCoro::Task<> CreatePaymentPlanDialog::createPlan() {
    QPointer alive(this);
    // A second call while the first is still waiting ends here, so one press cannot create two
    // plans.
    if (m_form->isSubmitting())
        co_return;
    // Noted before the wait and asked again after it: the picker is blamed only if no invoice was
    // chosen at both moments. A refusal with an invoice chosen leaves the focus where it is.
    const bool noInvoice = !m_form->selectedInvoice();
    const bool created = co_await m_form->createPlan(m_notes->toPlainText());
    if (!alive)
        co_return;
    // No invoice chosen: the invoice picker takes the keyboard and says why.
    if (!created && noInvoice && !m_form->selectedInvoice())
        KitKeyboard::toRefusedField(m_invoices, QStringLiteral("Please select an invoice"));
    if (!created)
        co_return;
    // Copied out of the dialog first, so that the call below does not depend on a member once the
    // dialog has been closed.
    auto done = m_onCreated;
    KitModal::close(this);
    if (done)
        done();
}
