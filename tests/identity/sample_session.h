#pragma once
// The session road's world: a user signing in to one sample school, the session token read from
// the key-value store, the gateway online unless a test says otherwise.
#include <QDateTime>
#include <QStringList>

#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "core/settings.h"
#include "kv_test_util.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"
#include "stores/secret_store.h"

class IdentityFixture : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        setOnline(true);
        scriptSampleSchool();
    }

    static Json userRecord(const Json &extra = Json::object()) {
        Json u{{"ID", "1001"},      {"Title", "Mrs"},     {"Name", "Thandi"}, {"Surname", "Mokoena"},
               {"Email", "principal@sample.school"}, {"token", kToken}, {"hasAcceptedTerms", "1"}};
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
        s.setString("USER_MODEL", dumpJsonText(UserModel::fromJson(userRecord({{"hasAcceptedTerms", termsAccepted ? "1" : "0"}})).toJson()));
        s.setString("USER_EMAIL", "principal@sample.school");
        s.setString("LOGIN_EXPIRATION", UserController::formatStamp(expiry));
        s.setString("LAST_ACTIVITY", UserController::formatStamp(lastActivity));
        s.setString("SELECTED_CHANNEL", dumpJsonText(channel("501", "1")));
    }

    // The values the start seals at rest.
    static QStringList sealedKeys() { return {QStringLiteral("TOKEN"), QStringLiteral("USER_MODEL")}; }
    // A session an earlier run stored, its sealed values sealed with a data key that `keyring`
    // (a stand-in secret service) holds.
    void storeSealedSession(SecretStore::FakeService &keyring, const QDateTime &expiry, const QDateTime &lastActivity) {
        const QByteArray key(32, 'K');
        keyring.entries.insert(QString::fromLatin1(KvStore::kDataKeyName), QString::fromLatin1(key.toBase64()));
        KvStore &s = KvStore::instance();
        s.setSecretKeys(sealedKeys());
        ASSERT_TRUE(s.unlockSecretsWithKey(key));
        storeSession(expiry, lastActivity);
    }
    // A new run: the store reads its file afresh and asks `keyring` for the data key, as the start
    // does (not the fixture's secret file). Answers whether the sealed values opened.
    bool startRunWith(SecretStore::FakeService &keyring) {
        KvStore &s = KvStore::instance();
        s.forgetSecretsForTests();
        s.reload();
        Settings::setOverride(QStringLiteral("secret_backend"), {});
        Settings::setOverride(QStringLiteral("secret_timeout_ms"), QStringLiteral("50"));
        SecretStore::setFakeServiceForTests(&keyring);
        s.setSecretKeys(sealedKeys());
        return await(s.unlockSecrets());
    }
    // The stored rows as they lie in the file.
    static Json storedRows() { return tryParseJson(kvtest::storedText(KvStore::instance())).value_or(Json()); }

};
