#pragma once
// A gateway wired to a fresh stand-in backend, a temporary key-value store and a recording toaster.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "test_util.h"
#include "utils/feature_flags.h"
#include "utils/http_service.h"
#include "utils/offline_write_queue.h"
#include "utils/urls.h"

class GatewayFixture : public ::testing::Test {
protected:
    static constexpr const char *kToken = "tok-SECRET-4711";

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        KvStore::setFolder(dir.path());
        KvStore::instance().clear();
        ASSERT_TRUE(backend.start());
        for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
            Settings::setOverride(QString::fromLatin1(k), backend.origin());
        URLS::resetForTests();
        Di::resetForTests();
        Toaster::install(&toaster);
        FeatureFlags::setReader({});
        IOfflineWriteQueue::setInstance(nullptr);
        auto &h = HttpService::instance().hooks();
        saved = h;
        h.token = [] { return QString::fromLatin1(kToken); };
        h.schoolId = [] { return QStringLiteral("77"); };
        h.schoolLogo = [] { return QStringLiteral("logo.png"); };
        h.setLoading = [this](bool on) { loadingEvents << on; };
        h.connected = {};
        savedOptions = HttpService::instance().options();
        capture = std::make_unique<Console::Capture>();
    }

    void TearDown() override {
        capture.reset();
        HttpService::instance().hooks() = saved;
        HttpService::instance().options() = savedOptions;
        Toaster::install(nullptr);
        IOfflineWriteQueue::setInstance(nullptr);
        FeatureFlags::setReader({});
        Di::resetForTests();
        Settings::clearOverrides();
        URLS::resetForTests();
        backend.stop();
    }

    GatewayReply call(Json params, QString action, CallOptions o = {}) {
        return testutil::await(HttpService::instance().send(std::move(params), std::move(action), std::move(o)), 20000);
    }

    void setOffline() {
        HttpService::instance().hooks().connected = []() -> QCoro::Task<bool> { co_return false; };
    }

    bool consoleHasSecret() const {
        for (const auto &l : capture->lines())
            if (l.contains(QLatin1String(kToken)))
                return true;
        return false;
    }

    QTemporaryDir dir;
    StandInBackend backend;
    RecordingToaster toaster;
    GatewayHooks saved;
    HttpOptions savedOptions;
    QList<bool> loadingEvents;
    std::unique_ptr<Console::Capture> capture;
};
