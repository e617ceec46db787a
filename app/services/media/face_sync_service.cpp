#include "services/media/face_sync_service.h"

#include <QHash>
#include <QSet>
#include <optional>

#include "core/clock.h"
#include "core/console.h"
#include "models/record_fields.h"
#include "services/learners/school_directory.h"
#include "services/media/face_embedding_store.h"
#include "stores/kv_store.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"

namespace face_sync_service_detail {
KvStore &preferences() { return KvStore::named(QString::fromLatin1(FaceSyncService::kPreferencesStore)); }

Json embeddingsJson(const QList<FaceEmbedding> &embeddings) {
    Json out = Json::array();
    for (const FaceEmbedding &e : embeddings) {
        Json row = Json::array();
        for (double d : e)
            row.push_back(d);
        out.push_back(std::move(row));
    }
    return out;
}

CallOptions quiet() {
    CallOptions o;
    o.kind = ValueKind::Any;
    o.succeededMappingKey = QString();
    o.showLoadingIndicator = false;
    o.shouldShowPopup = false;
    return o;
}

// A present value that must be text (else the download ends with an error).
QString textOr(const Json &item, const char *key, const QString &fallback) {
    auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw RecordError(std::string("face_getEmbeddings: \"") + key + "\" is not a text");
    return jsonString(*it);
}

QDateTime enrolledAtOf(const Json &item) {
    const QString text = textOr(item, "enrolled_at", QString());
    QString iso = text.trimmed();
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return dt.isValid() ? dt : Clock::now();
}

// The item's embeddings: an array of arrays of numbers, or the JSON text of one.
QList<FaceEmbedding> embeddingsOf(const Json &value) {
    Json list = value;
    if (value.is_string()) {
        const auto parsed = tryParseJson(jsonString(value).toUtf8());
        if (!parsed)
            throw std::runtime_error("the embeddings text is not JSON");
        list = *parsed;
    }
    if (!list.is_array())
        throw std::runtime_error("the embeddings are not a list");
    QList<FaceEmbedding> out;
    for (const Json &row : list) {
        if (!row.is_array())
            throw std::runtime_error("an embedding is not a list");
        FaceEmbedding e;
        for (const Json &n : row) {
            if (!n.is_number())
                throw std::runtime_error("an embedding holds a value that is not a number");
            e.append(n.get<double>());
        }
        out.append(e);
    }
    return out;
}
} // namespace face_sync_service_detail

qint64 FaceSyncService::selectedSid() {
    bool ok = false;
    const qint64 sid = SchoolDirectory::selectedSid().trimmed().toLongLong(&ok);
    return ok ? sid : 0;
}

FaceSyncService::Session FaceSyncService::currentSession() {
    const auto &hooks = HttpService::instance().hooks();
    return {HttpService::instance().sessionToken(), hooks.schoolId ? hooks.schoolId() : QString()};
}

QCoro::Task<> FaceSyncService::sync() {
    const Session started = currentSession();
    co_await uploadPending();
    if (currentSession() != started) {
        Console::line(QStringLiteral("FaceSync: the session changed; download skipped"));
        co_return;
    }
    co_await downloadEmbeddings();
}

