#pragma once
// The follow-up of an unpaid invoice through the collection stages, with its activity log.
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"
#include "models/fees/collection_activity.h"
#include "utils/money/money.h"

struct CollectionCase {
    qint64 caseId = 0;
    qint64 invoiceId = 0;
    qint64 schoolId = 0;
    qint64 parentId = 0;
    qint64 learnerId = 0;
    QString invoiceNumber;
    Money totalAmount;
    Money amountPaid;
    Money balanceDue;
    QString stage;
    QString status;
    QString assignedTo;
    QString notes;
    QString lastActionDate;
    QString nextActionDate;
    QString createdAt;
    QString updatedAt;
    std::optional<QList<CollectionActivity>> activities; // none when the reply had no list

    // Throws RecordError when a value cannot be read (see the field table).
    static CollectionCase fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<CollectionCase> &fields();

    // Labels; other values unchanged, none "Unknown".
    QString getStatusDisplay() const;
    QString getStageDisplay() const;
};
