#pragma once
// One record of a teacher's continuing professional development (CPTD): an activity with its
// status ("0" pending, "1" awaiting evidence, "2" done), or an activity option ("getOptions":
// only "ID" and "description" matter). All values are texts; a value of another kind fails the
// whole record. A null QString is an absent value.
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct CptdModel {
    QString fullName;
    QString RegKlas;
    QString description;
    QString count = QStringLiteral("0"); // "0" when absent
    QString option;
    QString tID;
    QString status;
    QString statusDesc;
    QString date;                        // "yyyy-MM-dd" as sent
    QString ID = QStringLiteral("");     // empty when absent

    static const RecordFields<CptdModel> &fields();
    // Throws RecordError when the value is not a map or a key holds something else than text.
    static CptdModel fromJson(const Json &j);
    Json toJson() const; // the ten keys in order

    bool operator==(const CptdModel &o) const = default;
};
