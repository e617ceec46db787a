/*
 * Turns a queued operation into a binary record and back, and also into JSON and a short log text.
 * encode writes a field count, then pairs of index and value; decode gathers the pairs by index
 * and checks the kind of each value before filling the operation. registerAdapter hands both
 * functions to the box store. The index numbers are the stored format, so a change to one must be
 * made on both sides and makes records already stored unreadable or wrong.
 */
#include "models/offline/queued_operation.h"

#include <QHash>
#include <stdexcept>

#include "core/clock.h"
#include "stores/box_codec.h"
#include "stores/box_db.h"

namespace queued_operation_detail {
// Each thread has its own count, so no lock is needed, and codedOnThisThread() reports just the
// calling thread's work.
thread_local quint64 t_coded = 0; // records encoded or decoded by this thread

// Qt writes a local time without a zone offset, so whoever reads this text has to assume the same
// time zone.
QString isoLocal(const QDateTime &t) { return t.toLocalTime().toString(Qt::ISODateWithMs); }

Json textOrNull(const QString &s) { return s.isEmpty() ? Json() : Json(s); }

// Never returns, which lets the helpers below use the value straight after their check.
[[noreturn]] void typeError(int index, const char *expected) {
    throw std::runtime_error("QueuedOperation field " + std::to_string(index) + " is not " + expected);
}

// The reference points into the hash, so it holds only as long as that entry stays in place.
const BoxValue &required(const QHash<int, BoxValue> &f, int index, const char *expected) {
    auto it = f.constFind(index);
    if (it == f.constEnd())
        typeError(index, expected);
    return *it;
}

QString requiredText(const QHash<int, BoxValue> &f, int index) {
    const BoxValue &v = required(f, index, "text");
    if (v.kind != BoxValue::Text)
        typeError(index, "text");
    return v.text();
}

int requiredInt(const QHash<int, BoxValue> &f, int index) {
    const BoxValue &v = required(f, index, "an integer");
    if (v.kind != BoxValue::Int)
        typeError(index, "an integer");
    return int(v.json.get<qint64>());
}

QString optionalText(const QHash<int, BoxValue> &f, int index) {
    // A missing index and a stored null both read as empty, so a record with fewer fields still
    // decodes. A value of another kind throws.
    auto it = f.constFind(index);
    if (it == f.constEnd() || it->kind == BoxValue::Null)
        return {};
    if (it->kind != BoxValue::Text)
        typeError(index, "text or null");
    return it->text();
}

QDateTime optionalTime(const QHash<int, BoxValue> &f, int index) {
    // Absent and null give an invalid QDateTime, which callers detect with isValid().
    auto it = f.constFind(index);
    if (it == f.constEnd() || it->kind == BoxValue::Null)
        return {};
    if (it->kind != BoxValue::DateTime)
        typeError(index, "a date-time or null");
    return it->dateTime.toLocalTime();
}
} // namespace queued_operation_detail

Json QueuedOperation::toJson() const {
    using namespace queued_operation_detail;
    Json j = Json::object();
    j["id"] = id;
    j["endpoint"] = endpoint;
    j["method"] = method;
    j["params"] = params;
    j["clientTimestamp"] = isoLocal(clientTimestamp);
    j["retryCount"] = retryCount;
    j["status"] = status;
    j["errorMessage"] = textOrNull(errorMessage);
    j["priority"] = priority;
    j["dependsOn"] = textOrNull(dependsOn);
    j["queuedAt"] = queuedAt.isValid() ? Json(isoLocal(queuedAt)) : Json();
    j["lastAttemptAt"] = lastAttemptAt.isValid() ? Json(isoLocal(lastAttemptAt)) : Json();
    j["schoolId"] = textOrNull(schoolId);
    j["userId"] = textOrNull(userId);
    return j;
}

QString QueuedOperation::toString() const {
    // The parameters, the error message and the school and user ids are left out of this text.
    return QStringLiteral("QueuedOperation(id: ") + id + QStringLiteral(", endpoint: ") + endpoint +
           QStringLiteral(", status: ") + status + QStringLiteral(", priority: ") + QString::number(priority) +
           QStringLiteral(", retryCount: ") + QString::number(retryCount) + QLatin1Char(')');
}

