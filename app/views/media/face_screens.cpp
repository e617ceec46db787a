#include "views/media/face_screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/console.h"
#include "plugins/i_camera_stream.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace face_screens_detail {
const PageRegistry::Add testPage(QStringLiteral("/debug/face-test"), [](const RouteCtx &) { return new FaceRecognitionTestScreen(); });

constexpr char16_t kDesktopIcon = 0xe30c; // desktop_windows

QCoro::Task<> releaseAll(std::shared_ptr<FaceEmbeddingService> embeddings, std::shared_ptr<FaceEnrollmentService> enrollment) {
    co_await embeddings->dispose();
    if (enrollment)
        co_await enrollment->dispose();
}

QCoro::Task<> releaseCamera(std::shared_ptr<ICameraStreamController> camera) {
    try {
        co_await camera->stopStream();
        co_await camera->dispose();
    } catch (const std::exception &) {
    }
}

QLabel *panel(const QString &caption, const QColor &colour, QWidget *parent, QVBoxLayout *into) {
    auto *box = new QWidget(parent);
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, colour);
    box->setPalette(p);
    auto *l = new QVBoxLayout(box);
    auto *c = KitText::plainLabel(caption, box);
    c->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 11px;"));
    l->addWidget(c);
    auto *text = KitText::plainLabel(QString(), box);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white;"));
    l->addWidget(text);
    into->addWidget(box);
    return text;
}
// What the status says of a camera that could not be opened: a camera this computer lacks is
// named; anything else (a busy device, a driver's message with its path) is said in plain words.
QString cameraFailureText(const std::exception &error) {
    const auto *plugin = dynamic_cast<const PluginError *>(&error);
    if (plugin && plugin->code() == QLatin1String(PluginError::kUnavailable)) {
        const QString text = QString::fromUtf8(error.what()).mid(plugin->code().size() + 2);
        return text.left(1).toUpper() + text.mid(1);
    }
    return QStringLiteral("The camera could not be started");
}

// A camera picture (Y, U and V planes, 4:2:0) as a colour image at half its size, for the
// preview: small enough to convert on the window's thread for every picture shown.
QImage previewOf(const CameraFrame &f) {
    if (f.planes.size() < 3 || f.width < 2 || f.height < 2)
        return {};
    const CameraPlane &y = f.planes[0], &u = f.planes[1], &v = f.planes[2];
    const int uStep = u.pixelStride.value_or(1), vStep = v.pixelStride.value_or(1);
    const int w = f.width / 2, h = f.height / 2;
    const auto at = [](const CameraPlane &p, int x, int y, int step) -> int {
        const qsizetype i = qsizetype(y) * p.bytesPerRow + qsizetype(x) * step;
        return i >= 0 && i < p.bytes.size() ? quint8(p.bytes[i]) : 128;
    };
    QImage out(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(row));
        for (int col = 0; col < w; ++col) {
            const double luma = at(y, col * 2, row * 2, 1);
            const double cb = at(u, col, row, uStep) - 128.0, cr = at(v, col, row, vStep) - 128.0;
            line[col] = qRgb(qBound(0, int(luma + 1.402 * cr), 255), qBound(0, int(luma - 0.344136 * cb - 0.714136 * cr), 255),
                             qBound(0, int(luma + 1.772 * cb), 255));
        }
    }
    return out;
}

// The test screen's bar: the plain bar's white title (and back arrow) on black, like the page.
class BlackAppBar : public PlainAppBar {
public:
    BlackAppBar(const QString &title, QWidget *parent) : PlainAppBar(title, false, {}, parent) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
};
} // namespace face_screens_detail

LiveFaceEnrollScreen::LiveFaceEnrollScreen(const QString &learnerName, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("liveFaceEnrollScreen"));
    m_title = QStringLiteral("Enroll ") + (learnerName.isEmpty() ? QStringLiteral("Learner") : learnerName);
    auto *body = new QWidget(this);
    auto *bl = new QVBoxLayout(body);
    bl->addStretch();
    auto *icon = MaterialIcons::label(face_screens_detail::kDesktopIcon, 64, QColor(0x9E, 0x9E, 0x9E), body);
    icon->setAlignment(Qt::AlignCenter);
    bl->addWidget(icon, 0, Qt::AlignHCenter);
    bl->addSpacing(16);
    auto *text = new QLabel(QStringLiteral("Face enrolment is not available on desktop"), body);
    text->setAlignment(Qt::AlignCenter);
    bl->addWidget(text);
    bl->addStretch();
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomAppBar(m_title, o, this));
}

