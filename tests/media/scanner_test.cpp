// The QR scanner screen (manual code, camera lifecycle with its bounded retry) and the universal
// learner scanner (repeat suppression and re-arm on the test clock, handler routing, NV21 input,
// camera choice and flip), with fake camera plug-ins.
#include <gtest/gtest.h>
#include "answers_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <optional>

#include "backend_test.h"
#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include "dark_stage.h"
#include "fake_cameras.h"
#include "devices/linux_audio.h"
#include "core/async.h"
#include "core/clock.h"
#include "plugins/i_audio_player.h"
#include "plugins/i_camera_stream.h"
#include "plugins/i_permissions.h"
#include "plugins/i_qr_scanner.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "views/media/qr_scanner.h"
#include "views/media/universal_learner_scanner.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_text_field.h"

namespace scanner_test_detail {
class FakeQrController : public IQrScannerController {
public:
    explicit FakeQrController(std::shared_ptr<int> failures) : m_failures(std::move(failures)) {}
    QCoro::Task<> start() override {
        ++starts;
        if (*m_failures > 0) {
            --*m_failures;
            throw PluginError::unavailable(QStringLiteral("camera"));
        }
        running = true;
        co_return;
    }
    QCoro::Task<> stop() override {
        ++stops;
        running = false;
        co_return;
    }
    bool running = false;
    QCoro::Task<> dispose() override {
        ++disposals;
        co_return;
    }
    int starts = 0, stops = 0, disposals = 0;

private:
    std::shared_ptr<int> m_failures;
};

class FakeQrScanner : public IQrScanner {
public:
    bool isAvailable() const override { return true; }
    std::shared_ptr<IQrScannerController> createController(std::function<void(const QString &)> onCode) override {
        controllers.append(std::make_shared<FakeQrController>(failures));
        handlers.append(std::move(onCode));
        return controllers.last();
    }
    QList<std::function<void(const QString &)>> handlers;
    std::shared_ptr<int> failures = std::make_shared<int>(0);
    QList<std::shared_ptr<FakeQrController>> controllers;
    int totalStarts() const {
        int n = 0;
        for (const auto &c : controllers)
            n += c->starts;
        return n;
    }
};

class FakePermissions : public IPermissions {
public:
    QCoro::Task<PermissionStatus> status(Permission) override {
        ++asked;
        co_return statusFirst.value_or(answer);
    }
    QCoro::Task<PermissionStatus> request(Permission) override {
        ++asked;
        if (requestMs > 0)
            co_await Clock::delay(requestMs);
        co_return answer;
    }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
    PermissionStatus answer = PermissionStatus::Granted;
    int asked = 0;
    int requestMs = 0; // how long the user takes to answer, on the test clock
    std::optional<PermissionStatus> statusFirst; // the status before the request, when not the answer
};

class FakeBeeper : public IAudioPlayer {
public:
    bool isAvailable() const override { return true; }
    QCoro::Task<> play(QUrl source, double, PlaybackEndHandler) override {
        played << source.toString();
        if (playMs > 0)
            co_await Clock::delay(playMs);
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    QStringList played;
    int playMs = 0; // how long a beep lasts on the test clock
};

// Reads the code written in a frame's Y plane as text.
class FakeDecoder : public IBarcodeDecoder {
public:
    QCoro::Task<QStringList> decodeQr(Nv21Picture p) override {
        ++calls;
        lastRotation = p.rotation;
        const QString text = QString::fromLatin1(p.bytes.left(p.width * p.height)).trimmed();
        co_return text.isEmpty() ? QStringList() : QStringList{text};
    }
    int calls = 0;
    int lastRotation = -1;
};

QStringList awaitedCodes;
QCoro::Task<> awaitedHandler(QString code) {
    awaitedCodes << code;
    co_await Clock::delay(1000);
}

CameraFrame frameOf(const QByteArray &code) {
    CameraFrame f;
    f.width = 4;
    f.height = 4;
    QByteArray y = code.leftJustified(16, ' ');
    f.planes = {{y, 4, 1}, {QByteArray(4, 'u'), 2, 1}, {QByteArray(4, 'v'), 2, 1}};
    return f;
}
} // namespace scanner_test_detail

using scanner_test_detail::FakeBeeper;
using scanner_test_detail::FakeDecoder;
using scanner_test_detail::FakePermissions;
using scanner_test_detail::FakeQrScanner;
using scanner_test_detail::frameOf;

class ScannerTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        Clock::setManual(QDateTime::fromMSecsSinceEpoch(1700000000000));
        AppNavigation::Backend nav;
        nav.closeTop = [this](QVariant v) { closedWith.append(v); };
        nav.current = [] { return QString(); };
        AppNavigation::install(nav);
        Plugins::registerPlugin<IQrScanner>(qr);
        Plugins::registerPlugin<IPermissions>(permissions);
        Plugins::registerPlugin<IAudioPlayer>(beeper);
        Plugins::registerPlugin<ICameraStream>(cameras);
        Plugins::registerPlugin<IBarcodeDecoder>(decoder);
    }
    void advance(int ms) {
        for (int t = 0; t < ms; t += 50) {
            Clock::advance(50);
            QCoreApplication::processEvents();
        }
    }
    std::shared_ptr<FakeQrScanner> qr = std::make_shared<FakeQrScanner>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeBeeper> beeper = std::make_shared<FakeBeeper>();
    std::shared_ptr<FakeCameras> cameras = std::make_shared<FakeCameras>();
    std::shared_ptr<FakeDecoder> decoder = std::make_shared<FakeDecoder>();
    QList<QVariant> closedWith;
};

