#include "backend_test.h"
#include "dark_stage.h"
#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include "core/settings.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_env.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/style/app_style.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

#include "core/async.h"
#include "test_util.h"
#include "ui/navigator.h"
#include "views/home/not_found_page.h"

namespace kit_a_page_frame_test {
struct FrameTest : BackendTest {
    void TearDown() override {
        KitEnv::busyFlag().set(false);
        BackendTest::TearDown();
    }
};
} // namespace kit_a_page_frame_test
using kit_a_page_frame_test::FrameTest;

TEST_F(FrameTest, EmptyTitleWithTabsShowsTabsOnly) {
    KTabController tc(2);
    CustomAppBar frame("", {.topTabs = QList<KTabEntry>{{"One", new QLabel("p1")}, KTabEntry::none(), {"Two", new QLabel("p2")}},
                            .topTabController = &tc});
    EXPECT_EQ(frame.titleRow(), nullptr);
    EXPECT_EQ(frame.leftButton(), nullptr);
    ASSERT_NE(frame.tabStrip(), nullptr);
    EXPECT_EQ(frame.tabStrip()->count(), 2); // the absent entry is skipped
    EXPECT_EQ(frame.tabPages()->count(), 2);
    tc.setIndex(1);
    EXPECT_EQ(frame.tabStrip()->currentIndex(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(frame.tabPages()->currentWidget())->text(), "p2");
}

// The left button is read by what it does. A page whose left action does not go back names it:
// the Whoops page's arrow, which opens the sign-in screen, was announced as "Back".
TEST_F(FrameTest, TheLeftButtonIsReadByWhatItDoes) {
    struct Case {
        const char *name;
        CustomAppBarOptions options;
        QString spoken;
    };
    const QList<Case> cases{
        {"plain back", {}, "Back"},
        {"own action going back", {.leftActionFunction = [] {}}, "Back"},
        {"own action named", {.leftActionFunction = [] {}, .leftActionName = "Go to sign-in"}, "Go to sign-in"},
        {"menu button", {.leftActionFunction = [] {}, .leftActionName = "Go to sign-in", .showOptionsMenu = true}, "Open menu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CustomAppBar frame("Page", c.options);
        ASSERT_NE(frame.leftButton(), nullptr);
        EXPECT_EQ(frame.leftButton()->accessibleName(), c.spoken);
    }
    NotFoundPage whoops;
    auto *left = whoops.findChild<QWidget *>(QStringLiteral("appBarLeftButton"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->accessibleName(), "Go to sign-in");
}

TEST_F(FrameTest, MenuButtonWinsOverLeftAction) {
    int ran = 0;
    CustomAppBar frame("Home", {.leftActionFunction = [&] { ++ran; }, .leftActionIcon = 0xe5cd, .showOptionsMenu = true});
    frame.resize(800, 600);
    frame.show();
    frame.pressLeftButton();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(frame.isDrawerOpen());
    EXPECT_TRUE(frame.tapDrawerEntry("Close"));
    EXPECT_FALSE(frame.isDrawerOpen());

    CustomAppBar own("Page", {.leftActionFunction = [&] { ++ran; }});
    own.pressLeftButton();
    EXPECT_EQ(ran, 1);
}

// Back on the only page of the stack (a page the stack was replaced with: the profile a parent
// must complete) did nothing, yet was a control like any other, said "Back" and reached by Tab.
// It is disabled there, also once a dialog over the page has closed, and works on a page with one
// below.
TEST_F(FrameTest, BackIsDisabledWhenThereIsNoPageToGoBackTo) {
    QWidget window;
    Navigator::setAnimationsEnabled(false);
    window.resize(800, 600);
    Navigator &nav = Navigator::instance();
    nav.setHost(&window);
    window.show();
    const auto page = [](const char *title) {
        return [title] {
            auto *w = new QWidget;
            w->setObjectName(QString::fromLatin1(title));
            auto *l = new QVBoxLayout(w);
            l->addWidget(new CustomAppBar(QString::fromLatin1(title)));
            return w;
        };
    };
    const auto back = [&] { return nav.currentPage()->findChild<CustomAppBar *>()->leftButton(); };
    fireAndForget(nav.push(page("root")), "root");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == "/root"; }));
    EXPECT_FALSE(back()->isEnabled());
    EXPECT_LT(back()->palette().color(QPalette::ButtonText).alpha(), 255); // and looks it

    auto dialog = nav.showDialog(new QLabel("over the page"));
    QCoreApplication::processEvents();
    nav.back();
    testutil::await(std::move(dialog));
    EXPECT_FALSE(back()->isEnabled());

    fireAndForget(nav.push(page("second")), "second");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == "/second"; }));
    EXPECT_TRUE(back()->isEnabled());
    QTest::mouseClick(back(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == "/root"; }));
    EXPECT_FALSE(back()->isEnabled());
}

