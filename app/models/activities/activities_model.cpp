/*
 * Reads the backend's activity and task maps into records and writes them back, each through one
 * static table that ties a key to a member or to a reader and writer pair. Activity dates pass
 * through parseDateTime on the way in and isoText on the way out, while task dates stay as the
 * text received. Two kinds of bad input are kept apart: a date text that does not read leaves the
 * date absent with a console line, but a value that is no text where one is required throws
 * RecordError.
 */
#include "models/activities/activities_model.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

namespace activities_model_detail {
using M = ActivitiesModel;

// A text only; anything else fails the record.
QString strictText(const Json &v, const char *key) {
    // A number such as 7 is refused here rather than turned into "7"; the error names the key and
    // the kind found, so a bad reply can be traced to one field.
    if (!v.is_string())
        throw RecordError(std::string("ActivitiesModel: ") + key + " is " + TypeUtil::typeName(v).toStdString() +
                          ", not a text");
    return QString::fromStdString(v.get<std::string>());
}

std::optional<QDateTime> readDate(const Json &v, const char *key) { return M::parseDateTime(strictText(v, key)); }

// An empty text gives a list with one empty entry, not an empty list, because split keeps empty
// pieces. Code that counts entries must allow for that.
QStringList readList(const Json &v, const char *key) { return strictText(v, key).split(QLatin1Char(',')); }

// Undoes the empty pieces readList keeps: "4,,7" is held as three entries and written as "4,7".
Json nonEmptyJoined(const QStringList &l) {
    QStringList kept;
    for (const QString &s : l)
        if (!s.isEmpty())
            kept << s;
    return kept.join(QLatin1Char(','));
}

Json dateJson(const std::optional<QDateTime> &d) { return d ? Json(M::isoText(*d)) : Json(); }

QString taskText(const Json &v, const char *key) {
    if (!v.is_string())
        throw RecordError(std::string("ActivitiesTaskModel: ") + key + " is " + TypeUtil::typeName(v).toStdString() +
                          ", not a text");
    return QString::fromStdString(v.get<std::string>());
}
} // namespace activities_model_detail

const RecordFields<ActivitiesModel> &ActivitiesModel::fields() {
    using namespace activities_model_detail;
    // Built on the first call and shared by later ones. Reading and writing use the same rows, so
    // a key changed here changes in both directions.
    static const RecordFields<M> table("ActivitiesModel", NotAMap::Throw, {
        {"act_id", &M::actId, As::Text},
        {"name", &M::name, As::Text},
        {"date_start", [](const Json &v, M &m) { m.dateStart = readDate(v, "date_start"); },
         [](const M &m) { return dateJson(m.dateStart); }},
        {"date_end", [](const Json &v, M &m) { m.dateEnd = readDate(v, "date_end"); },
         [](const M &m) { return dateJson(m.dateEnd); }},
        {"place", &M::place, As::Text},
        {"total", &M::total, As::Text},
        {"status", &M::status, As::Text},
        {"busID", &M::busID, As::Text},
        {"responsibleTID", [](const Json &v, M &m) { m.responsibleTID = readList(v, "responsibleTID"); },
         [](const M &m) { return nonEmptyJoined(m.responsibleTID); }},
        {"allowedTID", [](const Json &v, M &m) { m.allowedTID = readList(v, "allowedTID"); },
         [](const M &m) { return nonEmptyJoined(m.allowedTID); }},
        {"allowedRID", [](const Json &v, M &m) { m.allowedRID = readList(v, "allowedRID"); },
         [](const M &m) { return nonEmptyJoined(m.allowedRID); }},
        {"allowedTDetails", [](const Json &v, M &m) { m.allowedTDetails = readList(v, "allowedTDetails"); },
         [](const M &m) { return Json(m.allowedTDetails.join(QLatin1Char(','))); }},
        {"responsibleTDetails", [](const Json &v, M &m) { m.responsibleTDetails = readList(v, "responsibleTDetails"); },
         [](const M &m) { return Json(m.responsibleTDetails.join(QLatin1Char(','))); }},
        {"SID", &M::SID, As::Text},
    });
    return table;
}

ActivitiesModel ActivitiesModel::fromJson(const Json &j) { return fields().read(j); }
Json ActivitiesModel::toJson() const { return fields().write(*this); }

