// The school Drive settings: the status read (truthy forms, missing fields), the authorisation
// address opened only over https, the refresh when the application becomes active again while
// the page is open, the disconnect, and the administrators-only page.
#include "answers_util.h"
#include "assessments_test_world.h"
#include "recording_offline_queue.h"
#include "recording_url_launcher.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "controllers/assessments/drive_integration_controller.h"
#include "core/async.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "views/assessments/drive_settings_page.h"

namespace drive_settings_test_detail {
Json data(Json d) { return Json{{"success", true}, {"data", std::move(d)}}; }
} // namespace drive_settings_test_detail

using namespace drive_settings_test_detail;

class DriveSettingsTest : public AssessmentsTest {
protected:
    void SetUp() override {
        AssessmentsTest::SetUp();
        launcher = std::make_shared<RecordingUrlLauncher>();
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        setRole("1");
    }
    std::shared_ptr<RecordingUrlLauncher> launcher;
};

TEST_F(DriveSettingsTest, StatusReadsTruthyFormsAndMissingFields) {
    const std::pair<Json, bool> truthy[] = {{true, true}, {1, true}, {"1", true}, {"yes", true}, {"  TRUE ", true}, {false, false},
                                            {0, false},   {"0", false}, {"no", false}, {"false", false}, {"", false}, {Json(), false},
                                            {Json::array({1}), false}};
    for (const auto &[value, expected] : truthy)
        EXPECT_EQ(DriveIntegrationController::isTruthy(value), expected) << value.dump();

    DriveIntegrationController &c = Di::put<DriveIntegrationController>();
    const struct {
        Json reply;
        DriveStatus status;
        const char *email;
    } cases[] = {{data(Json{{"connected", "1"}, {"drive_email", "a@s"}, {"email", "b@s"}, {"scope", "drive.file"}}), DriveStatus::Connected, "a@s"},
                 {data(Json{{"connected", true}, {"email", "b@s"}}), DriveStatus::Connected, "b@s"},
                 {data(Json::object()), DriveStatus::Disconnected, ""},
                 {data(Json::array()), DriveStatus::Disconnected, ""},
                 {Json{{"success", false}, {"desc", "No drive"}}, DriveStatus::Disconnected, ""}};
    for (const auto &cs : cases) {
        backend.reply("drive_getStatus", cs.reply);
        await(c.refreshStatus(501));
        EXPECT_EQ(c.status.get(), cs.status) << cs.reply.dump();
        EXPECT_EQ(c.email.get(), cs.email);
        EXPECT_FALSE(c.refreshing.get());
    }
    EXPECT_EQ(sent("drive_getStatus", "SID"), "501");
    EXPECT_TRUE(toaster.shown.isEmpty()); // no pop-up of the backend's text
}

// A status read that got no answer, or a server error, is not a Drive that is not connected: the
// status is unknown and the snack bar says it could not be checked.
TEST_F(DriveSettingsTest, AStatusThatCouldNotBeReadIsNotDisconnected) {
    DriveIntegrationController &c = Di::put<DriveIntegrationController>();
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "no answer" : "server error");
        backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "drive@school"}}));
        await(c.refreshStatus(501));
        ASSERT_EQ(c.status.get(), DriveStatus::Connected);
        toaster.shown.clear();
        if (dropped)
            backend.dropConnection("drive_getStatus");
        else
            backend.reply("drive_getStatus", Json::object(), 500);
        await(c.refreshStatus(501));
        EXPECT_EQ(c.status.get(), DriveStatus::Unknown);
        EXPECT_EQ(c.email.get(), "drive@school");
        EXPECT_TRUE(toastTexts().join('|').contains("Could not check the Drive connection right now.")) << toastTexts().join('|').toStdString();
        EXPECT_FALSE(c.refreshing.get());
    }
}

// The card said "Not connected" (and dropped Disconnect) when the status could not be read, for
// a Drive that may be connected; it says the status is unknown until a read answers again.
TEST_F(DriveSettingsTest, TheCardDoesNotCallAnUnreadStatusNotConnected) {
    backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "principal@sample.school"}}));
    auto page = std::make_unique<DriveSettingsPage>();
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->headingText() == "Connected as principal@sample.school"; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller()->refreshing.get(); }));
    const auto line = [&] {
        auto *l = page->findChild<QLabel *>("driveStatusLine");
        return l ? l->text() : QString();
    };
    const auto refresh = [&] {
        auto *b = page->findChild<QToolButton *>("driveRefresh");
        ASSERT_TRUE(b && b->isEnabled());
        b->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller()->refreshing.get(); }));
    };
    backend.reply("drive_getStatus", Json::object(), 500);
    refresh();
    EXPECT_EQ(page->headingText(), "Connection status unknown");
    EXPECT_EQ(line(), "The Drive connection could not be checked. Refresh to try again.");

    backend.reply("drive_getStatus", data(Json{{"connected", false}}));
    refresh();
    EXPECT_EQ(page->headingText(), "Not connected");
    EXPECT_EQ(line(), "Connect once using the school Google account that should own uploaded files.");
}

