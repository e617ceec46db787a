// The assessment cloud account: Google sign-in through a fake identity provider (configured or
// not, success, cancel), the token handed to the backend and kept nowhere else, the refresh that
// signs in again before it replaces the backend's account, and the page per role.
#include "accessibility_audit.h"
#include "answers_util.h"
#include "assessments_test_world.h"
#include "recording_offline_queue.h"

#include <QDirIterator>
#include <QLabel>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QPushButton>

#include "core/async.h"
#include "core/clock.h"
#include "core/settings.h"
#include "plugins/i_identity_provider.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/route_access.h"
#include "services/assessments/cloud_auth_service.h"
#include "views/assessments/cloud_storage_setup_screen.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/style/app_style.h"

namespace cloud_storage_test_detail {
constexpr const char *kAccessToken = "ya29.DRIVE-SECRET-0815";

class FakeProvider : public IIdentityProvider {
public:
    bool supports(const QString &) const override { return true; }
    QCoro::Task<std::optional<IdentityAccount>> signIn(QString providerId, QStringList scopes) override {
        calls << QStringLiteral("signIn ") + providerId + QLatin1Char(' ') + scopes.join(QLatin1Char(','));
        if (unavailable)
            throw PluginError(PluginError::kUnavailable, QStringLiteral("No browser is available for the sign-in"));
        if (fail)
            throw std::runtime_error("browser closed");
        if (whileSigningIn)
            whileSigningIn();
        co_return next;
    }
    std::function<void()> whileSigningIn; // what the user does while the browser waits
    QCoro::Task<> signOut(QString providerId) override {
        calls << QStringLiteral("signOut ") + providerId;
        co_return;
    }
    std::optional<IdentityAccount> next;
    bool fail = false;
    bool unavailable = false; // this computer has no browser to sign in with
    QStringList calls;
};

IdentityAccount account() {
    IdentityAccount a;
    a.email = QStringLiteral("head@sample.school");
    a.accessToken = QString::fromLatin1(kAccessToken);
    a.serverAuthCode = QStringLiteral("4/server-code");
    return a;
}
} // namespace cloud_storage_test_detail

using namespace cloud_storage_test_detail;

class CloudStorageTest : public AssessmentsTest {
protected:
    void SetUp() override {
        AssessmentsTest::SetUp();
        provider = std::make_shared<FakeProvider>();
        Plugins::registerPlugin<IIdentityProvider>(provider);
        Settings::setOverride("google_client_id", "1234-abcd.apps.googleusercontent.com");
        Settings::setOverride("google_drive_file_scope", "drive.file");
        Settings::setOverride("google_drive_appdata_scope", "drive.appdata");
        Clock::setManual(QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 120)));
        setRole("1");
        controller();
    }
    static Json status(const QDateTime &expiry) {
        return ok(Json{{"googleDrive", {{"connected", true}, {"email", "head@sample.school"}, {"TokenExpiresAt", CloudAuthService::expiryText(expiry)}}},
                       {"oneDrive", {{"connected", false}}}});
    }
    // No file under the test's home holds the access token.
    bool tokenOnDisk() const {
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(kAccessToken))
                return true;
        }
        return false;
    }
    std::shared_ptr<FakeProvider> provider;
};

TEST_F(CloudStorageTest, UnconfiguredClientOrScopesEndInConnectionFailedWithoutSignIn) {
    const std::pair<const char *, const char *> settings[] = {
        {"google_client_id", ""}, {"google_client_id", "YOUR_CLIENT_ID.apps.googleusercontent.com"}, {"google_client_id", "1234-abcd"},
        {"google_drive_file_scope", ""}};
    for (const auto &[key, value] : settings) {
        Settings::setOverride("google_client_id", "1234-abcd.apps.googleusercontent.com");
        Settings::setOverride("google_drive_file_scope", "drive.file");
        Settings::setOverride(key, value);
        toaster.shown.clear();
        await(CloudStorageSetupScreen::connectProvider());
        EXPECT_EQ(toastTexts(), QStringList{"Connection Failed: Google Drive is not configured. Please check cloud_config"}) << key << value;
    }
    EXPECT_TRUE(provider->calls.isEmpty());
    EXPECT_FALSE(backend.last("saveCloudAccount"));
    EXPECT_FALSE(AssessmentController::ensure().isConnecting.get());
}

