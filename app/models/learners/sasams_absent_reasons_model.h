#pragma once
// One absence reason of the school's SA-SAMS list ("SAMS_getAbsentReasonsDropdown").
#include <QMetaType>
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct SasamsAbsentReasonsModel {
    QString id;                              // null when missing
    QString reasonId = QStringLiteral("");   // the SA-SAMS reason code
    QString reason = QStringLiteral("");     // English
    QString reasonAfr = QStringLiteral("");  // Afrikaans
    QString status = QStringLiteral("");

    static const RecordFields<SasamsAbsentReasonsModel> &fields();
    static SasamsAbsentReasonsModel fromJson(const Json &j); // values by their text form
    Json toJson() const;                                     // "ID", "ReasonID", "Reason", "ReasonAfr", "Status"

    bool operator==(const SasamsAbsentReasonsModel &o) const = default;
};

Q_DECLARE_METATYPE(SasamsAbsentReasonsModel)