TEST_F(ScannerTest, ManualCodeIsTrimmedAndAnEmptyOneIsRefused) {
    QRScanner page(QStringLiteral("QR Scanner"), false);
    for (const char *blank : {"", "   "}) {
        page.manualField()->controller()->setText(QString::fromUtf8(blank));
        page.confirmManualCode();
    }
    EXPECT_TRUE(closedWith.isEmpty());
    ASSERT_EQ(toaster.shown.size(), 2);
    EXPECT_EQ(toaster.shown[0].title, "Error");
    EXPECT_EQ(toaster.shown[0].message, "Please enter a code");
    EXPECT_EQ(toaster.shown[0].durationMs, 2000);

    page.manualField()->controller()->setText("  LRN-0042 \t");
    page.confirmManualCode();
    ASSERT_EQ(closedWith.size(), 1);
    EXPECT_EQ(closedWith[0].toString(), "LRN-0042");

    // A code the camera reads lands in the field, for Done to confirm.
    ASSERT_FALSE(qr->handlers.isEmpty());
    ASSERT_TRUE(qr->handlers.last());
    qr->handlers.last()(QStringLiteral(" LRN-0077 "));
    EXPECT_EQ(page.manualField()->controller()->text(), "LRN-0077");
}

TEST_F(ScannerTest, EmbeddedScannerIsOnlyThePlaceholderAndBackRunsTheCallersAction) {
    QRScanner embedded(QString(), true);
    EXPECT_EQ(embedded.manualField(), nullptr);
    EXPECT_EQ(embedded.findChild<QLabel *>("placeholderText")->text(), "QR scanning is not available on desktop");
    // With no field for its codes, it never turns a camera on.
    const int starts = qr->totalStarts();
    embedded.handleLifecycle(QRScanner::Lifecycle::Resumed);
    advance(500);
    EXPECT_EQ(qr->totalStarts(), starts);

    int backs = 0;
    QRScanner withBack(QStringLiteral("QR Scanner"), false, [&] { ++backs; });
    auto *bar = withBack.findChild<CustomAppBar *>();
    ASSERT_NE(bar, nullptr);
    bar->pressLeftButton();
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(closedWith.isEmpty());

    QRScanner plain(QStringLiteral("QR Scanner"), false);
    plain.findChild<CustomAppBar *>()->pressLeftButton();
    ASSERT_EQ(closedWith.size(), 1);
    EXPECT_FALSE(closedWith[0].isValid());
}

// The page's black scan area is half the page's height at any window size (a fixed 240 left a
// large window's area a strip), and no lower than 240 in a short one.
TEST_F(ScannerTest, ThePagesScanAreaIsHalfThePagesHeight) {
    QRScanner page(QStringLiteral("QR Scanner"), false);
    const struct {
        QSize size;
        int area;
    } cases[] = {{QSize(800, 600), 300}, {QSize(1920, 1080), 540}, {QSize(800, 420), 240}};
    for (const auto &c : cases) {
        page.resize(c.size);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.isVisible() && page.size() == c.size; }));
        QCoreApplication::processEvents();
        QWidget *area = page.findChild<QWidget *>("scanArea");
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->height(), c.area) << c.size.width() << "x" << c.size.height();
    }
}