TEST_F(CloudStorageTest, SignInHandsTheTokenToTheBackendAndKeepsItNowhere) {
    provider->next = account();
    backend.reply("saveCloudAccount", Json{{"success", true}, {"message", "Saved"}});
    backend.reply("getCloudAccountStatus", status(Clock::now().addSecs(3600)));
    await(CloudStorageSetupScreen::connectProvider());

    EXPECT_EQ(provider->calls, QStringList{"signIn google.com drive.file,drive.appdata"});
    EXPECT_EQ(toastTexts(), QStringList{"Success: Google Drive connected successfully"});
    EXPECT_EQ(sent("saveCloudAccount", "AccessToken"), kAccessToken);
    EXPECT_EQ(sent("saveCloudAccount", "RefreshToken"), "4/server-code");
    EXPECT_EQ(sent("saveCloudAccount", "Email"), "head@sample.school");
    EXPECT_EQ(sent("saveCloudAccount", "TokenExpiresAt"), "2025-03-14T10:26:53.120");
    EXPECT_EQ(sent("saveCloudAccount", "Provider"), "google_drive");
    EXPECT_EQ(sent("saveCloudAccount", "UID"), "3001");
    EXPECT_TRUE(AssessmentController::ensure().hasGoogleDrive()); // reloaded after the save
    EXPECT_FALSE(AssessmentController::ensure().isConnecting.get());
    EXPECT_FALSE(consoleHasSecret(kAccessToken));
    EXPECT_FALSE(tokenOnDisk());

    // A cancelled or failing sign-in, or a refused save: "Connection Failed" with the reason.
    const struct {
        std::optional<IdentityAccount> next;
        bool fail;
        Json saveReply;
        const char *toast;
    } cases[] = {{std::nullopt, false, Json(), "Connection Failed: Sign-in canceled"},
                 {account(), true, Json(), "Connection Failed: Error: Google sign-in could not be completed. Please try again."},
                 {IdentityAccount{"a@b.c", {}, {}, {}, {}}, false, Json(), "Connection Failed: Failed to retrieve access token"},
                 {account(), false, Json{{"success", false}, {"message", "Drive quota"}}, "Connection Failed: Drive quota"},
                 {account(), false, Json{{"success", "true"}}, "Connection Failed: Failed to save connection"}};
    for (const auto &c : cases) {
        toaster.shown.clear();
        provider->next = c.next;
        provider->fail = c.fail;
        if (!c.saveReply.is_null())
            backend.reply("saveCloudAccount", c.saveReply);
        await(CloudStorageSetupScreen::connectProvider());
        EXPECT_EQ(toastTexts(), QStringList{QString::fromLatin1(c.toast)});
    }
    EXPECT_EQ(backend.requests("saveCloudAccount").size(), 3);
    EXPECT_FALSE(backend.last("disconnectCloudAccount"));
    EXPECT_TRUE(consoleHas("Sign-in failed: browser closed")); // the sign-in's own text, for the console
    // What this computer lacks is said in the sign-in's words, without its kind ("unavailable: ").
    toaster.shown.clear();
    provider->unavailable = true;
    await(CloudStorageSetupScreen::connectProvider());
    EXPECT_EQ(toastTexts(), QStringList{"Connection Failed: Error: No browser is available for the sign-in"});
    provider->unavailable = false;

    // The account went out and no reply came in time: it may be connected, so not "Connection
    // Failed"; the accounts are read again and the save is sent once.
    toaster.shown.clear();
    provider->next = account();
    provider->fail = false;
    backend.reply("saveCloudAccount", Json{{"success", true}}, 504);
    const int checks = backend.count("getCloudAccountStatus");
    await(CloudStorageSetupScreen::connectProvider());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("No Reply: ") + QString::fromLatin1(CloudAuthService::kSaveNoReplyText)});
    EXPECT_EQ(backend.requests("saveCloudAccount").size(), 4);
    EXPECT_EQ(backend.count("getCloudAccountStatus"), checks + 1);
    EXPECT_FALSE(consoleHasSecret(kAccessToken));

    // Another school chosen while the browser waited: its Drive is not connected with this account.
    toaster.shown.clear();
    provider->fail = false;
    provider->next = account();
    provider->whileSigningIn = [] { HttpService::instance().hooks().schoolId = [] { return QStringLiteral("88"); }; };
    await(CloudStorageSetupScreen::connectProvider());
    EXPECT_EQ(toastTexts(), QStringList{"Connection Failed: The school was changed during the sign-in. Please connect again."});
    EXPECT_EQ(backend.requests("saveCloudAccount").size(), 4); // none more

    // Signed out and someone else signed in at the same school while the browser waited: the
    // administrator's Google account is not saved as the school's Drive under the next user, nor
    // is the next user told of it. A refresh's sign-in is held to the same rule.
    HttpService::instance().hooks().schoolId = [] { return QStringLiteral("501"); };
    provider->next = account();
    provider->whileSigningIn = [this] { signIn(QStringLiteral("next-user-session"), QStringLiteral("501")); };
    toaster.shown.clear();
    await(CloudStorageSetupScreen::connectProvider());
    EXPECT_EQ(backend.requests("saveCloudAccount").size(), 4);
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    provider->next = account();
    backend.reply("getCloudAccountStatus", status(Clock::now().addSecs(60)));
    EXPECT_FALSE(await(CloudAuthService::ensureValidGoogleToken()));
    EXPECT_EQ(backend.requests("saveCloudAccount").size(), 4);
}

