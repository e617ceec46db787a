/*
 * Converts single JSON values to and from record members under the rule each FieldSpec names.
 * valueOf picks the value, the read overload for the member's type stores it or throws
 * RecordError, and the matching write overload turns it back into JSON. FieldKeys finds the named
 * keys of an object in one pass over it; its fields must be added and index() run before find().
 * DateTimeMemo keeps date texts already parsed on the current thread while a scope is open.
 */
#include "models/record_fields.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <type_traits>

#include "core/console.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace record_fields_detail {
// Gives messages such as: PaymentInvoiceModel: "status" is not a text. It does not return, so
// callers go on as if the value had passed the check.
[[noreturn]] void fail(const char *record, const FieldSpec &f, const char *what) {
    throw RecordError(std::string(record) + ": \"" + f.key + "\" is not " + what);
}

QString strictText(const Json &v, const FieldSpec &f, const char *record) {
    if (!v.is_string())
        fail(record, f, "a text");
    return TypeUtil::textOrNull(v);
}

// The zero date a database sends for a date never set ("0000-00-00", "0000-00-00 00:00:00"):
// no date, as an empty text is, rather than a date that does not read.
bool zeroDate(const QString &text) {
    // The separator may be a space or "T", and seconds and a zero fraction are optional.
    // "0000-00-00 12:00" does not match. Nothing is trimmed here, so callers pass trimmed text.
    static const QRegularExpression zero(QStringLiteral(R"(^0000-00-00(?:[ T]00:00(?::00(?:\.0+)?)?)?$)"));
    return zero.match(text).hasMatch();
}

// The whole number written in the value's text form ("12", " 12 ", 12), else none.
std::optional<qint64> wholeNumber(const Json &v) { return TypeUtil::wholeNumber(v); }

std::optional<int> wholeInt(const Json &v) {
    const auto n = wholeNumber(v);
    // Out of range means none, not a cut-off number: 3000000000 gives nullopt.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// A JSON whole number that the member can hold (strict): a number past its range would be kept
// as another number (4294967297 as the int 1, 2^64 - 1 as -1).
template <class N>
N strictWhole(const Json &v, const FieldSpec &f, const char *record) {
    if (!v.is_number_integer())
        fail(record, f, "a whole number");
    // Must come before the signed read below: after it, a huge unsigned value would look negative
    // and could pass the range test.
    if (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<N>::max()))
        fail(record, f, "a whole number within range");
    const qint64 n = v.get<qint64>();
    if (n < qint64(std::numeric_limits<N>::min()) || n > qint64(std::numeric_limits<N>::max()))
        fail(record, f, "a whole number within range");
    return N(n);
}

QString withoutBrackets(QString text, bool quotes) {
    // Removes the brackets anywhere in the text, not just at its ends: "a[1]" becomes "a1".
    text.remove(QLatin1Char('['));
    text.remove(QLatin1Char(']'));
    if (quotes)
        text.remove(QLatin1Char('"'));
    return text;
}

// The pieces of a bracketed list text: brackets (and quotes) removed, split at "," and trimmed.
QStringList bracketPieces(const QString &text, bool quotes) {
    QStringList out;
    // Empty pieces are kept, so "[a,,b]" gives "a", "" and "b".
    for (const QString &piece : withoutBrackets(text, quotes).split(QLatin1Char(',')))
        out << piece.trimmed();
    return out;
}

// Int leaves the member; IntElseAbsent reads the field's absent value instead.
template <class N, class Parse>
void readWhole(const Json &v, N &out, const FieldSpec &f, Parse parse) {
    // Tries the value first, then the field's absent value if the rule asks for it. When neither
    // reads, an optional member becomes nullopt, while a plain int keeps what it held; the
    // constexpr test drops the nullopt assignment for types that cannot take it.
    if (const auto n = parse(v)) {
        out = *n;
        return;
    }
    if (f.rule != As::IntElseAbsent)
        return;
    if (const auto d = parse(f.options.absent))
        out = *d;
    else if constexpr (!std::is_arithmetic_v<N>)
        out = std::nullopt;
}
// Records built on this thread (see countBuilt).
thread_local quint64 t_built = 0;
} // namespace record_fields_detail