LiveFaceEnrollScreen::~LiveFaceEnrollScreen() {
    m_detection.dispose();
    fireAndForget(face_screens_detail::releaseAll(m_embeddings, m_enrollment), QStringLiteral("Face services release"));
}

FaceRecognitionTestScreen::FaceRecognitionTestScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("faceRecognitionTestScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *body = new QWidget(this);
    auto *bl = new QVBoxLayout(body);
    // The preview takes three parts of the height; until the camera is initialised a white
    // spinner stands in its place.
    auto *previewBox = new QWidget(body);
    previewBox->setMinimumHeight(240);
    auto *pl = new QVBoxLayout(previewBox);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new LoadingIndicator(36, previewBox);
    spinner->setColor(Qt::white);
    spinner->setAccessibleName(QStringLiteral("Starting the camera"));
    m_previewSpinner = spinner;
    pl->addWidget(spinner, 0, Qt::AlignCenter);
    m_preview = new QLabel(previewBox);
    m_preview->setObjectName(QStringLiteral("cameraPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("color: white;"));
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored); // its picture follows its size, never the reverse
    m_preview->hide();
    pl->addWidget(m_preview, 1);
    bl->addWidget(previewBox, 3);
    m_status = face_screens_detail::panel(QStringLiteral("DETECTION"), QColor(0x42, 0x42, 0x42), body, bl);
    m_status->setObjectName(QStringLiteral("detectionStatus"));
    m_status->setText(QStringLiteral("Initialising…"));
    m_result = face_screens_detail::panel(QStringLiteral("EMBEDDING SIMILARITY"), QColor(0x0D, 0x47, 0xA1), body, bl);
    m_result->setObjectName(QStringLiteral("similarityResult"));
    m_result->setText(QStringLiteral("Tap \"Capture & Compare\" with face in frame"));
    auto *row = new QHBoxLayout();
    m_capture = new QPushButton(QStringLiteral("Capture Reference"), body);
    m_capture->setObjectName(QStringLiteral("captureButton"));
    m_capture->setAccessibleName(QStringLiteral("Capture Reference"));
    // A background with no border was drawn as the style's light gradient of it (white on light
    // blue); with a border the sheet draws the colour itself, and the focus shows as a dark rim.
    m_capture->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; padding: 8px; border: 2px solid #1976D2;"
                                            " border-radius: 4px; } QPushButton:focus { border-color: #0D2A4F; }"));
    connect(m_capture, &QPushButton::clicked, this, [this] { fireAndForget(captureAndCompare(), QStringLiteral("Face capture")); });
    auto *resetButton = new QPushButton(QStringLiteral("Reset"), body);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    resetButton->setAccessibleName(QStringLiteral("Reset"));
    resetButton->setStyleSheet(QStringLiteral("QPushButton { background: #424242; color: white; padding: 8px; border: 2px solid #424242;"
                                              " border-radius: 4px; } QPushButton:focus { border-color: #000000; }"));
    connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
    row->addWidget(m_capture);
    row->addWidget(resetButton);
    bl->addLayout(row);
    // The body below the bar fills the page, on black.
    body->setObjectName(QStringLiteral("faceTestBody"));
    body->setAutoFillBackground(true);
    body->setPalette(pal);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new face_screens_detail::BlackAppBar(QStringLiteral("Face Recognition Test"), this);
    bar->setObjectName(QStringLiteral("faceTestBar"));
    outer->addWidget(bar, 0);
    outer->addWidget(body, 1);
    // A camera's screen: black in dark mode too (inverted with the rest it turned white).
    SafeImage::guard(this);
    fireAndForget(init(), QStringLiteral("Face test start"));
}

