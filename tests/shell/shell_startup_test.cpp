// The start-up sequence, the background phase and the application root.
#include <QApplication>
#include "answers_util.h"
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "backend_test.h"
#include "core/di.h"
#include "startup/app_errors.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "views/home/my_app.h"

#include "bindings/init_controllers.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/settings/localization_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/settings/theme_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/home/utils_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/page_frame_env.h"
#include "routes/not_available_page.h"
#include "routes/page_registry.h"
#include "services/identity/biometric_service.h"
#include "startup/app_startup.h"
#include "startup/first_frame.h"
#include "startup/image_memory_cache.h"
#include "startup/screen_values.h"
#include "utils/connectivity_service.h"
#include "utils/failed_api_tracker.h"
#include "views/home/mouse_drag_scroll.h"
#include "views/home/not_found_page.h"
#include "widgets/style/app_style.h"

namespace shell_startup_test {

class StartupTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        useRealNavigator();
    }
    void TearDown() override {
        // A background phase the test started runs to its end here, so nothing of it (controllers
        // it registers, requests it sends) reaches the next test's world.
        if (consoleHas("Starting background initialization"))
            testutil::waitUntil([&] { return consoleHas("Background initialization complete!"); }, testutil::scaledWaitMs(15000));
        delete window;
        BackendTest::TearDown();
    }
    // Runs main into a hidden 800 x 600 window and waits for it to finish.
    void runMain(bool startRoot = true, std::function<void()> atFirstFrame = {}) {
        window = new QWidget();
        window->resize(800, 600);
        if (atFirstFrame)
            FirstFrame::after(window, atFirstFrame);
        StartupContext ctx;
        ctx.window = window;
        ctx.startRoot = startRoot;
        showOnRelease = startRoot;
        ctx.holdFirstFrame = [this] { ++holds; };
        ctx.releaseFirstFrame = [this] {
            --holds;
            backgroundLineAtRelease = consoleHas("Starting background initialization");
            if (showOnRelease)
                window->show(); // as the host does once the first frame is allowed
        };
        await(AppStartup::main(ctx), testutil::scaledWaitMs(20000));
    }
    QWidget *window = nullptr;
    int holds = 0;
    bool backgroundLineAtRelease = true;
    bool showOnRelease = true;
};

// Drags the pointer from `from` (in w) by `by`, in four steps, as the window would: each position is
// where the pointer is on the screen, wherever w has moved to meanwhile.
void dragBy(QWidget *w, QPoint from, QPoint by) {
    const QPoint start = w->mapToGlobal(from);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(w, w->mapFromGlobal(start + by * i / 4));
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(start + by));
}

TEST_F(StartupTest, MainRunsItsStepsInOrderAndGoesOnPastFailingOnes) {
    runMain(false);
    const QStringList steps{
        "📐 Early screen init: 800x600 -> app_width=800",
        "❌ Error initializing Firebase: ",
        "⚠️ Firebase not initialized - some features may not work",
        "✅ Critical controllers initialized",
        "Auto-updater",
    };
    int last = -1;
    for (const QString &s : steps) {
        const int at = consoleIndex(s);
        EXPECT_GT(at, last) << s.toStdString();
        last = at;
    }
    EXPECT_TRUE(consoleHas("✅ Key-value store initialized"));
    EXPECT_TRUE(consoleHas("✅ Box database initialized"));
    EXPECT_TRUE(BoxDb::isBoxOpen("faceEmbeddings"));
    EXPECT_TRUE(KvStore::instance().secretsUnlocked());
    EXPECT_EQ(ImageMemoryCache::maximumSizeBytes(), 104857600);
    EXPECT_EQ(holds, 0);

    EXPECT_EQ(AppRegistrations::criticalControllerNames(),
              QStringList({"ConnectivityService", "BiometricService", "UserController", "ChannelController",
                           "LocalizationController", "MiscellaneousController", "PanelConfigController", "ChatController",
                           "AppActivityService", "EventPollingService", "FailedApiTracker"}));
    EXPECT_TRUE(Di::isBuilt<ThemeController>());
    EXPECT_TRUE(Di::isBuilt<ConnectivityService>());
    EXPECT_TRUE(Di::isBuilt<BiometricService>());
    EXPECT_TRUE(Di::isBuilt<UserController>());
    EXPECT_TRUE(Di::isBuilt<ChannelController>());
    EXPECT_TRUE(Di::isBuilt<LocalizationController>());
    EXPECT_TRUE(Di::isBuilt<MiscellaneousController>());
    EXPECT_TRUE(Di::isBuilt<FailedApiTracker>());
}