// The scan area is the camera's picture: black in dark mode too, where inverted with the page it
// was a white box.
TEST_F(ScannerTest, TheScanAreaStaysBlackInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    auto *page = new QRScanner(QStringLiteral("QR Scanner"), false);
    stage.column->addWidget(page, 1);
    stage.show(QSize(800, 600));
    QWidget *area = page->findChild<QWidget *>("scanArea");
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return area->isVisible() && area->height() > 100; }));
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    QCoreApplication::processEvents();
    const QImage drawn = stage.window.grab().toImage();
    const QPoint at = area->mapTo(&stage.window, QPoint(area->width() / 4, area->height() / 4));
    EXPECT_EQ(drawn.pixelColor(at * drawn.devicePixelRatio()).name().toStdString(), "#000000");
    EXPECT_LT(stage.pageColour(drawn).lightness(), 60); // the page around it turns dark
    theme.themeMode.set(ThemeController::Mode::Light);
}

TEST_F(ScannerTest, ThreeFailedRestartsSetTheErrorFlagAndTheNextResumeResets) {
    QRScanner page(QStringLiteral("QR Scanner"), false);
    ASSERT_EQ(qr->controllers.size(), 1);
    *qr->failures = 5;
    page.handleLifecycle(QRScanner::Lifecycle::Resumed);
    advance(3000);
    EXPECT_EQ(qr->controllers[0]->starts, 3);
    EXPECT_TRUE(page.cameraError());
    EXPECT_TRUE(consoleHas("restart attempt 2/3"));

    // Hidden changes nothing; a resume with the flag set resets with a new controller.
    page.handleLifecycle(QRScanner::Lifecycle::Hidden);
    EXPECT_EQ(qr->totalStarts(), 3);
    const int askedBefore = permissions->asked;
    page.handleLifecycle(QRScanner::Lifecycle::Resumed);
    advance(500);
    ASSERT_EQ(qr->controllers.size(), 2);
    EXPECT_EQ(qr->controllers[0]->disposals, 1);
    EXPECT_GT(permissions->asked, askedBefore);
    EXPECT_EQ(qr->controllers[1]->starts, 1); // the fourth failure: the flag is set again
    EXPECT_TRUE(page.cameraError());

    // A denied camera keeps the flag; a granted one that starts clears it.
    *qr->failures = 0;
    page.handleLifecycle(QRScanner::Lifecycle::Resumed);
    advance(500);
    EXPECT_FALSE(page.cameraError());
    EXPECT_EQ(page.restartRetries(), 0);

    // Inactive and paused stop the camera.
    const int stops = qr->controllers.last()->stops;
    page.handleLifecycle(QRScanner::Lifecycle::Paused);
    page.handleLifecycle(QRScanner::Lifecycle::Inactive);
    advance(100);
    EXPECT_EQ(qr->controllers.last()->stops, stops + 2);

    permissions->answer = PermissionStatus::PermanentlyDenied;
    *qr->failures = 3;
    page.handleLifecycle(QRScanner::Lifecycle::Resumed);
    advance(3000);
    ASSERT_TRUE(page.cameraError());
    const int made = qr->controllers.size();
    page.handleLifecycle(QRScanner::Lifecycle::Resumed);
    advance(500);
    EXPECT_EQ(qr->controllers.size(), made + 1);
    EXPECT_EQ(qr->controllers.last()->starts, 0); // refused before starting
    EXPECT_TRUE(page.cameraError());
}

