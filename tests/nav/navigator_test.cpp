// The navigator over the application's table: stack operations, results, overlays, the start-up
// redirect, bindings and the release of route registrations.
#include "backend_test.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "nav/auth_middleware.h"
#include "nav/route_bindings.h"
#include "routes/app_pages.h"
#include "routes/not_available_page.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "test_util.h"
#include "ui/navigator.h"
#include "ui/page_stack.h"
#include "views/home/keyboard_back.h"
#include "widgets/kit_keyboard.h"

namespace navigator_test {
QStringList g_events;

class PageCtrl : public Controller {
public:
    void onClose() override { g_events << "page ctrl closed"; }
};
class KeptCtrl : public Controller {};
class BoundCtrl : public Controller {
public:
    void onClose() override { g_events << "bound ctrl closed"; }
};

QString keyOf(QWidget *w) { return w ? w->property("builderKey").toString() : QString(); }

class NavigatorTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        Navigator::setAnimationsEnabled(false);
        host.resize(400, 300);
        nav().setHost(&host);
        installAppRoutes();
        g_events.clear();
    }
    void TearDown() override {
        for (const QString &k : added)
            PageRegistry::remove(k);
        BackendTest::TearDown();
    }
    static Navigator &nav() { return Navigator::instance(); }
    // A test page under key that records what it was built with.
    void page(const QString &key, std::function<void(const RouteCtx &)> onBuild = {}) {
        added << key;
        PageRegistry::add(key, [key, onBuild](const RouteCtx &ctx) {
            if (onBuild)
                onBuild(ctx);
            auto *w = new QLabel(key);
            w->setProperty("builderKey", key);
            return w;
        });
    }
    // Passes the start-up redirect so later navigations go where they are sent.
    void started() {
        (void)nav().offAllNamed("/SplashScreen");
        ASSERT_TRUE(AuthMiddleware::hasStarted());
    }
    QWidget host;
    QStringList added;
};
} // namespace navigator_test

using namespace navigator_test;

TEST_F(NavigatorTest, FirstGuardedNavigationOpensSplashAndLosesArguments) {
    page("/SplashScreen");
    RouteCtx seen;
    page("/marketplaceCheckout", [&](const RouteCtx &c) { seen = c; });
    (void)nav().offAllNamed("/");
    EXPECT_EQ(nav().currentRoute(), "/");
    EXPECT_FALSE(AuthMiddleware::hasStarted());

    Console::Capture cap;
    const Json cart = Json::object({{"total", 5.0}});
    (void)nav().toNamed("/marketplaceCheckout", RouteArgs(cart));
    EXPECT_EQ(nav().currentRoute(), "/SplashScreen");
    EXPECT_EQ(keyOf(nav().currentPage()), "/SplashScreen");
    EXPECT_TRUE(nav().currentCtx()->arguments.is_null());
    EXPECT_TRUE(cap.contains("🔍 AuthMiddleware - Attempted route: /marketplaceCheckout"));

    (void)nav().toNamed("/marketplaceCheckout", RouteArgs(cart));
    EXPECT_EQ(nav().currentRoute(), "/marketplaceCheckout");
    EXPECT_EQ(seen.arguments, cart);
    EXPECT_EQ(nav().depth(), 3);
}

