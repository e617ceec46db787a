#pragma once
// Photo upload shared by the learner, teacher, staff and user screens ("UPLOAD_IMAGE").
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class MiscellaneousService {
public:
    // A photo upload's outcome: `outcomeUnknown` when the photo went out and no reply came in
    // time, so it may be stored after all.
    struct PhotoUpload {
        bool ok = false;
        bool outcomeUnknown = false;
    };

    // "UPLOAD_IMAGE": true only when the backend accepted the photo. No bytes: false and nothing
    // is sent. An empty extension means "jpg", an empty case "learners". `uploaderId` is the
    // teacher (or user) who uploads, sent as "TID".
    static QCoro::Task<bool> uploadImage(QByteArray bytes, QString extension, QString uploadCase, QString entityId,
                                         QString schoolId, QString uploaderId);
    static QCoro::Task<PhotoUpload> uploadImageWrite(QByteArray bytes, QString extension, QString uploadCase, QString entityId,
                                                     QString schoolId, QString uploaderId);

    // The form fields of the upload, in the order they are sent.
    static Json uploadParams(const QString &uploadCase, const QString &entityId, const QString &schoolId,
                             const QString &teacherId);
    // "teacher" for "teachers", "staff" for "staff", otherwise "learner".
    static QString entityTypeFor(const QString &uploadCase);
    // Whether a delivered value means the photo was accepted; `reason` gets the refusal's text.
    static bool isAccepted(const Json &value, QString *reason = nullptr);
};
