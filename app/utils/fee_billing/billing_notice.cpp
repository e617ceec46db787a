#include "utils/fee_billing/billing_notice.h"

#include "core/toaster.h"

void BillingNotice::show(const QString &message, bool isError) {
    Toaster::post({.title = isError ? QStringLiteral("Error") : QStringLiteral("Success"), .message = message,
                   .argb = isError ? 0xFFFFCDD2 : 0xFFC8E6C9, .position = ToastRequest::Position::Bottom, .durationMs = 3000,
                   .textArgb = isError ? 0xFFB71C1C : 0xFF1B5E20, .stacked = true});
}