TEST_F(NavigatorTest, FirstRedirectCallbackRunsOnce) {
    int calls = 0;
    AuthMiddleware::setFirstRedirectCallback([&] { ++calls; });
    (void)nav().offAllNamed("/home");
    (void)nav().toNamed("/home");
    EXPECT_TRUE(testutil::waitUntil([&] { return calls == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(NavigatorTest, BackResolvesThePushWithItsResult) {
    started();
    page("/polls/:id");
    std::optional<QVariant> result;
    auto waiter = [&]() -> QCoro::Task<> {
        const QString name = QStringLiteral("/polls/17");
        result = co_await nav().toNamed(name);
    };
    auto t = waiter();
    EXPECT_EQ(nav().currentRoute(), "/polls/17");
    EXPECT_EQ(nav().currentCtx()->parameters.value("id"), "17");
    EXPECT_FALSE(result);
    nav().back(QVariant(42));
    EXPECT_EQ(nav().currentRoute(), "/SplashScreen");
    EXPECT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->toInt(), 42);
}

TEST_F(NavigatorTest, ReplaceAndClearResolveRemovedEntriesWithNull) {
    started();
    QSignalSpy changed(&nav(), &Navigator::routeChanged);
    std::optional<QVariant> a;
    const RouteArgs homeArgs(Json::object({{"x", 1}}));
    auto waiter = [&]() -> QCoro::Task<> {
        const QString name = QStringLiteral("/home");
        a = co_await nav().toNamed(name, homeArgs);
    };
    auto t = waiter();
    (void)nav().offNamed("/help");
    EXPECT_EQ(nav().currentRoute(), "/help");
    EXPECT_EQ(nav().previousRoute(), "/SplashScreen");
    EXPECT_EQ(nav().depth(), 2);
    EXPECT_TRUE(testutil::waitUntil([&] { return a.has_value(); }));
    EXPECT_TRUE(a->isNull());

    (void)nav().toNamed("/awards");
    (void)nav().offAllNamed("/loginScreen");
    EXPECT_EQ(nav().depth(), 1);
    EXPECT_EQ(nav().currentRoute(), "/loginScreen");
    EXPECT_GE(changed.count(), 4);
    EXPECT_EQ(changed.last().at(0).toString(), "/loginScreen");
    // The last page stays.
    nav().back();
    EXPECT_EQ(nav().depth(), 1);
}

TEST_F(NavigatorTest, SameRouteIsPushedTwiceOnlyWhenAsked) {
    started();
    (void)nav().toNamed("/MenuOptions");
    (void)nav().toNamed("/MenuOptions");
    EXPECT_EQ(nav().depth(), 2);
    (void)nav().toNamed("/MenuOptions", {}, false);
    EXPECT_EQ(nav().depth(), 3);
    EXPECT_EQ(nav().previousRoute(), "/MenuOptions");
}

TEST_F(NavigatorTest, PagesWithoutBuilderSayTheyAreNotAvailable) {
    started();
    (void)nav().toNamed("/photography/cart");
    auto *p = qobject_cast<NotAvailablePage *>(nav().currentPage());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->builderKey(), "/photography/cart");
    auto *text = p->findChild<QLabel *>("notAvailableText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "This page is not available in this version.");
    QTest::mouseClick(p->findChild<QPushButton *>("notAvailableBack"), Qt::LeftButton);
    EXPECT_EQ(nav().currentRoute(), "/SplashScreen");

    // Once the page is registered, it replaces the notice.
    page("/photography/cart");
    (void)nav().toNamed("/photography/cart");
    EXPECT_EQ(keyOf(nav().currentPage()), "/photography/cart");
    EXPECT_FALSE(qobject_cast<NotAvailablePage *>(nav().currentPage()));
}

TEST_F(NavigatorTest, FallbackPagesOpenForMissingInput) {
    started();
    ChannelsModel school;
    school.roleId = QStringLiteral("2");
    Di::put<ChannelController>().selectedChannel.set(school);
    page("/assessments/list");
    RouteCtx marking;
    page("/assessments/:assessmentId/mark/:learnerId", [&](const RouteCtx &c) { marking = c; });
    (void)nav().toNamed("/assessments/0/mark/5");
    EXPECT_EQ(keyOf(nav().currentPage()), "/assessments/list");
    (void)nav().toNamed("/assessments/3/mark/5");
    EXPECT_EQ(keyOf(nav().currentPage()), "/assessments/:assessmentId/mark/:learnerId");
    EXPECT_EQ(marking.paramInt("assessmentId"), 3);
    EXPECT_EQ(marking.paramInt("learnerId"), 5);

    (void)nav().toNamed("/locker-detail");
    auto *notice = nav().currentPage()->findChild<QLabel *>("routeNoticeText");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "Locker details not found");
    // The notice has a way back; a page with nothing to press was a dead end.
    host.show();
    auto *back = nav().currentPage()->findChild<QPushButton *>("routeNoticeBack");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isHidden());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(keyOf(nav().currentPage()), "/assessments/:assessmentId/mark/:learnerId");
}

TEST_F(NavigatorTest, PlainRegistrationsLeaveWithTheirRoute) {
    started();
    page("/home", [](const RouteCtx &) {
        Di::put<PageCtrl>();
        Di::putPermanent<KeptCtrl>();
    });
    (void)nav().toNamed("/home");
    EXPECT_TRUE(Di::isRegistered<PageCtrl>());
    // A page on top that finds the controller does not own it.
    page("/help", [](const RouteCtx &) { Di::put<PageCtrl>(); });
    (void)nav().toNamed("/help");
    nav().back();
    EXPECT_TRUE(Di::isRegistered<PageCtrl>());
    nav().back();
    EXPECT_FALSE(Di::isRegistered<PageCtrl>());
    EXPECT_EQ(g_events, QStringList{"page ctrl closed"});
    EXPECT_TRUE(Di::isRegistered<KeptCtrl>());

    // Replacing and clearing release too.
    (void)nav().toNamed("/home");
    (void)nav().offAllNamed("/loginScreen");
    EXPECT_FALSE(Di::isRegistered<PageCtrl>());
}

TEST_F(NavigatorTest, BindingsRunInTheRouteScope) {
    started();
    int runs = 0;
    RouteBindings::add(AppBindings::appointments, [&] {
        ++runs;
        Di::lazyPut<BoundCtrl>();
    });
    bool foundInBuilder = false;
    page("/appointments/types", [&](const RouteCtx &) { foundInBuilder = Di::tryFind<BoundCtrl>() != nullptr; });
    (void)nav().toNamed("/appointments/types");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(foundInBuilder);
    nav().back();
    EXPECT_FALSE(Di::isRegistered<BoundCtrl>());
    EXPECT_EQ(g_events, QStringList{"bound ctrl closed"});
}

// A route that cannot be opened, whether its binding or its page builder fails, shows the error
// page in its place, as an unnamed page that fails does.
TEST_F(NavigatorTest, ARouteThatFailsToOpenShowsTheErrorPage) {
    started();
    struct Restore {
        ~Restore() { nav().setErrorPage(nullptr); }
    } restore;
    nav().setErrorPage([] {
        auto *w = new QLabel("Whoops");
        w->setObjectName("errorPage");
        return w;
    });
    RouteBindings::add(AppBindings::appointments, [] { throw std::runtime_error("binding failed"); });
    page("/appointments/types");
    // A builder that throws past the registry (the registry's own catch stands in for most).
    const RouteTable table({[] {
        RouteEntry e;
        e.name = QStringLiteral("/failing");
        e.builderKey = e.name;
        return e;
    }()});
    for (const char *route : {"/appointments/types", "/failing"}) {
        SCOPED_TRACE(route);
        struct Tables {
            ~Tables() { installAppRoutes(); }
        } tables;
        if (QLatin1String(route) == QLatin1String("/failing"))
            nav().setRoutes(&table, [](const RouteCtx &) -> QWidget * { throw std::runtime_error("builder failed"); });
        (void)nav().toNamed(QString::fromLatin1(route));
        ASSERT_TRUE(nav().currentPage());
        EXPECT_EQ(nav().currentPage()->objectName(), "errorPage");
        EXPECT_EQ(nav().currentRoute(), route);
        nav().back();
    }
}

TEST_F(NavigatorTest, DialogsAndSheetsAreStackEntries) {
    started();
    const QString route = nav().currentRoute();
    std::optional<QVariant> dialogResult, sheetResult;
    auto *content = new QPushButton("OK");
    QObject::connect(content, &QPushButton::clicked, [] { Navigator::instance().back(QString("picked")); });
    auto d = [&]() -> QCoro::Task<> { dialogResult = co_await nav().showDialog(content); };
    auto t1 = d();
    EXPECT_EQ(nav().depth(), 2);
    EXPECT_TRUE(nav().isOverlayOpen());
    EXPECT_EQ(nav().topKind(), Navigator::EntryKind::Dialog);
    EXPECT_EQ(nav().currentRoute(), route);
    EXPECT_EQ(nav().topWidget(), content);
    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return dialogResult.has_value(); }));
    EXPECT_EQ(dialogResult->toString(), "picked");
    EXPECT_EQ(nav().depth(), 1);

    // A dismissible sheet closes with null on a click on its barrier; a fixed one does not.
    auto s = [&]() -> QCoro::Task<> { sheetResult = co_await nav().showBottomSheet(new QLabel("sheet")); };
    auto t2 = s();
    QWidget *frame = nav().topWidget()->parentWidget();
    ASSERT_TRUE(frame);
    frame->resize(400, 300);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(testutil::waitUntil([&] { return sheetResult.has_value(); }));
    EXPECT_TRUE(sheetResult->isNull());

    DialogOptions fixed;
    fixed.dismissible = false;
    (void)nav().showDialog(new QLabel("stay"), fixed);
    QWidget *fixedFrame = nav().topWidget()->parentWidget();
    QTest::mouseClick(fixedFrame, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(fixedFrame, Qt::Key_Escape);
    EXPECT_EQ(nav().depth(), 2);
    nav().back();
    EXPECT_EQ(nav().depth(), 1);
}

