#pragma once
// A user's role at a school: a granted role or a role request waiting for an administrator
// ("Status" "0" waits, "1" granted). All values are texts; a value of another kind is a format
// error that fails the whole record. A null QString is an absent value.
#include <QString>

#include "core/json.h"

struct RolesAllModel;
template <class T>
class RecordFields;

struct RolesModel {
    QString RolDesc;       // the role's name as shown
    QString RoleID;        // "1" administrator, "2" teacher, "3" parent, "4" learner, "9" bus driver...
    QString uPermissionID; // the assignment or request, used to approve or remove it
    QString UID;
    QString Name;
    QString Surname;
    QString Email;
    QString Status;
    QString canRequest;    // kept unchanged

    static const RecordFields<RolesModel> &fields();
    // Throws RecordError when the value is not a map or a key holds something else than text.
    static RolesModel fromJson(const Json &j);
    Json toJson() const; // the nine keys in order, absent values as null
    // A catalogue entry as a role: its description and role ID, the rest empty.
    static RolesModel fromCatalogue(const RolesAllModel &entry);

    bool hasRoleId() const { return !RoleID.isEmpty(); }
    bool operator==(const RolesModel &o) const = default;
};