TEST_F(StartupTest, FirstRegistrationWins) {
    runMain(false);
    MiscellaneousController &first = Di::find<MiscellaneousController>();
    first.selectedTab.set(3);
    EXPECT_EQ(&Di::putPermanent<MiscellaneousController>(), &first);
    EXPECT_EQ(&Di::put<MiscellaneousController>(), &first);
    initControllers();
    EXPECT_EQ(&Di::find<MiscellaneousController>(), &first);
    EXPECT_EQ(Di::find<MiscellaneousController>().selectedTab.get(), 3);
}

TEST_F(StartupTest, BackgroundPhaseRunsOnlyAfterTheFirstFrame) {
    runMain();
    EXPECT_FALSE(backgroundLineAtRelease);
    EXPECT_TRUE(MyApp::rootStarted());
    EXPECT_EQ(window->windowTitle(), "Quorvale");
    ASSERT_TRUE(testutil::waitUntil([&] { return consoleHas("✅ Background initialization complete!"); }, testutil::scaledWaitMs(10000)));
    const QStringList phase{
        "🔄 Starting background initialization...",
        "✅ CacheService + CacheRefreshService initialised",
        "✅ OfflineQueueManager initialized (feature flag ON)", // the flag reads as on before the remote configuration
        "🗳️ Optimizing elections system...",
        "✅ Performance optimizations applied",
        "✅ Essential controllers initialized",
        "✅ Non-critical controllers registered for lazy loading",
        "✅ Remote config initialized",
        "✅ DataVersionService initialized",
        "✅ Local notifications initialized",
        "✅ Background initialization complete!",
    };
    int last = consoleIndex("✅ Critical controllers initialized");
    for (const QString &s : phase) {
        const int at = consoleIndex(s);
        EXPECT_GT(at, last) << s.toStdString();
        last = at;
    }
    EXPECT_TRUE(testutil::waitUntil([] { return ImageMemoryCache::maximumSize() == 100; }));
}

TEST_F(StartupTest, RootForcesTheSplashRouteAfterItsFirstFrame) {
    // Quiet stand-ins for the start pages, so only the root moves between routes here.
    for (const char *key : {"/", "/SplashScreen"})
        PageRegistry::add(key, [](const RouteCtx &) { return new QLabel("start"); });
    runMain();
    ASSERT_TRUE(testutil::waitUntil([&] { return consoleHas("🔄 Forcing navigation"); }, testutil::scaledWaitMs(10000)));
    const int current = consoleIndex("🔍 Current route on app init: ");
    ASSERT_GE(current, 0);
    EXPECT_EQ(capture->lines().at(current), "🔍 Current route on app init: /");
    EXPECT_GT(consoleIndex("🔄 Forcing navigation from / to /SplashScreen"), current);
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SplashScreen"; }));
    // The root's first build registered its controllers and started the silent session check.
    EXPECT_TRUE(Di::isRegistered<UtilsController>());
    // From then on a scrollable follows a mouse drag.
    QScrollArea area;
    area.resize(200, 100);
    auto *tall = new QLabel(QStringLiteral("School news"));
    tall->setFixedHeight(600);
    area.setWidget(tall);
    area.show();
    dragBy(tall, QPoint(20, 50), QPoint(0, -80));
    EXPECT_EQ(area.verticalScrollBar()->value(), 60);
}

