/*
 * Turns the mode and the desktop's appearance into one dark state. onInit() restores the mode and
 * listens to both sources, and setMode() changes the first of them. Either change leads to
 * announceIfChanged(), which compares with m_lastDark.
 */
#include "controllers/settings/theme_controller.h"

#include "core/di.h"
#include "core/platform_brightness.h"
#include "stores/kv_store.h"


ThemeController::Mode ThemeController::modeFromText(const QString &text) {
    if (text == QLatin1String("dark"))
        return Mode::Dark;
    if (text == QLatin1String("system"))
        return Mode::System;
    return Mode::Light;
}

QString ThemeController::textOf(Mode mode) {
    switch (mode) {
    case Mode::Dark: return QStringLiteral("dark");
    case Mode::System: return QStringLiteral("system");
    case Mode::Light: break;
    }
    return QStringLiteral("light");
}

bool ThemeController::isDark() const {
    switch (themeMode.get()) {
    case Mode::Dark: return true;
    case Mode::System: return PlatformBrightness::dark().get();
    case Mode::Light: break;
    }
    return false;
}

void ThemeController::onInit() {
    themeMode.set(modeFromText(KvStore::instance().getString(QString::fromLatin1(kPreferenceKey))));
    // Taken before the connections are made, so restoring the mode announces nothing.
    m_lastDark = isDark();
    connect(&themeMode, &Notifier::changed, this, &ThemeController::announceIfChanged);
    connect(&PlatformBrightness::dark(), &Notifier::changed, this, &ThemeController::announceIfChanged);
}

void ThemeController::announceIfChanged() {
    const bool dark = isDark();
    // Going from Dark to System on a dark desktop changes the mode but not the result, so
    // listeners are not told.
    if (dark == m_lastDark)
        return;
    m_lastDark = dark;
    darkChanged.notify();
}

QCoro::Task<> ThemeController::setMode(Mode mode) {
    themeMode.set(mode);
    KvStore::instance().setString(QString::fromLatin1(kPreferenceKey), textOf(mode));
    co_return;
}
