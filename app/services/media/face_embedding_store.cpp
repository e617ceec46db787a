#include "services/media/face_embedding_store.h"

#include <QFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

#include "core/console.h"
#include "stores/secret_store.h"

namespace face_embedding_store_detail {
std::shared_ptr<Box> openBox() {
    auto b = BoxDb::box(QString::fromLatin1(FaceEmbeddingStore::kBoxName));
    if (!b || !b->isOpen())
        throw BoxError(QStringLiteral("The box faceEmbeddings is not open"));
    return b;
}

// Where each person's first record lies, so that a look-up opens one record: a pass over a school
// looked every learner up by reading (and decrypting) every record of the box. It is in step with
// the box it was read from while the box holds as many records as then, counting our own adds;
// a record found under its key is checked to be that person's before it is answered.
struct Index {
    std::weak_ptr<Box> box;
    int length = -1;
    QHash<QString, BoxKey> firstOf;  // person|school|type -> the key of their first record
    QHash<QString, QString> whoUnder; // key -> person|school|type
};
Index &index() {
    static Index i;
    return i;
}
QString identity(qint64 personId, qint64 sid, const QString &personType) {
    return QString::number(personId) + QLatin1Char('|') + QString::number(sid) + QLatin1Char('|') + personType;
}
QString identity(const FaceEmbeddingModel &r) { return identity(r.personId, r.sid, r.personType); }
QString keyText(const BoxKey &k) { return (k.isInt() ? QStringLiteral("i") : QStringLiteral("t")) + k.toString(); }
bool inStep(const Index &i, const std::shared_ptr<Box> &box) { return i.box.lock() == box && i.length == box->length(); }
void indexFrom(const std::shared_ptr<Box> &box, int length, const QList<std::pair<BoxKey, FaceEmbeddingModel>> &records) {
    Index fresh;
    fresh.box = box;
    fresh.length = length;
    for (const auto &[k, r] : records) {
        const QString who = identity(r);
        fresh.whoUnder.insert(keyText(k), who);
        if (!fresh.firstOf.contains(who)) // the first in box order, as a scan would find
            fresh.firstOf.insert(who, k);
    }
    index() = std::move(fresh);
}
void readIndex(const std::shared_ptr<Box> &box) { indexFrom(box, box->length(), box->entriesAs<FaceEmbeddingModel>()); }
// Writes through the store, so that a reading made on a worker is known to be still the box's.
int &writes() {
    static int n = 0;
    return n;
}

// What a worker made of the stored rows: the records in box order, and the rows that would not
// open or decode (reported on the UI thread, as a reading on it would).
struct Opened {
    QList<FaceEmbeddingModel> records;
    QList<BoxKey> unsealable;
    QList<std::pair<BoxKey, QString>> undecodable;
};
Opened openStored(BoxStoredRows stored, std::function<FaceEmbeddingModel(const QByteArray &)> decode) {
    Opened out;
    const QList<std::pair<BoxKey, BoxRecord>> records = stored.open(&out.unsealable);
    out.records.reserve(records.size());
    for (const auto &[k, rec] : records) {
        try {
            FaceEmbeddingModel r = decode(rec.data);
            r.key = k;
            out.records.append(std::move(r));
        } catch (const std::exception &e) {
            out.undecodable.append({k, QString::fromUtf8(e.what())});
        }
    }
    return out;
}

// Without an answer from the secure storage the box stays closed for the run: a new key would
// seal this run's enrolments so that later runs, which find the stored key, cannot read them.
QCoro::Task<QByteArray> boxKey() {
    const SecretStore::StoredKey stored = co_await SecretStore::readOrCreateKey(
        QString::fromLatin1(FaceEmbeddingStore::kKeyName), QStringLiteral("Face data key"), false);
    if (stored.noAnswer)
        throw std::runtime_error("the face data key could not be read: the secure storage gave no answer");
    if (stored.key.isEmpty())
        throw std::runtime_error("the face data key could not be made and stored");
    co_return stored.key;
}
// A plain box left by an earlier version is renamed to this before its records are written into
// the encrypted box, and removed once they are: deleted first, a stop or a failed write between
// lost every face.
inline constexpr const char *kPlainAside = "faceEmbeddings_plain";

void encryptPlainAside(const BoxOptions &encrypted) {
    const QString name = QString::fromLatin1(FaceEmbeddingStore::kBoxName);
    const QString aside = QString::fromLatin1(kPlainAside);
    QList<std::pair<BoxKey, BoxRecord>> kept;
    {
        auto plain = BoxDb::openBox(aside);
        kept = plain->records();
        plain->close();
    }
    auto box = BoxDb::openBox(name, encrypted);
    // The records go in one write, all or none: a box that holds any was written in full by a run
    // that stopped before the plain box was removed.
    if (box->isEmpty()) {
        QList<std::pair<std::optional<BoxKey>, BoxRecord>> rows;
        rows.reserve(kept.size());
        for (const auto &[k, rec] : std::as_const(kept))
            rows.append({k, rec});
        try {
            box->putRecords(rows);
        } catch (const BoxError &) {
            // Nothing was written: the plain box goes back in its place for the next start, and
            // the face data stays closed for this run.
            box->deleteFromDisk();
            try {
                BoxDb::renameBox(aside, name);
            } catch (const BoxError &) {
                // Left aside, it is taken up again at the next start.
            }
            throw;
        }
    }
    try {
        BoxDb::deleteBoxFromDisk(aside);
    } catch (const BoxError &e) {
        Console::line(QStringLiteral("⚠️ The plain copy of the face data could not be removed: ") + e.message());
    }
    Console::line(QStringLiteral("Face data moved to an encrypted box (") + QString::number(kept.size()) + QStringLiteral(" records)"));
}
} // namespace face_embedding_store_detail

