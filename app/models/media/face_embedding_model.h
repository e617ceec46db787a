#pragma once
// One person's face data at one school: the embeddings computed for them (oldest first), where
// the newest came from, when they were last enrolled and whether the backend has them. Records
// live in the box "faceEmbeddings" under type id 101, in the byte layout of FaceEmbeddingCodec.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "stores/box_db.h"

using FaceEmbedding = QList<double>;

struct FaceEmbeddingModel {
    qint64 personId = 0;
    qint64 sid = 0;
    QList<FaceEmbedding> embeddings;
    QString source;
    QDateTime enrolledAt;
    QString syncStatus = QStringLiteral("pending");
    QString personType = QStringLiteral("learner");
    // The key the box gave the record (not part of the stored body); save() writes back under it.
    std::optional<BoxKey> key;

    bool sameFields(const FaceEmbeddingModel &o) const;
};

// The stored record body: a field count (7), then per field its number and a typed value.
// Typed values: 1 integer (as an 8-byte real), 4 text (4-byte length, UTF-8), 7 list of reals
// (4-byte count, 8-byte reals), 10 list of other values (4-byte count, typed items), 18 date-time
// (milliseconds as an 8-byte real, then 1 when UTC else 0). Little-endian throughout.
namespace FaceEmbeddingCodec {
constexpr int kTypeId = 101;
QByteArray encode(const FaceEmbeddingModel &record);
// Throws BoxError ("Not enough bytes available." when the data ends early; a field missing or
// of the wrong kind otherwise).
FaceEmbeddingModel decode(const QByteArray &body);
// Registers the adapter under kTypeId unless one is registered there already; true when this
// call registered it.
bool registerAdapter();
} // namespace FaceEmbeddingCodec
