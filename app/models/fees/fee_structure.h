#pragma once
// One chargeable fee: its amount, whether and how often it recurs, the grade and year it is for.
#include <QString>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct FeeStructure {
    qint64 feeStructureId = 0;
    QString name;
    QString description;
    Money amount;
    bool isRecurring = false;
    QString recurrencePeriod; // "frequency" when this key is absent or null
    QString category;
    QString gradeLevel;
    QString academicYear;
    qint64 dueDay = 0;
    bool isActive = false;
    QString createdAt;
    QString updatedAt;

    // Throws RecordError when a value cannot be read (see the field table).
    static FeeStructure fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<FeeStructure> &fields();
};
