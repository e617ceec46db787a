#include "utils/fee_billing/billing_notice.h"

#include "core/toaster.h"

void BillingNotice::show(const QString &message, bool isError) {
    ToastRequest t;
    t.title = isError ? QStringLiteral("Error") : QStringLiteral("Success");
    t.message = message;
    t.argb = isError ? 0xFFFFCDD2 : 0xFFC8E6C9;
    t.textArgb = isError ? 0xFFB71C1C : 0xFF1B5E20;
    t.position = ToastRequest::Position::Bottom;
    t.durationMs = 3000;
    t.stacked = true;
    Toaster::post(t);
}
