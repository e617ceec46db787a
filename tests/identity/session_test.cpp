// The session controller against the stand-in backend: sign-in, restore, expiry, sign-out.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include "answers_util.h"
#include "recording_offline_queue.h"
#include "recording_url_launcher.h"
#include "sample_session.h"

#include "core/di.h"
#include "core/settings.h"
#include "plugins/i_local_auth.h"
#include "plugins/plugins.h"
#include "services/identity/biometric_service.h"
#include "services/identity/linux_identity_provider.h"
#include "services/identity/user_service.h"
#include "stores/box_db.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/offline/offline_queue_manager.h"
#include "utils/type_util.h"

using SessionTest = IdentityFixture;

TEST_F(SessionTest, SignInStoresTheSessionAndHandsOverToTheSchool) {
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser(" principal@sample.school ", Json{{"GooglePassword", "s3cret pw "}})));
    const auto req = backend.last("loginUserV2");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("GoogleEmail"), "principal@sample.school");
    EXPECT_EQ(req->field("GooglePassword"), "s3cret pw ");
    EXPECT_TRUE(req->hasField("fToken"));
    KvStore &s = KvStore::instance();
    EXPECT_EQ(s.getString("TOKEN"), kToken);
    EXPECT_EQ(s.getString("USER_EMAIL"), " principal@sample.school ");
    const auto expiry = users.getLoginExpiration();
    ASSERT_TRUE(expiry);
    EXPECT_NEAR(double(Clock::now().daysTo(*expiry)), 30.0, 1.0);
    EXPECT_TRUE(users.isLoggedIn.get());
    // One school with terms accepted: its menu is loaded and home opens.
    EXPECT_EQ(routes, QStringList{"/home"});
    EXPECT_EQ(Di::find<ChannelController>().selectedChannel.get().ChannelID, "501");
    EXPECT_EQ(backend.count("getUserMenu"), 1);
    EXPECT_FALSE(consoleHasSecret(QStringLiteral("s3cret pw")));
}

TEST_F(SessionTest, BadSignInRepliesEndWithTheirMessage) {
    struct Case {
        const char *name;
        Json reply;
        int status;
        QString message;
    };
    const Case cases[] = {
        {"wrong password", Json{{"success", false}, {"desc", "Incorrect email or password. Please try again."}}, 200,
         "Incorrect email or password. Please try again."},
        {"refused without desc", Json{{"success", false}}, 200, "Login failed. Please try again."},
        {"unknown account", Json{{"success", true}, {"data", 0}}, 200, "Incorrect email or password. Please try again."},
        {"empty list", Json{{"success", true}, {"data", Json::array()}}, 200, "Incorrect email or password. Please try again."},
        {"no token", Json{{"success", true}, {"data", Json{{"ID", "1001"}, {"Name", "A"}}}}, 200, "Login failed. Please try again."},
        {"server error", Json{{"success", false}}, 500,
         "Server error during login. Please try again or contact support if the issue persists."},
        {"server away", Json("<html><title>503 Service Unavailable</title></html>"), 503,
         "Server error during login. Please try again or contact support if the issue persists."},
        // A proxy's page, whose style holds "500": not the gateway's status line, nor a server error.
        {"proxy page", Json("<html><style>b{font-weight:500}</style>Not found</html>"), 404, "Login failed. Please try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        KvStore::instance().setString("USER_MODEL", "{\"ID\":\"9\"}");
        toaster.shown.clear();
        routes.clear();
        backend.reply("loginUserV2", c.reply, c.status);
        auto &users = startControllers();
        EXPECT_FALSE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
        ASSERT_EQ(toaster.shown.size(), 1) << toastTexts().join("; ").toStdString();
        EXPECT_EQ(toaster.shown[0].title, "Login Failed");
        EXPECT_EQ(toaster.shown[0].message, c.message);
        EXPECT_FALSE(KvStore::instance().contains("TOKEN"));
        EXPECT_FALSE(users.isLoggedIn.get());
        EXPECT_TRUE(routes.isEmpty());
    }
    // No server to answer: a fixed text, not the gateway's address and error.
    Di::resetForTests();
    toaster.shown.clear();
    Settings::setOverride("primary_host", "http://127.0.0.1:1");
    Settings::setOverride("fallback_host", "http://127.0.0.1:1");
    auto &users = startControllers();
    EXPECT_FALSE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    ASSERT_EQ(toaster.shown.size(), 1) << toastTexts().join("; ").toStdString();
    EXPECT_EQ(toaster.shown[0].message, "Could not reach the server. Please check your connection and try again.");
    Settings::setOverride("primary_host", backend.origin());
    Settings::setOverride("fallback_host", backend.origin());
}

TEST_F(SessionTest, ReplyWithoutIdEndsQuietlyAndKeepsTheStoredUser) {
    KvStore::instance().setString("USER_MODEL", "{\"ID\":\"9\"}");
    backend.reply("loginUserV2", Json{{"success", true}, {"data", Json{{"Name", "A"}, {"token", "t"}}}});
    auto &users = startControllers();
    EXPECT_FALSE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    EXPECT_TRUE(toaster.shown.isEmpty());
    EXPECT_EQ(KvStore::instance().getString("USER_MODEL"), "{\"ID\":\"9\"}");
}

TEST_F(SessionTest, IdAsNumberAndTermsInCapitalsAreRead) {
    scriptSampleSchool(userRecord({{"ID", 1001}, {"hasAcceptedTerms", "TRUE"}}));
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    EXPECT_EQ(users.sessionUser.get().id, "1001");
    EXPECT_TRUE(users.sessionUser.get().hasAcceptedTerms);
    EXPECT_EQ(routes.last(), "/home");
}

TEST_F(SessionTest, LateReplyAfterTheTimeLimitStoresNothing) {
    Clock::setManual(QDateTime::currentDateTime());
    backend.hold("loginUserV2"); // answered only once the time limit has passed
    auto &users = startControllers();
    bool done = false, result = true;
    auto run = [&]() -> QCoro::Task<> {
        Json params{{"GooglePassword", "pw"}};
        result = co_await users.loginUser("a@b.c", std::move(params));
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("loginUserV2") == 1; }));
    Clock::advance(UserController::kLoginTimeoutMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_FALSE(result);
    ASSERT_EQ(toaster.shown.size(), 1);
    EXPECT_EQ(toaster.shown[0].message, "Login API call timed out");
    // The reply still arrives: it must not store a session.
    backend.release("loginUserV2");
    ASSERT_TRUE(testutil::waitUntil([&] { return capture->contains("reply arrived after the sign-in was given up"); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_FALSE(KvStore::instance().contains("TOKEN"));
    EXPECT_FALSE(KvStore::instance().contains("USER_MODEL"));
    EXPECT_TRUE(routes.isEmpty());
}

TEST_F(SessionTest, TheSignInAskedForLastIsTheOneThatStays) {
    // The first sign-in's reply comes late, after the second has signed in; whether it brings an
    // account or a refusal, the second account stays and nothing is said of the first.
    struct Case {
        const char *name;
        StandInReply late;
    };
    const StandInReply lateAccount = StandInReply::json(Json{{"success", true}, {"data", userRecord({{"ID", "1001"}, {"token", "tok-first"}})}});
    const StandInReply lateRefusal = StandInReply::json(Json{{"success", false}, {"desc", "Incorrect email or password."}});
    const Case cases[] = {{"late account", lateAccount}, {"late refusal", lateRefusal}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        toaster.shown.clear();
        backend.reset();
        scriptSampleSchool();
        backend.replySequence("loginUserV2",
                              {c.late, StandInReply::json(Json{{"success", true}, {"data", userRecord({{"ID", "1002"}, {"token", "tok-second"}})}})});
        backend.hold("loginUserV2", [](const StandInRequest &r) { return r.field("GoogleEmail") == "first@b.c"; });
        auto &users = startControllers();
        bool firstDone = false, firstResult = true;
        auto first = [&]() -> QCoro::Task<> {
            Json params{{"GooglePassword", "pw"}};
            firstResult = co_await users.loginUser("first@b.c", std::move(params));
            firstDone = true;
        };
        auto task = first();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("loginUserV2") == 1; }));
        ASSERT_TRUE(await(users.loginUser("second@b.c", Json{{"GooglePassword", "pw"}})));
        backend.release("loginUserV2");
        ASSERT_TRUE(testutil::waitUntil([&] { return firstDone; }));
        EXPECT_FALSE(firstResult);
        EXPECT_EQ(users.sessionUser.get().id, "1002");
        EXPECT_TRUE(users.isLoggedIn.get());
        EXPECT_EQ(KvStore::instance().getString("TOKEN"), "tok-second");
        EXPECT_EQ(KvStore::instance().getString("USER_EMAIL"), "second@b.c");
        EXPECT_TRUE(toaster.shown.isEmpty()) << toastTexts().join("; ").toStdString();
    }
}

