/*
 * Puts the process-wide services that identity tests touch into a known state and puts them back
 * afterwards. SetUp points the host settings at a local backend, then replaces the gateway hooks
 * and the navigation backend with lambdas that read and write the fixture's own members. Tests
 * steer a run through those members and the scripted replies, then read the routes, toasts and
 * console lines it left. Controllers are not started by SetUp, so a test can store a session or
 * change replies before calling startControllers.
 */
#pragma once
// The session road against a fresh stand-in backend: temporary key-value store, recording
// toaster, navigation recorded (or the real navigator for the screen tests), manual clock off.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "plugins/plugins.h"
#include "services/app_navigation.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "test_util.h"
#include "utils/http_service.h"
#include "utils/urls.h"

class IdentityFixture : public ::testing::Test {
protected:
    static constexpr const char *kToken = "tok-IDENTITY-9931";

    void SetUp() override {
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        // The folder is set before clear, so that clearing acts on the temporary store and not on
        // the folder used before.
        KvStore::setFolder(dir.path());
        KvStore::instance().clear();
        ASSERT_TRUE(backend.start());
        // The origin is read only after the backend has started; all four hosts share it, so
        // requests to any of them arrive at the same place.
        for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
            Settings::setOverride(QString::fromLatin1(k), backend.origin());
        URLS::resetForTests();
        Di::resetForTests();
        Plugins::resetForTests();
        Toaster::install(&toaster);
        auto &h = HttpService::instance().hooks();
        // Copied before the assignments below, because h refers to the live hooks and TearDown
        // needs their earlier values.
        saved = h;
        // Read from the store at each call, so a test that rewrites TOKEN changes the session for
        // the next request.
        h.token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        h.setLoading = {};
        // Looks at the member each time it is asked, so flipping online in mid-test takes effect.
        h.connected = [this]() -> QCoro::Task<bool> { co_return online; };
        AppNavigation::Backend rec;
        rec.offAllNamed = [this](const QString &r, RouteArgs) {
            routes << r;
            current = r;
            return AppNavigation::answered();
        };
        // A push is told from a replacement by its prefix: offAllNamed("/home") then
        // toNamed("/EditUser") records "/home", "push /EditUser", while current holds the bare
        // "/EditUser".
        rec.toNamed = [this](const QString &r, RouteArgs) {
            routes << QStringLiteral("push ") + r;
            current = r;
            return AppNavigation::answered();
        };
        rec.currentRoute = [this] { return current; };
        previousNav = AppNavigation::install(rec);
        // Lines printed earlier in SetUp are not captured, so console checks cover only what
        // follows.
        capture = std::make_unique<Console::Capture>();
        scriptSampleSchool();
    }

    void TearDown() override {
        // Controllers go first, while the backend, hooks and toaster they may use still stand.
        Di::resetForTests();
        AppNavigation::setGate({});
        AppNavigation::install(previousNav);
        capture.reset();
        // The installed lambdas capture this, so they have to be replaced before the fixture is
        // destroyed.
        HttpService::instance().hooks() = saved;
        Toaster::install(nullptr);
        Plugins::resetForTests();
        Settings::clearOverrides();
        URLS::resetForTests();
        Clock::reset();
        backend.stop();
    }

    static Json userRecord(const Json &extra = Json::object()) {
        Json u{{"ID", "1001"},      {"Title", "Mrs"},     {"Name", "Thandi"}, {"Surname", "Mokoena"},
               {"Email", "principal@sample.school"}, {"token", kToken}, {"hasAcceptedTerms", "1"}};
        // Entries in extra win over the defaults: {"hasAcceptedTerms", "0"} replaces the "1"
        // above, and unknown keys are added.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            u[it.key()] = it.value();
        return u;
    }
    static Json channel(const char *sid, const char *role) {
        return Json{{"Role", "Principal"}, {"ChannelID", sid}, {"SchoolName", std::string("School ") + sid},
                    {"linkToUser", "2001"}, {"count", 1}, {"roleId", role}, {"roleDesc", "Administrator"},
                    {"Active", "1"}, {"Logo", ""}};
    }

    // One school, terms accepted, a small menu.
    void scriptSampleSchool(const Json &user = userRecord()) {
        // The user argument shapes only this reply. The terms check below answers "1" regardless,
        // so a test of unaccepted terms must script that action too.
        backend.reply("loginUserV2", Json{{"success", true}, {"data", user}});
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({channel("501", "1")})}});
        backend.reply("getJoinChannelsV2", Json{{"success", true}, {"data", 0}});
        backend.reply("getUserMenu", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"Naam", "Home"}}})}});
        backend.reply("checkTermsAcceptanceStatus", Json{{"success", true}, {"data", Json{{"hasAcceptedTerms", "1"}}}});
    }

    UserController &startControllers() {
        auto &u = Di::putPermanent<UserController>();
        Di::putPermanent<ChannelController>();
        return u;
    }

    // A stored session as a sign-in leaves it, with the given expiry and last activity.
    void storeSession(const QDateTime &expiry, const QDateTime &lastActivity, bool termsAccepted = true) {
        KvStore &s = KvStore::instance();
        s.setString("TOKEN", kToken);
        // Passed through UserModel so that the stored text has the keys the model itself writes.
        s.setString("USER_MODEL", dumpJsonText(UserModel::fromJson(userRecord({{"hasAcceptedTerms", termsAccepted ? "1" : "0"}})).toJson()));
        s.setString("USER_EMAIL", "principal@sample.school");
        // Uses the controller's own formatter, so the stamps are in the form it writes.
        s.setString("LOGIN_EXPIRATION", UserController::formatStamp(expiry));
        s.setString("LAST_ACTIVITY", UserController::formatStamp(lastActivity));
        s.setString("SELECTED_CHANNEL", dumpJsonText(channel("501", "1")));
    }

    bool consoleHasSecret(const QString &secret = QString::fromLatin1(kToken)) const {
        for (const auto &l : capture->lines())
            if (l.contains(secret))
                return true;
        return false;
    }
    QStringList toastTexts() const {
        QStringList out;
        for (const auto &t : toaster.shown)
            out << t.title + QStringLiteral(": ") + t.message;
        return out;
    }

    QTemporaryDir dir;
    StandInBackend backend;
    RecordingToaster toaster;
    GatewayHooks saved;
    AppNavigation::Backend previousNav;
    QStringList routes;
    QString current;
    bool online = true;
    std::unique_ptr<Console::Capture> capture;
};
