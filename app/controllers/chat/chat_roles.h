#pragma once
// Who counts as what on the chat screens. Each screen has its own test, kept apart on purpose:
// the rooms screen reads words of "Permission", the conversation also takes "1" and "2", the
// class chats take a parent from the selected school's role, and reports are for its administrators.
#include <QString>

namespace ChatRoles {
// Rooms screen: "Permission" (lower case) holds teacher, onderwyser, admin, principal or hoof.
bool isStaffForRooms(const QString &permission);
// Conversation: "Permission" trimmed is "1" or "2", or holds one of the words above.
bool isTeacherOrAdmin(const QString &permission);
// Class chats: the selected school's roleId is exactly "3".
bool isClassChatParent(const QString &roleId);
// Reports administration: the selected school's roles (split at ",") include "1".
bool isSchoolAdmin(const QString &roleId);
// The role a message submitted for approval goes with: learner, teacher or parent.
QString submissionRole(const QString &roleId, const QString &roleDesc);
} // namespace ChatRoles
