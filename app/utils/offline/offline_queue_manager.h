#pragma once
// The offline write queue: backend writes made while the backend cannot be reached are kept in
// the box "pendingOperations" and replayed through the gateway, by priority and age, at start,
// whenever the network or the backend comes back, and when the records' owner becomes current
// again (signs in again, selects the school again). A write that failed three runs moves to
// "failedOperations", and so does at once a write that may have reached the backend (sent with
// no reply, a reply that does not confirm it, or cut off by the app closing): those go out again
// only when the user retries them, with the same idempotency key.
//
// Every record belongs to the signed-in user and the school that made it and is replayed, listed
// and discarded only while that user (and school) is current; with nobody signed in nothing is.
// A run stops when the user or school changes under it. An older write of an endpoint is never
// overtaken by a newer one: a write equal to a pending one is folded into it only when nothing of
// that endpoint was queued after it, and once a record is left pending after a failure, later
// records of its endpoint wait for the next run. A failed update of which a newer change of the
// same record (same action, record ids and dates) setting a field of it too was delivered later is
// not sent again by a retry, as it would undo that change; it stays in the failed list for the
// user (a change of other fields of the record still goes). So does a failed
// update of which a newer change of the same record was saved online, past the queue, and a
// waiting one joins them there. Stored records never hold the
// session token, a password or a key: the gateway adds the current token at replay, and a write
// carrying any other secret is refused offline rather than stored without it. The queue
// survives app updates and is emptied only when its stored format version changes, with a notice
// to the user. A pending box whose file cannot be written is read but not replayed (a record sent
// could not be marked so): a write made offline meanwhile is refused, saying why, and the user is
// told once that their saved changes wait.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

#include "core/async.h"
#include "core/json.h"
#include "models/offline/queued_operation.h"
#include "utils/offline_write_queue.h"

class Box;
class BoxKey;

struct QueueOwner {
    QString userId;   // the signed-in user's id; empty when nobody is signed in
    QString schoolId; // the selected school's id; empty when none
};

class OfflineQueueManager : public QObject, public IOfflineWriteQueue {
    Q_OBJECT
public:
    static constexpr int kFormatVersion = 6;
    static constexpr int kMaxRetries = 3;
    static constexpr const char *kPendingBox = "pendingOperations";
    static constexpr const char *kFailedBox = "failedOperations";
    static constexpr const char *kCachedBox = "cachedResponses";
    static constexpr const char *kMetaBox = "offlineMetadata";

    explicit OfflineQueueManager(QObject *parent = nullptr);
    ~OfflineQueueManager() override;

    // Opens the boxes, checks the stored format, listens for the network and starts one replay
    // without waiting. Never throws; may run again (start-up and first use).
    QCoro::Task<> initialize();
    bool isInitialized() const;

    bool isFinancialOperation(const QString &endpoint) const override { return isFinancialEndpoint(endpoint); }
    QCoro::Task<QString> queueOperation(QString endpoint, QString method, Json params, int priority, QString schoolId,
                                        QString userId) override;
    QSet<QString> unsentValues(const QString &endpoint, std::string_view field) const override;
    // The current user's older changes of that record (same action, school, record ids and
    // dates) are not sent: waiting or failed, they are kept in the failed list marked not to be
    // sent again; one being sent at that moment is left as it is.
    void deliveredOnline(const QString &endpoint, const Json &params, const QDateTime &sentAt) override;

    // Replays the current owner's pending records. Never throws; the outcome is in the map.
    QCoro::Task<Json> processQueue();
    // Moves the current owner's failed records back to pending (count 0) and replays; with
    // `only`, just those of the ids given (the ones a dialog listed: a record that failed after
    // it opened was never seen there, and may be one already saved).
    QCoro::Task<Json> retryFailedOperations(std::optional<QSet<QString>> only = std::nullopt);
    // The current owner's failed records; with `only`, just those of the ids given.
    void clearFailedOperations(const std::optional<QSet<QString>> &only = std::nullopt);
    bool discardOperation(const QString &id); // one failed record; shows "Discarded"

