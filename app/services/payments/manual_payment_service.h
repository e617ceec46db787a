#pragma once
// The school's list of pay-at-office payments and their confirmation once the money arrived.
// Both go through the gateway without its pop-ups and with the selected school as "SID".
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class ManualPaymentService {
public:
    struct Page {
        QList<Json> payments; // payment maps as received
        qint64 total = 0;     // what the backend holds for the filter ("total", else the number listed)
    };
    struct Outcome {
        bool confirmed = false;
        QString message; // the reason of a refusal or failure; empty when none was given
        // Sent, but no readable reply came: the backend may have recorded the payment.
        bool outcomeUnknown = false;
    };

    // "payments_getPendingManualPayments" with "status" ("awaiting_payment" or "all"). None when the
    // call failed, was refused or its data does not say "success".
    static QCoro::Task<std::optional<Page>> getPendingManualPayments(QString status);
    // "payments_confirmManualPayment": confirmed only when both the reply and its data say "success".
    static QCoro::Task<Outcome> confirmManualPayment(QString invoiceId, QString paymentReference, QString notes);
};