TEST_F(SessionTest, RestoreWithValidExpiredAndInactiveSessions) {
    const QDateTime now = Clock::now();
    struct Case {
        const char *name;
        QDateTime expiry, last;
        bool online;
        QString route;
        int resignIns;
    };
    const Case cases[] = {
        {"valid", now.addDays(10), now.addSecs(-60), true, "/home", 0},
        {"expired, re-signed in", now.addDays(-1), now.addSecs(-60), true, "/home", 1},
        {"inactive for a day, re-signed in", now.addDays(10), now.addSecs(-25 * 3600), true, "/home", 1},
        {"expired and offline with cached schools", now.addDays(-1), now.addSecs(-60), false, "/home", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        backend.clearRequests();
        routes.clear();
        setOnline(c.online);
        storeSession(c.expiry, c.last);
        KvStore::instance().setString("user_channels", dumpJsonText(Json::array({channel("501", "1")})));
        auto &users = Di::putPermanent<UserController>();
        Di::putPermanent<ChannelController>();
        // The start refreshes the last activity only when an expiry is stored: inactive sessions
        // are tested on a controller that is already running.
        KvStore::instance().setString("LAST_ACTIVITY", UserController::formatStamp(c.last));
        EXPECT_TRUE(await(users.checkLocal(true), testutil::scaledWaitMs(20000)));
        EXPECT_EQ(routes, QStringList{c.route}) << "the first screen opens once";
        EXPECT_EQ(backend.count("loginUserV2"), c.resignIns);
        EXPECT_EQ(users.isOfflineSession.get(), !c.online);
        // Let the background verification of the restored session finish before the next case.
        EXPECT_TRUE(testutil::waitForAnswers());
        if (c.resignIns) {
            const auto req = backend.last("loginUserV2");
            EXPECT_EQ(req->field("GoogleToken"), kToken);
            EXPECT_EQ(req->field("GooglePassword"), "0");
            EXPECT_EQ(req->field("loginType"), "google");
        }
    }
    setOnline(true);
}

namespace session_test_detail {
// The operating system's user check: what it can check and what the user answers at the prompt.
class FakeLocalAuth : public ILocalAuth {
public:
    bool canCheck = true, supported = true, passes = true;
    int prompts = 0;
    QString reason;
    LocalAuthOptions options;
    QCoro::Task<bool> canCheckBiometrics() override { co_return canCheck; }
    QCoro::Task<bool> isDeviceSupported() override { co_return supported; }
    QCoro::Task<QStringList> availableBiometrics() override { co_return QStringList{QStringLiteral("fingerprint")}; }
    QCoro::Task<bool> authenticate(QString why, LocalAuthOptions o) override {
        ++prompts;
        reason = why;
        options = o;
        co_return passes;
    }
};
} // namespace session_test_detail

// An expired session is reopened by the user check only when the restore may navigate, the user
// turned the check on and the computer has one; a refused check, or none, goes on to sign in again.
TEST_F(SessionTest, BiometricUnlockReopensAnExpiredSessionForSevenDays) {
    const QDateTime now = Clock::now();
    struct Case {
        const char *name;
        Json preference; // null: never set
        bool canCheck, supported, passes, navigate;
        int prompts;
        bool reopened; // by the check, without signing in again
    };
    const Case cases[] = {
        {"preference never set", Json(), true, true, true, true, 0, false},
        {"preference off", false, true, true, true, true, 0, false},
        {"no user check on this computer", true, false, false, true, true, 0, false},
        {"device password only", true, false, true, true, true, 1, true},
        {"check passed", true, true, true, true, true, 1, true},
        {"check cancelled", true, true, true, false, true, 1, false},
        {"restore that may not navigate", true, true, true, true, false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        backend.clearRequests();
        routes.clear();
        auto auth = std::make_shared<session_test_detail::FakeLocalAuth>();
        auth->canCheck = c.canCheck;
        auth->supported = c.supported;
        auth->passes = c.passes;
        Plugins::registerPlugin<ILocalAuth>(auth);
        if (!c.preference.is_null())
            KvStore::instance().setBool(QString::fromLatin1(BiometricService::kPreferenceKey), c.preference.get<bool>());
        storeSession(now.addDays(-1), now.addSecs(-60));
        auto &bio = Di::putPermanent<BiometricService>();
        await(bio.availabilityChecked());
        auto &users = Di::putPermanent<UserController>();
        Di::putPermanent<ChannelController>();
        EXPECT_TRUE(await(users.checkLocal(c.navigate), testutil::scaledWaitMs(20000)));
        EXPECT_EQ(auth->prompts, c.prompts);
        EXPECT_EQ(backend.count("loginUserV2"), c.reopened ? 0 : 1);
        if (c.navigate) {
            EXPECT_EQ(routes, QStringList{"/home"});
        }
        if (c.reopened) {
            const auto expiry = TypeUtil::parseDateTime(KvStore::instance().value("LOGIN_EXPIRATION"));
            ASSERT_TRUE(expiry);
            EXPECT_LE(std::abs(expiry->secsTo(now.addDays(7))), 60);
            EXPECT_EQ(auth->reason, "Unlock Quorvale");
            EXPECT_TRUE(auth->options.stickyAuth);
            EXPECT_TRUE(auth->options.sensitiveTransaction);
            EXPECT_TRUE(auth->options.useErrorDialogs);
            EXPECT_FALSE(auth->options.biometricOnly);
        }
        EXPECT_TRUE(testutil::waitForAnswers());
    }
}

TEST_F(SessionTest, RestoreWithoutSessionGivesUpAndTheThirdAtOnce) {
    auto &users = startControllers();
    EXPECT_FALSE(await(users.checkLocal(false)));
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_FALSE(await(users.checkLocal(true)));
    EXPECT_EQ(routes, QStringList{"/loginScreen"});
    EXPECT_EQ(users.restoreAttempts, 2);
    EXPECT_FALSE(await(users.checkLocal(true)));
    EXPECT_EQ(users.restoreAttempts, 0);
}

TEST_F(SessionTest, CorruptStoredUserEndsOnTheSignInScreen) {
    storeSession(Clock::now().addDays(5), Clock::now());
    KvStore::instance().setString("USER_MODEL", "{not json");
    KvStore::instance().remove("USER_EMAIL");
    auto &users = startControllers();
    EXPECT_FALSE(await(users.checkLocal(true)));
    EXPECT_EQ(routes, QStringList{"/loginScreen"});
    EXPECT_FALSE(users.sessionUser.get().hasValidId());
}

// The secure storage gives no answer at start (a locked keyring waiting for its password), so the
// sealed token reads as absent for the run. The restore ends on the sign-in screen but leaves the
// stored sign-in as it lies, and a later run whose storage answers opens the session.
TEST_F(SessionTest, ASignInLockedForTheRunIsKeptForTheNext) {
    SecretStore::FakeService keyring;
    storeSealedSession(keyring, Clock::now().addDays(10), Clock::now().addSecs(-60));
    keyring.answer = SecretStore::FakeService::Answer::NoAnswerInTime;
    EXPECT_FALSE(startRunWith(keyring));
    ASSERT_TRUE(KvStore::instance().heldShut("TOKEN"));
    const Json before = storedRows();
    ASSERT_TRUE(before.contains("TOKEN") && before["TOKEN"].contains("$sealed")) << dumpJsonText(before).toStdString();

    auto &users = startControllers();
    EXPECT_FALSE(await(users.checkLocal(true)));
    EXPECT_EQ(routes, QStringList{"/loginScreen"});
    EXPECT_FALSE(users.isLoggedIn.get());
    EXPECT_TRUE(consoleHas("checkLocal: the stored sign-in stays locked for this run; kept for the next"));
    const Json after = storedRows();
    for (const char *k : {"TOKEN", "USER_MODEL", "LOGIN_EXPIRATION", "USER_EMAIL", "SELECTED_CHANNEL"})
        EXPECT_EQ(after.value(k, Json()), before.value(k, Json())) << k;
    EXPECT_TRUE(after.contains("LAST_ACTIVITY"));

    // The next run: the storage answers and the session opens without signing in.
    Di::resetForTests();
    routes.clear();
    backend.clearRequests();
    keyring.answer = SecretStore::FakeService::Answer::Normally;
    ASSERT_TRUE(startRunWith(keyring));
    EXPECT_EQ(KvStore::instance().getString("TOKEN"), kToken);
    auto &next = startControllers();
    EXPECT_TRUE(await(next.checkLocal(true)));
    EXPECT_EQ(routes, QStringList{"/home"});
    EXPECT_TRUE(next.isLoggedIn.get());
    EXPECT_EQ(backend.count("loginUserV2"), 0);
    EXPECT_TRUE(testutil::waitForAnswers()); // the background check of the restored session
    EXPECT_FALSE(consoleHasSecret());
}

TEST_F(SessionTest, SignOutRemovesTheTokenFromEveryStoredRecord) {
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    KvStore::instance().setString("menu_501_1", "[]");
    KvStore::instance().setValue("IMAGE_URL_CACHE", Json{{"/learners/5.png", "https://h/learners/5.png?v=1"}});
    routes.clear();
    await(users.logOutUser());
    KvStore &s = KvStore::instance();
    for (const char *k : {"TOKEN", "LOGIN_EXPIRATION", "LAST_ACTIVITY", "menu_501_1"})
        EXPECT_FALSE(s.contains(k)) << k;
    EXPECT_EQ(s.value("IMAGE_URL_CACHE"), Json::object()) << "the pictures looked up in the session go with it";
    // A record that holds the token only under its lower-case name loses it as well.
    s.setValue("USER_MODEL", Json{{"ID", "7"}, {"token", kToken}});
    users.clearLoginData();
    EXPECT_FALSE(QString::fromUtf8(dumpJson(s.value("USER_MODEL"))).contains(kToken));
    EXPECT_TRUE(s.contains("USER_MODEL"));
    EXPECT_TRUE(s.contains("SELECTED_CHANNEL"));
    EXPECT_FALSE(QString::fromUtf8(dumpJson(s.value("USER_MODEL"))).contains(kToken));
    EXPECT_TRUE(users.sessionUser.get().token.isEmpty());
    EXPECT_FALSE(users.isLoggedIn.get());
    EXPECT_EQ(routes, QStringList{"/loginScreen"});
    // A start while offline after sign-out ends on the sign-in screen.
    setOnline(false);
    routes.clear();
    EXPECT_FALSE(await(users.checkLocal(true)));
    EXPECT_EQ(routes, QStringList{"/loginScreen"});
}

TEST_F(SessionTest, ASessionThatEndsWithoutSignOutTakesItsCachedLookUpsWithIt) {
    // Their keys name the school (or the chat room), not the user: the next user of the computer
    // would be shown them offline, also where the chats were not opened this run.
    const char *const cachedKeys[] = {"news_77_category_5", "menu_501_1", "learners_list_501_all", "teachers_list_501_all",
                                      "parentDashboard_501_1_1001", "CHAT_ROOMS", "chat_messages_room_12"};
    const struct Case {
        const char *name;
        bool online;
    } cases[] = {{"expired, the re-sign-in refused", true}, {"expired and offline with no schools stored", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        routes.clear();
        setOnline(c.online);
        backend.reply("loginUserV2", Json{{"success", false}, {"desc", "Session expired"}});
        storeSession(Clock::now().addDays(-1), Clock::now().addSecs(-60));
        for (const char *key : cachedKeys)
            KvStore::instance().setString(key, "[]");
        KvStore::instance().setString("learners_501", "[]"); // kept with its user's id, read only by that user
        auto &users = startControllers();
        EXPECT_FALSE(await(users.checkLocal(true)));
        EXPECT_EQ(routes.value(routes.size() - 1), "/loginScreen") << routes.join(",").toStdString();
        for (const char *key : cachedKeys)
            EXPECT_FALSE(KvStore::instance().contains(key)) << key;
        EXPECT_TRUE(KvStore::instance().contains("learners_501"));
    }
    setOnline(true);
}

// The pictures of a session that ended without a sign-out (it expired) are not kept for the next
// user of the computer; the same user signing in again keeps them.
TEST_F(SessionTest, PicturesOfASessionThatExpiredAreNotKeptForAnotherUser) {
    const Json looked = Json{{"/learners/5.png", "https://h/learners/5.png?v=1"}};
    const struct Case {
        const char *name;
        const char *userId;
        bool kept;
    } cases[] = {{"another user", "1002", false}, {"the same user", "1001", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        storeSession(Clock::now().addDays(-1), Clock::now().addSecs(-60)); // user 1001's, expired
        KvStore::instance().setValue("IMAGE_URL_CACHE", looked);
        QDir().mkpath(folder("images") + "/customCacheKey");
        QFile picture(folder("images") + "/customCacheKey/learner5.png");
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("png");
        picture.close();
        CustomCacheManager::instance();
        auto &users = startControllers();
        backend.reply("loginUserV2", Json{{"success", true}, {"data", userRecord({{"ID", c.userId}})}});
        ASSERT_TRUE(await(users.loginUser("someone@sample.school", Json{{"GooglePassword", "pw"}})));
        EXPECT_EQ(KvStore::instance().value("IMAGE_URL_CACHE") == looked, c.kept);
        EXPECT_EQ(QFile::exists(picture.fileName()), c.kept);
    }
}

TEST_F(SessionTest, TheNextUserOfTheComputerGetsNeitherTheSchoolRoleNorTheTeacherRecordOfTheLast) {
    auto &users = startControllers();
    auto &channels = Di::find<ChannelController>();
    ASSERT_TRUE(await(users.loginUser("principal@sample.school", Json{{"GooglePassword", "pw"}})));
    ASSERT_EQ(channels.selectedChannel.get().roleId, "1");
    TeachersModel teacher;
    teacher.id = "3001";
    users.teacherRecord.set(teacher);
    await(users.logOutUser());
    EXPECT_TRUE(users.teacherRecord.get().id.isEmpty());

    // A parent of the same school signs in: the school is theirs with their own role and link.
    Json parentsSchool = channel("501", "3");
    parentsSchool["roleDesc"] = "Parent";
    parentsSchool["linkToUser"] = "4107";
    backend.reply("loginUserV2", Json{{"success", true}, {"data", userRecord({{"ID", "1002"}, {"Name", "Sipho"}})}});
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({parentsSchool})}});
    routes.clear();
    ASSERT_TRUE(await(users.loginUser("parent@sample.school", Json{{"GooglePassword", "pw"}})));
    EXPECT_EQ(routes, QStringList{"/home"});
    EXPECT_EQ(channels.selectedChannel.get().ChannelID, "501");
    EXPECT_EQ(channels.selectedChannel.get().roleId, "3");
    EXPECT_EQ(channels.selectedChannel.get().linkToUser, "4107");
    EXPECT_EQ(channels.sSelectedChannels().roleId, "3");
    EXPECT_EQ(backend.last("getUserMenu")->field("UserPerms"), "3");

    // The same user signing in again keeps the school as they left it (a role they chose included).
    ChannelsModel chosen = channels.selectedChannel.get();
    chosen.roleDesc = "Chosen";
    channels.saveSelectedChannel(chosen);
    await(users.logOutUser());
    ASSERT_TRUE(await(users.loginUser("parent@sample.school", Json{{"GooglePassword", "pw"}})));
    EXPECT_EQ(channels.selectedChannel.get().roleDesc, "Chosen");
}

// Another account signed in over a session in force (the "Whoops" page's sign-in, a browser
// sign-in finishing late): the first session ends as at sign-out, so its teacher record does not
// pass to the second; the same account signing in again keeps its own.
TEST_F(SessionTest, ASignInOverAnotherUsersSessionEndsThatSessionFirst) {
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("principal@sample.school", Json{{"GooglePassword", "pw"}})));
    TeachersModel teacher;
    teacher.id = "3001";
    users.teacherRecord.set(teacher);
    QSignalSpy cleared(&users, &UserController::loginDataCleared);
    ASSERT_TRUE(await(users.loginUser("principal@sample.school", Json{{"GooglePassword", "pw"}})));
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(users.teacherRecord.get().id, "3001");
    backend.reply("loginUserV2", Json{{"success", true}, {"data", userRecord({{"ID", "1002"}, {"Name", "Sipho"}})}});
    ASSERT_TRUE(await(users.loginUser("parent@sample.school", Json{{"GooglePassword", "pw"}})));
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(users.teacherRecord.get().id.isEmpty());
    EXPECT_EQ(users.sessionUser.get().id, "1002");
    EXPECT_TRUE(users.isLoggedIn.get());
    EXPECT_FALSE(KvStore::instance().getString("TOKEN").isEmpty());
}

