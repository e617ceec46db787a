/*
 * Matches an action name against a table of refusal texts and, while demo mode is on, answers a
 * match with a toast and false. The table doubles as the list of guarded actions, so adding an
 * entry is what guards a new one.
 */
#include "services/devtools/demo_guard.h"

#include <QHash>

#include "controllers/devtools/demo_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"

namespace demo_guard_detail {
// Keys must be lower case, because the lookup lower-cases the action first.
const QHash<QString, QString> &messages() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("payment"), QStringLiteral("Payments are disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("api_write"), QStringLiteral("Data modifications are disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("update_data"), QStringLiteral("Data modifications are disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("delete_data"), QStringLiteral("Data modifications are disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("send_notification"), QStringLiteral("Notifications are disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("send_email"), QStringLiteral("Email sending is disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("send_sms"), QStringLiteral("SMS sending is disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("file_upload"), QStringLiteral("File uploads are disabled in demo mode. This is simulated data only.")},
        {QStringLiteral("create_account"), QStringLiteral("Account creation is disabled in demo mode. This is simulated data only.")},
    };
    return table;
}
// A code point of Unicode's private use area, so it shows as an icon only in a font that defines
// it there.
constexpr char16_t kInfoIcon = 0xe88e;
} // namespace demo_guard_detail

// Without a registered controller demo mode counts as off.
bool DemoGuard::isDemoMode() {
    const DemoController *demo = Di::tryFind<DemoController>();
    return demo && demo->isDemoMode.get();
}

QString DemoGuard::defaultMessage(const QString &action) { return demo_guard_detail::messages().value(action.toLower()); }

// Only reports the decision; the caller has to skip the operation on false. In demo mode
// "Send_Email" gives false and "view_report" gives true.
bool DemoGuard::checkAction(const QString &action) {
    if (!isDemoMode())
        return true;
    const QString message = defaultMessage(action);
    // An empty text is the sign of an unguarded action, so each table entry needs a non-empty one.
    if (message.isEmpty())
        return true;
    ToastRequest t;
    t.title = QStringLiteral("Demo Mode");
    t.message = message;
    t.argb = 0xE6FF9800; // orange at 90 %
    t.textArgb = 0xFFFFFFFF;
    t.icon = demo_guard_detail::kInfoIcon;
    t.durationMs = 3000;
    t.stacked = true;
    Toaster::post(t);
    Console::line(QStringLiteral("🎭 Demo mode blocked action: \"") + action + QLatin1Char('"'));
    return false;
}

// The name has to match a table key, since an unknown name is allowed.
bool DemoGuard::allowPayment() { return checkAction(QStringLiteral("payment")); }
bool DemoGuard::allowNotification() { return checkAction(QStringLiteral("send_notification")); }
