/*
 * Reads and writes one log entry of a collection case through a field table, and words its type
 * for display. CollectionCase uses this record for the items of its "activities" list.
 */
#include "models/fees/collection_activity.h"

#include <QHash>

#include "models/fees/fee_record_json.h"

const RecordFields<CollectionActivity> &CollectionActivity::fields() {
    // The dates are held as the texts received, so reading does not check that they are dates.
    static const RecordFields<CollectionActivity> table("CollectionActivity", NotAMap::Throw, {
        {"activity_id", &CollectionActivity::activityId, As::Whole},
        {"case_id", &CollectionActivity::caseId, As::Whole},
        {"activity_type", &CollectionActivity::activityType, As::StrictText},
        {"description", &CollectionActivity::description, As::StrictText},
        {"performed_by", &CollectionActivity::performedBy, As::StrictText},
        {"activity_date", &CollectionActivity::activityDate, As::StrictText},
        {"created_at", &CollectionActivity::createdAt, As::StrictText},
    });
    return table;
}

CollectionActivity CollectionActivity::fromJson(const Json &json) {
    return fields().read(json);
}

Json CollectionActivity::toJson() const {
    Json j = fields().write(*this);
    // Changes the map in place, so it has to come after the table's write and before the return.
    FeeRecordJson::dropNulls(j);
    return j;
}

QString CollectionActivity::getActivityTypeDisplay() const {
    // Has to come before the lookup: its fallback hands back the type itself, which for a null
    // type would be a blank label.
    if (activityType.isNull())
        return QStringLiteral("Activity");
    static const QHash<QString, QString> labels = {
        {QStringLiteral("note"), QStringLiteral("Note")},
        {QStringLiteral("email"), QStringLiteral("Email Sent")},
        {QStringLiteral("call"), QStringLiteral("Phone Call")},
        {QStringLiteral("meeting"), QStringLiteral("Meeting")},
        {QStringLiteral("payment"), QStringLiteral("Payment Received")},
        {QStringLiteral("escalation"), QStringLiteral("Case Escalated")},
    };
    // A type without a label shows as its raw key: "call" gives "Phone Call", but "refund" gives
    // "refund".
    return labels.value(activityType, activityType);
}