namespace FaceEmbeddingStore {

QCoro::Task<> open() {
    FaceEmbeddingCodec::registerAdapter();
    const QString name = QString::fromLatin1(kBoxName);
    if (isOpen())
        co_return;
    const QByteArray key = co_await face_embedding_store_detail::boxKey();
    BoxOptions encrypted;
    encrypted.encryptionKey = key;
    // A move to the encrypted box cut short (the program stopped, or the write failed) goes on.
    if (BoxDb::boxExists(QString::fromLatin1(face_embedding_store_detail::kPlainAside))) {
        face_embedding_store_detail::encryptPlainAside(encrypted);
        co_return;
    }
    try {
        BoxDb::openBox(name, encrypted);
        co_return;
    } catch (const BoxError &) {
        if (!BoxDb::boxExists(name))
            throw;
    }
    // A plain box from before: its records go into an encrypted one.
    {
        auto plain = BoxDb::openBox(name);
        plain->close();
    }
    BoxDb::renameBox(name, QString::fromLatin1(face_embedding_store_detail::kPlainAside));
    face_embedding_store_detail::encryptPlainAside(encrypted);
}

bool isOpen() {
    auto b = BoxDb::box(QString::fromLatin1(kBoxName));
    return b && b->isOpen() && b->isEncrypted();
}

QList<FaceEmbeddingModel> all() {
    QList<FaceEmbeddingModel> out;
    for (auto &[k, r] : face_embedding_store_detail::openBox()->entriesAs<FaceEmbeddingModel>()) {
        r.key = k;
        out.append(r);
    }
    return out;
}

QCoro::Task<QList<FaceEmbeddingModel>> allOffThread() {
    Reading reading = co_await readOffThread();
    co_return std::move(reading.records);
}

QCoro::Task<Reading> readOffThread() {
    using namespace face_embedding_store_detail;
    BoxStoredRows stored;
    std::weak_ptr<Box> read;
    int length = 0;
    const int writesBefore = writes();
    {
        const auto box = openBox();
        read = box;
        length = box->length();
        stored = box->storedRows(box_db_detail::typeIdOf<FaceEmbeddingModel>());
    }
    Reading reading;
    reading.keys.reserve(stored.rows.size());
    for (const auto &row : std::as_const(stored.rows))
        reading.keys.append(row.first);
    std::function<FaceEmbeddingModel(const QByteArray &)> decode = box_db_detail::adapterOf<FaceEmbeddingModel>().decode;
    QFuture<Opened> opening = QtConcurrent::run(openStored, std::move(stored), std::move(decode));
    Opened opened = co_await std::move(opening);
    if (const auto box = BoxDb::box(QString::fromLatin1(kBoxName))) {
        box->reportUnreadable(opened.unsealable);
        for (const auto &[k, reason] : std::as_const(opened.undecodable))
            box_db_detail::logUnreadable(*box, k, reason);
        // Nothing written meanwhile: the reading is also where each person's record lies, so the
        // next look-up (Enroll All's first learner) does not read the whole box again here.
        if (box == read.lock() && box->length() == length && writes() == writesBefore) {
            QList<std::pair<BoxKey, FaceEmbeddingModel>> keyed;
            keyed.reserve(opened.records.size());
            for (const FaceEmbeddingModel &r : std::as_const(opened.records))
                keyed.append({*r.key, r});
            indexFrom(box, length, keyed);
        }
    }
    reading.records = std::move(opened.records);
    co_return reading;
}

QList<BoxKey> keys() { return face_embedding_store_detail::openBox()->keys(); }

std::optional<FaceEmbeddingModel> get(const BoxKey &key) {
    auto r = face_embedding_store_detail::openBox()->getAs<FaceEmbeddingModel>(key);
    if (r)
        r->key = key;
    return r;
}

std::optional<FaceEmbeddingModel> find(qint64 personId, qint64 sid, const QString &personType) {
    using namespace face_embedding_store_detail;
    const auto box = openBox();
    const QString who = identity(personId, sid, personType);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 || !inStep(index(), box))
            readIndex(box);
        const auto at = index().firstOf.constFind(who);
        if (at == index().firstOf.constEnd())
            return std::nullopt;
        std::optional<FaceEmbeddingModel> r = get(*at);
        if (r && identity(*r) == who)
            return r;
        // Written over or unreadable since: the box is read again.
    }
    return std::nullopt;
}

