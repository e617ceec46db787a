#pragma once
// Enrols a learner's face from the learner's photo: downloads it, takes the centre square as the
// face (no face detection on this desktop), makes an embedding, keeps it in the learner's local
// face record (at most 5, newest last) and starts uploading the record. Every failure ends in
// false with one console line; a photo address that is not allowed is not fetched at all.
#include <QImage>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "services/media/face_embedding_service.h"
#include "services/media/face_sync_service.h"

class FaceEnrollmentService {
public:
    static constexpr int kMaxEmbeddings = 5;

    QCoro::Task<> init();
    QCoro::Task<bool> enrollFromPhoto(qint64 learnerId, qint64 sid, QString photoUrl);
    // Any record of this learner at any school.
    static bool isEnrolled(qint64 learnerId);
    // The learners with a record at any school, from one reading of the box.
    static QSet<qint64> enrolledLearners();
    // The same, with the box's records opened on a worker thread.
    static QCoro::Task<QSet<qint64>> enrolledLearnersOffThread();
    QCoro::Task<> fullSync();
    // False until init has loaded the face model (and after a failed init).
    bool modelReady() const { return m_embeddings.isInitialized(); }
    QCoro::Task<> dispose();

    // Whether a photo may be fetched from `address`: https, or http to this machine only (local
    // runs against the sample backend). A learner's photo address carries the session, so it never
    // goes in the clear over the network nor to another kind of address.
    static bool photoAddressAllowed(const QString &address);
    // What the user is told when a photo's address is not allowed.
    static QString refusedAddressText();

    // The centred square of the picture, reduced to 112 x 112 by nearest-neighbour sampling.
    static QImage faceSquare(const QImage &photo);

private:
    QCoro::Task<> storeEmbedding(qint64 learnerId, qint64 sid, QList<float> embedding);

    FaceEmbeddingService m_embeddings;
    FaceSyncService m_sync;
    bool m_initialized = false;
};
