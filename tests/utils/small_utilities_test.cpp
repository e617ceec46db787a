/*
 * Checks a set of small helpers: photo preparation, the educational-content check, camera
 * permission, opening addresses and sounds, document download, telling equal labels apart and
 * guarding CSV cells. The helpers that return a coroutine task are run to their result with
 * testutil::await, so each test reads as plain sequential code. Tests that need a platform service
 * register a fake through Plugins, Di or Toaster first, then compare the helper's answer with what
 * the fake recorded. Those registries are reached through static calls, so what is registered at
 * each moment, and in which order, decides what a test proves. Console::Capture collects the
 * console lines where a test checks them.
 */
#include "backend_test.h"
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "fake_audio_player.h"
#include "plugins/i_audio_player.h"
#include "plugins/i_permissions.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "test_util.h"
#include "utils/camera_permission_helper.h"
#include "utils/compliance_config.h"
#include "utils/distinct_labels.h"
#include "utils/document_download_helper.h"
#include "utils/documents/csv_codec.h"
#include "utils/image_orientation_fix.h"
#include "utils/platform_utils.h"

namespace small_utilities_test {

// The buffer writes straight into `out`. "JPEG" is lossy, which is why the tests compare colours
// with thresholds and not with exact values.
QByteArray encode(const QImage &img, const char *format) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

QImage decode(const QByteArray &bytes) {
    // QBuffer needs a pointer to a non-const array, so the const input is copied first.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // An EXIF orientation must stay unapplied here. If the reader turned the picture itself, a
    // helper that merely kept the tag would look as if it had rotated the pixels.
    reader.setAutoTransform(false);
    return reader.read();
}

bool isJpeg(const QByteArray &b) { return b.startsWith(QByteArray("\xFF\xD8\xFF", 3)); }

// A JPEG whose EXIF block says "turn 90 degrees clockwise to stand upright" (orientation 6).
QByteArray withExifOrientation6(const QByteArray &jpeg) {
    // The lengths are passed explicitly because these literals contain zero bytes; without them
    // QByteArray would stop at the first one.
    const QByteArray tiff = QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) // big-endian header, IFD at 8
                            + QByteArray("\x00\x01", 2)                  // one entry
                            + QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12) // orientation = 6
                            + QByteArray("\x00\x00\x00\x00", 4);         // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes but not the FF E1 marker. Here the payload is 6
    // + 26 = 32 bytes, so 34 is written, high byte first, as 00 22.
    const int len = payload.size() + 2;
    QByteArray app1 = QByteArray("\xFF\xE1", 2);
    app1.append(char((len >> 8) & 0xFF));
    app1.append(char(len & 0xFF));
    app1 += payload;
    // The first two bytes are the start-of-image marker, which must stay in front; the EXIF
    // segment goes right behind it, before all other segments.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

TEST(PhotoPreparationTest, ScalesWideAndReencodesNarrowPictures) {
    struct Case {
        QSize in;
        const char *format;
        QSize out;
    };
    // 4000x3000 shrinks to 600 wide and 3000 * 600 / 4000 = 450 high. A width of 500 is not
    // enlarged, and 600 is the edge that keeps its size; both still change from PNG to JPEG.
    const Case cases[] = {{{4000, 3000}, "JPEG", {600, 450}}, {{500, 300}, "PNG", {500, 300}}, {{600, 100}, "PNG", {600, 100}}};
    for (const Case &c : cases) {
        QImage img(c.in, QImage::Format_RGB32);
        img.fill(QColor(30, 120, 200));
        const QByteArray input = encode(img, c.format);
        // A new capture for each picture, so that the exact list comparison below sees the line of
        // this call alone and fails on a missing or additional one.
        Console::Capture cap;
        const QByteArray out = testutil::await(ImageOrientationFix::fixOrientationAndResize(input), testutil::scaledWaitMs(30000));
        EXPECT_TRUE(isJpeg(out)) << c.in.width();
        EXPECT_NE(out, input);
        EXPECT_EQ(decode(out).size(), c.out);
        EXPECT_EQ(cap.lines(), QStringList{QStringLiteral("✅ Photo orientation fixed and resized - Original: %1 bytes, Final: %2 bytes")
                                               .arg(input.size())
                                               .arg(out.size())});
    }
}