TEST_F(FrameTest, BodyModes) {
    CustomAppBar list("T", {.topTabs = QList<KTabEntry>{}, .children = QList<QWidget *>{new QLabel("a")}});
    EXPECT_EQ(list.tabStrip(), nullptr);
    ASSERT_NE(list.scrollArea(), nullptr);
    EXPECT_NE(list.scrollArea()->widget()->findChild<QLabel *>(), nullptr);

    CustomAppBar bare("T", {.topTabs = QList<KTabEntry>{}});
    EXPECT_EQ(bare.scrollArea(), nullptr);
    EXPECT_EQ(bare.tabPages(), nullptr);
    KitEnv::busyFlag().set(true);
    EXPECT_TRUE(bare.busyBar()->isActive());
    KitEnv::busyFlag().set(false);
    EXPECT_FALSE(bare.busyBar()->isActive());
    EXPECT_EQ(bare.busyBar()->height(), 5); // keeps its height while invisible
}

// The floating button stands 16 px in from the frame's bottom right corner (above a bottom bar),
// whole, at any window size: a button of a fixed size (the round "+") was placed by its size
// hint instead, which is not its size, and stood partly outside the frame.
TEST_F(FrameTest, TheFloatingButtonStandsWholeInItsCorner) {
    struct Case {
        const char *name;
        std::function<QWidget *()> button;
        bool bottomBar;
    };
    const std::vector<Case> cases{
        {"a round + of a fixed size", [] {
             auto *b = new QPushButton("+");
             b->setFixedSize(48, 48);
             return b;
         }, false},
        {"a wide button of a fixed height", [] {
             auto *b = new QPushButton("Contact Support");
             b->setFixedHeight(56);
             return b;
         }, false},
        {"a button sized by its hint", [] { return new QPushButton("Export"); }, false},
        {"a round + above a bottom bar", [] {
             auto *b = new QPushButton("+");
             b->setFixedSize(48, 48);
             return b;
         }, true},
    };
    for (const Case &c : cases) {
        for (const QSize window : {QSize(800, 600), QSize(1920, 1080), QSize(360, 640)}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(window.width()) + "x" + std::to_string(window.height()));
            QWidget *fab = c.button();
            QWidget *bar = nullptr;
            if (c.bottomBar) {
                bar = new QLabel("bottom bar");
                bar->setFixedHeight(60);
            }
            CustomAppBar frame("Page", {.children = QList<QWidget *>{new QLabel("body")}, .bottomNavigationBar = bar, .floatingActionButton = fab});
            frame.resize(window);
            frame.show();
            QCoreApplication::processEvents();
            const int bottom = bar ? bar->height() : 0;
            const QPoint corner(window.width() - 16, window.height() - bottom - 16);
            EXPECT_EQ(fab->geometry().bottomRight() + QPoint(1, 1), corner);
            if (fab->minimumSize() == fab->maximumSize()) {
                EXPECT_EQ(fab->size(), fab->minimumSize());
            }
            EXPECT_TRUE(frame.rect().contains(fab->geometry()));
            EXPECT_TRUE(fab->isVisible());
        }
    }
}

TEST_F(FrameTest, NarrowAndWideThresholds) {
    CustomAppBar frame("T", {.children = QList<QWidget *>{}});
    struct Row { int width; int title; int margin; int column; };
    for (const Row r : {Row{599, 20, 8, 599}, Row{600, 24, 16, 600}, Row{1500, 24, 16, 1200}}) {
        frame.resize(r.width, 500);
        EXPECT_EQ(frame.titleFontSize(), r.title) << r.width;
        EXPECT_EQ(frame.bodySideMargin(), r.margin) << r.width;
        EXPECT_EQ(frame.pageColumnWidth(), r.column) << r.width;
    }
    CustomAppBar compact("T", {.compactMode = true});
    EXPECT_EQ(compact.preferredHeight(), 88);
    EXPECT_EQ(frame.preferredHeight(), 104);
}