quint64 QueuedOperation::codedOnThisThread() { return queued_operation_detail::t_coded; }

QByteArray QueuedOperation::encode(const QueuedOperation &op) {
    ++queued_operation_detail::t_coded;
    BoxWriter w;
    auto text = [&](int i, const QString &s) { w.writeByte(quint8(i)); w.writeText(s); };
    // The index is written even for an empty text, followed by a null, so the number of pairs
    // stays the same for every record.
    auto textOrNull = [&](int i, const QString &s) {
        w.writeByte(quint8(i));
        if (s.isEmpty())
            w.writeNull();
        else
            w.writeText(s);
    };
    auto time = [&](int i, const QDateTime &t) { w.writeByte(quint8(i)); w.writeDateTime(t); };
    // Must equal the number of pairs written below, indexes 0 to 13. decode reads exactly this
    // many: a smaller count would lose the last fields, a larger one would read beyond the end.
    w.writeByte(quint8(kFieldCount));
    text(0, op.id);
    text(1, op.endpoint);
    text(2, op.method);
    w.writeByte(3);
    // decode accepts nothing but a map at index 3, so parameters that are not an object are stored
    // as an empty one; otherwise the record could not be read back.
    if (op.params.is_object()) // written where it is (a choice of the two would copy it)
        w.writeJson(op.params);
    else
        w.writeJson(Json::object());
    time(4, op.clientTimestamp);
    w.writeByte(5);
    w.writeInt(op.retryCount);
    text(6, op.status);
    textOrNull(7, op.errorMessage);
    w.writeByte(8);
    w.writeInt(op.priority);
    textOrNull(9, op.dependsOn);
    time(10, op.queuedAt);
    time(11, op.lastAttemptAt);
    textOrNull(12, op.schoolId);
    textOrNull(13, op.userId);
    return w.bytes();
}

QueuedOperation QueuedOperation::decode(const QByteArray &data) {
    using namespace queued_operation_detail;
    // Counted before any check, so a record that fails to decode is included.
    ++t_coded;
    BoxReader r(data);
    const int n = r.readByte();
    // All pairs are collected before any is used, so their order in the record does not matter.
    QHash<int, BoxValue> f;
    for (int i = 0; i < n; ++i) {
        const int index = r.readByte();
        f[index] = r.readValue(); // a later duplicate index wins; unknown indexes are ignored
    }
    QueuedOperation op;
    // Indexes 0 to 6 and 8 are required, and a record lacking one of them throws. The others may
    // be missing or null.
    op.id = requiredText(f, 0);
    op.endpoint = requiredText(f, 1);
    op.method = requiredText(f, 2);
    // This check also proves that the entry exists, so the f[3] below finds it rather than
    // inserting an empty one.
    if (required(f, 3, "a map").kind != BoxValue::Map)
        typeError(3, "a map");
    // Moved, not copied: the parameters may hold a file's text of megabytes.
    op.params = std::move(f[3].json);
    const BoxValue &ts = required(f, 4, "a date-time");
    if (ts.kind != BoxValue::DateTime)
        typeError(4, "a date-time");
    op.clientTimestamp = ts.dateTime.toLocalTime();
    op.retryCount = requiredInt(f, 5);
    op.status = requiredText(f, 6);
    op.errorMessage = optionalText(f, 7);
    op.priority = requiredInt(f, 8);
    op.dependsOn = optionalText(f, 9);
    op.queuedAt = optionalTime(f, 10);
    if (!op.queuedAt.isValid())
        op.queuedAt = Clock::now();
    op.lastAttemptAt = optionalTime(f, 11);
    op.schoolId = optionalText(f, 12);
    op.userId = optionalText(f, 13);
    return op;
}

void QueuedOperation::registerAdapter() {
    // Makes repeated calls harmless: once the type id is taken, nothing is registered again.
    if (BoxDb::isAdapterRegistered(kTypeId))
        return;
    BoxDb::registerAdapter<QueuedOperation>(kTypeId, &QueuedOperation::encode, &QueuedOperation::decode);
}
