#include "views/payments/manual_payment_confirm_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "core/async.h"
#include "services/payments/manual_payment_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/money/money.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "views/payments/payment_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/utils/unsaved_input.h"

namespace manual_payment_confirm_dialog_detail {
QString text(const Json &map, const char *key, const QString &fallback = QStringLiteral("")) {
    const Json &v = TypeUtil::field(map, key);
    return v.is_null() ? fallback : TypeUtil::textForm(v);
}
} // namespace manual_payment_confirm_dialog_detail

ManualPaymentConfirmDialog::ManualPaymentConfirmDialog(Json payment, QWidget *parent) : QWidget(parent), m_payment(std::move(payment)) {
    using manual_payment_confirm_dialog_detail::text;
    setObjectName(QStringLiteral("manualPaymentConfirmDialog"));
    KitAccessibility::setDialogTitle(this, QStringLiteral("Confirm Manual Payment"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(10);
    QLabel *title = PaymentUi::text(QStringLiteral("Confirm Manual Payment"), 20, QColor(0x21, 0x21, 0x21), 600);
    KitAccessibility::setRole(title, QAccessible::Heading);
    l->addWidget(title);
    QFrame *box = PaymentUi::card(QColor(0xE8, 0xF5, 0xE9), QColor(0xA5, 0xD6, 0xA7));
    auto *bl = new QVBoxLayout(box);
    bl->setContentsMargins(12, 10, 12, 10);
    // Each line goes on over further lines: held on one, a long payer's name or purchase type was
    // cut at the dialog's edge, and the payer whose money is confirmed could not be read whole.
    const auto line = [bl](const QString &s, int px, const QColor &color, int weight, const char *name) {
        QLabel *l = PaymentUi::text(s, px, color, weight);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        bl->addWidget(l);
    };
    line(QStringLiteral("Invoice: ") + text(m_payment, "invoice_number"), 14, QColor(0x21, 0x21, 0x21), 700, "manualConfirmInvoice");
    line(QStringLiteral("Parent: ") + text(m_payment, "user_name", QStringLiteral("Unknown")), 13, QColor(0x42, 0x42, 0x42), 400, "manualConfirmPayer");
    line(QStringLiteral("Type: ") + text(m_payment, "purchase_type"), 13, QColor(0x42, 0x42, 0x42), 400, "manualConfirmType");
    // An amount that does not read (or is too large) is said so: "R 0.00" would have the office
    // confirm a payment of nothing.
    const std::optional<Money> amount = PaymentUi::shownAmount(TypeUtil::field(m_payment, "total_amount"));
    QLabel *amountLabel = PaymentUi::text(QStringLiteral("Amount: ") + (amount ? MoneyFormat{.grouping = false}.format(*amount)
                                                                              : QStringLiteral("— (could not be read)")),
                                          15, QColor(0x1B, 0x5E, 0x20), 700);
    amountLabel->setObjectName(QStringLiteral("manualConfirmAmount"));
    bl->addWidget(amountLabel);
    l->addWidget(box);

    // The kit's labelled fields: Enter after the receipt number goes on to the notes.
    KTextFieldOptions ro;
    ro.keyboardType = KInputKind::Text;
    ro.hintText = QStringLiteral("e.g. REC-001234");
    m_receiptBox = new KTextField(QStringLiteral("Receipt/Reference Number (optional)"), ro);
    m_receiptBox->setObjectName(QStringLiteral("manualReceipt"));
    m_receipt = qobject_cast<QLineEdit *>(m_receiptBox->editor());
    l->addWidget(m_receiptBox);
    KTextFieldOptions no;
    no.keyboardType = KInputKind::Multiline;
    no.hintText = QStringLiteral("e.g. Cash received at office");
    no.minLines = 2;
    m_notesBox = new KTextField(QStringLiteral("Notes (optional)"), no);
    m_notesBox->setObjectName(QStringLiteral("manualNotes"));
    m_notes = qobject_cast<QPlainTextEdit *>(m_notesBox->editor());
    l->addWidget(m_notesBox);

    auto *row = new QHBoxLayout;
    row->addStretch();
    m_cancel = PaymentUi::button(QStringLiteral("Cancel"), nullptr, QColor(0x75, 0x75, 0x75), QStringLiteral("manualConfirmCancel"),
                                 [this] { KitModal::close(this, false); });
    m_confirm = PaymentUi::button(QStringLiteral("Confirm Payment"), "check", QColor(0x4C, 0xAF, 0x50), QStringLiteral("manualConfirmSend"),
                                  [this] { fireAndForget(confirm(), QStringLiteral("confirmManualPayment")); });
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    l->addLayout(row);
    UnsavedInput::watchFields(this, {m_receiptBox, m_notesBox}); // Escape asks before the receipt and notes go
    m_receipt->setFocus();
}

QCoro::Task<> ManualPaymentConfirmDialog::confirm() {
    using manual_payment_confirm_dialog_detail::text;
    QPointer alive(this);
    if (m_sending)
        co_return; // one press confirms once
    // Left open through a sign-out or a change of school: the last school's payment is not
    // confirmed under the next one, and the dialog goes.
    if (!m_openedFor.stillHere()) {
        KitModal::close(this, false);
        co_return;
    }
    if (text(m_payment, "invoice_id").trimmed().isEmpty()) {
        // Listed without its invoice id, the payment names no invoice: the confirmation would go
        // out for none. The dialog stays with what was typed.
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("Failed: Invoice ID is missing"));
        co_return;
    }
    m_sending = true;
    // The dialog stays until the answer: it tells the user and the list whether the payment was confirmed.
    KitModal::setBusy(this, true);
    // The button pressed goes off while the confirmation is out: the keyboard waits on the
    // dialog and, after a refusal, is back on it, so Space tries again.
    const bool fromKeyboard = m_confirm->hasFocus();
    if (fromKeyboard)
        setFocus(Qt::OtherFocusReason);
    m_cancel->setDisabledState(true);
    m_confirm->setDisabledState(true);
    m_confirm->setBusy(true);
    const QString invoiceId = text(m_payment, "invoice_id");
    const QString invoiceNumber = text(m_payment, "invoice_number");
    ManualPaymentService::Outcome outcome;
    QString fault;
    const SentFor sentFor = m_openedFor;
    try {
        outcome = co_await ManualPaymentService::confirmManualPayment(invoiceId, m_receipt->text(), m_notes->toPlainText());
    } catch (const std::exception &e) {
        fault = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    m_sending = false;
    KitModal::setBusy(this, false);
    m_cancel->setDisabledState(false);
    m_confirm->setBusy(false);
    m_confirm->setDisabledState(false);
    // Signed out or another school chosen meanwhile: what became of the last school's payment is
    // not told under the next session or school.
    if (!sentFor.stillHere()) {
        KitModal::close(this, false);
        co_return;
    }
    if (outcome.confirmed) {
        SnackbarUtils::showSuccessSnackbar(this, QStringLiteral("Payment confirmed for ") + invoiceNumber);
        KitModal::close(this, true);
        co_return;
    }
    // No reply: the payment may be recorded already. The list is read again rather than the
    // button offered again, which could confirm the same money twice.
    if (outcome.outcomeUnknown) {
        SnackbarUtils::showErrorSnackbar(this, GatewayReply::stillRunningText(QStringLiteral("the confirmation of ") + invoiceNumber));
        KitModal::close(this, true);
        co_return;
    }
    // The dialog stays with what was typed.
    if (fromKeyboard && window()->focusWidget() == this)
        m_confirm->setFocus(Qt::OtherFocusReason);
    if (!fault.isNull())
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("Error: ") + fault);
    else
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("Failed: ") + (outcome.message.isEmpty() ? QStringLiteral("Unknown error") : outcome.message));
}

QCoro::Task<bool> ManualPaymentConfirmDialog::run(Json payment) {
    auto *dialog = new ManualPaymentConfirmDialog(std::move(payment));
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 460;
    const QVariant result = co_await KitModal::show(dialog, o);
    co_return result.isValid() && result.toBool();
}
