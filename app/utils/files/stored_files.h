#pragma once
// Files kept in the cloud file-storage service and files picked from disk: the download-address
// cache (read only: "FIREBASE_URL_CACHE", "FIREBASE_METADATA_CACHE", 7 days), the lookup of a
// storage path, opening an address in the browser and picking one image with its bytes.
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "plugins/i_file_picker.h"

namespace FirebaseUrlCache {
constexpr qint64 kFreshMs = 7LL * 86400 * 1000;
std::optional<QString> getCachedUrl(const QString &storagePath);
} // namespace FirebaseUrlCache

class StoredFileError : public std::runtime_error {
public:
    explicit StoredFileError(const QString &m) : std::runtime_error(m.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

namespace StoredFiles {
// The cached download address of a storage path; throws StoredFileError without one (this
// system has no storage lookup of its own).
QCoro::Task<QString> getDownloadedLink(QString storagePath);
// Opens url (or the parsed urlString when not empty) in an external application. Throws
// StoredFileError "Invalid URL: ...", "No URL provided" or "Could not launch ...".
QCoro::Task<> launchInBrowser(QUrl url = {}, QString urlString = {});
// One picked image ("png", "jpg", "jpeg", "webp", in any case) with its bytes; shows
// "No Content selected" or "Content selected is not allowed" and gives nothing otherwise.
QCoro::Task<std::optional<PickedFile>> pickFile();

// The kind a stored file's address names: an image, a PDF or neither.
enum class FileKind { Image, Pdf, Unsupported };
FileKind kindOf(const QString &url);
// The https download link on the storage host, when the address has a query to carry over.
std::optional<QString> downloadLinkOf(const QString &url);
constexpr const char *kStorageDownloadHost = "firebasestorage.googleapis.com";
} // namespace StoredFiles
