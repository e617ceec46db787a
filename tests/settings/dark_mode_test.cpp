#include <QElapsedTimer>
#include <algorithm>
#include <limits>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/settings/theme_controller.h"
#include "core/async.h"
#include "settings_fixture.h"
#include "turn_watch.h"
#include "views/settings/language_selection_page.h"
#include "widgets/qr/k_qr_code.h"
#include "widgets/safe_image.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/style/app_style.h"

namespace dark_mode_test_detail {
QLabel *swatch(const QColor &c, QWidget *parent = nullptr) {
    auto *l = new QLabel(parent);
    l->setFixedSize(40, 40);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c);
    l->setPalette(p);
    return l;
}
QColor centre(const QImage &image, const QWidget *w, const QWidget *root) {
    const QPoint at = w->mapTo(root, w->rect().center());
    return image.pixelColor(at * image.devicePixelRatio());
}
} // namespace dark_mode_test_detail

class DarkModeTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        theme = &Di::putPermanent<ThemeController>();
        using namespace dark_mode_test_detail;
        window.resize(300, 200);
        auto *content = new QWidget();
        auto *col = new QVBoxLayout(content);
        plain = swatch(QColor(200, 30, 60));
        col->addWidget(plain);
        picture = swatch(QColor(20, 90, 200));
        outerBypass = new DarkModeBypass(picture);
        col->addWidget(outerBypass);
        nested = swatch(QColor(250, 200, 0));
        auto *innerBypass = new DarkModeBypass(nested);
        auto *holder = new QWidget();
        (new QVBoxLayout(holder))->addWidget(innerBypass);
        col->addWidget(new DarkModeBypass(holder));
        overlay = new DarkModeOverlay(content, &window, &window);
        (new QVBoxLayout(&window))->addWidget(overlay);
        window.show();
    }
    QImage shot() { return window.grab().toImage(); }

    ThemeController *theme = nullptr;
    QWidget window;
    DarkModeOverlay *overlay = nullptr;
    DarkModeBypass *outerBypass = nullptr;
    QLabel *plain = nullptr, *picture = nullptr, *nested = nullptr;
};

TEST_F(DarkModeTest, InvertsEverythingButBypassedPictures) {
    using dark_mode_test_detail::centre;
    QImage light = shot();
    EXPECT_EQ(centre(light, plain, &window), QColor(200, 30, 60));
    EXPECT_FALSE(overlay->inverting());
    EXPECT_FALSE(outerBypass->active()); // in light mode a bypass adds no filter

    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    EXPECT_EQ(KvStore::instance().getString("theme_mode_pref"), "dark");
    QImage dark = shot();
    EXPECT_EQ(centre(dark, plain, &window), QColor(55, 225, 195));     // 255 minus each channel
    EXPECT_EQ(centre(dark, picture, &window), QColor(20, 90, 200));    // true colours
    EXPECT_EQ(centre(dark, nested, &window), QColor(250, 200, 0));     // nested bypass: not inverted again
    EXPECT_EQ(dark.pixelColor(overlay->mapTo(&window, QPoint(2, 2))), QColor(0, 0, 0)); // white ground turns black

    testutil::await(theme->setMode(ThemeController::Mode::Light));
    EXPECT_EQ(centre(shot(), plain, &window), QColor(200, 30, 60));
}

// The image kit marks its pictures (photos, logos, news pictures) to keep their true colours:
// shown before or after the switch, inside another marked picture or inside a bypass.
TEST_F(DarkModeTest, PicturesMarkedByTheImageKitKeepTheirTrueColours) {
    using namespace dark_mode_test_detail;
    auto *col = static_cast<QVBoxLayout *>(overlay->child()->layout());
    QLabel *photo = swatch(QColor(10, 120, 40));
    col->addWidget(SafeImage::guard(photo));
    auto *outer = SafeImage::guard(swatch(QColor(90, 90, 90)));
    QLabel *inner = swatch(QColor(200, 100, 10), outer);
    inner->move(10, 10);
    inner->setFixedSize(20, 20);
    SafeImage::guard(inner);
    col->addWidget(outer);
    QLabel *wrapped = swatch(QColor(30, 60, 220));
    col->addWidget(new DarkModeBypass(SafeImage::guard(wrapped)));
    window.resize(300, 400);
    testutil::drainEvents();
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    QLabel *later = swatch(QColor(240, 10, 130));
    col->addWidget(SafeImage::guard(later)); // shown after the switch
    testutil::drainEvents();
    const QImage dark = shot();
    const QList<QPair<QLabel *, QColor>> cases{{photo, QColor(10, 120, 40)},
                                               {inner, QColor(200, 100, 10)},
                                               {wrapped, QColor(30, 60, 220)},
                                               {later, QColor(240, 10, 130)}};
    for (const auto &[label, colour] : cases)
        EXPECT_EQ(centre(dark, label, &window), colour) << colour.name().toStdString();
    EXPECT_EQ(centre(dark, plain, &window), QColor(55, 225, 195)); // the rest stays inverted
    testutil::await(theme->setMode(ThemeController::Mode::Light));
    EXPECT_EQ(photo->graphicsEffect(), nullptr); // light mode adds no filter
    EXPECT_EQ(centre(shot(), photo, &window), QColor(10, 120, 40));
}

