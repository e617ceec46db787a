/*
 * Maps a learner's daily activity to and from JSON through one static table, used by both fromJson
 * and toJson.
 */
#include "models/activities/daily_activities_model.h"

#include "models/record_fields.h"

const RecordFields<DailyActivitiesModel> &DailyActivitiesModel::fields() {
    using M = DailyActivitiesModel;
    // Only the two times are converted to date-times; the duration and the absence code stay text,
    // so code that compares or adds them must convert them first.
    static const RecordFields<M> table("DailyActivitiesModel", NotAMap::Throw, {
        {"ID", &M::id, As::Text},
        {"LID", &M::lid, As::Text},
        {"TID", &M::tid, As::Text},
        {"description", &M::description, As::Text},
        {"Title", &M::title, As::Text},
        {"startTime", &M::startTime, As::DateTime},
        {"endTime", &M::endTime, As::DateTime},
        {"absent", &M::absent, As::Text},
        {"TeacherName", &M::teacherName, As::Text},
        {"TeacherSurname", &M::teacherSurname, As::Text},
        {"duration", &M::duration, As::Text},
    });
    return table;
}

DailyActivitiesModel DailyActivitiesModel::fromJson(const Json &j) { return fields().read(j); }
Json DailyActivitiesModel::toJson() const { return fields().write(*this); }