TEST_F(SessionTest, SignOutEmptiesTheRoleRecordsAndTheirRepliesInFlightComeTooLate) {
    auto &users = startControllers();
    Json school = channel("501", "2");
    school["linkToUser"] = "2001";
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(school));
    backend.reply("getTeacherDetails", Json{{"success", true}, {"data", Json{{"ID", "2001"}, {"Name", "Lindi"}}}});
    backend.reply("getLearnerDetails", Json{{"success", true}, {"data", Json{{"ID", "2001"}, {"Name", "Anna"}}}});
    struct Case {
        const char *name;
        const char *action;
        std::function<QCoro::Task<>(UserController &)> load;
        std::function<QString(const UserController &)> heldId;
    };
    const Case cases[] = {
        {"teacher", "getTeacherDetails", [](UserController &u) -> QCoro::Task<> { co_await u.getTeacherDetails(); },
         [](const UserController &u) { return u.teacherRecord.get().id; }},
        {"learner", "getLearnerDetails", [](UserController &u) -> QCoro::Task<> { co_await u.getLearnerDetails(); },
         [](const UserController &u) { return u.learnerRecord.get().id; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        await(c.load(users));
        ASSERT_EQ(c.heldId(users), "2001");
        users.clearLoginData();
        EXPECT_TRUE(c.heldId(users).isEmpty());
        // A load asked for before sign-out and answered after it leaves the record empty.
        backend.delay(QString::fromLatin1(c.action), 200);
        auto late = c.load(users);
        users.clearLoginData();
        await(std::move(late));
        EXPECT_TRUE(c.heldId(users).isEmpty());
        backend.delay(QString::fromLatin1(c.action), 0);
    }
}

TEST_F(SessionTest, FreshSignInResetsTheRestoreCount) {
    auto &users = startControllers();
    await(users.checkLocal(false));
    await(users.checkLocal(true)); // a failed start leaves the count at 2
    ASSERT_EQ(users.restoreAttempts, 2);
    scriptSampleSchool(userRecord({{"hasAcceptedTerms", "0"}}));
    ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    EXPECT_EQ(users.restoreAttempts, 0);
    EXPECT_EQ(routes.last(), "/termsAcceptance");
    // The terms page accepts and restores: the restore finds the session and opens home.
    users.sessionUser.mutate([](UserModel &u) { u.hasAcceptedTerms = true; });
    users.updateUserInStorage();
    users.skipNextTermsCheck = true;
    EXPECT_TRUE(await(users.checkLocal(true)));
    EXPECT_EQ(routes.last(), "/home");
}

TEST_F(SessionTest, UserWithoutAcceptedTermsReachesNeitherHomeNorThePicker) {
    // Several schools, none selected: the list reload would open the picker after 300 ms.
    Json two = Json::array({channel("501", "1"), channel("502", "2")});
    scriptSampleSchool(userRecord({{"hasAcceptedTerms", "0"}}));
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", two}});
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    EXPECT_EQ(current, "/termsAcceptance");
    testutil::waitUntil([] { return false; }, 600); // let the delayed picker navigation run
    AppNavigation::toNamed("/SwitchChannels");       // the social sign-in's push
    AppNavigation::offAllNamed("/home");
    for (const QString &r : routes)
        EXPECT_FALSE(r.contains("home") || r.contains("SwitchChannels")) << r.toStdString();
    EXPECT_EQ(current, "/termsAcceptance");
}

TEST_F(SessionTest, BackgroundCheckSendsBackToTermsWhenTheBackendSaysNo) {
    storeSession(Clock::now().addDays(5), Clock::now());
    backend.reply("checkTermsAcceptanceStatus", Json{{"success", true}, {"data", Json{{"hasAcceptedTerms", "0"}}}});
    auto &users = startControllers();
    ASSERT_TRUE(await(users.checkLocal(true)));
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.size() >= 2; }));
    EXPECT_EQ(routes, (QStringList{"/home", "/termsAcceptance"}));
    EXPECT_FALSE(users.sessionUser.get().hasAcceptedTerms);
}

