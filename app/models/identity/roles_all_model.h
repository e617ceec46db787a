#pragma once
// One entry of a school's role catalogue ("getPermCategories"). Every value is read in its text
// form, so reading never fails; an absent key is an empty text.
#include <QList>
#include <QString>

#include "core/json.h"

struct RolesAllModel {
    QString ID;      // the catalogue entry
    QString RolDesc; // the role's name
    QString RoleID;  // the role
    QString hide;    // kept unchanged
    QString typeC;   // kept unchanged

    static RolesAllModel fromJson(const Json &j);
    Json toJson() const; // the five keys in order

    bool operator==(const RolesAllModel &o) const = default;
};
