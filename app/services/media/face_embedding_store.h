#pragma once
// The box "faceEmbeddings": learners' face data is personal, so the box is encrypted with a key
// kept in the secret store (the record layout inside is unchanged). Operations on a box that is
// not open throw BoxError, so every face operation fails at its first use of the box.
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/face_embedding_model.h"

namespace FaceEmbeddingStore {
inline constexpr const char *kBoxName = "faceEmbeddings";
inline constexpr const char *kKeyName = "face_embeddings_box_key";

// Registers the record adapter (unless type id 101 is taken) and opens the box. A plain box left
// by an earlier version is re-written encrypted. Throws BoxError (or std::runtime_error when no
// key can be made or stored).
QCoro::Task<> open();
bool isOpen();

// Records in box order, each carrying its key.
QList<FaceEmbeddingModel> all();
// The same records, opened and decoded on a worker thread (the box is read on this one): a
// computer holding a whole school's faces spent seconds of the window's time opening them.
QCoro::Task<QList<FaceEmbeddingModel>> allOffThread();
// The same reading with the key of every face record the worker was given, those that would not
// open included (already reported): a caller telling records added since from those read.
struct Reading {
    QList<FaceEmbeddingModel> records;
    QList<BoxKey> keys;
};
QCoro::Task<Reading> readOffThread();
// Every record's key, in box order; nothing is opened.
QList<BoxKey> keys();
// The record stored under a key, with its key; none when absent or unreadable.
std::optional<FaceEmbeddingModel> get(const BoxKey &key);
// The first record (box order) of one person of one school, with its key; none when absent.
std::optional<FaceEmbeddingModel> find(qint64 personId, qint64 sid, const QString &personType);
// Adds a record under a new key and sets record.key.
void add(FaceEmbeddingModel &record);
// Writes the record back under its key (adds it when it has none).
void save(FaceEmbeddingModel &record);
// Saves the records (adding those without a key) in one write of the box: a download of a school's
// faces wrote each in a write of its own, holding the window for seconds. Sets each record's key.
void saveAll(QList<FaceEmbeddingModel> &records);
} // namespace FaceEmbeddingStore
