#pragma once
// One learner's whereabouts today (an entry of the "learners" list of "getWhereaboutsStatus").
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct WhereaboutsStatus {
    QString id = QStringLiteral("");
    QString name = QStringLiteral("");
    QString surname = QStringLiteral("");
    QString grade = QStringLiteral("");
    QString admissionNumber = QStringLiteral("");
    QString photo;                 // null: none
    QString status = QStringLiteral("not_marked");
    QString statusBadge;
    QString statusColor;
    QString markedTime;
    QString activityDescription;
    QString absentReason;
    QString teacherName;
    std::optional<QDateTime> arrivalTime;
    bool isLateArrival = false;    // true for true, 1 or "1"
    std::optional<QDateTime> signOutTime;
    std::optional<QDateTime> signInTime;

    static const RecordFields<WhereaboutsStatus> &fields();
    static WhereaboutsStatus fromJson(const Json &j); // throws RecordError when j is not a map
    Json toJson() const;
    QString fullName() const { return name + QLatin1Char(' ') + surname; }
    bool operator==(const WhereaboutsStatus &) const = default;
};
