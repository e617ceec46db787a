#pragma once
// Ready-made success callbacks and call options for the gateway.
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

struct CallOptions;
struct GatewayReply;

namespace ServiceHelpers {
void logListHandlerError(const QString &label, const QString &error);

// For the lists whose refusal ("success" false) is the backend's word that there are none (the
// gateway hands such a refusal over as an empty list): true when the reply is a list to read,
// taken or refused; false for a reply that never came, a status other than 200, a body that is
// no JSON or a map with neither "success" nor the list ({"error": ...}), which say nothing of it.
bool noneListAnswered(const GatewayReply &reply);

// A write the screen counts as done only on the backend's own confirmation (it needs the reply, or
// it tells the user at once whether it worked) is not queued while offline: it fails there and the
// user tries again when connected, rather than being told it failed and then replayed later.
CallOptions unqueuedWrite();

// The whole reply as the success value (no "data" taken out of it), of the given kind.
CallOptions wholeReply(ValueKind kind = ValueKind::Any);

// A list whose items are all maps is what TypeUtil::toMapList would give back item for item, so
// it is read where it is instead of copied first (a reply of thousands of records held the
// reading thread for as long again as the records themselves).
inline bool isListOfMaps(const Json &value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json &item) { return item.is_object(); });
}

// A success callback that turns a reply value into a list of records read by `reader`
// (a callable taking `const Json &`). Any failure, a reader's included, gives an empty list.
template <class Reader>
auto listHandler(Reader reader, QString label) {
    using T = std::decay_t<std::invoke_result_t<Reader, const Json &>>;
    return [reader = std::move(reader), label = std::move(label)](const Json &value) -> QList<T> {
        QList<T> out;
        try {
            std::optional<Json> copied;
            if (!isListOfMaps(value))
                copied = TypeUtil::toMapList(value, label);
            const Json &maps = copied ? *copied : value;
            out.reserve(qsizetype(maps.size()));
            for (const auto &m : maps)
                out.append(reader(m));
        } catch (const std::exception &e) {
            logListHandlerError(label, QString::fromUtf8(e.what()));
            return {};
        } catch (...) {
            logListHandlerError(label, QStringLiteral("unknown error"));
            return {};
        }
        return out;
    };
}

// Whether a reply value is the backend's word for no items (null, 0 or ""), which reads as an
// empty list; any other value that is not a list is no list at all.
inline bool isNoItems(const Json &value) {
    return value.is_null() || (value.is_number() && value.get<double>() == 0.0) ||
           (value.is_string() && value.get_ref<const std::string &>().empty());
}

// The records of a list reply (what TypeUtil::toMapList takes for a list), read with T::fromJson;
// none when one record cannot be read or the reply is no list (a text, a map, a truth value):
// such a reply is a failed read, not a confirmed "none".
template <class T>
std::optional<QList<T>> tryReadReplyList(const Json &value, const QString &label) {
    try {
        if (!value.is_array() && !isNoItems(value)) {
            logListHandlerError(label, QStringLiteral("the reply is a ") + TypeUtil::typeName(value) + QStringLiteral(", not a list"));
            return std::nullopt;
        }
        if (isListOfMaps(value))
            return readList<T>(value, label, OnBadItem::Fail);
        return readList<T>(TypeUtil::toMapList(value, label), label, OnBadItem::Fail);
    } catch (const std::exception &e) {
        logListHandlerError(label, QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

// Why a list reply's items are not its records: an item that is no map (a list of numbers or
// texts), or, with a `key`, a map without it (or with it null); empty when every item is a record
// (null items are passed over, as TypeUtil::toMapList does). A value that is no list gives empty.
QString unkeyedItem(const Json &value, std::string_view key);
// The same for records whose key goes by more than one name: a map needs one of `keys`.
QString unkeyedItem(const Json &value, std::initializer_list<std::string_view> keys);
// Whether a map holds one of `keys` with a value other than null.
bool hasKey(const Json &item, std::initializer_list<std::string_view> keys);

// As tryReadReplyList, but none also when an item is no map or, with a `key` ("ID"), a map without
// it. Read as blank records, such items stand in for the list (cards without a name or an id,
// entries in the first slot) or, passed over, leave it empty as if there were none.
template <class T>
std::optional<QList<T>> tryReadRecords(const Json &value, const QString &label, std::string_view key = {}) {
    if (const QString why = unkeyedItem(value, key); !why.isEmpty()) {
        logListHandlerError(label, why);
        return std::nullopt;
    }
    return tryReadReplyList<T>(value, label);
}
// As above, for a key that goes by more than one name ("ID", else "AssessmentLearnerID").
template <class T>
std::optional<QList<T>> tryReadRecords(const Json &value, const QString &label, std::initializer_list<std::string_view> keys) {
    if (const QString why = unkeyedItem(value, keys); !why.isEmpty()) {
        logListHandlerError(label, why);
        return std::nullopt;
    }
    return tryReadReplyList<T>(value, label);
}

// The records of a list whose bad rows are passed over (T::fromJson for each map, a row that is
// no map or cannot be read left out): none when the reply is no list, or when it holds rows and
// not one of them could be read (numbers, texts), which passed over would leave "none". The
// backend's word for no items (null, 0, "") and an empty list are none. With a `key`, a map
// without it (or with it null) is a row that cannot be read as well.
template <class T>
std::optional<QList<T>> tryReadSkipping(const Json &value, const QString &label, std::string_view key = {}) {
    if (isNoItems(value))
        return QList<T>{};
    if (!value.is_array()) {
        logListHandlerError(label, QStringLiteral("the reply is a ") + TypeUtil::typeName(value) + QStringLiteral(", not a list"));
        return std::nullopt;
    }
    std::optional<Json> keyed;
    if (!key.empty()) {
        keyed = Json::array();
        for (const Json &item : value)
            if (!item.is_object() || hasKey(item, {key}))
                keyed->push_back(item);
    }
    QList<T> out = readList<T>(keyed ? *keyed : value, label, OnBadItem::Skip);
    if (out.isEmpty() && std::any_of(value.begin(), value.end(), [](const Json &item) { return !item.is_null(); })) {
        logListHandlerError(label, QStringLiteral("no row of the list could be read"));
        return std::nullopt;
    }
    return out;
}

// A record the reply sends twice is one record: every later one with the id of an earlier one is
// left out (shown twice, it would be counted and summed twice). Records without an id (0, or an
// empty text) stay.
template <class T, class IdOf>
void dropRepeated(QList<T> &records, IdOf idOf) {
    using Id = std::decay_t<decltype(idOf(std::declval<const T &>()))>;
    QSet<Id> seen;
    seen.reserve(records.size());
    records.removeIf([&seen, &idOf](const T &r) {
        const Id id = idOf(r);
        if (id == Id{})
            return false;
        if (seen.contains(id))
            return true;
        seen.insert(id);
        return false;
    });
}
// The same for the maps of a list reply, by their `key` (its text form; maps without it stay).
// Gives how many were left out.
qsizetype dropRepeatedMaps(Json &list, std::string_view key);
// The items dropRepeatedMaps has looked over on the calling thread (for tests: which thread does it).
quint64 mapsLookedOverOnThisThread();

// As tryReadReplyList, but (as with listHandler) one record that cannot be read, or a reply that is
// no list, gives an empty list.
template <class T>
QList<T> readReplyList(const Json &value, const QString &label) {
    return tryReadReplyList<T>(value, label).value_or(QList<T>{});
}
} // namespace ServiceHelpers
