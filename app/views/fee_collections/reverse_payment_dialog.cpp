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
#include "widgets/kit_modal.h"

ReversePaymentDialog::ReversePaymentDialog(PaymentsRegisterController *register_, FeePayment payment, QWidget *parent)
    : QWidget(parent), m_register(register_), m_payment(std::move(payment)) {
    setObjectName(QStringLiteral("reversePaymentDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ReversePaymentDialog { background: white; }"));
    setMinimumWidth(440);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(10);
    l->addWidget(AccountingUi::text(QStringLiteral("Reverse Payment"), 18, 700, QColor(0xFFF44336)));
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
    const CollectionsUi::DialogFoot foot = CollectionsUi::dialogFoot(l, QStringLiteral("reversal"), QStringLiteral("Confirm Reversal"),
                                                                     QStringLiteral("#F44336"), QStringLiteral("#EF9A9A"));
    m_error = foot.error;
    m_cancel = foot.cancel;
    m_confirm = foot.confirm;
    connect(m_cancel, &QPushButton::clicked, this, [this] { KitModal::close(this, false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { fireAndForget(confirm(), QStringLiteral("reverse payment")); });
}

void ReversePaymentDialog::setSubmitting(bool on) {
    KitModal::setBusy(this, on); // Escape and clicks outside wait for the answer
    m_cancel->setEnabled(!on);
    m_confirm->setEnabled(!on);
    m_confirm->setText(on ? QStringLiteral("Reversing…") : QStringLiteral("Confirm Reversal"));
}

QCoro::Task<> ReversePaymentDialog::confirm() {
    QPointer alive(this);
    if (!m_register || !m_confirm->isEnabled())
        co_return;
    const QString reason = m_reason->toPlainText();
    if (reason.trimmed().isEmpty()) {
        m_error->setText(QString::fromLatin1(PaymentsRegisterController::kReasonRequired));
        m_error->show();
        co_return;
    }
    setSubmitting(true);
    m_error->hide();
    const PaymentsRegisterController::Outcome out = co_await m_register->reversePayment(m_payment, reason);
    if (!alive)
        co_return;
    if (out.ok || out.unknown) {
        KitModal::close(this, out.ok); // unknown: the register's notice says so, over the reloaded list
        co_return;
    }
    setSubmitting(false);
    m_error->setText(out.error);
    m_error->show();
}

QCoro::Task<bool> ReversePaymentDialog::run(PaymentsRegisterController *register_, FeePayment payment) {
    auto *dialog = new ReversePaymentDialog(register_, std::move(payment));
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = true;
    o.maxWidth = 520;
    const QVariant result = co_await KitModal::show(dialog, o);
    co_return result.toBool();
}
