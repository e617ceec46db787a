/*
 * Asks again and again whether a payment has settled and hands one result string to the awaiting
 * caller. run() creates the dialog and show() awaits it as a modal, while the timer started by
 * build() sets off check(), which ends the dialog through finish() on payment or after the last
 * attempt. Two flags hold this together: m_checking keeps checks from overlapping, and m_closed,
 * once set, stops new checks and makes a late answer count for nothing.
 */
#include "widgets/payments/payment_polling_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "services/payments/netcash_payment_service.h"
#include "utils/type_util.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"

// Leaves m_isPaid empty, which is how check() knows to ask the backend about the invoice number.
PaymentPollingDialog::PaymentPollingDialog(QString invoiceNumber, QWidget *parent)
    : QWidget(parent), m_invoice(std::move(invoiceNumber)) {
    build();
}

PaymentPollingDialog::PaymentPollingDialog(PaidCheck isPaid, QWidget *parent) : QWidget(parent), m_isPaid(std::move(isPaid)) {
    build();
}

void PaymentPollingDialog::build() {
    setObjectName(QStringLiteral("paymentPollingDialog"));
    KitAccessibility::setDialogTitle(this, QStringLiteral("Verifying Payment"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = SettingsUi::label(QStringLiteral("Verifying Payment"), 18, QColor(0x21, 0x21, 0x21), 700);
    title->setObjectName(QStringLiteral("pollingTitle"));
    KitAccessibility::setRole(title, QAccessible::Heading);
    column->addWidget(title);
    auto *spinner = new LoadingIndicator(32, this);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *checking = SettingsUi::label(QStringLiteral("Checking payment status..."), 14, QColor(0x21, 0x21, 0x21));
    checking->setAlignment(Qt::AlignCenter);
    column->addWidget(checking);
    // No check has been made yet, so this reads "Attempt 0 of 6" until the first tick.
    m_attempt = SettingsUi::label(attemptText(), 12, KitColors::mutedText);
    m_attempt->setObjectName(QStringLiteral("pollingAttempt"));
    m_attempt->setAlignment(Qt::AlignCenter);
    column->addWidget(m_attempt);
    m_cancel = new KButton(QStringLiteral("Cancel"), {.onTap = [this] { cancel(); }, .color = QColor(0x75, 0x75, 0x75)});
    m_cancel->setObjectName(QStringLiteral("pollingCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    column->addWidget(m_cancel, 0, Qt::AlignRight);
    startPolling();
}

PaymentPollingDialog::~PaymentPollingDialog() { m_closed = true; }

QString PaymentPollingDialog::attemptText() const {
    return QStringLiteral("Attempt %1 of %2").arg(m_checks).arg(kMaxChecks);
}

// The first check comes one interval after opening, not at once. With quick answers the sixth is
// sent at about 30 seconds; ticks skipped while an answer is out push it later without using up
// attempts.
void PaymentPollingDialog::startPolling() {
    m_timer = Clock::createTimer(this, kIntervalMs, false);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        if (m_closed) {
            m_timer->stop();
            return;
        }
        // A slow answer is waited for: checks piling up behind it would use up the six attempts
        // while the first is still out, and its late "not paid" would then end the watch.
        if (m_checking)
            return;
        fireAndForget(check(), QStringLiteral("PaymentPollingDialog check"));
    });
    m_timer->start();
}

QCoro::Task<> PaymentPollingDialog::check() {
    QPointer<PaymentPollingDialog> alive(this);
    // Counted before asking, so an attempt that fails or throws still uses one of the six and the
    // watch is sure to run out.
    ++m_checks;
    m_checking = true;
    m_attempt->setText(attemptText());
    // Stays false if the check throws: an error reads as "not paid yet" and polling goes on,
    // unless this was the last attempt.
    bool paid = false;
    try {
        // The copy lives in this coroutine's frame. If isPaid is a coroutine lambda, its captures
        // stay valid across the await even when the dialog, and m_isPaid with it, is destroyed.
        if (const PaidCheck isPaid = m_isPaid) {
            paid = co_await isPaid();
        } else {
            const Json r = co_await NetcashPaymentService::checkPaymentStatus(m_invoice);
            // Both flags must be true; a successful reply without is_paid counts as not yet paid.
            paid = TypeUtil::field(r, "success") == Json(true) && TypeUtil::field(r, "is_paid") == Json(true);
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("MobilePollingDialog: poll error: ") + QString::fromUtf8(e.what()));
    }
    // Comes before any use of a member, as the dialog may have been deleted during the await.
    if (!alive)
        co_return;
    m_checking = false;
    if (m_closed)
        co_return;
    // Tested before the attempt limit, so a payment first seen on the sixth check gives "success"
    // and not "timeout".
    if (paid) {
        finish(QString::fromLatin1(kSuccess));
        co_return;
    }
    if (m_checks >= kMaxChecks)
        finish(QString::fromLatin1(kTimeout));
}

// The first result wins. If the payer presses "Cancel" while the sixth check is out, the result is
// "cancel" and the later answer changes nothing. m_closed is set before the modal closes, so a
// call arriving during the close returns at once.
void PaymentPollingDialog::finish(const QString &result) {
    if (m_closed)
        return;
    m_closed = true;
    if (m_timer)
        m_timer->stop();
    KitModal::close(this, result);
}

QCoro::Task<QString> PaymentPollingDialog::run(QString invoiceNumber) {
    return show(new PaymentPollingDialog(std::move(invoiceNumber)));
}

QCoro::Task<QString> PaymentPollingDialog::run(PaidCheck isPaid) {
    return show(new PaymentPollingDialog(std::move(isPaid), nullptr));
}

QCoro::Task<QString> PaymentPollingDialog::show(PaymentPollingDialog *dialog) {
    // The dialog may be gone once the modal has ended, so it is reached only through this guarded
    // pointer after the await.
    QPointer<PaymentPollingDialog> held(dialog);
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = true;
    o.maxWidth = 360;
    const QVariant result = co_await KitModal::show(dialog, o);
    if (held) {
        // Closed some other way (Escape): no further checks.
        held->m_closed = true;
        if (held->m_timer)
            held->m_timer->stop();
    }
    const QString text = result.toString();
    // Closing without going through finish() may leave no value; an empty result is reported as
    // "cancel", so callers get a non-empty string.
    co_return text.isEmpty() ? QString::fromLatin1(kCancel) : text;
}
