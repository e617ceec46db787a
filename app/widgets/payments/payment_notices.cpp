/*
 * Turns a title, message, colour and duration into a toast request and posts it, with white text,
 * the bottom position and stacking fixed here so that the payment screens' notices look alike.
 */
#include "widgets/payments/payment_notices.h"

#include "core/toaster.h"

void PaymentNotices::show(const QString &title, const QString &message, quint32 argb, int durationMs) {
    ToastRequest t;
    t.title = title;
    t.message = message;
    t.argb = argb;
    t.textArgb = 0xFFFFFFFF;
    t.position = ToastRequest::Position::Bottom;
    t.durationMs = durationMs;
    t.stacked = true;
    Toaster::post(t);
}

void PaymentNotices::processing() {
    show(QStringLiteral("Payment Processing"),
         QStringLiteral("Your payment may still be processing. It will be confirmed automatically once complete."), kOrange, 8000);
}