// Escape, a click outside and dismiss() ask the dismiss guard first, and a dialog it keeps stays;
// back() and backFrom() (a form's own Save or Cancel) never ask. Pages are not dismissed.
TEST_F(NavigatorTest, DismissingADialogAsksTheGuardFirst) {
    started();
    host.show();
    QList<QWidget *> asked;
    bool letGo = false;
    nav().setDismissGuard([&](QWidget *content) {
        asked << content;
        return letGo;
    });
    auto *content = new QLabel("typed");
    std::optional<QVariant> result;
    auto d = [&]() -> QCoro::Task<> { result = co_await nav().showDialog(content); };
    auto t = d();
    QWidget *frame = content->parentWidget();
    frame->resize(400, 300);
    QTest::keyClick(frame, Qt::Key_Escape);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(nav().dismiss(content));
    EXPECT_EQ(asked, (QList<QWidget *>{content, content, content}));
    EXPECT_EQ(nav().depth(), 2) << "kept by the guard";
    EXPECT_FALSE(nav().dismiss(nav().currentPage())) << "a page is no dialog to dismiss";
    letGo = true;
    EXPECT_TRUE(nav().dismiss(content));
    EXPECT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isNull());

    asked.clear();
    letGo = false;
    (void)nav().showDialog(new QLabel("saved"));
    EXPECT_TRUE(nav().backFrom(nav().topWidget(), true));
    (void)nav().showDialog(new QLabel("cancelled"));
    nav().back();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(nav().depth(), 1);
    nav().setDismissGuard(nullptr);
}

// A dialog whose control with the keyboard sits below the fold of its scroll area (its first
// control, or the one Tab reaches from a control outside the area) scrolls to it: the next Enter
// would act on a control the user cannot see.
TEST_F(NavigatorTest, TheControlGivenTheKeyboardInADialogIsScrolledIntoSight) {
    started();
    KitKeyboard::ensureInstalled();
    host.resize(800, 600);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    enum class Opened { ByKeyboard, TabFromAbove, ByMouse };
    for (const Opened how : {Opened::ByKeyboard, Opened::TabFromAbove, Opened::ByMouse}) {
        const bool fromOutside = how == Opened::TabFromAbove;
        SCOPED_TRACE(how == Opened::ByKeyboard ? "first focus" : fromOutside ? "Tab from a control above the scroll area" : "opened with the mouse");
        // What the user last used: a key, or a press of the mouse.
        if (how == Opened::ByMouse)
            QTest::mouseClick(&host, Qt::LeftButton);
        else
            QTest::keyClick(&host, Qt::Key_Shift);
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        if (fromOutside)
            col->addWidget(new QPushButton("Close"));
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto *body = new QWidget;
        auto *inner = new QVBoxLayout(body);
        auto *tall = new QLabel("details");
        tall->setMinimumHeight(1500);
        inner->addWidget(tall);
        auto *go = new QPushButton("Go");
        inner->addWidget(go);
        scroll->setWidget(body);
        col->addWidget(scroll);
        (void)nav().showDialog(content);
        if (fromOutside) {
            ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<QPushButton *>(QApplication::focusWidget()); }));
            ASSERT_EQ(static_cast<QPushButton *>(QApplication::focusWidget())->text(), "Close");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), go);
        const auto inSight = [&] {
            const QRect r(go->mapTo(scroll->viewport(), QPoint(0, 0)), go->size());
            return scroll->viewport()->rect().contains(r);
        };
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0); // taller than its room
        if (how == Opened::ByMouse) {
            // Opened with the mouse, the dialog shows its top (what it says before its control). A
            // scroll to the control would come from what the dialog's showing posted: none came once
            // the window has served all of that.
            testutil::drainEvents();
            EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        } else {
            EXPECT_TRUE(testutil::waitUntil(inSight)) << "scrolled to " << scroll->verticalScrollBar()->value();
        }
        nav().back();
    }
    host.hide();
}

// Alt+Left presses the top page's own back arrow (so the page's own checks run); it does nothing
// without a visible, enabled arrow or while a dialog is open.
TEST_F(NavigatorTest, KeyboardBackPressesThePagesOwnBackArrow) {
    started();
    host.show();
    KeyboardBack::install(&host);
    int pressed = 0;
    QPushButton *arrow = nullptr;
    auto p = [&]() -> QCoro::Task<> {
        (void)co_await nav().push([&] {
            auto *page = new QWidget();
            page->setObjectName("WithArrow");
            arrow = new QPushButton("<", page);
            arrow->setAccessibleName("Back");
            QObject::connect(arrow, &QPushButton::clicked, [&] {
                ++pressed;
                Navigator::instance().back();
            });
            return page;
        });
    };
    auto t = p();
    ASSERT_EQ(nav().currentRoute(), "/WithArrow");

    arrow->setEnabled(false);
    EXPECT_FALSE(KeyboardBack::pressBack());
    arrow->setEnabled(true);
    (void)nav().showDialog(new QLabel("over"));
    EXPECT_FALSE(KeyboardBack::pressBack());
    nav().back();
    EXPECT_EQ(pressed, 0);

    QApplication::setActiveWindow(&host);
    QTest::keyClick(&host, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(pressed, 1);
    EXPECT_NE(nav().currentRoute(), "/WithArrow");

    // The page below (the splash stand-in) has no arrow: nothing happens.
    EXPECT_FALSE(KeyboardBack::pressBack());
}

// A page opened from the keyboard takes the keyboard, even while it fades in over the page that
// opened it (a second Space must not open it twice); Back gives the focus to the opening control.
TEST_F(NavigatorTest, TheKeyboardGoesWithThePageAndComesBackWithBack) {
    started();
    host.show();
    QApplication::setActiveWindow(&host);
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "with transitions" : "without transitions");
        Navigator::setAnimationsEnabled(animated);
        nav().setDefaultTransition(Transition::Fade, 300);
        int opened = 0;
        QPushButton *opener = nullptr;
        auto openPage = [&] {
            ++opened;
            (void)nav().push([] {
                auto *page = new QWidget();
                page->setObjectName("Opened");
                (new QVBoxLayout(page))->addWidget(new QLabel("opened", page));
                return page;
            }, Transition::Default);
        };
        (void)nav().push([&] {
            auto *page = new QWidget();
            page->setObjectName("Opener");
            auto *col = new QVBoxLayout(page);
            col->addWidget(new QPushButton("Other", page));
            opener = new QPushButton("Open", page);
            QObject::connect(opener, &QPushButton::clicked, openPage);
            col->addWidget(opener);
            return page;
        }, Transition::None);
        opener->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), opener);
        const int depth = nav().depth();

        QTest::keyClick(opener, Qt::Key_Space);
        QWidget *now = QApplication::focusWidget();
        QTest::keyClick(now ? now : &host, Qt::Key_Space);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(nav().depth(), depth + 1);
        EXPECT_EQ(nav().currentRoute(), "/Opened");
        EXPECT_TRUE(testutil::waitUntil([&] { return !opener->isVisible(); }));

        nav().back();
        EXPECT_TRUE(testutil::waitUntil([&] { return opener->isVisible(); }));
        EXPECT_EQ(QApplication::focusWidget(), opener);
        nav().back();
    }
    Navigator::setAnimationsEnabled(false);
    host.hide();
}

