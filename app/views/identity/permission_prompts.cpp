// The permission manager's dialogs: the notification reminder and the camera explanations.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controllers/identity/universal_permission_manager.h"
#include "core/async.h"
#include "views/identity/identity_snacks.h"
#include "views/identity/identity_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"

namespace permission_prompts_detail {
// An answer of the prompt: closes it with `result`.
KButton *button(const QString &text, quint32 argb, const QString &name, int result) {
    return IdentityUi::button(text, argb, name, [result] { KPopup::closeTop(result); });
}
QCoro::Task<int> ask(QString title, QList<QWidget *> children) {
    DialogStaticOptions o;
    const QVariant r = co_await KPopup::popUp(title, children, o);
    co_return r.isValid() ? r.toInt() : 0;
}
QCoro::Task<UniversalPermissionManager::ReminderChoice> reminder(int count) {
    QList<QWidget *> c;
    c << IdentityUi::text(QStringLiteral("You're missing important school updates!"), QStringLiteral("color: #C62828; font-weight: 600;"))
      << IdentityUi::text(QStringLiteral("Enable notifications to never miss:"))
      << IdentityUi::text(QStringLiteral("🚨 Urgent school announcements & emergency alerts"))
      << IdentityUi::text(QStringLiteral("📚 Assignment deadlines & homework reminders"))
      << IdentityUi::text(QStringLiteral("🎉 School events, sports updates & celebrations"))
      << IdentityUi::text(QStringLiteral("💬 Direct messages from teachers & staff"))
      << IdentityUi::text(QStringLiteral("📋 Grade updates & academic progress"));
    if (count >= 3)
        c << IdentityUi::text(QStringLiteral("You can disable these reminders in settings"),
                              QStringLiteral("background: #FFF3E0; padding: 6px;"));
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->addWidget(button(QStringLiteral("Not Now"), 0xFF9E9E9E, QStringLiteral("reminderNotNow"), 0));
    if (count >= 3)
        rl->addWidget(button(QStringLiteral("Stop Reminding"), 0xFF9E9E9E, QStringLiteral("reminderStop"), 1));
    rl->addWidget(button(QStringLiteral("Enable Notifications"), 0xFFFF9800, QStringLiteral("reminderEnable"), 2));
    c << row;
    const int r = co_await ask(QStringLiteral("Stay Updated!"), c);
    co_return r == 2 ? UniversalPermissionManager::ReminderChoice::Enable
                     : (r == 1 ? UniversalPermissionManager::ReminderChoice::StopReminding : UniversalPermissionManager::ReminderChoice::NotNow);
}
QCoro::Task<bool> blocked() {
    QList<QWidget *> c;
    c << IdentityUi::text(QStringLiteral("Notifications are blocked. To enable them:\n1. Tap \"Open Settings\" below\n"
                                         "2. Find \"Notifications\"\n3. Enable \"Show notifications\"\n4. Return to the app"));
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->addWidget(button(QStringLiteral("Cancel"), 0xFF9E9E9E, QStringLiteral("blockedCancel"), 0));
    rl->addWidget(button(QStringLiteral("Open Settings"), 0xFFFF9800, QStringLiteral("blockedOpen"), 1));
    c << row;
    co_return (co_await ask(QStringLiteral("Enable in Settings"), c)) == 1;
}
QCoro::Task<bool> cameraExplanation(QString reason) {
    QList<QWidget *> c;
    c << IdentityUi::text(reason);
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->addWidget(button(QStringLiteral("Not Now"), 0xFF9E9E9E, QStringLiteral("cameraNotNow"), 0));
    rl->addWidget(button(QStringLiteral("Allow Camera"), 0xFF3279B6, QStringLiteral("cameraAllow"), 1));
    c << row;
    co_return (co_await ask(QStringLiteral("Camera Access"), c)) == 1;
}
QCoro::Task<> cameraSettings(QString reason) {
    QList<QWidget *> c;
    c << IdentityUi::text(reason) << IdentityUi::text(QStringLiteral("Camera access is off. Allow it for this app in the system settings."))
      << button(QStringLiteral("OK"), 0xFF3279B6, QStringLiteral("cameraSettingsOk"), 0);
    co_await ask(QStringLiteral("Camera Access"), c);
}
const bool installed = [] {
    UniversalPermissionManager::Prompts p;
    p.reminder = reminder;
    p.notificationsEnabled = [] {
        IdentitySnacks::show(true, QStringLiteral("Notifications Enabled!"), QStringLiteral("You'll now receive important school updates"), true);
    };
    p.notificationsBlocked = blocked;
    p.openedSettingsHint = [] {
        IdentitySnacks::show(false, QStringLiteral("Enable Notifications"),
                             QStringLiteral("Tap \"Notifications\" and enable \"Show notifications\""), false, 5000);
    };
    p.cameraExplanation = cameraExplanation;
    p.cameraSettings = cameraSettings;
    UniversalPermissionManager::setPrompts(p);
    return true;
}();
} // namespace permission_prompts_detail