    // Snapshots of the current owner's records, in key order.
    QList<QueuedOperation> getPendingOperations() const;
    QList<QueuedOperation> getFailedOperations() const;
    // The same without their parameters, as the queue sheet and the failed operations list show
    // them, taken from the records' summaries: no record is decoded for them.
    QList<QueuedOperation> listedPendingOperations() const;
    QList<QueuedOperation> listedFailedOperations() const;
    Json getSyncStatus() const;
    // A count of a sync status ("pendingCount", "failedCount") or of a sync's result ("succeeded",
    // "failed"), as the offline bar and the queue sheet show it: a number, else 0.
    static int countIn(const Json &status, const char *key);
    // The same, the records read and decoded on a worker (a file's text of 10 MB held the window
    // 8 to 12 ms a record): what the window's own paths (the offline bar) ask for.
    QCoro::Task<Json> readSyncStatus();
    // How many of the current user's records, pending or failed, have not reached the backend, in
    // every school of theirs (0 with nobody signed in), from the records' summaries as they stand.
    int unsentCount() const;
    // The same once no write is being stored and the summaries are those of the boxes now (read
    // again on a worker when another hand wrote a box): what sign-out says.
    QCoro::Task<int> countUnsent();
    void clearCache();      // empties "cachedResponses"
    void forceClearCache(); // the same with a "Cache Cleared" snack bar; never throws

    bool isSyncing() const { return m_syncing; }
    QDateTime lastSyncTime() const { return m_lastSyncTime; }

    // Texts shown for a record (the failure notice, the failed-operations dialog).
    static QString operationDescription(const QString &endpoint);
    static QString entityName(const QString &endpoint);
    // A failed record that went out with no reply (or was cut off by the app closing): the backend
    // may have saved it, so it is not shown as failed.
    static bool mayHaveBeenSaved(const QueuedOperation &op);
    // A failed record a newer change of the same record has overtaken: never sent again, kept only
    // to be seen and discarded.
    static bool isSuperseded(const QueuedOperation &op);
    // The record a change names, as the parameters (with their values, in name order) that say
    // which record and part of it it changes; empty for a write that makes a record or names none.
    // Two changes of one record and endpoint with the same key are taken for changes of one record.
    static QList<std::pair<QString, QString>> recordKey(const QString &endpoint, const Json &params);
    // A failed record's error in plain words: the queue's own texts and the backend's reasons as
    // they are, a transport failure's technical text (an address, an exception, a status) as what
    // it means for the change, and an empty one as "Unknown error".
    static QString readableError(const QString &error);

    // Who is signed in now (defaults: nobody without a session token, else the stored user
    // record and the gateway's school).
    static void setOwnerProvider(std::function<QueueOwner()> provider);
    static QueueOwner currentOwner();
    // The running app version (default: the application's version).
    static void setAppVersionProvider(std::function<QString()> provider);

Q_SIGNALS:
    void queueChanged();
    // "VIEW" on the failure notice: the UI opens the failed-operations dialog.
    void failedOperationsDialogRequested();

private:
    // initialize(); with `turnHeld`, the caller (a write being stored) holds the store turn.
    QCoro::Task<> openQueue(bool turnHeld);
    QCoro::Task<> checkCacheVersion();
    // The kept records as pendingEntries() and failedEntries() read them.
    struct KeptRecords {
        QList<std::pair<qint64, QueuedOperation>> pending;
        QList<std::pair<QString, QueuedOperation>> failed;
    };
    // The same, read and decoded on a worker (a file's text of 10 MB took the window 8 to 12 ms a
    // record), and taken again when a box changed meanwhile: what it answers is what the boxes
    // hold when it answers. `withFailed` false leaves the failed records out, `withPending` false
    // the pending ones.
    QCoro::Task<KeptRecords> readKeptRecords(bool withFailed, bool withPending = true);
    QDateTime madeAt(const QString &userId, const KeptRecords &kept) const;
    std::optional<qint64> findDuplicateKey(const QString &endpoint, const Json &params, const QueueOwner &owner,
                                           const QList<std::pair<qint64, QueuedOperation>> &pending) const;
    QCoro::Task<Json> executeOperation(QueuedOperation op);
    QCoro::Task<> tryAutoSync();
    void requestAutoSync();
    void followOwner();
    // Starts another run a while later, once however often it is asked before that.
    void retryLater();
    void endRun();
    void setupConnectivityListener();
    void notifyPermanentFailure(const QueuedOperation &op, bool unanswered);
    void moveToFailed(qint64 pendingKey, const QueuedOperation &op);
    // moveToFailed written on a worker; the caller holds the store turn.
    QCoro::Task<> moveToFailedOffThread(qint64 pendingKey, QueuedOperation op);
    QCoro::Task<> runPut(std::shared_ptr<Box> box, BoxKey key, QueuedOperation op);
    QCoro::Task<> runMoveToFailed(qint64 pendingKey, QueuedOperation op);
    QCoro::Task<> runRemove(std::shared_ptr<Box> box, qint64 key);
    QCoro::Task<> runSupersedeOlderFailures(qint64 pendingKey, QueuedOperation delivered);
    // deliveredOnline's work: the user's older changes of the record read and moved or marked on a
    // worker under a store turn. `key` is the record's (recordKey), `names` holds the saved change's
    // parameter names (values null).
    QCoro::Task<> runDeliveredOnline(QString endpoint, QList<std::pair<QString, QString>> key, Json names, QString user,
                                     QString school, QDateTime sentAt);
    // Start-up: the records an interruption left in both boxes or marked as being sent; the
    // caller holds the store turn.
    QCoro::Task<> settleInterrupted();
    bool ownedByCurrent(const QueuedOperation &op, const QueueOwner &owner) const;