TEST_F(CloudStorageTest, RefreshSignsInAgainBeforeReplacingTheBackendAccount) {
    backend.reply("saveCloudAccount", Json{{"success", true}});
    backend.reply("testGoogleDriveSetup", Json{{"success", true}});

    // Exactly five minutes left: still valid, no sign-in.
    backend.reply("getCloudAccountStatus", status(Clock::now().addSecs(300)));
    await(CloudStorageSetupScreen::testFolderCreation());
    EXPECT_TRUE(provider->calls.isEmpty());
    EXPECT_EQ(sent("testGoogleDriveSetup", "FolderName"), "Quorvale Test - 2025-03-14 09:26:53");
    EXPECT_EQ(toastTexts(), QStringList{"Test Successful: Google Drive is connected and working correctly. Assessment files will be stored in the cloud."});

    // One second less: a fresh sign-in first, then the new token replaces the account.
    backend.clearRequests();
    toaster.shown.clear();
    backend.reply("getCloudAccountStatus", status(Clock::now().addSecs(299)));
    provider->next = account();
    await(CloudStorageSetupScreen::testFolderCreation());
    EXPECT_EQ(provider->calls, QStringList({"signOut google.com", "signIn google.com drive.file,drive.appdata"}));
    QStringList order;
    for (const StandInRequest &r : backend.requests())
        order << r.action;
    EXPECT_EQ(order, QStringList({"getCloudAccountStatus", "saveCloudAccount", "testGoogleDriveSetup"}));
    EXPECT_EQ(sent("saveCloudAccount", "AccessToken"), kAccessToken);

    // A cancelled sign-in leaves the backend's account alone: nothing is removed or saved.
    backend.clearRequests();
    toaster.shown.clear();
    provider->next.reset();
    await(CloudStorageSetupScreen::testFolderCreation());
    order.clear();
    for (const StandInRequest &r : backend.requests())
        order << r.action;
    EXPECT_EQ(order, QStringList{"getCloudAccountStatus"});
    EXPECT_EQ(toastTexts(), QStringList{"Token Expired: Failed to refresh Google Drive token. Please reconnect."});
    EXPECT_FALSE(AssessmentController::ensure().isTesting.get());

    // Connected as 1 with a fresh token is valid; not connected is not.
    for (const auto &[flag, valid] : {std::pair<Json, bool>{Json(1), true}, {Json("1"), true}, {Json(0), false}}) {
        backend.reply("getCloudAccountStatus",
                      ok(Json{{"googleDrive", {{"connected", flag}, {"TokenExpiresAt", CloudAuthService::expiryText(Clock::now().addSecs(3600))}}}}));
        EXPECT_EQ(await(CloudAuthService::ensureValidGoogleToken()), valid) << flag.dump();
    }
    // Unreadable or missing expiries are not valid tokens.
    for (const Json &expiry : {Json("soon"), Json()}) {
        backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", {{"connected", true}, {"TokenExpiresAt", expiry}}}}));
        EXPECT_FALSE(await(CloudAuthService::ensureValidGoogleToken()));
    }
}

