#include "linux_file_saver.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include "plugins/file_dialog_filter.h"
#include "plugins/plugin_error.h"
#include "ui/dialog_closed.h"

QString LinuxFileSaver::safeBaseName(const QString &suggested) {
    QString name = suggested;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // No control characters (a line break in a name) and no direction marks, which can make
    // "lesson\u202Evm4.sh" read as "lessonhs.4mv".
    name.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
               u == 0x200E || u == 0x200F || u == 0x061C;
    });
    // No hidden file: leading dots go, also behind white space (" .bashrc").
    for (QString before; before != name;) {
        before = name;
        name = name.trimmed();
        while (name.startsWith(QLatin1Char('.')))
            name.remove(0, 1);
    }
    if (name.isEmpty())
        return QStringLiteral("file");
    // A longer name than a folder can hold (255 bytes) could never be written: the part before the
    // extension is cut short, whole characters only.
    constexpr qsizetype kMaxBytes = 255;
    if (name.toUtf8().size() <= kMaxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    qsizetype room = kMaxBytes - extension.toUtf8().size();
    qsizetype end = 0;
    while (end < name.size() - extension.size()) {
        const bool pair = name[end].isHighSurrogate() && end + 1 < name.size() && name[end + 1].isLowSurrogate();
        const char32_t u = pair ? QChar::surrogateToUcs4(name[end], name[end + 1]) : name[end].unicode();
        const qsizetype bytes = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
        if (bytes > room)
            break;
        room -= bytes;
        end += pair ? 2 : 1;
    }
    return name.left(end).trimmed() + extension;
}

QString LinuxFileSaver::withDefaultSuffix(const QString &path, const QStringList &allowedExtensions) {
    if (allowedExtensions.isEmpty() || path.isEmpty())
        return path;
    // A dot in a typed name ("Gr 7.1 marks") is not an extension of the kinds offered.
    const QString suffix = QFileInfo(path).suffix();
    for (const QString &e : allowedExtensions)
        if (suffix.compare(e, Qt::CaseInsensitive) == 0)
            return path;
    QString base = path;
    while (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    return base + QLatin1Char('.') + allowedExtensions.first();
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
        // Writing (and flushing to the disk) megabytes to a USB stick or a network share takes
        // seconds: done on a worker so the window stays live. A write error comes back here as
        // the PluginError it was.
        auto promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> writing = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([promise, write = m_write, path, bytes = request.bytes] {
            try {
                write(path, bytes);
                promise->addResult(true);
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        const bool written = co_await writing;
        Q_UNUSED(written);
        co_return path;
    }
}
