#pragma once
// "Email Invoice": asks for the address the invoice PDF goes to. "Send" with nothing but blanks
// shows the empty-address notice and keeps the dialog; otherwise it closes with the trimmed
// address (its form is the backend's to check). "Cancel", Escape or a click outside give nothing.
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class KButton;

class InvoiceEmailDialog : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceEmailDialog(QWidget *parent = nullptr);
    static QCoro::Task<std::optional<QString>> ask();

    QLineEdit *field() const { return m_field; }
    KButton *sendButton() const { return m_send; }
    KButton *cancelButton() const { return m_cancel; }
    void send();

private:
    QLineEdit *m_field = nullptr;
    KButton *m_send = nullptr;
    KButton *m_cancel = nullptr;
};