FaceRecognitionTestScreen::~FaceRecognitionTestScreen() {
    if (const auto camera = m_camera)
        fireAndForget(face_screens_detail::releaseCamera(camera), QStringLiteral("Face test camera"));
    m_detection.dispose();
    fireAndForget(face_screens_detail::releaseAll(m_embeddings, nullptr), QStringLiteral("Face test release"));
}

QString FaceRecognitionTestScreen::statusText() const { return m_status->text(); }
QString FaceRecognitionTestScreen::resultText() const { return m_result->text(); }
bool FaceRecognitionTestScreen::previewWaiting() const { return !m_previewSpinner->isHidden(); }
QPixmap FaceRecognitionTestScreen::previewPicture() const { return m_preview->pixmap(); }

QCoro::Task<> FaceRecognitionTestScreen::init() {
    QPointer<FaceRecognitionTestScreen> alive(this);
    try {
        const auto stream = Plugins::get<ICameraStream>();
        QList<CameraDescription> cameras;
        if (stream)
            cameras = co_await stream->availableCameras();
        if (!alive)
            co_return;
        if (cameras.isEmpty()) {
            m_status->setText(QStringLiteral("ERROR: No cameras found"));
            m_previewSpinner->hide(); // no camera will come: nothing is being waited for
            co_return;
        }
        CameraDescription chosen = cameras.first();
        for (const CameraDescription &c : cameras)
            if (c.lens == CameraDescription::Lens::Front) {
                chosen = c;
                break;
            }
        m_camera = stream->createController(chosen);
        const auto camera = m_camera;
        co_await camera->initialize();
        if (!alive)
            co_return;
        m_previewSpinner->hide();
        m_preview->setText(QStringLiteral("Camera ready"));
        m_preview->show();
        // The preview shows the camera from now on; its pictures reach the face detector only
        // once a capture has started the detector's stream.
        camera->startStream([alive](const CameraFrame &frame) {
            if (alive)
                alive->showFrame(frame);
        });
        m_detection.init();
        const auto embeddings = m_embeddings;
        co_await embeddings->init();
        if (!alive)
            co_return;
        if (!m_detection.isSupported())
            m_status->setText(QStringLiteral("ERROR: Play Services not available on this device"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("FaceRecognitionTest error: ") + QString::fromUtf8(e.what()));
        // A camera that is busy or refuses is said, not left at "Initialising…" for good; the
        // error's own text is for the console.
        if (alive) {
            m_previewSpinner->hide(); // the opening has ended: nothing is being waited for
            m_status->setText(QStringLiteral("ERROR: ") + face_screens_detail::cameraFailureText(e));
        }
    }
}

QCoro::Task<> FaceRecognitionTestScreen::captureAndCompare() {
    QPointer<FaceRecognitionTestScreen> alive(this);
    if (m_capturing || !m_camera)
        co_return;
    m_capturing = true;
    m_capture->setEnabled(false);
    m_result->setText(QStringLiteral("Capturing…"));
    const auto camera = m_camera;
    try {
        co_await camera->stopStream();
        if (!alive)
            co_return;
        // No face is ever detected on this desktop, so a capture ends without a comparison.
        m_result->setText(QStringLiteral("No face detected — ensure face is visible first"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("FaceRecognitionTest error: ") + QString::fromUtf8(e.what()));
        if (!alive)
            co_return;
        m_result->setText(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    }
    // The stream again, its pictures now going to the face detector as well as the preview.
    camera->startStream([alive](const CameraFrame &frame) {
        if (!alive)
            return;
        alive->showFrame(frame);
        alive->m_detection.onCameraImage();
    });
    m_capturing = false;
    m_capture->setEnabled(true);
}

void FaceRecognitionTestScreen::showFrame(const CameraFrame &frame) {
    const QImage picture = face_screens_detail::previewOf(frame);
    if (picture.isNull())
        return;
    m_preview->setPixmap(QPixmap::fromImage(picture.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void FaceRecognitionTestScreen::reset() {
    m_hasReference = false;
    m_result->setText(QStringLiteral("Reference cleared. Tap \"Capture Reference\" again."));
}