// The window goes away (or comes back) while a restart waits its pause, or while a reset asks
// for the camera: the camera is not left on behind a window that is away, and starts once.
TEST_F(ScannerTest, ACameraRestartOvertakenByTheWindowLeavesItOnOnlyWhenBack) {
    using L = QRScanner::Lifecycle;
    struct Case {
        const char *name;
        bool reset; // the camera had failed: the resume resets it and asks for the permission
        QList<L> meanwhile;
        bool running;
    };
    const QList<Case> cases{
        {"inactive during the pause", false, {L::Inactive}, false},
        {"paused during the pause", false, {L::Paused}, false},
        {"inactive and back during the pause", false, {L::Inactive, L::Resumed}, true},
        {"paused while the reset asks", true, {L::Paused}, false},
        {"inactive and back while the reset asks", true, {L::Inactive, L::Resumed}, true},
    };
    for (const Case &c : cases) {
        qr->controllers.clear();
        permissions->requestMs = 0;
        permissions->statusFirst.reset();
        QRScanner page(QStringLiteral("QR Scanner"), false);
        if (c.reset) {
            *qr->failures = 3;
            page.handleLifecycle(L::Resumed);
            advance(3000);
            ASSERT_TRUE(page.cameraError()) << c.name;
            permissions->statusFirst = PermissionStatus::Denied;
            permissions->requestMs = 1000;
        }
        page.handleLifecycle(L::Resumed);
        advance(50);
        for (const L state : c.meanwhile)
            page.handleLifecycle(state);
        advance(3000);
        const auto &camera = qr->controllers.last();
        EXPECT_EQ(camera->running, c.running) << c.name;
        if (c.running) {
            EXPECT_EQ(camera->starts, 1) << c.name << ": started once";
        }
        for (qsizetype i = 0; i + 1 < qr->controllers.size(); ++i)
            EXPECT_FALSE(qr->controllers[i]->running) << c.name << ": a replaced camera left on";
    }
}

TEST_F(ScannerTest, SameCodeWithinFourSecondsIsHandledOnceAndReArmsAfterTwo) {
    QStringList handled;
    UniversalLearnerScanner::Options o;
    o.onScanned = [](const QString &) { ADD_FAILURE() << "onScanned must not run"; };
    o.onIdentified = [&](const QString &c) { handled << c; };
    o.title = QStringLiteral("Scan");
    UniversalLearnerScanner s(o);

    auto feed = [&](const char *code) { testutil::await(s.handleIdentified(QString::fromLatin1(code))); };
    feed("L-1");
    feed("L-1");           // processing
    advance(2000);         // re-armed
    feed("L-1");           // still within 4 s of acceptance
    feed("L-2");           // a different code
    advance(2000);
    feed("L-2");           // 2 s after L-2: repeat
    advance(2000);
    feed("L-2");           // 4 s after L-2: handled again
    EXPECT_EQ(handled, (QStringList{"L-1", "L-2", "L-2"}));
    EXPECT_EQ(beeper->played.size(), 3);
    // The beep is a sound the application carries, which the desktop's player takes.
    EXPECT_EQ(beeper->played[0], "qrc:/assets/audio/scan_beep.wav");
    EXPECT_TRUE(LinuxAudioPlayer::isPlayableSource(QUrl(beeper->played[0])));
    EXPECT_TRUE(closedWith.isEmpty());
}

TEST_F(ScannerTest, HandlersAreRoutedByPrecedenceAndAThrowingOneStillReArms) {
    // onScanned alone closes the scanner's own page with the code.
    QWidget window;
    showNavigatorOn(window, 800, 600, "below");
    UniversalLearnerScanner::Options closing;
    QStringList scanned;
    closing.onScanned = [&](const QString &c) { scanned << c; };
    auto opened = Navigator::instance().push([closing] { return new UniversalLearnerScanner(closing); });
    auto *a = qobject_cast<UniversalLearnerScanner *>(Navigator::instance().currentPage());
    ASSERT_TRUE(a);
    testutil::await(a->handleIdentified("L-7"));
    EXPECT_EQ(scanned, QStringList{"L-7"});
    EXPECT_EQ(testutil::await(std::move(opened)).toString(), "L-7");
    EXPECT_EQ(Navigator::instance().depth(), 1);

    // The awaited handler wins over the others.
    UniversalLearnerScanner::Options async = closing;
    scanner_test_detail::awaitedCodes.clear();
    async.onIdentified = [&](const QString &) { ADD_FAILURE() << "onIdentified must not run"; };
    async.onScannedAsync = &scanner_test_detail::awaitedHandler;
    UniversalLearnerScanner b(async);
    auto running = b.handleIdentified("L-8");
    advance(1000);
    testutil::await(std::move(running));
    EXPECT_EQ(scanner_test_detail::awaitedCodes, QStringList{"L-8"});
    EXPECT_TRUE(b.isProcessing());
    advance(2000);
    EXPECT_FALSE(b.isProcessing());

    // A throwing handler is logged; the scanner neither closes nor stays stuck.
    UniversalLearnerScanner::Options throwing;
    throwing.onScanned = [](const QString &) { throw std::runtime_error("no such learner"); };
    UniversalLearnerScanner c(throwing);
    testutil::await(c.handleIdentified("L-9"));
    EXPECT_TRUE(consoleHas("Scanner callback error: no such learner"));
    EXPECT_TRUE(closedWith.isEmpty());
    advance(2000);
    EXPECT_FALSE(c.isProcessing());
}

