#pragma once
// "Confirm Payment": the invoice, its amount, the gateway's transaction fee (information: the
// school pays it) and the total that will be charged, with "Cancel" and "Confirm Payment". A
// click outside or Escape cancels.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/payments/payment_invoice_model.h"

class QLabel;
class KButton;

class PaymentConfirmationDialog : public QWidget {
    Q_OBJECT
public:
    explicit PaymentConfirmationDialog(const PaymentInvoiceModel &invoice, QWidget *parent = nullptr);

    // Opens the dialog; true when "Confirm Payment" was pressed.
    static QCoro::Task<bool> ask(PaymentInvoiceModel invoice);

    QLabel *amountLine() const { return m_amount; }
    QLabel *feeLine() const { return m_fee; }
    QLabel *totalLine() const { return m_total; }
    KButton *confirmButton() const { return m_confirm; }
    KButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_amount = nullptr;
    QLabel *m_fee = nullptr;
    QLabel *m_total = nullptr;
    KButton *m_confirm = nullptr;
    KButton *m_cancel = nullptr;
};
