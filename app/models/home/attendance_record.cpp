#include "attendance_record.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <stdexcept>

#include "models/record_fields.h"
#include "utils/type_util.h"

namespace attendance_record_detail {
// The first present key's value as text; a key that must be text and holds another kind throws.
QString text(const Json &record, std::initializer_list<const char *> keys, bool mustBeText) {
    for (const char *key : keys) {
        if (!record.is_object() || !record.contains(key) || record[key].is_null())
            continue;
        const Json &v = record[key];
        if (v.is_string())
            return v.get<QString>();
        if (mustBeText)
            throw std::runtime_error(std::string("'") + key + "' is not a text");
        return TypeUtil::textForm(v);
    }
    return QString();
}

std::optional<QDate> readDate(const QString &text) {
    const QDate d = TypeUtil::dayOf(text);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}
} // namespace attendance_record_detail

AttendanceRecord AttendanceRecord::fromReply(const Json &record, const Json &first) {
    using attendance_record_detail::text;
    record_rules::countBuilt();
    AttendanceRecord r;
    const QString date = text(record, {"Date"}, true);
    const QString lowerDate = date.isNull() ? text(record, {"date"}, false) : date;
    if (!lowerDate.isNull())
        r.date = lowerDate;
    r.sourceTable = text(record, {"SourceTable"}, true);
    if (r.sourceTable == QLatin1String("activities")) {
        const Json status = record.is_object() && record.contains("Status") ? record["Status"] : Json();
        r.status = TypeUtil::parseInt(status).value_or(0) == 1 ? QStringLiteral("Absent") : QStringLiteral("Present");
    } else {
        r.status = QStringLiteral("Present");
    }
    r.reason = text(record, {"Reason"}, true);
    r.time = text(record, {"Time", "time"}, false);
    r.teacher_id = text(record, {"TID", "teacher_id"}, false);
    r.class_id = text(record, {"KID", "class_id"}, false);
    r.TeacherName = text(record, {"TeacherName", "teacherName"}, false);
    r.ClassName = text(record, {"ClassName", "className"}, false);
    r.LearnerName = text(first, {"Name"}, true);
    r.LearnerSurname = text(first, {"Surname"}, true);
    r.description = text(record, {"Description"}, true);
    r.period = text(record, {"Periode"}, true);
    r.day = text(record, {"Day"}, true);
    // Texts read as absent are empty, never null, so the page can test them plainly.
    for (QString *s : {&r.reason, &r.time, &r.teacher_id, &r.class_id, &r.TeacherName, &r.ClassName, &r.LearnerName,
                       &r.LearnerSurname, &r.description, &r.period, &r.day, &r.sourceTable})
        if (s->isNull())
            *s = QStringLiteral("");
    return r;
}

QList<Json> AttendanceHistory::replyRecords(const Json &value) {
    QList<Json> out;
    auto fromList = [&out](const Json &list) {
        for (const Json &item : list)
            out.append(item);
    };
    auto fromDecoded = [&](const Json &v, bool allowText) -> bool {
        if (v.is_array()) {
            fromList(v);
            return true;
        }
        if (v.is_object()) {
            const Json &data = TypeUtil::field(v, "data");
            if (data.is_array())
                fromList(data);
            else if (!(allowText && TypeUtil::field(v, "success") == Json(true)))
                out.append(v);
            return true;
        }
        return false;
    };
    if (value.is_string()) {
        const std::optional<Json> decoded = tryParseJson(value.get<QString>().toUtf8());
        if (decoded)
            fromDecoded(*decoded, false);
        return out;
    }
    fromDecoded(value, true);
    return out;
}

QList<AttendanceRecord> AttendanceHistory::read(const Json &value) {
    const QList<Json> records = replyRecords(value);
    QList<AttendanceRecord> out;
    if (records.isEmpty())
        return out;
    const Json first = records.first();
    for (const Json &r : records)
        out.append(AttendanceRecord::fromReply(r, first));
    return out;
}

QString AttendanceHistory::monthKey(const QString &date) {
    const std::optional<QDate> d = attendance_record_detail::readDate(date);
    if (!d)
        return QStringLiteral("Unknown");
    return d->toString(QStringLiteral("yyyy-MM"));
}

QList<QPair<QString, QList<AttendanceRecord>>> AttendanceHistory::monthGroups(const QList<AttendanceRecord> &records) {
    QList<QPair<QString, QList<AttendanceRecord>>> groups;
    for (const AttendanceRecord &r : records) {
        const QString key = monthKey(r.date);
        auto it = std::find_if(groups.begin(), groups.end(), [&key](const auto &g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {r}});
        else
            it->second.append(r);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return groups;
}

QString AttendanceHistory::groupTitle(const QString &key) {
    static const char *months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    if (key == QLatin1String("Unknown"))
        return QStringLiteral("Unknown Date");
    const QStringList parts = key.split(QLatin1Char('-'));
    bool yearOk = false, monthOk = false;
    const int year = parts.value(0).toInt(&yearOk);
    const int month = parts.value(1).toInt(&monthOk);
    if (parts.size() != 2 || !yearOk || !monthOk || month < 1 || month > 12)
        return key;
    return QString::fromLatin1(months[month - 1]) + QLatin1Char(' ') + QString::number(year);
}

AttendanceHistory::Summary AttendanceHistory::summarize(const QList<AttendanceRecord> &records) {
    Summary s;
    for (const AttendanceRecord &r : records) {
        if (r.status == QLatin1String("Present"))
            ++s.present;
        else if (r.status == QLatin1String("Absent"))
            ++s.absent;
    }
    const int total = s.present + s.absent;
    s.rate = QString::number(total == 0 ? 0.0 : s.present * 100.0 / total, 'f', 1) + QStringLiteral("%");
    return s;
}
