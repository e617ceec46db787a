// The desktop's camera plug-ins without a camera: YUV 4:2:0 frames from RGB pictures and from
// camera pictures of each planar layout, the live code scanner fed with frames of drawn QR codes,
// the still-picture dialog fed through its sink, and the "unavailable" answers and screens of a
// machine without a camera.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include "backend_test.h"
#include "fake_cameras.h"
#include "core/clock.h"
#include "plugins/i_qr_scanner.h"
#include "devices/linux_barcode_decoder.h"
#include "devices/linux_camera.h"
#include "devices/linux_camera_dialog.h"
#include "devices/linux_camera_stream.h"
#include "devices/linux_qr_scanner.h"
#include "devices/linux_yuv_frames.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "views/media/qr_scanner.h"
#include "views/media/universal_learner_scanner.h"
#include "widgets/qr/k_qr_code.h"

namespace camera_plugins_test_detail {
// A plane's byte at a pixel of its own grid.
int at(const CameraPlane &p, int col, int row) {
    // Rows may be padded and samples interleaved, so both strides count; a plane without a pixel
    // stride has its samples side by side. The cast matters where char is signed: a sample of 200
    // would otherwise compare as -56.
    return uchar(p.bytes.at(qsizetype(row) * p.bytesPerRow + qsizetype(col) * p.pixelStride.value_or(1)));
}

CameraFrame qrFrame(const QString &text) { return YuvFrames::fromImage(QrCode::image(text, 240)); }

// A camera picture of the given layout holding these Y, U and V samples (chroma rows of cw).
QVideoFrame videoFrame(QVideoFrameFormat::PixelFormat format, int w, int h, const QByteArray &y, const QByteArray &u,
                       const QByteArray &v) {
    // The chroma planes are half size, rounded up, so an odd last column or row still has a
    // sample. The caller's u and v must hold cw * ch bytes each, and y must hold w * h.
    QVideoFrame f(QVideoFrameFormat(QSize(w, h), format));
    EXPECT_TRUE(f.map(QVideoFrame::WriteOnly));
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Copied row by row, because the frame may pad its lines beyond w while y is packed tightly.
    for (int r = 0; r < h; ++r)
        memcpy(f.bits(0) + r * f.bytesPerLine(0), y.constData() + r * w, w);
    const bool semi = format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            const char us = u[r * cw + c], vs = v[r * cw + c];
            if (semi) {
                uchar *row = f.bits(1) + r * f.bytesPerLine(1);
                // Both semi-planar layouts put the pair of column c at bytes 2c and 2c + 1 of
                // plane 1; NV12 has U first, NV21 has V first.
                const bool uFirst = format == QVideoFrameFormat::Format_NV12;
                row[2 * c] = uFirst ? us : vs;
                row[2 * c + 1] = uFirst ? vs : us;
            } else {
                // YUV420P keeps U in plane 1 and V in plane 2; YV12 has the two the other way
                // round.
                const bool uSecond = format == QVideoFrameFormat::Format_YUV420P;
                f.bits(uSecond ? 1 : 2)[r * f.bytesPerLine(uSecond ? 1 : 2) + c] = us;
                f.bits(uSecond ? 2 : 1)[r * f.bytesPerLine(uSecond ? 2 : 1) + c] = vs;
            }
        }
    f.unmap();
    return f;
}

// Gives a packed frame, not a planar one, so the tests reach the conversion through RGB. On a
// little-endian machine ARGB32 lies in memory as B, G, R, A, which is why its rows can be copied
// straight into a BGRA8888 frame.
QVideoFrame videoFrameOf(const QImage &image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame f(QVideoFrameFormat(argb.size(), QVideoFrameFormat::Format_BGRA8888));
    EXPECT_TRUE(f.map(QVideoFrame::WriteOnly));
    for (int r = 0; r < argb.height(); ++r)
        memcpy(f.bits(0) + r * f.bytesPerLine(0), argb.constScanLine(r), argb.width() * 4);
    f.unmap();
    return f;
}
} // namespace camera_plugins_test_detail

