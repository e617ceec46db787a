#pragma once
// A settings-area world: temporary stores, a stand-in backend behind every host setting, a
// recording toaster, captured console lines and a clean container, navigator and catalogue.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/platform_brightness.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "l10n/app_localizations.h"
#include "services/settings/version_manager.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "test_util.h"
#include "ui/navigator.h"
#include "utils/feature_flags.h"
#include "utils/urls.h"

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        KvStore::setFolder(dir.path() + "/kv");
        KvStore::instance().clear();
        KvStore::named("preferences").clear();
        ASSERT_TRUE(backend.start());
        for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host", "update_feed_host"})
            Settings::setOverride(QString::fromLatin1(k), backend.origin());
        URLS::resetForTests();
        Di::resetForTests();
        Navigator::instance().resetForTests();
        Toaster::install(&toaster);
        FeatureFlags::setReader({});
        AppLocalizations::clearMerged();
        VersionManager::resetForTests();
        PlatformBrightness::dark().set(false);
        capture = std::make_unique<Console::Capture>(qEnvironmentVariableIsSet("SETTINGS_ECHO"));
    }

    void TearDown() override {
        capture.reset();
        Navigator::instance().resetForTests();
        Di::resetForTests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Toaster::install(nullptr);
        FeatureFlags::setReader({});
        AppLocalizations::clearMerged();
        VersionManager::resetForTests();
        PlatformBrightness::dark().set(false);
        Clock::reset();
        Settings::clearOverrides();
        URLS::resetForTests();
        backend.stop();
    }

    bool hasLine(const QString &fragment) const { return capture->contains(fragment); }
    bool toastTitled(const QString &title) const {
        for (const auto &t : toaster.shown)
            if (t.title == title)
                return true;
        return false;
    }

    QTemporaryDir dir;
    StandInBackend backend;
    RecordingToaster toaster;
    std::unique_ptr<Console::Capture> capture;
};
