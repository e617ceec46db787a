#include "services/media/face_sync_service.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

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

QDateTime enrolledAtOf(const Json &item, const QDateTime &now) {
    const QString text = textOr(item, "enrolled_at", QString());
    QString iso = text.trimmed();
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return dt.isValid() ? dt : now;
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

// One item of the reply, read.
struct Incoming {
    QString personType;
    qint64 personId = 0;
    QString source;
    QDateTime enrolledAt;
    QList<FaceEmbedding> embeddings;
};
struct IncomingItems {
    QList<Incoming> items;  // in the reply's order, up to an item of the wrong kind
    QStringList lines;      // console lines for the items left out
    std::string wrongKind;  // the error of the item of the wrong kind; empty when none
};
// Runs on a worker: a school's faces are some hundred thousand numbers, whose reading held the
// window. `now` stamps an item without its time.
IncomingItems readItems(const Json &data, const QDateTime &now) {
    IncomingItems out;
    try {
        for (const Json &item : data) {
            if (!item.is_object())
                continue;
            Incoming in;
            in.personType = textOr(item, "person_type", QStringLiteral("learner"));
            if (auto it = item.find("person_id"); it != item.end() && !it->is_null()) {
                if (!it->is_number_integer())
                    throw RecordError("face_getEmbeddings: \"person_id\" is not a whole number");
                in.personId = it->get<qint64>();
            }
            in.source = textOr(item, "source", QStringLiteral("live"));
            in.enrolledAt = enrolledAtOf(item, now);
            if (in.personId == 0)
                continue;
            auto emb = item.find("embeddings");
            if (emb == item.end() || emb->is_null())
                continue;
            try {
                in.embeddings = embeddingsOf(*emb);
            } catch (const std::exception &e) {
                out.lines.append(QStringLiteral("FaceSync: bad embeddings for ") + in.personType + QStringLiteral(" #") +
                                 QString::number(in.personId) + QStringLiteral(" — ") + QString::fromUtf8(e.what()));
                continue;
            }
            out.items.append(std::move(in));
        }
    } catch (const RecordError &e) {
        out.wrongKind = e.what(); // the items before it are still merged
    }
    return out;
}

// Who a record belongs to: person, school and kind of person.
QString identityOf(qint64 person, qint64 school, const QString &type) {
    return QString::number(person) + QLatin1Char('|') + QString::number(school) + QLatin1Char('|') + type;
}
QString keyText(const BoxKey &k) { return (k.isInt() ? QStringLiteral("i") : QStringLiteral("t")) + k.toString(); }

// Opens the records under keys not yet known (added since), and holds each as its person's
// record unless one is held already.
void takeAdded(const QList<BoxKey> &keysNow, QSet<QString> &known, QHash<QString, FaceEmbeddingModel> &held) {
    for (const BoxKey &k : keysNow) {
        const QString text = keyText(k);
        if (known.contains(text))
            continue;
        known.insert(text);
        if (std::optional<FaceEmbeddingModel> added = FaceEmbeddingStore::get(k)) {
            const QString key = identityOf(added->personId, added->sid, added->personType);
            if (!held.contains(key))
                held.insert(key, std::move(*added));
        }
    }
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
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("face_getEmbeddings"),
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
    Json reply = std::move(r.value);
    Json data = Json::array();
    if (auto it = reply.find("data"); it != reply.end())
        data = std::move(*it);
    int merged = 0;
    int items = 0;
    if (data.is_array()) {
        items = int(data.size());
        QFuture<face_sync_service_detail::IncomingItems> readingItems =
            QtConcurrent::run([data = std::move(data), now = Clock::now()] { return face_sync_service_detail::readItems(data, now); });
        const face_sync_service_detail::IncomingItems incoming = co_await std::move(readingItems);
        if (!sent.unchanged()) {
            Console::line(QStringLiteral("FaceSync: the session changed; download dropped"));
            co_return 0;
        }
        for (const QString &line : incoming.lines)
            Console::line(line);
        // The box is read once, and on a worker: looking each person up would read (and decrypt)
        // every record for every item, and even one pass over a school's faces held the window.
        const FaceEmbeddingStore::Reading reading = co_await FaceEmbeddingStore::readOffThread();
        if (!sent.unchanged()) {
            Console::line(QStringLiteral("FaceSync: the session changed; download dropped"));
            co_return 0;
        }
        using face_sync_service_detail::identityOf;
        using face_sync_service_detail::keyText;
        // Faces enrolled or removed while the worker read: the keys are read again here (nothing is
        // opened), the records added meanwhile opened, and a person whose record went is left without.
        // The keys the worker was given (those that would not open included) are not opened again.
        QSet<QString> known;
        for (const BoxKey &k : reading.keys)
            known.insert(keyText(k));
        QHash<QString, FaceEmbeddingModel> held;
        QSet<QString> removed;
        {
            const QList<BoxKey> keysNow = FaceEmbeddingStore::keys();
            QSet<QString> present;
            for (const BoxKey &k : keysNow)
                present.insert(keyText(k));
            for (const FaceEmbeddingModel &r : reading.records) {
                const QString key = identityOf(r.personId, r.sid, r.personType);
                if (!present.contains(keyText(*r.key)))
                    removed.insert(key);
                else if (!held.contains(key)) // the first in box order, as a look-up would find
                    held.insert(key, r);
            }
            face_sync_service_detail::takeAdded(keysNow, known, held);
        }

        // What the reply changes, decided against the box as read; written further down in steps.
        struct Change {
            FaceEmbeddingModel record; // without a key: a person with no face stored yet
            int merges = 0;            // the reply's items it stands for
        };
        QList<Change> changes;
        QHash<QString, qsizetype> changeOf;
        for (const face_sync_service_detail::Incoming &in : incoming.items) {
            const QString key = identityOf(in.personId, sid, in.personType);
            FaceEmbeddingModel *current = nullptr;
            if (const auto planned = changeOf.constFind(key); planned != changeOf.constEnd())
                current = &changes[*planned].record;
            else if (const auto found = held.find(key); found != held.end())
                current = &*found;
            if (!current && removed.contains(key)) // removed while the box was read: not brought back
                continue;
            if (current && !(in.enrolledAt > current->enrolledAt))
                continue;
            FaceEmbeddingModel next;
            if (current) {
                next = *current;
            } else {
                next.personId = in.personId;
                next.sid = sid;
                next.personType = in.personType;
            }
            next.embeddings = in.embeddings;
            next.source = in.source;
            next.enrolledAt = in.enrolledAt;
            next.syncStatus = QStringLiteral("synced");
            if (const auto planned = changeOf.constFind(key); planned != changeOf.constEnd()) {
                changes[*planned].record = next;
                ++changes[*planned].merges;
            } else {
                changeOf.insert(key, changes.size());
                changes.append({next, 1});
            }
        }

        // Written a step at a time with the window free between. Each face is checked against the
        // box as it is now: one enrolled again meanwhile (here or while the worker read) is not
        // written over by an older one, one removed is not brought back, none is added twice.
        constexpr qsizetype kStep = 200;
        for (qsizetype from = 0; from < changes.size(); from += kStep) {
            if (from > 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!sent.unchanged()) {
                    Console::line(QStringLiteral("FaceSync: the session changed; download dropped"));
                    co_return merged;
                }
                // Faces added since the last step: opened, so that a person enrolled meanwhile is
                // compared rather than added again.
                face_sync_service_detail::takeAdded(FaceEmbeddingStore::keys(), known, held);
            }
            QList<FaceEmbeddingModel> batch;
            QList<int> merges;
            for (qsizetype n = from; n < std::min(from + kStep, changes.size()); ++n) {
                const Change &change = changes.at(n);
                const FaceEmbeddingModel &wanted = change.record;
                const QString key = identityOf(wanted.personId, wanted.sid, wanted.personType);
                FaceEmbeddingModel write = wanted;
                std::optional<BoxKey> at = wanted.key;
                if (!at) {
                    if (const auto meanwhile = held.constFind(key); meanwhile != held.constEnd())
                        at = meanwhile->key;
                }
                if (at) {
                    // Written over as it is stored now: enrolled again meanwhile, the newer still wins.
                    std::optional<FaceEmbeddingModel> local = FaceEmbeddingStore::get(*at);
                    if (!local || identityOf(local->personId, local->sid, local->personType) != key ||
                        !(wanted.enrolledAt > local->enrolledAt))
                        continue;
                    write = *local;
                    write.embeddings = wanted.embeddings;
                    write.source = wanted.source;
                    write.enrolledAt = wanted.enrolledAt;
                    write.syncStatus = wanted.syncStatus;
                }
                batch.append(write);
                merges.append(change.merges);
            }
            FaceEmbeddingStore::saveAll(batch);
            for (qsizetype n = 0; n < batch.size(); ++n) {
                const FaceEmbeddingModel &written = batch.at(n);
                known.insert(keyText(*written.key));
                held.insert(identityOf(written.personId, written.sid, written.personType), written);
                merged += merges.at(n);
            }
        }
        if (!incoming.wrongKind.empty())
            throw RecordError(incoming.wrongKind);
    }
    const QString serverTime = reply.contains("server_time") ? TypeUtil::textForm(reply["server_time"]) : QString();
    if (!serverTime.isEmpty() && !reply["server_time"].is_null())
        face_sync_service_detail::preferences().setString(lastSyncKey(sid), serverTime);
    Console::line(QStringLiteral("FaceSync: downloaded %1, merged %2 for SID %3").arg(items).arg(merged).arg(sid));
    co_return merged;
}