// A status read still out when the Drive is disconnected was answered before the disconnect: it
// does not show the Drive as connected again. Of two reads, the newer decides.
TEST_F(DriveSettingsTest, AStatusReadOlderThanTheDisconnectChangesNothing) {
    DriveIntegrationController &c = Di::put<DriveIntegrationController>();
    const Json connected = data(Json{{"connected", true}, {"drive_email", "drive@school"}});
    backend.reply("drive_getStatus", connected);
    await(c.refreshStatus(501));
    ASSERT_EQ(c.status.get(), DriveStatus::Connected);

    backend.reply("drive_disconnect", data(Json::object()));
    backend.delay("drive_getStatus", 400);
    auto late = c.refreshStatus(501);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("drive_getStatus") == 2; }));
    await(c.disconnect(501));
    await(std::move(late));
    EXPECT_EQ(c.status.get(), DriveStatus::Disconnected);
    EXPECT_EQ(c.email.get(), "");
    EXPECT_FALSE(c.refreshing.get());

    StandInReply older = StandInReply::json(connected);
    older.delayMs = 400;
    backend.delay("drive_getStatus", 0);
    backend.replySequence("drive_getStatus", {older, StandInReply::json(data(Json{{"connected", false}}))});
    auto first = c.refreshStatus(501);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("drive_getStatus") == 3; }));
    await(c.refreshStatus(501));
    await(std::move(first));
    EXPECT_EQ(c.status.get(), DriveStatus::Disconnected);
    EXPECT_FALSE(c.refreshing.get());
}

// A disconnect that got no reply in time may have been done: not "Disconnect failed", sent once,
// and the status is read again to show where the Drive stands.
TEST_F(DriveSettingsTest, ADisconnectWithoutAReplyIsNotToldAsFailed) {
    DriveIntegrationController &c = Di::put<DriveIntegrationController>();
    backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "drive@school"}}));
    await(c.refreshStatus(501));
    ASSERT_EQ(c.status.get(), DriveStatus::Connected);
    backend.reply("drive_disconnect", data(Json::object()), 504);
    backend.reply("drive_getStatus", data(Json{{"connected", false}}));
    const int reads = backend.count("drive_getStatus");
    await(c.disconnect(501));
    EXPECT_EQ(backend.count("drive_disconnect"), 1);
    EXPECT_EQ(backend.count("drive_getStatus"), reads + 1);
    EXPECT_TRUE(toastTexts().contains("No reply came in time: Google Drive may have been disconnected. Please check its status before "
                                      "disconnecting it again."))
        << toastTexts().join('|').toStdString();
    EXPECT_FALSE(toastTexts().join('|').contains("Disconnect failed"));
    EXPECT_EQ(c.status.get(), DriveStatus::Disconnected);
    EXPECT_FALSE(c.disconnecting.get());
}

// Offline, the disconnect is not kept to be sent later: kept, it was told as 'Drive disconnected'
// and the card turned to 'Not connected' while the school's Drive stayed connected.
TEST_F(DriveSettingsTest, AnOfflineDisconnectFailsAndIsNeverKeptForLater) {
    DriveIntegrationController &c = Di::put<DriveIntegrationController>();
    backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "drive@school"}}));
    await(c.refreshStatus(501));
    ASSERT_EQ(c.status.get(), DriveStatus::Connected);
    RecordingOfflineQueue queue;
    backend.reply("drive_disconnect", Json::object(), 503);
    setOnline(false);
    await(c.disconnect(501));
    setOnline(true);
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    EXPECT_TRUE(toastTexts().join('|').contains("Disconnect failed")) << toastTexts().join('|').toStdString();
    EXPECT_FALSE(toastTexts().join('|').contains("Drive disconnected"));
    EXPECT_EQ(c.status.get(), DriveStatus::Connected);
    EXPECT_EQ(c.email.get(), "drive@school");
    EXPECT_FALSE(c.disconnecting.get());
}

