// App-wide shared state: photo upload, shared flags, display settings, badge count, notification
// taps and locale resolution.
#include <QWidget>

#include "backend_test.h"
#include "core/di.h"
#include "nav/auth_middleware.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "views/home/my_app.h"

#include "bindings/init_controllers.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/settings/localization_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/home/utils_controller.h"
#include "core/di.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "services/home/badge_service.h"
#include "services/home/miscellaneous_service.h"
#include "startup/close_guard.h"
#include "startup/notifications.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/text/k_info_text.h"
#include "widgets/utils/unsaved_input.h"
#include "core/async.h"
#include "utils/files/upload_to_server.h"
#include "utils/gateway/form_post.h"
#include "utils/http_service.h"

namespace shell_state_test {

// Shared starting point of the fixture tests: a real navigator, a signed-in session with the token
// "tok", no logo hook and the network reported as up. A test that needs another state, such as
// signed out, changes it in its own body.
class StateTest : public BackendTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so the sign-in and the online state below are applied last
        // and hold when the test body starts.
        BackendTest::SetUp();
        useRealNavigator();
        signIn(QStringLiteral("tok"));
        // HttpService is one shared instance, so the hook is emptied here instead of being assumed
        // empty.
        HttpService::instance().hooks().schoolLogo = {};
        setOnline(true);
    }
    // Registers the controller when first asked for, which lets a test put UserController and
    // ChannelController in place before it.
    MiscellaneousController &misc() { return Di::putPermanent<MiscellaneousController>(); }
};

// requests() is read without an endpoint name, so this also shows that creating the controller
// sends nothing by itself.
TEST_F(StateTest, UploadWithoutBytesSendsNothing) {
    EXPECT_FALSE(await(misc().uploadImage("5", QByteArray(), "png", "learners")));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_FALSE(misc().isUploading.get());
}

// The sender and the school are not arguments of uploadImage: TID has to come from the session
// user (9) and SID from the selected school (314), so both are set before the first upload.
TEST_F(StateTest, UploadSendsCaseEntityTypeSchoolAndTeacher) {
    Di::putPermanent<UserController>();
    UserModel u;
    u.id = "9";
    Di::find<UserController>().sessionUser.set(u);
    Di::putPermanent<ChannelController>();
    ChannelsModel school;
    school.ChannelID = "314";
    Di::find<ChannelController>().selectedChannel.set(school);
    backend.reply("UPLOAD_IMAGE", Json{{"success", true}, {"data", Json{{"filename", "a.png"}}}});

    // uploadCase and extension go in; the other three are the form fields expected out.
    struct Case {
        QString uploadCase, sentCase, entityType, extension, sentExtension;
    };
    // The blank row shows both defaults: no case becomes "learners" and no extension becomes
    // "jpg". The "users" row keeps its case but still goes out with the entity type "learner".
    const QList<Case> cases{{"teachers", "teachers", "teacher", "png", "png"},
                            {"staff", "staff", "staff", "png", "png"},
                            {"", "learners", "learner", "", "jpg"},
                            {"users", "users", "learner", "png", "png"}};
    for (const Case &c : cases) {
        // Earlier rows' requests are dropped so that the size of 1 and first() below speak of this
        // row alone.
        backend.clearRequests();
        EXPECT_TRUE(await(misc().uploadImage("55", QByteArray("PIXELS"), c.extension, c.uploadCase)));
        // Start-up work of other controllers may reach the backend too; only the upload counts here.
        ASSERT_EQ(backend.requests("UPLOAD_IMAGE").size(), 1);
        const StandInRequest r = backend.requests("UPLOAD_IMAGE").first();
        EXPECT_EQ(r.field("case"), c.sentCase);
        EXPECT_EQ(r.field("entityType"), c.entityType);
        // Field names are matched exactly as they go over the wire, spelling included, so they
        // can't be tidied up on one side only.
        EXPECT_EQ(r.field("userSpesificID"), "55");
        EXPECT_EQ(r.field("SID"), "314");
        EXPECT_EQ(r.field("TID"), "9");
        EXPECT_EQ(r.field("fileExtention"), c.sentExtension);
        // The image travels as Base64 text in a form field: the six bytes of "PIXELS" are sent as
        // "UElYRUxT".
        EXPECT_EQ(r.field("imageBytes"), QByteArray("PIXELS").toBase64());
    }
    // Pins the order as well as the name: "case" has to lead. In a container sorted by key,
    // capitalised names such as SID would come before it.
    EXPECT_EQ(MiscellaneousService::uploadParams("staff", "1", "2", "3").begin().key(), "case");
}

