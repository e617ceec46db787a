// Teacher presence: the distance to the school and its texts, each step's record with fakes for
// the position and the signature, the presence kept only once the school has it, and the
// sentence of the saved presence on the test clock.
#include "teachers_fixture.h"
#include "answers_util.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "accessibility_audit.h"
#include "core/async.h"
#include "core/clock.h"
#include "controllers/home/miscellaneous_controller.h"
#include "recording_offline_queue.h"
#include "models/channels/channel_info_model.h"
#include "services/app_navigation.h"
#include "services/classroom/presence_range.h"
#include "views/classroom/teacher_presence_screen.h"
#include "utils/http_service.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_text_field.h"
#include "widgets/text/k_info_text.h"
#include "widgets/kit_env.h"
#include "widgets/toasts/form_checks.h"

class PresenceRangeTest : public ::testing::Test {};

TEST_F(PresenceRangeTest, DistanceRangeAndTexts) {
    using namespace PresenceRange;
    const double oneDegree = kEarthRadiusMeters * M_PI / 180.0;
    EXPECT_NEAR(haversineMeters(0, 0, 1, 0), oneDegree, 0.01);
    EXPECT_NEAR(haversineMeters(-26.2041, 28.0473, -26.2041, 28.0473), 0, 1e-9);

    struct Case {
        std::optional<double> meters;
        int radius;
        bool within;
        const char *box;
        const char *line;
        const char *refusal;
    };
    const Case cases[] = {
        {700.0, 700, true, "700 m from school", "Within sign-in range (700 m from school)", "You are 700 m from school. Required: within 700m."},
        {700.1, 700, false, "700 m from school", "Outside sign-in range (700 m from school)", "You are 700 m from school. Required: within 700m."},
        {999.6, 2000, true, "1000 m from school", "Within sign-in range (1000 m from school)", "You are 1000 m from school. Required: within 2000m."},
        {1000.0, 700, false, "1.0 km from school", "Outside sign-in range (1.0 km from school)", "You are 1.0 km from school. Required: within 700m."},
        {12345.0, 700, false, "12.3 km from school", "Outside sign-in range (12.3 km from school)", "You are 12.3 km from school. Required: within 700m."},
        {std::nullopt, 700, false, "", "Outside sign-in range ()", "You are unknown distance from school. Required: within 700m."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(withinRange(c.meters, c.radius), c.within);
        EXPECT_EQ(boxDistance(c.meters), QString::fromUtf8(c.box));
        EXPECT_EQ(rangeLine(c.meters, c.radius), QString::fromUtf8(c.line));
        EXPECT_EQ(refusalMessage(c.meters, c.radius), QString::fromUtf8(c.refusal));
    }
}

TEST_F(PresenceRangeTest, SchoolProfilesOfEveryShape) {
    using namespace PresenceRange;
    struct Case {
        Json lat, lng, radius;
        bool known;
        int expectedRadius;
    };
    const Case cases[] = {
        {"-26.2041", "28.0473", "700", true, 700},
        {"-26.2041", "28.0473", 250, true, 250},
        {Json(), Json(), Json(), false, 700},       // no position, no range
        {"", "", "abc", false, 700},                // empty texts, a range as text
        {"0", "0", "500", false, 500},              // "0" is no position
        {"north", "east", Json(), false, 700},      // a position as words
        {"123.5", "0", Json(), false, 700},         // a latitude off the globe reads as 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(dumpJsonText(c.lat).toStdString());
        Json info{{"ID", "501"}};
        if (!c.lat.is_null())
            info["sh_lat"] = c.lat;
        if (!c.lng.is_null())
            info["sh_long"] = c.lng;
        if (!c.radius.is_null())
            info["signin_radius"] = c.radius;
        const SchoolPosition p = schoolPosition(ChannelInfoModel::fromJson(info));
        EXPECT_EQ(p.known(), c.known);
        EXPECT_EQ(p.radiusMeters, c.expectedRadius);
        if (!p.known()) {
            EXPECT_EQ(distanceTo(p, -26.2, 28.0), std::nullopt);
        }
    }
    EXPECT_EQ(coordinateText(28.0), "28.0");
    EXPECT_EQ(coordinateText(-26.2041), "-26.2041");
    EXPECT_EQ(coordinateText(-26.20410000001), "-26.20410000001");
}

class PresenceControllerTest : public TeachersFixture {};

TEST_F(PresenceControllerTest, EachStepSendsItsRecord) {
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(PresenceController &)> step;
        const char *title;
        const char *status;
        const char *note;
        const char *reason;
    };
    const Case cases[] = {
        {"sign in", [](PresenceController &p) { return p.markTeacherPresence("2001"); }, "Signature for present", "Present",
         "Marked via app", "PresenceReason.isPresent"},
        {"sign out", [](PresenceController &p) { return p.markTeacherSignedOut("2001"); }, "Signature for signed out", "Signed Out",
         "Marked via app", "PresenceReason.signOut"},
        {"leave", [](PresenceController &p) { return p.markTeacherAbsent("2001"); }, "Signature for leave request", "Leave Request",
         "Marked via app", "PresenceReason.leaveRequest"},
        {"early", [](PresenceController &p) { return p.markTeacherEarlyDeparture("2001", true, "Doctor"); },
         "Signature for early departure", "Early Departure", "Early Departure : (Doctor) : is For CPTD : (true)",
         "PresenceReason.earlyDeparture"},
        {"early no cptd", [](PresenceController &p) { return p.markTeacherEarlyDeparture("2001", false, "Family"); },
         "Signature for early departure", "Early Departure", "Early Departure : (Family) : is For CPTD : (false)",
         "PresenceReason.earlyDeparture"},
    };
    fixNorthOf(120);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        routes.clear();
        await(c.step(*presence));
        ASSERT_FALSE(sheetTitles.isEmpty());
        EXPECT_EQ(sheetTitles.last(), QString::fromUtf8(c.title));
        EXPECT_EQ(backend.count("teacherPresent"), 0); // nothing before the signature
        completeSignature();
        testutil::waitUntil([this] { return backend.count("teacherPresent") == 1 && saved("presence_reason") != "<none>"; });
        testutil::waitUntil([this, c] { return saved("presence_reason") == QString::fromUtf8(c.reason); });
        EXPECT_EQ(sent("teacherId"), "2001");
        EXPECT_EQ(sent("status"), QString::fromUtf8(c.status));
        EXPECT_EQ(sent("note"), QString::fromUtf8(c.note));
        EXPECT_EQ(sent("signature"), "iVBORsig,;,");
        EXPECT_EQ(sent("schoolLat"), "-26.2041");
        EXPECT_EQ(sent("schoolLong"), "28.0473");
        EXPECT_EQ(sent("teacherLat"), PresenceRange::coordinateText(geo->fix.latitude));
        EXPECT_EQ(sent("teacherLong"), "28.0473");
        EXPECT_EQ(saved("presence_reason"), QString::fromUtf8(c.reason));
        testutil::waitUntil([this] { return routes.contains("replace /homeSR"); });
        EXPECT_TRUE(routes.contains("replace /homeSR")) << routes.join(", ").toStdString();
    }
    const auto keys = backend.last("teacherPresent")->fields;
    QStringList order;
    for (const auto &kv : keys)
        if (kv.first != "path" && kv.first != "SID" && kv.first != "token" && kv.first != "UID")
            order << kv.first;
    EXPECT_EQ(order.mid(0, 10), QStringList({"teacherId", "date", "time", "status", "note", "signature", "schoolLat", "schoolLong",
                                             "teacherLat", "teacherLong"}));
    EXPECT_EQ(geo->lastLimit, PresenceController::kFixTimeLimitMs);
}

