#pragma once
// A language switch as the app makes it, for screens opened afterwards: the language controller
// registered (its start-up done) and the kit's three-language texts following its language.
#include <QLocale>
#include <QStringList>
#include <QTabBar>
#include <string>

#include "controllers/settings/localization_controller.h"
#include "core/di.h"
#include "test_util.h"
#include "widgets/kit_env.h"

namespace testutil {
inline LocalizationController &switchableLanguage() {
    auto &loc = Di::putPermanent<LocalizationController>();
    testutil::waitUntil([&loc] { return loc.startupDone(); }, testutil::scaledWaitMs(8000));
    KitEnv::setLanguageProvider([&loc] {
        switch (loc.appliedLocale.get().language()) {
        case QLocale::Afrikaans: return KitEnv::Language::Afrikaans;
        case QLocale::Zulu: return KitEnv::Language::Zulu;
        default: return KitEnv::Language::English;
        }
    });
    return loc;
}

// A tab strip's titles in order, " | " between them, as a switch test compares them.
inline std::string tabTitles(const QTabBar *strip) {
    QStringList out;
    for (int i = 0; i < strip->count(); ++i)
        out << strip->tabText(i);
    return out.join(QStringLiteral(" | ")).toStdString();
}
} // namespace testutil
