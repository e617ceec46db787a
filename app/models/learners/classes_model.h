#pragma once
// The school's class records: a class (register or subject class), a class type, a classroom and
// a subject. A text that is unset is a null QString; a record made without data has every field
// unset.
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ClassesModel {
    QString id;
    QString sid;
    QString tid;       // the class teacher's id
    QString vakPrefix; // the class name as the school entered it
    QString datum;
    QString regKlas;   // register-class marker, "0" when the reply has none
    QString typeId;
    QString subjectId; // the subject id(s) of a subject class, as one text

    static const RecordFields<ClassesModel> &fields();
    // Every value by its text form; a missing one reads "" ("0" for regKlas). Never fails on a map.
    static ClassesModel fromJson(const Json &j);
    // Written under the keys the class screens send back, not those read: "ID", "SkooliD",
    // "Teacher", "Vak", "classType", "Datum", "RegKlas", "Subjects" (unset as null).
    Json toJson() const;
    // The name with its first character upper-cased ("grade 7a" -> "Grade 7a"); "" when unset.
    QString displayName() const;

    bool operator==(const ClassesModel &o) const = default;
};

struct ClassTypesModel {
    QString id;
    QString name;

    static const RecordFields<ClassTypesModel> &fields();
    static ClassTypesModel fromJson(const Json &j); // a missing value stays unset
    Json toJson() const;                            // "ID", "Name"
    bool operator==(const ClassTypesModel &o) const = default;
};

// A classroom.
struct ClassLokaal {
    QString id;
    QString lokaal; // the room's name

    static const RecordFields<ClassLokaal> &fields();
    static ClassLokaal fromJson(const Json &j); // a missing value stays unset
    Json toJson() const;                        // "ID", "Lokaal"
    bool operator==(const ClassLokaal &o) const = default;
};

// A subject of the marks features. Read only (no toJson).
struct SubjectModal {
    std::optional<int> id;
    std::optional<int> subjectId;
    QString name;
    bool selected = false;  // "Selected" is the number 1
    std::optional<int> subjectGrade;
    bool isCustom = false;  // "IsCustom" is the number 1 or the text "1"

    // Throws RecordError when a key holds a value of the wrong kind: "Id", "Subject_ID",
    // "SubjectGrade", "PrintOrder", "CTAWeight", "OfficialSubjectID" and "SID" must be whole
    // numbers, "Name", "Key", "Code", "GroupID", "Afrname" and "LuritsCode" texts (or absent).
    static SubjectModal fromJson(const Json &j);
    bool operator==(const SubjectModal &o) const = default;
};

Q_DECLARE_METATYPE(ClassesModel)