TEST_F(SessionTest, TermsAcceptanceRecordsConsentsOnlyAfterConfirmation) {
    startControllers();
    backend.reply("acceptTermsAndConditions", Json{{"success", true}, {"data", Json{{"hasAcceptedTerms", "1"}}}});
    backend.reply("recordConsent", Json{{"success", true}});
    EXPECT_TRUE(await(UserService::acceptTermsAndConditions("1001")));
    const auto consents = backend.requests("recordConsent");
    ASSERT_EQ(consents.size(), 2);
    EXPECT_EQ(consents[0].field("consent_type"), "terms_and_conditions");
    EXPECT_EQ(consents[1].field("consent_type"), "data_processing");
    EXPECT_EQ(backend.last("acceptTermsAndConditions")->field("accepted_terms"), "1");
    backend.clearRequests();
    backend.reply("acceptTermsAndConditions", Json{{"success", true}, {"data", Json::array({1})}});
    EXPECT_FALSE(await(UserService::acceptTermsAndConditions("1001")));
    EXPECT_EQ(backend.count("recordConsent"), 0);

    // Offline it fails and is not kept to be replayed later without its consents.
    RecordingOfflineQueue queue;
    setOnline(false);
    EXPECT_FALSE(await(UserService::acceptTermsAndConditions("1001")));
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    setOnline(true);
}