TEST_F(CloudStorageTest, PageShowsTheAccountAndOffersActionsToAdministratorsOnly) {
    const QDateTime now = Clock::now();
    // Ages in elapsed time: days of 24 hours, so that a daylight-saving change in the machine's zone
    // between then and now (Adak's on 9 March) does not shorten one.
    const qint64 day = 24 * 3600;
    const std::pair<QString, QString> times[] = {{now.addSecs(-30).toString(Qt::ISODate), "Just now"},
                                                 {now.addSecs(-61).toString(Qt::ISODate), "1 minute ago"},
                                                 {now.addSecs(-2 * 3600).toString("yyyy-MM-dd HH:mm:ss"), "2 hours ago"},
                                                 {now.addSecs(-3 * day).toString(Qt::ISODate), "3 days ago"},
                                                 {now.addSecs(-8 * day).toString(Qt::ISODate), "6/3/2025"},
                                                 {now.addSecs(600).toString(Qt::ISODate), "Just now"},
                                                 {"yesterday", "yesterday"}};
    for (const auto &[text, shown] : times)
        EXPECT_EQ(CloudStorageSetupScreen::formatDateTime(text, now), shown) << text.toStdString();

    const struct {
        const char *role;
        Json google;
        QStringList buttons;
        QString chip;
    } cases[] = {{"1", Json{{"connected", "0"}}, {"Connect Google Drive"}, "Not Connected"},
                 {"1", Json{{"connected", "true"}}, {"Refresh Status", "Disconnect", "Test Folder Creation"}, "Connected"},
                 {"2", Json{{"connected", "1"}}, {"Refresh Status"}, "Connected"},
                 {"2", Json{{"connected", false}}, {}, "Not Connected"},
                 {"1", Json{{"connected", true}}, {"Refresh Status", "Disconnect", "Test Folder Creation"}, "Connected"},
                 {"2", Json{{"connected", true}}, {"Refresh Status"}, "Connected"},
                 {"2", Json{{"connected", 1}}, {"Refresh Status"}, "Connected"},
                 // Several roles at the school: an administrator among them is an administrator.
                 {"2,1", Json{{"connected", true}}, {"Refresh Status", "Disconnect", "Test Folder Creation"}, "Connected"},
                 {"3,2", Json{{"connected", true}}, {"Refresh Status"}, "Connected"}};
    for (const auto &c : cases) {
        setRole(c.role);
        backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", c.google}}));
        CloudStorageSetupScreen page;
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getCloudAccountStatus").size() > 0 && !page.showsSpinner(); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == c.chip; }));
        EXPECT_EQ(page.buttonTexts(), c.buttons) << c.role;
        if (c.chip == "Connected") {
            EXPECT_EQ(page.detailRows(), QStringList({"Account: N/A", "Last Sync: Never"}));
        }
        backend.clearRequests();
    }
}

// The setup page shows the school's Drive account (its e-mail, its last sync): opened by its
// address, it is for staff, or for a role the school's menu gives the assessments to; a parent or
// a learner is told what it needs and the page is never built.
TEST_F(CloudStorageTest, TheSetupPageOpensForStaffOrAMenuGrantOnly) {
    const RouteAccess::Rule *rule = RouteAccess::ruleFor(QStringLiteral("/assessments/cloud-setup"));
    ASSERT_TRUE(rule);
    MenuModel assessments;
    assessments.pageName = QStringLiteral("/assessments");
    assessments.needRole = QStringLiteral("6");
    const struct {
        const char *role;
        QList<MenuModel> menu;
        bool opens;
    } cases[] = {{"1", {}, true}, {"2", {}, true}, {"3", {}, false}, {"4", {}, false}, {"6", {assessments}, true}, {"", {}, false}};
    for (const auto &c : cases) {
        ChannelsModel school;
        school.roleId = QString::fromLatin1(c.role);
        school.linkToUser = QStringLiteral("9");
        EXPECT_EQ(!RouteAccess::refusal(*rule, school, c.menu, {}), c.opens) << c.role;
    }
}