TEST_F(PresenceControllerTest, RefusedSignatureWitnessAndASchoolWithoutPosition) {
    setProfile(Json(), Json(), Json());
    await(presence->markTeacherSignedOut("2001"));
    completeSignature({QString()}, {1}, {1});
    testutil::waitUntil([this] { return backend.count("teacherPresent") == 1; });
    EXPECT_EQ(sent("signature"), ",;,");
    EXPECT_EQ(sent("note"), "Marked via app : Refused To Sign : Witness Signed");
    EXPECT_EQ(sent("schoolLat"), "0");
    EXPECT_EQ(sent("schoolLong"), "0");
}

TEST_F(PresenceControllerTest, PresenceIsKeptOnlyOnceTheSchoolHasIt) {
    struct Case {
        const char *name;
        std::function<void(StandInBackend &)> script;
    };
    const Case cases[] = {
        {"refused", [](StandInBackend &b) { b.reply("teacherPresent", Json{{"success", false}, {"code", 400}, {"desc", "Not today"}}); }},
        {"failed", [](StandInBackend &b) { b.replyRaw("teacherPresent", 500, "Internal error"); }},
        {"no reply", [](StandInBackend &b) {
             StandInReply cut = StandInReply::json(Json{{"success", true}, {"data", Json::object()}});
             cut.truncate = true;
             b.replySequence("teacherPresent", {cut});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KvStore::instance().remove(QString::fromLatin1(PresenceController::kReasonKey));
        backend.clearRequests();
        routes.clear();
        toaster.shown.clear();
        c.script(backend);
        await(presence->markTeacherPresence("2001"));
        completeSignature();
        testutil::waitUntil([this] { return consoleHas("Failed to mark teacher presence"); });
        EXPECT_TRUE(consoleHas("Failed to mark teacher presence"));
        EXPECT_EQ(saved("presence_reason"), "<none>");
        EXPECT_EQ(presence->getSavedPresenceReason(), std::nullopt);
        EXPECT_FALSE(routes.contains("replace /homeSR"));
        EXPECT_EQ(backend.count("teacherPresent"), 1);
        // Without a reply the school may have it: the teacher is told to check, not that it failed.
        const bool noReply = std::string(c.name) == "no reply";
        EXPECT_EQ(toastTexts().join("|").contains("Your presence was not recorded"), !noReply) << toastTexts().join("|").toStdString();
        EXPECT_EQ(toastTexts().join("|").contains("No reply came in time: your presence may have been recorded"), noReply)
            << toastTexts().join("|").toStdString();
        capture->clear();
    }
    // Seen as offline: the record is not kept to send later (it read as recorded while the
    // school had nothing), and nothing is stored on the device.
    {
        RecordingOfflineQueue queue;
        setOnline(false);
        routes.clear();
        toaster.shown.clear();
        backend.reply("teacherPresent", Json{{"success", false}, {"code", 400}, {"desc", "Not reachable"}});
        await(presence->markTeacherPresence("2001"));
        completeSignature();
        testutil::waitUntil([this] { return toastTexts().join("|").contains("Your presence was not recorded"); });
        EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
        EXPECT_EQ(saved("presence_reason"), "<none>");
        EXPECT_FALSE(routes.contains("replace /homeSR"));
        EXPECT_TRUE(toastTexts().join("|").contains("Your presence was not recorded"));
        setOnline(true);
    }
    // The teacher tries again and the school takes it.
    backend.reply("teacherPresent", Json{{"success", true}, {"code", 200}, {"data", Json::object()}});
    await(presence->markTeacherPresence("2001"));
    completeSignature();
    testutil::waitUntil([this] { return saved("presence_reason") == "PresenceReason.isPresent"; });
    EXPECT_EQ(presence->getSavedPresenceReason(), PresenceReason::isPresent);
}

// The teacher went on to another page while the presence was sent: its reply keeps the presence
// but leaves that page where it is.
TEST_F(PresenceControllerTest, ASlowReplyLeavesThePageTheTeacherWentOnTo) {
    backend.reply("teacherPresent", Json{{"success", true}, {"code", 200}, {"data", Json::object()}});
    backend.hold("teacherPresent"); // answered only once the teacher has gone on to another page
    routes.clear();
    await(presence->markTeacherPresence("2001"));
    completeSignature();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("teacherPresent") == 1; }));
    fireAndForget(AppNavigation::toNamed(QStringLiteral("/MyClassesPage")), "elsewhere");
    backend.release("teacherPresent");
    EXPECT_TRUE(testutil::waitUntil([this] { return saved("presence_reason") == "PresenceReason.isPresent"; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(routes.contains("replace /homeSR")) << routes.join(',').toStdString();
}

// While a signed record is on its way, a second tap takes no fix, opens no sheet and sends no
// second record, also once another request has ended and lowered the app-wide busy flag; the
// screen's buttons stay off until the reply, then every step starts again.
TEST_F(PresenceControllerTest, NoSecondRecordWhileOneIsBeingSent) {
    backend.hold("teacherPresent"); // answered only after the taps made while it is out
    backend.reply("getSchoolInfo", Json{{"success", true}, {"code", 200}, {"data", Json::object()}});
    fixNorthOf(120);
    TeacherPresenceScreen screen(TeacherPresenceScreen::Kind::MarkPresent);
    testutil::waitUntil([&] { return screen.hasLocation(); });
    await(presence->markTeacherPresence("2001"));
    ASSERT_EQ(sheetTitles.size(), 1);
    completeSignature();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("teacherPresent") == 1; }));
    // Another request ends meanwhile.
    Json other{{"SID", "501"}};
    await(HttpService::instance().send(std::move(other), QStringLiteral("getSchoolInfo")));
    // The buttons are drawn again as the state changes: found afresh each time.
    const auto signOut = [&screen] { return screen.findChild<KButton *>(QStringLiteral("signOut")); };
    ASSERT_TRUE(signOut());
    EXPECT_FALSE(signOut()->isEnabled());
    const int fixes = geo->calls;
    toaster.shown.clear();
    signOut()->handleTap();
    await(presence->markTeacherPresence("2001"));
    await(presence->markTeacherSignedOut("2001"));
    await(presence->markTeacherEarlyDeparture("2001", false, "Doctor"));
    backend.release("teacherPresent");
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(geo->calls, fixes);
    EXPECT_EQ(sheetTitles.size(), 1);
    EXPECT_TRUE(toastTexts().join("|").contains("Your presence is still being recorded. Please wait.")) << toastTexts().join("|").toStdString();
    ASSERT_TRUE(testutil::waitUntil([this] { return saved("presence_reason") == "PresenceReason.isPresent"; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("teacherPresent"), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return signOut() && signOut()->isEnabled(); }));
    await(presence->markTeacherSignedOut("2001"));
    EXPECT_EQ(sheetTitles.size(), 2);
}

