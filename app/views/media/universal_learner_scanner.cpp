#include "views/media/universal_learner_scanner.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "plugins/i_audio_player.h"
#include "plugins/i_permissions.h"
#include "plugins/plugins.h"
#include "services/app_navigation.h"
#include "widgets/builders/custom_app_bar.h"
#include "ui/navigator.h"
#include "widgets/style/material_icons.h"

namespace universal_learner_scanner_detail {
constexpr char16_t kDesktopIcon = 0xe30c; // desktop_windows
constexpr char16_t kFlipIcon = 0xefeb;    // cameraswitch

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The first camera with the lens, or the first camera when none has it (the list is not empty).
CameraDescription cameraWith(const QList<CameraDescription> &cameras, CameraDescription::Lens lens) {
    for (const CameraDescription &c : cameras)
        if (c.lens == lens)
            return c;
    return cameras.first();
}

int rotationOf(int sensorOrientation) {
    switch (sensorOrientation) {
    case 0:
    case 90:
    case 180:
    case 270: return sensorOrientation;
    default: return 0;
    }
}

UniversalLearnerScanner::Lifecycle lifecycleOf(Qt::ApplicationState s) {
    switch (s) {
    case Qt::ApplicationActive: return UniversalLearnerScanner::Lifecycle::Resumed;
    case Qt::ApplicationInactive: return UniversalLearnerScanner::Lifecycle::Inactive;
    case Qt::ApplicationHidden: return UniversalLearnerScanner::Lifecycle::Hidden;
    case Qt::ApplicationSuspended: return UniversalLearnerScanner::Lifecycle::Paused;
    }
    return UniversalLearnerScanner::Lifecycle::Hidden;
}

// Keeps the black scanning area as tall as the app bar's body shows, less the room the list
// keeps after it: it fills the window without making the page scroll (a fixed height scrolled
// at 800x600 and left most of a large window empty). Content taller than that still scrolls.
class FillShownHeight : public QObject {
public:
    FillShownHeight(QWidget *body, QWidget *viewport) : QObject(body), m_body(body) { viewport->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize && m_body) {
            const int shown = static_cast<QWidget *>(watched)->height() - CustomAppBar::kListEndSpace;
            const int content = m_body->layout() ? m_body->layout()->minimumSize().height() : 0;
            m_body->setMinimumHeight(std::max(content, shown));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_body;
};

} // namespace universal_learner_scanner_detail

UniversalLearnerScanner::UniversalLearnerScanner(Options options, QWidget *parent)
    : QWidget(parent), m_o(std::move(options)) {
    setObjectName(QStringLiteral("universalLearnerScanner"));
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { handleLifecycle(universal_learner_scanner_detail::lifecycleOf(s)); });

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("scannerBody"));
    if (m_o.showAppBar) {
        body->setAttribute(Qt::WA_StyledBackground, true);
        body->setStyleSheet(QStringLiteral("#scannerBody { background: black; }"));
    }
    auto *bl = new QVBoxLayout(body);
    bl->addStretch();
    auto *icon = MaterialIcons::label(universal_learner_scanner_detail::kDesktopIcon, 64, QColor(0x9E, 0x9E, 0x9E), body);
    icon->setAlignment(Qt::AlignCenter);
    bl->addWidget(icon, 0, Qt::AlignHCenter);
    bl->addSpacing(16);
    auto *text = new QLabel(QStringLiteral("Camera scanning is not available on desktop"), body);
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(m_o.showAppBar ? QStringLiteral("color: white;") : QString());
    bl->addWidget(text);
    if (m_o.typedCodes) {
        bl->addSpacing(24);
        m_codeField = new QLineEdit(body);
        m_codeField->setObjectName(QStringLiteral("typedCode"));
        m_codeField->setAccessibleName(QStringLiteral("Code"));
        m_codeField->setPlaceholderText(QStringLiteral("Type a code and press Enter"));
        m_codeField->setMaxLength(256);
        m_codeField->setMinimumWidth(320);
        m_codeField->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; padding: 8px; border-radius: 6px; }"));
        connect(m_codeField, &QLineEdit::returnPressed, this, &UniversalLearnerScanner::submitTypedCode);
        bl->addWidget(m_codeField, 0, Qt::AlignHCenter);
        QTimer::singleShot(0, m_codeField, [field = m_codeField] { field->setFocus(); });
    }
    bl->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!m_o.showAppBar) {
        outer->addWidget(body);
        return;
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto *flip = new QToolButton();
    flip->setObjectName(QStringLiteral("flipCamera"));
    flip->setText(QString(QChar(universal_learner_scanner_detail::kFlipIcon)));
    flip->setFont(MaterialIcons::font(24));
    flip->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none;"));
    flip->setToolTip(QStringLiteral("Flip camera"));
    flip->setAccessibleName(QStringLiteral("Flip camera"));
    flip->setFocusPolicy(Qt::StrongFocus);
    connect(flip, &QToolButton::clicked, this, [this] { fireAndForget(flipCamera(), QStringLiteral("Flip camera")); });

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    o.optionMenu = flip;
    o.leftActionFunction = [] { AppNavigation::back(); };
    auto *bar = new CustomAppBar(m_o.title, o, this);
    outer->addWidget(bar);
    if (QScrollArea *scroll = bar->scrollArea())
        new universal_learner_scanner_detail::FillShownHeight(body, scroll->viewport());
}

