#pragma once
// A full or partial exemption from fees granted to a learner, with its category, approval state
// and validity period.
#include <QString>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct FeeExemption {
    qint64 exemptionId = 0;
    qint64 schoolId = 0;
    qint64 learnerId = 0;
    qint64 parentId = 0;
    QString learnerName;
    QString exemptionType; // "full", "partial" or "category_specific"
    QString category;
    double exemptionPercentage = 0.0;
    Money exemptionAmount;
    QString reason;
    QString status;
    QString approvedBy;
    QString approvalDate;
    QString startDate;
    QString endDate;
    QString supportingDocs;
    QString notes;
    QString createdAt;
    QString updatedAt;

    // Throws RecordError when a value cannot be read (see the field table).
    static FeeExemption fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<FeeExemption> &fields();

    // "100% Exemption", "13% Exemption", "R750.00 Exemption" or "N/A".
    QString getExemptionValue() const;
    // Approved, and Clock::now() is before the end date (none: no end); an unreadable end date is not active.
    bool isActive() const;
    // The status and category labels; other values shown unchanged, none "Unknown".
    QString getStatusDisplay() const;
    QString getCategoryDisplay() const;
};
