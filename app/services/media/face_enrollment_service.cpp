/*
 * Enrols a learner's face from a photo address: the photo is downloaded, decoded and squared on a
 * worker, turned into an embedding, stored in the local box and then uploaded in the background.
 * Failures inside enrollFromPhoto() are logged and answered with false, and the upload has no part
 * in that answer. The sign-in session is noted before the first wait and compared again before
 * anything is stored. The remaining methods answer who is enrolled from the same box.
 */
#include "services/media/face_enrollment_service.h"

#include <QFuture>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "services/media/face_embedding_store.h"
#include "utils/http_service.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/network/reply_body.h"
#include "utils/urls.h"

namespace face_enrollment_service_detail {
// Runs on a worker: a phone photo takes a good part of a second to decode, and a pass over a
// school decodes one for every learner. Null when the bytes are no picture.
QImage decodeFaceSquare(QByteArray body) {
    const QImage photo = QImage::fromData(body);
    return photo.isNull() ? QImage() : FaceEnrollmentService::faceSquare(photo);
}

// Nobody awaits this task, so a failure is caught and logged here. The record is taken by value
// and the sync service lives in the coroutine's own frame, so the upload does not depend on the
// enrolment service still existing.
QCoro::Task<> uploadInBackground(FaceEmbeddingModel record) {
    try {
        FaceSyncService sync;
        co_await sync.uploadEmbedding(record);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("FaceEnrollment: background sync failed — ") + QString::fromUtf8(e.what()));
    }
}
} // namespace face_enrollment_service_detail

QCoro::Task<> FaceEnrollmentService::init() {
    if (m_initialized)
        co_return;
    co_await m_embeddings.init();
    // Says that init() has run, not that the model loaded, since the embedding service's init()
    // reports its failures only to the console. Without a model generateEmbedding() throws, and
    // enrollFromPhoto() answers false.
    m_initialized = true;
    Console::line(QStringLiteral("FaceEnrollmentService: initialized"));
}

QImage FaceEnrollmentService::faceSquare(const QImage &photo) {
    QImage square = photo;
    if (photo.width() != photo.height()) {
        const int side = std::min(photo.width(), photo.height());
        // Cuts the largest centred square: a 1200 x 800 photo gives side 800 starting at (200, 0).
        // Scaling without this would squeeze the face.
        square = photo.copy((photo.width() - side) / 2, (photo.height() - side) / 2, side, side);
    }
    // The result has exactly the side buildInput() reads, so nothing is padded or cut off there.
    return square.scaled(FaceEmbeddingService::kInputSide, FaceEmbeddingService::kInputSide, Qt::IgnoreAspectRatio,
                         Qt::FastTransformation);
}

bool FaceEnrollmentService::photoAddressAllowed(const QString &address) { return URLS::isFetchableAddress(address); }

QString FaceEnrollmentService::refusedAddressText() {
    return QStringLiteral("The photo was not fetched: its address is not a secure web address.");
}

// True means that the embedding was stored locally, not that it was uploaded.
QCoro::Task<bool> FaceEnrollmentService::enrollFromPhoto(qint64 learnerId, qint64 sid, QString photoUrl) {
    const QString who = QStringLiteral("learner ") + QString::number(learnerId);
    if (!photoAddressAllowed(photoUrl)) {
        Console::line(QStringLiteral("FaceEnrollment: the photo address for ") + who +
                      QStringLiteral(" is not a secure web address; the photo was not fetched"));
        co_return false;
    }
    // Taken before the first co_await, so that a change of session during any of the waits below
    // shows in the later comparison.
    const FaceSyncService::Session started = FaceSyncService::currentSession();
    try {
        if (!m_initialized)
            co_await init();
        QNetworkRequest request{QUrl(photoUrl)};
        HttpService::instance().limitTransfer(request); // a stalled photo ends as a failed download
        // The reply can be deleted by others while this coroutine is suspended; the QPointer then
        // turns null and the check after the wait catches it.
        QPointer<QNetworkReply> reply = HttpService::instance().client().get(request);
        // Read whole into memory: a host that keeps sending would fill it.
        const auto oversize = ReplyLimit::cap(reply.data(), DiskImageCache::kMaxPictureBytes);
        co_await reply.data();
        if (!reply)
            throw std::runtime_error("the download was cancelled");
        // The deletion happens once control is back in the event loop, so the reply stays usable
        // up to the next suspension. Its status, body and completeness therefore have to be read
        // before the wait for the decoding.
        reply->deleteLater();
        if (*oversize) {
            Console::line(QStringLiteral("FaceEnrollment: the photo for ") + who + QStringLiteral(" is larger than ") +
                          QString::number(DiskImageCache::kMaxPictureBytes) + QStringLiteral(" bytes"));
            co_return false;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            Console::line(QStringLiteral("FaceEnrollment: Failed to download photo for ") + who +
                          QStringLiteral(" (%1)").arg(status));
            co_return false;
        }
        const QByteArray body = reply->readAll();
        // A transfer cut off part-way keeps its 200: half a photo decodes, grey below the cut.
        if (!ReplyBody::complete(*reply, body.size()))
            throw std::runtime_error("the photo download was cut off: " + reply->errorString().toStdString());
        QFuture<QImage> decoding = QtConcurrent::run(face_enrollment_service_detail::decodeFaceSquare, body);
        const QImage face = co_await std::move(decoding);
        if (face.isNull()) {
            Console::line(QStringLiteral("FaceEnrollment: Failed to decode image for ") + who);
            co_return false;
        }
        // Throws when no model is loaded or the runtime fails; the handler below turns that into
        // false with nothing stored.
        const QList<float> embedding = co_await m_embeddings.generateEmbedding(face);
        // Signed out or switched while the photo came: the face is not kept or sent under the
        // session current now.
        if (FaceSyncService::currentSession() != started) {
            Console::line(QStringLiteral("FaceEnrollment: the session changed; ") + who + QStringLiteral(" not enrolled"));
            co_return false;
        }
        co_await storeEmbedding(learnerId, sid, embedding);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("FaceEnrollment: Error enrolling ") + who + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
        co_return false;
    }
    Console::line(QStringLiteral("FaceEnrollment: Enrolled ") + who + QStringLiteral(" from photo"));
    co_return true;
}

