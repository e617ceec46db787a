/*
 * Turns one learner's whereabouts entry into a struct and back, with a single field table serving
 * both the reader and the writer, so a key cannot differ between the two directions.
 */
#include "whereabouts_status.h"

#include "models/record_fields.h"

const RecordFields<WhereaboutsStatus> &WhereaboutsStatus::fields() {
    using M = WhereaboutsStatus;
    // Built once, at the first call, then shared by later reads and writes. The quoted keys are
    // the wire names: a member can be renamed freely, while a changed key alters both what is read
    // and what is written.
    static const RecordFields<M> table("WhereaboutsStatus", NotAMap::Throw, {
        {"id", &M::id, As::Text},
        {"name", &M::name, As::Text},
        {"surname", &M::surname, As::Text},
        {"grade", &M::grade, As::Text},
        {"admission_number", &M::admissionNumber, As::Text},
        {"photo", &M::photo, As::Text},
        {"status", &M::status, As::Text},
        {"status_badge", &M::statusBadge, As::Text},
        {"status_color", &M::statusColor, As::Text},
        {"marked_time", &M::markedTime, As::Text},
        {"activity_description", &M::activityDescription, As::Text},
        {"absent_reason", &M::absentReason, As::Text},
        {"teacher_name", &M::teacherName, As::Text},
        {"arrival_time", &M::arrivalTime, As::DateTime},
        {"is_late_arrival", &M::isLateArrival, As::One},
        {"sign_out_time", &M::signOutTime, As::DateTime},
        {"sign_in_time", &M::signInTime, As::DateTime},
    });
    return table;
}

WhereaboutsStatus WhereaboutsStatus::fromJson(const Json &j) { return fields().read(j); }
Json WhereaboutsStatus::toJson() const { return fields().write(*this); }
