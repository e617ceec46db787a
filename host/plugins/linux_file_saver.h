#pragma once
#include <functional>

#include "plugins/i_file_saver.h"

// Asks for a place with the desktop's save dialog (not blocking the event loop) and writes the
// bytes atomically on a worker; an existing file is replaced only when the user says so.
class LinuxFileSaver : public IFileSaver {
public:
    // Writes the bytes to the path, throwing PluginError on failure; called on a worker thread.
    using Writer = std::function<void(const QString &path, const QByteArray &bytes)>;
    explicit LinuxFileSaver(Writer writer = &LinuxFileSaver::writeAtomically) : m_write(std::move(writer)) {}
    QCoro::Task<QString> saveFile(FileSaveRequest request) override;
    // The suggested name reduced to a plain base name: no folders, no "..", no control characters
    // or direction marks, never empty, and never longer than a file name may be (the extension kept).
    static QString safeBaseName(const QString &suggested);
    // The chosen path with the first allowed extension added unless it ends in one of them.
    static QString withDefaultSuffix(const QString &path, const QStringList &allowedExtensions);
    // Writes bytes to path atomically; throws PluginError on failure.
    static void writeAtomically(const QString &path, const QByteArray &bytes);

private:
    Writer m_write;
};
