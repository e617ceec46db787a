/*
 * Gives tests process-wide stores and services that start from reset state, kept in one temporary
 * folder and answered by one backend. SetUp redirects storage, starts the backend, and only then
 * copies its origin into the host settings. TearDown deletes the window before resetting the state
 * behind it, and stops the backend last.
 */
#pragma once
// A start-up world: temporary stores and caches, a stand-in backend behind every host setting,
// a recording toaster and captured console lines.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "nav/auth_middleware.h"
#include "stand_in_backend.h"
#include "startup/app_errors.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "stores/secret_store.h"
#include "test_util.h"
#include "ui/navigator.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "views/home/my_app.h"

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs, so
        // it must cope with a null capture and window.
        ASSERT_TRUE(dir.isValid());
        KvStore::setFolder(dir.path() + "/kv");
        KvStore::instance().clear();
        Settings::setOverride("secret_backend", "file");
        SecretStore::setFallbackFolder(dir.path() + "/secrets");
        SecretStore::resetForTests();
        DiskImageCache::setRootFolder(dir.path() + "/images");
        BoxDb::resetForTests();
        ASSERT_TRUE(backend.start());
        for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
            Settings::setOverride(QString::fromLatin1(k), backend.origin());
        Settings::setOverride("update_feed_host", backend.origin());
        URLS::resetForTests();
        Di::resetForTests();
        Navigator::instance().resetForTests();
        AuthMiddleware::resetForTests();
        Toaster::install(&toaster);
        // Only the variable's presence counts: SHELL_ECHO=0 passes true too.
        capture = std::make_unique<Console::Capture>(qEnvironmentVariableIsSet("SHELL_ECHO"));
    }

    void TearDown() override {
        capture.reset();
        delete window;
        MyApp::resetForTests();
        Navigator::instance().resetForTests();
        AuthMiddleware::resetForTests();
        Di::resetForTests();
        // Runs pending deleteLater() calls now, so those objects do not die during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The installed pointer refers to a member, so it is withdrawn before the fixture is
        // destroyed.
        Toaster::install(nullptr);
        AppErrors::uninstall();
        BoxDb::resetForTests();
        Settings::clearOverrides();
        SecretStore::resetForTests();
        URLS::resetForTests();
        // Pooled connections to this backend must not be reused by the next test's client.
        HttpService::instance().client().clearConnectionCache();
        backend.stop();
    }

    // Valid only between SetUp and TearDown, while capture is non-null.
    int lineIndex(const QString &fragment) const { return capture->indexOf(fragment); }
    bool hasLine(const QString &fragment) const { return capture->contains(fragment); }

    QTemporaryDir dir;
    StandInBackend backend;
    RecordingToaster toaster;
    std::unique_ptr<Console::Capture> capture;
    // Owned by the fixture once a test assigns it: must be heap-allocated and not deleted
    // elsewhere.
    QWidget *window = nullptr;
};
