#pragma once
// Pays one invoice through Instapay: asks the backend for the Instapay payment page
// ("generate_instapay_url"), opens it in the system browser and waits in the "Verifying Payment"
// dialog for the backend to read the invoice as paid. The owner hears "started" only when the
// backend says the invoice is paid, and every failure through its error action.
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"

class KButton;

class InstapayPaymentButton : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qint64 invoiceId = 0;
        QString invoiceNumber;
        Money amount;
        qint64 schoolId = 0;
        std::function<void()> onPaymentStarted;
        std::function<void(QString)> onError;
        QString merchantUuid;
        QString merchantAccountUuid;
        bool testMode = false;
    };
    explicit InstapayPaymentButton(Inputs inputs, QWidget *parent = nullptr);

    bool isProcessing() const { return m_processing; }
    KButton *button() const { return m_button; }
    // The outcome of the watch: {"success": true} when paid, else "success" false with "status"
    // "unknown" (the watch closed or ended unanswered: the browser may still be paid) or "error".
    static Json outcomeOf(const QString &pollingResult);

private:
    QCoro::Task<> handlePayment();
    void showError(const QString &message);
    void setProcessing(bool on);

    Inputs m_in;
    bool m_processing = false;
    KButton *m_button = nullptr;
};
