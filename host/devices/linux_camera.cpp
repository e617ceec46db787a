#include "devices/linux_camera.h"

#include <QApplication>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QScopeGuard>

#include "devices/linux_camera_dialog.h"
#include "plugins/plugin_error.h"
#include "ui/dialog_closed.h"

bool LinuxCamera::isAvailable() const { return !QMediaDevices::videoInputs().isEmpty(); }

QCoro::Task<CapturedImage> LinuxCamera::takePicture() {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        throw PluginError::unavailable(QStringLiteral("The camera"));
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        device = inputs.first();
    const QPointer dialog = new CameraPictureDialog(QApplication::activeWindow());
    const auto dropDialog = qScopeGuard([dialog] { delete dialog.data(); });
    dialog->startCamera(device);
    const int result = co_await dialogClosed(dialog);
    if (result != QDialog::Accepted || !dialog)
        co_return CapturedImage{};
    co_return CapturedImage{dialog->picture(), QStringLiteral("image/jpeg")};
}
