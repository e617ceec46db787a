#pragma once
// The reversal of one payment: the payment's line, the required reason, "Cancel" and a red
// "Confirm Reversal". It cannot be dismissed by a click outside. A failed or refused reversal
// shows its error here and keeps the reason; the buttons stay off while the request runs.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/fees/fee_payment.h"

class PaymentsRegisterController;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class ReversePaymentDialog : public QWidget {
    Q_OBJECT
public:
    ReversePaymentDialog(PaymentsRegisterController *register_, FeePayment payment, QWidget *parent = nullptr);
    // Shows the dialog; true when the payment was reversed.
    static QCoro::Task<bool> run(PaymentsRegisterController *register_, FeePayment payment);

    QPlainTextEdit *reasonField() const { return m_reason; }
    QPushButton *confirmButton() const { return m_confirm; }
    QLabel *errorLabel() const { return m_error; }
    QCoro::Task<> confirm();

private:
    void setSubmitting(bool on);
    QPointer<PaymentsRegisterController> m_register;
    FeePayment m_payment;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
