#include "linux_file_saver.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

#include "plugins/plugin_error.h"

QString LinuxFileSaver::safeBaseName(const QString &suggested) {
    QString name = suggested;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    name.remove(QChar(0));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("file") : name;
}

void LinuxFileSaver::writeAtomically(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PluginError(PluginError::kFailed, QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
}

QCoro::Task<QString> LinuxFileSaver::saveFile(FileSaveRequest request) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QPointer dialog = new QFileDialog(QApplication::activeWindow(), request.dialogTitle,
                                      folder + QLatin1Char('/') + safeBaseName(request.suggestedName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.allowedExtensions.isEmpty()) {
        QStringList patterns;
        for (const auto &ext : request.allowedExtensions)
            patterns << QStringLiteral("*.") + ext;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        dialog->setDefaultSuffix(request.allowedExtensions.first());
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (result != QDialog::Accepted || !dialog)
        co_return QString();
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        co_return QString();
    writeAtomically(chosen.first(), request.bytes);
    co_return chosen.first();
}