// A push or tool button its own style sheet fills with a colour (the DoE report's purple, a green
// Approve) keeps that colour and its white words in dark mode, shown before the switch or after,
// as the kit's filled buttons do (the purple turned green); a white or clear one turns dark with
// the page, and a coloured one given a white sheet later turns dark again.
TEST_F(DarkModeTest, ButtonsFilledByTheirStyleSheetKeepTheirColour) {
    using namespace dark_mode_test_detail;
    auto *col = static_cast<QVBoxLayout *>(overlay->child()->layout());
    const auto button = [&](QAbstractButton *b, const char *fill) {
        b->setText(QStringLiteral("Go"));
        b->setFixedSize(80, 30);
        b->setStyleSheet(QStringLiteral("background: %1; color: white; border: none;").arg(QLatin1String(fill)));
        col->addWidget(b);
        return b;
    };
    QAbstractButton *purple = button(new QPushButton(), "#8E24AA");
    QAbstractButton *tool = button(new QToolButton(), "#2E7D32");
    QAbstractButton *white = button(new QPushButton(), "#FFFFFF");
    QAbstractButton *turnsWhite = button(new QPushButton(), "#1565C0");
    window.resize(300, 420);
    testutil::drainEvents();
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    QAbstractButton *later = button(new QPushButton(), "#C62828"); // shown after the switch
    testutil::drainEvents();
    const auto fillOf = [&](const QImage &shot, const QWidget *b) { return shot.pixelColor(b->mapTo(&window, QPoint(4, 4)) * shot.devicePixelRatio()); };
    QImage dark = shot();
    const QList<QPair<QAbstractButton *, QColor>> kept{
        {purple, QColor(0x8E, 0x24, 0xAA)}, {tool, QColor(0x2E, 0x7D, 0x32)}, {turnsWhite, QColor(0x15, 0x65, 0xC0)}, {later, QColor(0xC6, 0x28, 0x28)}};
    for (const auto &[b, colour] : kept) {
        EXPECT_EQ(fillOf(dark, b).name().toStdString(), colour.name().toStdString());
        // Its white words stay white on it: the brightest pixel of its middle.
        const QImage face = dark.copy(QRect(b->mapTo(&window, QPoint(20, 8)), QSize(40, 14)));
        int brightest = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                brightest = std::max(brightest, qGray(face.pixel(x, y)));
        EXPECT_GT(brightest, 200) << colour.name().toStdString();
    }
    EXPECT_EQ(fillOf(dark, white).name().toStdString(), "#000000"); // white turns dark with the page
    turnsWhite->setStyleSheet(QStringLiteral("background: #FFFFFF; color: #1565C0; border: none;"));
    testutil::drainEvents();
    EXPECT_EQ(fillOf(shot(), turnsWhite).name().toStdString(), "#000000");
    testutil::await(theme->setMode(ThemeController::Mode::Light));
    EXPECT_EQ(purple->graphicsEffect(), nullptr); // light mode adds no filter
    EXPECT_EQ(fillOf(shot(), purple).name().toStdString(), "#8e24aa");
}