UniversalLearnerScanner::~UniversalLearnerScanner() {
    if (const auto camera = m_camera) {
        auto release = [](std::shared_ptr<ICameraStreamController> c) -> QCoro::Task<> {
            try {
                co_await c->stopStream();
            } catch (const std::exception &) {
            }
            co_await c->dispose();
        };
        fireAndForget(release(camera), QStringLiteral("Scanner camera release"));
    }
}

std::optional<Nv21Picture> UniversalLearnerScanner::buildInputImage(const CameraFrame &frame, int sensorOrientation) {
    if (frame.planes.size() < 3)
        return std::nullopt;
    const CameraPlane &y = frame.planes[0];
    const CameraPlane &u = frame.planes[1];
    const CameraPlane &v = frame.planes[2];
    const qsizetype chroma = qsizetype(frame.width / 2) * (frame.height / 2);
    Nv21Picture out;
    out.bytes.reserve(y.bytes.size() + 2 * chroma);
    out.bytes.append(y.bytes);
    const int vStride = v.pixelStride.value_or(1);
    const int uStride = u.pixelStride.value_or(1);
    for (qsizetype j = 0; j < chroma; ++j) {
        const qsizetype vi = j * vStride, ui = j * uStride;
        // A plane shorter than the frame claims gives mid-grey rather than reading past its end.
        out.bytes.append(vi < v.bytes.size() ? v.bytes[vi] : char(128));
        out.bytes.append(ui < u.bytes.size() ? u.bytes[ui] : char(128));
    }
    out.width = frame.width;
    out.height = frame.height;
    out.rotation = universal_learner_scanner_detail::rotationOf(sensorOrientation);
    out.bytesPerRow = y.bytesPerRow;
    return out;
}