TEST_F(FrameTest, DrawerEntriesFollowAccountAndSchool) {
    auto &h = PageFrameEnv::hooks();
    h.userEmail = [] { return QStringLiteral("dev@school.test"); };
    h.orgType = [] { return QStringLiteral("school"); };
    Settings::setOverride("developer_accounts", "");
    EXPECT_EQ(CustomAppBar("T").drawerEntryTexts(), (QStringList{"Close", "Log Out"}));

    // An address is the same in any case; another address is not.
    Settings::setOverride("developer_accounts", "other@school.test, DEV@School.Test");
    EXPECT_TRUE(CustomAppBar("T").drawerEntryTexts().contains("Developer Panel"));
    Settings::setOverride("developer_accounts", "other@school.test, dev2@school.test");
    EXPECT_FALSE(CustomAppBar("T").drawerEntryTexts().contains("Developer Panel"));
    Settings::setOverride("developer_accounts", "other@school.test,dev@school.test");
    h.orgType = [] { return QStringLiteral("training_provider"); };
    EXPECT_EQ(CustomAppBar("T").drawerEntryTexts(),
              (QStringList{"My Courses", "Close", "Developer Panel", "Log Out"}));

    int loggedOut = 0;
    h.logOutUser = [&] { ++loggedOut; };
    CustomAppBar frame("T");
    frame.tapDrawerEntry("Log Out");
    EXPECT_EQ(loggedOut, 1);
}

// The drawer's own entries stand as a list's rows do: their words at the start of the row, the
// icon at its end (the words stood in the middle of the 400-px drawer). The developer entry's
// second line is there too.
TEST_F(FrameTest, DrawerEntriesBeginAtTheStartOfTheirRow) {
    auto &h = PageFrameEnv::hooks();
    h.userEmail = [] { return QStringLiteral("dev@school.test"); };
    h.orgType = [] { return QStringLiteral("training_provider"); };
    Settings::setOverride("developer_accounts", "dev@school.test");
    CustomAppBar frame("T");
    frame.resize(800, 600);
    frame.show();
    frame.openDrawer();
    QCoreApplication::processEvents();
    const QList<QToolButton *> entries = frame.drawer()->findChildren<QToolButton *>(QStringLiteral("drawerEntry"));
    ASSERT_EQ(entries.size(), 4);
    for (QToolButton *b : entries) {
        SCOPED_TRACE(b->text().toStdString());
        const QImage shot = b->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // The first column, from the left, holding a dark pixel of the words.
        int first = -1;
        for (int x = 0; x < shot.width() && first < 0; ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (const QColor c = shot.pixelColor(x, y); c.alpha() > 200 && c.lightness() < 100) {
                    first = x;
                    break;
                }
        ASSERT_GE(first, 0);
        EXPECT_LT(first / dpr, 40);
        EXPECT_GE(first / dpr, 8);
    }
    // Two lines: the second (grey) below the first.
    QToolButton *dev = nullptr;
    for (QToolButton *b : entries)
        if (b->text().startsWith("Developer Panel"))
            dev = b;
    ASSERT_TRUE(dev);
    EXPECT_GE(dev->height(), 60);
}

TEST_F(FrameTest, FixedBlockShowsFirstEntryOnlyAndVersion) {
    auto *first = new QLabel("legend");
    auto *second = new QLabel("ignored");
    CustomAppBar frame("T", {.version = "1.9.62 (434)", .childrenFixed = {{first}, {second}}});
    ASSERT_NE(frame.fixedBlock(), nullptr);
    EXPECT_EQ(first->parentWidget(), frame.fixedBlock());
    EXPECT_NE(second->parentWidget(), frame.fixedBlock());
    delete second;
    EXPECT_EQ(frame.versionLabel()->text(), "Version: 1.9.62 (434)");
}

// A long title is cut with an ellipsis in its cell: the page still fits an 800-wide window with its
// menu on screen, and the title is still read (and shown as a tool tip) whole.
TEST_F(FrameTest, ALongTitleIsCutToItsCellAndThePageStillFits) {
    const QString title = "Learner Management for Grade 12 Mathematics Higher Grade Paper Two Moderation, Thandiwe Mokoena";
    QWidget window;
    window.resize(800, 600);
    auto *frame = new CustomAppBar(title, {.showOptionsMenu = true}, &window);
    frame->resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(frame->minimumSizeHint().width(), 800);
    auto *label = frame->findChild<QLabel *>("appBarTitle");
    ASSERT_TRUE(label && frame->rightCell());
    const QRect titleBox(label->mapTo(frame, QPoint()), label->size());
    const QRect rightBox(frame->rightCell()->mapTo(frame, QPoint()), frame->rightCell()->size());
    EXPECT_LE(rightBox.right(), 800);
    EXPECT_LE(titleBox.right(), rightBox.left());
    EXPECT_EQ(label->text(), title);
    EXPECT_EQ(label->toolTip(), title);

    CustomAppBar shortTitle("Home", {.showOptionsMenu = true});
    shortTitle.resize(800, 600);
    shortTitle.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shortTitle.findChild<QLabel *>("appBarTitle")->toolTip().isEmpty()) << "a title shown whole has no tool tip";
}

