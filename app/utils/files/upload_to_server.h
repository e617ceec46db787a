#pragma once
// Uploads a file's bytes to the backend's media store: a multipart post of "universalUpload"
// with the school id, the category's folder and the file name. The server keeps the file under
// "/media/<sid>/<folder>/<file name>": a name goes (and a stored name is taken back) as the
// file's own name, without folders. Never queued offline; failures reach the caller through
// onError and an empty result, never as exceptions. Time limits are the gateway's: no progress
// while sending for its send limit, then no response for its receive limit once the file is out.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "plugins/i_file_picker.h"

enum class UploadCategory { News, Notes, VoiceNotes, Videos, MealPhotos, Purchases, AssetInvoices, AssetWarranty, Logos, MedicalAid };

struct UploadCallbacks {
    std::function<void(const QString &storedName)> onSucc;
    std::function<void(double percent)> onRunning; // fixed milestones: 0, 25, 50, 90, 100
    std::function<void()> onError;                 // called once on failure
};

// How an upload ended. `ok` with the stored name; otherwise `outcomeUnknown` when the file went
// out in full and no readable reply came (no reply in time, the connection closed after sending,
// a proxy's 502 or 504): the server may have stored it, so a second upload could store it twice.
struct UploadResult {
    QString name;
    bool ok = false;
    bool outcomeUnknown = false;
    QString reason; // a refusal's own words ("desc", else "message"); empty when the server gave none
};

namespace Uploads {
QString folderOf(UploadCategory category);
QCoro::Task<UploadResult> upload(QString fileName, QByteArray bytes, UploadCategory category, QString schoolId,
                                 UploadCallbacks callbacks = {});
// The stored file name, or nothing when the upload failed.
QCoro::Task<std::optional<QString>> uploadToServer(QString fileName, QByteArray bytes, UploadCategory category,
                                                   QString schoolId, UploadCallbacks callbacks = {});
// The legacy form: a path "SID/Category/FileName".
QCoro::Task<std::optional<QString>> uploadTask(QString path, QByteArray bytes, std::function<void(const QString &)> onSucc,
                                               UploadCallbacks callbacks = {});
// One file of the accepted extensions (in any case: "IMG_0412.JPG" is a "jpg"), with its bytes;
// nothing otherwise. The file keeps its name as picked. With `maxBytes`, a larger file's bytes are
// not read (its size says how large it is).
QCoro::Task<std::optional<PickedFile>> pickFile(QStringList uploadAccepted = {"png", "jpg", "jpeg", "pdf", "webp"},
                                                qint64 maxBytes = 0);
// Whether the name ends in "." and one of the accepted extensions, ignoring case.
bool hasAcceptedExtension(const QString &fileName, const QStringList &accepted);
// ".pdf" for "report.pdf": from the last "." to the end; empty without a ".".
QString getFileExtention(const PickedFile &file);
} // namespace Uploads
