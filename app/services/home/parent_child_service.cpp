/*
 * Checks picture bytes, uploads a child's photo and removes the link between a child and a parent,
 * turning gateway replies and caught exceptions into plain result values. pictureProblem is a
 * separate step that the upload methods do not run themselves, so a caller wanting its limits
 * applied calls it first. uploadLearnerPhoto only narrows the result of sendLearnerPhoto to a
 * bool.
 */
#include "parent_child_service.h"

#include <exception>

#include "core/console.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/network/base64_field.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

bool ParentChildService::looksLikePicture(const QByteArray &b) {
    // Only the leading bytes are compared and nothing is decoded, so a match does not prove that
    // the picture can be opened.
    if (b.startsWith("\xFF\xD8\xFF") || b.startsWith("\x89PNG\r\n\x1A\n") || b.startsWith("GIF87a") || b.startsWith("GIF89a") ||
        b.startsWith("BM"))
        return true;
    // RIFF is a container that other formats such as WAV use too, so the tag at bytes 8 to 11
    // decides. Bytes 4 to 7 hold a size and are skipped; the length test makes sure the whole tag
    // is there.
    return b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP";
}

QString ParentChildService::pictureProblem(const QByteArray &bytes) {
    // Tested first, since empty data would otherwise be reported as not being a picture.
    if (bytes.isEmpty())
        return QStringLiteral("The picture is empty.");
    // The limit is inclusive and counts raw bytes: 10,485,760 pass, one more does not. Base64
    // makes the text that is sent about a third longer.
    if (bytes.size() > kMaxPictureBytes)
        return QStringLiteral("The picture is too large (at most 10 MB).");
    if (!looksLikePicture(bytes))
        return QStringLiteral("The file is not a picture.");
    return {};
}

QCoro::Task<bool> ParentChildService::uploadLearnerPhoto(QByteArray bytes, QString schoolId, QString admissionNumber) {
    const PhotoUpload sent = co_await sendLearnerPhoto(std::move(bytes), std::move(schoolId), std::move(admissionNumber));
    co_return sent.done;
}

QCoro::Task<PhotoUpload> ParentChildService::sendLearnerPhoto(QByteArray bytes, QString schoolId, QString admissionNumber) {
    // Encoding and sending share one handler; an exception from either ends in the PhotoUpload{}
    // at the bottom, with both flags false.
    try {
        std::string image = co_await Base64Field::encode(std::move(bytes));
        // Moved in once every key is there (see Base64Field).
        Json params{{"imageBytes", nullptr}, {"SID", schoolId}, {"userSpesificID", admissionNumber.trimmed()}};
        params["imageBytes"] = std::move(image);
        // Told "not updated" when offline, so never replayed later behind the parent's back.
        CallOptions o = ServiceHelpers::unqueuedWrite();
        o.succeededMappingKey = QString();
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("UPLOAD_IMAGE"), o);
        if (!r.delivered()) {
            Console::line(QStringLiteral("Upload error: ") + r.error);
            // Without a delivered reply the photo may still have been stored, so the gateway's
            // flag is passed on; the delivered path below can rule that out.
            co_return PhotoUpload{false, r.outcomeUnknown};
        }
        Console::line(QStringLiteral("Upload response: ") + (r.confirmed() ? QStringLiteral("success") : r.refusal));
        co_return PhotoUpload{r.confirmed(), false};
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Upload error: ") + QString::fromUtf8(e.what()));
    }
    co_return PhotoUpload{};
}

QCoro::Task<RemoveLearnerOutcome> ParentChildService::removeLearnerFromParent(QString learnerId, QString parentId) {
    RemoveLearnerOutcome out;
    try {
        Json params{{"LID", learnerId}, {"PID", parentId}};
        CallOptions o;
        o.succeededMappingKey = QString();
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("removeLearnerFromParent"), o);
        // The order of the branches matters. A confirmed reply that is not an object fails this
        // test and, being neither queued, refused nor undelivered, ends as "Invalid response" with
        // `success` false.
        if (r.confirmed() && r.value.is_object()) {
            out.success = true;
            out.message = TypeUtil::toStr(TypeUtil::field(r.value, "message"), QString());
        } else if (r.kind == GatewayReply::Kind::Queued) {
            // Queued counts as success although the link still exists, so callers have to read
            // `keptOffline` along with `success`.
            out.success = true;
            out.keptOffline = true;
            out.message = QStringLiteral("Saved locally. Will sync when online.");
        } else if (r.refused()) {
            out.message = r.refusal;
            // True only if the toast showed this very text. If "desc" says "A" and the refusal
            // says "B", it stays false and the caller still has "B" to show.
            out.messageShown = ReplyText::refusalShown(r) && TypeUtil::textForm(TypeUtil::field(r.refusedReply, "desc")) == out.message;
        } else if (!r.delivered()) {
            // The gateway's own text (an address, a status line) stays in the console.
            Console::line(QStringLiteral("removeLearnerFromParent failed: ") + r.error);
            out.outcomeUnknown = r.outcomeUnknown;
            out.message = ReplyText::failureText(r);
        } else {
            out.message = QStringLiteral("Invalid response");
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("removeLearnerFromParent: ") + QString::fromUtf8(e.what()));
        // Built anew, because a branch may have set `success` before a later step threw.
        out = RemoveLearnerOutcome{false, QStringLiteral("Failed to remove learner"), false};
    }
    co_return out;
}