// A second tap while the first one's fix is still being taken (the shared busy flag may have
// fallen meanwhile) starts nothing: one fix, one sheet, whichever step it was.
TEST_F(PresenceControllerTest, NoSecondStepWhileAFixIsTaken) {
    fixNorthOf(120);
    TeacherPresenceScreen screen(TeacherPresenceScreen::Kind::MarkPresent);
    testutil::waitUntil([&] { return screen.hasLocation(); });
    geo->delayMs = 200;
    toaster.shown.clear();
    int fixes = geo->calls;
    auto first = presence->markTeacherSignedOut("2001");
    await(presence->markTeacherAbsent("2001"));
    await(std::move(first));
    EXPECT_EQ(geo->calls, fixes + 1);
    EXPECT_EQ(sheetTitles, QStringList({"Signature for signed out"}));
    EXPECT_TRUE(toastTexts().join("|").contains("Your presence is still being recorded. Please wait.")) << toastTexts().join("|").toStdString();
    sign = {};

    // The screen's Sign In takes a fix of its own first.
    sheetTitles.clear();
    fixes = geo->calls;
    auto signIn = screen.signIn();
    await(screen.signIn());
    await(std::move(signIn));
    EXPECT_EQ(geo->calls, fixes + 2); // the screen's fix and the step's, once
    EXPECT_EQ(sheetTitles, QStringList({"Signature for present"}));
    auto *button = screen.findChild<KButton *>(QStringLiteral("signIn"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(backend.count("teacherPresent"), 0);
}

// The presence buttons are built again whenever a request starts or ends (the shared busy flag):
// the button that had the keyboard went with them, and Tab began again at the page's top. Its new
// self takes it back once it is on again, on either screen, and the old one has left the page.
TEST_F(PresenceControllerTest, TheButtonWithTheKeyboardKeepsItAcrossARequest) {
    fixNorthOf(120);
    for (const auto kind : {TeacherPresenceScreen::Kind::MarkPresent, TeacherPresenceScreen::Kind::TeachersPresent}) {
        SCOPED_TRACE(kind == TeacherPresenceScreen::Kind::MarkPresent ? "mark present" : "teachers present");
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *screen = new TeacherPresenceScreen(kind);
        col->addWidget(screen);
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return screen->hasLocation(); }));
        auto button = [&] { return screen->findChild<KButton *>(QStringLiteral("signOut")); };
        ASSERT_TRUE(testutil::waitUntil([&] { return button() && button()->isVisible() && button()->isEnabled(); }));
        button()->setFocus();
        ASSERT_EQ(window.focusWidget(), button());
        const QPointer<KButton> old = button();
        auto &misc = Di::find<MiscellaneousController>();
        misc.isLoading.set(true); // a request out: the buttons are built again, off
        misc.isLoading.set(false); // its reply: built again, on
        EXPECT_TRUE(testutil::waitUntil([&] { return (!old || old->window() != &window) && button() && button()->isVisible() && window.focusWidget() == button(); }));
    }
}

