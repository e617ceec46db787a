#pragma once
// Timetable reads ("getLearnersTimeTable"): a teacher's whole timetable with the school's grid
// settings, and one day of a learner's or a teacher's timetable.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/learners/time_table_model.h"

class TimeTableService {
public:
    // The whole reply map ("data", "timetableDayFormat", "timeTableDays", "timeTablePeriods");
    // an empty map when the request failed, was refused or the reply is not a map.
    static QCoro::Task<Json> fetchTimetableWithMeta(QString teacherId);
    // The same, telling a failed request (nullopt: no reply, an error status, a body that is no
    // JSON, or "data" of another shape than a list of entries: a map, a text, a list of numbers)
    // from a timetable the backend has no entries for: a refusal (the backend's "none") or a reply
    // that is not a map gives an empty map. The editors build no grid on nullopt, so empty slots
    // are never real slots they could not read.
    static QCoro::Task<std::optional<Json>> loadTimetableWithMeta(QString teacherId);
    // One day ("selectedDay", 1-based, as text) of a learner's ("learners") or a teacher's
    // ("teachers") timetable; an empty list when the request failed, was refused or an entry
    // cannot be read.
    static QCoro::Task<QList<TimeTableModel>> fetchLearnerTimeTableService(QString lid, QString selectedDay, QString whose);
    // The same, telling a failed request or an entry it cannot read (nullopt) from a day without
    // entries; a refusal is the backend's "none", as for the editors' read.
    static QCoro::Task<std::optional<QList<TimeTableModel>>> loadLearnerTimeTable(QString lid, QString selectedDay, QString whose);
};
