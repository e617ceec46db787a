#pragma once
// A merit or demerit a learner received ("getLearnerMerits").
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct LearnerMeritsModel {
    QString id; // null when the reply has none: written back as null
    QString punte = QStringLiteral("");
    QString beskrywing = QStringLiteral("");
    QString klasTypeId = QStringLiteral("");
    QString notas = QStringLiteral("");
    QString signature = QStringLiteral("");
    bool refuse = false;  // the text "1"
    bool witness = false; // the text "1"
    QString tFullName = QStringLiteral("");
    QString lFullName = QStringLiteral("");
    QString datum = QStringLiteral("");

    static const RecordFields<LearnerMeritsModel> &fields();
    // Throws RecordError when "TFullName", "LFullName" or "Datum" holds something else than text.
    static LearnerMeritsModel fromJson(const Json &j);
    Json toJson() const;

    bool operator==(const LearnerMeritsModel &o) const = default;
};