// A scan closes the scanner's page after the beep: only that page, and only while it is on top.
// A dialog opened during the beep stays (and the scanner under it); a handler that closed the
// scanner itself is not followed by a second close of the page below.
TEST_F(ScannerTest, AScanClosesOnlyTheScannersOwnPage) {
    AppNavigation::Backend nav; // as the app's: closing the top entry of the navigator
    nav.closeTop = [](QVariant result) { Navigator::instance().back(result); };
    nav.current = [] { return Navigator::instance().currentRoute(); };
    AppNavigation::install(nav);
    QWidget window;
    showNavigatorOn(window, 800, 600, "below");
    auto *label = new QLabel(QStringLiteral("the page that opened the scanner"));
    fireAndForget(Navigator::instance().push([label] { return label; }), "opener");
    QPointer<QWidget> opener = Navigator::instance().currentPage();
    beeper->playMs = 300;
    const struct {
        const char *name;
        bool coverDuringBeep;
        bool handlerCloses;
    } cases[] = {{"a dialog opened during the beep", true, false}, {"the handler closed the scanner", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UniversalLearnerScanner::Options o;
        const bool handlerCloses = c.handlerCloses;
        o.onScanned = [handlerCloses](const QString &) {
            if (handlerCloses)
                Navigator::instance().back();
        };
        fireAndForget(Navigator::instance().push([o] { return new UniversalLearnerScanner(o); }), "scanner");
        QPointer<UniversalLearnerScanner> scanner = qobject_cast<UniversalLearnerScanner *>(Navigator::instance().currentPage());
        ASSERT_TRUE(scanner);
        auto scanning = scanner->handleIdentified(QStringLiteral("L-7"));
        QWidget *over = nullptr;
        if (c.coverDuringBeep) {
            over = new QLabel(QStringLiteral("Opened over it"));
            fireAndForget(Navigator::instance().showDialog(over), "cover");
        }
        advance(300);
        testutil::await(std::move(scanning));
        if (c.coverDuringBeep) {
            EXPECT_EQ(Navigator::instance().topWidget(), over);
            EXPECT_EQ(Navigator::instance().currentPage(), scanner);
            Navigator::instance().back();
            Navigator::instance().back(); // the user leaves the scanner
        }
        EXPECT_EQ(Navigator::instance().currentPage(), opener);
        EXPECT_EQ(Navigator::instance().depth(), 2);
    }
}

// The paged list's scan icon: on a desktop without a camera a typed code (or one a reader types)
// is the scan; it closes the scanner with the code for the search.
TEST_F(ScannerTest, TheSearchScannerTakesATypedCode) {
    AppNavigation::Backend nav;
    nav.closeTop = [](QVariant result) { Navigator::instance().back(result); };
    nav.current = [] { return Navigator::instance().currentRoute(); };
    AppNavigation::install(nav);
    QWidget window;
    showNavigatorOn(window, 800, 600, "list");
    QPointer<QWidget> list = Navigator::instance().currentPage();
    QStringList scanned;
    UniversalLearnerScanner::openForSearch([&scanned](const QString &code) { scanned << code; });
    auto *scanner = qobject_cast<UniversalLearnerScanner *>(Navigator::instance().currentPage());
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(scanner->codeField());
    EXPECT_TRUE(scanner->codeField()->isVisibleTo(scanner));
    scanner->codeField()->setText(QStringLiteral(" L-42 "));
    scanner->submitTypedCode();
    ASSERT_TRUE(testutil::waitUntil([&] { return !scanned.isEmpty(); }));
    EXPECT_EQ(scanned, QStringList{"L-42"});
    EXPECT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == list; }));
}

