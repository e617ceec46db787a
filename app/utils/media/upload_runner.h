#pragma once
// The sequential upload of an editor's attachments: pictures (each followed by its 125 x 125
// thumbnail when the editor wants them), then PDFs, then a recorded voice note, one request at a
// time. A file already stored is not sent again. The first file that fails stops the run: its
// slot carries "Failed to upload <name>" and the school's reason when it gave one (or, when it
// went out and no reply came in time, that it may be on the server but is not attached), the
// files before it keep their stored names, and nothing after it is sent, so the editor can keep
// everything and let the user retry or remove it.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "utils/files/upload_to_server.h"
#include "utils/media/attachment_slots.h"

struct UploadRunnerSettings {
    UploadCategory fileCategory = UploadCategory::News; // pictures, thumbnails and PDFs
    bool thumbnails = true;
    int thumbnailQuality = 85;                         // JPEG quality of the thumbnails
    bool thumbnailFromStoredName = true;               // else from the picked file's own name
    bool thumbnailFailureStops = false;                // a failed thumbnail upload fails its picture
    // The name a recorded voice note is sent under (its own file name when not set).
    std::function<QString(const QString &fileName)> voiceUploadName;
};

struct UploadRunResult {
    bool ok = true;
    QString failedName; // the file that failed
    QString message;    // "Failed to upload <name>" (then ": " and the school's reason when it gave one),
                        // or the no-reply text when outcomeUnknown
    bool outcomeUnknown = false; // the file went out and no reply came in time: it may be stored
};

class UploadRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kThumbnailSize = 125;

    explicit UploadRunner(QObject *parent = nullptr);

    AttachmentSlots media;
    bool isRunning() const { return m_running; }

    // The requests the run will make: two per picture with thumbnails (one without), one per
    // PDF, one for a voice note that carries its recording.
    int countWork(const UploadRunnerSettings &settings) const;
    // Runs the uploads for the school `schoolId` ("0" when empty). A second call while one runs
    // answers a failure with "Upload in progress" and sends nothing.
    QCoro::Task<UploadRunResult> run(UploadRunnerSettings settings, QString schoolId);

    // "done / total x 100" rounded, followed by "%".
    static QString percentText(int done, int total);
    // The picture decoded and scaled to exactly size x size (aspect not kept), as JPEG of the
    // given quality; nothing when the bytes are not a picture. Runs on a pool thread.
    static QCoro::Task<std::optional<QByteArray>> makeThumbnail(QByteArray bytes, int quality, int size = kThumbnailSize);

Q_SIGNALS:
    void progressChanged(int done, int total);
    void slotsChanged();

private:
    bool m_running = false;
};
