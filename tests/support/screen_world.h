#pragma once
// A screen test's world on top of an area's test world: a host for the real navigator (shown by
// `showAppOn(host, ...)` in the fixture's set-up) and the helpers that open a page, find the open
// dialog and press its buttons, and wait for a toast.
#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "core/async.h"
#include "answers_util.h"
#include "test_util.h"
#include "ui/navigator.h"

template <class World>
class ScreenWorld : public World {
protected:
    void TearDown() override {
        Navigator::instance().resetForTests();
        World::TearDown();
    }
    // Opens the route as the only page and waits for a page of type P. When none comes the test
    // ends there, naming the route shown instead (testutil::WaitFailed): never a null page.
    template <class P>
    P *openRoute(const QString &route) {
        fireAndForget(Navigator::instance().offAllNamed(route), "open");
        if (!testutil::waitUntil([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }))
            throw testutil::WaitFailed("no page of " + route.toStdString() + " came (shown: " +
                                       Navigator::instance().currentRoute().toStdString() + ")");
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    // Pushes the page `make` builds and waits for it (the test ends when it does not come).
    template <class P, class Make>
    P *push(Make make) {
        fireAndForget(Navigator::instance().push(make), "push");
        testutil::waitOrEnd([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }, "the pushed page");
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    // The open dialog once one is open; null when none opens.
    QWidget *overlay() {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return nullptr;
        return Navigator::instance().topWidget();
    }
    // Presses a button of the open dialog by its object name.
    bool press(const QString &name) {
        QWidget *o = overlay();
        if (!o)
            return false;
        auto *b = o->findChild<QAbstractButton *>(name);
        if (!b)
            return false;
        b->click();
        return true;
    }
    // Whether a toast "title: message" of this text shows within the time.
    bool toasted(const QString &text, int timeoutMs = testutil::scaledWaitMs(5000)) {
        return testutil::waitUntil([&] { return this->toastTexts().contains(text); }, timeoutMs);
    }
    // Serves events until the page has taken in all it was sent: every answer in (or given up),
    // then the window idle, deferred deletions included.
    void settle() { EXPECT_TRUE(testutil::settle()); }

    QWidget host;
};
