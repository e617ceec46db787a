/*
 * Asks for one email address in a modal dialog and hands it to the caller of ask(). Without a
 * write, send() closes the dialog with the address as its answer. With one, send() starts the
 * write, and ask() passes the dialog's answer through the write's state before it returns. That
 * state is shared by the dialog and the waiting coroutine, so neither depends on the other's
 * lifetime for it.
 */
#include "views/payments/invoice_email_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/async.h"
#include "views/payments/payment_texts.h"
#include "views/payments/payment_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/utils/unsaved_input.h"

InvoiceEmailDialog::InvoiceEmailDialog(QWidget *parent) : QWidget(parent), m_write(std::make_shared<KitModal::ConfirmedWrite>()) {
    setObjectName(QStringLiteral("invoiceEmailDialog"));
    const QString title = PaymentTexts::text(PayText::EmailTitle);
    KitAccessibility::setDialogTitle(this, title);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(10);
    QLabel *heading = PaymentUi::text(title, 20, QColor(0x21, 0x21, 0x21), 600);
    KitAccessibility::setRole(heading, QAccessible::Heading);
    l->addWidget(heading);
    QLabel *prompt = PaymentUi::text(PaymentTexts::text(PayText::EmailPrompt), 14, QColor(0x42, 0x42, 0x42));
    prompt->setWordWrap(true);
    l->addWidget(prompt);
    // The kit's labelled field; Enter in it presses Send, the dialog's main button.
    KTextFieldOptions fo;
    fo.keyboardType = KInputKind::Email;
    fo.hintText = QStringLiteral("parent@example.com");
    m_fieldBox = new KTextField(PaymentTexts::text(PayText::EmailField), fo);
    m_fieldBox->setObjectName(QStringLiteral("invoiceEmailField"));
    // The cast relies on the field being a one-line kind. A multiline field's editor is a
    // QPlainTextEdit, for which this would be null and the next line would dereference it.
    m_field = qobject_cast<QLineEdit *>(m_fieldBox->editor());
    // Only a hint to input methods such as on-screen keyboards; send() still takes any text that
    // is not blank.
    m_field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    l->addWidget(m_fieldBox);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_cancel = PaymentUi::button(PaymentTexts::text(PayText::Cancel), nullptr, QColor(0x75, 0x75, 0x75),
                                 QStringLiteral("invoiceEmailCancel"), [this] { KitModal::close(this); });
    m_send = PaymentUi::button(PaymentTexts::text(PayText::Send), nullptr, QColor(0x32, 0x79, 0xB6), QStringLiteral("invoiceEmailSend"),
                               [this] { send(); });
    KitKeyboard::setMainButton(m_send);
    row->addWidget(m_cancel);
    row->addWidget(m_send);
    l->addLayout(row);
    UnsavedInput::watchFields(this, {m_fieldBox}, [write = m_write] { return write->running; }); // Escape asks before the address goes
    m_field->setFocus();
}

void InvoiceEmailDialog::send() {
    // A further press while the write runs does nothing, so the same invoice is not emailed twice.
    if (m_write->running)
        return;
    const QString address = m_field->text().trimmed();
    if (address.isEmpty()) {
        PaymentUi::notice(PaymentTexts::text(PayText::Error), PaymentTexts::text(PayText::EmptyAddress), false, 3000);
        return;
    }
    if (!m_confirmWrite) {
        KitModal::close(this, address);
        return;
    }
    m_send->setBusy(true);
    // The dialog and its button may be gone when the write ends, so the callback checks a guarded
    // pointer. It ignores the result: Send stops being busy after a failure as well.
    QPointer<KButton> sendButton(m_send);
    fireAndForget(KitModal::runConfirmedWrite(m_write, this, m_confirmWrite(address), address,
                                              [sendButton](bool) {
                                                  if (sendButton)
                                                      sendButton->setBusy(false);
                                              }),
                  QStringLiteral("email invoice"));
}

QCoro::Task<std::optional<QString>> InvoiceEmailDialog::ask(Write confirmWrite) {
    auto *dialog = new InvoiceEmailDialog;
    // Set before the dialog is shown, because send() chooses between closing at once and running
    // the write by it.
    dialog->m_confirmWrite = std::move(confirmWrite);
    // Copied now, since the dialog may no longer exist once show() has returned.
    const auto write = dialog->m_write;
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 440;
    const QVariant shown = co_await KitModal::show(dialog, o);
    // A dialog dismissed during the write gives no address itself; the write's state can still
    // supply it if the write is confirmed.
    const QString address = (co_await KitModal::answerAfterWrite(write, shown)).toString();
    // send() never goes on with an empty address, so empty here means that nothing was sent.
    if (address.isEmpty())
        co_return std::nullopt;
    co_return address;
}