    // What unsentCount and unsentValues ask of a kept record, without its large values: answered
    // from this on the window's thread instead of decoding every record (a file's text of 10 MB
    // took 8 to 12 ms a record).
    struct KeptSummary {
        QString userId;
        QString schoolId;
        QString endpoint;
        bool superseded = false;
        QHash<QString, QString> fields; // top-level parameters of a short value, as text, trimmed
        QSet<QString> large;            // top-level parameters too long (or nested) to be held here
        QueuedOperation listed;         // the record without its parameters, as lists show it
    };
    // One box's summaries, true while the box is at `revision` with no write on a worker (a record
    // written there may be read from the file before the revision moves): every write the queue makes keeps it
    // so; any other write (or a failed one) leaves it behind, and it is taken again from the records.
    struct KeptIndex {
        std::weak_ptr<Box> box;
        quint64 revision = 0;
        QHash<QString, KeptSummary> records; // by the record's key as text
    };
    static KeptSummary summarize(const QueuedOperation &op);
    bool indexHolds(const KeptIndex &index, const std::shared_ptr<Box> &box) const;
    KeptIndex *indexOf(const std::shared_ptr<Box> &box) const;
    // After a write of the queue's to `box` that began at revision `before`: the change applied to
    // its index when nothing else wrote meanwhile, else the index is left behind.
    void noteWritten(const std::shared_ptr<Box> &box, quint64 before, const std::function<void(QHash<QString, KeptSummary> &)> &change);
    void indexRead(const std::shared_ptr<Box> &box, quint64 revision, QHash<QString, KeptSummary> records) const;
    bool indexesHold() const;
    // Both indexes checked against the boxes: one left behind is read again from the records on a
    // worker, and answers as it stands meanwhile.
    void indexesCurrent() const;
    // Reads the summaries of the boxes left behind on a worker (one reading at a time); each is
    // taken only when nothing wrote its box meanwhile.
    QCoro::Task<> summarizeBoxes() const;
    // Waits until both indexes hold, reading them again as needed; false when a box was written
    // under every reading or the queue went. Never waits for the store turn.
    QCoro::Task<bool> summariesHeld();
    // A kept record's status as its box holds it now (none: gone), from the summaries.
    QCoro::Task<std::optional<QString>> keptStatus(std::shared_ptr<Box> box, QString key);
    int unsentCountOf(const QString &user) const;
    // The user's records among these summaries that are still to be sent.
    int unsentIn(const QHash<QString, KeptSummary> &pending, const QHash<QString, KeptSummary> &failed, const QString &user) const;
    mutable std::shared_ptr<async_detail::Latch> m_summarizing;
    QSet<QString> unsentValuesDecoded(const QString &endpoint, std::string_view field) const;
    // The current owner's summaries of a box in key order (pending: integer keys, failed: text).
    // `exact` (a discard): a box another hand wrote is read at once rather than answered as it was.
    QList<std::pair<QString, KeptSummary>> ownedSummaries(bool failed, bool exact = false) const;
    // A box's summaries as the window's questions see them: its index with the queue's own writes
    // still on a worker applied (a record added or put is there, one removed is there until it
    // goes). Empty when the box is not open.
    QHash<QString, KeptSummary> summariesOf(bool failed) const;
    bool viewHolds(const KeptIndex &index, const std::shared_ptr<Box> &box) const;
    void rebuildNow() const; // the indexes read again at once (decoded here)
    // The queue's own writes of kept records on a worker, by box (an add under a key of its own
    // until the box gives it one: m_landingAdds counts them).
    struct Landing {
        const Box *box = nullptr;
        QString key;
        KeptSummary summary;
    };
    std::list<Landing> m_landing;
    qint64 m_landingAdds = 0;
    class LandingNote {
    public:
        LandingNote(OfflineQueueManager *manager, const Box *box, QString key, KeptSummary summary);
        ~LandingNote();
        LandingNote(const LandingNote &) = delete;
        LandingNote &operator=(const LandingNote &) = delete;