namespace record_rules {
bool isZeroDate(const QString &text) { return record_fields_detail::zeroDate(text.trimmed()); }

// Looks under the preferred key, the field's own key and the fallback key, then takes the absent
// value. Only null or a missing key moves the search on; 0, false and "" count as found. The
// result is a reference, possibly into the object or into f, so both must outlive its use.
const Json &valueOf(const Json &object, const FieldSpec &f) {
    if (f.options.prefer) {
        const Json &preferred = TypeUtil::field(object, f.options.prefer);
        if (!preferred.is_null())
            return preferred;
    }
    const Json &v = TypeUtil::field(object, f.key);
    if (v.is_null() && f.options.fallback) {
        const Json &second = TypeUtil::field(object, f.options.fallback);
        if (!second.is_null())
            return second;
    }
    return v.is_null() ? f.options.absent : v;
}

// Returns the position of a name, adding it when new, or -1 for a null name. Fields that share a
// key share a position, so m_names holds no duplicates.
int FieldKeys::place(const char *name) {
    if (!name)
        return -1;
    const std::string_view n(name);
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == n)
            return int(i);
    m_names.push_back(n);
    return int(m_names.size() - 1);
}

void FieldKeys::add(const FieldSpec &f) { m_fields.push_back({place(f.key), place(f.options.prefer), place(f.options.fallback)}); }

void FieldKeys::index() {
    // Starts at 8 slots and doubles until there are at least twice as many slots as names: 5 names
    // need 10, so they get 16. The empty slots this leaves are what ends the probing here and in
    // find().
    int bits = 3;
    while ((size_t(1) << bits) < 2 * m_names.size())
        ++bits;
    // The top bits of the 32-bit hash choose the slot: with 16 slots the shift is 28, which leaves
    // 0 to 15.
    m_shift = 32 - bits;
    m_slots.assign(size_t(1) << bits, -1);
    const quint32 mask = quint32(m_slots.size() - 1);
    for (size_t n = 0; n < m_names.size(); ++n) {
        quint32 i = hash(m_names[n]) >> m_shift;
        // A taken slot passes the name on to the next one. The mask wraps the index round at the
        // end, which works because the slot count is a power of two.
        while (m_slots[i] >= 0)
            i = (i + 1) & mask;
        m_slots[i] = int(n);
    }
}

// From the length and three letters: field names differ in those, and a collision only costs a
// comparison more.
quint32 FieldKeys::hash(std::string_view name) {
    const size_t n = name.size();
    // An object may hold an empty key, for which the letter reads below would run out of bounds.
    if (n == 0)
        return 0;
    const auto at = [&](size_t i) { return quint32(static_cast<unsigned char>(name[i])); };
    return quint32(n) * 0x9E3779B1u ^ at(0) * 0x85EBCA77u ^ at(n / 2) * 0xC2B2AE3Du ^ at(n - 1) * 0x27D4EB2Fu;
}

// The caller supplies room for one pointer per name, indexed by the positions place() gave. Names
// not found, or all of them when the value is no object, are left null. The pointers lead into the
// object and hold only while it lives unchanged.
void FieldKeys::find(const Json &object, const Json **found) const {
    std::fill(found, found + m_names.size(), nullptr);
    if (!object.is_object())
        return;
    const quint32 mask = quint32(m_slots.size() - 1);
    for (const auto &[key, value] : object.get_ref<const Json::object_t &>()) {
        const std::string_view name = key;
        // Follows the same probe sequence as index(), so the two must change together. Reaching an
        // empty slot proves that the key is not in the table.
        for (quint32 i = hash(name) >> m_shift;; i = (i + 1) & mask) {
            const int n = m_slots[i];
            if (n < 0)
                break; // no field reads this key
            if (m_names[size_t(n)] == name) {
                if (!found[n])
                    found[n] = &value; // the first occurrence stays
                break;
            }
        }
    }
}

