/*
 * Converts the school's class, class type, classroom and subject records. The first three read
 * through a field table that treats a value other than a map as an empty record, while subjects
 * are checked by hand and throw on a wrong kind. Classes also write by hand, because their
 * outgoing keys differ from the incoming ones.
 */
#include "models/learners/classes_model.h"

#include <limits>

#include "models/record_fields.h"
#include "utils/type_util.h"

const RecordFields<ClassesModel> &ClassesModel::fields() {
    using M = ClassesModel;
    const Json empty = "";
    static const RecordFields<M> table("ClassesModel", NotAMap::ReadAsEmpty, {
        {"ID", &M::id, As::Text, {.absent = empty}},
        {"SID", &M::sid, As::Text, {.absent = empty}},
        {"TID", &M::tid, As::Text, {.absent = empty}},
        {"VakPrefix", &M::vakPrefix, As::Text, {.absent = empty}},
        {"Datum", &M::datum, As::Text, {.absent = empty}},
        {"RegKlas", &M::regKlas, As::Text, {.absent = "0"}},
        {"TypeID", &M::typeId, As::Text, {.absent = empty}},
        {"Subject_ID", &M::subjectId, As::Text, {.absent = empty}},
    });
    return table;
}

ClassesModel ClassesModel::fromJson(const Json &j) { return fields().read(j); }

// The table's write is not used here, since it goes with the keys that are read. The output is not
// input for fromJson either: sid leaves as "SkooliD" but is read from "SID", so it would come back
// as "".
Json ClassesModel::toJson() const {
    auto text = [](const QString &s) { return s.isNull() ? Json() : Json(s); };
    return Json{{"ID", text(id)},         {"SkooliD", text(sid)}, {"Teacher", text(tid)},   {"Vak", text(vakPrefix)},
                {"classType", text(typeId)}, {"Datum", text(datum)}, {"RegKlas", text(regKlas)}, {"Subjects", text(subjectId)}};
}

// Only the first character changes, so "grade 7A" keeps its capital A and "7a" stays as it is.
QString ClassesModel::displayName() const {
    if (vakPrefix.isEmpty())
        return QStringLiteral("");
    return vakPrefix.left(1).toUpper() + vakPrefix.mid(1);
}

const RecordFields<ClassTypesModel> &ClassTypesModel::fields() {
    using M = ClassTypesModel;
    static const RecordFields<M> table("ClassTypesModel", NotAMap::ReadAsEmpty, {
        {"ID", &M::id, As::Text},
        {"Name", &M::name, As::Text},
    });
    return table;
}
ClassTypesModel ClassTypesModel::fromJson(const Json &j) { return fields().read(j); }
Json ClassTypesModel::toJson() const { return fields().write(*this); }

const RecordFields<ClassLokaal> &ClassLokaal::fields() {
    using M = ClassLokaal;
    static const RecordFields<M> table("ClassLokaal", NotAMap::ReadAsEmpty, {
        {"ID", &M::id, As::Text},
        {"Lokaal", &M::lokaal, As::Text},
    });
    return table;
}
ClassLokaal ClassLokaal::fromJson(const Json &j) { return fields().read(j); }
Json ClassLokaal::toJson() const { return fields().write(*this); }

namespace classes_model_detail {
// A null value counts as absent and passes. Only a value that is there and fails the test throws,
// with the key named in the message.
void need(const Json &j, const char *key, bool (*ok)(const Json &), const char *what) {
    const Json &v = TypeUtil::field(j, key);
    if (!v.is_null() && !ok(v))
        throw RecordError(std::string("SubjectModal: \"") + key + "\" is not " + what);
}
// Tests how the number is stored, so 7 passes while 7.0 and "7" do not.
bool isWhole(const Json &v) { return v.is_number_integer(); }
bool isText(const Json &v) { return v.is_string(); }
std::optional<int> whole(const Json &j, const char *key) {
    const Json &v = TypeUtil::field(j, key);
    if (v.is_null())
        return std::nullopt;
    // An id past int's range would be kept as another id.
    const std::optional<qint64> n = TypeUtil::wholeNumber(v);
    // For example, 2147483648 is one past the largest 32-bit int and throws here instead of being
    // narrowed to a different id.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw RecordError(std::string("SubjectModal: \"") + key + "\" is not a whole number within range");
    return int(*n);
}
} // namespace classes_model_detail

SubjectModal SubjectModal::fromJson(const Json &j) {
    using namespace classes_model_detail;
    if (!j.is_object())
        throw RecordError("SubjectModal: not a map");
    // All kinds are checked before any field is filled. Some keys, such as "PrintOrder" and
    // "LuritsCode", are checked but not kept, so a wrong value there still fails the whole
    // subject.
    for (const char *k : {"Id", "Subject_ID", "SubjectGrade", "PrintOrder", "CTAWeight", "OfficialSubjectID", "SID"})
        need(j, k, &isWhole, "a whole number");
    for (const char *k : {"Name", "Key", "Code", "GroupID", "Afrname", "LuritsCode"})
        need(j, k, &isText, "a text");
    SubjectModal m;
    m.id = whole(j, "Id");
    m.subjectId = whole(j, "Subject_ID");
    m.subjectGrade = whole(j, "SubjectGrade");
    m.name = TypeUtil::textOrNull(TypeUtil::field(j, "Name"));
    const Json &selected = TypeUtil::field(j, "Selected");
    // The kind is tested first, so a text or null reads as not selected and get is not called on
    // it.
    m.selected = selected.is_number_integer() && selected.get<qint64>() == 1;
    const Json &custom = TypeUtil::field(j, "IsCustom");
    // Unlike "Selected", the text "1" counts too; other values give false without an error.
    m.isCustom = (custom.is_number_integer() && custom.get<qint64>() == 1) ||
                 (custom.is_string() && custom.get_ref<const std::string &>() == "1");
    return m;
}
