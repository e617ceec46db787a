#pragma once
// "Confirm Manual Payment": the payment's invoice, payer, type and amount, an optional receipt or
// reference number and optional notes. "Confirm Payment" sends the confirmation and is disabled
// while it runs; the dialog closes only when the backend confirmed, otherwise it stays open with
// what was typed and the reason is shown. "Cancel", Escape or a click outside confirm nothing.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"

class QLineEdit;
class QPlainTextEdit;
class KButton;
class KTextField;

class ManualPaymentConfirmDialog : public QWidget {
    Q_OBJECT
public:
    explicit ManualPaymentConfirmDialog(Json payment, QWidget *parent = nullptr);

    // Opens the dialog; true once the backend confirmed the payment.
    static QCoro::Task<bool> run(Json payment);

    // The kit fields' editors.
    QLineEdit *receiptField() const { return m_receipt; }
    QPlainTextEdit *notesField() const { return m_notes; }
    KButton *confirmButton() const { return m_confirm; }
    KButton *cancelButton() const { return m_cancel; }
    bool isSending() const { return m_sending; }
    QCoro::Task<> confirm();

private:
    Json m_payment;
    SentFor m_openedFor = SentFor::now(); // the payment is of the list of this session and school
    KTextField *m_receiptBox = nullptr;
    KTextField *m_notesBox = nullptr;
    QLineEdit *m_receipt = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    KButton *m_confirm = nullptr;
    KButton *m_cancel = nullptr;
    bool m_sending = false;
};