// Cloud accounts that could not be checked (refused, a server error) are not "Not Connected": the
// page says so and offers Refresh, not a second sign-in; a new assessment still goes to the server.
TEST_F(CloudStorageTest, AccountsThatCouldNotBeCheckedAreNotNotConnected) {
    setRole("1");
    for (const StandInReply &failure : {StandInReply::json(Json{{"success", false}, {"code", 400}}), StandInReply::json(Json::object(), 500)}) {
        SCOPED_TRACE(failure.status);
        backend.replySequence("getCloudAccountStatus", {failure, StandInReply::json(ok(Json{{"googleDrive", Json{{"connected", false}}}}))});
        const int asked = backend.count("getCloudAccountStatus");
        CloudStorageSetupScreen page;
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") == asked + 1 && !page.showsSpinner(); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Status Unknown"; }));
        EXPECT_EQ(page.buttonTexts(), QStringList({"Refresh Status"}));
        EXPECT_EQ(AssessmentController::ensure().availableStorageTypes().size(), 1); // the server only
        page.pressButton("Refresh Status");
        ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Not Connected"; }));
        EXPECT_EQ(page.buttonTexts(), QStringList({"Connect Google Drive"}));
    }
}

// Test Folder Creation when the account could not be read (refused, a server error): it said
// 'Token Expired ... Please reconnect', sending an administrator to sign in again over an account
// that may be fine. It now says the connection could not be checked, and nothing is signed in or sent.
TEST_F(CloudStorageTest, ATestWhoseAccountCouldNotBeReadIsNotAnExpiredToken) {
    setRole("1");
    for (const StandInReply &failure : {StandInReply::json(Json{{"success", false}, {"code", 400}}), StandInReply::json(Json::object(), 500)}) {
        SCOPED_TRACE(failure.status);
        backend.replySequence("getCloudAccountStatus", {failure});
        backend.clearRequests();
        toaster.shown.clear();
        await(CloudStorageSetupScreen::testFolderCreation());
        EXPECT_TRUE(toastTexts().contains("Status Unknown: The Google Drive connection could not be checked. Please try again."))
            << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().join("|").contains("Token Expired"));
        EXPECT_FALSE(backend.last("testGoogleDriveSetup"));
        EXPECT_TRUE(provider->calls.isEmpty());
        EXPECT_FALSE(AssessmentController::ensure().isTesting.get());
    }
}

// "Refresh Status" pressed from the keyboard: the page shows a spinner while the accounts are read,
// then builds its cards again, and the keyboard was left nowhere; it is on the new button again.
TEST_F(CloudStorageTest, RefreshFromTheKeyboardKeepsTheKeyboardThere) {
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    CloudStorageSetupScreen page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Connected"; }));
    auto *refresh = page.findChild<QPushButton *>("cloudRefresh");
    ASSERT_TRUE(refresh);
    refresh->setFocus();
    backend.delay("getCloudAccountStatus", 100);
    const int checks = backend.count("getCloudAccountStatus");
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") == checks + 1 && !page.showsSpinner(); }));
    ASSERT_TRUE(page.focusWidget());
    EXPECT_EQ(page.focusWidget()->objectName(), "cloudRefresh");
    EXPECT_NE(page.focusWidget(), refresh); // the new one
}

// A second "Disconnect" confirmed while the first is on its way sends nothing: the button is off
// until the answer, and only one disconnect reaches the backend.
TEST_F(CloudStorageTest, DisconnectIsSentOnceWhileItIsOnItsWay) {
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    backend.reply("disconnectCloudAccount", Json{{"success", true}, {"message", "Disconnected"}});
    backend.delay("disconnectCloudAccount", 300);
    CloudStorageSetupScreen page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Connected"; }));
    page.answerNextConfirm(true);
    page.pressButton("Disconnect");
    ASSERT_TRUE(testutil::waitUntil([&] { return page.buttonTexts().contains("Disconnect (disabled)"); }));
    page.answerNextConfirm(true);
    page.pressButton("Disconnect");
    fireAndForget(CloudStorageSetupScreen::disconnectProvider(), "second disconnect");
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Not Connected"; }));
    EXPECT_EQ(backend.requests("disconnectCloudAccount").size(), 1);
    EXPECT_FALSE(AssessmentController::ensure().isDisconnecting.get());
}