// Success takes more than the outer flag: four of the five replies carry success true outside, yet
// only two of them count as accepted.
TEST_F(StateTest, UploadOutcomes) {
    struct Case {
        const char *name;
        Json reply;
        bool accepted;
    };
    // A bare boolean in data reads the other way round: false is accepted and true is refused. A
    // map holding only a desc is refused, while the test above has a map with a filename accepted,
    // also without a success of its own.
    const QList<Case> cases{
        {"confirmed", Json{{"success", true}, {"data", Json{{"success", true}}}}, true},
        {"bare false", Json{{"success", true}, {"data", false}}, true},
        {"bare true", Json{{"success", true}, {"data", true}}, false},
        {"refused", Json{{"success", false}, {"desc", "Too large"}}, false},
        {"map without success", Json{{"success", true}, {"data", Json{{"desc", "Nope"}}}}, false},
    };
    for (const Case &c : cases) {
        backend.reply("UPLOAD_IMAGE", c.reply);
        EXPECT_EQ(await(misc().uploadImage("1", QByteArray("x"), "jpg", "learners")), c.accepted) << c.name;
        // The busy flag has to come down after a refusal as well as after a success, or the next
        // upload would start with it still raised.
        EXPECT_FALSE(misc().isUploading.get()) << c.name;
    }
    // A server error with a body that is not JSON must end as a plain false and a console line,
    // not as an exception out of await.
    backend.replyRaw("UPLOAD_IMAGE", 500, "oops");
    EXPECT_FALSE(await(misc().uploadImage("1", QByteArray("x"), "jpg", "learners")));
    EXPECT_TRUE(consoleHas("MiscellaneousController.uploadImage: Upload result: false"));
}

TEST_F(StateTest, SharedFlagsAndTheirLines) {
    MiscellaneousController &m = misc();
    EXPECT_TRUE(await(m.createToken()));
    // createToken leaves its mark at the end of pagesToRefresh, hence last() and not a check of
    // the whole list.
    EXPECT_EQ(m.pagesToRefresh.get().last(), "token");
    m.selectedMenuItem.set(2);
    // The check follows set() directly, so the line has to be written as part of the change
    // itself.
    EXPECT_TRUE(consoleHas("Selected menu item changed: 2"));
    m.menuItems.set({{"Marks", "Marks"}, {"Absent", "Absent"}});
    EXPECT_TRUE(consoleHas("Menu items updated: 2 items"));
    EXPECT_FALSE(m.webviewReady.get());
    EXPECT_TRUE(await(m.checkWebview()));
    EXPECT_TRUE(m.webviewReady.get());
    // The gateway drives the busy flag through the controller.
    HttpService::instance().hooks().setLoading(true);
    EXPECT_TRUE(m.isLoading.get());
}

// A learner code left in the shared scan field belongs to the user and the school it was typed
// for: a sign-out or another school clears it; the first school chosen keeps it.
TEST_F(StateTest, ScannedCodeGoesWithTheUserAndTheSchool) {
    auto &users = Di::putPermanent<UserController>();
    auto &channels = Di::putPermanent<ChannelController>();
    MiscellaneousController &m = misc();
    auto school = [](const char *id) {
        ChannelsModel c;
        c.ChannelID = QString::fromLatin1(id);
        return c;
    };
    m.codeScanEditing->setText("ADM-1001");
    // Going from no school to 77 is a first choice, so the code typed beforehand stays; going from
    // 77 to 88 below is a change and empties the field.
    channels.selectedChannel.set(school("77"));
    EXPECT_EQ(m.codeScanEditing->text(), "ADM-1001");
    channels.selectedChannel.set(school("88"));
    EXPECT_EQ(m.codeScanEditing->text(), "");
    // The field is filled again because the school change has already emptied it; otherwise the
    // sign-out check would pass without clearing anything.
    m.codeScanEditing->setText("ADM-2002");
    users.clearLoginData();
    EXPECT_EQ(m.codeScanEditing->text(), "");
}