// The stack going with a dialog open (the window closing, the next test's reset): its pages go
// while it is still whole, so one that moves the focus as it goes (the chat page closing its
// room) does not have the navigator's focus guard look at a stack already half taken down.
TEST_F(NavigatorTest, PagesGoWhileTheirStackIsWhole) {
    struct GoingPage : QWidget {
        bool *inStack;
        QPushButton *other = new QPushButton("Other", this);
        explicit GoingPage(bool *seen) : inStack(seen) { (new QVBoxLayout(this))->addWidget(other); }
        ~GoingPage() override {
            *inStack = qobject_cast<PageStack *>(parentWidget()) != nullptr;
            other->setFocus();
        }
    };
    started();
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    bool inStack = false;
    QPointer<QWidget> page;
    (void)nav().push([&] {
        auto *p = new GoingPage(&inStack);
        page = p;
        return p;
    }, Transition::None);
    (void)nav().showDialog(new QLineEdit("name"));
    ASSERT_TRUE(nav().isOverlayOpen());
    delete host.findChild<PageStack *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_FALSE(page);
    EXPECT_TRUE(inStack);
    host.hide();
}

// A page opened while the window is not the active one (a reply landing while the user is in
// another window) takes the window's focus too: coming back, Enter on the covered control that
// still had it would press it again. Back gives it back to that control.
TEST_F(NavigatorTest, APageOpenedInAnInactiveWindowTakesTheWindowsFocus) {
    started();
    host.show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QPushButton *opener = nullptr;
    (void)nav().push([&] {
        auto *page = new QWidget();
        page->setObjectName("Opener");
        opener = new QPushButton("Save", page);
        (new QVBoxLayout(page))->addWidget(opener);
        return page;
    }, Transition::None);
    opener->setFocus();
    ASSERT_EQ(host.focusWidget(), opener);
    ASSERT_FALSE(QApplication::focusWidget());
    (void)nav().push([] {
        auto *page = new QWidget();
        page->setObjectName("Opened");
        (new QVBoxLayout(page))->addWidget(new QLabel("opened", page));
        return page;
    }, Transition::None);
    ASSERT_EQ(nav().currentRoute(), "/Opened");
    QWidget *page = nav().currentPage();
    EXPECT_TRUE(host.focusWidget() && (host.focusWidget() == page || page->isAncestorOf(host.focusWidget())))
        << (host.focusWidget() ? host.focusWidget()->objectName().toStdString() : "none");
    nav().back();
    EXPECT_TRUE(testutil::waitUntil([&] { return opener->isVisible(); }));
    EXPECT_EQ(host.focusWidget(), opener);
    nav().back();
    host.hide();
}

// The control that opened a page or a dialog may be gone when it closes (its row removed by an
// approval, the list rebuilt as it was read again, the control hidden): the keyboard goes to the
// control nearest its place in the page, never to nowhere, where Tab would start from the top.
TEST_F(NavigatorTest, TheKeyboardComesBackNearTheOpenerWhenTheOpenerHasGone) {
    started();
    host.show();
    QApplication::setActiveWindow(&host);
    struct Case {
        const char *what;
        std::function<void(QWidget *rows, QVBoxLayout *col)> meanwhile;
        const char *expected;
    };
    const auto rowButton = [](QWidget *rows, const QString &name) {
        auto *b = new QPushButton(name, rows);
        b->setObjectName(name);
        rows->layout()->addWidget(b);
        b->show();
        return b;
    };
    const QList<Case> cases = {
        {"opener still there", [](QWidget *, QVBoxLayout *) {}, "row2"},
        {"its row removed", [](QWidget *rows, QVBoxLayout *) { delete rows->findChild<QWidget *>("row2"); }, "row3"},
        {"its row hidden", [](QWidget *rows, QVBoxLayout *) { rows->findChild<QWidget *>("row2")->hide(); }, "row3"},
        {"turned off", [](QWidget *rows, QVBoxLayout *) { rows->findChild<QWidget *>("row2")->setEnabled(false); }, "row3"},
        {"it and all after it removed",
         [](QWidget *rows, QVBoxLayout *col) {
             delete rows->findChild<QWidget *>("row2");
             delete rows->findChild<QWidget *>("row3");
             delete col->parentWidget()->findChild<QWidget *>("more");
         },
         "row1"},
        {"the list rebuilt",
         [rowButton](QWidget *rows, QVBoxLayout *) {
             qDeleteAll(rows->findChildren<QPushButton *>());
             for (const char *n : {"new1", "new2", "new3"})
                 rowButton(rows, n);
         },
         "new2"},
        {"every control gone",
         [](QWidget *rows, QVBoxLayout *col) {
             qDeleteAll(rows->findChildren<QPushButton *>());
             delete col->parentWidget()->findChild<QWidget *>("search");
             delete col->parentWidget()->findChild<QWidget *>("more");
         },
         "List"},
    };
    for (const bool dialog : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(dialog ? "dialog, " : "page, ") + c.what);
            QWidget *rows = nullptr;
            QVBoxLayout *col = nullptr;
            (void)nav().push([&] {
                auto *page = new QWidget();
                page->setObjectName("List");
                col = new QVBoxLayout(page);
                auto *search = new QPushButton("Search", page);
                search->setObjectName("search");
                col->addWidget(search);
                rows = new QWidget(page);
                new QVBoxLayout(rows);
                col->addWidget(rows);
                auto *more = new QPushButton("More", page);
                more->setObjectName("more");
                col->addWidget(more);
                return page;
            }, Transition::None);
            for (const char *n : {"row1", "row2", "row3"})
                rowButton(rows, n);
            QWidget *opener = rows->findChild<QWidget *>("row2");
            ASSERT_TRUE(testutil::giveKeyboard(opener));
            const int depth = nav().depth();
            if (dialog)
                (void)nav().showDialog(new QPushButton("Approve"));
            else
                (void)nav().push([] { return new QPushButton("Details"); }, Transition::None);
            ASSERT_EQ(nav().depth(), depth + 1);
            c.meanwhile(rows, col);
            if (dialog)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                nav().back();
            ASSERT_EQ(nav().depth(), depth);
            QWidget *now = host.focusWidget();
            EXPECT_EQ(now ? now->objectName().toStdString() : "nowhere", c.expected);
            nav().back();
        }
    host.hide();
}

// What is done to the page stack between two hosts (a dark-mode overlay inverting a window it
// took for a pop-up) is not carried to the next host: after a reset every host gets a clean stack.
TEST_F(NavigatorTest, TheNextHostGetsAStackNothingWasDoneTo) {
    QPointer<PageStack> left = host.findChild<PageStack *>();
    ASSERT_TRUE(left);
    nav().resetForTests();
    if (left)
        left->setGraphicsEffect(new QGraphicsOpacityEffect);
    QWidget next;
    nav().setHost(&next);
    auto *stack = next.findChild<PageStack *>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->graphicsEffect(), nullptr);
}

TEST_F(NavigatorTest, UnnamedPushSkipsTheGuard) {
    std::optional<QVariant> r;
    auto p = [&]() -> QCoro::Task<> {
        r = co_await nav().push([] {
            auto *w = new QLabel("x");
            w->setObjectName("ScratchPage");
            return w;
        });
    };
    auto t = p();
    EXPECT_FALSE(AuthMiddleware::hasStarted());
    EXPECT_EQ(nav().currentRoute(), "/ScratchPage");
    (void)nav().offAllNamed("/");
    EXPECT_TRUE(testutil::waitUntil([&] { return r.has_value(); }));
}

