#pragma once
// Pays through the backend first: asks it to start a payment for a purchase
// ("payments_initiatePayment"), opens the payment page it returns in the system browser, then
// keeps the payer in the "Verifying Payment" dialog until the backend reads the invoice as paid.
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"

class KButton;

class DirectPaymentButton : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Money amount;
        QString email;
        qint64 schoolId = 0;
        Json items = Json::array();
        QString feeMode = QStringLiteral("SCHOOL_PAYS");
        QString label = QStringLiteral("Pay with Netcash");
        std::function<void()> onSuccess;
        std::function<void(QString)> onError;
        QString purchaseType = QStringLiteral("marketplace");
    };
    explicit DirectPaymentButton(Inputs inputs, QWidget *parent = nullptr);
    bool isProcessing() const { return m_processing; }
    KButton *button() const { return m_button; }

private:
    QCoro::Task<> handlePayment();
    void showError(const QString &message);
    void setProcessing(bool on);

    Inputs m_in;
    bool m_processing = false;
    KButton *m_button = nullptr;
};
