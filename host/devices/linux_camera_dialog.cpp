#include "devices/linux_camera_dialog.h"

#include <QAccessible>
#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoSink>

#include "core/clock.h"
#include "core/console.h"

CameraPictureDialog::CameraPictureDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Camera"));
    setObjectName(QStringLiteral("cameraPictureDialog"));
    m_sink = new QVideoSink(this);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraPictureDialog::frameArrived);

    m_view = new QLabel(QStringLiteral("Starting the camera…"), this);
    m_view->setObjectName(QStringLiteral("cameraView"));
    m_view->setAccessibleName(QStringLiteral("Camera view"));
    // The name hides the text the view shows: what it says (starting, a failure) is its description.
    m_view->setAccessibleDescription(m_view->text());
    // The view shows the camera system's own error text (a device's name may be in it): never markup.
    m_view->setTextFormat(Qt::PlainText);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setWordWrap(true);
    m_view->setMinimumSize(480, 360);
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_view->setStyleSheet(QStringLiteral("background: black; color: white;"));

    m_take = new QPushButton(QStringLiteral("Take picture"), this);
    m_take->setObjectName(QStringLiteral("takePicture"));
    m_take->setAccessibleName(QStringLiteral("Take picture"));
    m_take->setDefault(true);
    m_take->setEnabled(false); // until the first frame is on view
    connect(m_take, &QPushButton::clicked, this, &CameraPictureDialog::takePicture);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelPicture"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_take);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    connect(this, &QDialog::rejected, this, [this] { m_jpeg.clear(); });
    // A camera that starts but never sends a picture (held by another program, a broken driver)
    // would leave the dialog saying it is starting for good.
    Clock::singleShot(kFirstFrameLimitMs, this, [this] {
        if (!m_sawFrame && !m_problemShown)
            showProblem(QStringLiteral("no picture came from it within %1 seconds").arg(kFirstFrameLimitMs / 1000));
    });
}

CameraPictureDialog::~CameraPictureDialog() {
    // The camera stops before the view's sink goes.
    if (m_session) {
        m_session->setCamera(nullptr);
        m_session->setVideoSink(nullptr);
    }
    m_camera.reset();
    m_session.reset();
}

void CameraPictureDialog::startCamera(const QCameraDevice &device) {
    m_camera = std::make_unique<QCamera>(device);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink);
    connect(m_camera.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &text) { showCameraFailure(text); });
    m_camera->start();
    if (m_camera->error() != QCamera::NoError)
        showCameraFailure(m_camera->errorString());
}

void CameraPictureDialog::showCameraFailure(const QString &frameworkText) {
    // The media framework's own words ("Camera is in use", a device path) are for the console.
    Console::line(QStringLiteral("Camera: ") + (frameworkText.isEmpty() ? QStringLiteral("unknown error") : frameworkText));
    showProblem(QStringLiteral("check that it is connected and not in use by another program, then try again"));
}

QString CameraPictureDialog::viewText() const { return m_view->text(); }

void CameraPictureDialog::showProblem(const QString &text) {
    m_problemShown = true;
    m_last = QVideoFrame();
    m_take->setEnabled(false);
    m_view->setPixmap(QPixmap());
    m_view->setText(QStringLiteral("The camera could not be started: ") + (text.isEmpty() ? QStringLiteral("unknown error") : text));
    m_view->setAccessibleDescription(m_view->text());
    QAccessibleEvent alert(m_view, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void CameraPictureDialog::frameArrived(const QVideoFrame &frame) {
    if (!frame.isValid())
        return;
    m_last = frame;
    m_take->setEnabled(true);
    // Until the first picture the keyboard could only rest on Cancel, where Space closes the
    // dialog: with the picture on view it goes to "Take picture", which a screen reader then says.
    if (!m_sawFrame && m_cancel->hasFocus())
        m_take->setFocus(Qt::OtherFocusReason);
    m_sawFrame = true;
    if (!m_view->accessibleDescription().isEmpty())
        m_view->setAccessibleDescription(QString()); // the picture is on view
    // Frames may come faster than they are drawn: one repaint at a time, of the newest frame.
    if (m_repaintPending)
        return;
    m_repaintPending = true;
    QTimer::singleShot(0, this, &CameraPictureDialog::repaintView);
}

void CameraPictureDialog::repaintView() {
    m_repaintPending = false;
    const QImage image = m_last.toImage();
    if (image.isNull())
        return;
    m_view->setPixmap(QPixmap::fromImage(image.scaled(m_view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void CameraPictureDialog::takePicture() {
    const QImage image = m_last.toImage();
    if (image.isNull())
        return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 90) || jpeg.isEmpty()) {
        showProblem(QStringLiteral("the picture could not be saved"));
        return;
    }
    m_jpeg = jpeg;
    accept();
}