// Enter in the early departure's reason did nothing; it continues as Continue does: with no reason
// typed it asks for one and takes no signature, with one it asks for the signature, once for a second
// Enter while the position is being taken.
TEST_F(PresenceControllerTest, EnterInTheEarlyDepartureReasonContinues) {
    fixNorthOf(120);
    QWidget window;
    showNavigatorOn(window, 800, 600);
    auto *screen = new TeacherPresenceScreen(TeacherPresenceScreen::Kind::MarkPresent);
    fireAndForget(Navigator::instance().push([screen] { return screen; }), "presence");
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->hasLocation(); }));
    geo->delayMs = 200;
    const struct {
        const char *reason;
        int enters;
        bool asked;
        int signatures;
    } cases[] = {{"", 1, true, 0}, {"Doctor", 2, false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        sheetTitles.clear();
        screen->reasonController()->clear();
        screen->openEarlyDeparture();
        ASSERT_TRUE(testutil::waitUntil([&] { return window.findChild<KTextField *>("reasonField") != nullptr; }));
        QWidget *field = window.findChild<KTextField *>("reasonField")->editor();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, c.reason);
        for (int i = 0; i < c.enters; ++i)
            QTest::keyClick(window.focusWidget(), Qt::Key_Return);
        if (c.signatures) {
            ASSERT_TRUE(testutil::waitUntil([&] { return !sheetTitles.isEmpty(); }));
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(sheetTitles.size(), c.signatures) << sheetTitles.join("|").toStdString();
        bool asked = false; // the required-field dialog asks for the reason
        for (QWidget *message : window.findChildren<QWidget *>("whoopsLines"))
            asked = asked || message->isVisible();
        EXPECT_EQ(asked, c.asked);
        while (Navigator::instance().isOverlayOpen()) {
            Navigator::instance().back();
            testutil::drainEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Continue without a reason for leaving early was said only in a dialog, the keyboard then back on
// Continue: once the dialog is closed the reason has the keyboard and says why. Nothing is sent.
TEST_F(PresenceControllerTest, AnEarlyDepartureWithoutAReasonSendsTheKeyboardToTheReason) {
    fixNorthOf(120);
    QWidget window;
    showNavigatorOn(window, 800, 600);
    auto *screen = new TeacherPresenceScreen(TeacherPresenceScreen::Kind::MarkPresent);
    fireAndForget(Navigator::instance().push([screen] { return screen; }), "presence");
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->hasLocation(); }));
    screen->reasonController()->clear();
    screen->openEarlyDeparture();
    ASSERT_TRUE(testutil::waitUntil([&] { return window.findChild<KButton *>("earlyDepartureContinue") != nullptr; }));
    QWidget *sheet = Navigator::instance().topWidget();
    auto *go = window.findChild<KButton *>("earlyDepartureContinue");
    go->setFocus(Qt::TabFocusReason);
    go->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() != sheet; }));
    // The forms' required-field dialog, not a plain error: "Whoops" listing the missing reason.
    QWidget *whoops = FormChecks::openDialog();
    ASSERT_NE(whoops, nullptr);
    auto *title = whoops->findChild<QLabel *>("dialogTitle");
    auto *lines = whoops->findChild<QLabel *>("whoopsLines");
    ASSERT_TRUE(title && lines);
    EXPECT_EQ(title->text(), "Whoops");
    EXPECT_EQ(lines->text(), QString::fromUtf8("· Please add your reason\n"));
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() == sheet; }));
    ASSERT_TRUE(testutil::settle());
    QWidget *reason = window.findChild<KTextField *>("reasonField")->editor();
    EXPECT_EQ(window.focusWidget(), reason);
    EXPECT_EQ(reason->accessibleDescription(), "Please add your reason");
    EXPECT_TRUE(sheetTitles.isEmpty());
    while (Navigator::instance().isOverlayOpen()) {
        Navigator::instance().back();
        testutil::drainEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A school membership without its teacher: no fix, no signature, nothing sent, and why.
TEST_F(PresenceControllerTest, AMembershipWithoutItsTeacherIsRefusedAtOnce) {
    toaster.shown.clear();
    sheetTitles.clear();
    await(presence->markTeacherPresence(""));
    await(presence->markTeacherSignedOut(" "));
    EXPECT_TRUE(sheetTitles.isEmpty());
    EXPECT_EQ(backend.count("teacherPresent"), 0);
    EXPECT_TRUE(toastTexts().join("|").contains("Your teacher record at this school could not be found.")) << toastTexts().join("|").toStdString();
}

// The screen's Sign In refuses such a membership before taking a fix of its own.
TEST_F(PresenceControllerTest, TheScreensSignInRefusesAMembershipWithoutItsTeacherBeforeAnyFix) {
    Json membership = school("501", "2");
    membership["linkToUser"] = "";
    channels->selectedChannel.set(ChannelsModel::fromJson(membership));
    TeacherPresenceScreen screen(TeacherPresenceScreen::Kind::MarkPresent);
    testutil::waitUntil([&] { return screen.hasLocation(); });
    const int fixes = geo->calls;
    toaster.shown.clear();
    await(screen.signIn());
    EXPECT_EQ(geo->calls, fixes);
    EXPECT_TRUE(sheetTitles.isEmpty());
    EXPECT_EQ(backend.count("teacherPresent"), 0);
    EXPECT_TRUE(toastTexts().join("|").contains("Your teacher record at this school could not be found.")) << toastTexts().join("|").toStdString();
}

TEST_F(PresenceControllerTest, NoFixMeansNoSheetAndNothingSent) {
    struct Case {
        const char *name;
        std::function<void(FakeGeolocation &, FakePermissions &)> setup;
    };
    const Case cases[] = {
        {"source error", [](FakeGeolocation &g, FakePermissions &) { g.error = "No location source"; }},
        {"not a number", [](FakeGeolocation &g, FakePermissions &) { g.fix.latitude = std::nan(""); }},
        {"off the globe", [](FakeGeolocation &g, FakePermissions &) { g.fix.longitude = 500; }},
        {"permission denied", [](FakeGeolocation &, FakePermissions &p) { p.current = PermissionStatus::PermanentlyDenied; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        geo->error.clear();
        geo->fix = GeoPosition{-26.2041, 28.0473, 1e9, 0}; // a huge accuracy alone is still a fix
        permissions->current = PermissionStatus::Granted;
        sheetTitles.clear();
        capture->clear();
        toaster.shown.clear();
        c.setup(*geo, *permissions);
        await(presence->markTeacherPresence("2001"));
        EXPECT_TRUE(sheetTitles.isEmpty());
        EXPECT_TRUE(consoleHas("Error in _markAsPresent: "));
        // Said on screen too: a sign-out or absence with no fix did nothing visible.
        EXPECT_TRUE(toastTexts().join("|").contains("Could not get your location. Please try again.")) << toastTexts().join("|").toStdString();
    }
    EXPECT_EQ(backend.count("teacherPresent"), 0);
}

TEST_F(PresenceControllerTest, ThePresenceKeptIsOnlyShownToTheTeacherWhoseItIs) {
    auto &users = Di::find<UserController>();
    auto signInAs = [&users](const char *id) {
        users.clearLoginData();
        if (*id == '\0')
            return;
        users.sessionUser.set(UserModel::fromJson(Json{{"ID", id}, {"Name", "Teacher"}}));
        users.isLoggedIn.set(true);
    };
    await(presence->markTeacherPresence("2001"));
    completeSignature();
    testutil::waitUntil([this] { return saved("presence_reason") == "PresenceReason.isPresent"; });
    ASSERT_EQ(presence->getSavedPresenceReason(), PresenceReason::isPresent);
    EXPECT_EQ(saved("presence_user"), "1001");

    struct Case {
        const char *name;
        const char *user; // signed in next; empty: nobody
        bool withoutItsUser;
        std::optional<PresenceReason> seen;
    };
    const Case cases[] = {
        {"another teacher", "1002", false, std::nullopt},
        {"nobody signed in", "", false, std::nullopt},
        {"the same teacher again", "1001", false, PresenceReason::isPresent},
        {"a presence kept without its user", "1001", true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(c.user);
        if (c.withoutItsUser)
            KvStore::instance().remove(QString::fromLatin1(PresenceController::kUserKey));
        EXPECT_EQ(presence->getSavedPresenceReason(), c.seen);
        EXPECT_EQ(presence->getPresenceMessage().isEmpty(), !c.seen);
    }

    // The record answered after its teacher signed out: kept as theirs, no page opened for the next.
    signInAs("1001");
    routes.clear();
    backend.delay("teacherPresent", 200);
    await(presence->markTeacherSignedOut("2001"));
    completeSignature();
    signInAs("1002");
    testutil::waitUntil([this] { return saved("presence_reason") == "PresenceReason.signOut"; });
    EXPECT_EQ(saved("presence_user"), "1001");
    EXPECT_EQ(presence->getSavedPresenceReason(), std::nullopt);
    EXPECT_FALSE(routes.contains("replace /homeSR")) << routes.join(", ").toStdString();
    signInAs("1001");
    EXPECT_EQ(presence->getSavedPresenceReason(), PresenceReason::signOut);
}

// A presence kept at one school is not another's, and yesterday's is not today's: at the next
// school, or the next morning, the teacher can sign in again.
TEST_F(PresenceControllerTest, ThePresenceKeptIsOfItsSchoolAndItsDay) {
    Clock::setManual(QDateTime(QDate(2026, 3, 9), QTime(7, 30)));
    await(presence->markTeacherPresence("2001"));
    completeSignature();
    testutil::waitUntil([this] { return saved("presence_reason") == "PresenceReason.isPresent"; });
    ASSERT_EQ(presence->getSavedPresenceReason(), PresenceReason::isPresent);
    EXPECT_TRUE(PresenceController::savedToday());
    const ChannelsModel first = channels->selectedChannel.get();
    channels->selectedChannel.set(ChannelsModel::fromJson(school("502", "2")));
    EXPECT_EQ(presence->getSavedPresenceReason(), std::nullopt);
    channels->selectedChannel.set(first);
    EXPECT_EQ(presence->getSavedPresenceReason(), PresenceReason::isPresent);
    Clock::advance(24 * 60 * 60 * 1000);
    EXPECT_FALSE(PresenceController::savedToday());
    Clock::reset();
}

TEST_F(PresenceControllerTest, SentenceOfTheSavedPresenceAcrossMidnight) {
    EXPECT_EQ(presence->getSavedPresenceReason(), std::nullopt);
    EXPECT_EQ(presence->getPresenceMessage(), "");
    Clock::setManual(QDateTime(QDate(2026, 3, 7), QTime(23, 59, 50)));
    await(presence->markTeacherPresence("2001"));
    Clock::advance(20000);
    completeSignature();
    testutil::waitUntil([this] { return saved("presence_date") != "<none>"; });
    EXPECT_EQ(sent("date"), "2026-03-07");
    EXPECT_EQ(sent("time"), "23:59:50");
    EXPECT_EQ(saved("presence_date"), "2026-03-08");
    EXPECT_EQ(saved("presence_time"), "23:59:50");
    EXPECT_EQ(presence->getPresenceMessage(), "Teacher was present on 2026-03-08. 23:59:50");

    const std::pair<PresenceReason, const char *> sentences[] = {
        {PresenceReason::signOut, "Teacher signed out on 2026-03-08. 23:59:50"},
        {PresenceReason::earlyDeparture, "Teacher left early on 2026-03-08. 23:59:50"},
        {PresenceReason::leaveRequest, "Teacher requested leave on 2026-03-08. 23:59:50"},
    };
    for (const auto &[reason, text] : sentences) {
        presence->setPresenceReason(reason);
        EXPECT_EQ(presence->getPresenceMessage(), QString::fromUtf8(text));
    }
    KvStore::instance().setString("presence_reason", "PresenceReason.vanished");
    EXPECT_EQ(presence->getSavedPresenceReason(), PresenceReason::unknown);
    EXPECT_EQ(presence->getPresenceMessage(), "");
    Clock::reset();
}

// A location facility that fails is said in its own words after the screen's lead, without its
// kind in front ('failed: No location source'), which goes to the console with the rest.
TEST_F(PresenceControllerTest, TheScreenSaysWhyThereIsNoLocationInWords) {
    geo->error = "No location source";
    toaster.shown.clear();
    TeacherPresenceScreen screen(TeacherPresenceScreen::Kind::MarkPresent);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() == "Failed to get location"; }));
    EXPECT_TRUE(toastTexts().join("|").contains("Failed to get current location: No location source")) << toastTexts().join("|").toStdString();
    EXPECT_FALSE(toastTexts().join("|").contains("failed: ")) << toastTexts().join("|").toStdString();
    EXPECT_TRUE(consoleHas("No position: failed: No location source"));
    EXPECT_FALSE(screen.hasLocation());
}

// The presence screen reads in each state: the location box while it locates, the green "Sign In"
// and the grey of a step already taken ("Already Signed In", "Already Signed Out", "Already Gone").
TEST_F(PresenceControllerTest, ThePresenceScreenReadsInEveryState) {
    fixNorthOf(120);
    geo->delayMs = 300;
    {
        TeacherPresenceScreen locating(TeacherPresenceScreen::Kind::MarkPresent);
        locating.resize(800, 600);
        locating.show();
        testutil::drainEvents();
        ASSERT_FALSE(locating.hasLocation());
        const QString faint = testutil::faintTexts(&locating).join("\n");
        EXPECT_FALSE(faint.contains("Getting location")) << faint.toStdString();
        testutil::waitUntil([&] { return locating.hasLocation(); });
    }
    geo->delayMs = 0;
    for (const char *reason : {"", "PresenceReason.isPresent", "PresenceReason.signOut", "PresenceReason.earlyDeparture"}) {
        SCOPED_TRACE(reason);
        if (*reason) {
            presence->setPresenceReason(PresenceReasons::fromStoredText(QString::fromLatin1(reason)));
            presence->setPresenceDate(presence->getCurrentDate());
        }
        TeacherPresenceScreen screen(TeacherPresenceScreen::Kind::MarkPresent);
        ASSERT_TRUE(testutil::waitUntil([&] { return screen.hasLocation(); }));
        if (*reason) {
            QStringList labels;
            for (KButton *b : screen.findChildren<KButton *>())
                labels << b->text();
            EXPECT_TRUE(labels.join('|').contains("Already")) << labels.join('|').toStdString();
        }
        EXPECT_EQ(faintButtons(&screen).join("\n").toStdString(), "");
    }
}

// Sign In takes a fix of its own first, which may take 15 s: another school chosen (or another
// user signed in) meanwhile had the teacher marked present there, checked against the last
// school's position; nothing is asked for or sent then.
TEST_F(PresenceControllerTest, ASignInWhoseFixEndsAtAnotherSchoolMarksNothing) {
    fixNorthOf(120);
    TeacherPresenceScreen screen(TeacherPresenceScreen::Kind::MarkPresent);
    testutil::waitUntil([&] { return screen.hasLocation(); });
    const struct Case {
        const char *name, *token, *sid;
    } cases[] = {{"another school", kToken, "502"}, {"another user", "another-session", "501"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        geo->delayMs = 300;
        sheetTitles.clear();
        toaster.shown.clear();
        const int fixes = geo->calls;
        auto signingIn = screen.signIn();
        ASSERT_TRUE(testutil::waitUntil([&] { return geo->calls > fixes; }));
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        await(std::move(signingIn));
        EXPECT_EQ(geo->calls, fixes + 1); // the screen's own fix only
        EXPECT_TRUE(sheetTitles.isEmpty()) << sheetTitles.join(", ").toStdString();
        EXPECT_EQ(backend.count("teacherPresent"), 0);
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
    }
}

// With the location service off (a desktop without a location source) the screen says so over
// itself, in the chosen language (without one, the sentence ends with its full stop), and "OK"
// opens the location settings; no position is asked for.
// The dialog used to open while the page was being built, so it was left under the page, unseen,
// to show up once the page was left.
TEST_F(PresenceControllerTest, TheLocationServiceOffIsSaidInTheChosenLanguage) {
    geo->serviceOn = false;
    const struct {
        const char *name;
        std::optional<KitEnv::Language> language;
        const char *title, *text;
    } cases[] = {
        {"no language", std::nullopt, "Location Services Disabled", "Please enable location services to continue."},
        {"English", KitEnv::Language::English, "Location Services Disabled", "Please enable location services to continue"},
        {"Afrikaans", KitEnv::Language::Afrikaans, "Ligging Dienste Gedeaktiveer", "Aktiveer asseblief ligging dienste om voort te gaan"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.language)
            KitEnv::setLanguageProvider([l = *c.language] { return l; });
        else
            KitEnv::setLanguageProvider({});
        QWidget window;
        showNavigatorOn(window, 800, 600);
        const int opened = geo->settingsOpened;
        QPointer<TeacherPresenceScreen> screen;
        fireAndForget(Navigator::instance().push([&screen] {
            return screen = new TeacherPresenceScreen(TeacherPresenceScreen::Kind::MarkPresent);
        }), "presence");
        // Over the page, not left under it as the page opened.
        ASSERT_TRUE(testutil::waitUntil([] {
            QWidget *top = Navigator::instance().topWidget();
            return top && top->objectName() == "presenceDialog" && top->isVisible();
        }));
        QWidget *dialog = Navigator::instance().topWidget();
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title))) << texts.join("|").toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.text))) << texts.join("|").toStdString();
        auto *ok = dialog->findChild<QAbstractButton *>("dialogYes");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->text(), "OK");
        ok->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return geo->settingsOpened == opened + 1; }));
        EXPECT_EQ(geo->calls, 0);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->statusText(), "Getting location...");
        while (Navigator::instance().isOverlayOpen()) {
            Navigator::instance().back();
            testutil::drainEvents();
        }
        Navigator::instance().back();
        testutil::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    KitEnv::setLanguageProvider({});
}

