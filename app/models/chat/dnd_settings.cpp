#include "models/chat/dnd_settings.h"

#include <limits>

#include "models/record_fields.h"
#include "utils/type_util.h"

namespace dnd_settings_detail {
void readEnabled(const Json &v, DNDSettings &s) {
    // The switch goes out as "1"/"0", so a backend that keeps the text hands back "1".
    s.enabled = TypeUtil::toBool(v);
}
Json writeEnabled(const DNDSettings &s) { return s.enabled; }

void readDays(const Json &v, DNDSettings &s) {
    // The days go out as one text in list notation ("[1, 2]"); a backend that keeps that text
    // hands it back as it was sent.
    const Json list = v.is_string() ? tryParseJson(QByteArray::fromStdString(v.get<std::string>())).value_or(Json()) : v;
    if (!list.is_array())
        throw RecordError("DNDSettings: \"dnd_days\" is not a list");
    QList<int> days;
    for (const Json &item : list) {
        if (!item.is_number_integer())
            throw RecordError("DNDSettings: \"dnd_days\" holds a value that is not a whole number");
        // Cut to int, a number past its range would name another day (4294967297 as 1).
        if (item.is_number_unsigned() ? item.get<quint64>() > quint64(std::numeric_limits<int>::max())
                                      : item.get<qint64>() < std::numeric_limits<int>::min() ||
                                            item.get<qint64>() > std::numeric_limits<int>::max())
            throw RecordError("DNDSettings: \"dnd_days\" holds a whole number out of range");
        days.append(int(item.get<qint64>()));
    }
    s.dndDays = days;
}
Json writeDays(const DNDSettings &s) {
    if (!s.dndDays)
        return Json();
    Json a = Json::array();
    for (int d : *s.dndDays)
        a.push_back(d);
    return a;
}
} // namespace dnd_settings_detail

const RecordFields<DNDSettings> &DNDSettings::fields() {
    using M = DNDSettings;
    static const RecordFields<M> table("DNDSettings", NotAMap::Throw, {
        {"id", &M::id, As::StrictInt},
        {"user_id", &M::userId, As::Int},
        {"school_id", &M::schoolId, As::Int},
        {"dnd_start_time", &M::dndStartTime, As::Text},
        {"dnd_end_time", &M::dndEndTime, As::Text},
        {"enabled", dnd_settings_detail::readEnabled, dnd_settings_detail::writeEnabled},
        {"dnd_days", dnd_settings_detail::readDays, dnd_settings_detail::writeDays},
    });
    return table;
}

DNDSettings DNDSettings::fromJson(const Json &j) { return fields().read(j); }

Json DNDSettings::toJson() const {
    Json j = fields().write(*this);
    if (!id)
        j.erase("id");
    if (!dndDays)
        j.erase("dnd_days");
    return j;
}

DNDSettings DNDSettings::defaults(int userId, int schoolId) {
    DNDSettings s;
    s.userId = userId;
    s.schoolId = schoolId;
    return s;
}

std::optional<QTime> DNDSettings::timeOfDay(const QString &text) {
    // Hour and minute are the first two parts; a time column hands the window back with its
    // seconds ("22:00:00"), which may follow as a third part and are not kept.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    bool okH = false, okM = false, okS = true;
    const int h = parts.at(0).toInt(&okH);
    const int m = parts.at(1).toInt(&okM);
    const int s = parts.size() == 3 ? parts.at(2).toInt(&okS) : 0;
    if (!okH || !okM || !okS || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return QTime(h, m);
}

QString DNDSettings::toString() const {
    QStringList days;
    for (int d : dndDays.value_or(QList<int>()))
        days << QString::number(d);
    return QStringLiteral("DNDSettings(enabled: ") + (enabled ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", time: ") + dndStartTime + QLatin1Char('-') + dndEndTime + QStringLiteral(", days: ") +
           (dndDays ? QLatin1Char('[') + days.join(QStringLiteral(", ")) + QLatin1Char(']') : QStringLiteral("null")) +
           QLatin1Char(')');
}

const QList<DayOfWeek> &DayOfWeek::all() {
    static const QList<DayOfWeek> days{{0, "Sunday", "Sun"},   {1, "Monday", "Mon"}, {2, "Tuesday", "Tue"},
                                       {3, "Wednesday", "Wed"}, {4, "Thursday", "Thu"}, {5, "Friday", "Fri"},
                                       {6, "Saturday", "Sat"}};
    return days;
}
