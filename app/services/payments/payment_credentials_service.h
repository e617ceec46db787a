#pragma once
// The school's Ozow merchant credentials, asked of the backend for one payment only. They are held
// in memory for that request and never cached, stored or logged; there are no built-in defaults,
// so without the school's own credentials the payment fails.
#include <qcoro/qcorotask.h>

#include "core/json.h"

class PaymentCredentialsService {
public:
    // {"success": true, "site_code", "private_key", "api_key", "is_test"} or
    // {"success": false, "message"}.
    static QCoro::Task<Json> getOzowCredentials(qint64 schoolId);
    static void log(const QString &message, const Json &data = Json());
};
