#pragma once
// A named group of fees with its VAT treatment, the grades it applies to and its place in lists.
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct FeeCategory {
    qint64 categoryId = 0;
    qint64 schoolId = 0;
    QString name;
    QString description;
    QString color; // "#RRGGBB"
    QString icon;
    bool isTaxable = false;
    double taxRate = 15.0; // percent; 15 when absent or null
    bool isRequired = false;
    std::optional<QStringList> appliesToGrades;
    qint64 sortOrder = 0;
    bool isActive = false;
    QString createdAt;
    QString updatedAt;
    qint64 structureCount = 0;
    Money totalAmount;

    // Throws RecordError when a value cannot be read (see the field table).
    static FeeCategory fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<FeeCategory> &fields();
};
