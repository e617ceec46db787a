#pragma once
// The day's whereabouts head counts of the school ("getWhereaboutsStatus"), with one line per grade.
#include <QList>
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct GradeBreakdown {
    QString grade = QStringLiteral("");
    int total = 0;
    int present = 0;
    int absent = 0;

    static const RecordFields<GradeBreakdown> &fields();
    static GradeBreakdown fromJson(const Json &j); // throws RecordError when j is not a map
    Json toJson() const;
    bool operator==(const GradeBreakdown &) const = default;
};

struct WhereaboutsSummary {
    int totalLearners = 0;
    int present = 0;
    int absent = 0;
    int signedOut = 0;
    int lateArrivals = 0;
    int notMarked = 0;
    QList<GradeBreakdown> byGrade;

    static const RecordFields<WhereaboutsSummary> &fields();
    // Reads the reply's "summary" map, or the reply itself when it has no "summary". Throws
    // RecordError for a "summary" that is not a map, a "by_grade" that is not a list or an entry
    // of it that is not a map. Counts that are not whole numbers read 0.
    static WhereaboutsSummary fromJson(const Json &reply);
    Json toJson() const;
    bool operator==(const WhereaboutsSummary &) const = default;
};