// "Test Folder Creation" reads "Testing..." while the test is out, off, with a small white ring
// turning in its icon's place, the ring the kit's buttons turn; the answer, a success or a failure,
// gives back "Test Folder Creation", on, with its flask.
TEST_F(CloudStorageTest, TheFolderTestButtonTurnsARingWhileTheTestIsOut) {
    backend.reply("getCloudAccountStatus", status(Clock::now().addSecs(3600)));
    CloudStorageSetupScreen page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Connected" && !page.showsSpinner(); }));
    for (const Json &answer : {Json{{"success", true}}, Json{{"success", false}, {"message", "No folder"}}}) {
        SCOPED_TRACE(answer.dump());
        backend.reply("testGoogleDriveSetup", answer);
        backend.delay("testGoogleDriveSetup", 300);
        const int sent = backend.count("testGoogleDriveSetup");
        auto *test = page.findChild<QPushButton *>("cloudTest");
        ASSERT_TRUE(test);
        EXPECT_FALSE(ButtonRing::isTurning(test));
        test->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("testGoogleDriveSetup") == sent + 1; }));
        test = page.findChild<QPushButton *>("cloudTest");
        ASSERT_TRUE(test);
        EXPECT_EQ(test->text(), "Testing...");
        EXPECT_FALSE(test->isEnabled());
        EXPECT_TRUE(ButtonRing::isTurning(test));
        // At work, not off: "Testing..." stays white on the button's own orange (on the grey of a
        // button turned off it read at 1.7:1).
        const QImage shot = test->grab().toImage();
        const QColor fill = shot.pixelColor(QPoint(6, test->height() / 2) * shot.devicePixelRatio());
        EXPECT_GE(KitColors::contrastRatio(fill, Qt::white), 4.5) << fill.name().toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] {
            auto *t = page.findChild<QPushButton *>("cloudTest");
            return t && t->isEnabled();
        }, testutil::scaledWaitMs(5000)));
        test = page.findChild<QPushButton *>("cloudTest");
        EXPECT_EQ(test->text(), "Test Folder Creation");
        EXPECT_FALSE(ButtonRing::isTurning(test));
        EXPECT_FALSE(test->icon().isNull());
        EXPECT_EQ(backend.count("testGoogleDriveSetup"), sent + 1);
    }
}

// A disconnect that went out and got no reply in time may have been done: not "Disconnect Failed",
// the accounts are read again to show where it stands, and it is sent once.
TEST_F(CloudStorageTest, DisconnectWithoutAReplyIsNotToldAsFailed) {
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    CloudStorageSetupScreen page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Connected"; }));
    backend.reply("disconnectCloudAccount", Json{{"success", true}}, 504);
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    const int checks = backend.count("getCloudAccountStatus");
    await(CloudStorageSetupScreen::disconnectProvider());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("No Reply: ") + QString::fromLatin1(CloudStorageSetupScreen::kDisconnectNoReplyText)))
        << toastTexts().join('|').toStdString();
    EXPECT_FALSE(toastTexts().join('|').contains("Disconnect Failed"));
    EXPECT_EQ(backend.count("disconnectCloudAccount"), 1);
    EXPECT_EQ(backend.count("getCloudAccountStatus"), checks + 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Not Connected"; }));
}