// The body never suspends, so no other code on this thread can change the box between finding the
// record and saving it.
QCoro::Task<> FaceEnrollmentService::storeEmbedding(qint64 learnerId, qint64 sid, QList<float> embedding) {
    FaceEmbedding values;
    for (float f : embedding)
        values.append(double(f));
    // A learner has one record per school, so enrolling again extends that record instead of
    // adding a second one.
    std::optional<FaceEmbeddingModel> record = FaceEmbeddingStore::find(learnerId, sid, QStringLiteral("learner"));
    if (!record) {
        FaceEmbeddingModel added;
        added.personId = learnerId;
        added.sid = sid;
        added.embeddings = {values};
        added.source = QStringLiteral("photo");
        added.enrolledAt = Clock::now();
        added.syncStatus = QStringLiteral("pending");
        added.personType = QStringLiteral("learner");
        FaceEmbeddingStore::add(added);
        // Copied after add(), which sets the key, so that the upload gets a record that knows its
        // place in the box.
        record = added;
    } else {
        QList<FaceEmbedding> kept = record->embeddings;
        // A full list gives up its first entry, the oldest, before the new one goes on the end, so
        // repeated enrolments do not push it past the limit.
        if (kept.size() >= kMaxEmbeddings)
            kept.removeFirst();
        kept.append(values);
        record->embeddings = kept;
        record->enrolledAt = Clock::now();
        record->source = QStringLiteral("photo");
        // The stored embeddings have just changed, so whatever status the record had before no
        // longer describes it.
        record->syncStatus = QStringLiteral("pending");
        FaceEmbeddingStore::save(*record);
    }
    // Started only after the local save, and not awaited: a slow or failed upload neither delays
    // the enrolment nor undoes it.
    fireAndForget(face_enrollment_service_detail::uploadInBackground(*record), QStringLiteral("Face upload"));
    co_return;
}

// Reads every record of the box for one answer, so a caller with many learners should take the set
// once. The school is not compared: a record under any sid counts.
bool FaceEnrollmentService::isEnrolled(qint64 learnerId) { return enrolledLearners().contains(learnerId); }

QSet<qint64> FaceEnrollmentService::enrolledLearners() {
    QSet<qint64> out;
    for (const FaceEmbeddingModel &r : FaceEmbeddingStore::all())
        if (r.personType == QLatin1String("learner"))
            out.insert(r.personId);
    return out;
}

// Gives the same set without decoding on the calling thread. It reflects the box as it was when
// the reading began, so a face added during the wait is not in it.
QCoro::Task<QSet<qint64>> FaceEnrollmentService::enrolledLearnersOffThread() {
    const QList<FaceEmbeddingModel> records = co_await FaceEmbeddingStore::allOffThread();
    QSet<qint64> out;
    for (const FaceEmbeddingModel &r : records)
        if (r.personType == QLatin1String("learner"))
            out.insert(r.personId);
    co_return out;
}

// Errors of the sync reach the caller here, unlike those of the background upload.
QCoro::Task<> FaceEnrollmentService::fullSync() { co_await m_sync.sync(); }

QCoro::Task<> FaceEnrollmentService::dispose() {
    co_await m_embeddings.dispose();
    // With the flag cleared, the next enrollFromPhoto() calls init() and loads the model again.
    m_initialized = false;
}