using camera_plugins_test_detail::at;

// Drives the real scanner controller over a fake camera stream. Frames enter through the stream's
// onFrame callback, and the codes the scanner reports are gathered in order in codes, duplicates
// included.
class CameraPluginsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The rear camera comes second, so choosing it shows a choice by lens and not by position
        // in the list.
        stream->cameras = {CameraDescription{"usb-1", CameraDescription::Lens::External, 0},
                           CameraDescription{"rear", CameraDescription::Lens::Back, 0}};
        scanner = std::make_shared<LinuxQrScannerController>(stream, [this](const QString &c) { codes << c; });
    }
    // Hands a frame to the running stream and waits for its decode to finish.
    void feed(const CameraFrame &frame) {
        // A fatal assertion here leaves only feed, not the calling test. It fails when the scanner
        // has not been started or has been stopped, since there is no callback then.
        ASSERT_TRUE(stream->latest() && stream->latest()->onFrame);
        const auto onFrame = stream->latest()->onFrame;
        onFrame(frame);
        // A frame that arrives during a decode is dropped, so without this wait a following feed
        // could lose its frame.
        ASSERT_TRUE(testutil::waitUntil([this] { return !scanner->isDecoding(); }));
    }
    std::shared_ptr<FakeCameras> stream = std::make_shared<FakeCameras>();
    std::shared_ptr<LinuxQrScannerController> scanner;
    QStringList codes;
};