// The root's own page builder keeps the pages of a role of the school to that role: a learner
// who opens the role management by name is told what it needs, and the page is never built.
TEST_F(StartupTest, RootBuildsPagesMeantForARoleOnlyForIt) {
    for (const char *key : {"/", "/SplashScreen"})
        PageRegistry::add(key, [](const RouteCtx &) { return new QLabel("start"); });
    int built = 0;
    for (const char *key : {"/roleManagement", "/accounting_dashboard"})
        PageRegistry::add(key, [&built](const RouteCtx &) {
            ++built;
            return new QLabel("school page");
        });
    runMain();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SplashScreen"; }, testutil::scaledWaitMs(10000)));
    struct Case {
        const char *route, *roleId;
        bool opens;
    };
    for (const Case &c : {Case{"/roleManagement", "4", false}, Case{"/accounting_dashboard", "2", false},
                          Case{"/roleManagement", "1", true}}) {
        SCOPED_TRACE(std::string(c.route) + " as " + c.roleId);
        ChannelsModel school;
        school.roleId = QString::fromLatin1(c.roleId);
        Di::find<ChannelController>().selectedChannel.set(school);
        built = 0;
        fireAndForget(Navigator::instance().toNamed(QString::fromLatin1(c.route)), "open");
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentRoute() == c.route; }));
        QWidget *top = Navigator::instance().currentPage();
        ASSERT_TRUE(top);
        EXPECT_EQ(built, c.opens ? 1 : 0);
        EXPECT_EQ(top->objectName() == "permissionNeededPage", !c.opens);
        if (!c.opens) {
            auto *heading = top->findChild<QLabel *>("notAvailableHeading");
            ASSERT_TRUE(heading);
            EXPECT_EQ(heading->text(), "Permission needed");
        }
        Navigator::instance().back();
    }
}

TEST_F(StartupTest, TheFirstFrameIsTheSplashAndTheStartRunsBehindIt) {
    QImage first;
    bool stepsBeforeFirstFrame = true;
    runMain(true, [&] {
        first = window->grab().toImage();
        stepsBeforeFirstFrame = consoleHas("Key-value store initialized") || consoleHas("Box database") || consoleHas("Host");
    });
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(stepsBeforeFirstFrame);
    const auto brandBlue = [](const QImage &img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0x0175C2; };
    EXPECT_TRUE(brandBlue(first, 5, 5)) << std::hex << first.pixel(5, 5); // not the window's grey
    EXPECT_TRUE(brandBlue(first, 795, 5));
    // The sequence ran to its end with its lines in order; the window still shows the splash.
    EXPECT_LT(consoleIndex("📐 Early screen init"), consoleIndex("✅ Key-value store initialized"));
    EXPECT_EQ(holds, 0);
    EXPECT_TRUE(MyApp::rootStarted());
    EXPECT_TRUE(brandBlue(window->grab().toImage(), 5, 5));
}

TEST_F(StartupTest, UnreadableStoredSettingsAreToldOnceAfterTheSplash) {
    // A crash damaged the store file while the program was not running.
    const QString kv = folder("kv");
    KvStore::setFolder(folder("elsewhere"));
    {
        QFile f(kv + "/storage.db");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("not a database at all. ").repeated(100));
    }
    QFile::remove(kv + "/storage.db-wal");
    KvStore::setFolder(kv);
    runMain();
    // The splash screen hands over to the sign-in page, where the root's toasts say it.
    // Told through the toaster in force: the test's recorder, or the root's toasts on screen.
    const auto told = [&] {
        for (const ToastRequest &t : toaster.shown)
            if (t.message == AppStartup::kStoredSettingsLostText)
                return true;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == AppStartup::kStoredSettingsLostText)
                return true;
        return false;
    };
    ASSERT_TRUE(testutil::waitUntil(told, testutil::scaledWaitMs(10000)));
    EXPECT_EQ(Navigator::instance().currentRoute(), "/loginScreen");
    EXPECT_TRUE(QFile::exists(kv + "/storage.db.corrupt-1"));
    // Once: later pages do not say it again.
    toaster.shown.clear();
    Toaster::install(&toaster);
    fireAndForget(Navigator::instance().offAllNamed("/loginScreen"), "test");
    EXPECT_TRUE(testutil::waitForAnswers());
    for (const ToastRequest &t : toaster.shown)
        EXPECT_NE(t.message, AppStartup::kStoredSettingsLostText);
}

