/*
 * Puts one invoice's figures in front of the parent and turns the answer into a bool. ask()
 * creates the dialog, hands it to KitModal and is suspended until it closes. The two buttons do
 * nothing but close it, with true for paying and false for cancelling, and that value is what
 * ask() wakes up with. No payment is started here: the caller acts on the bool.
 */
#include "views/payments/payment_confirmation_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "controllers/payments/payment_controller.h"
#include "views/payments/payment_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"

PaymentConfirmationDialog::PaymentConfirmationDialog(const PaymentInvoiceModel &invoice, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paymentConfirmationDialog"));
    KitAccessibility::setDialogTitle(this, QStringLiteral("Confirm Payment"));
    // One call yields the amount, fee and total shown below, so the three lines come from the same
    // calculation and nothing is added up in the dialog itself.
    const PaymentController::Confirmation figures = PaymentController::confirmationFigures(invoice.totalAmount);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(8);
    QLabel *title = PaymentUi::text(QStringLiteral("Confirm Payment"), 20, QColor(0x21, 0x21, 0x21), 600);
    KitAccessibility::setRole(title, QAccessible::Heading);
    l->addWidget(title);
    const QColor ink(0x21, 0x21, 0x21);
    // The invoice goes on over further lines: held on one, a long invoice number was cut at the
    // dialog's edge, so the parent could not read which invoice the payment was for.
    QLabel *number = PaymentUi::text(QStringLiteral("Invoice: ") + invoice.invoiceNumber, 14, ink);
    number->setObjectName(QStringLiteral("confirmInvoice"));
    number->setWordWrap(true);
    l->addWidget(number);
    m_amount = PaymentUi::text(QStringLiteral("Amount: ") + PaymentController::formatCurrency(figures.amount), 14, ink);
    m_amount->setObjectName(QStringLiteral("confirmAmount"));
    l->addWidget(m_amount);
    m_fee = PaymentUi::text(QStringLiteral("Transaction Fee: ") + PaymentController::formatCurrency(figures.fee), 14, ink);
    m_fee->setObjectName(QStringLiteral("confirmFee"));
    l->addWidget(m_fee);
    auto *divider = kitDivider();
    l->addWidget(divider);
    m_total = PaymentUi::text(QStringLiteral("Total: ") + PaymentController::formatCurrency(figures.total), 15, ink, 700);
    m_total->setObjectName(QStringLiteral("confirmTotal"));
    l->addWidget(m_total);
    QLabel *question = PaymentUi::text(QStringLiteral("Do you want to proceed with this payment?"), 14, ink);
    question->setWordWrap(true);
    l->addWidget(question);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // The value passed to KitModal::close is the answer that ask() receives from its co_await.
    m_cancel = PaymentUi::button(QStringLiteral("Cancel"), nullptr, QColor(0x75, 0x75, 0x75), QStringLiteral("confirmCancel"),
                                 [this] { KitModal::close(this, false); });
    m_confirm = PaymentUi::button(QStringLiteral("Confirm Payment"), nullptr, QColor(0x4C, 0xAF, 0x50), QStringLiteral("confirmPay"),
                                  [this] { KitModal::close(this, true); });
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    l->addLayout(row);
}

// The invoice is taken by value, so the coroutine works on its own copy. The dialog pointer is not
// used again after the wait.
QCoro::Task<bool> PaymentConfirmationDialog::ask(PaymentInvoiceModel invoice) {
    auto *dialog = new PaymentConfirmationDialog(invoice);
    KitModal::Options o;
    o.dismissible = true;
    o.escapeCloses = true;
    o.maxWidth = 420;
    const QVariant result = co_await KitModal::show(dialog, o);
    // Consent needs a valid result that reads as true. Cancel's false and a result without a value
    // both come back as false.
    co_return result.isValid() && result.toBool();
}
