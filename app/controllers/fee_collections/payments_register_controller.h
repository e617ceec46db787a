#pragma once
// The payments register: the school's fee payments and the parents' account credits, the
// reversal of a payment with a reason and the application of a credit to an invoice.
//
// Both writes check what was typed before anything is sent, run one at a time (a second press
// while one runs sends nothing) and report a refusal or failure as an error the dialog keeps
// beside the user's input.
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

#include "core/controller.h"
#include "models/fees/account_credit.h"
#include "models/fees/fee_payment.h"
#include "utils/money/money.h"

class PaymentsRegisterController : public Controller {
    Q_OBJECT
public:
    explicit PaymentsRegisterController(QObject *parent = nullptr);

    bool paymentsBusy() const { return m_paymentsBusy; }
    bool creditsBusy() const { return m_creditsBusy; }
    const QList<FeePayment> &payments() const { return m_payments; }
    const QList<AccountCredit> &credits() const { return m_credits; }
    // The last load of the list failed and none was ever read: nothing to show, not "none".
    bool paymentsUnread() const { return m_paymentsFailed && !m_paymentsRead; }
    bool creditsUnread() const { return m_creditsFailed && !m_creditsRead; }
    bool isReversing() const { return m_reversing; }
    bool isApplying() const { return m_applying; }
    // A reversal or an applied credit that was done, or that got no reply in time and may have been
    // done: until a list read after it shows what the backend holds, that payment or credit takes
    // no second press (the list shown, if its reload fails, is the one from before).
    bool reversalUnsure(qint64 paymentId) const { return m_reversalsUnsure.contains(paymentId); }
    bool creditUnsure(qint64 creditId) const { return m_creditsUnsure.contains(creditId); }

    // "fees_getPaymentHistory"; a failure keeps the list and shows "Failed to load payments" (4 s).
    // Only the newest call's reply changes the list and ends the busy state: an older load
    // answered late (one sent before a reversal, say) is not shown.
    QCoro::Task<> loadPayments();
    // "fees_getAccountCredits"; a failure keeps the list and shows "Failed to load credits" (4 s).
    // Newest call only, likewise.
    QCoro::Task<> loadCredits();

    // What a dialog's press came to: done, or the error text to show in the dialog.
    struct Outcome {
        bool ok = false;
        QString error;
        // No reply came: the backend may have done it. The list is reloaded and the dialog closes,
        // so the same press cannot send it a second time.
        bool unknown = false;
        // Answered once the session or school had changed: nothing is said and the dialog closes
        // (its payment or credit is the last school's).
        bool leftBehind = false;
        // A refusal whose reason the gateway has shown already: the error is the write's own
        // failure ("Failed to reverse payment"), so the reason is not said a second time.
        bool reasonShown = false;
    };
    // Reverses the payment with the trimmed reason ("Reason is required" when blank). On success a
    // green bar gives the invoice's new balance and the payments are reloaded.
    QCoro::Task<Outcome> reversePayment(FeePayment payment, QString reasonText);

    struct CreditInput {
        qint64 invoiceId = 0;
        Money amount;
        std::optional<QString> notes; // none when blank
    };
    // Checks the apply-credit dialog's fields in order: invoice id, then amount. The amount is a
    // plain decimal with at most two decimals, above 0 and not above the credit's balance.
    static std::variant<CreditInput, QString> checkCredit(const AccountCredit &credit, const QString &invoiceText,
                                                          const QString &amountText, const QString &notesText);
    // Applies the credit; on success a green bar says "<amount> credit applied" and the credits are reloaded.
    QCoro::Task<Outcome> applyCredit(AccountCredit credit, QString invoiceText, QString amountText, QString notesText);

    static constexpr const char *kReasonRequired = "Reason is required";
    static constexpr const char *kInvalidInvoice = "Valid invoice ID required";
    static constexpr const char *kInvalidAmount = "Valid amount required";
    static constexpr const char *kAboveCredit = "Amount cannot be more than the available credit";
    static constexpr const char *kNoPaymentId = "Payment ID is missing";
    static constexpr const char *kNoCreditId = "Credit ID is missing";
    static constexpr const char *kBusy = "A request is already running";
    static constexpr const char *kUnsure = "It may already be done: refresh the list to see its state";

private:
    bool m_paymentsBusy = false;
    bool m_creditsBusy = false;
    bool m_paymentsRead = false;
    bool m_creditsRead = false;
    bool m_paymentsFailed = false;
    bool m_creditsFailed = false;
    bool m_reversing = false;
    bool m_applying = false;
    quint64 m_paymentsAsked = 0; // calls of loadPayments so far
    quint64 m_creditsAsked = 0;  // calls of loadCredits so far
    QSet<qint64> m_reversalsUnsure;
    QSet<qint64> m_creditsUnsure;
    QList<FeePayment> m_payments;
    QList<AccountCredit> m_credits;
};
