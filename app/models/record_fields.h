#pragma once
// Field tables of records: one line per key (JSON key, member, reading rule) gives a record its
// fromJson and toJson, so each key is written once and the rules are shared.
//
//   const RecordFields<BusRouteModel> &BusRouteModel::fields() {
//       static const RecordFields<BusRouteModel> table("BusRouteModel", NotAMap::Throw, {
//           {"ID", &BusRouteModel::id, As::Text},
//           {"Token", &BusRouteModel::token, As::Text, {.prefer = "token"}},
//       });
//       return table;
//   }
//
// Reading: an absent or null key keeps the member's initializer (or reads the field's `absent`
// value, where the record reads a missing key as something else than its blank state); `prefer`
// names a key read first when present. Writing: every field in table order.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <initializer_list>
#include <string_view>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "core/json.h"
#include "utils/money/money.h"

// How a key's value is read (and written). Rules marked strict fail the record with
// RecordError on a value of the wrong kind; the others never fail.
enum class As {
    Text,           // the value's text form ("12", "true", "[a, b]"); written as text, a null QString as null
    StrictText,     // a JSON text only (strict)
    JsonText,       // a text as it is, a list or map as its JSON text, anything else its text form
    Url,            // Text, with an address of a backend host moved to the active host
    StrictUrl,      // StrictText, likewise
    Int,            // the whole number of the value's text form; anything else leaves the member as it is
    IntElseAbsent,  // Int, but a value that is not a whole number reads as the field's `absent` value (unset without one)
    StrictInt,      // a JSON whole number only (strict); also for optional members
    Bool,           // true/false, 1/0 or "1"/"0"/"true"/"false"; anything else fails (strict); written as true/false
    LooseBool,      // true for true, 1, "1" or "true" in any case; written as the text "1"/"0"
    One,            // true for true, 1 or "1"; written as true/false
    OneText,        // 1 for the text "1", else 0; written as the text "1"/"0"
    Yes,            // true for the text "Yes" (or a stored true); written as true/false
    DateTime,       // an ISO date or date-time text; anything else leaves the member unset
    StrictDate,     // the local day of an ISO date(-time) in the value's text form (strict), the zero date none; written "yyyy-MM-dd"
    StrictDateTime, // an ISO date-time text ("T" or a blank), UTC when it names a zone; "" and the zero date are none (strict)
    Raw,            // the JSON value as it is
    StrictTextList, // a list of JSON texts (strict)
    TextList,       // a list: the text form of each item; anything else leaves the member unset
    CommaList,      // a text split at every ",", empty pieces dropped (a list of texts as it is); written as a list
    OneOrTrue,      // true for true or a text form "1" or "true"; written as true/false
    // The lenient number rules of the fee records (and later money records):
    // Whole and Real: a value that spells no number reads as the field's `absent` value (the
    // member's initializer without one), never as 0.
    Whole,          // TypeUtil::parseInt: the number a text spells, a real truncated; past 64 bits fails (strict)
    Real,           // TypeUtil::parseDouble
    Amount,         // Money::read: to the cent, 0 when unreadable; beyond 2^53 cents fails (strict)
    NumberOne,      // true exactly for the number 1 (1.0 too) or true; written as 1/0
    Truthy,         // TypeUtil::toBool ("1", "true" in any case, any number but 0); written as true/false
    // A list of JSON texts (strict), or a text starting with "[" whose brackets and double quotes
    // are removed, then split at "," and trimmed ("[]" gives one empty text); else no list.
    TextsOrBracketText,
    // A list: each item's text form ("null" for null); a non-empty text: brackets and double
    // quotes removed, split at "," and trimmed, nothing left giving no list; else no list.
    LooseTextList,
    // A list: TypeUtil::parseIntInRange of each item; a non-empty text: brackets removed, split
    // at ",", each piece trimmed and read as a plain decimal, no piece read giving no list; else
    // no list. An item or piece that is no id is left out.
    LooseWholeList,
};

// What a record does with a value that is not a JSON object.
enum class NotAMap {
    Throw,       // RecordError
    Empty,       // the record as made without data (fromJson reads nothing)
    ReadAsEmpty, // read like {} (absent values apply)
};

// A value a strict rule (or a record's own check) cannot read.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FieldOptions {
    Json absent;                   // what an absent or null key reads as; null: keep the initializer
    const char *prefer = nullptr;  // a key read first when present and not null
    const char *fallback = nullptr; // a key read when the key is absent or null
    bool written = true;           // false: read only, toJson leaves it out
};

// The non-template part of a field (what the shared rules need).
struct FieldSpec {
    const char *key;
    As rule;
    FieldOptions options;
};