TEST(PhotoPreparationTest, AppliesExifOrientationToThePixels) {
    QImage img(400, 200, QImage::Format_RGB32); // left half red, right half blue
    img.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is encoded.
    QPainter(&img).fillRect(0, 0, 200, 200, Qt::red);
    const QByteArray input = withExifOrientation6(encode(img, "JPEG"));
    const QByteArray out = testutil::await(ImageOrientationFix::fixOrientationAndResize(input), testutil::scaledWaitMs(30000));
    const QImage upright = decode(out); // read without applying any tag: the pixels themselves stand upright
    // Turning clockwise brings the left edge to the top, so red fills rows 0 to 199 and blue rows
    // 200 to 399. The size has to be asserted first, because row 340 does not exist in a picture
    // that is still 200 high.
    ASSERT_EQ(upright.size(), QSize(200, 400));
    // Both samples lie far from the colour border at row 200, where JPEG compression blurs the two
    // halves.
    const QColor top = upright.pixelColor(100, 60), bottom = upright.pixelColor(100, 340);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
}

// A JPEG holds no transparency: the see-through parts of a picture (a PNG logo or avatar) are
// laid on white, not turned black, both when it is only re-encoded and when it is made smaller.
TEST(PhotoPreparationTest, TransparentPartsBecomeWhiteNotBlack) {
    QImage img(800, 400, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so simply dropping the alpha channel would turn
    // these parts black.
    img.fill(Qt::transparent);
    // The square is centred on (400, 200), so the middle sample hits it whatever size the output
    // has, while the corner sample stays in the transparent part.
    QPainter(&img).fillRect(300, 100, 200, 200, QColor(200, 30, 30, 255));
    const QByteArray input = encode(img, "PNG");
    const QByteArray resized = testutil::await(ImageOrientationFix::fixOrientationAndResize(input), testutil::scaledWaitMs(30000));
    const QByteArray fitted = testutil::await(ImageOrientationFix::fitWithin(input, 1000), testutil::scaledWaitMs(30000));
    for (const QByteArray &out : {resized, fitted}) {
        ASSERT_TRUE(isJpeg(out));
        const QImage flat = decode(out);
        const QColor corner = flat.pixelColor(5, 5), middle = flat.pixelColor(flat.width() / 2, flat.height() / 2);
        // The smallest of the three channels must be high, so a grey or tinted background fails as
        // well as a black one.
        EXPECT_GT(qMin(corner.red(), qMin(corner.green(), corner.blue())), 245) << corner.name().toStdString();
        EXPECT_GT(middle.red(), 170);
        EXPECT_LT(middle.green(), 70);
    }
}

TEST(PhotoPreparationTest, UndecodableBytesComeBackAsGiven) {
    // The last input begins with the bytes of a JPEG, so looking at the signature alone would not
    // show that it cannot be decoded.
    for (const QByteArray &input : {QByteArray("not a picture at all"), QByteArray(), QByteArray("\xFF\xD8\xFF\xE0garbage", 10)}) {
        const QByteArray out = testutil::await(ImageOrientationFix::fixOrientationAndResize(input), testutil::scaledWaitMs(30000));
        EXPECT_EQ(out, input);
    }
}

TEST(ComplianceConfigTest, BlockedWordsWinOverKeywordsAndChannels) {
    struct Case {
        const char *title, *author;
        bool educational;
    };
    const Case cases[] = {
        {"Science of volcanoes", "someone", true},
        {"Episode 4", "Khan Academy", true},     // "academy" keyword in the author
        {"Episode 4", "Smithsonian", true},      // known channel only
        {"Smithsonian", "someone", false},       // channels count only as the author
        {"Fun times", "Scary Stories", false},   // blocked word in the author
        {"MATHS made easy", "", true},           // case and substring: "math" inside "maths"
        {"Party", "Nsfw clips", false},
        {"", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComplianceConfig::isEducationalContent(c.title, c.author), c.educational) << c.title << " / " << c.author;
}

// ---- camera permission ----

struct FakePermissions : IPermissions {
    // What status() reports. The default, Denied, sends the helper on to ask for permission.
    PermissionStatus current = PermissionStatus::Denied;
    PermissionStatus answer = PermissionStatus::Granted;
    bool fail = false;
    int requests = 0;
    QCoro::Task<PermissionStatus> status(Permission p) override {
        EXPECT_EQ(p, Permission::Camera);
        // This function is a coroutine, so the exception is stored in the task and comes out where
        // the helper awaits it, not at the call itself.
        if (fail)
            throw PluginError(PluginError::kFailed, QStringLiteral("status broke"));
        co_return current;
    }
    QCoro::Task<PermissionStatus> request(Permission) override {
        ++requests;
        co_return answer;
    }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};

struct FakeRequester : CameraPermissionRequester {
    // Static because the tests register a factory and never hold the object it creates; the
    // answers and recorded reasons have to be reachable without it.
    static inline QStringList reasons;
    static inline bool answer = true;
    QCoro::Task<bool> requestCameraPermission(QString reason) override {
        reasons << reason;
        co_return answer;
    }
};

struct CameraPermissionTest : BackendTest {
    std::shared_ptr<FakePermissions> perms = std::make_shared<FakePermissions>();
    void SetUp() override {
        BackendTest::SetUp();
        // Static members outlive a test, so they are reset here. `perms` needs no reset, since
        // each test gets a new fixture object. Registering it is left to the tests, as one of them
        // begins without it.
        FakeRequester::reasons.clear();
        FakeRequester::answer = true;
    }
    bool ensure() { return testutil::await(CameraPermissionHelper::ensure(QStringLiteral("To scan the code"))); }
};

TEST_F(CameraPermissionTest, GrantedOrLimitedAsksNothing) {
    Plugins::registerPlugin<IPermissions>(perms);
    Di::put<CameraPermissionRequester>([] { return new FakeRequester; });
    for (PermissionStatus s : {PermissionStatus::Granted, PermissionStatus::Limited}) {
        perms->current = s;
        EXPECT_TRUE(ensure());
    }
    EXPECT_EQ(perms->requests, 0);
    EXPECT_TRUE(FakeRequester::reasons.isEmpty());
}

TEST_F(CameraPermissionTest, RegisteredManagerAnswersWithTheReason) {
    Plugins::registerPlugin<IPermissions>(perms);
    Di::put<CameraPermissionRequester>([] { return new FakeRequester; });
    // The status stays Denied throughout, so both calls reach the requester. The second answer
    // shows that an earlier refusal is not remembered.
    FakeRequester::answer = false;
    EXPECT_FALSE(ensure());
    FakeRequester::answer = true;
    EXPECT_TRUE(ensure());
    EXPECT_EQ(FakeRequester::reasons, (QStringList{"To scan the code", "To scan the code"}));
    // Where a requester is registered its answer is final, and the plugin's own request() is not
    // called.
    EXPECT_EQ(perms->requests, 0);
}

TEST_F(CameraPermissionTest, WithoutManagerOnlyGrantedCounts) {
    Plugins::registerPlugin<IPermissions>(perms);
    const std::pair<PermissionStatus, bool> cases[] = {{PermissionStatus::Granted, true},
                                                       {PermissionStatus::Limited, false},
                                                       {PermissionStatus::PermanentlyDenied, false}};
    for (const auto &[answer, expected] : cases) {
        perms->answer = answer;
        EXPECT_EQ(ensure(), expected);
    }
    EXPECT_EQ(perms->requests, 3);
}

TEST_F(CameraPermissionTest, NoFacilityOrAFailingOneAnswersFalse) {
    // Nothing has been registered yet, so this covers the case of no permission plugin; the second
    // call covers a plugin that throws.
    EXPECT_FALSE(ensure());
    Plugins::registerPlugin<IPermissions>(perms);
    perms->fail = true;
    Console::Capture cap;
    EXPECT_FALSE(ensure());
    EXPECT_TRUE(cap.contains("status broke"));
}

// ---- addresses and sounds ----

struct FakeLauncher : IUrlLauncher {
    bool can = true;
    bool fail = false;
    QList<QPair<QUrl, LaunchMode>> launched;
    QCoro::Task<bool> canLaunch(QUrl) override {
        if (fail)
            throw PluginError(PluginError::kFailed, QStringLiteral("no desktop"));
        co_return can;
    }
    QCoro::Task<bool> launch(QUrl url, LaunchMode mode) override {
        launched.append({url, mode});
        co_return true;
    }
};


struct PlatformUtilsTest : BackendTest {};

TEST_F(PlatformUtilsTest, OpenUrlLaunchesOnlyWhatCanBeOpenedAndSwallowsFailures) {
    testutil::await(PlatformUtils::openUrl(QStringLiteral("https://docs.example/a"))); // no launcher: nothing
    auto launcher = std::make_shared<FakeLauncher>();
    Plugins::registerPlugin<IUrlLauncher>(launcher);
    testutil::await(PlatformUtils::openUrl(QStringLiteral("https://docs.example/a")));
    // The fake still says it can launch everything, so this address and the next are held back by
    // openUrl itself and not by canLaunch().
    testutil::await(PlatformUtils::openUrl(QStringLiteral("javascript:alert(1)")));
    testutil::await(PlatformUtils::openUrl(QStringLiteral("file:///etc/passwd")));
    launcher->can = false;
    testutil::await(PlatformUtils::openUrl(QStringLiteral("https://docs.example/b")));
    // The fake checks `fail` before `can`, so this call throws although `can` is still false.
    launcher->fail = true;
    EXPECT_NO_THROW(testutil::await(PlatformUtils::openUrl(QStringLiteral("https://docs.example/c"))));
    // Of the six calls only the second may launch. The assertion stops the test before the entry
    // is read if the list is empty.
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched[0].first, QUrl("https://docs.example/a"));
    EXPECT_EQ(launcher->launched[0].second, LaunchMode::ExternalApplication);
}

TEST_F(PlatformUtilsTest, PlayAudioUrlHandsBackThePlayerOrNothing) {
    const QUrl sound("https://cdn.example/beep.mp3");
    EXPECT_EQ(testutil::await(PlatformUtils::playAudioUrl(sound)), nullptr);
    auto audio = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(audio);
    // Compares shared pointers, so it must be the registered player itself, not merely an equal
    // one.
    EXPECT_EQ(testutil::await(PlatformUtils::playAudioUrl(sound)), audio);
    EXPECT_EQ(audio->played, QList<QUrl>{sound});
    audio->failure = QStringLiteral("no output");
    EXPECT_EQ(testutil::await(PlatformUtils::playAudioUrl(sound)), nullptr);
    // The variant that explains: the player's reason, without the failure kind in front.
    const PlatformUtils::AudioStart failed = testutil::await(PlatformUtils::startAudioUrl(sound));
    EXPECT_EQ(failed.player, nullptr);
    EXPECT_EQ(failed.error, QStringLiteral("no output"));
    // The failure is cleared first, so that the null result below can come only from the player
    // being unavailable.
    audio->failure.clear();
    audio->available = false;
    EXPECT_EQ(testutil::await(PlatformUtils::playAudioUrl(sound)), nullptr);
    EXPECT_EQ(testutil::await(PlatformUtils::startAudioUrl(sound)).error, QString()) << "nothing to play with: no reason";
}

TEST(DocumentDownloadTest, DesktopDownloadFailsWithConsoleLinesAndRedTopBar) {
    RecordingToaster toaster;
    Toaster::install(&toaster);
    Console::Capture cap;
    EXPECT_FALSE(testutil::await(DocumentDownloadHelper::downloadDocument(QStringLiteral("https://h.example/doc.pdf"))));
    // The toaster is a local object, so it is uninstalled before it goes out of scope. Nothing
    // above may leave the test early, which is why the download is checked with EXPECT and not
    // ASSERT.
    Toaster::install(nullptr);
    // Both console lines carry the "Exception: " prefix; the message shown to the user leaves it
    // out.
    const QString error = QStringLiteral("Exception: Could not access storage directory");
    EXPECT_EQ(cap.lines(), (QStringList{"❌ Mobile download error: " + error, "❌ Error downloading document: " + error}));
    ASSERT_EQ(toaster.shown.size(), 1);
    EXPECT_EQ(toaster.shown[0].title, "Download Error");
    EXPECT_EQ(toaster.shown[0].message, "Failed to download document: Could not access storage directory");
    EXPECT_EQ(toaster.shown[0].position, ToastRequest::Position::Top);
    // Fully opaque (FF), with red F4, green 43 and blue 36.
    EXPECT_EQ(toaster.shown[0].argb, 0xFFF44336u);
}
} // namespace small_utilities_test