// Back pressed while a disconnect went: the page's controller went with the page and the answer
// was dropped, so the administrator did not learn whether the school's Drive was disconnected. It
// is still said, unless the administrator signed out or moved to another school meanwhile.
TEST_F(DriveSettingsTest, ADisconnectAnsweredAfterThePageClosedIsStillSaid) {
    const struct {
        int status;
        const char *said;
    } replies[] = {{200, "Drive disconnected: Your school Drive connection has been removed."},
                   {504, "No reply came in time: Google Drive may have been disconnected. Please check its status before disconnecting it again."},
                   {503, "Disconnect failed: Could not disconnect Google Drive right now."}};
    for (const auto &r : replies) {
        for (const bool leaves : {false, true}) {
            SCOPED_TRACE(std::string(r.said) + (leaves ? ", signed out meanwhile" : ""));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            toaster.shown.clear();
            StandInReply reply = StandInReply::json(data(Json::object()), r.status);
            reply.delayMs = 300;
            backend.replySequence("drive_disconnect", {reply});
            auto c = std::make_unique<DriveIntegrationController>();
            const int sent = backend.count("drive_disconnect");
            fireAndForget(c->disconnect(501), "disconnect");
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("drive_disconnect") == sent + 1; }));
            c.reset(); // the page, and its controller, closed
            if (leaves)
                signIn(QStringLiteral("another-session"), QStringLiteral("501"));
            if (!leaves) {
                EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromLatin1(r.said)); }, testutil::scaledWaitMs(5000)))
                    << toastTexts().join('|').toStdString();
            } else {
                ASSERT_TRUE(testutil::settle());
                EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
            }
        }
    }
}

// A status or authorisation address answered after a sign-out or a change of school is the last
// school's: it neither shows that school's Drive for this one nor opens its sign-in in the browser.
TEST_F(DriveSettingsTest, AnAnswerAfterASchoolChangeOrSignOutIsNotActedOn) {
    const std::pair<const char *, const char *> changes[] = {{kToken, "502"}, {"another-session", "501"}};
    for (const auto &[token, sid] : changes) {
        SCOPED_TRACE(std::string(token) + " at " + sid);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        launcher->opened.clear();
        toaster.shown.clear();
        DriveIntegrationController c;
        StandInReply status = StandInReply::json(data(Json{{"connected", true}, {"drive_email", "old@school"}}));
        status.delayMs = 300;
        backend.replySequence("drive_getStatus", {status});
        StandInReply auth = StandInReply::json(data(Json{{"auth_url", "https://accounts.example.org/o/auth?state=s1"}}));
        auth.delayMs = 300;
        backend.replySequence("drive_getAuthUrl", {auth});
        const int reads = backend.count("drive_getStatus");
        const int auths = backend.count("drive_getAuthUrl");
        auto read = c.refreshStatus(501);
        auto open = c.connect(501);
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return backend.count("drive_getStatus") == reads + 1 && backend.count("drive_getAuthUrl") == auths + 1; }));
        signIn(QString::fromLatin1(token), QString::fromLatin1(sid));
        await(std::move(read));
        await(std::move(open));
        EXPECT_EQ(c.status.get(), DriveStatus::Unknown);
        EXPECT_EQ(c.email.get(), "");
        EXPECT_TRUE(launcher->opened.isEmpty()) << launcher->opened.join('|').toStdString();
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
        EXPECT_FALSE(c.isBusy());
    }
}

TEST_F(DriveSettingsTest, AuthorisationAddressOpensOnlyOverHttps) {
    DriveIntegrationController &c = Di::put<DriveIntegrationController>();
    const std::pair<Json, bool> cases[] = {{"https://accounts.example.org/o/auth?state=s1", true},
                                           {"http://accounts.example.org/o/auth", false},
                                           {"file:///etc/passwd", false},
                                           {"javascript:alert(1)", false},
                                           {"https://", false},
                                           {"", false},
                                           {Json(), false}};
    for (const auto &[url, opens] : cases) {
        launcher->opened.clear();
        toaster.shown.clear();
        backend.reply("drive_getAuthUrl", data(Json{{"auth_url", url}}));
        await(c.connect(501));
        EXPECT_EQ(launcher->opened.size(), opens ? 1 : 0) << url.dump();
        EXPECT_EQ(toastTexts(), opens ? QStringList{} : QStringList{"Could not open Google Drive: Please try connecting again."}) << url.dump();
        EXPECT_FALSE(c.connecting.get());
    }
    EXPECT_EQ(c.status.get(), DriveStatus::Unknown); // a connect never sets the status
}