QCoro::Task<bool> FaceSyncService::uploadEmbedding(FaceEmbeddingModel record) {
    Json params{{"SID", QString::number(record.sid)},
                {"person_type", record.personType},
                {"person_id", QString::number(record.personId)},
                {"embeddings", dumpJsonText(face_sync_service_detail::embeddingsJson(record.embeddings))},
                {"source", record.source}};
    // Not kept in the offline queue: its store is not sealed, and the vectors are a learner's face.
    // The record stays pending in the sealed face store for the next sync.
    CallOptions options = face_sync_service_detail::quiet();
    options.bypassOfflineQueue = true;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("face_syncEmbedding"), options);
    if (!r.delivered()) {
        Console::line(QStringLiteral("FaceSync: upload failed — ") + r.error);
        co_return false;
    }
    if (!r.confirmed()) {
        const Json &reply = r.refused() ? r.refusedReply : r.value;
        QString line = QStringLiteral("FaceSync: upload rejected — ");
        if (reply.is_object() && reply.contains("desc"))
            line += TypeUtil::textForm(reply["desc"]);
        Console::line(line);
        co_return false;
    }
    // Marks the stored record, as it is now: one that changed while the upload ran (a newer
    // enrolment) stays pending for the next sync, and a record gone meanwhile is not written back.
    if (record.key) {
        std::optional<FaceEmbeddingModel> stored = FaceEmbeddingStore::get(*record.key);
        if (stored && stored->personId == record.personId && stored->sid == record.sid &&
            stored->embeddings == record.embeddings && stored->enrolledAt == record.enrolledAt) {
            stored->syncStatus = QStringLiteral("synced");
            FaceEmbeddingStore::save(*stored);
        }
    }
    Console::line(QStringLiteral("FaceSync: uploaded ") + record.personType + QStringLiteral(" #") +
                  QString::number(record.personId));
    co_return true;
}

QCoro::Task<int> FaceSyncService::uploadPending() {
    const qint64 sid = selectedSid();
    if (sid == 0)
        co_return 0;
    // Each record goes out under the session the pass began in: after a sign-out, another user
    // or another school the rest wait for a sync of their own school's session.
    const SentFor sent = SentFor::now();
    // The box's records are opened on a worker: after Enroll All it holds a whole school's faces.
    const QList<FaceEmbeddingModel> stored = co_await FaceEmbeddingStore::allOffThread();
    QList<FaceEmbeddingModel> pending;
    for (const FaceEmbeddingModel &r : stored)
        if (r.sid == sid && r.syncStatus == QLatin1String("pending"))
            pending.append(r);
    if (pending.isEmpty())
        co_return 0;
    int accepted = 0;
    for (const FaceEmbeddingModel &r : pending) {
        if (!sent.unchanged()) {
            Console::line(QStringLiteral("FaceSync: the session changed; uploads stopped"));
            co_return accepted;
        }
        bool taken = false;
        taken = co_await uploadEmbedding(r);
        accepted += taken ? 1 : 0;
    }
    Console::line(QStringLiteral("FaceSync: uploaded %1/%2 pending").arg(accepted).arg(pending.size()));
    co_return accepted;
}