TEST_F(StartupTest, StoredSettingsThatCannotBeSavedAreToldOnceAfterTheSplash) {
    // The store's file cannot be opened (here a folder stands in its place), so nothing this run
    // stores outlives it.
    const QString kv = folder("kv");
    KvStore::setFolder(folder("elsewhere"));
    for (const char *f : {"/storage.db", "/storage.db-wal", "/storage.db-shm"})
        QFile::remove(kv + f);
    ASSERT_TRUE(QDir().mkpath(kv + "/storage.db"));
    KvStore::setFolder(kv);
    runMain();
    const auto told = [&](const QString &text) {
        for (const ToastRequest &t : toaster.shown)
            if (t.message == text)
                return true;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == text)
                return true;
        return false;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return told(AppStartup::kStoredSettingsUnsavableText); }, testutil::scaledWaitMs(10000)));
    EXPECT_FALSE(told(AppStartup::kStoredSettingsLostText));
    EXPECT_EQ(Navigator::instance().currentRoute(), "/loginScreen");
    // Once: later pages do not say it again.
    toaster.shown.clear();
    Toaster::install(&toaster);
    fireAndForget(Navigator::instance().offAllNamed("/loginScreen"), "test");
    EXPECT_TRUE(testutil::waitForAnswers());
    for (const ToastRequest &t : toaster.shown)
        EXPECT_NE(t.message, AppStartup::kStoredSettingsUnsavableText);
}

TEST_F(StartupTest, PageThatThrowsWhileBuildingShowsWhoops) {
    PageRegistry::add("/shell-test/throws", [](const RouteCtx &) -> QWidget * { throw std::runtime_error("boom"); });
    PageRegistry::add("/shell-test/null", [](const RouteCtx &) -> QWidget * { return nullptr; });
    for (const char *key : {"/shell-test/throws", "/shell-test/null"}) {
        RouteCtx ctx;
        ctx.name = key;
        ctx.builderKey = key;
        std::unique_ptr<QWidget> page(MyApp::buildPage(ctx));
        auto *whoops = qobject_cast<NotFoundPage *>(page.get());
        ASSERT_TRUE(whoops) << key;
        EXPECT_EQ(whoops->titleLabel()->text(), "Whoops");
        // In the condensed title face (the stand-in for Anton), not the body text's.
        EXPECT_EQ(QFontInfo(whoops->titleLabel()->font()).family(), AppFonts::titleFamily());
        EXPECT_EQ(whoops->messageLabel()->text(), "Sorry, something unexpected happend!");
        EXPECT_EQ(whoops->loginButton()->text(), "Go To Login");
        EXPECT_EQ(whoops->resetTermsButton(), nullptr); // nobody is signed in
    }
    PageRegistry::remove("/shell-test/throws");
    PageRegistry::remove("/shell-test/null");

    // A page without a builder yet still says so plainly.
    RouteCtx missing;
    missing.name = missing.builderKey = "/shell-test/missing";
    std::unique_ptr<QWidget> page(MyApp::buildPage(missing));
    EXPECT_EQ(qobject_cast<NotFoundPage *>(page.get()), nullptr);
}

// The drawer's "Developer Panel" (for the developer accounts) opens the notice of a page this version
// does not have, not nothing.
TEST_F(StartupTest, TheDrawersDeveloperPanelSaysItIsNotInThisVersion) {
    runMain();
    const auto build = PageFrameEnv::hooks().developerPanel;
    ASSERT_TRUE(build);
    std::unique_ptr<QWidget> page(build());
    ASSERT_NE(qobject_cast<NotAvailablePage *>(page.get()), nullptr);
}

TEST_F(StartupTest, UnnamedPageThatThrowsShowsWhoops) {
    for (const char *key : {"/", "/SplashScreen"})
        PageRegistry::add(key, [](const RouteCtx &) { return new QLabel("start"); });
    runMain();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SplashScreen"; }, testutil::scaledWaitMs(10000)));
    fireAndForget(Navigator::instance().push([]() -> QWidget * { throw std::runtime_error("boom"); }), "push");
    ASSERT_TRUE(testutil::waitUntil([] {
        QWidget *top = Navigator::instance().currentPage();
        return top && (qobject_cast<NotFoundPage *>(top) || top->findChild<NotFoundPage *>());
    }));
}