TEST_F(NavigatorTest, AnimatedTransitionsFinish) {
    Navigator::setAnimationsEnabled(true);
    nav().setDefaultTransition(Transition::Fade, 40);
    host.show();
    started();
    QSignalSpy changed(&nav(), &Navigator::routeChanged);
    for (const char *name : {"/tuckshopPage", "/marketplaceMyOrders", "/LiveScoreDisplay"}) {
        (void)nav().toNamed(name);
        EXPECT_EQ(nav().currentRoute(), name);
    }
    nav().back();
    EXPECT_TRUE(testutil::waitUntil([&] {
        return nav().currentPage()->isVisible() && !nav().currentPage()->graphicsEffect() &&
               host.findChildren<QLabel *>("pageSnapshot").isEmpty();
    }));
    EXPECT_EQ(nav().currentRoute(), "/marketplaceMyOrders");
    EXPECT_EQ(nav().currentPage()->pos(), QPoint(0, 0));

    (void)nav().offAllNamed("/help");
    QWidget *help = nav().currentPage();
    EXPECT_TRUE(testutil::waitUntil([&] {
        return !help->graphicsEffect() && host.findChildren<QLabel *>("pageSnapshot").isEmpty();
    }));
    int shown = 0;
    for (QWidget *w : nav().currentPage()->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        shown += w->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    Navigator::setAnimationsEnabled(false);
    host.hide();
}

// Code without widgets navigates the same way: arguments reach the page, the result comes back.
TEST_F(NavigatorTest, AppNavigationCarriesArgumentsAndTheResult) {
    useRealNavigator();
    page("/SplashScreen"); // a quiet stand-in: the real one moves on to the sign-in page by itself
    started();
    ASSERT_TRUE(AppNavigation::installed()); // the application module installs the navigator
    RouteCtx seen;
    page("/marketplaceCheckout", [&](const RouteCtx &c) { seen = c; });
    const Json cart = Json::object({{"total", 5.0}});
    QCoro::Task<QVariant> opened = AppNavigation::toNamed(QStringLiteral("/marketplaceCheckout"), RouteArgs(cart));
    EXPECT_EQ(nav().currentRoute(), "/marketplaceCheckout");
    EXPECT_EQ(seen.arguments, cart);
    QTimer::singleShot(0, [] { Navigator::instance().back(QVariant(42)); });
    EXPECT_EQ(testutil::await(std::move(opened)).toInt(), 42);
}

TEST(AppNavigationGate, RedirectsWithoutTheArgumentsAndStopsWithNull) {
    QStringList calls;
    AppNavigation::Backend rec;
    rec.replaceStack = [&](const QString &r, RouteArgs a) {
        calls << QStringLiteral("clear ") + r + QLatin1Char(' ') + dumpJsonText(a.json);
        return AppNavigation::answered(QStringLiteral("cleared"));
    };
    rec.pushRoute = [&](const QString &r, RouteArgs a) {
        calls << QStringLiteral("push ") + r + QLatin1Char(' ') + dumpJsonText(a.json);
        return AppNavigation::answered(7);
    };
    const AppNavigation::Backend previous = AppNavigation::install(rec);
    AppNavigation::setGate([](const QString &route) {
        if (route == QLatin1String("/stay"))
            return QString();
        return route == QLatin1String("/fees") ? QStringLiteral("/loginScreen") : route;
    });
    const Json args = Json::object({{"id", 3}});
    EXPECT_EQ(testutil::await(AppNavigation::toNamed(QStringLiteral("/news"), RouteArgs(args))).toInt(), 7);
    EXPECT_EQ(testutil::await(AppNavigation::toNamed(QStringLiteral("/fees"), RouteArgs(args))).toString(), "cleared");
    EXPECT_TRUE(testutil::await(AppNavigation::offNamed(QStringLiteral("/stay"), RouteArgs(args))).isNull());
    // No replace step: offNamed pushes.
    EXPECT_EQ(testutil::await(AppNavigation::offNamed(QStringLiteral("/news"))).toInt(), 7);
    EXPECT_EQ(calls, QStringList({R"(push /news {"id":3})", "clear /loginScreen null", "push /news null"}));
    AppNavigation::setGate({});
    AppNavigation::install(previous);
}

// Pages meant for a role of the school are not built for another role: the user is told which
// role it needs, unless the school's own menu grants the page to the user's role.
TEST_F(NavigatorTest, PagesMeantForARoleOpenOnlyForItOrWhatTheMenuGrants) {
    started();
    auto &channels = Di::put<ChannelController>();
    RolesModel admin, teacher, parent;
    admin.RoleID = QStringLiteral("1");
    admin.RolDesc = QStringLiteral("Administrator");
    teacher.RoleID = QStringLiteral("2");
    teacher.RolDesc = QStringLiteral("Teacher");
    parent.RoleID = QStringLiteral("3");
    parent.RolDesc = QStringLiteral("Parent");
    channels.gAllRoles.set({admin, teacher, parent});
    const auto entryTo = [](const char *route, const char *needRole) {
        MenuModel m;
        m.pageName = QString::fromLatin1(route);
        m.needRole = QString::fromLatin1(needRole);
        return m;
    };
    int built = 0;
    for (const char *key : {"/roleManagement", "/marksAuditLog", "/EditUser", "/assessments", "/assessments/list", "/assessments/parent/:learnerId",
                            "/accounting_age_analysis", "/fees_admin_payments", "/accounting_setup_wizard",
                            "/LearnerManagementPage", "/CreateActivity", "/actEventsDebug", "/fees_statements", "/rollCallPage",
                            "/accessControlAdminPage", "/fees_history", "/fees_dashboard", "/fees_payment", "/ParentPaymentDashboard",
                            "/addNotesPage", "/AddNotesPageImproved", "/permissionSlipPage"})
        page(QString::fromLatin1(key), [&](const RouteCtx &) { ++built; });
    struct Case {
        const char *route, *roleId, *link;
        QList<MenuModel> menu;
        const char *refusal; // empty: the page opens
    };
    MenuModel category; // a granted entry inside a category
    category.displayMenu = {entryTo("/roleManagement", "1,5")};
    const Case cases[] = {
        {"/roleManagement", "1", "9", {}, ""},
        {"/roleManagement", "2", "9", {}, "You need a permission of Administrator,"},
        {"/roleManagement", "5", "9", {category}, ""},
        {"/roleManagement", "5", "", {category}, "You need a permission of Administrator,"}, // not linked
        {"/roleManagement", "2", "9", {entryTo("/allVerifiedUsers", "2")}, "You need a permission of Administrator,"},
        {"/marksAuditLog", "2", "9", {}, ""},
        {"/marksAuditLog", "3", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/marksAuditLog", "", "", {}, "You need a permission of Administrator,Teacher,"},
        {"/EditUser", "7", "9", {entryTo("accessControlAdminPage", "7")}, ""},
        {"/assessments/list", "6", "9", {entryTo("/assessments", "6")}, ""},
        {"/assessments", "3", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/assessments", "3", "9", {entryTo("/assessments", "3")}, ""},
        {"/assessments/parent/5", "3", "9", {}, ""},
        // A parent's page without its learner falls back to the staff list: refused too.
        {"/assessments/parent/x", "3", "9", {}, "You need a permission of Administrator,Teacher,"},
        // The school's books: administrators, or a finance role the menu gives one of its hubs.
        {"/accounting_age_analysis", "4", "9", {}, "You need a permission of Administrator,"},
        {"/accounting_age_analysis", "2", "9", {}, "You need a permission of Administrator,"},
        {"/accounting_age_analysis", "6", "9", {entryTo("/accounting_dashboard", "6")}, ""},
        {"/fees_admin_payments", "6", "9", {entryTo("/fees_admin_dashboard", "6")}, ""},
        {"/fees_admin_payments", "3", "9", {}, "You need a permission of Administrator,"},
        {"/accounting_setup_wizard", "2", "9", {}, ""},
        // Every learner's record and the school's activities: staff.
        {"/LearnerManagementPage", "4", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/CreateActivity", "4", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/CreateActivity", "7", "9", {entryTo("/actEvents", "7")}, ""},
        // The events page under its second name: its ticket sales and new events stay staff's.
        {"/actEventsDebug", "4", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/actEventsDebug", "7", "9", {entryTo("/actEvents", "7")}, ""},
        {"/fees_statements", "3", "9", {}, ""}, // the parent's own
        {"/rollCallPage", "4", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/rollCallPage", "8", "9", {entryTo("/teacherClasses", "8")}, ""},
        {"/accessControlAdminPage", "4", "9", {}, "You need a permission of Administrator,"},
        {"/accessControlAdminPage", "11", "9", {entryTo("accessControlAdminPage", "11")}, ""}, // the gym's administrator
        // Several roles at the school: any of them that the page is meant for opens it.
        {"/rollCallPage", "4,2", "9", {}, ""},
        {"/roleManagement", "2,1", "9", {}, ""},
        {"/roleManagement", "3,2", "9", {}, "You need a permission of Administrator,"},
        // A parent's fee payments: the backend refuses them to a driver, who was told to try again.
        {"/fees_history", "9", "9", {}, "You need a permission of Administrator,Parent,"},
        {"/fees_history", "6", "9", {entryTo("/fees_history", "3")}, "You need a permission of Administrator,Parent,"},
        {"/fees_history", "3", "9", {}, ""},
        {"/fees_history", "1", "9", {}, ""},
        {"/fees_history", "9,3", "9", {}, ""}, // a driver who is a parent at the school
        {"/fees_history", "7", "9", {entryTo("/fees_history", "7")}, ""},
        // The parent's fees page, and the statements and payment it opens, alike.
        {"/fees_dashboard", "9", "9", {}, "You need a permission of Administrator,Parent,"},
        {"/fees_statements", "9", "9", {}, "You need a permission of Administrator,Parent,"},
        {"/fees_payment", "6", "9", {}, "You need a permission of Administrator,Parent,"},
        {"/fees_payment", "1", "9", {}, ""},
        {"/fees_payment", "7", "9", {entryTo("/fees_dashboard", "7")}, ""},
        {"/fees_statements", "7", "9", {entryTo("/fees_history", "7")}, "You need a permission of Administrator,Parent,"},
        // The parents panel's School Fees (the family's invoices, paid from there): a learner read
        // no invoice and nothing due there while the family owed.
        {"/ParentPaymentDashboard", "4", "9", {}, "You need a permission of Administrator,Parent,"},
        {"/ParentPaymentDashboard", "9", "9", {}, "You need a permission of Administrator,Parent,"},
        {"/ParentPaymentDashboard", "3", "9", {}, ""},
        {"/ParentPaymentDashboard", "1", "9", {}, ""},
        {"/ParentPaymentDashboard", "4,3", "9", {}, ""},
        {"/ParentPaymentDashboard", "7", "9", {entryTo("/ParentPaymentDashboard", "7")}, ""},
        // The form for notes to chosen learners, under either name: a learner or a parent had it
        // open, and the note they typed was refused.
        {"/addNotesPage", "4", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/AddNotesPageImproved", "3", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/addNotesPage", "2", "9", {}, ""},
        {"/AddNotesPageImproved", "1,3", "9", {}, ""},
        {"/addNotesPage", "6", "9", {entryTo("/teacherClasses", "6")}, ""}, // a coach's team
        {"/permissionSlipPage", "4", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/permissionSlipPage", "3", "9", {}, "You need a permission of Administrator,Teacher,"},
        {"/permissionSlipPage", "1", "9", {}, ""},
        {"/addNotesPage", "3,2", "9", {}, ""},
        {"/permissionSlipPage", "8", "9", {entryTo("/teacherClasses", "8")}, ""}, // a coach given the class pages
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.route) + " as " + c.roleId);
        ChannelsModel school;
        school.roleId = QString::fromLatin1(c.roleId);
        school.linkToUser = QString::fromLatin1(c.link);
        channels.selectedChannel.set(school);
        channels.menuList.set(c.menu);
        built = 0;
        (void)nav().toNamed(QString::fromLatin1(c.route));
        QWidget *p = nav().currentPage();
        if (!*c.refusal) {
            EXPECT_EQ(built, 1);
            EXPECT_NE(p->objectName(), "permissionNeededPage");
        } else {
            EXPECT_EQ(built, 0);
            EXPECT_EQ(p->objectName(), "permissionNeededPage");
            auto *text = p->findChild<QLabel *>("notAvailableText");
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text(), c.refusal);
            EXPECT_EQ(p->findChild<QLabel *>("notAvailableHeading")->text(), "Permission needed");
        }
        nav().back();
    }
    // Before the school's role catalogue is read, the roles are named by the ones every school has
    // (a parent's page named "Admin, Teacher").
    channels.gAllRoles.set({});
    channels.menuList.set({});
    for (const auto &[route, refusal] : {std::pair{"/fees_history", "You need a permission of Admin,Parent,"},
                                         std::pair{"/marksAuditLog", "You need a permission of Admin,Teacher,"},
                                         std::pair{"/roleManagement", "You need a permission of Admin,"}}) {
        ChannelsModel school;
        school.roleId = QStringLiteral("9");
        channels.selectedChannel.set(school);
        (void)nav().toNamed(QString::fromLatin1(route));
        auto *text = nav().currentPage()->findChild<QLabel *>("notAvailableText");
        ASSERT_TRUE(text) << route;
        EXPECT_EQ(text->text(), refusal);
        nav().back();
    }
}

// The "Permission needed" page names the page it stands in for by the name the school's menu gives
// it (inside a category too); a page the menu does not list is not named.
TEST_F(NavigatorTest, ThePermissionNeededPageNamesThePage) {
    started();
    auto &channels = Di::put<ChannelController>();
    page("/roleManagement");
    page("/marksAuditLog");
    MenuModel roles;
    roles.pageName = QStringLiteral("/roleManagement");
    roles.Naam = QStringLiteral("Roles Manage");
    roles.needRole = QStringLiteral("1");
    MenuModel category;
    category.Naam = QStringLiteral("Administration");
    category.displayMenu = {roles};
    const struct {
        const char *route;
        QList<MenuModel> menu;
        const char *name;
    } cases[] = {{"/roleManagement", {category}, "Roles Manage"}, {"/roleManagement", {roles}, "Roles Manage"},
                 {"/marksAuditLog", {category}, ""}, {"/roleManagement", {}, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        ChannelsModel school;
        school.roleId = QStringLiteral("4");
        school.linkToUser = QStringLiteral("9");
        channels.selectedChannel.set(school);
        channels.menuList.set(c.menu);
        (void)nav().toNamed(QString::fromLatin1(c.route));
        QWidget *p = nav().currentPage();
        ASSERT_EQ(p->objectName(), "permissionNeededPage");
        auto *name = p->findChild<QLabel *>("notAvailablePageName");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), c.name);
        EXPECT_EQ(name->isVisibleTo(p), *c.name != 0);
        EXPECT_EQ(p->accessibleName(), c.name);
        nav().back();
    }
}

// A builder opening another page in place of its own (a parent's assessments given a learner id
// out of range open the staff's list) is held to that page's rule.
TEST_F(NavigatorTest, APageABuilderOpensInPlaceOfItsOwnKeepsItsRule) {
    started();
    auto &channels = Di::put<ChannelController>();
    page("/assessments/list");
    for (const auto &[roleId, opens] : {std::pair{"3", false}, std::pair{"2", true}}) {
        for (const char *route : {"/assessments/parent/-5", "/assessments/parent/99999999999"}) {
            SCOPED_TRACE(std::string(route) + " as " + roleId);
            ChannelsModel school;
            school.roleId = QString::fromLatin1(roleId);
            school.linkToUser = QStringLiteral("9");
            channels.selectedChannel.set(school);
            (void)nav().toNamed(QString::fromLatin1(route));
            QWidget *p = nav().currentPage();
            EXPECT_EQ(p->objectName() == "permissionNeededPage", !opens);
            EXPECT_EQ(keyOf(p), "/assessments/list");
            nav().back();
        }
    }
}

// A route meant for a role, with a binding of its own: for a user without the right the binding
// never runs (its controllers would start loading for him); for one with it, it runs before the page.
TEST_F(NavigatorTest, ARefusedRouteRunsNoBinding) {
    started();
    auto &channels = Di::put<ChannelController>();
    std::vector<RouteEntry> entries = appPages().entries();
    for (RouteEntry &e : entries)
        if (e.name == "/roleManagement")
            e.binding = QStringLiteral("RoleManagementTestBinding");
    const RouteTable table(entries);
    struct Restore {
        ~Restore() { installAppRoutes(); }
    } restore;
    nav().setRoutes(&table, [](const RouteCtx &c) { return PageRegistry::build(c); }, &permissionNeededPage);
    int runs = 0;
    bool boundInBuilder = false;
    RouteBindings::add(QStringLiteral("RoleManagementTestBinding"), [&] {
        ++runs;
        Di::lazyPut<BoundCtrl>();
    });
    page("/roleManagement", [&](const RouteCtx &) { boundInBuilder = Di::tryFind<BoundCtrl>() != nullptr; });
    for (const auto &[roleId, opens] : {std::pair{"2", false}, std::pair{"1", true}}) {
        SCOPED_TRACE(roleId);
        ChannelsModel school;
        school.roleId = QString::fromLatin1(roleId);
        school.linkToUser = QStringLiteral("9");
        channels.selectedChannel.set(school);
        runs = 0;
        boundInBuilder = false;
        (void)nav().toNamed("/roleManagement");
        EXPECT_EQ(runs, opens ? 1 : 0);
        EXPECT_EQ(boundInBuilder, opens);
        EXPECT_EQ(Di::isRegistered<BoundCtrl>(), opens);
        EXPECT_EQ(nav().currentPage()->objectName() == "permissionNeededPage", !opens);
        nav().back();
    }
}

// A page opened for the role held then is asked about again when the school or the role changes
// under it, however that came about (a role chosen in the drawer, another school entered): one the
// user may no longer open gives way to "Permission needed" at once when on top, when Back shows it
// again when below, and once the dialog over it has closed; a page pushed from it without a name
// closes with it, one pushed from an open page stays.
TEST_F(NavigatorTest, APageMeantForARoleGoesWhenTheSchoolOrRoleChangesUnderIt) {
    started();
    auto &channels = Di::put<ChannelController>();
    const auto select = [&](const char *sid, const char *roleId) {
        ChannelsModel school;
        school.ChannelID = QString::fromLatin1(sid);
        school.roleId = QString::fromLatin1(roleId);
        school.linkToUser = QStringLiteral("9");
        channels.selectedChannel.set(school);
    };
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    int built = 0;
    page("/roleManagement", [&](const RouteCtx &) { ++built; });
    page("/myProfile");
    enum class Where { Top, Below, UnderDialog, UnderUnnamed, UnderOpenPagesUnnamed };
    struct Case {
        const char *sid, *roleId;
        Where where;
        bool stays;
    };
    const Case cases[] = {
        {"501", "3", Where::Top, false},    // the same school as a parent
        {"502", "1", Where::Top, true},     // another school, administrator there too
        {"502", "4", Where::Top, false},    // another school, a learner there
        {"501", "2,1", Where::Top, true},   // a role that holds administrator
        {"501", "3", Where::Below, false},
        {"501", "3", Where::UnderDialog, false},
        {"501", "3", Where::UnderUnnamed, false},
        {"502", "1", Where::UnderUnnamed, true},
        {"501", "3", Where::UnderOpenPagesUnnamed, false},
    };
    const auto pushUnnamed = [] {
        (void)nav().push([] {
            auto *w = new QLabel("capture");
            w->setObjectName("capture");
            return w;
        });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sid) + " as " + c.roleId + " " + std::to_string(int(c.where)));
        select("501", "1");
        (void)nav().offAllNamed("/SplashScreen");
        (void)nav().toNamed("/roleManagement", Json{{"from", "menu"}});
        QPointer<QWidget> opened = nav().currentPage();
        ASSERT_EQ(keyOf(opened), "/roleManagement");
        if (c.where == Where::Below || c.where == Where::UnderOpenPagesUnnamed)
            (void)nav().toNamed("/myProfile");
        if (c.where == Where::UnderUnnamed || c.where == Where::UnderOpenPagesUnnamed)
            pushUnnamed();
        QPointer<QWidget> dialog = new QLabel("dialog");
        if (c.where == Where::UnderDialog)
            (void)nav().showDialog(dialog);
        built = 0;
        select(c.sid, c.roleId);
        settle();
        if (c.where == Where::Below) {
            EXPECT_EQ(keyOf(nav().currentPage()), "/myProfile") << "the page on top is not one of a role";
            nav().back();
            settle();
        }
        if (c.where == Where::UnderUnnamed) {
            EXPECT_EQ(nav().currentRoute() == "/capture", c.stays);
            if (c.stays) {
                nav().back();
                settle();
            }
        }
        if (c.where == Where::UnderOpenPagesUnnamed) {
            EXPECT_EQ(nav().currentRoute(), "/capture") << "pushed from a page anyone may open";
            nav().back();
            settle();
            EXPECT_EQ(nav().currentRoute(), "/myProfile");
            nav().back();
            settle();
        }
        if (c.where == Where::UnderDialog) {
            EXPECT_EQ(nav().currentPage(), opened.data()) << "nothing is replaced under the dialog";
            EXPECT_EQ(nav().topWidget(), dialog.data());
            nav().back();
            settle();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(nav().currentRoute(), "/roleManagement");
        EXPECT_EQ(opened.isNull(), !c.stays);
        EXPECT_EQ(nav().currentPage()->objectName() == "permissionNeededPage", !c.stays);
        EXPECT_EQ(built, 0) << "a refused page is not built again";
        if (!c.stays) {
            EXPECT_EQ(nav().currentCtx()->argString("from"), "menu");
            nav().back();
            EXPECT_EQ(nav().currentRoute(), "/SplashScreen");
        }
        if (dialog && c.where != Where::UnderDialog)
            delete dialog;
    }
}

TEST_F(NavigatorTest, BackFromClosesOnlyWhileItsEntryIsOnTop) {
    started();
    page("/edit-user");
    page("/reports");
    std::optional<QVariant> editResult;
    auto opener = [&]() -> QCoro::Task<> {
        const QString name = QStringLiteral("/edit-user");
        editResult = co_await nav().toNamed(name);
    };
    auto t = opener();
    QPointer<QWidget> edit = nav().currentPage();
    ASSERT_TRUE(edit);
    auto *inner = new QLabel("field", edit);
    auto *dialog = new QWidget;
    auto *button = new QPushButton("OK", dialog);
    (void)nav().showDialog(dialog);

    // A save ending under a dialog leaves both; the dialog closes from a widget inside it.
    EXPECT_FALSE(nav().backFrom(inner));
    EXPECT_EQ(nav().depth(), 3);
    EXPECT_TRUE(nav().backFrom(button));
    EXPECT_EQ(nav().depth(), 2);

    // A page opened over it is not closed by the page below.
    (void)nav().toNamed("/reports");
    EXPECT_FALSE(nav().backFrom(edit));
    EXPECT_EQ(nav().currentRoute(), "/reports");
    nav().back();

    EXPECT_TRUE(nav().backFrom(inner, QVariant(7)));
    EXPECT_EQ(nav().currentRoute(), "/SplashScreen");
    EXPECT_TRUE(testutil::waitUntil([&] { return editResult.has_value(); }));
    EXPECT_EQ(editResult->toInt(), 7);
    // The last page stays, and a gone or null widget closes nothing.
    EXPECT_FALSE(nav().backFrom(nav().currentPage()));
    EXPECT_FALSE(nav().backFrom(nullptr));
    EXPECT_EQ(nav().depth(), 1);
}

TEST_F(NavigatorTest, CloseWhenOnTopWaitsForWhatCoversTheEntry) {
    started();
    page("/reports");
    std::optional<QVariant> progressResult;
    auto *progress = new QLabel("working");
    auto shown = [&]() -> QCoro::Task<> { progressResult = co_await nav().showDialog(progress); };
    auto t = shown();
    auto *cover = new QLabel("cover");
    (void)nav().showDialog(cover);
    (void)nav().toNamed("/reports");

    nav().closeWhenOnTop(progress, QVariant(3));
    EXPECT_EQ(nav().depth(), 4); // nothing of anyone else's closes
    nav().back();                // the page over it
    EXPECT_EQ(nav().topWidget(), cover);
    nav().back(); // the cover: now the progress closes too, with its result
    EXPECT_EQ(nav().depth(), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return progressResult.has_value(); }));
    EXPECT_EQ(progressResult->toInt(), 3);

    // On top already it closes at once; an entry gone meanwhile leaves nothing behind.
    auto *again = new QLabel("again");
    (void)nav().showDialog(again);
    nav().closeWhenOnTop(again);
    EXPECT_EQ(nav().depth(), 1);
    nav().closeWhenOnTop(again);
    nav().closeWhenOnTop(nullptr);
    EXPECT_EQ(nav().depth(), 1);
}

