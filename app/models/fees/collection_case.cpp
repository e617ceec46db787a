/*
 * Reads and writes a collection case, and words its status and stage for display. The plain fields
 * go through one field table; the activity log is handled by hand around it, since it may be
 * missing altogether and that must stay distinct from an empty log. Reading and writing both run
 * the table first and add the log after.
 */
#include "models/fees/collection_case.h"

#include "models/fees/fee_record_json.h"
#include "utils/type_util.h"

#include <QHash>

const RecordFields<CollectionCase> &CollectionCase::fields() {
    // "activities" has no row here on purpose of the flow below: fromJson and toJson each deal
    // with it, and a change to one needs the same change in the other. The balance due is read as
    // sent, not worked out from total and paid.
    static const RecordFields<CollectionCase> table("CollectionCase", NotAMap::Throw, {
        {"case_id", &CollectionCase::caseId, As::Whole},
        {"invoice_id", &CollectionCase::invoiceId, As::Whole},
        {"school_id", &CollectionCase::schoolId, As::Whole},
        {"parent_id", &CollectionCase::parentId, As::Whole},
        {"learner_id", &CollectionCase::learnerId, As::Whole},
        {"invoice_number", &CollectionCase::invoiceNumber, As::StrictText},
        {"total_amount", &CollectionCase::totalAmount, As::Amount},
        {"amount_paid", &CollectionCase::amountPaid, As::Amount},
        {"balance_due", &CollectionCase::balanceDue, As::Amount},
        {"stage", &CollectionCase::stage, As::StrictText},
        {"status", &CollectionCase::status, As::StrictText},
        {"assigned_to", &CollectionCase::assignedTo, As::StrictText},
        {"notes", &CollectionCase::notes, As::StrictText},
        {"last_action_date", &CollectionCase::lastActionDate, As::StrictText},
        {"next_action_date", &CollectionCase::nextActionDate, As::StrictText},
        {"created_at", &CollectionCase::createdAt, As::StrictText},
        {"updated_at", &CollectionCase::updatedAt, As::StrictText},
    });
    return table;
}

CollectionCase CollectionCase::fromJson(const Json &json) {
    // Comes first because it throws for anything but a map, so the lookup of "activities" below
    // works on a map.
    CollectionCase out = fields().read(json);
    // Read only when present: a list of maps, or the whole record fails.
    if (const Json &v = TypeUtil::field(json, "activities"); !v.is_null())
        out.activities = readList<CollectionActivity>(v, QStringLiteral("CollectionCase.activities"), OnBadItem::Fail);
    return out;
}

Json CollectionCase::toJson() const {
    Json j = fields().write(*this);
    FeeRecordJson::dropNulls(j);
    // Tests whether a list is held, not whether it has entries: no list leaves the key out, an
    // empty list still writes it. Added after dropNulls, so that call does not see the log.
    if (activities)
        j["activities"] = writeList(*activities);
    return j;
}

QString CollectionCase::getStatusDisplay() const {
    // Without this a case with no status would get its own null text back from the fallback below.
    if (status.isNull())
        return QStringLiteral("Unknown");
    static const QHash<QString, QString> labels = {
        {QStringLiteral("open"), QStringLiteral("Open")},
        {QStringLiteral("in_progress"), QStringLiteral("In Progress")},
        {QStringLiteral("resolved"), QStringLiteral("Resolved")},
        {QStringLiteral("closed"), QStringLiteral("Closed")},
    };
    // An unlisted status is shown as it came, so a new one from the backend appears as its raw key
    // rather than as "Unknown".
    return labels.value(status, status);
}

QString CollectionCase::getStageDisplay() const {
    if (stage.isNull())
        return QStringLiteral("Unknown");
    static const QHash<QString, QString> labels = {
        {QStringLiteral("reminder"), QStringLiteral("Reminder Sent")},
        {QStringLiteral("escalation"), QStringLiteral("Escalated")},
        {QStringLiteral("legal"), QStringLiteral("Legal Action")},
        {QStringLiteral("written_off"), QStringLiteral("Written Off")},
    };
    // Same rule as for the status: "legal" gives "Legal Action", an unlisted stage is returned
    // unchanged.
    return labels.value(stage, stage);
}