void notAMap(const char *record) { throw RecordError(std::string(record) + ": not a map"); }
// The counter is per thread and needs no lock; records built by a worker do not show in another
// thread's count.
void countBuilt() { ++record_fields_detail::t_built; }
quint64 builtOnThisThread() { return record_fields_detail::t_built; }
void notAList(const QString &label) { throw RecordError(label.toStdString() + ": not a list"); }
void itemNotAMap(const QString &label) { throw RecordError(label.toStdString() + ": an item is not a map"); }
void skippedItem(const QString &label, const char *error) {
    Console::line(label + QStringLiteral(": skipped an item: ") + QString::fromUtf8(error));
}

void read(const Json &v, QString &out, const FieldSpec &f, const char *record) {
    switch (f.rule) {
    case As::StrictText:
        out = record_fields_detail::strictText(v, f, record);
        return;
    case As::JsonText: {
        const QString s = TypeUtil::convertToString(v);
        // A null text is replaced by a literal, which is not null, so write() later gives a text
        // and not JSON null.
        out = s.isNull() ? QStringLiteral("") : s;
        return;
    }
    case As::Url:
        out = URLS::rewriteUrl(TypeUtil::textOrNull(v));
        return;
    case As::StrictUrl:
        // The kind is checked before the rewrite, so a value that is no text fails under this
        // rule, whereas Url passes on what textOrNull makes of it.
        out = URLS::rewriteUrl(record_fields_detail::strictText(v, f, record));
        return;
    default:
        out = TypeUtil::textOrNull(v);
        return;
    }
}

void read(const Json &v, int &out, const FieldSpec &f, const char *record) {
    switch (f.rule) {
    case As::StrictInt:
        out = record_fields_detail::strictWhole<int>(v, f, record);
        return;
    case As::OneText:
        // Only the text "1" counts; the number 1 reads as 0. write() gives the same text form
        // back.
        out = v.is_string() && v.get_ref<const std::string &>() == "1" ? 1 : 0;
        return;
    default:
        record_fields_detail::readWhole(v, out, f, record_fields_detail::wholeInt);
        return;
    }
}

