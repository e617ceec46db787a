#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "host_window.h"

TEST(HostWindow, OpensTitledAtItsPlaceAndSize) {
    HostWindow window;
    EXPECT_EQ(window.windowTitle(), "Quorvale");
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 720));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindow, StaysHiddenUntilRevealedAndReportsItsFirstFrame) {
    HostWindow window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("module content", &window));
    QSignalSpy frames(&window, &HostWindow::firstFrameDrawn);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.hasDrawnFirstFrame());

    window.revealAfterFirstFrame();
    ASSERT_TRUE(frames.count() == 1 || frames.wait(5000));
    EXPECT_TRUE(window.hasDrawnFirstFrame());
    EXPECT_TRUE(window.isVisible());
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    window.revealAfterFirstFrame(); // a second call changes nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.count(), 1);
}

TEST(HostWindow, FollowsTheDesktopColorScheme) {
    HostWindow window;
    ThemeWatcher watcher;
    QObject::connect(&watcher, &ThemeWatcher::schemeChanged, &window, &HostWindow::applyColorScheme);
    EXPECT_EQ(window.appliedColorScheme(), ColorScheme::NoPreference);
    window.applyColorScheme(ColorScheme::Dark);
    EXPECT_EQ(window.appliedColorScheme(), ColorScheme::Dark);
    window.applyColorScheme(ColorScheme::Light);
    EXPECT_EQ(window.appliedColorScheme(), ColorScheme::Light);
}
