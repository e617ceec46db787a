#pragma once
// "Verifying Payment": keeps the payer in a small dialog after a payment page has been opened in
// the browser and asks the backend every 5 seconds whether the invoice has been paid, at most six
// times. Its result is "success" (paid), "timeout" (six checks without payment) or "cancel" (the
// payer pressed "Cancel" or closed it). An answer that arrives after the dialog has closed changes
// nothing. Every payment flow that confirms through the backend uses it with its invoice number.
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class ClockTimer;
class KButton;

class PaymentPollingDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;
    static constexpr int kMaxChecks = 6;
    static constexpr const char *kSuccess = "success";
    static constexpr const char *kTimeout = "timeout";
    static constexpr const char *kCancel = "cancel";

    // A check of the payer's own: true once the backend shows the payment as settled (for flows
    // whose reply names no invoice number, e.g. the invoice no longer being open).
    using PaidCheck = std::function<QCoro::Task<bool>()>;

    explicit PaymentPollingDialog(QString invoiceNumber, QWidget *parent = nullptr);
    PaymentPollingDialog(PaidCheck isPaid, QWidget *parent);
    ~PaymentPollingDialog() override;

    // Opens the dialog (modal, not closed by a click outside) and completes with its result.
    static QCoro::Task<QString> run(QString invoiceNumber);
    // The same, asking `isPaid` at each check instead of the invoice status.
    static QCoro::Task<QString> run(PaidCheck isPaid);

    int checks() const { return m_checks; }
    QString attemptText() const;
    bool isChecking() const { return m_checking; } // a check is waiting for its answer
    KButton *cancelButton() const { return m_cancel; }
    void cancel() { finish(QString::fromLatin1(kCancel)); }

private:
    void build();
    void startPolling();
    static QCoro::Task<QString> show(PaymentPollingDialog *dialog);
    QCoro::Task<> check();
    void finish(const QString &result);

    QString m_invoice;
    PaidCheck m_isPaid;
    int m_checks = 0;
    bool m_closed = false;
    bool m_checking = false; // a check is waiting for its answer
    ClockTimer *m_timer = nullptr;
    QLabel *m_attempt = nullptr;
    KButton *m_cancel = nullptr;
};
