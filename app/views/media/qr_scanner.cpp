/*
 * Shows a page where a QR code is typed or filled in by a camera controller, and hands the
 * confirmed text back through navigation. Application state changes drive the camera:
 * handleLifecycle gives each change other than Hidden a new turn number and starts a coroutine
 * that stops, restarts or resets the controller. Those that start the camera remember their turn
 * and check after their awaits that the widget still exists and the turn has not been overtaken,
 * so late work ends quietly. m_cameraError and m_retries, shared by these coroutines, decide
 * between a plain restart and a full reset with a permission check.
 */
#include "views/media/qr_scanner.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/toaster.h"
#include "plugins/i_permissions.h"
#include "plugins/i_qr_scanner.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_text_field.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace qr_scanner_detail {
// Registered during static initialisation. The page passes no onBack, so its back arrow falls
// through to AppNavigation::back().
const PageRegistry::Add page(QStringLiteral("/qr_scanner"), [](const RouteCtx &c) {
    return new QRScanner(c.argString(QStringLiteral("title"), QStringLiteral("QR Scanner")), false);
});

constexpr char16_t kDesktopIcon = 0xe30c; // desktop_windows

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

QRScanner::Lifecycle lifecycleOf(Qt::ApplicationState s) {
    switch (s) {
    case Qt::ApplicationActive: return QRScanner::Lifecycle::Resumed;
    case Qt::ApplicationInactive: return QRScanner::Lifecycle::Inactive;
    case Qt::ApplicationHidden: return QRScanner::Lifecycle::Hidden;
    case Qt::ApplicationSuspended: return QRScanner::Lifecycle::Paused;
    }
    // Reached only by a value outside the four cases. Hidden is the neutral answer, as
    // handleLifecycle leaves the camera and the turn untouched for it.
    return QRScanner::Lifecycle::Hidden;
}

QFrame *card(QWidget *parent) {
    auto *f = new QFrame(parent);
    f->setObjectName(QStringLiteral("qrCard"));
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // also give the labels inside the card its background and rounded corners.
    f->setStyleSheet(QStringLiteral("QFrame#qrCard { background: white; border-radius: 12px; }"));
    return f;
}
} // namespace qr_scanner_detail

QRScanner::QRScanner(const QString &title, bool embedded, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_onBack(std::move(onBack)), m_embedded(embedded) {
    setObjectName(QStringLiteral("qrScanner"));
    m_manual = new KTextController(QString(), this);
    // Comes before the connect below, so the first state change already finds the controller, if
    // the platform has one.
    createController();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { handleLifecycle(qr_scanner_detail::lifecycleOf(s)); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (embedded) {
        // Embedded, the widget is just the black box. m_scanArea and m_field are not set on this
        // path, and code using them has to allow for that.
        outer->addWidget(buildPlaceholder(this));
        return;
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);

    auto *instructions = qr_scanner_detail::card(this);
    auto *il = new QVBoxLayout(instructions);
    auto *heading = new QLabel(QStringLiteral("Scan QR Code"), instructions);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px; color: %1;").arg(KitColors::primary.name()));
    il->addWidget(heading);
    il->addWidget(new QLabel(QStringLiteral("Position the QR code within the frame to scan"), instructions));

    QWidget *area = buildPlaceholder(this);
    m_scanArea = area;
    area->setFixedHeight(kMinScanAreaHeight);

    auto *manualCard = qr_scanner_detail::card(this);
    auto *ml = new QVBoxLayout(manualCard);
    KTextFieldOptions fo;
    // The field shares m_manual with the camera callback in createController, so a scanned code
    // appears here as if typed and can be corrected before Done.
    fo.controller = m_manual;
    fo.keyboardType = KInputKind::Text;
    fo.onChange = [this](const QString &) { update(); };
    m_field = new KTextField(QStringLiteral("Manual QR Code"), fo, manualCard);
    m_field->setObjectName(QStringLiteral("manualCode"));
    ml->addWidget(m_field);
    ml->addSpacing(16);
    KButtonOptions bo;
    bo.color = KitColors::primary;
    bo.textColor = Qt::white;
    bo.mainAction = true;
    bo.onTap = [this] { confirmManualCode(); };
    auto *done = new KButton(QStringLiteral("Done"), bo, manualCard);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAccessibleName(QStringLiteral("Done"));
    ml->addWidget(done);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{instructions, area, manualCard};
    o.leftActionFunction = [this] {
        if (m_onBack) {
            // Called through a copy because the callback may delete this screen, and m_onBack with
            // it, while the function is still running.
            const auto onBack = m_onBack;
            onBack();
        } else {
            AppNavigation::back();
        }
    };
    outer->addWidget(new CustomAppBar(title, o, this));
}

QRScanner::~QRScanner() {
    // A destructor cannot co_await, so the release is left to run on its own after the widget is
    // gone. It must not rely on this object.
    if (m_controller)
        fireAndForget(m_controller->dispose(), QStringLiteral("QR scanner dispose"));
}

// Keeps the scan area at half the height but not below the minimum: a page 1000 high asks for 500,
// one 301 high asks for 150 (integer division), and the larger of that and kMinScanAreaHeight
// wins.
void QRScanner::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Half the page's height: a fixed 240 left most of a large window to the cards below it.
    if (m_scanArea)
        m_scanArea->setFixedHeight(std::max(kMinScanAreaHeight, height() / 2));
}

QWidget *QRScanner::buildPlaceholder(QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("scanArea"));
    box->setStyleSheet(QStringLiteral("QFrame#scanArea { background: black; border-radius: 16px; }"));
    // The camera's picture area stays black in dark mode (inverted with the page it was a white box).
    SafeImage::guard(box);
    auto *l = new QVBoxLayout(box);
    l->addStretch();
    auto *icon = MaterialIcons::label(qr_scanner_detail::kDesktopIcon, 64, QColor(0x9E, 0x9E, 0x9E), box);
    icon->setAlignment(Qt::AlignCenter);
    l->addWidget(icon, 0, Qt::AlignHCenter);
    l->addSpacing(16);
    auto *text = new QLabel(QStringLiteral("QR scanning is not available on desktop"), box);
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: white;"));
    l->addWidget(text);
    l->addStretch();
    return box;
}

