#pragma once
// What a parent changes about a linked child from the parents panel: the child's photo
// ("UPLOAD_IMAGE") and the link itself ("removeLearnerFromParent"). Stateless; never throws, and
// a refusal is never a success.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"

struct RemoveLearnerOutcome {
    bool success = false;
    QString message; // the reply's "message" (or "desc"), or the failure's text
    bool outcomeUnknown = false; // sent in full, no reply in time: the link may be gone
    bool keptOffline = false;    // stored to be sent once online: the link is not gone yet
    bool messageShown = false;   // a refusal whose message the gateway has shown already (its "desc" toast)
};

// What became of a photo sent: confirmed, or not; one not confirmed that went out in full without
// a reply in time may still have been stored.
struct PhotoUpload {
    bool done = false;
    bool outcomeUnknown = false;
};

class ParentChildService {
public:
    // The picture limits of a photo or card picture a parent picks.
    static constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;
    // Whether the bytes start like a JPEG, PNG, GIF, WebP or BMP picture.
    static bool looksLikePicture(const QByteArray &bytes);
    // "" when the picture may be sent, else why not ("The file is not a picture.", ...).
    static QString pictureProblem(const QByteArray &bytes);

    // "UPLOAD_IMAGE" with "imageBytes" (Base64), "SID" and "userSpesificID" (the admission number
    // trimmed). True only when the backend confirmed the upload.
    static QCoro::Task<bool> uploadLearnerPhoto(QByteArray bytes, QString schoolId, QString admissionNumber);
    // As uploadLearnerPhoto, with whether an upload not confirmed may still have been stored.
    static QCoro::Task<PhotoUpload> sendLearnerPhoto(QByteArray bytes, QString schoolId, QString admissionNumber);

    // "removeLearnerFromParent" with "LID" and "PID" (the whole reply read).
    static QCoro::Task<RemoveLearnerOutcome> removeLearnerFromParent(QString learnerId, QString parentId);
};