// A consent the backend refused, or answered without confirming, was logged as recorded.
TEST_F(SessionTest, AConsentNotConfirmedIsNotLoggedAsRecorded) {
    startControllers();
    backend.reply("acceptTermsAndConditions", Json{{"success", true}, {"data", Json{{"hasAcceptedTerms", "1"}}}});
    const std::pair<QByteArray, const char *> replies[] = {{R"({"success":false,"desc":"Consent type unknown"})", "Consent type unknown"},
                                                           {"", "not confirmed"},
                                                           {R"({"error":"database is locked"})", "not confirmed"}};
    for (const auto &[body, why] : replies) {
        SCOPED_TRACE(body.toStdString());
        capture->clear();
        backend.replyRaw("recordConsent", 200, body);
        EXPECT_TRUE(await(UserService::acceptTermsAndConditions("1001")));
        EXPECT_FALSE(consoleHas("Consent recorded"));
        EXPECT_TRUE(consoleHas(QStringLiteral("❌ Consent not recorded: data_processing - ") + why));
    }
    backend.reply("recordConsent", Json{{"success", true}});
    EXPECT_TRUE(await(UserService::acceptTermsAndConditions("1001")));
    EXPECT_TRUE(consoleHas("✅ Consent recorded: data_processing"));
}

TEST_F(SessionTest, FailedChannelFetchKeepsTheStoredSchools) {
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    const QString stored = KvStore::instance().getString("user_channels");
    ASSERT_FALSE(stored.isEmpty());
    backend.reply("getUserChannelV2", Json{{"success", false}}, 500);
    routes.clear();
    testutil::await(Di::find<ChannelController>().refreshChannels());
    EXPECT_EQ(KvStore::instance().getString("user_channels"), stored);
    EXPECT_EQ(Di::find<ChannelController>().userChannels.get().size(), 1);
    testutil::waitUntil([] { return false; }, 400); // past the picker's 300 ms navigation, were one due
    EXPECT_TRUE(routes.isEmpty());
}