// Its left action opens the sign-in screen on top of the pages there are.
TEST_F(StartupTest, WhoopsLeftActionOpensTheSignInScreen) {
    QWidget host;
    showAppOn(host, 800, 800);
    fireAndForget(Navigator::instance().push([] { return new NotFoundPage(); }), "push");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<NotFoundPage *>(Navigator::instance().currentPage()) != nullptr; }));
    const int depth = Navigator::instance().depth();
    auto *left = Navigator::instance().currentPage()->findChild<QAbstractButton *>(QStringLiteral("appBarLeftButton"));
    ASSERT_NE(left, nullptr);
    // The page can be current before the stack has shown it: wait for its bar's button.
    EXPECT_TRUE(testutil::waitUntil([&] { return left->isVisible(); }));
    EXPECT_FALSE(left->accessibleName().isEmpty());
    left->click();
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/loginScreen"; }));
    EXPECT_EQ(Navigator::instance().depth(), depth + 1);
}

TEST_F(StartupTest, WhoopsOffersTheTermsResetToASignedInUser) {
    Di::putPermanent<UserController>();
    UserModel u;
    u.id = "42";
    u.hasAcceptedTerms = true;
    u.termsAcceptedDate = "2025-01-01T00:00:00";
    Di::find<UserController>().sessionUser.set(u);
    NotFoundPage page;
    ASSERT_NE(page.resetTermsButton(), nullptr);
    page.resetTermsButton()->handleTap();
    EXPECT_FALSE(Di::find<UserController>().sessionUser.get().hasAcceptedTerms);
    EXPECT_TRUE(Di::find<UserController>().sessionUser.get().termsAcceptedDate.isNull());
    ASSERT_EQ(toaster.shown.size(), 1);
    EXPECT_EQ(toaster.shown[0].title, "Debug");
    EXPECT_EQ(toaster.shown[0].message, "Terms acceptance reset! Restart app to see terms screen.");
}

TEST_F(StartupTest, ErrorHandlerReducesCloudErrorsDuringStartOnly) {
    AppErrors::installStartupHandler();
    AppErrors::report("[core/no-app] No Firebase App '[DEFAULT]' has been created");
    EXPECT_EQ(capture->lines(), QStringList{"🔥 Ignoring Firebase error: [core/no-app] No Firebase App '[DEFAULT]' has been created"});
    capture->clear();
    AppErrors::installRootHandler();
    AppErrors::report("firebase went away");
    EXPECT_EQ(capture->lines(), QStringList{"firebase went away"});
}

QStringList g_reported; // what reached the standard report beneath the app's handler
void recordReport(QtMsgType, const QMessageLogContext &, const QString &message) { g_reported.append(message); }

// An error's text can carry a session token or a password (a failed address, a reply quoted
// whole): neither the standard report nor the console line shows it, at start or later.
TEST_F(StartupTest, ErrorReportsMaskSecrets) {
    AppErrors::uninstall();
    const QtMessageHandler before = qInstallMessageHandler(&recordReport);
    g_reported.clear();
    for (bool root : {false, true}) {
        SCOPED_TRACE(root ? "root" : "start");
        root ? AppErrors::installRootHandler() : AppErrors::installStartupHandler();
        AppErrors::report(QStringLiteral("Error building /home: GET /x?token=%1 failed").arg(kToken));
        qCritical("Reply {\"password\":\"%s\"} not read", kToken);
        // Warnings and notes (Qt's own, quoting an address or a reply) pass on to the report masked.
        qWarning("QNetworkReply: QUrl(\"https://x/a.mp4?token=%s\") failed", kToken);
        qInfo("media source https://x/v.mp4?sig=%s", kToken);
    }
    AppErrors::uninstall();
    qInstallMessageHandler(before);
    EXPECT_EQ(g_reported.size(), 8);
    for (const QString &r : g_reported) {
        EXPECT_FALSE(r.contains(QLatin1String(kToken))) << r.toStdString();
        EXPECT_TRUE(r.contains(QLatin1String("***"))) << r.toStdString();
    }
    EXPECT_FALSE(consoleHasSecret());
}

