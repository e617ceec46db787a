// The start in two steps: the executable's splash as the first frame, then the host module's
// hand-over to the application module.
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/console.h"
#include "host_app.h"
#include "host_launch.h"
#include "host_window.h"
#include "launch_splash.h"
#include "plugins/i_clipboard.h"
#include "plugins/plugins.h"
#include "test_util.h"
#include "views/home/splash_view.h"

namespace host_launch_test {
// What the stand-in module's entry does, set by each case.
struct EntryScript {
    bool takeSplash = false;
    bool hold = false;
    int result = 0;
    bool throws = false;
    AppHostContext *context = nullptr;
    QPointer<QWidget> content;
};
EntryScript g_script;

int entry(AppHostContext *context) {
    g_script.context = context;
    if (g_script.takeSplash)
        context->splash = nullptr;
    if (g_script.hold)
        context->holdFirstFrame();
    // The module's own widgets, built inside the entry.
    g_script.content = new QLabel(QStringLiteral("module content"), context->window);
    g_script.content->setGeometry(context->window->rect());
    g_script.content->show();
    if (g_script.throws)
        throw std::runtime_error("boom");
    return g_script.result;
}

// The widget drawn on top at the window's centre.
QWidget *inFront(QWidget *window) { return window->childAt(window->rect().center()); }
bool isOrInside(QWidget *w, QWidget *ancestor) { return w && (w == ancestor || ancestor->isAncestorOf(w)); }

// The launcher's state at the hand-over: the window shown with the splash.
struct Launched {
    HostWindow window;
    HostLaunch launch;
    Launched() {
        launch.window = &window;
        launch.splash = new LaunchSplash(&window);
        launch.arguments = {QStringLiteral("--any")};
        QSignalSpy frames(&window, &HostWindow::firstFrameDrawn);
        window.revealAfterFirstFrame();
        EXPECT_TRUE(frames.count() == 1 || frames.wait(testutil::scaledWaitMs(5000)));
    }
};
} // namespace host_launch_test

// The first frame is drawn before the application module is loaded; it must be the picture the
// module shows while it starts, to the pixel, or the hand-over would show.
TEST(LaunchSplash, LooksLikeTheModulesStartUpPicture) {
    for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1366, 700)}) {
        QWidget a, b;
        a.resize(size);
        b.resize(size);
        auto *launched = new LaunchSplash(&a);
        auto *module = new SplashView(&b);
        module->setGeometry(b.rect());
        EXPECT_EQ(launched->geometry(), a.rect());
        const QImage mine = launched->grab().toImage();
        const QImage theirs = module->grab().toImage();
        ASSERT_EQ(mine.size(), theirs.size());
        EXPECT_TRUE(mine == theirs) << size.width() << "x" << size.height();
        // It covers the window at any size.
        a.show();
        a.resize(size / 2);
        EXPECT_EQ(launched->geometry(), a.rect());
    }
}

TEST(HostSession, HandsTheWindowOverToTheModule) {
    using namespace host_launch_test;
    const struct {
        const char *label;
        bool takeSplash, hold;
    } cases[] = {
        {"module keeps the splash", true, false},
        {"module leaves the splash", false, false},
        {"module holds the first frame, keeps the splash", true, true},
        {"module holds the first frame, leaves the splash", false, true},
    };
    for (const auto &c : cases) {
        Plugins::resetForTests();
        g_script = {};
        g_script.takeSplash = c.takeSplash;
        g_script.hold = c.hold;
        Launched l;
        QPointer<QWidget> splash = l.launch.splash;
        HostSession session(l.launch);
        QSignalSpy frames(&session, &HostSession::moduleFrameDrawn);
        ASSERT_TRUE(session.start(&entry)) << c.label;
        ASSERT_TRUE(g_script.context) << c.label;
        EXPECT_EQ(g_script.context->window, &l.window) << c.label;
        EXPECT_EQ(g_script.context->arguments, QStringList{QStringLiteral("--any")}) << c.label;
        // The platform plug-ins are registered before the module runs.
        EXPECT_NE(Plugins::get<IClipboard>(), nullptr) << c.label;

        if (c.hold) {
            // Held: the splash stays in front of what the module built, whatever it builds next.
            EXPECT_FALSE(session.revealed()) << c.label;
            EXPECT_TRUE(isOrInside(inFront(&l.window), splash)) << c.label;
            auto *later = new QLabel(QStringLiteral("built while held"), &l.window);
            later->setGeometry(l.window.rect());
            later->show();
            EXPECT_TRUE(isOrInside(inFront(&l.window), splash)) << c.label;
            QCoreApplication::processEvents();
            EXPECT_EQ(frames.count(), 0) << c.label;
            g_script.context->releaseFirstFrame();
            EXPECT_TRUE(session.revealed()) << c.label;
            delete later;
        }
        EXPECT_TRUE(session.revealed()) << c.label;
        // Let through: the module's content is in front. A splash the module took stays beneath it as
        // the module's; one it left is gone.
        EXPECT_TRUE(isOrInside(inFront(&l.window), g_script.content)) << c.label;
        EXPECT_EQ(!splash.isNull(), c.takeSplash) << c.label;
        if (splash) {
            EXPECT_EQ(l.window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first(), splash.data()) << c.label;
        }
        // The module's first frame is reported once, after a paint.
        ASSERT_TRUE(frames.count() == 1 || frames.wait(testutil::scaledWaitMs(5000))) << c.label;
        EXPECT_TRUE(session.hasDrawnModuleFrame()) << c.label;
        QCoreApplication::processEvents();
        EXPECT_EQ(frames.count(), 1) << c.label;
        g_script.context->releaseFirstFrame(); // a release too many changes nothing
        delete splash.data();
        Plugins::resetForTests();
    }
}

TEST(HostSession, AModuleThatDoesNotStartIsReportedAndClearsThePlugins) {
    using namespace host_launch_test;
    const struct {
        const char *label;
        int result;
        bool throws;
        const char *message;
    } cases[] = {
        {"error code", 7, false, "Quorvale: the application module could not start (code 7)"},
        {"exception", 0, true, "Quorvale: the application module failed to start: boom"},
    };
    for (const auto &c : cases) {
        Plugins::resetForTests();
        g_script = {};
        g_script.result = c.result;
        g_script.throws = c.throws;
        Launched l;
        Console::Capture console;
        HostSession session(l.launch);
        EXPECT_FALSE(session.start(&entry)) << c.label;
        EXPECT_TRUE(console.contains(QString::fromLatin1(c.message))) << c.label << ": " << console.lines().join('\n').toStdString();
        EXPECT_EQ(Plugins::get<IClipboard>(), nullptr) << c.label;
        EXPECT_FALSE(session.revealed()) << c.label;
    }
    Plugins::resetForTests();
}

TEST(HostSession, AMissingOrBrokenApplicationModuleEndsTheStart) {
    using namespace host_launch_test;
    Launched l;
    Console::Capture console;
    EXPECT_EQ(startHost(l.launch, QStringLiteral("/nonexistent/data/libapp.so")), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("Quorvale: the application module /nonexistent/data/libapp.so is missing")))
        << console.lines().join('\n').toStdString();
    EXPECT_EQ(startHost(l.launch, QStringLiteral(QUORVALE_NO_ENTRY_MODULE)), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("has no entry quorvale_app_main")));
    EXPECT_FALSE(l.launch.finish);
    Plugins::resetForTests();
}
