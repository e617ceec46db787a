#pragma once
// The staff (teacher) record of a school. A text that is "none" is a null QString.
#include <QMetaType>
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct TeachersModel {
    QString id;
    QString title;
    QString name;
    QString surname;
    QString email;
    QString afkorting;   // the teacher's short code
    QString regKlas;
    QString status;
    QString uid;
    QString sid;
    QString fullName;    // composed by fromJson from title, name and surname
    int isNewsPublisher = 0;
    int isNewsWriter = 0;
    int isNewsEditor = 0;
    bool pdp = false;
    QString pdpExpiry;
    QString department;
    int booksAllocated = 0;
    int busAdmin = 0;

    static const RecordFields<TeachersModel> &fields();
    // Writes the diagnostic lines of the raw map and the composed names. Throws RecordError when
    // "pdpExpiry" or "Department" is not a text or "BooksAllocated" not a whole number.
    static TeachersModel fromJson(const Json &j);
    // The 19 keys in order. "BusAdmin" is written as the text "1"/"0", the only form fromJson
    // recognises, so a cached record keeps its bus-administration flag.
    Json toJson() const;
    // "Title Name Surname" of the parts present and not empty (title and name trimmed).
    static QString composeFullName(const QString &title, const QString &name, const QString &surname);

    bool operator==(const TeachersModel &o) const = default;
};

Q_DECLARE_METATYPE(TeachersModel)