    private:
        QPointer<OfflineQueueManager> m_manager;
        std::list<Landing>::iterator m_at;
    };
    // The queue's writes of kept records, the indexes kept with them.
    QCoro::Task<qint64> addKept(std::shared_ptr<Box> box, QueuedOperation op);
    QCoro::Task<> putKept(std::shared_ptr<Box> box, BoxKey key, QueuedOperation op);
    QCoro::Task<> removeKept(std::shared_ptr<Box> box, QList<BoxKey> keys);
    void putKeptNow(const std::shared_ptr<Box> &box, const BoxKey &key, const QueuedOperation &op);
    void removeKeptNow(const std::shared_ptr<Box> &box, const QList<BoxKey> &keys);
    // Failed records the user discarded: removed on a worker under a store turn (freeing a file's
    // text of 10 MB and syncing held the window some 20 ms), left out of everything meanwhile. Cut
    // off before the removal lands, a record is listed as failed again at the next start.
    void removeFailedSoon(const QList<BoxKey> &keys);
    QCoro::Task<> runRemoveFailed(QList<BoxKey> keys);
    QSet<QString> m_failedGoing;
    int m_failedRemovalsOut = 0; // runRemoveFailed's removals on a worker
    mutable KeptIndex m_pendingIndex;
    mutable KeptIndex m_failedIndex;
    QList<std::pair<qint64, QueuedOperation>> pendingEntries() const;
    QList<std::pair<QString, QueuedOperation>> failedEntries() const;

    // Waits until no write is being stored; false when the queue went meanwhile.
    QCoro::Task<bool> storeSettled();
    // The write being stored (see queueOperation), fired when it is done; null when none is.
    std::shared_ptr<async_detail::Latch> m_storing;
    class StoreTurn {
    public:
        explicit StoreTurn(OfflineQueueManager *manager);
        ~StoreTurn();
        StoreTurn(const StoreTurn &) = delete;
        StoreTurn &operator=(const StoreTurn &) = delete;

    private:
        QPointer<OfflineQueueManager> m_manager;
        std::shared_ptr<async_detail::Latch> m_latch;
    };
    std::shared_ptr<Box> m_pending;
    std::shared_ptr<Box> m_failed;
    std::shared_ptr<Box> m_cached;
    bool m_syncing = false;
    std::optional<qint64> m_sending; // the pending key of the record the run is sending
    bool m_syncAgain = false; // the owner changed during a run: replay again once it ends
    bool m_toldReadOnly = false; // the user was told their records wait for a pending box that cannot be written
    bool m_retryDue = false;  // a run found the backend out of reach, or left writes waiting: another is set to start later
    QDateTime m_lastSyncTime;
    QueueOwner m_lastOwner;
    QMetaObject::Connection m_network;
    QMetaObject::Connection m_backendBack;
    QMetaObject::Connection m_ownerKeys;
};