// The location-off dialog dismissed (Escape, a click beside it) opens no settings: only "OK" does.
TEST_F(PresenceControllerTest, TheLocationOffDialogDismissedOpensNoSettings) {
    geo->serviceOn = false;
    QWidget window;
    showNavigatorOn(window, 800, 600);
    fireAndForget(Navigator::instance().push([] { return new TeacherPresenceScreen(TeacherPresenceScreen::Kind::TeachersPresent); }),
                  "presence");
    ASSERT_TRUE(testutil::waitUntil([] {
        QWidget *top = Navigator::instance().topWidget();
        return top && top->objectName() == "presenceDialog" && top->isVisible();
    }));
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    testutil::drainEvents();
    EXPECT_EQ(geo->settingsOpened, 0);
    Navigator::instance().back();
    testutil::drainEvents();
}

// Location permission refused: the screen asks for it over itself; "Decline" leaves the box
// locating and asks the platform nothing, "Continue" asks it, and a refusal there is said.
TEST_F(PresenceControllerTest, TheLocationPermissionIsAskedForOverTheScreen) {
    const struct {
        const char *press;
        int requests;
        const char *status;
        bool told;
    } cases[] = {{"dialogNo", 0, "Getting location...", false}, {"dialogYes", 1, "Location permission denied", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.press);
        permissions->current = PermissionStatus::Denied;
        permissions->answer = PermissionStatus::Denied;
        permissions->requests = 0;
        toaster.shown.clear();
        QWidget window;
        showNavigatorOn(window, 800, 600);
        QPointer<TeacherPresenceScreen> screen;
        fireAndForget(Navigator::instance().push([&screen] {
            return screen = new TeacherPresenceScreen(TeacherPresenceScreen::Kind::TeachersPresent);
        }), "presence");
        ASSERT_TRUE(testutil::waitUntil([] {
            QWidget *top = Navigator::instance().topWidget();
            return top && top->objectName() == "presenceDialog" && top->isVisible();
        }));
        QWidget *dialog = Navigator::instance().topWidget();
        EXPECT_EQ(dialog->accessibleName(), "Location Permission");
        auto *button = dialog->findChild<QAbstractButton *>(c.press);
        ASSERT_TRUE(button);
        button->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() == screen.data(); }));
        testutil::drainEvents();
        EXPECT_EQ(permissions->requests, c.requests);
        EXPECT_EQ(screen->statusText(), c.status);
        EXPECT_EQ(toastTexts().join("|").contains("Location permission was denied. Please enable it in settings to use this feature."),
                  c.told)
            << toastTexts().join("|").toStdString();
        EXPECT_EQ(geo->calls, 0);
        Navigator::instance().back();
        testutil::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Sign In takes a fix first. If the teacher opened another page while it was taken, its failure