void QRScanner::createController() {
    // Counts calls, including those that end with no controller because there is no scanner
    // plugin.
    ++m_controllersCreated;
    // The old controller is dropped first, so m_controller stays empty when no plugin is found,
    // and startController then throws. A caller that still has to dispose the old one must copy it
    // beforehand, as manualResetCamera does.
    m_controller.reset();
    // A code the camera reads goes into the manual field, for Done to confirm; a camera whose
    // codes went nowhere was on for nothing.
    QPointer<KTextController> manual = m_manual;
    if (auto scanner = Plugins::get<IQrScanner>())
        m_controller = scanner->createController([manual](const QString &code) {
            if (manual)
                manual->setText(code.trimmed());
        });
}

// Blanks around the code are cut, so "  AB12 " returns "AB12" and blanks alone count as no code:
// the page then stays open with a message.
void QRScanner::confirmManualCode() {
    const QString code = m_manual->text().trimmed();
    if (code.isEmpty()) {
        Toaster::post({.title = QStringLiteral("Error"), .message = QStringLiteral("Please enter a code"),
                       .argb = 0xFFF44336, .position = ToastRequest::Position::Bottom, .durationMs = 2000});
        return;
    }
    // Clears an earlier "Please enter a code" message, which would otherwise linger over the page
    // returned to.
    Toaster::dismissAll();
    AppNavigation::back(QVariant(code));
}

// Example of the turns: Resumed makes turn 5 and its restart waits in a delay; Inactive then makes
// turn 6 and stops the camera. When the delay ends, the restart finds turn 5 overtaken and leaves
// the camera off.
void QRScanner::handleLifecycle(Lifecycle state) {
    if (m_embedded)
        return; // no field for a code: the camera stays off
    if (state != Lifecycle::Hidden) {
        // Both values must be set before the switch: the coroutines started there run at once up
        // to their first suspension and read m_cameraTurn on the way.
        ++m_cameraTurn;
        m_cameraWanted = state == Lifecycle::Resumed;
    }
    switch (state) {
    case Lifecycle::Detached:
    case Lifecycle::Inactive:
    case Lifecycle::Paused:
        fireAndForget(safeStopCamera(), QStringLiteral("QR scanner stop"));
        break;
    case Lifecycle::Resumed:
        // After an error safeRestartCamera would return at once, so coming back to the foreground
        // takes the reset, which clears the error, replaces the controller and checks the
        // permission again.
        if (m_cameraError)
            fireAndForget(manualResetCamera(), QStringLiteral("QR scanner reset"));
        else
            fireAndForget(safeRestartCamera(), QStringLiteral("QR scanner restart"));
        break;
    case Lifecycle::Hidden:
        break;
    }
}

// Failures are logged and swallowed, so callers can go on after the await whether or not the
// camera really stopped.
QCoro::Task<> QRScanner::safeStopCamera() {
    QPointer<QRScanner> alive(this);
    // The local copy keeps this call on the controller it began with, even if a reset replaces
    // m_controller during the await.
    const auto controller = m_controller;
    try {
        Console::line(QStringLiteral("QRScanner: stopping camera"));
        if (controller)
            co_await controller->stop();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("QRScanner: camera stop failed (non-critical): ") + qr_scanner_detail::what(e));
    }
}