QCoro::Task<int> FaceSyncService::downloadEmbeddings() {
    const qint64 sid = selectedSid();
    if (sid == 0)
        co_return 0;
    const QString since = face_sync_service_detail::preferences().getString(lastSyncKey(sid));
    Json params{{"SID", QString::number(sid)}};
    if (!since.isEmpty())
        params["since"] = since;
    const SentFor sent = SentFor::now();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("face_getEmbeddings"),
                                                                 face_sync_service_detail::quiet());
    // Answered after a sign-out, another user or another school: nothing is merged or remembered
    // on the device for whoever is signed in now.
    if (!sent.unchanged()) {
        Console::line(QStringLiteral("FaceSync: the session changed; download dropped"));
        co_return 0;
    }
    if (!r.delivered()) {
        Console::line(QStringLiteral("FaceSync: download failed — ") + r.error);
        co_return 0;
    }
    if (!r.confirmed() || !r.value.is_object())
        co_return 0;
    const Json reply = r.value;
    const Json data = reply.value("data", Json::array());
    int merged = 0;
    int items = 0;
    if (data.is_array()) {
        items = int(data.size());
        // The box is read once, and on a worker: looking each person up would read (and decrypt)
        // every record for every item, and even one pass over a school's faces held the window.
        const QList<FaceEmbeddingModel> stored = co_await FaceEmbeddingStore::allOffThread();
        if (!sent.unchanged()) {
            Console::line(QStringLiteral("FaceSync: the session changed; download dropped"));
            co_return 0;
        }
        // Faces enrolled or removed while the worker read: the keys are read again here (nothing is
        // opened), the records added meanwhile opened, and a person whose record went is left without.
        const auto keyOf = [](qint64 person, qint64 school, const QString &type) {
            return QString::number(person) + QLatin1Char('|') + QString::number(school) + QLatin1Char('|') + type;
        };
        const auto keyText = [](const BoxKey &k) { return (k.isInt() ? QStringLiteral("i") : QStringLiteral("t")) + k.toString(); };
        const QList<BoxKey> keysNow = FaceEmbeddingStore::keys();
        QSet<QString> present, read;
        for (const BoxKey &k : keysNow)
            present.insert(keyText(k));
        QHash<QString, FaceEmbeddingModel> held;
        QSet<QString> removed;
        for (const FaceEmbeddingModel &r : stored) {
            const QString key = keyOf(r.personId, r.sid, r.personType);
            read.insert(keyText(*r.key));
            if (!present.contains(keyText(*r.key)))
                removed.insert(key);
            else if (!held.contains(key)) // the first in box order, as a look-up would find
                held.insert(key, r);
        }
        for (const BoxKey &k : keysNow) {
            if (read.contains(keyText(k)))
                continue;
            if (std::optional<FaceEmbeddingModel> added = FaceEmbeddingStore::get(k)) {
                const QString key = keyOf(added->personId, added->sid, added->personType);
                if (!held.contains(key))
                    held.insert(key, std::move(*added));
            }
        }
        for (const Json &item : data) {
            if (!item.is_object())
                continue;
            const QString personType = face_sync_service_detail::textOr(item, "person_type", QStringLiteral("learner"));
            qint64 personId = 0;
            if (auto it = item.find("person_id"); it != item.end() && !it->is_null()) {
                if (!it->is_number_integer())
                    throw RecordError("face_getEmbeddings: \"person_id\" is not a whole number");
                personId = it->get<qint64>();
            }
            const QString source = face_sync_service_detail::textOr(item, "source", QStringLiteral("live"));
            const QDateTime enrolledAt = face_sync_service_detail::enrolledAtOf(item);
            if (personId == 0)
                continue;
            auto emb = item.find("embeddings");
            if (emb == item.end() || emb->is_null())
                continue;
            QList<FaceEmbedding> embeddings;
            try {
                embeddings = face_sync_service_detail::embeddingsOf(*emb);
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("FaceSync: bad embeddings for ") + personType + QStringLiteral(" #") +
                              QString::number(personId) + QStringLiteral(" — ") + QString::fromUtf8(e.what()));
                continue;
            }
            const QString key = keyOf(personId, sid, personType);
            const auto found = held.find(key);
            if (found == held.end()) {
                if (removed.contains(key)) // removed while the box was read: not brought back
                    continue;
                FaceEmbeddingModel added;
                added.personId = personId;
                added.sid = sid;
                added.embeddings = embeddings;
                added.source = source;
                added.enrolledAt = enrolledAt;
                added.syncStatus = QStringLiteral("synced");
                added.personType = personType;
                FaceEmbeddingStore::add(added);
                held.insert(key, added);
                ++merged;
                continue;
            }
            if (!(enrolledAt > found->enrolledAt))
                continue;
            // Written over as it is stored now: enrolled again while the box was read, the newer
            // of the two still wins.
            std::optional<FaceEmbeddingModel> local = FaceEmbeddingStore::get(*found->key);
            if (!local || keyOf(local->personId, local->sid, local->personType) != key || !(enrolledAt > local->enrolledAt))
                continue;
            local->embeddings = embeddings;
            local->source = source;
            local->enrolledAt = enrolledAt;
            local->syncStatus = QStringLiteral("synced");
            FaceEmbeddingStore::save(*local);
            *found = *local;
            ++merged;
        }
    }
    const QString serverTime = reply.contains("server_time") ? TypeUtil::textForm(reply["server_time"]) : QString();
    if (!serverTime.isEmpty() && !reply["server_time"].is_null())
        face_sync_service_detail::preferences().setString(lastSyncKey(sid), serverTime);
    Console::line(QStringLiteral("FaceSync: downloaded %1, merged %2 for SID %3").arg(items).arg(merged).arg(sid));
    co_return merged;
}
