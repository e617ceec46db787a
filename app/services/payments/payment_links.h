#pragma once
// Payment page addresses taken from replies or built on the client open only in the system
// browser and only over https; plain http is accepted only while the configured backend host is
// itself http (local runs and tests on loopback). Anything else fails and nothing opens.
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace PaymentLinks {
// True when `address` may be opened as a payment page.
bool isAllowed(const QString &address);
// Opens the address in the external browser through the URL launcher; false when the address is
// not allowed, no launcher is registered, or the launcher refuses or fails.
QCoro::Task<bool> open(QString address);
} // namespace PaymentLinks