// A check that brings no answer is not the backend's "no": a failed call, a refusal, a reply
// without the flag.
TEST_F(SessionTest, FailedBackgroundTermsCheckLeavesTheSessionInForce) {
    const std::pair<Json, int> replies[] = {{Json{{"success", false}}, 500},
                                            {Json{{"success", false}, {"desc", "User not found"}}, 200},
                                            {Json{{"success", true}, {"data", Json::object()}}, 200}};
    storeSession(Clock::now().addDays(5), Clock::now()); // read as the controllers start
    auto &users = startControllers();
    for (const auto &[reply, status] : replies) {
        SCOPED_TRACE(dumpJsonText(reply).toStdString());
        storeSession(Clock::now().addDays(5), Clock::now());
        backend.reply("checkTermsAcceptanceStatus", reply, status);
        backend.clearRequests();
        routes.clear();
        ASSERT_TRUE(await(users.checkLocal(true)));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getUserChannelV2") == 1; }));
        EXPECT_EQ(routes, QStringList{"/home"});
        EXPECT_TRUE(users.sessionUser.get().hasAcceptedTerms);
    }
}

// A display switch (Learner Management's "List view", My Profile's "Show Tiles") stores the
// user's record and stays on the page, whatever schools the user has.
TEST_F(SessionTest, ChangingTheUsersOwnRecordStaysOnThePage) {
    const struct Case {
        const char *name;
        Json schools;
        const char *opened; // where the sign-in takes the user
    } cases[] = {{"one school", Json::array({channel("501", "1")}), "/home"},
                 {"two schools", Json::array({channel("501", "1"), channel("502", "2")}), "/SwitchChannels"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", c.schools}});
        auto &users = startControllers();
        routes.clear();
        ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
        ASSERT_TRUE(testutil::waitUntil([&] { return routes == QStringList{c.opened}; }, testutil::scaledWaitMs(5000)))
            << routes.join(",").toStdString();
        AppNavigation::toNamed("/learnerManagement");
        routes.clear();
        backend.clearRequests();
        UserModel u = users.sessionUser.get();
        u.upShowTilesLearners = !u.upShowTilesLearners;
        users.updateUserModel(u);
        EXPECT_EQ(users.sessionUser.get().upShowTilesLearners, u.upShowTilesLearners);
        EXPECT_EQ(users.sUserModel().upShowTilesLearners, u.upShowTilesLearners);
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
        EXPECT_EQ(current, "/learnerManagement");
        EXPECT_EQ(backend.count("getUserMenu"), 0);
    }
}

// The school set-up outlives its time limit: the user is sent home, and what they do from there
// is not undone when the set-up ends late.
TEST_F(SessionTest, SchoolSetUpEndingAfterItsLimitLeavesTheUserWhereTheyAre) {
    const struct Case {
        const char *name;
        bool signOut;
        QString stays;
    } cases[] = {{"another page opened", false, "/marks"}, {"signed out meanwhile", true, "/loginScreen"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        backend.clearRequests();
        routes.clear();
        Clock::setManual(QDateTime::currentDateTime());
        backend.hold("getUserChannelV2"); // the school list answered only once the user has moved on
        auto &users = startControllers();
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            Json params{{"GooglePassword", "pw"}};
            co_await users.loginUser("a@b.c", std::move(params));
            done = true;
        };
        auto task = run();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getUserChannelV2") == 1; }));
        Clock::advance(UserController::kChannelSetupTimeoutMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
        ASSERT_EQ(routes, QStringList{"/home"});
        if (c.signOut)
            await(users.logOutUser());
        else
            AppNavigation::toNamed("/marks");
        ASSERT_EQ(current, c.stays);
        const QStringList before = routes;
        backend.release("getUserChannelV2");
        // The late school list arrives: the set-up goes on to the menu, unless the user signed out
        // meanwhile (the list is then dropped and nothing more is asked for).
        if (!c.signOut) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getUserMenu") == 1; }));
        }
        EXPECT_TRUE(testutil::waitForAnswers()); // the late list, and what it asked for, answered
        if (c.signOut) {
            EXPECT_EQ(backend.count("getUserMenu"), 0);
        }
        EXPECT_EQ(routes, before) << routes.join(",").toStdString();
        EXPECT_EQ(current, c.stays);
        Clock::reset();
    }
}

// The background check of a restored session that ends after a sign-out opens nothing.
TEST_F(SessionTest, BackgroundCheckAnsweredAfterSignOutOpensNothing) {
    storeSession(Clock::now().addDays(5), Clock::now());
    backend.reply("checkTermsAcceptanceStatus", Json{{"success", true}, {"data", Json{{"hasAcceptedTerms", "0"}}}});
    backend.hold("checkTermsAcceptanceStatus"); // answered only once the user has signed out
    auto &users = startControllers();
    ASSERT_TRUE(await(users.checkLocal(true)));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("checkTermsAcceptanceStatus") == 1; }));
    await(users.logOutUser());
    ASSERT_EQ(routes, (QStringList{"/home", "/loginScreen"}));
    backend.release("checkTermsAcceptanceStatus");
    EXPECT_TRUE(testutil::waitForAnswers()); // the late check answered
    EXPECT_EQ(routes.size(), 2) << routes.join(",").toStdString();
    EXPECT_EQ(current, "/loginScreen");
    EXPECT_EQ(backend.count("getUserChannelV2"), 0) << "the ended session's schools are not fetched again";
}