// The language pages in dark mode: their blue bar turned orange lettered in black, and each
// language's flag (a picture) showed in its complements. The bar keeps its blue and white and the
// flags their true colours on their white tiles, while the rest of the page turns dark.
TEST_F(DarkModeTest, TheLanguagePagesBarAndFlagsKeepTheirTrueColours) {
    auto *col = static_cast<QVBoxLayout *>(overlay->child()->layout());
    auto *page = new LanguageSelectionPage();
    col->addWidget(page, 1);
    window.resize(800, 700);
    testutil::drainEvents();
    QWidget *bar = page->findChild<QWidget *>(QStringLiteral("settingsPageBar"));
    const QList<QWidget *> flags = page->findChildren<QWidget *>(QStringLiteral("languageFlag"));
    ASSERT_TRUE(bar);
    ASSERT_FALSE(flags.isEmpty());
    // A flag's tile inside its rounded corners.
    const auto tile = [&](const QImage &shot, const QWidget *w) {
        return shot.copy(QRect(w->mapTo(&window, QPoint(8, 8)) * shot.devicePixelRatio(), (w->size() - QSize(16, 16)) * shot.devicePixelRatio()));
    };
    const QImage light = shot();
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    testutil::drainEvents();
    const QImage dark = shot();
    EXPECT_EQ(dark.pixelColor(bar->mapTo(&window, QPoint(bar->width() - 3, 3)) * dark.devicePixelRatio()).name().toStdString(),
              KitColors::primary.name().toStdString());
    for (const QWidget *flag : flags)
        EXPECT_TRUE(tile(dark, flag) == tile(light, flag)) << flag->parentWidget()->accessibleName().toStdString();
    EXPECT_EQ(dark.pixelColor(page->mapTo(&window, QPoint(4, page->height() - 4)) * dark.devicePixelRatio()).lightness(),
              255 - light.pixelColor(page->mapTo(&window, QPoint(4, page->height() - 4)) * light.devicePixelRatio()).lightness()); // the page turns dark
    testutil::await(theme->setMode(ThemeController::Mode::Light));
}

// A QR code is shown as in light mode (dark modules on light), so a scanner reads it.
TEST_F(DarkModeTest, QrCodesAreNotInverted) {
    auto *qr = new KQrCode(QStringLiteral("QV-TICKET-000123"));
    qr->setFixedSize(120, 120);
    static_cast<QVBoxLayout *>(overlay->child()->layout())->addWidget(qr);
    window.resize(300, 400);
    testutil::drainEvents();
    // The code inside its quiet zone (the widget's edge outside the code is the page's own ground).
    auto code = [&] { return shot().copy(QRect(qr->mapTo(&window, QPoint()), qr->size()).adjusted(14, 14, -14, -14)); };
    const QImage light = code();
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    EXPECT_EQ(code(), light);
}

TEST_F(DarkModeTest, SystemModeFollowsTheDesktop) {
    testutil::await(theme->setMode(ThemeController::Mode::System));
    EXPECT_FALSE(overlay->inverting());
    PlatformBrightness::dark().set(true);
    EXPECT_TRUE(theme->isDark());
    EXPECT_TRUE(overlay->inverting());
    EXPECT_EQ(dark_mode_test_detail::centre(shot(), plain, &window), QColor(55, 225, 195));
    testutil::await(theme->setMode(ThemeController::Mode::Light)); // Light ignores the desktop
    EXPECT_FALSE(overlay->inverting());
}

TEST_F(DarkModeTest, MenusAndBarsOutsideThePagesAreInvertedToo) {
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    auto *bar = dark_mode_test_detail::swatch(Qt::white, &window); // like a snack bar on the window
    bar->show();
    QMenu menu;
    menu.addAction("Entry");
    menu.popup(QPoint(10, 10));
    EXPECT_NE(qobject_cast<InvertEffect *>(bar->graphicsEffect()), nullptr);
    EXPECT_NE(qobject_cast<InvertEffect *>(menu.graphicsEffect()), nullptr);
    menu.close();
}

TEST(ThemeControllerTest, StoredModes) {
    const QList<QPair<QString, ThemeController::Mode>> cases{{"dark", ThemeController::Mode::Dark},
                                                             {"system", ThemeController::Mode::System},
                                                             {"Dark", ThemeController::Mode::Light},
                                                             {"", ThemeController::Mode::Light}};
    for (const auto &[text, mode] : cases)
        EXPECT_EQ(ThemeController::modeFromText(text), mode) << text.toStdString();
}

// Not a timed test: prints what the inversion costs on a large window.
TEST_F(DarkModeTest, FullWindowRepaintCost) {
    window.resize(1920, 1080);
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        shot();
    const qint64 dark = t.restart();
    testutil::await(theme->setMode(ThemeController::Mode::Light));
    for (int i = 0; i < 10; ++i)
        shot();
    std::cout << "10 full 1920x1080 renders: dark " << dark << " ms, light " << t.elapsed() << " ms\n";
}

