#include "services/media/face_embedding_store.h"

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
    try {
        BoxDb::openBox(name, encrypted);
        co_return;
    } catch (const BoxError &) {
        if (!BoxDb::boxExists(name))
            throw;
    }
    // A plain box from before: move its records into an encrypted one.
    QList<std::pair<BoxKey, BoxRecord>> kept;
    {
        auto plain = BoxDb::openBox(name);
        kept = plain->records();
        plain->deleteFromDisk();
    }
    auto box = BoxDb::openBox(name, encrypted);
    for (const auto &[k, rec] : kept)
        box->putRecord(k, rec);
    Console::line(QStringLiteral("Face data moved to an encrypted box (") + QString::number(kept.size()) + QStringLiteral(" records)"));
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

std::optional<FaceEmbeddingModel> get(const BoxKey &key) {
    auto r = face_embedding_store_detail::openBox()->getAs<FaceEmbeddingModel>(key);
    if (r)
        r->key = key;
    return r;
}

std::optional<FaceEmbeddingModel> find(qint64 personId, qint64 sid, const QString &personType) {
    for (const FaceEmbeddingModel &r : all())
        if (r.personId == personId && r.sid == sid && r.personType == personType)
            return r;
    return std::nullopt;
}

void add(FaceEmbeddingModel &record) {
    record.key = BoxKey(face_embedding_store_detail::openBox()->addAs(record));
}

void save(FaceEmbeddingModel &record) {
    if (!record.key) {
        add(record);
        return;
    }
    face_embedding_store_detail::openBox()->putAs(*record.key, record);
}

} // namespace FaceEmbeddingStore
