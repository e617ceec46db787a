#pragma once
// One entry of a learner's attendance history (a roll call or a daily activity), the month
// groups it is shown in and the present/absent summary.
#include <QList>
#include <QPair>
#include <QString>

#include "core/json.h"

struct AttendanceRecord {
    QString date = QStringLiteral("Unknown date");
    QString status; // "Present" or "Absent"
    QString reason, time, teacher_id, class_id, TeacherName, ClassName, LearnerName, LearnerSurname, description, period, day,
        sourceTable;

    // One reply record; `first` is the reply's first record (the learner's name comes from it).
    // Throws std::runtime_error when a key that must be text holds another kind of value.
    static AttendanceRecord fromReply(const Json &record, const Json &first);
    bool isPresent() const { return status == QLatin1String("Present"); }
};

namespace AttendanceHistory {
// The reply's records by its shapes: a list; a map whose "data" is a list; a confirmed map
// without such a list (none); any other map (one record); a text decoded as JSON the same way
// (none when it does not decode); anything else none.
QList<Json> replyRecords(const Json &value);
// All records of a reply value; throws as fromReply does.
QList<AttendanceRecord> read(const Json &value);

// "2024-03" for a date in March 2024; "Unknown" when the date cannot be read.
QString monthKey(const QString &date);
// Groups in descending key order, records in received order within each.
QList<QPair<QString, QList<AttendanceRecord>>> monthGroups(const QList<AttendanceRecord> &records);
// "March 2024"; "Unknown Date" for "Unknown"; any other key unchanged.
QString groupTitle(const QString &key);

struct Summary {
    int present = 0;
    int absent = 0;
    QString rate; // "75.0%"
};
Summary summarize(const QList<AttendanceRecord> &records);
} // namespace AttendanceHistory
