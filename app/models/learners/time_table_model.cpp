/*
 * Reads and writes timetable entries through one field table and supplies the timetable grids with
 * labels, reply settings and write parameters. A reply goes through readMeta, which builds each
 * entry with fromJson; breakPeriods then picks the break periods out of those entries, and
 * periodLabels turns them into row labels. In the other direction slotParams packs one slot for
 * sending. The current year comes from Clock both for entries without a year and for slots being
 * written.
 */
#include "models/learners/time_table_model.h"

#include <QStringList>

#include "core/clock.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

namespace time_table_model_detail {
QString currentYear() { return QString::number(Clock::now().date().year()); }
} // namespace time_table_model_detail

const RecordFields<TimeTableModel> &TimeTableModel::fields() {
    using M = TimeTableModel;
    // Needed only while the static table below is built on the first call; later calls make it and
    // leave it unused.
    const Json empty = "";
    static const RecordFields<M> table("TimeTableModel", NotAMap::Throw, {
        {"ID", &M::id, As::Text},
        {"SID", &M::sid, As::Text},
        {"Year", &M::year, As::Text},
        {"Dae", &M::dae, As::Int, {.absent = 1}},
        {"Periode", &M::periode, As::Int, {.absent = 1}},
        {"KlasID", &M::klasId, As::Text, {.absent = empty}},
        {"VakPrefix", &M::vakPrefix, As::Text, {.absent = "None"}},
        {"PeriodeStart", &M::periodeStart, As::Text, {.absent = "-1"}},
        {"PeriodeEnd", &M::periodeEnd, As::Text, {.absent = "-1"}},
        {"KlasLokaalID", &M::klasLokaalId, As::Text, {.absent = empty}},
        {"TeacherFullName", &M::teacherFullName, As::Text, {.absent = empty}},
        {"TeacherID", &M::teacherId, As::Text, {.absent = empty}},
        {"breakTime", &M::breakTime, As::StrictInt, {.absent = -1}},
    });
    return table;
}

TimeTableModel TimeTableModel::fromJson(const Json &j) {
    TimeTableModel m = fields().read(j);
    // The year depends on the clock, so it is filled in here and not as a fixed default in the
    // table, which is built only once. A year that is an empty text is kept.
    if (m.year.isNull())
        m.year = time_table_model_detail::currentYear();
    // A day or period that is present but not a whole number reads -1 (a missing one reads 1).
    if (!m.dae)
        m.dae = -1;
    if (!m.periode)
        m.periode = -1;
    return m;
}

Json TimeTableModel::toJson() const { return fields().write(*this); }

namespace TimeTableGrid {
QList<int> breakPeriods(const QList<TimeTableModel> &entries) {
    QList<int> out;
    // A break whose period could not be read adds -1, which matches no row because periodLabels
    // counts from 1.
    for (const TimeTableModel &e : entries)
        if (e.isBreak() && e.periode && !out.contains(*e.periode))
            out.append(*e.periode);
    return out;
}

QStringList periodLabels(int periods, const QList<int> &breaks) {
    QStringList out;
    // Advances for teaching periods only: 5 periods with breaks at 1 and 4 give Break, P1, P2,
    // Break, P3.
    int k = 0;
    for (int p = 1; p <= periods; ++p)
        out << (breaks.contains(p) ? QStringLiteral("Break") : QStringLiteral("P") + QString::number(++k));
    return out;
}

QString dayLabel(int day, bool weekdayFormat, int days) {
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // The cycle length is not consulted for weekday names: day 6 is "Sat" even when days is 5,
    // while the numbered format gives it no label.
    if (weekdayFormat)
        return day >= 1 && day <= 7 ? QString::fromLatin1(names[day - 1]) : QString();
    return day >= 1 && day <= days ? QStringLiteral("Day ") + QString::number(day) : QString();
}

Meta readMeta(const Json &reply) {
    // Going through the text form lets 6 and " 6 " both read as 6; a text such as "six" or a
    // number past int's range gives the default.
    auto whole = [&reply](const char *key, int def) {
        const Json &v = TypeUtil::field(reply, key);
        bool ok = false;
        const int n = (v.is_null() ? QString::number(def) : TypeUtil::textForm(v)).trimmed().toInt(&ok);
        return ok ? n : def;
    };
    Meta m;
    const Json &format = TypeUtil::field(reply, "timetableDayFormat");
    m.weekdayFormat = format.is_null() || TypeUtil::textForm(format) != QLatin1String("numbers");
    m.days = whole("timeTableDays", 5);
    m.periods = whole("timeTablePeriods", 8);
    const Json &data = TypeUtil::field(reply, "data");
    // Items that are not maps are skipped, but one map that fromJson rejects fails the whole
    // reply.
    if (data.is_array())
        for (const Json &item : data)
            if (item.is_object())
                m.entries.append(TimeTableModel::fromJson(item));
    return m;
}

Json slotParams(const Slot &s, bool force) {
    // Keeps a null text as JSON null, so the receiver can tell it from an empty one.
    auto text = [](const QString &v) { return v.isNull() ? Json() : Json(v); };
    Json record = Json::object();
    if (!s.id.isNull())
        record["ID"] = s.id;
    record["KlasID"] = text(s.klasId);
    record["Dae"] = QString::number(s.dae);
    record["Periode"] = QString::number(s.periode);
    record["KlasLokaalID"] = text(s.klasLokaalId);
    record["ChannelID"] = text(s.channelId);
    // The channel id goes out under both keys.
    record["SID"] = text(s.channelId);
    record["Year"] = time_table_model_detail::currentYear();
    record["VakPrefix"] = s.vakPrefix.isNull() ? QStringLiteral("") : s.vakPrefix;
    record["TeacherFullName"] = text(s.teacherFullName);
    Json params{{"params", dumpJsonText(Json::array({record}))}};
    // The key is left out altogether when not forced, not sent as "0".
    if (force)
        params["force"] = "1";
    return params;
}
} // namespace TimeTableGrid