TEST_F(DriveSettingsTest, PageRefreshesOnActivationOnlyWhileOpen) {
    backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "principal@sample.school"}}));
    auto page = std::make_unique<DriveSettingsPage>();
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->headingText() == "Connected as principal@sample.school"; }));
    EXPECT_EQ(page->folderLines()[0], "Quorvale / Your Channel / Gallery / 2026-05 /");
    EXPECT_EQ(page->connectButton()->text(), "Reconnect Drive");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller()->refreshing.get(); }));
    const int opened = backend.requests("drive_getStatus").size();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("drive_getStatus").size(), opened);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("drive_getStatus").size() == opened + 1; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller()->refreshing.get(); }));

    backend.reply("drive_disconnect", Json{{"success", false}, {"desc", "Locked"}});
    page->answerNextConfirm(true);
    await(page->confirmDisconnect());
    EXPECT_TRUE(toastTexts().contains("Disconnect failed: Could not disconnect Google Drive right now."));
    EXPECT_EQ(page->headingText(), "Connected as principal@sample.school");

    backend.reply("drive_disconnect", data(Json::object()));
    page->answerNextConfirm(true);
    await(page->confirmDisconnect());
    EXPECT_TRUE(toastTexts().contains("Drive disconnected: Your school Drive connection has been removed."));
    EXPECT_EQ(page->headingText(), "Not connected");
    EXPECT_FALSE(page->disconnectButton());
    EXPECT_EQ(page->connectButton()->text(), "Connect Drive");

    page.reset();
    EXPECT_FALSE(Di::isRegistered<DriveIntegrationController>());
    const int before = backend.requests("drive_getStatus").size();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("drive_getStatus").size(), before);
}

// Refresh pressed from the keyboard is off while the status is read and the card is built again:
// the keyboard is on the new Refresh once the answer has come.
TEST_F(DriveSettingsTest, RefreshFromTheKeyboardKeepsTheKeyboardThere) {
    backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "principal@sample.school"}}));
    auto page = std::make_unique<DriveSettingsPage>();
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->headingText() == "Connected as principal@sample.school"; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller()->refreshing.get(); }));
    auto *refresh = page->findChild<QToolButton *>("driveRefresh");
    ASSERT_TRUE(refresh && refresh->isEnabled());
    refresh->setFocus();
    backend.delay("drive_getStatus", 100);
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(page->controller()->refreshing.get()); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller()->refreshing.get(); }));
    ASSERT_TRUE(testutil::settle());
    ASSERT_TRUE(page->focusWidget());
    EXPECT_EQ(page->focusWidget()->objectName(), "driveRefresh");
    EXPECT_TRUE(page->focusWidget()->isEnabled());
}

// The question itself (no test answer): Cancel sends nothing, "Disconnect" sends the request.
TEST_F(DriveSettingsTest, TheDisconnectQuestionDecidesWhetherTheRequestIsSent) {
    useRealNavigator();
    QWidget window;
    showNavigatorOn(window, 900, 700);
    backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "principal@sample.school"}}));
    backend.reply("drive_disconnect", data(Json::object()));
    auto *page = new DriveSettingsPage();
    Navigator::instance().push([page] { return page; });
    ASSERT_TRUE(testutil::waitUntil([&] { return page->disconnectButton() != nullptr; }));
    const auto answer = [&](const char *button) {
        page->disconnectButton()->click();
        EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        QWidget *dialog = Navigator::instance().topWidget();
        EXPECT_TRUE(dialog && dialog->findChild<QPushButton *>(QString::fromLatin1(button))) << button;
        if (dialog)
            if (auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button)))
                b->click();
        EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    };
    answer("driveDisconnectCancel");
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("drive_disconnect").size(), 0);
    answer("driveDisconnectConfirm");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->headingText() == "Not connected"; }));
    EXPECT_EQ(backend.requests("drive_disconnect").size(), 1);
    Navigator::instance().resetForTests();
}

