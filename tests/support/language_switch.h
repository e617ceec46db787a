#pragma once
// A language switch as the app makes it, for screens opened afterwards: the language controller
// registered (its start-up done) and the kit's three-language texts following its language.
#include <QLocale>

#include "controllers/settings/localization_controller.h"
#include "core/di.h"
#include "test_util.h"
#include "widgets/kit_env.h"

namespace testutil {
inline LocalizationController &switchableLanguage() {
    auto &loc = Di::putPermanent<LocalizationController>();
    testutil::waitUntil([&loc] { return loc.startupDone(); }, 8000);
    KitEnv::setLanguageProvider([&loc] {
        switch (loc.appliedLocale.get().language()) {
        case QLocale::Afrikaans: return KitEnv::Language::Afrikaans;
        case QLocale::Zulu: return KitEnv::Language::Zulu;
        default: return KitEnv::Language::English;
        }
    });
    return loc;
}

// The languages a switch test goes through, from English: Afrikaans, isiZulu, then back.
inline const QList<QLocale::Language> &switchRound() {
    static const QList<QLocale::Language> round{QLocale::Afrikaans, QLocale::Zulu, QLocale::English};
    return round;
}
} // namespace testutil
