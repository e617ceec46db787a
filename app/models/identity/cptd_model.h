#pragma once
// One record of a teacher's continuing professional development (CPTD): an activity with its
// status ("0" pending, "1" awaiting evidence, "2" done), or an activity option ("getOptions":
// only "ID" and "description" matter). All values are texts; a value of another kind fails the
// whole record. A null QString is an absent value.
#include <QList>
#include <QString>

#include "core/json.h"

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

    // Throws std::runtime_error when the value is not a map or a key holds something else than text.
    static CptdModel fromJson(const Json &j);
    Json toJson() const; // the ten keys in order
    // Every item of a list; throws when one fails (the reply that carried it counts as unreadable).
    static QList<CptdModel> listFromJson(const Json &list);

    bool operator==(const CptdModel &o) const = default;
};