// A small change (a caret, a spinner) redraws only its own part of the inverted window: what the
// screen shows is still right, and the cost does not grow with the window.
TEST_F(DarkModeTest, SmallChangeRedrawsOnlyItsPart) {
    window.resize(1920, 1080);
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    testutil::drainEvents();
    QPalette p = plain->palette();
    p.setColor(QPalette::Window, QColor(10, 100, 150));
    plain->setPalette(p);
    // The window thread's own work, in microseconds, the least of three rounds: other programs'
    // turns do not count, and a loaded machine only lengthens a round (a cache or core shared).
    const auto quickest = [](int times, const auto &draw) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            const qint64 start = testutil::threadCpuUs();
            for (int i = 0; i < times; ++i)
                draw();
            best = std::min(best, testutil::threadCpuUs() - start);
        }
        return best;
    };
    const qint64 small = quickest(20, [&] { plain->repaint(); });
    const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
    using dark_mode_test_detail::centre;
    EXPECT_EQ(centre(screen, plain, &window), QColor(245, 155, 105));
    EXPECT_EQ(centre(screen, picture, &window), QColor(20, 90, 200));
    EXPECT_EQ(centre(screen, nested, &window), QColor(250, 200, 0));
    // Every pixel on screen, drawn in parts, matches the light window inverted (pictures aside).
    testutil::await(theme->setMode(ThemeController::Mode::Light));
    QImage light = shot();
    testutil::await(theme->setMode(ThemeController::Mode::Dark));
    InvertEffect::invert(light);
    QRegion pictures;
    for (const QWidget *b : {static_cast<QWidget *>(outerBypass), nested->parentWidget()->parentWidget()->parentWidget()})
        pictures += QRect(b->mapTo(&window, QPoint()), b->size());
    const QRect pages(overlay->mapTo(&window, QPoint()), overlay->size()); // the window's margin is not inverted
    int wrong = 0;
    for (int y = pages.top(); y <= pages.bottom(); y += 3)
        for (int x = pages.left(); x <= pages.right(); x += 3)
            if (!pictures.contains(QPoint(x, y)) && light.pixel(x, y) != screen.pixel(x, y))
                ++wrong;
    EXPECT_EQ(wrong, 0);
    const qint64 full = quickest(5, [&] { window.repaint(); });
    std::cout << "20 small redraws " << small / 1000 << " ms, 5 full " << full / 1000 << " ms (this thread's time) at 1920x1080, dark\n";
    EXPECT_LT(small * 5, full * 20 / 4); // a small redraw costs well under a full one
}

// A navigator dialog over a real page is drawn inside the overlay and inverted with it; its barrier
// still dims the page behind it (inverted with the page, the black shade had turned white and
// lightened the dark page), whether the dialog opened before the switch or after it.
TEST_F(SettingsFixture, DarkModeCoversPagesAndDialogs) {
    auto &theme = Di::putPermanent<ThemeController>();
    QWidget window;
    window.resize(800, 600);
    auto *pages = new QWidget();
    auto *overlay = new DarkModeOverlay(pages, &window, &window);
    (new QVBoxLayout(&window))->addWidget(overlay);
    window.show();
    Navigator::instance().setHost(pages);
    fireAndForget(Navigator::instance().push([] { return new LanguageSelectionPage(); }), "page");
    auto *card = new QLabel("Dialog");
    card->setFixedSize(200, 120);
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, Qt::white);
    card->setPalette(p);
    fireAndForget(Navigator::instance().showDialog(card), "dialog");
    testutil::drainEvents();
    testutil::await(theme.setMode(ThemeController::Mode::Dark));
    const QImage dark = window.grab().toImage();
    const QPoint c = card->mapTo(&window, QPoint(4, 4)) * dark.devicePixelRatio();
    EXPECT_EQ(dark.pixelColor(c), QColor(0, 0, 0));
    // Beside the dialog, at the pages' lower left corner: no lighter than the dark page without it.
    const QPoint behind = overlay->mapTo(&window, QPoint(2, overlay->height() - 2)) * dark.devicePixelRatio();
    Navigator::instance().back();
    testutil::drainEvents();
    const QColor bare = window.grab().toImage().pixelColor(behind);
    EXPECT_LE(dark.pixelColor(behind).lightness(), bare.lightness()) << dark.pixelColor(behind).name().toStdString() << " over " << bare.name().toStdString();
    auto *second = new QLabel("Second");
    second->setFixedSize(200, 120);
    fireAndForget(Navigator::instance().showDialog(second), "second dialog");
    testutil::drainEvents();
    const QColor again = window.grab().toImage().pixelColor(behind);
    EXPECT_LE(again.lightness(), bare.lightness()) << again.name().toStdString() << " over " << bare.name().toStdString();
    if (qEnvironmentVariableIsSet("SETTINGS_SHOTS"))
        dark.save(QStringLiteral("/tmp/h18_dark_dialog.png"));
    Navigator::instance().back();
    testutil::drainEvents();
}