// Offline, a disconnect or a folder test is not kept to be sent later: kept, each was told as done
// ('Disconnected', 'Test Successful') while nothing had reached the school.
TEST_F(CloudStorageTest, OfflineDisconnectAndFolderTestFailAndAreNeverKeptForLater) {
    setRole("1");
    RecordingOfflineQueue queue;
    backend.reply("getCloudAccountStatus", status(Clock::now().addSecs(3600)));
    backend.reply("disconnectCloudAccount", Json::object(), 503);
    backend.reply("testGoogleDriveSetup", Json::object(), 503);
    setOnline(false);
    await(CloudStorageSetupScreen::disconnectProvider());
    await(CloudStorageSetupScreen::testFolderCreation());
    setOnline(true);
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    const QString said = toastTexts().join('|');
    EXPECT_TRUE(said.contains("Disconnect Failed: Failed to disconnect Google Drive")) << said.toStdString();
    EXPECT_TRUE(said.contains("Test Failed: ")) << said.toStdString();
    EXPECT_FALSE(said.contains("Disconnected: ")) << said.toStdString();
    EXPECT_FALSE(said.contains("Test Successful")) << said.toStdString();
    EXPECT_FALSE(AssessmentController::ensure().isDisconnecting.get());
}

// A long account address stays on its line, cut to the card (heard whole): it widened the page
// past an 800x600 window, so the status chip and the buttons ran off its right edge.
TEST_F(CloudStorageTest, ALongAccountAddressKeepsThePageInsideTheWindow) {
    setRole("1");
    const QString email = "assessments.department.of.the.sample.high.school.mathematics@very-long-subdomain.sample-school-district.example.org";
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", {{"connected", true}, {"email", email}, {"lastSync", "2024-01-02 10:00:00"}}}}));
    CloudStorageSetupScreen page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == "Connected"; }));
    QApplication::processEvents();
    // Only the address is cut, and it is said whole.
    EXPECT_EQ(testutil::cutTexts(&page), QStringList({email}));
    QLabel *address = page.findChild<QLabel *>("cloudDetailValue");
    ASSERT_TRUE(address);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(address)->text(QAccessible::Name), email);
    for (QPushButton *b : page.findChildren<QPushButton *>())
        EXPECT_LE(b->mapTo(&page, QPoint(b->width(), 0)).x(), page.width()) << b->text().toStdString();
}

// Another school chosen while the page is open: the last school's accounts went, and the page
// said "Not Connected" and offered Connect for a school whose Drive may be connected, without
// reading it; the new school's accounts are read and shown.
TEST_F(CloudStorageTest, AnotherSchoolChosenOnThePageShowsItsOwnAccount) {
    for (const char *role : {"1", "3"}) {
        SCOPED_TRACE(std::string("role at the new school: ") + role);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        setRole("1");
        backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", {{"connected", true}, {"email", "high@school"}}}}));
        CloudStorageSetupScreen page;
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.detailRows().value(0) == "Account: high@school"; }));
        backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", {{"connected", true}, {"email", "primary@school"}}}}));
        const int reads = backend.count("getCloudAccountStatus");
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        ChannelsModel other;
        other.ChannelID = QStringLiteral("502");
        other.roleId = QString::fromLatin1(role);
        channels->selectedChannel.set(other);
        if (QLatin1String(role) == QLatin1String("1")) {
            ASSERT_TRUE(testutil::waitUntil([&] { return page.detailRows().value(0) == "Account: primary@school"; }));
            EXPECT_EQ(page.statusChipText(), "Connected");
            EXPECT_EQ(backend.last("getCloudAccountStatus")->field("SID"), "502");
            EXPECT_FALSE(page.buttonTexts().contains("Connect Google Drive"));
        } else {
            // A parent there is shown nothing of that school's Drive.
            EXPECT_TRUE(testutil::waitForAnswers());
            EXPECT_EQ(backend.count("getCloudAccountStatus"), reads);
            EXPECT_TRUE(page.detailRows().isEmpty());
        }
    }
}

// The status chip's words read on its tint (they were green at 2.2:1 and grey at 4.0:1).
TEST_F(CloudStorageTest, TheStatusChipReadsOnItsTint) {
    setRole("1");
    const struct {
        StandInReply reply;
        QString chip;
    } cases[] = {{StandInReply::json(ok(Json{{"googleDrive", Json{{"connected", true}}}})), "Connected"},
                 {StandInReply::json(ok(Json{{"googleDrive", Json{{"connected", false}}}})), "Not Connected"},
                 {StandInReply::json(Json::object(), 500), "Status Unknown"}};
    for (const auto &c : cases) {
        backend.replySequence("getCloudAccountStatus", {c.reply});
        CloudStorageSetupScreen page;
        page.resize(800, 600);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.statusChipText() == c.chip && !page.showsSpinner(); }));
        for (const testutil::FaintText &f : testutil::faintTextList(&page))
            EXPECT_NE(f.text, c.chip) << f.ratio;
    }
}