// ("Could not get your location", out of range) came up over that page, and a fix in range opened
// the signature there. Over another page nothing opens; on the screen the failure is still said.
TEST_F(PresenceControllerTest, ASignInWhoseFixEndsOverAnotherPageOpensNothing) {
    const struct {
        const char *name;
        bool leave;
        double meters;
        const char *error;
        const char *said;
    } cases[] = {{"no fix, page left", true, 0, "No location source", nullptr},
                 {"out of range, page left", true, 5000, "", nullptr},
                 {"in range, page left", true, 120, "", nullptr},
                 {"no fix, page kept", false, 0, "No location source", "Could not get your location. Please try again."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        showNavigatorOn(window, 800, 600);
        geo->error.clear();
        fixNorthOf(c.meters);
        sheetTitles.clear();
        QPointer<TeacherPresenceScreen> screen;
        fireAndForget(Navigator::instance().push([&screen] {
            return screen = new TeacherPresenceScreen(TeacherPresenceScreen::Kind::MarkPresent);
        }), "presence");
        ASSERT_TRUE(testutil::waitUntil([&] { return screen && screen->hasLocation(); }));
        geo->error = QString::fromUtf8(c.error);
        geo->held = true;
        const int fixes = geo->calls;
        auto signingIn = screen->signIn();
        ASSERT_TRUE(testutil::waitUntil([&] { return geo->calls > fixes; }));
        if (c.leave) {
            ASSERT_TRUE(pushBlankPage("elsewhere"));
        }
        geo->held = false;
        await(std::move(signingIn));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(Navigator::instance().isOverlayOpen(), c.said != nullptr);
        if (c.said) {
            const QWidget *top = Navigator::instance().topWidget();
            const auto *message = top ? top->findChild<KInfoText *>(QStringLiteral("dialogMessage")) : nullptr;
            ASSERT_TRUE(message);
            EXPECT_EQ(message->text(), QString::fromUtf8(c.said));
            KPopup::closeTop();
            ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        }
        EXPECT_TRUE(sheetTitles.isEmpty()) << sheetTitles.join(", ").toStdString();
        EXPECT_EQ(backend.count("teacherPresent"), 0);
        Navigator::instance().resetForTests();
        testutil::drainEvents();
    }
}

// Each step takes a fix before its signature: a teacher who went on to another page meanwhile got
// the signature over that page, and signing it sent the step. The signature opens only on the
// page the step was asked from.
TEST_F(PresenceControllerTest, AStepWhoseFixEndsOnAnotherPageOpensNoSignature) {
    fixNorthOf(120);
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "page left" : "page kept");
        sheetTitles.clear();
        capture->clear();
        fireAndForget(AppNavigation::toNamed(QStringLiteral("/teachersPresent")), "presence");
        geo->held = true;
        const int fixes = geo->calls;
        auto step = presence->markTeacherSignedOut("2001");
        ASSERT_TRUE(testutil::waitUntil([&] { return geo->calls > fixes; }));
        if (leave)
            fireAndForget(AppNavigation::toNamed(QStringLiteral("/MyClassesPage")), "elsewhere");
        geo->held = false;
        await(std::move(step));
        EXPECT_EQ(sheetTitles, leave ? QStringList() : QStringList{"Signature for signed out"});
        EXPECT_EQ(consoleHas("the page was left while the position was taken"), leave);
        EXPECT_FALSE(presence->isUnderWay());
        sign = {};
    }
    EXPECT_EQ(backend.count("teacherPresent"), 0);
}
