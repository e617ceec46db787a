#pragma once
// One entry of a school's role catalogue ("getPermCategories"). Every value is read in its text
// form, so reading never fails; an absent key is an empty text.
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct RolesAllModel {
    QString ID = QStringLiteral("");      // the catalogue entry
    QString RolDesc = QStringLiteral(""); // the role's name
    QString RoleID = QStringLiteral("");  // the role
    QString hide = QStringLiteral("");    // kept unchanged
    QString typeC = QStringLiteral("");   // kept unchanged

    static const RecordFields<RolesAllModel> &fields();
    static RolesAllModel fromJson(const Json &j);
    Json toJson() const; // the five keys in order

    bool operator==(const RolesAllModel &o) const = default;
};
