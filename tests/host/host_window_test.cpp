/*
 * Checks the top-level window and the frame helper attached to it. The window tests start with the
 * pure placement functions, fed tables of screen areas, then follow a real window from hidden,
 * through the reveal call, to the signal for its first drawn frame. The frame tests apply colour
 * schemes directly and read back the remembered scheme or, where xcb headers exist and the
 * platform is X11, the property held by the X server.
 */
#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "host_window.h"
#include "slow_build.h"
#include "window_frame.h"

TEST(HostWindow, OpensTitledAtItsPlaceAndSize) {
    HostWindow window;
    EXPECT_EQ(window.windowTitle(), "Quorvale");
    EXPECT_EQ(window.geometry(), HostWindow::initialGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
    // At (10, 10), 1280 by 720 when the screen holds it; otherwise moved and shrunk onto the screen.
    const struct {
        // Each axis is fitted on its own. On 1366 by 700 the width has room, so x stays 10 and the
        // width 1280, while the height does not, so y becomes 0 and the height 700. 1290 by 730 is
        // the exact fit: 10 + 1280 and 10 + 720. An empty area gives the unshrunk default.
        QRect available, expected;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), QRect(10, 10, 1280, 720)},
        {QRect(0, 0, 1290, 730), QRect(10, 10, 1280, 720)},
        {QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
        {QRect(0, 0, 1366, 700), QRect(10, 0, 1280, 700)},
        {QRect(0, 32, 1920, 1048), QRect(10, 32, 1280, 720)},
        {QRect(1920, 0, 1024, 768), QRect(1920, 10, 1024, 720)},
        {QRect(), QRect(10, 10, 1280, 720)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HostWindow::initialGeometry(c.available), c.expected) << c.available.x() << "," << c.available.y() << " "
                                                                          << c.available.width() << "x" << c.available.height();
    // It shrinks no further than 800 by 600, the least every page is laid out for (or a smaller screen's whole area).
    EXPECT_EQ(window.minimumSize(), HostWindow::minimumFor(QGuiApplication::primaryScreen()->availableGeometry()));
    const struct {
        QRect available;
        // Width and height are capped separately: 800 by 568 keeps the full 800 and lowers only
        // the height.
        QSize least;
    } smallest[] = {
        {QRect(0, 0, 1920, 1080), QSize(800, 600)},
        {QRect(0, 32, 800, 568), QSize(800, 568)},
        {QRect(0, 0, 640, 480), QSize(640, 480)},
        {QRect(), QSize(800, 600)},
    };
    for (const auto &c : smallest)
        EXPECT_EQ(HostWindow::minimumFor(c.available), c.least) << c.available.width() << "x" << c.available.height();
    EXPECT_FALSE(window.isVisible());
    // Assistive technology reads it as the program's frame.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&window);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Window);
    EXPECT_EQ(a->text(QAccessible::Name), "Quorvale");
}

TEST(HostWindow, StaysHiddenUntilRevealedAndReportsItsFirstFrame) {
    HostWindow window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("module content", &window));
    QSignalSpy frames(&window, &HostWindow::firstFrameDrawn);
    // Lets queued events run first, so a show posted by the constructor would be caught here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.hasDrawnFirstFrame());

    window.revealAfterFirstFrame();
    // The count is tested first because wait() only notices a new emission and would time out if
    // the signal had already come during the reveal.
    ASSERT_TRUE(frames.count() == 1 || frames.wait(testutil::scaledWaitMs(5000)));
    EXPECT_TRUE(window.hasDrawnFirstFrame());
    EXPECT_TRUE(window.isVisible());
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(HostWindow::appIcon().pixmap(64, 64).isNull());
    window.revealAfterFirstFrame(); // a second call changes nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.count(), 1);
}

TEST(WindowFrame, FollowsTheDesktopColorScheme) {
    HostWindow window;
    WindowFrame frame(&window);
    ThemeWatcher watcher;
    // The lambda holds frame by reference; watcher is declared after frame and so destroyed before
    // it, which ends the connection in time.
    QObject::connect(&watcher, &ThemeWatcher::schemeChanged, &window, [&frame](ColorScheme s) { frame.applyColorScheme(s); });
    EXPECT_EQ(frame.appliedColorScheme(), ColorScheme::NoPreference);
    frame.applyColorScheme(ColorScheme::Dark);
    EXPECT_EQ(frame.appliedColorScheme(), ColorScheme::Dark);
    frame.applyColorScheme(ColorScheme::Light);
    EXPECT_EQ(frame.appliedColorScheme(), ColorScheme::Light);
}

#if __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace host_window_test {
// The window's _GTK_THEME_VARIANT property as X11 holds it ("" when absent).
QByteArray frameVariant(HostWindow &window) {
    // Null on any platform but X11, so callers check the platform name first. The connection
    // belongs to Qt and is not closed here.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const char *name = "_GTK_THEME_VARIANT";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    xcb_get_property_reply_t *prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window.winId()), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    // Copies the bytes while prop is alive, since the value pointer points into that reply. An
    // absent property has length 0 and gives "".
    QByteArray value(static_cast<const char *>(xcb_get_property_value(prop)), xcb_get_property_value_length(prop));
    free(prop);
    free(atom);
    return value;
}
} // namespace host_window_test

// Runs only on X11 (for example: QT_QPA_PLATFORM=xcb xvfb-run -a tests/test_host).
TEST(WindowFrame, SetsTheFrameVariantOnX11) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11";
    HostWindow window;
    WindowFrame frame(&window);
    window.revealAfterFirstFrame();
    frame.applyColorScheme(ColorScheme::Dark);
    EXPECT_EQ(host_window_test::frameVariant(window), "dark");
    frame.applyColorScheme(ColorScheme::Light);
    EXPECT_EQ(host_window_test::frameVariant(window), "light");
    // Comes after "light" so that an empty result proves the earlier value was cleared, not that
    // none was ever set.
    frame.applyColorScheme(ColorScheme::NoPreference);
    EXPECT_EQ(host_window_test::frameVariant(window), "");
}
#endif
