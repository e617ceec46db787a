#pragma once
// Keeps the selected school's local face records and the backend's copy in step: uploads the
// records not yet on the backend ("face_syncEmbedding") and merges records enrolled elsewhere
// since the last download ("face_getEmbeddings"); the newer enrolment time wins, equal times keep
// the local record. The backend's time of the last download is kept per school in the
// preferences store under "face_sync_last_" + SID.
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/media/face_embedding_model.h"

class FaceSyncService {
public:
    // The session face work runs under: the gateway's session token and school. Work started
    // under one session is dropped once another is current (signed out, another user or school):
    // its result would be stored or sent under someone else's session.
    struct Session {
        QString token;
        QString school;
        bool operator==(const Session &) const = default;
    };
    static Session currentSession();

    static constexpr const char *kPreferencesStore = "preferences";
    static QString lastSyncKey(qint64 sid) { return QStringLiteral("face_sync_last_") + QString::number(sid); }
    // The selected school as a whole number; 0 when none or not a number.
    static qint64 selectedSid();

    QCoro::Task<> sync();
    // The number of the school's pending records the backend accepted.
    QCoro::Task<int> uploadPending();
    // True when the backend accepted the record; it is then marked "synced" and saved.
    QCoro::Task<bool> uploadEmbedding(FaceEmbeddingModel record);
    // The number of records added or replaced. Throws RecordError for an item whose fields are
    // of the wrong kind (records merged before it stay; the download time is not moved).
    QCoro::Task<int> downloadEmbeddings();
};