// Offline changes not yet sent at sign-out are kept for their user, and the user is told.
TEST_F(SessionTest, SignOutWithOfflineChangesUnsentSaysSoAndKeepsThem) {
    BoxDb::init(folder("boxes"));
    auto &queue = Di::putPermanent<OfflineQueueManager>();
    IOfflineWriteQueue::setInstance(&queue);
    await(queue.initialize());
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    toaster.shown.clear();
    await(users.logOutUser());
    EXPECT_TRUE(toaster.shown.isEmpty()) << "nothing unsent: " << toastTexts().join("; ").toStdString();

    for (const int writes : {1, 2}) {
        SCOPED_TRACE(writes);
        setOnline(true);
        ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
        ASSERT_EQ(queue.unsentCount(), 0);
        setOnline(false);
        for (int i = 0; i < writes; ++i)
            send(Json{{"note", QString::number(i)}}, "addNote");
        ASSERT_EQ(queue.unsentCount(), writes);
        toaster.shown.clear();
        await(users.logOutUser());
        ASSERT_EQ(toaster.shown.size(), 1) << toastTexts().join("; ").toStdString();
        EXPECT_EQ(toaster.shown[0].title, "Offline changes not sent");
        EXPECT_EQ(toaster.shown[0].message,
                  writes == 1 ? "1 change saved offline has not been sent. It stays on this computer until you sign in here again."
                              : "2 changes saved offline have not been sent. They stay on this computer until you sign in here again.");
        EXPECT_EQ(queue.unsentCount(), 0) << "signed out: nobody owns them";
        KvStore::instance().setString("TOKEN", kToken); // the same user again, still offline
        EXPECT_EQ(queue.unsentCount(), writes);
        EXPECT_EQ(backend.count("addNote"), 0);
        // Sent once they are back online, so the next round starts empty.
        backend.reply("addNote", Json{{"success", true}});
        setOnline(true);
        await(queue.processQueue());
        ASSERT_TRUE(testutil::waitUntil([&] { return queue.unsentCount() == 0; }));
        EXPECT_EQ(backend.count("addNote"), writes);
        backend.clearRequests();
    }
}

// A change another hand kept in the queue's box just before sign-out (another queue over the same
// boxes) is counted too: the count waits for the records to be read again, off the window's thread.
TEST_F(SessionTest, SignOutCountsAChangeKeptByAnotherHandJustBefore) {
    BoxDb::init(folder("boxes"));
    auto &queue = Di::putPermanent<OfflineQueueManager>();
    IOfflineWriteQueue::setInstance(&queue);
    await(queue.initialize());
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
    setOnline(false);
    send(Json{{"note", "mine"}}, "addNote");
    ASSERT_EQ(queue.unsentCount(), 1);
    auto box = BoxDb::box(OfflineQueueManager::kPendingBox);
    QueuedOperation other = box->entriesAs<QueuedOperation>().first().second;
    other.id = "6f1c2a3b-0000-4000-8000-000000000900";
    box->putAs(BoxKey(qint64(900)), other);
    toaster.shown.clear();
    await(users.logOutUser());
    ASSERT_EQ(toaster.shown.size(), 1) << toastTexts().join("; ").toStdString();
    EXPECT_EQ(toaster.shown[0].message,
              "2 changes saved offline have not been sent. They stay on this computer until you sign in here again.");
}

