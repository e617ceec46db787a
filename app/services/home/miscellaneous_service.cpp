/*
 * Sends one photo through the gateway as an "UPLOAD_IMAGE" call and boils the reply down to
 * accepted, not accepted or unknown. uploadImageWrite does the work: it fills in defaults, builds
 * the form with uploadParams, sends it, and lets isAccepted judge a delivered value. uploadImage
 * wraps it and drops the unknown outcome, so a caller that must warn about a possible duplicate
 * needs uploadImageWrite. Nothing is kept between calls.
 */
#include "miscellaneous_service.h"

#include "core/console.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

QString MiscellaneousService::entityTypeFor(const QString &uploadCase) {
    if (uploadCase == QLatin1String("teachers"))
        return QStringLiteral("teacher");
    if (uploadCase == QLatin1String("staff"))
        return QStringLiteral("staff");
    return QStringLiteral("learner");
}

Json MiscellaneousService::uploadParams(const QString &uploadCase, const QString &entityId, const QString &schoolId,
                                        const QString &teacherId) {
    Json p = Json::object();
    p["case"] = uploadCase;
    p["userSpesificID"] = entityId;
    // Derived from the same case that goes out unchanged above: "teachers" gives "teacher", while
    // an unlisted case such as "users" is sent as "users" with the entity type "learner".
    p["entityType"] = entityTypeFor(uploadCase);
    p["SID"] = schoolId;
    p["TID"] = teacherId;
    return p;
}

bool MiscellaneousService::isAccepted(const Json &value, QString *reason) {
    // A bare true counts as not accepted and leaves `reason` untouched, so the caller falls back
    // on its own "Unknown error".
    if (value.is_boolean())
        return !value.get<bool>(); // the backend answers a bare false for a stored photo
    if (value.is_object()) {
        // Only a real boolean true passes here; 1 or "true" falls through to the "filename" test,
        // where the key's presence decides and its value is not read.
        const Json &success = TypeUtil::field(value, "success");
        if (success.is_boolean() && success.get<bool>())
            return true;
        if (value.contains("filename"))
            return true;
        const Json &desc = TypeUtil::field(value, "desc");
        if (reason)
            *reason = desc.is_null() ? QStringLiteral("Unknown error") : TypeUtil::textForm(desc);
        return false;
    }
    if (reason)
        *reason = QStringLiteral("Unknown error");
    return false;
}

QCoro::Task<bool> MiscellaneousService::uploadImage(QByteArray bytes, QString extension, QString uploadCase,
                                                     QString entityId, QString schoolId, QString uploaderId) {
    const PhotoUpload r = co_await uploadImageWrite(std::move(bytes), std::move(extension), std::move(uploadCase),
                                                    std::move(entityId), std::move(schoolId), std::move(uploaderId));
    co_return r.ok;
}

QCoro::Task<MiscellaneousService::PhotoUpload> MiscellaneousService::uploadImageWrite(QByteArray bytes, QString extension,
                                                                                      QString uploadCase, QString entityId,
                                                                                      QString schoolId, QString uploaderId) {
    // Both flags stay false: nothing went out, so the outcome is known.
    if (bytes.isEmpty())
        co_return PhotoUpload{};
    if (extension.isEmpty())
        extension = QStringLiteral("jpg");
    if (uploadCase.isEmpty())
        uploadCase = QStringLiteral("learners");
    CallOptions o;
    // isAccepted tells a bare boolean from an object, so the value is taken in whatever shape it
    // arrives.
    o.kind = ValueKind::Any;
    o.bytesToFile = bytes;
    o.fileExtention = extension;
    Json params = uploadParams(uploadCase, entityId, schoolId, uploaderId);
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("UPLOAD_IMAGE"), o);
    if (!reply.delivered())
        co_return PhotoUpload{false, reply.outcomeUnknown};
    QString reason;
    // A refusal is never an accepted upload, whatever value stands in for it.
    if (!reply.refused() && isAccepted(reply.value, &reason))
        co_return PhotoUpload{true, false};
    // A refused reply skips isAccepted in the condition above, leaving `reason` empty. This second
    // call only fetches the text for the log, for example "Too large" from {"desc": "Too large"};
    // its result is ignored.
    if (reason.isEmpty() && reply.value.is_object())
        isAccepted(reply.value, &reason);
    Console::line(QStringLiteral("MiscellaneousService.uploadImage: Upload refused: ") +
                  (reason.isEmpty() ? QStringLiteral("Unknown error") : reason));
    co_return PhotoUpload{};
}
