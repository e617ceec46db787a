#include "theme_controller.h"

#include "core/di.h"
#include "stores/kv_store.h"


ThemeController::Mode ThemeController::modeFromText(const QString &text) {
    if (text == QLatin1String("dark"))
        return Mode::Dark;
    if (text == QLatin1String("system"))
        return Mode::System;
    return Mode::Light;
}

void ThemeController::onInit() {
    themeMode.set(modeFromText(KvStore::instance().getString(QString::fromLatin1(kPreferenceKey))));
}
