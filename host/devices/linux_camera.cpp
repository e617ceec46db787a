#include "devices/linux_camera.h"

#include <QApplication>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "devices/linux_camera_dialog.h"
#include "plugins/plugin_error.h"

bool LinuxCamera::isAvailable() const { return !QMediaDevices::videoInputs().isEmpty(); }

QCoro::Task<CapturedImage> LinuxCamera::takePicture() {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        throw PluginError::unavailable(QStringLiteral("The camera"));
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        device = inputs.first();
    QPointer dialog = new CameraPictureDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->startCamera(device);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (result != QDialog::Accepted || !dialog)
        co_return CapturedImage{};
    co_return CapturedImage{dialog->picture(), QStringLiteral("image/jpeg")};
}
