#pragma once
// The one place that asks whether an operation with real-world effects may run. With demo mode
// off everything is allowed; with it on, the guarded kinds (payments, data changes, messages,
// uploads, accounts) are refused with an orange "Demo Mode" snack bar and the caller skips them.
#include <QString>

namespace DemoGuard {
// True when demo mode is off or the action is not a guarded one; otherwise shows why and answers false.
bool checkAction(const QString &action);
bool allowPayment();      // checkAction("payment")
bool allowNotification(); // checkAction("send_notification")
// Whether demo mode is on (DemoController, when registered).
bool isDemoMode();
// The refusal text of a guarded action (lower-cased name); empty for any other.
QString defaultMessage(const QString &action);
} // namespace DemoGuard