// The plain top bar cuts a long title the same way: an assessment's title from the backend, with the
// bar's back arrow and Refresh, still fits an 800-wide window and leaves Refresh on screen.
TEST_F(FrameTest, APlainBarsLongTitleIsCutAndItsActionsStayOnScreen) {
    const QString title = "Grade 11 Mathematics Paper Two: Probability, Statistics and Financial Maths (Term 3 Final)";
    QWidget window;
    window.resize(800, 600);
    auto *refresh = new QToolButton;
    refresh->setText("Refresh");
    auto *bar = new PlainAppBar(title, true, {refresh}, &window);
    bar->resize(800, 56);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(bar->minimumSizeHint().width(), 800);
    const QRect titleBox(bar->titleLabel()->mapTo(bar, QPoint()), bar->titleLabel()->size());
    const QRect actionBox(refresh->mapTo(bar, QPoint()), refresh->size());
    EXPECT_LE(actionBox.right(), 800);
    EXPECT_LE(titleBox.right(), actionBox.left());
    EXPECT_EQ(bar->titleLabel()->text(), title);
    EXPECT_EQ(bar->titleLabel()->toolTip(), title);
    bar->titleLabel()->setText("Learners"); // a title set later, shown whole: no tool tip
    bar->repaint();
    EXPECT_TRUE(bar->titleLabel()->toolTip().isEmpty());
}

namespace kit_a_page_frame_test {
// The contrast of the brightest pixel in `r` (a label's strokes) against the pixel just inside
// its top-left corner (the header behind it).
double labelContrast(const QImage &shot, const QRect &r) {
    QColor brightest = shot.pixelColor(r.topLeft() + QPoint(1, 1));
    const QColor behind = brightest;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (const QColor c = shot.pixelColor(x, y); c.lightnessF() > brightest.lightnessF())
                brightest = c;
    return KitColors::contrastRatio(brightest, behind);
}
} // namespace kit_a_page_frame_test

// Every tab label, chosen or not, reads on the header wherever it stands, and so does white
// text anywhere on the header, in a small window and a large one.
TEST_F(FrameTest, EveryTabLabelAndTheHeaderReadAsWhiteText) {
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        KTabController tc(6);
        QList<KTabEntry> tabs;
        for (const char *t : {"Home", "Teachers Panel", "Polls", "Menu", "Contact us", "Settings"})
            tabs.append({QString::fromLatin1(t), new QLabel("page")});
        CustomAppBar frame("Sample High School", {.topTabs = tabs, .topTabController = &tc, .compactMode = true});
        frame.resize(size);
        frame.show();
        QCoreApplication::processEvents();
        const QImage shot = frame.grab().toImage();
        QTabBar *strip = frame.tabStrip();
        ASSERT_NE(strip, nullptr);
        for (int i = 0; i < strip->count(); ++i) {
            const QRect r(strip->mapTo(&frame, strip->tabRect(i).topLeft()), strip->tabRect(i).size());
            EXPECT_GE(kit_a_page_frame_test::labelContrast(shot, r.adjusted(0, 0, 0, -3)), 4.5)
                << strip->tabText(i).toStdString() << " at " << size.width();
            // Six short labels fit the window: none is cut or scrolled out of view.
            EXPECT_TRUE(strip->rect().contains(strip->tabRect(i))) << strip->tabText(i).toStdString() << " at " << size.width();
        }
        // The header just above the strip, from one side to the other (a wide window centres it).
        const QPoint at = strip->mapTo(&frame, QPoint(0, 0));
        const int y = at.y() - 2;
        for (int x = at.x() + 10; x < at.x() + strip->width() - 20; x += 40)
            EXPECT_GE(KitColors::contrastRatio(Qt::white, shot.pixelColor(x, y)), 4.5) << "x " << x << " at " << size.width();
    }
}