QCoro::Task<> QRScanner::safeRestartCamera() {
    QPointer<QRScanner> alive(this);
    if (m_cameraError)
        co_return;
    const int turn = m_cameraTurn;
    // C++ does not allow co_await inside a catch handler, so the failure is only noted there and
    // the retry with its delay happens after the try block.
    bool failed = false;
    try {
        Console::line(QStringLiteral("QRScanner: restarting camera"));
        co_await safeStopCamera();
        if (!alive || overtaken(turn))
            co_return;
        co_await Clock::delay(kRestartPauseMs);
        if (!alive || overtaken(turn))
            co_return;
        // False means the turn was overtaken or the widget went away, which is no failure and uses
        // up no retry. A real failure arrives as an exception.
        const bool started = co_await startController(turn);
        if (!alive || !started)
            co_return;
        Console::line(QStringLiteral("QRScanner: camera restarted"));
        update();
    } catch (const std::exception &e) {
        if (alive)
            Console::line(QStringLiteral("QRScanner: camera restart failed: ") + qr_scanner_detail::what(e));
        failed = true;
    }
    if (!failed || !alive || overtaken(turn))
        co_return;
    ++m_retries;
    // The count lives in the object and goes back to 0 only on a successful start or a reset. Were
    // the limit 3, the first and second failures would be retried and the third would set the
    // error.
    if (m_retries < kMaxRestartAttempts) {
        Console::line(QStringLiteral("QRScanner: restart attempt %1/%2").arg(m_retries).arg(kMaxRestartAttempts));
        co_await Clock::delay(kRetryPauseMs);
        if (!alive || overtaken(turn))
            co_return;
        co_await safeRestartCamera();
        co_return;
    }
    // From here restarts return at once; the next Resumed goes through manualResetCamera instead.
    m_cameraError = true;
    update();
}

QCoro::Task<bool> QRScanner::startController(int turn) {
    QPointer<QRScanner> alive(this);
    const auto controller = m_controller;
    // Thrown rather than returned as false, so that a missing controller follows the same error
    // path as a failed start in both callers.
    if (!controller)
        throw std::runtime_error("no camera scanner");
    co_await controller->start();
    if (!alive)
        co_return false;
    if (overtaken(turn)) {
        // Stopped while it started: the stop found it not yet running, so it is stopped now.
        if (!m_cameraWanted && controller == m_controller)
            co_await safeStopCamera();
        co_return false;
    }
    m_cameraError = false;
    m_retries = 0;
    co_return true;
}

QCoro::Task<> QRScanner::manualResetCamera() {
    QPointer<QRScanner> alive(this);
    Console::line(QStringLiteral("QRScanner: resetting camera"));
    // A reset takes no turn of its own; it belongs to the lifecycle change that began it and gives
    // way to the next one.
    const int turn = m_cameraTurn;
    m_cameraError = false;
    m_retries = 0;
    update();
    // The new controller takes the old one's place at once: a turn that comes while the old one
    // is released works on the new one, never on the one being released.
    const auto old = m_controller;
    createController();
    try {
        // A failed release is only logged: the new controller is already in place and is started
        // all the same.
        if (old)
            co_await old->dispose();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("QRScanner: camera dispose failed: ") + qr_scanner_detail::what(e));
    }
    if (!alive || overtaken(turn))
        co_return;
    co_await startCamera();
}

QCoro::Task<> QRScanner::startCamera() {
    QPointer<QRScanner> alive(this);
    Console::line(QStringLiteral("QRScanner: starting camera"));
    const int turn = m_cameraTurn;
    const auto permissions = Plugins::get<IPermissions>();
    // Without a permissions plugin there is nothing to ask, so the start goes ahead as if granted.
    PermissionStatus status = PermissionStatus::Granted;
    if (permissions) {
        status = co_await permissions->status(Permission::Camera);
        if (!alive || overtaken(turn))
            co_return;
        // A permanent denial is not asked about again; it falls through to the error below, as
        // does a refusal of the request.
        if (status != PermissionStatus::Granted && status != PermissionStatus::PermanentlyDenied) {
            status = co_await permissions->request(Permission::Camera);
            if (!alive || overtaken(turn))
                co_return;
        }
    }
    if (status != PermissionStatus::Granted) {
        Console::line(QStringLiteral("QRScanner: camera permission not granted"));
        // Marks the refusal as an error so that the next Resumed resets and checks again, which
        // picks up a permission granted in the meantime.
        m_cameraError = true;
        co_return;
    }
    try {
        const bool started = co_await startController(turn);
        if (!alive || !started)
            co_return;
        Console::line(QStringLiteral("QRScanner: camera started"));
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        Console::line(QStringLiteral("QRScanner: camera start failed: ") + qr_scanner_detail::what(e));
        // Unlike safeRestartCamera, a failure here is not retried; the error stands until the next
        // Resumed brings a new reset.
        m_cameraError = true;
    }
}