TEST_F(CameraPluginsTest, RgbPicturesBecomeFullRangeYuv420WithRoundedUpChroma) {
    // 3 x 3: a white 2 x 2 block, a red right column, a blue bottom row and a black corner.
    QImage image(3, 3, QImage::Format_RGB32);
    const QRgb W = qRgb(255, 255, 255), R = qRgb(255, 0, 0), B = qRgb(0, 0, 255), K = qRgb(0, 0, 0);
    const QRgb pixels[3][3] = {{W, W, R}, {W, W, R}, {B, B, K}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, pixels[y][x]);
    const CameraFrame f = YuvFrames::fromImage(image);
    ASSERT_EQ(f.planes.size(), 3);
    EXPECT_EQ(f.width, 3);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.planes[0].bytes.size(), 9);
    // Three columns need (3 + 1) / 2 = 2 chroma samples, and with rows rounded the same way a
    // chroma plane has 2 x 2 = 4 bytes.
    EXPECT_EQ(f.planes[1].bytesPerRow, 2);
    EXPECT_EQ(f.planes[2].bytes.size(), 4);
    // These are the values that weights of 77, 150 and 29 in 256 give: red is 255 * 77 / 256 =
    // 76.7, rounded to 77, and blue is 255 * 29 / 256 = 28.9, rounded to 29. A weight of 0.299
    // would round red to 76.
    const int luma[3][3] = {{255, 255, 77}, {255, 255, 77}, {29, 29, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(at(f.planes[0], x, y), luma[y][x]) << x << "," << y;
    // Chroma blocks: white, red (the column left over), blue (the row left over), black.
    const struct {
        // White and black have no colour, so both sit at the neutral 128. Red's V and blue's U
        // come to 128 + 127.5, which must be held at 255 to fit a byte.
        int col, row, u, v;
    } chroma[] = {{0, 0, 128, 128}, {1, 0, 85, 255}, {0, 1, 255, 107}, {1, 1, 128, 128}};
    for (const auto &c : chroma) {
        EXPECT_EQ(at(f.planes[1], c.col, c.row), c.u) << c.col << "," << c.row;
        EXPECT_EQ(at(f.planes[2], c.col, c.row), c.v) << c.col << "," << c.row;
    }
    // A block's chroma is its mean colour: black and white side by side make grey.
    QImage pair(2, 1, QImage::Format_RGB32);
    pair.setPixel(0, 0, W);
    pair.setPixel(1, 0, qRgb(0, 0, 0));
    const CameraFrame g = YuvFrames::fromImage(pair);
    EXPECT_EQ(at(g.planes[1], 0, 0), 128);
    EXPECT_EQ(at(g.planes[2], 0, 0), 128);
    // A null picture gives a frame without planes, which callers can test for.
    EXPECT_TRUE(YuvFrames::fromImage(QImage()).planes.isEmpty());
}

TEST_F(CameraPluginsTest, CameraPicturesKeepTheirSamplesInEveryPlanarLayout) {
    const int w = 6, h = 4, cw = 3, ch = 2;
    QByteArray y, u, v;
    // Y runs over 10 to 33, U over 100 to 105 and V over 200 to 205. The ranges do not overlap, so
    // swapped planes or a shifted sample show up as a wrong value.
    for (int i = 0; i < w * h; ++i)
        y.append(char(10 + i));
    for (int i = 0; i < cw * ch; ++i) {
        u.append(char(100 + i));
        v.append(char(200 + i));
    }
    // Whatever the source layout, the same checks hold: plane 1 is U and plane 2 is V. The YV12
    // and NV21 rounds would catch a reader that takes the planes in the order they are stored.
    for (const auto format : {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_YV12,
                              QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_NV21}) {
        SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(format).toStdString());
        const CameraFrame f = YuvFrames::fromVideoFrame(camera_plugins_test_detail::videoFrame(format, w, h, y, u, v));
        ASSERT_EQ(f.planes.size(), 3);
        EXPECT_EQ(f.width, w);
        EXPECT_EQ(f.height, h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                ASSERT_EQ(at(f.planes[0], c, r), uchar(y[r * w + c]));
        for (int r = 0; r < ch; ++r)
            for (int c = 0; c < cw; ++c) {
                ASSERT_EQ(at(f.planes[1], c, r), uchar(u[r * cw + c])) << c << "," << r;
                ASSERT_EQ(at(f.planes[2], c, r), uchar(v[r * cw + c])) << c << "," << r;
            }
    }
    // Any other layout goes through RGB: a white picture is white.
    QImage white(4, 2, QImage::Format_RGB32);
    white.fill(Qt::white);
    const CameraFrame converted = YuvFrames::fromVideoFrame(camera_plugins_test_detail::videoFrameOf(white));
    ASSERT_EQ(converted.planes.size(), 3);
    // White at 255 means full range; video range would put it at 235.
    EXPECT_EQ(at(converted.planes[0], 3, 1), 255);
    EXPECT_EQ(at(converted.planes[1], 1, 0), 128);
    EXPECT_TRUE(YuvFrames::fromVideoFrame(QVideoFrame()).planes.isEmpty());
}

TEST_F(CameraPluginsTest, MediumFormatIsTheOfferNearestToVga) {
    using Offer = LinuxCameraStreamController::FormatChoice;
    // The answer is an index into the offers, or -1 when there are none. The cases rank size
    // first, then planar layout, then frame rate: 640 x 480 wins without YUV planes, and at equal
    // size a planar offer at 15 beats another at 30. A lone offer is taken however far it is from
    // VGA.
    const struct {
        QList<Offer> offers;
        int chosen;
    } cases[] = {
        {{}, -1},
        {{{QSize(1920, 1080), true, 30}, {QSize(640, 480), false, 30}, {QSize(320, 240), true, 30}}, 1},
        {{{QSize(640, 480), false, 30}, {QSize(640, 480), true, 15}}, 1}, // YUV planes need no conversion
        {{{QSize(640, 480), true, 15}, {QSize(640, 480), true, 30}}, 1},
        {{{QSize(1280, 720), false, 10}}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinuxCameraStreamController::chooseMediumFormat(c.offers), c.chosen);
}

TEST_F(CameraPluginsTest, ScannerReportsEachNewCodeOncePerSessionAndSkipsBadFrames) {
    await(scanner->start());
    ASSERT_EQ(stream->chosen, QStringList{"rear"}); // the back-facing camera first
    feed(camera_plugins_test_detail::qrFrame("LRN-0042"));
    EXPECT_EQ(codes, QStringList{"LRN-0042"});
    feed(camera_plugins_test_detail::qrFrame("LRN-0042"));
    EXPECT_EQ(codes, QStringList{"LRN-0042"});

    // Unreadable frames are dropped without a report and without stopping the scanner.
    CameraFrame cut = camera_plugins_test_detail::qrFrame("LRN-0077");
    // The frame still states its full width and height, so its size and its remaining 100 luma
    // bytes disagree.
    cut.planes[0].bytes.truncate(100);
    feed(cut);
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    feed(YuvFrames::fromImage(blank));
    feed(CameraFrame{});
    EXPECT_EQ(codes, QStringList{"LRN-0042"});

    // While one frame decodes, the next is dropped.
    const auto onFrame = stream->latest()->onFrame;
    onFrame(camera_plugins_test_detail::qrFrame("LRN-0101"));
    EXPECT_TRUE(scanner->isDecoding());
    onFrame(camera_plugins_test_detail::qrFrame("LRN-0202"));
    ASSERT_TRUE(testutil::waitUntil([this] { return !scanner->isDecoding(); }));
    EXPECT_EQ(codes, (QStringList{"LRN-0042", "LRN-0101"}));

    // A new session (stop, start) reports a code seen before again.
    await(scanner->stop());
    // Stopping takes the callback away, so feed works again only after the next start has set a
    // new one.
    EXPECT_FALSE(stream->latest()->onFrame);
    await(scanner->start());
    EXPECT_EQ(stream->chosen.size(), 1); // the same camera again
    feed(camera_plugins_test_detail::qrFrame("LRN-0042"));
    EXPECT_EQ(codes, (QStringList{"LRN-0042", "LRN-0101", "LRN-0042"}));

    await(scanner->dispose());
    EXPECT_TRUE(stream->latest()->disposed);
}

TEST_F(CameraPluginsTest, StillPictureDialogTakesTheFrameOnViewOrNothing) {
    const QImage picture = QrCode::image(QStringLiteral("photo"), 96);
    {
        CameraPictureDialog dialog;
        dialog.show();
        EXPECT_FALSE(dialog.takeButton()->isEnabled()); // nothing to take before the first frame
        // Return must not accept the dialog while there is no picture to hand back.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        dialog.sink()->setVideoFrame(camera_plugins_test_detail::videoFrameOf(picture));
        // The frame may reach the dialog only after events have run, so the button's state is
        // waited for.
        ASSERT_TRUE(testutil::waitUntil([&] { return dialog.takeButton()->isEnabled(); }));
        EXPECT_EQ(dialog.takeButton()->accessibleName(), "Take picture");
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        QBuffer jpeg;
        jpeg.setData(dialog.picture());
        QImageReader reader(&jpeg, "jpeg");
        const QImage taken = reader.read();
        ASSERT_FALSE(taken.isNull());
        // Only the size is compared, since JPEG is lossy and the pixels need not match.
        EXPECT_EQ(taken.size(), picture.size());
    }
    {
        CameraPictureDialog dialog;
        dialog.show();
        // A frame is on view before Escape is pressed, so the empty picture below shows that
        // cancelling discards it, not that none had come.
        dialog.sink()->setVideoFrame(camera_plugins_test_detail::videoFrameOf(picture));
        ASSERT_TRUE(testutil::waitUntil([&] { return dialog.takeButton()->isEnabled(); }));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.picture().isEmpty());
        EXPECT_EQ(dialog.findChild<QPushButton *>("cancelPicture")->accessibleName(), "Cancel");
    }
}

// The view shows the camera system's error text, which names the device: markup in it is shown as written.
TEST_F(CameraPluginsTest, StillPictureDialogShowsTheCameraErrorAsWritten) {
    CameraPictureDialog dialog;
    auto *view = dialog.findChild<QLabel *>("cameraView");
    ASSERT_NE(view, nullptr);
    // A QLabel left at its default format would guess, and render text that looks like markup.
    EXPECT_EQ(view->textFormat(), Qt::PlainText);
}

TEST_F(CameraPluginsTest, WithoutACameraEverythingAnswersUnavailableAndTheScreensKeepTheirFallbacks) {
    // The answers below hold only without camera hardware, so the test is skipped where there is
    // some.
    if (LinuxCameraStream::hasCamera())
        GTEST_SKIP() << "this machine has a camera";
    // Awaiting the task rethrows its exception here. A task that ends normally is a failure, and
    // an exception of another type is not caught, so it fails the test as well.
    const auto expectUnavailable = [this](QCoro::Task<> task) {
        try {
            await(std::move(task));
            ADD_FAILURE() << "expected PluginError";
        } catch (const PluginError &e) {
            EXPECT_EQ(e.code(), PluginError::kUnavailable);
        }
    };
    LinuxCamera camera;
    EXPECT_FALSE(camera.isAvailable());
    try {
        await(camera.takePicture());
        ADD_FAILURE() << "expected PluginError";
    } catch (const PluginError &e) {
        EXPECT_EQ(e.code(), PluginError::kUnavailable);
    }
    const auto cameras = std::make_shared<LinuxCameraStream>();
    EXPECT_TRUE(await(cameras->availableCameras()).isEmpty());
    EXPECT_THROW(await(cameras->createController(CameraDescription{"/dev/video9"})->initialize()), PluginError);
    LinuxQrScanner qr(cameras);
    EXPECT_FALSE(qr.isAvailable());
    // The controller is a temporary that lives to the end of this statement; the task is awaited
    // inside the call, so it finishes before then.
    expectUnavailable(qr.createController({})->start());
    // An empty list from the fake stream must lead to the same answer as a machine without a
    // camera.
    stream->cameras.clear();
    expectUnavailable(scanner->start());

    // The screens with the real plug-ins: placeholders, a typed code, no camera started.
    Plugins::registerPlugin<ICamera>(std::make_shared<LinuxCamera>());
    Plugins::registerPlugin<IQrScanner>(std::make_shared<LinuxQrScanner>(cameras));
    Plugins::registerPlugin<ICameraStream>(cameras);
    Plugins::registerPlugin<IBarcodeDecoder>(std::make_shared<LinuxBarcodeDecoder>());
    // With the manual clock the page's time moves only when the test advances it, so the wait
    // below does not depend on the machine's speed.
    Clock::setManual(QDateTime::fromMSecsSinceEpoch(1700000000000));
    QRScanner page(QStringLiteral("QR Scanner"), false);
    page.handleLifecycle(QRScanner::Lifecycle::Resumed);
    // At most 60 steps of 50 ms. Events are processed after each step so that work which has come
    // due can run, and the loop ends as soon as the error appears.
    for (int t = 0; t < 3000 && !page.cameraError(); t += 50) {
        Clock::advance(50);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(page.cameraError());
    EXPECT_TRUE(consoleHas("QR scanning is not available on this platform"));
    EXPECT_EQ(page.findChild<QLabel *>("placeholderText")->text(), "QR scanning is not available on desktop");
    EXPECT_NE(page.manualField(), nullptr);

    UniversalLearnerScanner::Options o;
    o.onScanned = [](const QString &) {};
    o.title = QStringLiteral("Scan Learner");
    UniversalLearnerScanner learnerScanner(o);
    // Unlike the scanner's start, this must end without throwing: the missing camera shows only in
    // hasCamera and the placeholder.
    await(learnerScanner.initCamera());
    EXPECT_FALSE(learnerScanner.hasCamera());
    EXPECT_EQ(learnerScanner.findChild<QLabel *>("placeholderText")->text(), "Camera scanning is not available on desktop");
}
