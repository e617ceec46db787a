#pragma once
// One entry of a collection case's log.
#include <QString>

#include "core/json.h"
#include "models/record_fields.h"

struct CollectionActivity {
    qint64 activityId = 0;
    qint64 caseId = 0;
    QString activityType;
    QString description;
    QString performedBy;
    QString activityDate;
    QString createdAt;

    // Throws RecordError when a value cannot be read (see the field table).
    static CollectionActivity fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<CollectionActivity> &fields();

    // "Note", "Email Sent", "Phone Call", "Meeting", "Payment Received", "Case Escalated"; other
    // types unchanged; none "Activity".
    QString getActivityTypeDisplay() const;
};