QCoro::Task<> UniversalLearnerScanner::handleIdentified(QString code) {
    QPointer<UniversalLearnerScanner> alive(this);
    if (m_processing)
        co_return;
    const qint64 nowUs = Clock::nowMs() * 1000;
    if (code == m_lastCode && nowUs - m_lastAcceptedUs < kRepeatWindowUs)
        co_return;
    m_lastCode = code;
    m_lastAcceptedUs = nowUs;
    m_processing = true;

    co_await playBeep();
    if (!alive)
        co_return;

    bool closed = false;
    try {
        if (const AsyncHandler handler = m_o.onScannedAsync) {
            co_await handler(code);
        } else if (const Handler handler = m_o.onIdentified) {
            handler(code);
        } else if (const Handler handler = m_o.onScanned) {
            handler(code);
            closed = true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Scanner callback error: ") + universal_learner_scanner_detail::what(e));
    }
    if (!alive)
        co_return;
    if (closed) {
        // The scanner's own page closes, and only while it is on top: a handler that closed it
        // already, or something opened over it during the beep, is not followed by a second close.
        Navigator::instance().backFrom(this, QVariant(code));
        co_return;
    }
    Clock::singleShot(kRearmMs, this, [this] {
        m_processing = false;
        // Codes typed while the last one was handled are taken now, in the order typed (a
        // repeat that is ignored leaves the turn to the next one).
        while (!m_processing && !m_typedWaiting.isEmpty())
            fireAndForget(handleIdentified(m_typedWaiting.takeFirst()), QStringLiteral("Scanner typed code"));
    });
}

void UniversalLearnerScanner::submitTypedCode() {
    if (!m_codeField)
        return;
    const QString code = m_codeField->text().trimmed();
    if (code.isEmpty())
        return;
    // The field is emptied for the next code even while one is handled: a reader that types
    // would otherwise add its next code onto this one and send the two as one.
    m_codeField->clear();
    if (m_processing) {
        m_typedWaiting.append(code);
        return;
    }
    fireAndForget(handleIdentified(code), QStringLiteral("Scanner typed code"));
}

QCoro::Task<> UniversalLearnerScanner::playBeep() {
    QPointer<UniversalLearnerScanner> alive(this);
    try {
        const auto player = Plugins::get<IAudioPlayer>();
        if (!player)
            co_return;
        co_await player->stop();
        if (!alive)
            co_return;
        co_await player->play(QUrl(QStringLiteral("qrc") + QString::fromLatin1(kBeepAsset)), 1.0);
    } catch (const std::exception &) {
        // No sound is not a failure of the scan.
    }
}

QCoro::Task<> UniversalLearnerScanner::detectBarcode(CameraFrame frame) {
    QPointer<UniversalLearnerScanner> alive(this);
    const auto recogniser = m_recogniser;
    if (!recogniser || m_detecting)
        co_return;
    m_detecting = true;
    try {
        const std::optional<Nv21Picture> input = buildInputImage(frame, m_current ? m_current->sensorOrientation : 0);
        if (input) {
            const QStringList codes = co_await recogniser->decodeQr(*input);
            if (alive && !codes.isEmpty() && !codes.first().isEmpty())
                fireAndForget(handleIdentified(codes.first()), QStringLiteral("Scanner code"));
        }
    } catch (const std::exception &) {
        // An unreadable frame is dropped.
    }
    if (alive)
        m_detecting = false;
}

void UniversalLearnerScanner::startStream() {
    const auto camera = m_camera;
    if (!camera || !m_current || !camera->isInitialized())
        return;
    QPointer<UniversalLearnerScanner> self(this);
    camera->startStream([self](const CameraFrame &frame) {
        if (!self || self->m_processing || self->m_detecting)
            return;
        fireAndForget(self->detectBarcode(frame), QStringLiteral("Scanner frame"));
    });
}

QCoro::Task<> UniversalLearnerScanner::initCamera() {
    QPointer<UniversalLearnerScanner> alive(this);
    const int turn = ++m_cameraTurn;
    try {
        if (const auto permissions = Plugins::get<IPermissions>()) {
            const PermissionStatus s = co_await permissions->request(Permission::Camera);
            if (!alive || turn != m_cameraTurn || s != PermissionStatus::Granted)
                co_return;
        }
        const auto stream = Plugins::get<ICameraStream>();
        if (!stream)
            co_return;
        const QList<CameraDescription> cameras = co_await stream->availableCameras();
        if (!alive || turn != m_cameraTurn || cameras.isEmpty())
            co_return;
        const CameraDescription chosen = universal_learner_scanner_detail::cameraWith(cameras, CameraDescription::Lens::Back);
        m_current = chosen;
        m_camera = stream->createController(chosen);
        const auto camera = m_camera;
        co_await camera->initialize();
        if (!alive || turn != m_cameraTurn)
            co_return;
        m_recogniser = Plugins::get<IBarcodeDecoder>();
        startStream();
    } catch (const std::exception &e) {
        if (alive)
            Console::line(QStringLiteral("Scanner camera start failed: ") + universal_learner_scanner_detail::what(e));
    }
}

QCoro::Task<> UniversalLearnerScanner::releaseCamera() {
    QPointer<UniversalLearnerScanner> alive(this);
    const auto camera = m_camera;
    if (!camera)
        co_return;
    try {
        co_await camera->stopStream();
    } catch (const std::exception &) {
    }
    try {
        co_await camera->dispose();
    } catch (const std::exception &) {
    }
}

QCoro::Task<> UniversalLearnerScanner::flipCamera() {
    QPointer<UniversalLearnerScanner> alive(this);
    const int turn = ++m_cameraTurn;
    try {
        const auto stream = Plugins::get<ICameraStream>();
        if (!stream)
            co_return;
        const QList<CameraDescription> cameras = co_await stream->availableCameras();
        if (!alive || turn != m_cameraTurn || cameras.size() <= 1)
            co_return;
        co_await releaseCamera();
        if (!alive || turn != m_cameraTurn)
            co_return;
        const bool toBack = !m_current || m_current->lens != CameraDescription::Lens::Back;
        const auto target = toBack ? CameraDescription::Lens::Back : CameraDescription::Lens::Front;
        const CameraDescription chosen = universal_learner_scanner_detail::cameraWith(cameras, target);
        m_current = chosen;
        m_camera = stream->createController(chosen);
        const auto camera = m_camera;
        co_await camera->initialize();
        if (!alive || turn != m_cameraTurn)
            co_return;
        update();
        startStream();
    } catch (const std::exception &e) {
        if (alive)
            Console::line(QStringLiteral("Scanner camera flip failed: ") + universal_learner_scanner_detail::what(e));
    }
}

void UniversalLearnerScanner::handleLifecycle(Lifecycle state) {
    if (state == Lifecycle::Resumed && !m_camera) {
        fireAndForget(initCamera(), QStringLiteral("Scanner camera"));
    } else if (state == Lifecycle::Paused) {
        ++m_cameraTurn; // a start or flip still under way goes no further
        if (m_camera) {
            fireAndForget(releaseCamera(), QStringLiteral("Scanner camera release"));
            m_camera.reset();
        }
    }
}

void UniversalLearnerScanner::openForSearch(Handler onScanned) {
    Options o;
    o.onScanned = std::move(onScanned);
    o.enableFace = true;
    o.enableNfc = true;
    o.title = QStringLiteral("Scan");
    o.showAppBar = true;
    // Without a camera (or with a reader that types) the code is typed: the page is not a dead end.
    o.typedCodes = true;
    auto builder = [o] { return new UniversalLearnerScanner(o); };
    fireAndForget(Navigator::instance().push(builder), QStringLiteral("Learner scanner"));
}