TEST_F(NavigatorTest, WhenOnTopRunsOnceItsEntryIsUncovered) {
    started();
    page("/reports");
    page("/edit-user");
    (void)nav().toNamed("/edit-user");
    QPointer<QWidget> edit = nav().currentPage();
    ASSERT_TRUE(edit);
    QStringList ran;
    nav().whenOnTop(edit, [&] { ran << "now"; });
    EXPECT_EQ(ran, QStringList{"now"});

    // Covered by a dialog, then by a page over that: each waits until the page is on top again,
    // and they run in the order they were asked for.
    (void)nav().showDialog(new QLabel("cover"));
    nav().whenOnTop(edit, [&] { ran << "first"; });
    nav().whenOnTop(edit, [&] { ran << "second"; });
    (void)nav().toNamed("/reports");
    nav().back();
    EXPECT_EQ(ran, QStringList{"now"}); // the dialog still covers it
    nav().back();
    EXPECT_EQ(ran, (QStringList{"now", "first", "second"}));

    // backUntil: the page it stops at is on top once it has stopped; a page it passes by never is.
    (void)nav().showDialog(new QLabel("cover again"));
    nav().whenOnTop(edit, [&] { ran << "stopped at"; });
    (void)nav().toNamed("/reports");
    (void)nav().toNamed("/reports", {}, false);
    nav().backUntil("/edit-user");
    EXPECT_EQ(ran.last(), "stopped at");
    (void)nav().showDialog(new QLabel("cover once more"));
    nav().whenOnTop(edit, [&] { ran << "passed by"; });
    (void)nav().toNamed("/reports");
    nav().backUntil("/SplashScreen");
    EXPECT_EQ(nav().currentRoute(), "/SplashScreen");
    EXPECT_EQ(ran.last(), "stopped at");

    // An entry that left the stack first runs nothing.
    (void)nav().toNamed("/edit-user");
    QPointer<QWidget> again = nav().currentPage();
    (void)nav().showDialog(new QLabel("over"));
    bool late = false;
    nav().whenOnTop(again, [&] { late = true; });
    (void)nav().offAllNamed("/reports");
    EXPECT_FALSE(late);
    EXPECT_EQ(nav().depth(), 1);
}