// Both stored values are read when their owner is created, so they are written to the store first
// and the owner is created afterwards.
TEST_F(StateTest, StoredDisplaySettingAndBadgeCount) {
    EXPECT_FALSE(Di::put<UtilsController>().isMenuIconsMode.get());
    // The first instance has already read the missing setting as false. Removing it makes the next
    // put build one that reads the stored true.
    Di::remove<UtilsController>();
    KvStore::instance().setBool("PROFILE_MENU_ICONS", true);
    KvStore::instance().setInt("app_badge_count", 7);
    EXPECT_TRUE(Di::put<UtilsController>().isMenuIconsMode.get());
    // Lazy registration: the service is built by the find below, by which time the count of 7 is
    // in the store.
    Di::lazyPut<BadgeService>(nullptr, true);
    EXPECT_EQ(Di::find<BadgeService>().badgeCount.get(), 7);
    // The same key now holds text that is not a number; the new service has to start at 0 instead
    // of failing.
    KvStore::instance().setString("app_badge_count", "many");
    Di::remove<BadgeService>();
    EXPECT_EQ(Di::put<BadgeService>().badgeCount.get(), 0);
}

TEST_F(StateTest, NotificationTapsOpenTheirPages) {
    // No guard is passed here, so this test covers only how a payload maps to a route; the next
    // one adds the guard.
    Navigator::instance().setRoutes(&appPages(), [](const RouteCtx &c) { return PageRegistry::build(c); });
    QString learnerInfoType;
    // A stub stands in for the real page and notes the type argument it was opened with. It holds
    // a reference to a local of this test, so it must be removed before the test returns.
    PageRegistry::add("/LearnerInfo", [&](const RouteCtx &c) {
        learnerInfoType = c.argString("type");
        auto *w = new QWidget();
        w->setObjectName("LearnerInfo");
        return w;
    });
    AuthMiddleware::redirect("/home"); // the start-up guard has had its first navigation
    // The payload is optional because a tap can arrive without one.
    struct Case {
        std::optional<QString> payload;
        QString route; // empty: nothing opens
    };
    // A poll's id may come as poll_id or id, and as a number or a string: 12 gives /polls/12 and
    // "8" gives /polls/8. Text that is not JSON, and JSON that is not an object, open nothing.
    const QList<Case> cases{
        {R"({"type":"poll","poll_id":12})", "/polls/12"},
        {R"({"type":"polls"})", "/polls"},
        {R"({"type":"poll","id":"8"})", "/polls/8"},
        // An id that is not one poll's opens the list, not the page it would name.
        {R"({"type":"poll","poll_id":"create"})", "/polls"},
        {R"({"type":"poll","poll_id":"12?schoolId=4"})", "/polls"},
        {R"({"type":"poll","poll_id":"7/results"})", "/polls"},
        {R"({"type":"news","id":3})", "/LearnerInfo"},
        {"not json", ""},
        {"[1,2]", ""},
        {std::nullopt, ""},
    };
    for (const Case &c : cases) {
        // Without the reset, a row that should open nothing would still see the route left by the
        // row before it.
        Navigator::instance().resetForTests();
        learnerInfoType.clear();
        fireAndForget(selectNotification(c.payload), "tap");
        QCoreApplication::processEvents();
        EXPECT_EQ(Navigator::instance().currentRoute(), c.route) << c.payload.value_or("(none)").toStdString();
        if (c.route == "/polls/12") {
            // The last segment of the path reaches the page as the named argument poll_id,
            // readable as the integer 12.
            EXPECT_EQ(Navigator::instance().currentCtx()->argInt("poll_id"), 12);
        }
    }
    // Each turn of the loop clears learnerInfoType, so the news tap is repeated here to read the
    // argument its page was given.
    fireAndForget(selectNotification(QStringLiteral(R"({"type":"news","id":3})")), "tap");
    EXPECT_EQ(learnerInfoType, "news");
    PageRegistry::remove("/LearnerInfo");
}

