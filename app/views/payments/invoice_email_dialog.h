#pragma once
// "Email Invoice": asks for the address the invoice PDF goes to. "Send" with nothing but blanks
// shows the empty-address notice and keeps the dialog; otherwise it closes with the trimmed
// address (its form is the backend's to check). Given the write that sends it, the dialog stays
// open with the address (Send busy) until the write is confirmed. "Cancel", Escape or a click
// outside give nothing.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class KButton;
class KTextField;
namespace KitModal {
struct ConfirmedWrite;
}

class InvoiceEmailDialog : public QWidget {
    Q_OBJECT
public:
    using Write = std::function<QCoro::Task<bool>(QString address)>;

    explicit InvoiceEmailDialog(QWidget *parent = nullptr);
    // The address sent; with `confirmWrite`, only once the write confirmed it (also when the dialog was
    // dismissed while it ran). A failed write shows its own error.
    static QCoro::Task<std::optional<QString>> ask(Write confirmWrite = {});

    QLineEdit *field() const { return m_field; } // the kit field's line edit
    KButton *sendButton() const { return m_send; }
    KButton *cancelButton() const { return m_cancel; }
    void send();

private:
    KTextField *m_fieldBox = nullptr;
    QLineEdit *m_field = nullptr;
    KButton *m_send = nullptr;
    KButton *m_cancel = nullptr;
    Write m_confirmWrite;
    std::shared_ptr<KitModal::ConfirmedWrite> m_write; // outlives the dialog: a write still running
};
