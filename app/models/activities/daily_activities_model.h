#pragma once
// A learner's daily activity (absent, not in class, signed out at the office, on a permission
// slip...) as the class and status screens read it ("getDailyActivitiesRange").
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct DailyActivitiesModel {
    QString id;
    QString lid;
    QString tid;
    QString description = QStringLiteral("");
    QString title = QStringLiteral("");
    std::optional<QDateTime> startTime; // none when missing or not a date-time
    std::optional<QDateTime> endTime;   // none when missing, empty or not a date-time
    QString absent = QStringLiteral("");  // status code: "1", "2" absent, "3" signed out at the office
    QString teacherName = QStringLiteral("");
    QString teacherSurname = QStringLiteral("");
    QString duration = QStringLiteral("");

    static const RecordFields<DailyActivitiesModel> &fields();
    static DailyActivitiesModel fromJson(const Json &j); // never fails on a map
    Json toJson() const;

    bool operator==(const DailyActivitiesModel &o) const = default;
};
