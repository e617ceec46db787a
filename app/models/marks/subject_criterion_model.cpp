/*
 * Reads the three marks records from JSON strictly and writes one of them back. Each reader first
 * requires a map, then passes every value through a checker that throws RecordError naming the
 * record and key. The two set-up and mark readers collect their fields in one pass with Fields and
 * address them by position, so the order of their key arrays is part of the logic. Several keys
 * are checked and then dropped.
 */
#include "models/marks/subject_criterion_model.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "models/record_fields.h"
#include "utils/type_util.h"

namespace subject_criterion_model_detail {
// Completes the sentence "key is not ...", so callers pass the expected kind, such as "a text" or
// "present".
[[noreturn]] void fail(const char *record, const char *key, const char *what) {
    throw RecordError(std::string(record) + ": \"" + key + "\" is not " + what);
}
const Json &value(const Json &j, const char *key) { return TypeUtil::field(j, std::string_view(key)); }

QString required(const Json &j, const char *record, const char *key) {
    const Json &v = value(j, key);
    // Null and absent are reported as not present, other kinds as not a text. An empty text
    // passes.
    if (!v.is_string())
        fail(record, key, v.is_null() ? "present" : "a text");
    return v.get<QString>();
}
// Must run before the fields are read: a null has no entries to walk, so Fields would turn it into
// a record with every value empty instead of an error.
void needMap(const Json &j, const char *record) {
    if (!j.is_object())
        throw RecordError(std::string(record) + ": not a map");
}

// A record's fields found in one pass over the map's entries: a search of the whole map per key
// was most of the cost of reading a reply. Keys are unique in a parsed map; absent ones read as null.
template <std::size_t N> struct Fields {
    const std::array<const char *, N> &keys;
    // Points into the map and copies nothing, so both the map and the key array must outlive this
    // object. The readers use their own argument and a static array.
    std::array<const Json *, N> values;
    Fields(const Json &j, const std::array<const char *, N> &names) : keys(names) {
        static const Json none;
        std::array<std::size_t, N> sizes;
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = &none;
            // Lengths are measured once here, so most entries in the loop below are ruled out by
            // length or first letter before any bytes are compared.
            sizes[i] = std::strlen(keys[i]);
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string &k = it.key();
            for (std::size_t i = 0; i < N; ++i) {
                // The match is exact, letter case included: "Datayear" does not fill a slot for
                // "DataYear".
                if (k.size() == sizes[i] && k[0] == keys[i][0] && std::memcmp(k.data(), keys[i], sizes[i]) == 0) {
                    values[i] = &it.value();
                    break;
                }
            }
        }
    }
    const Json &operator[](std::size_t i) const { return *values[i]; }
};
// The parser keeps non-negative numbers as unsigned, so their upper bound is tested unsigned. Read
// as qint64 first, 18446744073709551615 would become -1 and pass.
std::optional<int> wholeOf(const Json &v, const char *record, const char *key) {
    if (v.is_null())
        return std::nullopt;
    // Refuses 12.0 as well, because the parser holds it as a floating-point number.
    if (!v.is_number_integer())
        fail(record, key, "a whole number");
    // An id or score past int's range would be kept as another number.
    if (v.is_number_unsigned() ? v.get<quint64>() > quint64(std::numeric_limits<int>::max())
                               : v.get<qint64>() < std::numeric_limits<int>::min() || v.get<qint64>() > std::numeric_limits<int>::max())
        fail(record, key, "a whole number within range");
    return int(v.get<qint64>());
}
std::optional<double> numberOf(const Json &v, const char *record, const char *key) {
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number())
        fail(record, key, "a number");
    return v.get<double>();
}
// Does not convert: a mark sent as the number 15 throws, where "15" is kept. Null gives an unset
// value, distinct from an empty text.
std::optional<QString> textOf(const Json &v, const char *record, const char *key) {
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        fail(record, key, "a text");
    return v.get<QString>();
}
std::optional<QString> text(const Json &j, const char *record, const char *key) {
    return textOf(value(j, key), record, key);
}
// Parses to check the format and drops the result; null passes.
void dateTimeOf(const Json &v, const char *record, const char *key) {
    if (v.is_null())
        return;
    if (!v.is_string() || !TypeUtil::parseDateTime(v))
        fail(record, key, "a date-time");
}
} // namespace subject_criterion_model_detail