// The school sends every role the user holds ("2,1"): an administrator among them passes, and
// no other role stands in for one.
TEST_F(DriveSettingsTest, AnAdministratorAmongSeveralRolesIsAnAdministrator) {
    const std::pair<const char *, bool> cases[] = {{"1", true}, {"2,1", true}, {"1,3", true}, {"3,2", false},
                                                   {"4,9", false}, {"11", false}, {"", false}};
    for (const auto &[role, admin] : cases) {
        setRole(role);
        EXPECT_EQ(DriveSettingsPage::isAdmin(), admin) << role;
    }
    setRole("2,1");
    backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "principal@sample.school"}}));
    auto page = std::make_unique<DriveSettingsPage>();
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->headingText() == "Connected as principal@sample.school"; }));
    EXPECT_FALSE(toastTexts().contains("Access Denied: Administrator privileges required."));
}

// Turned away, the page closes itself only: a dialog opened over it before the check stays, and
// the page closes when that dialog does.
TEST_F(DriveSettingsTest, NonAdministratorsAreTurnedAwayWithoutARequest) {
    setRole("2");
    useRealNavigator();
    QWidget window;
    showNavigatorOn(window, 900, 700);
    Navigator &nav = Navigator::instance();
    for (const bool dialogOver : {false, true}) {
        SCOPED_TRACE(dialogOver ? "a dialog over the page" : "the page alone");
        toaster.shown.clear();
        auto *page = new DriveSettingsPage();
        fireAndForget(nav.push([page] { return page; }), "drive settings");
        QLabel *over = dialogOver ? new QLabel("over") : nullptr;
        if (over)
            fireAndForget(nav.showDialog(over), "dialog over");
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Access Denied: Administrator privileges required."); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_FALSE(backend.last("drive_getStatus"));
        if (!dialogOver) {
            EXPECT_EQ(nav.depth(), 1);
            EXPECT_NE(nav.currentPage(), page);
            continue;
        }
        EXPECT_EQ(nav.topWidget(), over);
        EXPECT_EQ(nav.currentPage(), page);
        // Once the dialog goes the page goes too: its Connect Drive is never left to the user.
        nav.back();
        EXPECT_EQ(nav.depth(), 1);
        EXPECT_NE(nav.currentPage(), page);
        EXPECT_FALSE(backend.last("drive_getStatus"));
    }
}

// Another school chosen while the page is open: the last school's Drive is not shown for it, and
// its Connect and Disconnect are left only to an administrator of the new school.
TEST_F(DriveSettingsTest, AnotherSchoolChosenOnThePageIsCheckedAgain) {
    useRealNavigator();
    QWidget window;
    showNavigatorOn(window, 900, 700);
    Navigator &nav = Navigator::instance();
    for (const char *role : {"1", "2"}) {
        SCOPED_TRACE(std::string("role at the new school: ") + role);
        setRole("1");
        toaster.shown.clear();
        backend.reply("drive_getStatus", data(Json{{"connected", true}, {"drive_email", "old@school"}}));
        auto *page = new DriveSettingsPage();
        QPointer<DriveSettingsPage> open(page);
        fireAndForget(nav.push([page] { return page; }), "drive settings");
        ASSERT_TRUE(testutil::waitUntil([&] { return open && open->headingText() == "Connected as old@school"; }));
        backend.reply("drive_getStatus", data(Json{{"connected", false}}));
        const int reads = backend.count("drive_getStatus");
        ChannelsModel other;
        other.ChannelID = QStringLiteral("502");
        other.SchoolName = QStringLiteral("Sample Primary School");
        other.roleId = QString::fromLatin1(role);
        channels->selectedChannel.set(other);
        if (QLatin1String(role) == QLatin1String("1")) {
            ASSERT_TRUE(testutil::waitUntil([&] { return open && open->headingText() == "Not connected"; }));
            // The folders are the new school's, not those of the school before.
            EXPECT_EQ(open->folderLines(), QStringList({"Quorvale / Sample Primary School / Gallery / 2026-05 /",
                                                        "Quorvale / Sample Primary School / Resources / PDFs /",
                                                        "Quorvale / Sample Primary School / Videos / 2026-05 /"}));
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("drive_getStatus") > reads; })); // read again for the new school
            nav.back();
        } else {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Access Denied: Administrator privileges required."); }));
            EXPECT_TRUE(testutil::waitUntil([&] { return nav.currentPage() != page; }));
            EXPECT_EQ(backend.count("drive_getStatus"), reads);
        }
        EXPECT_EQ(nav.depth(), 1);
        EXPECT_TRUE(testutil::waitUntil([&] { return !open; })); // gone before the next one is opened
    }
    nav.resetForTests();
}
