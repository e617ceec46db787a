#pragma once
// One class a learner belongs to, with the class's chat room ("getLearnerClasses").
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct LearnerClassModel {
    int classId = 0;                          // 0 when missing or not a whole number
    QString className = QStringLiteral("Unknown Class");
    QString grade = QStringLiteral("");
    std::optional<int> teacherId;             // unset when missing or not a whole number
    QString teacherName = QStringLiteral("No teacher assigned");
    std::optional<int> chatRoomId;
    QString chatRoomName;                     // null when missing
    bool chatIsActive = false;                // true, "1" or "true"

    static const RecordFields<LearnerClassModel> &fields();
    // Throws RecordError only when the value is not a map.
    static LearnerClassModel fromJson(const Json &j);
    Json toJson() const; // the eight keys in order
    // "LearnerClassModel(classId: 1, className: 7A, teacherName: ..., chatRoomId: null)"
    QString toString() const;

    bool operator==(const LearnerClassModel &o) const = default;
};
