#pragma once
// A self-contained button for paying with Ozow: records the transaction with the backend, opens
// the payment page (signed by the backend, or built from the school's credentials asked for this
// one payment) in the system browser, and tells its owner whether the backend saw the invoice
// paid. The merchant keys never pass through the owner.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "utils/money/money.h"
#include "widgets/utils/write_in_flight.h"

class KButton;

class OzowPaymentButton : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString bankReference;
        qint64 invoiceId = 0;
        Money amount;
        qint64 schoolId = 0;
        QString optional1;
        QString customer;
        std::function<void()> onSuccess;
        std::function<void(QString)> onError;
        QString label = QStringLiteral("Pay with Ozow");
        QColor backgroundColor = QColor(0x00, 0x96, 0x88);
        QColor textColor = Qt::white;
    };
    explicit OzowPaymentButton(Inputs inputs, QWidget *parent = nullptr);
    KButton *button() const { return m_button; }

private:
    QCoro::Task<> initiatePayment();
    Inputs m_in;
    KButton *m_button = nullptr;
    WriteInFlight m_paying; // one payment at a time
};
