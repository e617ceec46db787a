// The permission manager's dialogs: the notification reminder and the camera explanations.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controllers/identity/universal_permission_manager.h"
#include "core/async.h"
#include "core/toaster.h"
#include "views/identity/identity_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_accessibility.h"
#include "widgets/style/material_icons.h"

namespace permission_prompts_detail {
// An answer of the prompt: closes it with `result`.
KButton *button(const QString &text, quint32 argb, const QString &name, int result) {
    // The number given to closeTop() is what ask() receives from popUp(), so each prompt's button
    // codes and its reading of the result must agree.
    return IdentityUi::button(text, argb, name, [result] { KPopup::closeTop(result); });
}
// The prompt's two answers side by side.
QWidget *answers(KButton *first, KButton *second) {
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->addWidget(first);
    rl->addWidget(second);
    return row;
}
// Waits for the prompt and turns its result into a button code. A prompt that ends without a value
// gives an invalid QVariant and so 0, which is why 0 has to stay the declining answer in every
// prompt below. Title and children are taken by value because a coroutine's reference parameters
// could dangle once it suspends.
QCoro::Task<int> ask(QString title, QList<QWidget *> children) {
    DialogStaticOptions o;
    const QVariant r = co_await KPopup::popUp(title, children, o);
    co_return r.isValid() ? r.toInt() : 0;
}
// A line of the prompts' lists: the emoji at 16 points, a 12-pixel gap, the text at 14 points
// filling the rest of the line.
QWidget *benefitItem(const QString &emoji, const QString &text) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 2, 0, 2);
    l->setSpacing(12);
    auto *icon = IdentityUi::text(emoji, QStringLiteral("font-size: 16px;"));
    icon->setWordWrap(false);
    KitAccessibility::setDecorative(icon); // the text says it; the emoji is decoration
    // Aligned to the top so the emoji stays level with the first line when the text beside it runs
    // over several.
    l->addWidget(icon, 0, Qt::AlignTop);
    l->addWidget(IdentityUi::text(text, QStringLiteral("font-size: 14px;")), 1);
    row->setObjectName(QStringLiteral("benefitItem"));
    return row;
}
// A tinted box with an icon beside its words.
QWidget *notice(const QString &icon, const QString &text, const QString &background, const QString &textStyle) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("promptNotice"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the tint and rounded corners on the box itself; a bare background rule
    // would also reach the labels inside it.
    box->setStyleSheet(QStringLiteral("#promptNotice { background: %1; border-radius: 8px; }").arg(background));
    auto *l = new QHBoxLayout(box);
    l->setSpacing(8);
    auto *glyph = IdentityUi::text(icon);
    glyph->setWordWrap(false);
    KitAccessibility::setDecorative(glyph);
    l->addWidget(glyph, 0, Qt::AlignTop);
    l->addWidget(IdentityUi::text(text, textStyle), 1);
    return box;
}
// Builds the reminder from the number passed in and maps the button code to a choice. From a count
// of 3 on, it gains a note about the settings and a third button: a count of 2 offers Not Now and
// Enable Notifications, a count of 3 offers Stop Reminding as well.
QCoro::Task<UniversalPermissionManager::ReminderChoice> reminder(int count) {
    QList<QWidget *> c;
    c << notice(QStringLiteral("⚠️"), QStringLiteral("You're missing important school updates!"), QStringLiteral("#FFEBEE"),
                QStringLiteral("color: #C62828; font-weight: 600;"))
      << IdentityUi::text(QStringLiteral("Enable notifications to never miss:"))
      << benefitItem(QStringLiteral("🚨"), QStringLiteral("Urgent school announcements & emergency alerts"))
      << benefitItem(QStringLiteral("📚"), QStringLiteral("Assignment deadlines & homework reminders"))
      << benefitItem(QStringLiteral("🎉"), QStringLiteral("School events, sports updates & celebrations"))
      << benefitItem(QStringLiteral("💬"), QStringLiteral("Direct messages from teachers & staff"))
      << benefitItem(QStringLiteral("📋"), QStringLiteral("Grade updates & academic progress"));
    if (count >= 3)
        c << notice(QStringLiteral("ℹ️"), QStringLiteral("You can disable these reminders in settings"), QStringLiteral("#FFF3E0"), QString());
    // Built by hand because answers() takes exactly two buttons and this row may hold three. The
    // codes are fixed to the buttons, not to their positions, so Enable Notifications gives 2
    // whether or not Stop Reminding is there.
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->addWidget(button(QStringLiteral("Not Now"), 0xFF9E9E9E, QStringLiteral("reminderNotNow"), 0));
    if (count >= 3)
        rl->addWidget(button(QStringLiteral("Stop Reminding"), 0xFF9E9E9E, QStringLiteral("reminderStop"), 1));
    rl->addWidget(button(QStringLiteral("Enable Notifications"), 0xFFFF9800, QStringLiteral("reminderEnable"), 2));
    c << row;
    const int r = co_await ask(QStringLiteral("Stay Updated!"), c);
    // Anything but 1 or 2 becomes NotNow, including a prompt closed without an answer, so the
    // reminders are stopped only by an explicit press.
    co_return r == 2 ? UniversalPermissionManager::ReminderChoice::Enable
                     : (r == 1 ? UniversalPermissionManager::ReminderChoice::StopReminding : UniversalPermissionManager::ReminderChoice::NotNow);
}
// True only when Open Settings was pressed. The prompt itself opens nothing; acting on the answer
// is left to the caller.
QCoro::Task<bool> blocked() {
    QList<QWidget *> c;
    c << IdentityUi::text(QStringLiteral("Notifications are blocked. To enable them:\n1. Tap \"Open Settings\" below\n"
                                         "2. Find \"Notifications\"\n3. Enable \"Show notifications\"\n4. Return to the app"));
    c << answers(button(QStringLiteral("Cancel"), 0xFF9E9E9E, QStringLiteral("blockedCancel"), 0),
                 button(QStringLiteral("Open Settings"), 0xFFFF9800, QStringLiteral("blockedOpen"), 1));
    co_return (co_await ask(QStringLiteral("Enable in Settings"), c)) == 1;
}
// The reason is taken by value so that it belongs to the coroutine and not to the caller's string.
// It heads the prompt, above a fixed list of uses. Not Now and a prompt closed without an answer
// both give false.
QCoro::Task<bool> cameraExplanation(QString reason) {
    QList<QWidget *> c;
    c << IdentityUi::text(reason) << IdentityUi::text(QStringLiteral("Camera access is required for:"), QStringLiteral("font-weight: 500;"))
      << benefitItem(QStringLiteral("📱"), QStringLiteral("Scanning QR codes"))
      << benefitItem(QStringLiteral("📸"), QStringLiteral("Taking photos for assignments"))
      << benefitItem(QStringLiteral("🎫"), QStringLiteral("Scanning tickets and passes"))
      << benefitItem(QStringLiteral("📋"), QStringLiteral("Attendance and check-ins"));
    c << answers(button(QStringLiteral("Not Now"), 0xFF9E9E9E, QStringLiteral("cameraNotNow"), 0),
                 button(QStringLiteral("Allow Camera"), 0xFF3279B6, QStringLiteral("cameraAllow"), 1));
    co_return (co_await ask(QStringLiteral("Camera Access Needed"), c)) == 1;
}
// Differs from cameraExplanation() in its positive answer, which points to the settings instead of
// asking for the camera directly.
QCoro::Task<bool> cameraSettings(QString reason) {
    QList<QWidget *> c;
    c << IdentityUi::text(reason) << IdentityUi::text(QStringLiteral("To use this feature, please:"), QStringLiteral("font-weight: 500;"));
    c << answers(button(QStringLiteral("Cancel"), 0xFF9E9E9E, QStringLiteral("cameraSettingsCancel"), 0),
                 button(QStringLiteral("Open Settings"), 0xFF3279B6, QStringLiteral("cameraSettingsOpen"), 1));
    co_return (co_await ask(QStringLiteral("Camera Permission Required"), c)) == 1;
}
// Initialising this constant runs the lambda during static initialisation, normally before main(),
// so the prompts are registered without any call from elsewhere. Code placed directly in the
// lambda must therefore not need a QApplication or create widgets. The handlers do so only later,
// when they are called. The value true carries no meaning; it just gives the constant something to
// hold.
const bool installed = [] {
    UniversalPermissionManager::Prompts p;
    p.reminder = reminder;
    // Light bars with dark text and a mark of their colour: allowed, at the top in green; the way
    // on in the settings, at the bottom in orange (a hint, not a failure).
    p.notificationsEnabled = [] {
        Toaster::post({.title = QStringLiteral("Notifications Enabled!"), .message = QStringLiteral("You'll now receive important school updates"),
                       .argb = 0xFFC8E6C9, .position = ToastRequest::Position::Top, .durationMs = 3000, .textArgb = 0xFF1B5E20,
                       .icon = MaterialIcons::checkCircle});
    };
    p.notificationsBlocked = blocked;
    p.openedSettingsHint = [] {
        Toaster::post({.title = QStringLiteral("Enable Notifications"),
                       .message = QStringLiteral("Tap \"Notifications\" and enable \"Show notifications\""), .argb = 0xFFFFE0B2,
                       .position = ToastRequest::Position::Bottom, .durationMs = 5000, .textArgb = 0xFFA33F00,
                       .icon = MaterialIcons::settings});
    };
    p.cameraExplanation = cameraExplanation;
    p.cameraSettings = cameraSettings;
    // Hands over the whole set at once, so a new handler has to be assigned above this line to be
    // part of it.
    UniversalPermissionManager::setPrompts(p);
    return true;
}();
} // namespace permission_prompts_detail