void add(FaceEmbeddingModel &record) {
    using namespace face_embedding_store_detail;
    const auto box = openBox();
    const bool wasInStep = inStep(index(), box);
    ++writes();
    record.key = BoxKey(box->addAs(record));
    if (!wasInStep)
        return;
    Index &i = index();
    const QString who = identity(record);
    ++i.length;
    i.whoUnder.insert(keyText(*record.key), who);
    if (!i.firstOf.contains(who))
        i.firstOf.insert(who, *record.key);
}

void save(FaceEmbeddingModel &record) {
    using namespace face_embedding_store_detail;
    if (!record.key) {
        add(record);
        return;
    }
    ++writes();
    openBox()->putAs(*record.key, record);
    // A key given to another person (or written without being read) puts the index out of step.
    Index &i = index();
    if (i.whoUnder.value(keyText(*record.key)) != identity(record))
        i.length = -1;
}

void saveAll(QList<FaceEmbeddingModel> &records) {
    using namespace face_embedding_store_detail;
    if (records.isEmpty())
        return;
    const auto box = openBox();
    const bool wasInStep = inStep(index(), box);
    const auto &adapter = box_db_detail::adapterOf<FaceEmbeddingModel>();
    const int typeId = box_db_detail::typeIdOf<FaceEmbeddingModel>();
    QList<std::pair<std::optional<BoxKey>, BoxRecord>> rows;
    rows.reserve(records.size());
    for (const FaceEmbeddingModel &r : std::as_const(records))
        rows.append({r.key, BoxRecord{typeId, adapter.encode(r)}});
    ++writes();
    const QList<BoxKey> keys = box->putRecords(rows);
    Index &i = index();
    for (qsizetype n = 0; n < records.size(); ++n) {
        FaceEmbeddingModel &r = records[n];
        const bool added = !r.key;
        r.key = keys.at(n);
        const QString who = identity(r);
        if (!added) {
            // As save(): a key given to another person puts the index out of step.
            if (i.whoUnder.value(keyText(*r.key)) != who)
                i.length = -1;
        } else if (wasInStep && i.length >= 0) {
            ++i.length;
            i.whoUnder.insert(keyText(*r.key), who);
            if (!i.firstOf.contains(who))
                i.firstOf.insert(who, *r.key);
        }
    }
}

} // namespace FaceEmbeddingStore
