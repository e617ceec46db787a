#pragma once
// The payment-arrangement actions ("fee_arrangements_" prefix): the instalment plans the backend
// offers for an invoice, and a parent's request for a plan of their own. The backend computes the
// plans and decides what is approved; this only sends and returns the reply's data map.
// Failures raise FeesException ("Invalid response format" when the data is not a map); a request
// is never reported sent on a refusal or a text body.
#include <QDate>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "services/fees/fees_exception.h"

class FeeArrangementsService {
public:
    static FeeArrangementsService &instance();

    // "fee_arrangements_computePlans": the data map ("plans", each with "label",
    // "num_instalments", "deposit_amount", "instalment_amount", "total_after_adjustments",
    // "auto_approves", "is_recommended", "start_date").
    QCoro::Task<Json> computePlans(qint64 invoiceId);
    // "fee_arrangements_submitCustomRequest": "parent_note" is "" without a note.
    QCoro::Task<Json> submitCustomRequest(qint64 invoiceId, qint64 numInstalments, std::optional<QString> parentNote,
                                          QDate startDate);

private:
    FeeArrangementsService() = default;
};