// A connect, folder test or disconnect whose answer comes after the user signed out or moved to
// another school (the page closed or not) is told to no one: the next user, or the other school's
// page, heard 'Success', 'Test Successful' or 'Disconnected' of a Drive that is not theirs.
TEST_F(CloudStorageTest, AnOutcomeIsNotToldAfterTheSessionOrSchoolChanged) {
    const QDateTime later = Clock::now().addSecs(3600);
    const struct {
        const char *action;
        std::function<QCoro::Task<>()> start;
        const char *said;
    } operations[] = {
        {"saveCloudAccount", [] { return CloudStorageSetupScreen::connectProvider(); }, "connected"},
        {"testGoogleDriveSetup", [] { return CloudStorageSetupScreen::testFolderCreation(); }, "Test"},
        {"disconnectCloudAccount", [] { return CloudStorageSetupScreen::disconnectProvider(); }, "Disconnect"},
    };
    for (const auto &op : operations) {
        for (const bool otherSchool : {false, true}) {
            SCOPED_TRACE(std::string(op.action) + (otherSchool ? ", another school" : ", another session"));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            provider->next = account();
            backend.reply("getCloudAccountStatus", status(later));
            StandInReply done = StandInReply::json(Json{{"success", true}, {"message", "Google Drive connected successfully"}});
            done.delayMs = 300;
            backend.replySequence(op.action, {done});
            const int sent = backend.count(op.action);
            fireAndForget(op.start(), "cloud operation");
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(op.action) == sent + 1; }));
            toaster.shown.clear();
            const int checks = backend.count("getCloudAccountStatus");
            if (otherSchool)
                signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            else
                signIn(QStringLiteral("another-session"), QStringLiteral("501"));
            ASSERT_TRUE(testutil::settle());
            EXPECT_FALSE(toastTexts().join('|').contains(op.said)) << toastTexts().join('|').toStdString();
            EXPECT_EQ(backend.count("getCloudAccountStatus"), checks); // nor are the accounts read for them
            AssessmentController &c = AssessmentController::ensure();
            EXPECT_FALSE(c.isConnecting.get() || c.isTesting.get() || c.isDisconnecting.get());
        }
    }
}

// A time over a week old is shown as the day here: one the backend gives in UTC late in the
// evening at UTC+2 is already the next day.
TEST_F(CloudStorageTest, OldTimesShowTheDayHere) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const QDateTime now(QDate(2027, 1, 20), QTime(12, 0));
    const std::pair<const char *, const char *> cases[] = {
        {"2027-01-03 23:30:00", "3/1/2027"},
        {"2027-01-03T21:59:59Z", "3/1/2027"},
        {"2027-01-03T22:30:00Z", "4/1/2027"},
        {"2027-01-03T23:30:00+02:00", "3/1/2027"},
        {"2027-01-03T23:30:00-01:00", "4/1/2027"},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(CloudStorageSetupScreen::formatDateTime(QString::fromLatin1(text), now), shown) << text;
}

// The spinner shown while the cloud accounts are checked had no name: a screen reader met an
// unnamed element in the middle of the page. It is said as the other spinners are.
TEST_F(CloudStorageTest, TheCheckingSpinnerIsSaidAsLoading) {
    setRole("1");
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    backend.hold("getCloudAccountStatus"); // out until the spinner is looked at, however slow the machine
    CloudStorageSetupScreen page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.showsSpinner(); }));
    auto *spinner = page.findChild<QWidget *>("stationSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(spinner)->text(QAccessible::Name), QStringLiteral("Loading…"));
    backend.release("getCloudAccountStatus");
    EXPECT_TRUE(testutil::waitUntil([&] { return !page.showsSpinner(); }));
}
