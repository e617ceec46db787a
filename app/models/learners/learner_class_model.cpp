/*
 * Maps a learner's class and its chat room to and from JSON through one field table, and gives a
 * one-line text form of the record.
 */
#include "models/learners/learner_class_model.h"

#include "models/record_fields.h"

const RecordFields<LearnerClassModel> &LearnerClassModel::fields() {
    using M = LearnerClassModel;
    // The two kinds of whole number differ on bad input: class_id falls back to 0, while
    // teacher_id and chat_room_id become unset, so "no teacher" is not mistaken for id 0.
    static const RecordFields<M> table("LearnerClassModel", NotAMap::Throw, {
        {"class_id", &M::classId, As::Int},
        {"class_name", &M::className, As::Text},
        {"grade", &M::grade, As::Text},
        {"teacher_id", &M::teacherId, As::IntElseAbsent},
        {"teacher_name", &M::teacherName, As::Text},
        {"chat_room_id", &M::chatRoomId, As::IntElseAbsent},
        {"chat_room_name", &M::chatRoomName, As::Text},
        {"chat_is_active", &M::chatIsActive, As::OneOrTrue},
    });
    return table;
}

LearnerClassModel LearnerClassModel::fromJson(const Json &j) { return fields().read(j); }
Json LearnerClassModel::toJson() const { return fields().write(*this); }

QString LearnerClassModel::toString() const {
    return QStringLiteral("LearnerClassModel(classId: ") + QString::number(classId) + QStringLiteral(", className: ") +
           className + QStringLiteral(", teacherName: ") + teacherName + QStringLiteral(", chatRoomId: ") +
           (chatRoomId ? QString::number(*chatRoomId) : QStringLiteral("null")) + QLatin1Char(')');
}
