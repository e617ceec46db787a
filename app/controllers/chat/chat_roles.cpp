#include "controllers/chat/chat_roles.h"

#include <QStringList>

namespace chat_roles_detail {
bool holdsStaffWord(const QString &permission) {
    const QString p = permission.toLower();
    for (const char *word : {"teacher", "onderwyser", "admin", "principal", "hoof"})
        if (p.contains(QLatin1String(word)))
            return true;
    return false;
}
} // namespace chat_roles_detail

bool ChatRoles::isStaffForRooms(const QString &permission) { return chat_roles_detail::holdsStaffWord(permission); }

bool ChatRoles::isTeacherOrAdmin(const QString &permission) {
    const QString p = permission.trimmed();
    return p == QLatin1String("1") || p == QLatin1String("2") || chat_roles_detail::holdsStaffWord(p);
}

bool ChatRoles::isClassChatParent(const QString &roleId) { return roleId == QLatin1String("3"); }

bool ChatRoles::isSchoolAdmin(const QString &roleId) {
    for (const QString &part : roleId.split(QLatin1Char(',')))
        if (part.trimmed() == QLatin1String("1"))
            return true;
    return false;
}

QString ChatRoles::submissionRole(const QString &roleId, const QString &roleDesc) {
    const QString id = roleId.isNull() ? QStringLiteral("3") : roleId;
    const QString desc = roleDesc.toLower();
    if (id == QLatin1String("4") || desc.contains(QLatin1String("learner")) || desc.contains(QLatin1String("leerder")))
        return QStringLiteral("learner");
    if (id == QLatin1String("2") || desc.contains(QLatin1String("teacher")) || desc.contains(QLatin1String("onderwyser")))
        return QStringLiteral("teacher");
    if (id == QLatin1String("1") || desc.contains(QLatin1String("admin")))
        return QStringLiteral("teacher");
    return QStringLiteral("parent");
}
