#pragma once
// A saved recipe for raising invoices: fee structures, target grades and classes, learners left
// out, recurrence, terms, and the backend's record of its runs.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct InvoiceTemplate {
    qint64 templateId = 0;
    qint64 schoolId = 0;
    QString name;
    QString description;
    std::optional<QList<qint64>> feeStructureIds;
    std::optional<QStringList> targetGrades;
    std::optional<QList<qint64>> targetClasses;
    std::optional<QList<qint64>> excludeLearners;
    bool isRecurring = false;
    QString recurrenceFrequency; // "monthly", "quarterly", "term", "annually"
    qint64 recurrenceDay = 0;
    qint64 paymentTermsDays = 30;
    bool autoEmail = false;
    bool includeVat = false;
    bool isActive = false;
    QString lastGeneratedAt;
    QString nextGenerationDate;
    QString createdBy;
    QString createdAt;
    QString updatedAt;
    qint64 totalInvoicesGenerated = 0;
    Money totalAmountGenerated;
    qint64 targetLearnerCount = 0;

    // Throws RecordError when a value cannot be read (see the field table).
    static InvoiceTemplate fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<InvoiceTemplate> &fields();

    // "All learners", or "Grades: 8, 9 | 3 classes" (empty when both lists are empty).
    QString targetDescription() const;
    // Recurring, with a readable next date at or before Clock::now().
    bool isDueForGeneration() const;
};