// A tap opens its page through the route guard, as any navigation by name does, and opens nothing
// once the session it was shown in has ended.
TEST_F(StateTest, NotificationTapsAreCheckedLikeAnyNavigation) {
    QStringList asked;
    // Puts the app's own routes back and drops the stub page when the test ends, since the guard
    // and the builder below hold references to this test's locals.
    struct Restore {
        ~Restore() {
            installAppRoutes();
            PageRegistry::remove("/LearnerInfo");
        }
    } restore;
    Navigator::instance().setRoutes(&appPages(), [](const RouteCtx &c) { return PageRegistry::build(c); },
                                    [&](const RouteCtx &c) -> QWidget * {
                                        asked << c.name;
                                        if (c.name != "/LearnerInfo")
                                            return nullptr;
                                        auto *refused = new QWidget();
                                        refused->setObjectName("permissionNeededPage");
                                        return refused;
                                    });
    int built = 0;
    PageRegistry::add("/LearnerInfo", [&](const RouteCtx &) {
        ++built;
        return new QWidget();
    });
    AuthMiddleware::redirect("/home");
    struct Case {
        const char *payload;
        bool signedIn;
        QString route; // empty: nothing opens
    };
    const Case cases[] = {
        {R"({"type":"news","id":3})", true, "/LearnerInfo"},
        {R"({"type":"poll","poll_id":12})", true, "/polls/12"},
        {R"({"type":"news","id":3})", false, ""},
        {R"({"type":"poll","poll_id":12})", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.payload) + (c.signedIn ? " signed in" : " signed out"));
        Navigator::instance().resetForTests();
        asked.clear();
        built = 0;
        // An empty token stands for the ended session.
        signIn(c.signedIn ? QStringLiteral("tok") : QString());
        fireAndForget(selectNotification(QString::fromLatin1(c.payload)), "tap");
        QCoreApplication::processEvents();
        // A refused page still counts as the current route: /LearnerInfo stays the route name
        // while the widget shown is the guard's.
        EXPECT_EQ(Navigator::instance().currentRoute(), c.route);
        // The guard is asked exactly once for a page that opens, and not at all when signed out,
        // so the session check comes before the navigation.
        EXPECT_EQ(asked, c.route.isEmpty() ? QStringList() : QStringList{c.route});
        EXPECT_EQ(built, 0) << "the refused page is not built";
        if (c.route == "/LearnerInfo") {
            EXPECT_EQ(Navigator::instance().currentPage()->objectName(), "permissionNeededPage");
        }
    }
}

TEST(LocaleTest, DeviceLocaleResolvesToASupportedOne) {
    struct Case {
        std::optional<QLocale> device;
        QString expected;
    };
    // An unsupported language and a missing device locale both fall back to English. Only the
    // language is compared, so the region that comes back is not covered.
    for (const Case &c : {Case{QLocale(QLocale::Afrikaans, QLocale::SouthAfrica), "af"},
                          Case{QLocale(QLocale::French, QLocale::France), "en"},
                          Case{QLocale(QLocale::Zulu), "zu"}, Case{std::nullopt, "en"}}) {
        const QLocale got = MyApp::resolveLocale(c.device);
        EXPECT_EQ(QLocale::languageToCode(got.language()), c.expected);
    }
}

// Closing the window while a write is out asks first; "Keep Open" keeps it, "Close Anyway"
// closes it, and with nothing out it closes at once.
TEST_F(StateTest, ClosingWhileAWriteIsOutAsksFirst) {
    backend.reply("addMerit", Json{{"success", true}});
    // The delay keeps the write out through both rounds of the question; if the reply came sooner,
    // the window would close without asking.
    backend.delay("addMerit", 3000);
    auto write = HttpService::instance().send(Json{{"LID", "7"}}, "addMerit");
    // close() is only tried once the write is counted, as the guard would otherwise find nothing
    // out.
    ASSERT_TRUE(testutil::waitUntil([] { return HttpService::instance().writesOut() == 1; }));

    fireAndForget(Navigator::instance().push([] { return new QWidget(); }), "base page");
    QWidget window;
    window.show();
    CloseGuard::install(&window);
    // Finds the question by the object name of its button row in the top widget; null means that
    // no question is on top.
    auto buttons = [] {
        QWidget *top = Navigator::instance().topWidget();
        return top ? top->findChild<KButtonRows *>("closeGuardButtons") : nullptr;
    };
    // close() returns false when the window turns the close event down. The question may appear a
    // little later, so it is waited for.
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(testutil::waitUntil([&] { return buttons() != nullptr; }));
    EXPECT_FALSE(window.close()) << "asked once";
    QPointer<QWidget> asked = Navigator::instance().topWidget();
    buttons()->leftButton()->click(); // Keep Open
    ASSERT_TRUE(testutil::waitUntil([&] {
        // A widget released with deleteLater() goes only when its DeferredDelete event is
        // delivered, which an ordinary processEvents() may leave queued. Sending it by hand lets
        // the QPointer turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !asked;
    }));
    EXPECT_TRUE(window.isVisible());
    // Keep Open settles only that one attempt: with the write still out, the next close has to ask
    // again.
    window.close();
    ASSERT_TRUE(testutil::waitUntil([&] { return buttons() != nullptr; }));
    buttons()->rightButton()->click(); // Close Anyway
    EXPECT_TRUE(testutil::waitUntil([&] { return !window.isVisible(); }));

    // Waiting for the write brings the count back to 0, which the second window needs in order to
    // close at once.
    await(std::move(write));
    EXPECT_EQ(HttpService::instance().writesOut(), 0);
    QWidget other;
    other.show();
    CloseGuard::install(&other);
    EXPECT_TRUE(other.close());
}