TEST_F(ScannerTest, Nv21InputInterleavesVAndUAndRotationIsARightAngle) {
    CameraFrame f;
    f.width = 4;
    f.height = 2;
    f.planes = {{QByteArray("YYYYYYYY"), 4, 1}, {QByteArray("u1xU2x"), 4, 3}, {QByteArray("vw"), 4, std::nullopt}};
    auto p = UniversalLearnerScanner::buildInputImage(f, 90);
    ASSERT_TRUE(p);
    // Two chroma pairs: V at j (stride 1), U at j*3.
    EXPECT_EQ(p->bytes, QByteArray("YYYYYYYY") + "vuwU");
    EXPECT_EQ(p->rotation, 90);
    EXPECT_EQ(p->bytesPerRow, 4);
    EXPECT_EQ(UniversalLearnerScanner::buildInputImage(f, 45)->rotation, 0);
    f.planes.removeLast();
    EXPECT_FALSE(UniversalLearnerScanner::buildInputImage(f, 0));
}

TEST_F(ScannerTest, CameraStartsOnResumeWithTheBackCameraAndFramesReachTheHandler) {
    cameras->cameras = {{"front", CameraDescription::Lens::Front, 270}, {"back", CameraDescription::Lens::Back, 90}};
    QStringList handled;
    UniversalLearnerScanner::Options o;
    o.onScanned = [](const QString &) {};
    o.onIdentified = [&](const QString &c) { handled << c; };
    UniversalLearnerScanner s(o);
    EXPECT_FALSE(s.hasCamera()); // not started when the screen opens
    s.handleLifecycle(UniversalLearnerScanner::Lifecycle::Resumed);
    ASSERT_TRUE(testutil::waitUntil([&] { return cameras->made.size() == 1 && cameras->made[0]->onFrame; }));
    EXPECT_EQ(s.currentCamera()->id, "back");

    cameras->made[0]->onFrame(frameOf("L-42"));
    ASSERT_TRUE(testutil::waitUntil([&] { return handled.size() == 1; }));
    EXPECT_EQ(handled[0], "L-42");
    EXPECT_EQ(decoder->lastRotation, 90);
    // While the code is being handled frames are dropped.
    cameras->made[0]->onFrame(frameOf("L-43"));
    QCoreApplication::processEvents();
    EXPECT_EQ(decoder->calls, 1);

    // Flip: the front camera, a new controller; paused releases it and resumed starts anew.
    testutil::await(s.flipCamera());
    ASSERT_EQ(cameras->made.size(), 2);
    EXPECT_TRUE(cameras->made[0]->disposed);
    EXPECT_EQ(s.currentCamera()->id, "front");
    s.handleLifecycle(UniversalLearnerScanner::Lifecycle::Paused);
    EXPECT_FALSE(s.hasCamera());
    s.handleLifecycle(UniversalLearnerScanner::Lifecycle::Resumed);
    ASSERT_TRUE(testutil::waitUntil([&] { return cameras->made.size() == 3; }));

    // A single camera cannot be flipped.
    cameras->cameras = {{"only", CameraDescription::Lens::External, 0}};
    testutil::await(s.flipCamera());
    EXPECT_EQ(cameras->made.size(), 3);
}

// The camera's permission is asked on resume, and the application goes inactive, paused or
// active again while the user answers: the camera then runs once, and not at all when paused.
TEST_F(ScannerTest, ACameraStartOvertakenWhileThePermissionIsAskedLeavesOneCameraAtMost) {
    using L = UniversalLearnerScanner::Lifecycle;
    struct Case {
        const char *name;
        QList<L> whileAsked;
        int running;
    };
    const QList<Case> cases{
        {"resumed again", {L::Inactive, L::Resumed}, 1},
        {"paused", {L::Paused}, 0},
        {"paused and resumed", {L::Paused, L::Resumed}, 1},
    };
    cameras->cameras = {{"back", CameraDescription::Lens::Back, 90}};
    permissions->requestMs = 1000;
    for (const Case &c : cases) {
        cameras->made.clear();
        UniversalLearnerScanner::Options o;
        o.onScanned = [](const QString &) {};
        UniversalLearnerScanner s(o);
        s.handleLifecycle(L::Resumed);
        advance(300);
        for (const L state : c.whileAsked)
            s.handleLifecycle(state);
        advance(3000);
        EXPECT_TRUE(testutil::waitForAnswers());
        int running = 0, idle = 0;
        for (const auto &camera : cameras->made) {
            if (camera->disposed)
                continue;
            ++(camera->onFrame ? running : idle);
        }
        EXPECT_EQ(running, c.running) << c.name;
        EXPECT_EQ(idle, 0) << c.name << ": a camera made and never released";
        EXPECT_EQ(s.hasCamera(), c.running == 1) << c.name;
    }
}