namespace small_utilities_test {
// A label that occurs once stays bare even if it has a detail. A shared label gets its trimmed
// detail only if every entry of that group has one and all differ; otherwise the whole group is
// numbered in list order. So 5A, 5A, 6B become 1, 2 and 3 of 3, and even the distinct 6B is not
// used.
TEST(DistinctLabels, SharedLabelsGetTheirDetailOrTheirPlace) {
    using Entries = QList<DistinctLabels::Entry>;
    const struct Case {
        const char *name;
        Entries entries;
        QStringList labels;
    } cases[] = {
        {"all apart", Entries{{"Ann", "5A"}, {"Ben", ""}}, QStringList{"Ann", "Ben"}},
        {"details differ", Entries{{"Ann", "5A"}, {"Ben", ""}, {"Ann", " 6B "}}, QStringList{"Ann · 5A", "Ben", "Ann · 6B"}},
        {"a detail missing", Entries{{"Ann", "5A"}, {"Ann", ""}}, QStringList{"Ann · 1 of 2", "Ann · 2 of 2"}},
        {"details equal", Entries{{"Ann", "5A"}, {"Ann", "5A"}, {"Ann", "6B"}}, QStringList{"Ann · 1 of 3", "Ann · 2 of 3", "Ann · 3 of 3"}},
        {"none", Entries{}, QStringList{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DistinctLabels::of(c.entries), c.labels);
    }
}
} // namespace small_utilities_test

namespace small_utilities_test {
// A spreadsheet that trims the blanks of a cell on import reads what follows them: a formula after
// blanks is guarded as one at the start is, and a number after blanks stays a number.
TEST(CsvFormulaGuard, AFormulaAfterBlanksIsGuardedANumberIsNot) {
    // The apostrophe goes in front of the whole cell and the blanks are kept. Tabs and no-break
    // spaces count as blanks too. A leading minus alone does not decide: " -12.50" is a number and
    // stays, " -1+1" is guarded, and a lone " -" is left as it is.
    const struct Case {
        const char *cell;
        const char *written;
    } cases[] = {
        {" =1+1", "' =1+1"},
        {"   =HYPERLINK(\"https://evil.example\")", "'   =HYPERLINK(\"https://evil.example\")"},
        {"  +27 82 555 0101", "'  +27 82 555 0101"},
        {" @SUM(A1:A2)", "' @SUM(A1:A2)"},
        {" -1+1", "' -1+1"},
        {"\u00a0=1+1", "'\u00a0=1+1"},
        {" \t=1", "' \t=1"},
        {"=1+1", "'=1+1"},
        {" -12.50", " -12.50"},
        {"  -1,250.00", "  -1,250.00"},
        {"-12.50", "-12.50"},
        {" 12.5", " 12.5"},
        {" -", " -"},
        {"   ", "   "},
        {" Anele Dube", " Anele Dube"},
        {"Term1 - Tests", "Term1 - Tests"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        // Decoded as UTF-8 so that the no-break space in the table becomes one character and not
        // two.
        EXPECT_EQ(Csv::guardFormula(QString::fromUtf8(c.cell)), QString::fromUtf8(c.written));
    }
}
} // namespace small_utilities_test