// A file upload and a payment form go out beside the gateway's calls: while either is out, it is
// a write out too, so closing the window asks about it.
TEST_F(StateTest, AnUploadOrAPaymentFormOutCountsAsAWriteOut) {
    signIn();
    backend.reply("universalUpload", Json{{"success", true}, {"fileName", "essay.pdf"}});
    backend.delay("universalUpload", 400);
    backend.reply("savePayment", Json{{"success", true}});
    backend.delay("savePayment", 400);
    auto upload = Uploads::upload("essay.pdf", QByteArray(2000, 'p'), UploadCategory::Notes, "77");
    auto payment = FormPost::post({{"path", "savePayment"}, {"amount", "150.00"}});
    // Waiting for 2, not 1, shows that the upload and the payment form are each counted.
    ASSERT_TRUE(testutil::waitUntil([] { return HttpService::instance().writesOut() == 2; }));
    QWidget window;
    window.show();
    CloseGuard::install(&window);
    EXPECT_FALSE(window.close());
    await(std::move(upload));
    await(std::move(payment));
    EXPECT_EQ(HttpService::instance().writesOut(), 0);
    // The question raised by the refused close is left unanswered here, so the navigator is reset
    // to leave no dialog behind.
    Navigator::instance().resetForTests();
}

// Closing the window over a page holding unsaved input asks too, saying what would be lost; once
// the input is saved (or the page has gone) it closes at once.
TEST_F(StateTest, ClosingOverUnsavedInputAsksFirst) {
    fireAndForget(Navigator::instance().push([] { return new QWidget(); }), "base page");
    bool typed = true;
    auto page = std::make_unique<QObject>();
    // The watch is tied to the life of the page object, and its function is asked at closing time,
    // so flipping typed later changes the answer without a new watch.
    UnsavedInput::watch(page.get(), [&typed] { return typed; });
    QWidget window;
    window.show();
    CloseGuard::install(&window);
    auto asked = [] {
        QWidget *top = Navigator::instance().topWidget();
        return top ? top->findChild<KInfoText *>("closeGuardMessage") : nullptr;
    };
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(testutil::waitUntil([&] { return asked() != nullptr; }));
    EXPECT_TRUE(asked()->text().contains("not saved"));
    QPointer<QWidget> dialog = Navigator::instance().topWidget();
    dialog->findChild<KButtonRows *>("closeGuardButtons")->leftButton()->click(); // Keep Open
    ASSERT_TRUE(testutil::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !dialog;
    }));
    EXPECT_TRUE(window.isVisible());

    typed = false;
    EXPECT_TRUE(window.close());
    // The window is shown again and typed set back to true, so that only the end of the page can
    // explain the second close without a question.
    window.show();
    typed = true;
    page.reset();
    EXPECT_TRUE(window.close());
}

// The start-up's reload of shared data reads the role catalogue when a session is stored (the
// permission pop-ups name the roles an entry needs from it); without one it reads nothing.
TEST_F(StateTest, StartUpReloadReadsTheRoleCatalogueWithASession) {
    Di::putPermanent<UserController>();
    auto &channels = Di::putPermanent<ChannelController>();
    KvStore::instance().setString(QStringLiteral("TOKEN"), QStringLiteral("tok"));
    backend.reply("getPermCategories", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"RolDesc", "Teacher"}, {"RoleID", "2"}}})}});
    // Runs the reload on the spot, so its requests have gone out by the time reloadApiCalls
    // returns.
    setReloadScheduler([](std::function<void()> run) { run(); });
    // The scheduler is global. Clearing it in a destructor also covers an early return from the
    // ASSERT below.
    struct Unset {
        ~Unset() { setReloadScheduler({}); }
    } unset;
    reloadApiCalls();
    ASSERT_TRUE(testutil::waitUntil([&channels] { return channels.gAllRoles.get().size() == 1; }));
    EXPECT_EQ(channels.gAllRoles.get().first().RolDesc, QStringLiteral("Teacher"));

    KvStore::instance().remove(QStringLiteral("TOKEN"));
    // The count is taken after the first reload, so an equal count afterwards means the reload
    // without a token asked for nothing more.
    const int asked = backend.count("getPermCategories");
    reloadApiCalls();
    EXPECT_EQ(backend.count("getPermCategories"), asked);
}

} // namespace shell_state_test