TEST_F(SessionTest, AccountDeletionSignsOutOnlyWhenTheBackendConfirmsIt) {
    BoxDb::init(folder("boxes"));
    auto &queue = Di::putPermanent<OfflineQueueManager>();
    IOfflineWriteQueue::setInstance(&queue);
    await(queue.initialize());
    struct Case {
        const char *name;
        bool online;
        Json reply;
        bool signedOut;
        bool noReply = false; // it went out and the reply broke off: the account may be gone
        int status = 200;
        const char *said = nullptr; // the one message shown, when it is not the no-reply note
    };
    const Case cases[] = {
        // Seen as offline, and the line dropped once the request is in: it may have gone through.
        {"offline", false, Json{{"success", true}}, false, true},
        // The school's reason, shown once by the gateway.
        {"refused", true, Json{{"success", false}, {"desc", "Not allowed"}}, false, false, 200, "Error: Not allowed"},
        {"refused without a reason", true, Json{{"success", false}}, false, false, 200,
         "Error: Your account could not be deleted. Please try again."},
        {"server error", true, Json{{"success", true}}, false, false, 500, "Error: Your account could not be deleted. Please try again."},
        {"no reply", true, Json{{"success", true}}, false, true},
        {"confirmed", true, Json{{"success", true}}, true},
    };
    auto &users = startControllers();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setOnline(true);
        ASSERT_TRUE(await(users.loginUser("a@b.c", Json{{"GooglePassword", "pw"}})));
        routes.clear();
        backend.clearRequests();
        StandInReply reply = StandInReply::json(c.reply, c.status);
        reply.dropConnection = !c.online; // out of reach: no answer comes
        reply.truncate = c.noReply;
        backend.replyWith("deleteAccount", [reply](const StandInRequest &) { return reply; });
        setOnline(c.online);
        const qsizetype shown = toastTexts().size();
        await(users.userDelete());
        EXPECT_EQ(toastTexts().mid(shown).join(" | ").contains("No reply came in time: your account may have been deleted"), c.noReply)
            << toastTexts().mid(shown).join(" | ").toStdString();
        if (c.said) {
            EXPECT_EQ(toastTexts().mid(shown), QStringList{c.said}) << toastTexts().mid(shown).join(" | ").toStdString();
        }
        EXPECT_EQ(users.isLoggedIn.get(), !c.signedOut);
        EXPECT_EQ(KvStore::instance().contains("TOKEN"), !c.signedOut);
        EXPECT_EQ(routes, c.signedOut ? QStringList{"/loginScreen"} : QStringList{});
        // Never held back to be carried out at a later sign-in.
        EXPECT_EQ(queue.unsentCount(), 0);
    }
}

// A deletion confirmed after its user had signed out and another had signed in ends nobody's
// session: the account deleted is the one that has already gone.
TEST_F(SessionTest, AnAccountDeletionAnsweredAfterAnotherSignInLeavesThatSessionAlone) {
    auto &users = startControllers();
    ASSERT_TRUE(await(users.loginUser("principal@sample.school", Json{{"GooglePassword", "pw"}})));
    backend.reply("deleteAccount", Json{{"success", true}});
    backend.hold("deleteAccount"); // answered only once another user has signed in
    auto deleting = users.userDelete();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("deleteAccount") == 1; }));
    await(users.logOutUser());
    scriptSampleSchool(userRecord({{"ID", "1002"}, {"Email", "teacher@sample.school"}}));
    ASSERT_TRUE(await(users.loginUser("teacher@sample.school", Json{{"GooglePassword", "pw"}})));
    routes.clear();
    const qsizetype shown = toastTexts().size();
    backend.release("deleteAccount");
    await(std::move(deleting));
    EXPECT_TRUE(users.isLoggedIn.get());
    EXPECT_EQ(users.sessionUser.get().id, "1002");
    EXPECT_TRUE(KvStore::instance().contains("TOKEN"));
    EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
    EXPECT_EQ(toastTexts().mid(shown), QStringList{}) << toastTexts().mid(shown).join(" | ").toStdString();
}

// A desktop that cannot open the sign-in page (the launcher refuses it, or fails with an error):
// the Google sign-in fails at once, not after the whole wait for a browser with the button dead.
class ThrowingUrlLauncher : public RecordingUrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url, LaunchMode mode) override {
        opened << url.toString(QUrl::FullyEncoded);
        modes << mode;
        throw std::runtime_error("no desktop session");
        co_return false;
    }
};

TEST_F(SessionTest, GoogleSignInWithoutABrowserFailsAtOnce) {
    Settings::setOverride("google_client_id", "client-1.apps.example.test");
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "launcher fails" : "launcher refuses");
        auto launcher = throws ? std::make_shared<ThrowingUrlLauncher>() : std::make_shared<RecordingUrlLauncher>();
        launcher->accept = false;
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        LinuxIdentityProvider provider;
        QElapsedTimer t;
        t.start();
        bool unavailable = false;
        try {
            testutil::await(provider.signIn(QString::fromLatin1(IIdentityProvider::kGoogle), {}), testutil::scaledWaitMs(10000));
        } catch (const PluginError &e) {
            unavailable = e.code() == QLatin1String(PluginError::kUnavailable);
        }
        EXPECT_TRUE(unavailable);
        EXPECT_LT(t.elapsed(), testutil::scaledWaitMs(5000)); // not the browser's minutes
        ASSERT_EQ(launcher->opened.size(), 1);
        EXPECT_TRUE(launcher->opened[0].startsWith("https://accounts.google.com/")) << launcher->opened[0].toStdString();
        EXPECT_TRUE(launcher->opened[0].contains("redirect_uri=http://127.0.0.1:")) << launcher->opened[0].toStdString(); // loopback
    }
    Plugins::registerPlugin<IUrlLauncher>(nullptr);
    Settings::setOverride("google_client_id", "");
}
