#include "linux_file_saver.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include "plugins/file_dialog_filter.h"
#include "plugins/plugin_error.h"
#include "ui/dialog_closed.h"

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

QString LinuxFileSaver::withDefaultSuffix(const QString &path, const QStringList &allowedExtensions) {
    if (allowedExtensions.isEmpty() || path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + allowedExtensions.first();
}

void LinuxFileSaver::writeAtomically(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PluginError(PluginError::kFailed, QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
}

QCoro::Task<QString> LinuxFileSaver::saveFile(FileSaveRequest request) {
    // The questions belong to the same window: a child of a dialog would go with it.
    const QPointer<QWidget> window = QApplication::activeWindow();
    QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QLatin1Char('/') + safeBaseName(request.suggestedName);
    for (;;) {
        const QPointer dialog = new QFileDialog(window, request.dialogTitle, start);
        const auto dropDialog = qScopeGuard([dialog] { delete dialog.data(); });
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Replacing is asked about below, once the extension is on the name: a desktop's own dialog
        // asks about the name as typed, and would let "report" replace "report.csv" unasked.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        filterByExtensions(dialog, request.allowedExtensions);
        const int result = co_await dialogClosed(dialog);
        if (result != QDialog::Accepted || !dialog)
            co_return QString();
        const QStringList chosen = dialog->selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty())
            co_return QString();
        const QString path = withDefaultSuffix(chosen.first(), request.allowedExtensions);
        if (QFileInfo::exists(path)) {
            const QPointer ask = new QMessageBox(QMessageBox::Warning, request.dialogTitle,
                                                 QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
                                                 QMessageBox::Yes | QMessageBox::No, window);
            const auto dropAsk = qScopeGuard([ask] { delete ask.data(); });
            ask->setTextFormat(Qt::PlainText); // the file's name is the user's, shown as typed
            ask->setDefaultButton(QMessageBox::No);
            co_await dialogClosed(ask);
            if (!ask || ask->clickedButton() != ask->button(QMessageBox::Yes)) {
                start = path; // back to the dialog, to choose another name
                continue;
            }
        }
        writeAtomically(path, request.bytes);
        co_return path;
    }
}
