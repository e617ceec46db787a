/*
 * Asks for a reason and sends one payment's reversal to the register controller. The confirm
 * button starts a coroutine that checks the reason, locks the buttons, waits for the outcome and
 * then either closes the dialog with a result or unlocks it and shows the error. That result is
 * what run hands back to its caller.
 */
#include "views/fee_collections/reverse_payment_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/fee_collections/payments_register_controller.h"
#include "core/async.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/collections_ui.h"
#include "views/fee_collections/register_dialog.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/unsaved_input.h"

// The payment is moved into the member, so the body must read m_payment; the parameter has been
// emptied by then.
ReversePaymentDialog::ReversePaymentDialog(PaymentsRegisterController *register_, FeePayment payment, QWidget *parent)
    : QWidget(parent), m_register(register_), m_payment(std::move(payment)) {
    QVBoxLayout *l = AccountingUi::formColumn(this, QStringLiteral("reversePaymentDialog"), 440, 10);
    l->addWidget(AccountingUi::text(QStringLiteral("Reverse Payment"), 18, 700, KitColors::red));
    QLabel *line = AccountingUi::text(MoneyFormat{}.format(m_payment.amount) + QStringLiteral(" via ") + m_payment.paymentMethod +
                                          QStringLiteral(" on ") + m_payment.paymentDate,
                                      13, 400, QColor(0xFF616161));
    line->setObjectName(QStringLiteral("reversePaymentLine"));
    line->setWordWrap(true);
    l->addWidget(line);
    l->addWidget(AccountingUi::text(QStringLiteral("Reason for reversal *"), 13, 600));
    m_reason = new QPlainTextEdit;
    m_reason->setObjectName(QStringLiteral("reversalReason"));
    m_reason->setAccessibleName(QStringLiteral("Reason for reversal"));
    m_reason->setPlaceholderText(QStringLiteral("e.g. Wrong amount captured"));
    m_reason->setTabChangesFocus(true);
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 3 + 16);
    l->addWidget(m_reason);
    const CollectionsUi::DialogFoot foot =
        RegisterDialog::foot(this, l, QStringLiteral("reversal"), QStringLiteral("Confirm Reversal"), QStringLiteral("#F44336"),
                             QStringLiteral("#EF9A9A"), [this] { fireAndForget(confirm(), QStringLiteral("reverse payment")); });
    m_error = foot.error;
    m_cancel = foot.cancel;
    m_confirm = foot.confirm;
    UnsavedInput::watchFields(this, {m_reason}); // Escape asks before the reason typed goes
}

void ReversePaymentDialog::setSubmitting(bool on) {
    RegisterDialog::setSubmitting(this, m_cancel, m_confirm, on, QStringLiteral("Confirm Reversal"), Qt::white);
}

// Each exit before the request leaves the dialog as it was, apart from the message for a missing
// reason.
QCoro::Task<> ReversePaymentDialog::confirm() {
    QPointer alive(this);
    // The button's enabled state doubles as the in-flight mark: setSubmitting turns it off, so a
    // second call during the wait ends here. The register is held by a guarded pointer and may
    // have been destroyed.
    if (!m_register || !m_confirm->isEnabled())
        co_return;
    const QString reason = m_reason->toPlainText();
    // Trimming serves the test only: "   " is refused, while " wrong amount " is sent with its
    // spaces.
    if (reason.trimmed().isEmpty()) {
        const QString problem = QString::fromLatin1(PaymentsRegisterController::kReasonRequired);
        RegisterDialog::showError(m_error, problem);
        KitKeyboard::toRefusedField(m_reason, problem); // the reason takes the keyboard and says why
        co_return;
    }
    // Locked before the wait begins, and the error of an earlier attempt is hidden so that it
    // cannot pass for this one's.
    setSubmitting(true);
    m_error->hide();
    const PaymentsRegisterController::Outcome out = co_await m_register->reversePayment(m_payment, reason);
    // The liveness test must come first, since closing uses the dialog. What passes this line is a
    // failure with a known outcome, which can be corrected and sent again.
    if (!alive || RegisterDialog::closeWhenAnswered(this, out))
        co_return;
    setSubmitting(false);
    RegisterDialog::showError(m_error, out.error);
}

QCoro::Task<bool> ReversePaymentDialog::run(PaymentsRegisterController *register_, FeePayment payment) {
    auto *dialog = new ReversePaymentDialog(register_, std::move(payment));
    co_return co_await RegisterDialog::show(dialog);
}
