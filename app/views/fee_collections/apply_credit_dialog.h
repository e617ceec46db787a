#pragma once
// The application of one account credit to an invoice typed by its id: the amount (prefilled
// with the credit's balance), optional notes, "Cancel" and "Apply Credit". It cannot be dismissed
// by a click outside. Checks and failures show here and keep what was typed; the buttons stay
// off while the request runs.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/fees/account_credit.h"

class PaymentsRegisterController;
class QLabel;
class QLineEdit;
class QPushButton;

class ApplyCreditDialog : public QWidget {
    Q_OBJECT
public:
    ApplyCreditDialog(PaymentsRegisterController *register_, AccountCredit credit, QWidget *parent = nullptr);
    static QCoro::Task<bool> run(PaymentsRegisterController *register_, AccountCredit credit);

    QLineEdit *invoiceField() const { return m_invoice; }
    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *notesField() const { return m_notes; }
    QPushButton *applyButton() const { return m_apply; }
    QLabel *errorLabel() const { return m_error; }
    QCoro::Task<> apply();

private:
    void setSubmitting(bool on);
    QPointer<PaymentsRegisterController> m_register;
    AccountCredit m_credit;
    QLineEdit *m_invoice = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_notes = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
};
