#include "linux_file_picker.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include "plugins/file_dialog_filter.h"
#include "plugins/plugin_error.h"
#include "ui/dialog_closed.h"

QList<PickedFile> LinuxFilePicker::readPicked(const QStringList &paths, bool withData, qint64 maxBytes) {
    QList<PickedFile> files;
    for (const auto &path : paths) {
        const QFileInfo info(path);
        PickedFile picked{info.fileName(), info.absoluteFilePath(), info.size(), {}};
        // A file over the caller's limit is told by its size on disk and left unread.
        if (withData && (maxBytes <= 0 || info.size() <= maxBytes)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw PluginError(PluginError::kFailed, QStringLiteral("could not read %1: %2").arg(path, f.errorString()));
            picked.bytes = maxBytes > 0 ? f.read(maxBytes + 1) : f.readAll(); // one byte over shows a file that grew
            picked.size = picked.bytes.size();
        }
        files << picked;
    }
    return files;
}

QCoro::Task<QList<PickedFile>> LinuxFilePicker::pickFiles(FilePickRequest request) {
    const QPointer dialog = new QFileDialog(QApplication::activeWindow(), request.dialogTitle,
                                            QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    const auto dropDialog = qScopeGuard([dialog] { delete dialog.data(); });
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    filterByExtensions(dialog, request.allowedExtensions);
    const int result = co_await dialogClosed(dialog);
    if (result != QDialog::Accepted || !dialog)
        co_return QList<PickedFile>();
    const QStringList paths = dialog->selectedFiles();
    if (!request.withData)
        co_return readPicked(paths, false, 0);
    // A picked file can be megabytes on a slow stick or a network share: read on a worker so the
    // window stays live. A read error comes back here as the PluginError it was.
    auto promise = std::make_shared<QPromise<QList<PickedFile>>>();
    QFuture<QList<PickedFile>> reading = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, paths, maxBytes = request.maxBytes] {
        try {
            promise->addResult(readPicked(paths, true, maxBytes));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    const QList<PickedFile> files = co_await reading;
    co_return files;
}
