#include "views/fee_collections/apply_credit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <variant>

#include "controllers/fee_collections/payments_register_controller.h"
#include "core/async.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/collections_ui.h"
#include "views/fee_collections/register_dialog.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/unsaved_input.h"

namespace apply_credit_dialog_detail {
QLineEdit *field(const QString &name, const QString &accessible, const QString &hint) {
    auto *f = new QLineEdit;
    f->setObjectName(name);
    f->setAccessibleName(accessible);
    f->setPlaceholderText(hint);
    KitText::keepOneLine(f); // a note pasted with its line break would be sent with it
    return f;
}
} // namespace apply_credit_dialog_detail

ApplyCreditDialog::ApplyCreditDialog(PaymentsRegisterController *register_, AccountCredit credit, QWidget *parent)
    : QWidget(parent), m_register(register_), m_credit(std::move(credit)) {
    using namespace apply_credit_dialog_detail;
    QVBoxLayout *l = AccountingUi::formColumn(this, QStringLiteral("applyCreditDialog"), 440, 8);
    l->addWidget(AccountingUi::text(QStringLiteral("Apply Credit"), 18, 700));
    QLabel *available = AccountingUi::text(QStringLiteral("Available: ") + MoneyFormat{}.format(m_credit.balance) +
                                               QStringLiteral("  •  ") + m_credit.parentName,
                                           13, 400, QColor(0xFF616161));
    available->setObjectName(QStringLiteral("applyCreditAvailable"));
    // On further lines: held on one, a long parent's name made the form wider than the dialog,
    // cutting the name and the fields at its edge and pushing Cancel and Apply Credit out of it.
    available->setWordWrap(true);
    l->addWidget(available);
    if (!m_credit.sourceInvoiceNumber.isEmpty()) {
        QLabel *from = AccountingUi::text(QStringLiteral("From: ") + m_credit.sourceInvoiceNumber, 13, 400, QColor(0xFF616161));
        from->setObjectName(QStringLiteral("applyCreditFrom"));
        from->setWordWrap(true);
        l->addWidget(from);
    }
    l->addSpacing(6);
    l->addWidget(AccountingUi::text(QStringLiteral("Invoice ID to apply to *"), 13, 600));
    m_invoice = field(QStringLiteral("applyCreditInvoice"), QStringLiteral("Invoice ID to apply to"), QStringLiteral("Invoice ID"));
    m_invoice->setInputMethodHints(Qt::ImhDigitsOnly);
    l->addWidget(m_invoice);
    l->addWidget(AccountingUi::text(QStringLiteral("Amount to apply *"), 13, 600));
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(AccountingUi::text(QStringLiteral("R "), 14, 600));
    m_amount = field(QStringLiteral("applyCreditAmount"), QStringLiteral("Amount to apply"), QString());
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setText(MoneyFormat{.grouping = false}.number(m_credit.balance));
    amountRow->addWidget(m_amount, 1);
    l->addLayout(amountRow);
    l->addWidget(AccountingUi::text(QStringLiteral("Notes (optional)"), 13, 600));
    m_notes = field(QStringLiteral("applyCreditNotes"), QStringLiteral("Notes (optional)"), QString());
    l->addWidget(m_notes);
    const CollectionsUi::DialogFoot foot =
        RegisterDialog::foot(this, l, QStringLiteral("applyCredit"), QStringLiteral("Apply Credit"), QStringLiteral("#4CAF50"),
                             QStringLiteral("#A5D6A7"), [this] { fireAndForget(apply(), QStringLiteral("apply credit")); });
    m_error = foot.error;
    m_cancel = foot.cancel;
    m_apply = foot.confirm;
    // Enter goes on to the next field and applies the credit only from the last one: Enter after the
    // invoice id applied it at once, with the whole balance the amount is filled in with unseen.
    KitKeyboard::setMainButton(m_apply);
    for (QLineEdit *f : {m_invoice, m_amount, m_notes})
        connect(f, &QLineEdit::returnPressed, f, [f] { KitKeyboard::submitFrom(f); });
    UnsavedInput::watchFields(this, {m_invoice, m_amount, m_notes}); // Escape asks before they go
}

void ApplyCreditDialog::setSubmitting(bool on) {
    RegisterDialog::setSubmitting(this, m_cancel, m_apply, on, QStringLiteral("Apply Credit"), Qt::white);
}

QCoro::Task<> ApplyCreditDialog::apply() {
    QPointer alive(this);
    if (!m_register || !m_apply->isEnabled())
        co_return;
    const auto checked = PaymentsRegisterController::checkCredit(m_credit, m_invoice->text(), m_amount->text(), m_notes->text());
    if (const QString *error = std::get_if<QString>(&checked)) {
        RegisterDialog::showError(m_error, *error);
        // The field refused takes the keyboard and says why: the invoice id, else the amount.
        KitKeyboard::toRefusedField(*error == QLatin1String(PaymentsRegisterController::kInvalidInvoice) ? m_invoice : m_amount, *error);
        co_return;
    }
    setSubmitting(true);
    m_error->hide();
    const PaymentsRegisterController::Outcome out =
        co_await m_register->applyCredit(m_credit, m_invoice->text(), m_amount->text(), m_notes->text());
    if (!alive || RegisterDialog::closeWhenAnswered(this, out))
        co_return;
    setSubmitting(false);
    RegisterDialog::showError(m_error, out.error);
}

QCoro::Task<bool> ApplyCreditDialog::run(PaymentsRegisterController *register_, AccountCredit credit) {
    auto *dialog = new ApplyCreditDialog(register_, std::move(credit));
    co_return co_await RegisterDialog::show(dialog);
}
