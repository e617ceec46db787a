/*
 * Builds the dark mode tip and keeps the user's answer in the key-value store. The constructor
 * wires the two buttons, then asks shouldShow() for its visibility. tryIt() and dismiss() each
 * write their own key before hiding, which is how the next banner made learns of the answer.
 */
#include "widgets/settings/dark_mode_prompt_banner.h"

#include <QPushButton>
#include <QToolButton>

#include "controllers/settings/theme_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "stores/kv_store.h"
#include "ui/after_frame.h"
#include "views/settings/settings_dialogs.h"
#include "widgets/settings/settings_ui.h"

bool DarkModePromptBanner::shouldShow() {
    KvStore &store = KvStore::instance();
    if (store.getBool(QString::fromLatin1(kAcceptedKey), false))
        return false;
    // A missing key reads as 0, long past, so a tip that was never closed passes this test.
    if (Clock::nowMs() < store.getInt(QString::fromLatin1(kDismissedUntilKey), 0))
        return false;
    if (auto *t = Di::tryFind<ThemeController>(); t && t->isDark())
        return false;
    return true;
}

DarkModePromptBanner::DarkModePromptBanner(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("darkModePromptBanner"));
    const SettingsUi::TipBar bar = SettingsUi::tipBar(this, QColor(0x26, 0x32, 0x38), "dark_mode",
                                                      QStringLiteral("Try Dark mode — easier on the eyes"),
                                                      QStringLiteral("Try it"), QStringLiteral("Close the Dark mode tip"));
    bar.text->setObjectName(QStringLiteral("darkModePromptText"));
    bar.action->setObjectName(QStringLiteral("darkModeTryIt"));
    bar.action->setAccessibleName(QStringLiteral("Try Dark mode"));
    connect(bar.action, &QPushButton::clicked, this, &DarkModePromptBanner::tryIt);
    bar.close->setObjectName(QStringLiteral("darkModePromptClose"));
    connect(bar.close, &QToolButton::clicked, this, &DarkModePromptBanner::dismiss);
    setVisible(shouldShow());
}

void DarkModePromptBanner::dismiss() {
    // kDismissMs is 2,592,000,000, more than a 32-bit int holds; its qint64 type keeps the sum in
    // 64 bits.
    KvStore::instance().setInt(QString::fromLatin1(kDismissedUntilKey), Clock::nowMs() + kDismissMs);
    hide();
}

void DarkModePromptBanner::tryIt() {
    // Stored before the mode is changed, so the acceptance holds even when no ThemeController is
    // registered or setMode() fails.
    KvStore::instance().setBool(QString::fromLatin1(kAcceptedKey), true);
    if (auto *t = Di::tryFind<ThemeController>())
        fireAndForget(t->setMode(ThemeController::Mode::Dark), QStringLiteral("Dark mode"));
    hide();
    afterFrame(this, [] { fireAndForget(SettingsDialogs::darkModeWelcome(), QStringLiteral("Dark mode welcome")); });
}