namespace record_rules {
// The zero date a database sends for a date never set ("0000-00-00", with or without a time).
bool isZeroDate(const QString &text);
// One overload per member type; each reads a value that is not null.
void read(const Json &v, QString &out, const FieldSpec &f, const char *record);
void read(const Json &v, int &out, const FieldSpec &f, const char *record);
void read(const Json &v, bool &out, const FieldSpec &f, const char *record);
void read(const Json &v, std::optional<int> &out, const FieldSpec &f, const char *record);
void read(const Json &v, std::optional<qint64> &out, const FieldSpec &f, const char *record);
void read(const Json &v, std::optional<bool> &out, const FieldSpec &f, const char *record);
void read(const Json &v, QDateTime &out, const FieldSpec &f, const char *record);
void read(const Json &v, std::optional<QDateTime> &out, const FieldSpec &f, const char *record);
void read(const Json &v, std::optional<QDate> &out, const FieldSpec &f, const char *record);
void read(const Json &v, Json &out, const FieldSpec &f, const char *record);
void read(const Json &v, std::optional<QStringList> &out, const FieldSpec &f, const char *record);
void read(const Json &v, qint64 &out, const FieldSpec &f, const char *record);
void read(const Json &v, double &out, const FieldSpec &f, const char *record);
void read(const Json &v, Money &out, const FieldSpec &f, const char *record);
void read(const Json &v, std::optional<QList<qint64>> &out, const FieldSpec &f, const char *record);

Json write(const QString &v, As rule);
Json write(int v, As rule);
Json write(bool v, As rule);
Json write(const std::optional<int> &v, As rule);
Json write(const std::optional<qint64> &v, As rule);
Json write(const std::optional<bool> &v, As rule);
Json write(const QDateTime &v, As rule);
Json write(const std::optional<QDateTime> &v, As rule);
Json write(const std::optional<QDate> &v, As rule);
Json write(const Json &v, As rule);
Json write(const std::optional<QStringList> &v, As rule);
Json write(qint64 v, As rule);
Json write(double v, As rule);
Json write(Money v, As rule);
Json write(const std::optional<QList<qint64>> &v, As rule);

// The value of a field in an object: the preferred key when present and not null, else the key,
// else the field's absent value (null when it has none).
const Json &valueOf(const Json &object, const FieldSpec &f);

// A comma text read as one piece per item of a parallel list of `count` items: every piece, the
// empty ones too, when there are exactly `count` of them (a last comma closing the last entry
// aside); else none (the CommaList reading stands).
// A value that is not a text, or an empty text, gives none.
std::optional<QStringList> commaPositions(const Json &v, qsizetype count);

// The keys a record's fields read (each field's key, preferred key and fallback), in a small
// hash table made once with the record's field table. Reading a map walks its keys once and
// notes, for each key a field reads, its value (the first occurrence of a key a map holds twice),
// instead of looking every field's keys up in the map one after another.
class FieldKeys {
public:
    template <class Fields>
    explicit FieldKeys(const Fields &fields) {
        for (const FieldSpec &f : fields)
            add(f);
        index();
    }
    // How many values find() notes.
    qsizetype size() const { return qsizetype(m_names.size()); }
    // Notes in `found` (size() entries) the value of each key in `object`, null where it has none
    // (all null when `object` is not a map).
    void find(const Json &object, const Json **found) const;
    // valueOf(object, f) for the field added `field`-th, from what find() noted.
    const Json &valueOf(const Json *const *found, size_t field, const FieldSpec &f) const {
        const Places &p = m_fields[field];
        if (p.prefer >= 0 && found[p.prefer] && !found[p.prefer]->is_null())
            return *found[p.prefer];
        const Json *v = p.key >= 0 && found[p.key] && !found[p.key]->is_null() ? found[p.key] : nullptr;
        if (!v && p.fallback >= 0 && found[p.fallback] && !found[p.fallback]->is_null())
            return *found[p.fallback];
        return v ? *v : f.options.absent;
    }

private:
    struct Places {
        int key = -1, prefer = -1, fallback = -1; // indices into m_names; -1: none
    };
    void add(const FieldSpec &f);
    int place(const char *name);
    void index();
    static quint32 hash(std::string_view name);
    std::vector<std::string_view> m_names; // distinct, in the order first named
    std::vector<Places> m_fields;
    std::vector<int> m_slots; // a power of two, at least twice the names; -1: empty
    int m_shift = 32;         // a hash's slot is its top bits
};
[[noreturn]] void notAMap(const char *record);
// Each record built (by its field table or by hand) counts on the thread that built it, so tests
// can tell which thread built a long reply's records.
void countBuilt();
quint64 builtOnThisThread();
} // namespace record_rules