void read(const Json &v, bool &out, const FieldSpec &f, const char *record) {
    switch (f.rule) {
    case As::Bool: {
        // A database flag comes as 1/0 or "1"/"0" as often as true/false; anything else fails.
        const std::optional<bool> b = TypeUtil::parseBool(v);
        if (!b)
            record_fields_detail::fail(record, f, "a truth value");
        out = *b;
        return;
    }
    case As::One:
        // Takes true, the integer 1 and the text "1", but not 1.0. NumberOne below is the other
        // way round: it takes 1.0 and refuses "1".
        out = (v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<qint64>() == 1) ||
              (v.is_string() && v.get_ref<const std::string &>() == "1");
        return;
    case As::NumberOne:
        out = (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1.0);
        return;
    case As::Truthy:
        out = TypeUtil::toBool(v);
        return;
    case As::OneOrTrue:
        if (v.is_boolean())
            out = v.get<bool>();
        else {
            const QString t = TypeUtil::textForm(v);
            // The comparison is case-sensitive, so "TRUE" is false here, while LooseBool below
            // accepts it.
            out = t == QLatin1String("1") || t == QLatin1String("true");
        }
        return;
    default: // LooseBool
        // This rule does not fail a record: true, 1, 1.0, "1" and "True" read as true, and
        // anything else, such as 2, "yes" or null, as false.
        if (v.is_boolean())
            out = v.get<bool>();
        else if (v.is_string())
            out = v.get_ref<const std::string &>() == "1" ||
                  QString::fromStdString(v.get<std::string>()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else
            out = v.is_number() && v.get<double>() == 1.0;
        return;
    }
}

void read(const Json &v, std::optional<int> &out, const FieldSpec &f, const char *record) {
    // The strict rule stores a number or throws; the others go through readWhole.
    if (f.rule == As::StrictInt) {
        out = record_fields_detail::strictWhole<int>(v, f, record);
        return;
    }
    record_fields_detail::readWhole(v, out, f, record_fields_detail::wholeInt);
}
void read(const Json &v, std::optional<qint64> &out, const FieldSpec &f, const char *record) {
    if (f.rule == As::StrictInt) {
        out = record_fields_detail::strictWhole<qint64>(v, f, record);
        return;
    }
    record_fields_detail::readWhole(v, out, f, record_fields_detail::wholeNumber);
}

void read(const Json &v, std::optional<bool> &out, const FieldSpec &f, const char *record) {
    if (f.rule == As::Yes) {
        // "Yes" from the backend; the stored record's own true/false reads back as it is.
        out = v.is_boolean() ? v.get<bool>() : TypeUtil::textForm(v) == QLatin1String("Yes");
        return;
    }
    // Under any rule but Yes, only a real JSON boolean is taken, so 1 or "1" fails the record.
    if (!v.is_boolean())
        record_fields_detail::fail(record, f, "a truth value");
    out = v.get<bool>();
}

void read(const Json &v, QDateTime &out, const FieldSpec &f, const char *record) {
    const QString s = TypeUtil::textOrNull(v);
    if (s.isEmpty()) {
        out = QDateTime();
        return;
    }
    QString iso = s.trimmed();
    if (record_fields_detail::zeroDate(iso)) {
        out = QDateTime();
        return;
    }
    // Index 10 is the place right after "yyyy-MM-dd". With the space replaced, both spellings of a
    // time also share one memo entry.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    DateTimeMemo *memo = DateTimeMemo::current();
    // With no memo scope open on this thread, each text is simply parsed. The remembered value is
    // copied out at once.
    if (const QDateTime *seen = memo ? memo->find(iso) : nullptr) {
        out = *seen;
        return;
    }
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Throws before anything is remembered, so the memo holds only texts that parsed.
    if (!dt.isValid())
        record_fields_detail::fail(record, f, "a date-time");
    // A text without a zone stays local time; one with a zone becomes UTC, so
    // "2024-05-01T10:00:00+02:00" is held as 08:00 UTC. write() relies on this to decide whether
    // to add "Z".
    out = dt.timeSpec() == Qt::LocalTime ? dt : dt.toUTC();
    if (memo)
        memo->keep(iso, out);
}

// Returns a reference to the thread's pointer so that the constructor and destructor can replace
// it.
DateTimeMemo *&DateTimeMemo::innermost() {
    static thread_local DateTimeMemo *memo = nullptr;
    return memo;
}

// Scopes form a stack: a new one hides the outer one until its destructor puts that back. They
// must therefore end in reverse order and on the thread that opened them.
DateTimeMemo::DateTimeMemo() : m_outer(innermost()) { innermost() = this; }

DateTimeMemo::~DateTimeMemo() { innermost() = m_outer; }

DateTimeMemo *DateTimeMemo::current() { return innermost(); }

// The pointer leads into the memo's own storage; copy the value before the next keep().
const QDateTime *DateTimeMemo::find(const QString &text) const {
    const auto it = m_seen.constFind(text);
    return it == m_seen.constEnd() ? nullptr : &*it;
}

void DateTimeMemo::keep(const QString &text, const QDateTime &value) {
    // Once full, the memo takes no new texts. Later ones still parse, they are just not
    // remembered, which bounds its memory.
    if (m_seen.size() < kMaxTexts)
        m_seen.insert(text, value);
}

void read(const Json &v, std::optional<QDateTime> &out, const FieldSpec &, const char *) {
    // A value that is no text leaves the member as it was, and a text that does not read raises no
    // RecordError here, unlike in the plain QDateTime overload.
    if (v.is_string())
        out = TypeUtil::parseDateTime(v);
}

void read(const Json &v, std::optional<QDate> &out, const FieldSpec &f, const char *record) {
    const QString text = TypeUtil::textOrNull(v);
    if (record_fields_detail::zeroDate(text.trimmed())) {
        out.reset();
        return;
    }
    // The text is tested first so that an unreadable date fails the record instead of being passed
    // on to dayOf.
    if (!TypeUtil::parseDateTime(Json(text)))
        record_fields_detail::fail(record, f, "a date");
    // The day here: a time with a zone late in the evening UTC is the next day east of it.
    out = TypeUtil::dayOf(text);
}

void read(const Json &v, Json &out, const FieldSpec &, const char *) { out = v; }

// Each rule has its own branch that returns, and a rule without one falls to the strict ending,
// which wants an array of texts. Lists are built in a local and assigned last, so a failure midway
// leaves the member untouched.
void read(const Json &v, std::optional<QStringList> &out, const FieldSpec &f, const char *record) {
    if (f.rule == As::TextList || (f.rule == As::CommaList && v.is_array())) {
        // Only TextList can get here with something other than an array; the member then keeps its
        // value.
        if (!v.is_array())
            return;
        QStringList list;
        for (const Json &item : v)
            list << TypeUtil::textForm(item);
        out = list;
        return;
    }
    if (f.rule == As::TextsOrBracketText) {
        if (v.is_array()) {
            QStringList list;
            for (const Json &item : v) {
                if (!item.is_string())
                    record_fields_detail::fail(record, f, "a list of texts");
                list << TypeUtil::textOrNull(item);
            }
            out = list;
        } else if (v.is_string() && v.get_ref<const std::string &>().starts_with('[')) {
            out = record_fields_detail::bracketPieces(TypeUtil::textOrNull(v), true);
        }
        return;
    }
    if (f.rule == As::LooseTextList) {
        if (v.is_array()) {
            QStringList list;
            for (const Json &item : v)
                list << TypeUtil::textForm(item);
            out = list;
        } else if (v.is_string()) {
            const QString rest = record_fields_detail::withoutBrackets(TypeUtil::textOrNull(v), true);
            // "[]" has nothing left once the brackets are gone. Splitting that would give a list
            // of one empty text, so the member is left alone instead.
            if (!rest.isEmpty())
                out = record_fields_detail::bracketPieces(rest, true);
        }
        return;
    }
    if (f.rule == As::CommaList) {
        // Empty pieces are dropped and the others are not trimmed: "a,,b" gives two texts, and "a,
        // b" keeps the space before "b".
        QStringList list = TypeUtil::textForm(v).split(QLatin1Char(','), Qt::SkipEmptyParts);
        out = list;
        return;
    }
    if (!v.is_array())
        record_fields_detail::fail(record, f, "a list");
    QStringList list;
    for (const Json &item : v) {
        if (!item.is_string())
            record_fields_detail::fail(record, f, "a list of texts");
        list << TypeUtil::textOrNull(item);
    }
    out = list;
}

// Splits a text whose pieces belong to children by position, so a result always has exactly count
// entries.
std::optional<QStringList> commaPositions(const Json &v, qsizetype count) {
    if (!v.is_string() || count <= 0)
        return std::nullopt;
    const QString text = TypeUtil::textOrNull(v);
    if (text.isEmpty())
        return std::nullopt;
    QStringList pieces = text.split(QLatin1Char(','));
    // Each entry closed by a comma ("A1,,C3,") is the same list: one piece per child and an empty
    // one after the last comma. Dropping its empty pieces would move each later child's value up.
    if (pieces.size() == count + 1 && pieces.last().isEmpty())
        pieces.removeLast();
    // For 3 children "A1,,C3" gives "A1", "" and "C3". "A1,C3" gives none, since nothing tells
    // which child the missing piece belongs to.
    return pieces.size() == count ? std::optional<QStringList>(pieces) : std::nullopt;
}

void read(const Json &v, qint64 &out, const FieldSpec &f, const char *record) {
    if (f.rule == As::StrictInt) {
        out = record_fields_detail::strictWhole<qint64>(v, f, record);
        return;
    }
    // Held as the end of the range, an id past 64 bits would name another record.
    if (TypeUtil::pastInt64(v))
        record_fields_detail::fail(record, f, "a whole number within range");
    // When neither the value nor the absent value reads, the member keeps what it held.
    if (const std::optional<qint64> n = TypeUtil::parseInt(v))
        out = *n;
    else if (const std::optional<qint64> d = TypeUtil::parseInt(f.options.absent))
        out = *d;
}

void read(const Json &v, double &out, const FieldSpec &f, const char *) {
    // No text or kind fails the record here; an unreadable value falls back to the absent value
    // and then to what the member held.
    if (const std::optional<double> d = TypeUtil::parseDouble(v))
        out = *d;
    else if (const std::optional<double> d = TypeUtil::parseDouble(f.options.absent))
        out = *d;
}

void read(const Json &v, Money &out, const FieldSpec &f, const char *record) {
    try {
        // The range error is turned into a RecordError that names the record and key, as for other
        // fields.
        out = Money::read(v);
    } catch (const MoneyRangeError &) {
        record_fields_detail::fail(record, f, "an amount within range");
    }
}

// An item that is no id (null, a text spelling no number, a number past 64 bits) is left out:
// read as 0 it would name a record that is not meant.
void read(const Json &v, std::optional<QList<qint64>> &out, const FieldSpec &, const char *) {
    if (v.is_array()) {
        QList<qint64> list;
        for (const Json &item : v)
            if (const std::optional<qint64> n = TypeUtil::parseIntInRange(item))
                list << *n;
        // An array gives a list even when no item in it is an id, whereas a text without ids
        // leaves the member as it was.
        out = list;
        return;
    }
    if (!v.is_string())
        return;
    const QString rest = record_fields_detail::withoutBrackets(TypeUtil::textOrNull(v), false);
    if (rest.isEmpty())
        return;
    QList<qint64> list;
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+$"));
    for (const QString &piece : rest.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        bool ok = false;
        // The pattern decides what counts as an id, and ok then catches numbers past 64 bits. It
        // stays false when the pattern does not match, so such pieces are skipped: "[3,x,5]" gives
        // 3 and 5.
        const qint64 n = plain.match(t).hasMatch() ? t.toLongLong(&ok) : 0;
        if (ok)
            list << n;
    }
    // A text with no id in it ("NaN", "[x]") is no list, as an empty one is.
    if (!list.isEmpty())
        out = list;
}

// Keeps null and empty apart: a null text becomes JSON null, an empty one stays "".
Json write(const QString &v, As) { return v.isNull() ? Json() : Json(v); }
Json write(int v, As rule) {
    if (rule == As::OneText)
        return v == 1 ? "1" : "0";
    return v;
}
Json write(bool v, As rule) {
    // The form follows the rule: LooseBool gives the texts "1" and "0", NumberOne the numbers 1
    // and 0, and the other rules true and false. Each is a form that the same rule reads back to
    // the same value.
    if (rule == As::LooseBool)
        return v ? "1" : "0";
    if (rule == As::NumberOne)
        return v ? 1 : 0;
    return v;
}
Json write(const std::optional<int> &v, As) { return v ? Json(*v) : Json(); }
Json write(const std::optional<qint64> &v, As) { return v ? Json(*v) : Json(); }
// A Yes field goes out as true or false, not as "Yes"; its read accepts booleans for that reason.
Json write(const std::optional<bool> &v, As) { return v ? Json(*v) : Json(); }
Json write(const QDateTime &v, As) {
    if (!v.isValid())
        return Json();
    // The milliseconds are always written, as in "2024-05-01T08:00:00.000Z". A local time gets no
    // suffix and so reads back as local.
    QString s = v.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (v.timeSpec() == Qt::UTC)
        s += QLatin1Char('Z');
    return Json(s);
}
Json write(const std::optional<QDateTime> &v, As) {
    // The ISO form has no text for a year past 9999: such a time is written as none, not as "".
    const QString text = v && v->isValid() ? v->toString(Qt::ISODateWithMs) : QString();
    return text.isEmpty() ? Json() : Json(text);
}
Json write(const std::optional<QDate> &v, As) {
    return v && v->isValid() ? Json(v->toString(QStringLiteral("yyyy-MM-dd"))) : Json();
}
Json write(const Json &v, As) { return v; }
Json write(qint64 v, As) { return v; }
Json write(double v, As) { return v; }
Json write(Money v, As) { return v.toJson(); }
Json write(const std::optional<QList<qint64>> &v, As) {
    // An unset list becomes null and an empty one [], so the two stay distinct.
    if (!v)
        return Json();
    Json a = Json::array();
    for (qint64 n : *v)
        a.push_back(n);
    return a;
}
Json write(const std::optional<QStringList> &v, As) {
    if (!v)
        return Json();
    Json a = Json::array();
    for (const QString &s : *v)
        a.push_back(s);
    return a;
}
} // namespace record_rules