TEST_F(ScannerTest, TheDesktopBodyIsAPlaceholderAndTheModesAreOff) {
    UniversalLearnerScanner::Options o;
    o.onScanned = [](const QString &) {};
    o.enableFace = true;
    o.enableNfc = true;
    o.showAppBar = false;
    UniversalLearnerScanner s(o);
    EXPECT_EQ(s.findChild<QLabel *>("placeholderText")->text(), "Camera scanning is not available on desktop");
    EXPECT_EQ(s.findChild<CustomAppBar *>(), nullptr);
    EXPECT_FALSE(s.faceEnabled());
    EXPECT_FALSE(s.nfcEnabled());
}

// At 800x600 the scanner page needs no scrolling: the black area fills what the app bar leaves,
// with the typed-code field in it; in a large window it fills the height too.
TEST_F(ScannerTest, ThePageFitsItsWindowWithoutScrolling) {
    UniversalLearnerScanner::Options o;
    o.onScanned = [](const QString &) {};
    o.title = QStringLiteral("Scan Learner");
    o.typedCodes = true;
    UniversalLearnerScanner s(o);
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080), QSize(800, 420)}) {
        s.resize(size);
        s.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return s.isVisible() && s.size() == size; }));
        QCoreApplication::processEvents();
        auto *bar = s.findChild<CustomAppBar *>();
        ASSERT_TRUE(bar && bar->scrollArea());
        QWidget *body = s.findChild<QWidget *>("scannerBody");
        QWidget *field = s.findChild<QWidget *>("typedCode");
        ASSERT_TRUE(body && field);
        const QWidget *viewport = bar->scrollArea()->viewport();
        const bool roomy = size.height() >= 600;
        if (roomy) {
            EXPECT_EQ(bar->scrollArea()->verticalScrollBar()->maximum(), 0) << size.width() << "x" << size.height();
            EXPECT_GE(body->height(), viewport->height() - 100) << size.width() << "x" << size.height();
        }
        EXPECT_GE(field->mapTo(viewport, QPoint(0, 0)).y(), 0);
        EXPECT_LE(field->mapTo(viewport, QPoint(0, field->height())).y(), std::max(viewport->height(), body->height()));
    }
}

// A reader that types sends each code with Enter, however quickly the cards follow: a code
// typed while the last one is handled waits for the re-arm, in order, and is never joined onto
// the next one in the field.
TEST_F(ScannerTest, CodesTypedWhileOneIsHandledWaitTheirTurn) {
    QStringList handled;
    UniversalLearnerScanner::Options o;
    o.onScanned = [](const QString &) { ADD_FAILURE() << "onScanned must not run"; };
    o.onIdentified = [&](const QString &c) { handled << c; };
    o.typedCodes = true;
    UniversalLearnerScanner s(o);
    ASSERT_TRUE(s.codeField());
    const auto type = [&](const char *code) {
        QTest::keyClicks(s.codeField(), QString::fromLatin1(code));
        QTest::keyClick(s.codeField(), Qt::Key_Return);
    };
    type("L-1");
    ASSERT_TRUE(testutil::waitUntil([&] { return handled.size() == 1; }));
    type("L-1"); // a repeat within 4 s: ignored, and the next one still gets its turn
    type("L-2");
    type("L-3");
    EXPECT_EQ(s.codeField()->text(), "");
    advance(2000);
    EXPECT_TRUE(testutil::waitUntil([&] { return handled.size() == 2; }));
    advance(2000);
    EXPECT_TRUE(testutil::waitUntil([&] { return handled.size() == 3; }));
    advance(2000);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(handled, (QStringList{"L-1", "L-2", "L-3"}));
}