// A card that opens on a release over it without taking the press, as the menu tiles do.
class ReleaseCard : public QLabel {
public:
    using QLabel::QLabel;
    int taps = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (rect().contains(e->position().toPoint()))
            ++taps;
    }
};

TEST(MouseDragScrollTest, DraggingContentScrollsItAndClicksNothing) {
    QObject owner;
    MouseDragScroll::install(&owner);
    QWidget window;
    window.resize(300, 300);
    auto *outer = new QVBoxLayout(&window);
    auto *page = new QScrollArea(&window);
    page->setWidgetResizable(true);
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    auto *label = new QLabel(QStringLiteral("School news"), content);
    label->setFixedHeight(80);
    col->addWidget(label);
    auto *button = new KButton(QStringLiteral("Open"), {}, content);
    col->addWidget(button);
    auto *field = new QLineEdit(content);
    col->addWidget(field);
    auto *card = new ReleaseCard(QStringLiteral("Menu"), content);
    card->setFixedHeight(60);
    col->addWidget(card);
    auto *filler = new QWidget(content);
    filler->setFixedHeight(1200);
    col->addWidget(filler);
    page->setWidget(content);
    outer->addWidget(page, 1);
    auto *list = new QListWidget(&window);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFixedHeight(120);
    for (int i = 0; i < 40; ++i)
        list->addItem(QStringLiteral("Learner %1").arg(i));
    outer->addWidget(list);
    // A table that selects a range of cells by a drag (its default) keeps its drag.
    auto *table = new QTableWidget(40, 2, &window);
    table->setFixedHeight(120);
    outer->addWidget(table);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy buttonClicks(button, &QAbstractButton::clicked);
    QSignalSpy rowClicks(list, &QAbstractItemView::clicked);

    struct Case {
        const char *what;
        std::function<QWidget *()> target;
        QAbstractScrollArea *area;
        int scrolled; // 80 dragged, the first 20 of them before the drag is taken as one
    };
    const Case cases[] = {
        {"a label", [&] { return label; }, page, 60},
        {"a button", [&] { return button; }, page, 60},
        {"a text field", [&] { return field; }, page, 0},
        {"a card that opens on a release", [&] { return card; }, page, 60},
        {"a list's row", [&] { return list->viewport(); }, list, 60},
        {"a table that selects by dragging", [&] { return table->viewport(); }, table, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        page->verticalScrollBar()->setValue(0);
        list->verticalScrollBar()->setValue(0);
        table->verticalScrollBar()->setValue(0);
        QWidget *w = c.target();
        dragBy(w, w->rect().center(), QPoint(0, -80));
        EXPECT_EQ(c.area->verticalScrollBar()->value(), c.scrolled);
    }
    // A list that scrolls by rows moves by the rows dragged over.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->verticalScrollBar()->setValue(0);
    const int rowHeight = list->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    dragBy(list->viewport(), QPoint(20, 10), QPoint(0, -(20 + 3 * rowHeight)));
    EXPECT_EQ(list->verticalScrollBar()->value(), 3);
    EXPECT_EQ(buttonClicks.count(), 0);
    EXPECT_EQ(rowClicks.count(), 0);
    EXPECT_EQ(card->taps, 0);

    // Without a drag a press is a click; a move shorter than the drag distance is still one.
    page->verticalScrollBar()->setValue(0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(buttonClicks.count(), 1);
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(card->taps, 1);
    list->verticalScrollBar()->setValue(0);
    const QPoint row = list->visualItemRect(list->item(1)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseMove(list->viewport(), row + QPoint(0, 2));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row + QPoint(0, 2));
    EXPECT_EQ(rowClicks.count(), 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST(ScreenValuesTest, CappedAtOneThousand) {
    struct Case {
        QSizeF size;
        double width, height;
        bool compact;
    };
    for (const Case &c : {Case{{1920, 1080}, 1000, 1000, true}, Case{{800, 600}, 800, 600, true},
                          Case{{2560, 1600}, 1000, 1000, false}}) {
        ScreenValues::update(c.size);
        EXPECT_EQ(appWidth, c.width);
        EXPECT_EQ(appHeight, c.height);
        EXPECT_EQ(isCompactHeight, c.compact);
    }
}

} // namespace shell_startup_test