// In dark mode the open drawer's header keeps the app's blue-to-green with its white names, as
// the page header does, and the shade over the page behind it darkens the dark page: inverted
// with the page, the header was orange lettered in black and the shade white.
TEST_F(FrameTest, TheOpenDrawerReadsInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    QWidget window;
    auto *frame = new CustomAppBar("Sample High School", {.children = QList<QWidget *>{new QLabel("page")}});
    auto *overlay = new DarkModeOverlay(frame, &window, &window);
    auto *lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(overlay);
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    const QPoint pageAt = frame->mapTo(&window, QPoint(frame->width() - 20, frame->height() - 4)); // beside the drawer
    const QColor lightPage = window.grab().toImage().pixelColor(pageAt);
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(overlay->inverting());
    const QColor darkPage = window.grab().toImage().pixelColor(pageAt);
    frame->openDrawer();
    ASSERT_TRUE(testutil::waitUntil([&] { return frame->isDrawerOpen() && frame->drawer()->isVisible(); }));
    testutil::drainEvents();
    QWidget *header = frame->drawer()->findChild<QWidget *>("drawerHeaderBlock");
    ASSERT_TRUE(header);
    const QImage open = window.grab().toImage();
    const QColor headerColour = open.pixelColor(header->mapTo(&window, QPoint(6, 3)));
    EXPECT_GE(KitColors::contrastRatio(Qt::white, headerColour), 4.5) << headerColour.name().toStdString();
    EXPECT_LT(headerColour.red(), 128) << headerColour.name().toStdString(); // blue, not orange
    const QColor shaded = open.pixelColor(pageAt);
    EXPECT_LE(shaded.lightness(), darkPage.lightness()) << shaded.name().toStdString() << " over " << darkPage.name().toStdString()
                                                        << " (light " << lightPage.name().toStdString() << ")";
    frame->closeDrawer();
    theme.themeMode.set(ThemeController::Mode::Light);
}

// Dark mode inverts the page under the frame; the header keeps its true colours (the app's blue,
// the white title), as it was drawn orange and lettered in black with the page.
TEST_F(FrameTest, TheHeaderKeepsItsTrueColoursInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    QWidget window;
    auto *frame = new CustomAppBar("Sample High School", {.children = QList<QWidget *>{new QLabel("page")}});
    auto *overlay = new DarkModeOverlay(frame, &window, &window);
    auto *lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(overlay);
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    // The header near its top-left corner (the gradient's blue end) and the page below the body's list.
    const auto pixels = [&] {
        const QImage shot = window.grab().toImage();
        const QPoint header = frame->headerBlock()->mapTo(&window, QPoint(6, 3));
        const QPoint page = frame->mapTo(&window, QPoint(frame->width() / 2, frame->height() - 4));
        return std::pair{shot.pixelColor(header * shot.devicePixelRatio()), shot.pixelColor(page * shot.devicePixelRatio())};
    };
    const auto [lightHeader, lightPage] = pixels();
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(overlay->inverting());
    const auto [darkHeader, darkPage] = pixels();
    EXPECT_EQ(darkHeader.name().toStdString(), lightHeader.name().toStdString());
    EXPECT_GE(KitColors::contrastRatio(Qt::white, darkHeader), 4.5); // the white title reads on it
    const QColor inverted(255 - lightPage.red(), 255 - lightPage.green(), 255 - lightPage.blue());
    EXPECT_EQ(darkPage.name().toStdString(), inverted.name().toStdString()); // the page itself turns dark
    theme.themeMode.set(ThemeController::Mode::Light);
}

// The plain top bar (marks, report cards, the audit log) kept the page frame's inversion: in dark
// mode its blue turned orange and its white title and back arrow black. It keeps its blue and white
// now, as the page frame's header does, while the page under it turns dark.
TEST_F(FrameTest, ThePlainBarKeepsItsTrueColoursInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    auto *bar = new PlainAppBar(QStringLiteral("Marks"), true);
    stage.column->addWidget(bar);
    stage.show(QSize(800, 600));
    const auto fill = [&](const QImage &shot) { return shot.pixelColor(bar->mapTo(&stage.window, QPoint(bar->width() - 3, 3)) * shot.devicePixelRatio()); };
    const auto brightestOfTitle = [&](const QImage &shot) {
        int brightest = 0;
        const QRect title(bar->mapTo(&stage.window, QPoint(bar->width() / 2 - 30, 16)), QSize(60, 24));
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                brightest = std::max(brightest, qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())));
        return brightest;
    };
    const QImage light = stage.window.grab().toImage();
    EXPECT_EQ(fill(light).name().toStdString(), KitColors::primary.name().toStdString());
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    const QImage dark = stage.window.grab().toImage();
    EXPECT_EQ(fill(dark).name().toStdString(), KitColors::primary.name().toStdString());
    EXPECT_GT(brightestOfTitle(dark), 240); // its white title
    EXPECT_EQ(stage.pageColour(dark).name().toStdString(), "#000000"); // the page turns dark
    theme.themeMode.set(ThemeController::Mode::Light);
}