SubjectCriterionModel SubjectCriterionModel::fromJson(const Json &j) {
    namespace d = subject_criterion_model_detail;
    const char *r = "SubjectCriterionModel";
    d::needMap(j, r);
    // Slots 0 to 8 are kept, 9 to 11 checked as whole numbers, 12 to 14 as texts, 15 as a number
    // and 16 to 18 as date-times. A key inserted in the middle shifts every index and loop bound
    // after it.
    static const std::array<const char *, 19> keys{
        "id",       "CriterionId", "Description", "Weighting",    "CriterionScore", "Activity",  "RawMark",
        "Weight",   "ActivityID",  "SubjectId",   "Grade",        "TaskType",       "SubjectLevel", "DataYear",
        "Type",     "SBAWeight",   "DateAdded",   "Updated",      "ActivityDate"};
    const d::Fields<19> f(j, keys);
    SubjectCriterionModel m;
    m.id = d::wholeOf(f[0], r, keys[0]);
    m.criterionId = d::wholeOf(f[1], r, keys[1]);
    m.description = d::textOf(f[2], r, keys[2]);
    m.weighting = d::numberOf(f[3], r, keys[3]);
    m.criterionScore = d::wholeOf(f[4], r, keys[4]);
    m.activity = d::textOf(f[5], r, keys[5]);
    m.rawMark = d::textOf(f[6], r, keys[6]);
    m.weight = d::textOf(f[7], r, keys[7]);
    if (auto a = d::numberOf(f[8], r, keys[8])) {
        // Converting a double outside int's range is undefined, so the range is checked first.
        // Written as a negated "less than" so that NaN fails too. 12.9 becomes 12 and -12.9
        // becomes -12.
        if (!(std::fabs(*a) < 2147483648.0))
            d::fail(r, keys[8], "a number within range");
        m.activityId = int(std::trunc(*a));
    }
    // Checked only: a wrong kind fails the row as the rest of the set-up would be unreliable.
    for (std::size_t i = 9; i < 12; ++i)
        (void)d::wholeOf(f[i], r, keys[i]);
    // These values are dropped, yet a number in one of them still rejects the row.
    for (std::size_t i = 12; i < 15; ++i)
        if (!f[i].is_null() && !f[i].is_string())
            d::fail(r, keys[i], "a text");
    (void)d::numberOf(f[15], r, keys[15]);
    for (std::size_t i = 16; i < 19; ++i)
        d::dateTimeOf(f[i], r, keys[i]);
    return m;
}

LearnerCriterionData LearnerCriterionData::fromJson(const Json &j) {
    namespace d = subject_criterion_model_detail;
    const char *r = "LearnerCriterionData";
    d::needMap(j, r);
    // Read (the first four), checked as texts, then checked as a date-time.
    static const std::array<const char *, 15> keys{"LearnerId", "CriterionId", "Mark",     "Status",  "id",
                                                   "SubjectId", "CriterionName", "Datayear", "Comments", "Criterionscore",
                                                   "OBESymbol", "EvalVer",     "RecId",    "SID",     "DateAdded"};
    const d::Fields<15> f(j, keys);
    LearnerCriterionData m;
    m.learnerId = d::textOf(f[0], r, keys[0]);
    m.criterionId = d::textOf(f[1], r, keys[1]);
    m.mark = d::textOf(f[2], r, keys[2]);
    m.status = d::textOf(f[3], r, keys[3]);
    // Null or absent is accepted here, so a reply may leave out these ten keys, but one of another
    // kind fails the whole row.
    for (std::size_t i = 4; i < 14; ++i)
        if (!f[i].is_null() && !f[i].is_string())
            d::fail(r, keys[i], "a text");
    d::dateTimeOf(f[14], r, keys[14]);
    return m;
}

LearnerMarksAssignment LearnerMarksAssignment::fromJson(const Json &j) {
    namespace d = subject_criterion_model_detail;
    const char *r = "LearnerMarksAssignment";
    d::needMap(j, r);
    LearnerMarksAssignment m;
    // Fields are looked up one by one in this order, so the first bad one is the one named in the
    // error. Keys not read here are not checked.
    m.id = d::required(j, r, "id");
    m.activityId = d::required(j, r, "ActivityID");
    m.learnerId = d::required(j, r, "LearnerID");
    m.criterionId = d::required(j, r, "CriterionID");
    m.rawMark = d::required(j, r, "RawMark");
    m.dataYear = d::required(j, r, "Datayear");
    m.status = d::text(j, r, "Status");
    m.recId = d::text(j, r, "RecID");
    m.sid = d::required(j, r, "SID");
    return m;
}

Json LearnerMarksAssignment::toJson() const {
    // An unset value is written as null, not left out. fromJson() reads null back as unset, so a
    // record survives the round trip unchanged.
    auto opt = [](const std::optional<QString> &s) { return s ? Json(*s) : Json(); };
    Json j = Json::object();
    j["id"] = id;
    j["ActivityID"] = activityId;
    j["LearnerID"] = learnerId;
    j["CriterionID"] = criterionId;
    j["RawMark"] = rawMark;
    j["Datayear"] = dataYear;
    j["Status"] = opt(status);
    j["RecID"] = opt(recId);
    j["SID"] = sid;
    return j;
}