std::optional<QDateTime> ActivitiesModel::parseDateTime(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    // Tested with contains so that "0000-00-00 00:00:00" is caught too. It has to precede the
    // pattern, which would match these digits and report the date as out of range.
    if (text.contains(QLatin1String("0000-00-00"))) {
        Console::line(QStringLiteral("⚠️ Ignoring invalid date: ") + text);
        return std::nullopt;
    }
    // Dashes and colons are optional and the time may stop after the hour or the minute, so
    // "20240501 0830" reads as well. A zone is accepted only after a time.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)? ?(?:([zZ])|([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) {
        Console::line(QStringLiteral("⚠️ Failed to parse date: ") + text + QStringLiteral(" (Invalid date format)"));
        return std::nullopt;
    }
    // Out-of-range parts roll over into the next larger unit.
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // Groups missing from the text convert to 0, so a bare date means midnight.
    const qint64 hour = m.captured(4).toLongLong();
    const qint64 minute = m.captured(5).toLongLong();
    const qint64 second = m.captured(6).toLongLong();
    // Padding before the cut scales the fraction: ".5" becomes "5000", then 500 ms, and ".123456"
    // is cut to 123 ms.
    const qint64 ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("000")).left(3).toLongLong();
    // Counting on from 1 January lets the parts roll over where building the date directly would
    // give an invalid one: "2023-02-30" is 1 February plus 29 days, 2 March. Months are added
    // while the day is still 1, so addMonths never has to shorten it.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    if (!date.isValid()) {
        Console::line(QStringLiteral("⚠️ Failed to parse date: ") + text + QStringLiteral(" (Date out of range)"));
        return std::nullopt;
    }
    // The hour is not limited to 23: "25:00" is 90000000 ms, which the local branch splits into
    // one whole day and 3600000 ms, 01:00 on the next day.
    const qint64 offsetMs = ((hour * 60 + minute) * 60 + second) * 1000 + ms;
    const bool zoned = !m.captured(8).isEmpty() || !m.captured(9).isEmpty();
    if (!zoned) // clock time: a day with a summer-time change has 23 or 25 hours of elapsed time
        return QDateTime(date.addDays(offsetMs / 86400000), QTime::fromMSecsSinceStartOfDay(int(offsetMs % 86400000)), Qt::LocalTime);
    // The clock reading is first taken as UTC and the offset removed afterwards: "08:30+02:00"
    // starts as 08:30 UTC and loses 7200 seconds, giving 06:30 UTC. A "Z" needs no correction.
    QDateTime utc = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(offsetMs);
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const int offMin = m.captured(10).toInt() * 60 + m.captured(11).toInt();
        utc = utc.addSecs(-qint64(sign) * offMin * 60);
    }
    return utc;
}

QString ActivitiesModel::isoText(const QDateTime &dt) {
    const bool utc = dt.timeSpec() == Qt::UTC;
    // Local values get no suffix, and parseDateTime reads a text without a zone as local time, so
    // the kind of time survives writing and reading back.
    return dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (utc ? QStringLiteral("Z") : QString());
}

const RecordFields<ActivitiesTaskModel> &ActivitiesTaskModel::fields() {
    using namespace activities_model_detail;
    using T = ActivitiesTaskModel;
    static const RecordFields<T> table("ActivitiesTaskModel", NotAMap::Throw, {
        {"ID", &T::ID, As::StrictText},
        {"aID", &T::aID, As::StrictText},
        {"title", &T::title, As::StrictText},
        {"description", &T::description, As::StrictText},
        {"date_start", &T::dateStart, As::StrictText},
        {"date_end", &T::dateEnd, As::StrictText},
        {"status", &T::status, As::StrictText},
        {"tID", &T::tID, As::StrictText},
        {"SID", &T::SID, As::StrictText},
        {"TDetails",
         [](const Json &v, T &t) { t.TDetails = taskText(v, "TDetails").split(QLatin1Char(','), Qt::SkipEmptyParts); },
         [](const T &t) {
             // Written as a list of texts, unlike the comma text it is read from.
             Json a = Json::array();
             for (const QString &s : t.TDetails)
                 a.push_back(s);
             return a;
         }},
    });
    return table;
}

ActivitiesTaskModel ActivitiesTaskModel::fromJson(const Json &j) { return fields().read(j); }
Json ActivitiesTaskModel::toMap() const { return fields().write(*this); }
QString ActivitiesTaskModel::toJson() const { return QString::fromUtf8(dumpJson(toMap())); }