template <class T>
struct Field : FieldSpec {
    using Member = std::variant<QString T::*, int T::*, bool T::*, std::optional<int> T::*, std::optional<qint64> T::*,
                                std::optional<bool> T::*, QDateTime T::*, std::optional<QDateTime> T::*,
                                std::optional<QDate> T::*, Json T::*, std::optional<QStringList> T::*, qint64 T::*,
                                double T::*, Money T::*, std::optional<QList<qint64>> T::*>;
    using Reader = void (*)(const Json &, T &);
    using Writer = Json (*)(const T &);

    template <class M>
    Field(const char *key, M T::*member, As rule, FieldOptions options = {})
        : FieldSpec{key, rule, std::move(options)}, m_member(member) {}
    // A key whose value is another record or a list of records: read and written by the record's
    // own functions (the reader sees only values that are not null).
    Field(const char *key, Reader read, Writer write, FieldOptions options = {})
        : FieldSpec{key, As::Raw, std::move(options)}, m_read(read), m_write(write) {}

    void readInto(const Json &v, T &record, const char *name) const {
        if (m_read)
            return m_read(v, record);
        std::visit([&](auto m) { record_rules::read(v, record.*m, *this, name); }, m_member);
    }
    Json writeFrom(const T &record) const {
        if (m_write)
            return m_write(record);
        return std::visit([&](auto m) { return record_rules::write(record.*m, rule); }, m_member);
    }

private:
    Member m_member{};
    Reader m_read = nullptr;
    Writer m_write = nullptr;
};

template <class T>
class RecordFields {
public:
    RecordFields(const char *record, NotAMap notAMap, std::initializer_list<Field<T>> fields)
        : m_record(record), m_notAMap(notAMap), m_fields(fields), m_keys(m_fields) {}

    T read(const Json &j) const {
        record_rules::countBuilt();
        T out;
        if (!j.is_object()) {
            if (m_notAMap == NotAMap::Throw)
                record_rules::notAMap(m_record);
            if (m_notAMap == NotAMap::Empty)
                return out;
        }
        QVarLengthArray<const Json *, 32> found(m_keys.size());
        m_keys.find(j, found.data());
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const Json &v = m_keys.valueOf(found.data(), i, m_fields[i]);
            if (!v.is_null())
                m_fields[i].readInto(v, out, m_record);
        }
        return out;
    }

    Json write(const T &record) const {
        Json j = Json::object();
        for (const Field<T> &f : m_fields)
            if (f.options.written)
                j[f.key] = f.writeFrom(record);
        return j;
    }

    const char *name() const { return m_record; }

private:
    const char *m_record;
    NotAMap m_notAMap;
    std::vector<Field<T>> m_fields;
    record_rules::FieldKeys m_keys;
};

// Lists of records: whether an item that cannot be read (or is not a map) is left out, with a
// console line naming `label`, or fails the whole list. A value that is not a list is an empty
// list when items are skipped and a RecordError when they fail.
enum class OnBadItem { Skip, Fail };

namespace record_rules {
void skippedItem(const QString &label, const char *error);
[[noreturn]] void notAList(const QString &label);
[[noreturn]] void itemNotAMap(const QString &label);

// While one is alive on a thread, the date-times read there are kept by their text. Reading a
// local date-time makes the C library look at the system's time zone file each time, and the
// items of a list repeat a few dates. It lives for one list, so a time zone changed meanwhile
// is seen by the next.
class DateTimeMemo {
public:
    DateTimeMemo();
    ~DateTimeMemo();
    DateTimeMemo(const DateTimeMemo &) = delete;
    DateTimeMemo &operator=(const DateTimeMemo &) = delete;
    // The innermost memo of the calling thread, or null.
    static DateTimeMemo *current();
    const QDateTime *find(const QString &text) const;
    void keep(const QString &text, const QDateTime &value);

private:
    static DateTimeMemo *&innermost();
    static constexpr int kMaxTexts = 256;
    DateTimeMemo *m_outer;
    QHash<QString, QDateTime> m_seen;
};
} // namespace record_rules

template <class T>
QList<T> readList(const Json &list, const QString &label, OnBadItem onBadItem) {
    record_rules::DateTimeMemo dates;
    QList<T> out;
    if (!list.is_array()) {
        if (onBadItem == OnBadItem::Fail)
            record_rules::notAList(label);
        return out;
    }
    out.reserve(qsizetype(list.size()));
    for (const Json &item : list) {
        try {
            if (!item.is_object())
                record_rules::itemNotAMap(label);
            out.append(T::fromJson(item));
        } catch (const std::exception &e) {
            if (onBadItem == OnBadItem::Fail)
                throw;
            record_rules::skippedItem(label, e.what());
        }
    }
    return out;
}

template <class T>
Json writeList(const QList<T> &list) {
    Json a = Json::array();
    for (const T &item : list)
        a.push_back(item.toJson());
    return a;
}
