/*
 * Reads and writes gym memberships, packages and visits through one static table per record. Dates
 * pass through strictDate, which knows three cases: a readable date, the zero date that leaves the
 * member unset, and anything else, which throws RecordError. Memberships and visits then get a
 * second step in fromJson, which puts the current time where a date was missing or null. That step
 * has to look at the JSON, since in the record a missing date and a zero date are both unset.
 */
#include "models/activities/gym_records.h"

#include "core/clock.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

namespace gym_records_detail {
// A date: a text read as a date or date-time, none for the zero date of a date never set (a visit
// not yet left); anything else fails the record.
std::optional<QDateTime> strictDate(const Json &v, const char *record, const char *key) {
    // The zero date is tested before parsing, so it ends as an unset date and does not reach the
    // throw below.
    if (v.is_string() && record_rules::isZeroDate(TypeUtil::textForm(v)))
        return std::nullopt;
    std::optional<QDateTime> d = v.is_string() ? TypeUtil::parseDateTime(v) : std::nullopt;
    // Numbers and other values that are no text also end here, because only a text is handed to
    // the parser.
    if (!d)
        throw RecordError(std::string(record) + ": " + key + " is not a date");
    return d;
}
// Empty pieces are kept, so joining with commas gives back the same text: "a,,b" is held as three
// entries and written as "a,,b". An empty text is held as one empty entry, so the list's length is
// 1 and not 0.
QStringList splitKeep(const Json &v, const char *key) {
    if (!v.is_string())
        throw RecordError(std::string("GymPackagesModel: ") + key + " is not a text");
    return QString::fromStdString(v.get<std::string>()).split(QLatin1Char(','));
}
// The day here: a time the reply gave in UTC or with an offset is a moment, late in the evening
// at UTC+2 already the next day.
Json dayText(const std::optional<QDateTime> &d) {
    return d ? Json(d->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"))) : Json();
}
Json isoText(const std::optional<QDateTime> &d) {
    return d ? Json(d->toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))) : Json();
}
bool absent(const Json &j, const char *key) { return TypeUtil::field(j, key).is_null(); }
FieldOptions orEmpty() { return {.absent = ""}; }
} // namespace gym_records_detail

const RecordFields<AccessControlModel> &AccessControlModel::fields() {
    using namespace gym_records_detail;
    using M = AccessControlModel;
    // Dates are written as days only, so the time of day in a membership's start or end is lost on
    // writing. The default for the visit count is the text "0", while the other defaults are empty
    // texts.
    static const RecordFields<M> table("AccessControlModel", NotAMap::Throw, {
        {"ID", &M::ID, As::Text},
        {"PID", &M::PID, As::Text},
        {"Status", &M::Status, As::Text, orEmpty()},
        {"SID", &M::SID, As::Text, orEmpty()},
        {"LID", &M::LID, As::Text, orEmpty()},
        {"UID", &M::UID, As::Text, orEmpty()},
        {"start_date", [](const Json &v, M &m) { m.startDate = strictDate(v, "AccessControlModel", "start_date"); },
         [](const M &m) { return dayText(m.startDate); }},
        {"end_date", [](const Json &v, M &m) { m.endDate = strictDate(v, "AccessControlModel", "end_date"); },
         [](const M &m) { return dayText(m.endDate); }},
        {"InvoiceNr", &M::InvoiceNr, As::StrictText, orEmpty()},
        {"InvoiceDate", &M::InvoiceDate, As::StrictText, orEmpty()},
        {"Description", &M::Description, As::StrictText, orEmpty()},
        {"Duration", &M::Duration, As::StrictText, orEmpty()},
        {"total_visits", &M::totalVisits, As::StrictText, {.absent = "0"}},
        {"pdfs_signed_path", &M::pdfsSignedPath, As::StrictText, orEmpty()},
    });
    return table;
}

AccessControlModel AccessControlModel::fromJson(const Json &j) {
    AccessControlModel m = fields().read(j);
    // The test is on the map and not on m.startDate: a zero date also leaves that member unset and
    // must stay so, not turn into today.
    if (gym_records_detail::absent(j, "start_date"))
        m.startDate = Clock::now();
    if (gym_records_detail::absent(j, "end_date"))
        m.endDate = Clock::now();
    return m;
}
Json AccessControlModel::toJson() const { return fields().write(*this); }

const RecordFields<GymPackagesModel> &GymPackagesModel::fields() {
    using namespace gym_records_detail;
    using P = GymPackagesModel;
    static const RecordFields<P> table("GymPackagesModel", NotAMap::Throw, {
        {"ID", &P::ID, As::Text},
        {"Description", &P::Description, As::Text, orEmpty()},
        {"SID", &P::SID, As::Text},
        {"Duration",
         [](const Json &v, P &p) {
             // toInt returns 0 on failure, so the flag is what separates a real 0 from an
             // unreadable text. "30" gives 30, while "30 days" gives no duration and does not fail
             // the package.
             bool ok = false;
             const int n = TypeUtil::textForm(v).toInt(&ok);
             p.Duration = ok ? std::optional<int>(n) : std::nullopt;
         },
         [](const P &p) { return p.Duration ? Json(*p.Duration) : Json(); }},
        {"role", &P::role, As::Text},
        {"cost", &P::cost, As::Text, orEmpty()},
        {"pdf_required", [](const Json &v, P &p) { p.pdfRequired = splitKeep(v, "pdf_required"); },
         [](const P &p) { return Json(p.pdfRequired.join(QLatin1Char(','))); }},
        {"pdf_viewable", [](const Json &v, P &p) { p.pdfViewable = splitKeep(v, "pdf_viewable"); },
         [](const P &p) { return Json(p.pdfViewable.join(QLatin1Char(','))); }},
    });
    return table;
}
GymPackagesModel GymPackagesModel::fromJson(const Json &j) { return fields().read(j); }
Json GymPackagesModel::toJson() const { return fields().write(*this); }

const RecordFields<GymVisitsModel> &GymVisitsModel::fields() {
    using namespace gym_records_detail;
    using V = GymVisitsModel;
    // Unlike membership dates, visit dates are written with their time to the millisecond, since a
    // visit is a matter of hours.
    static const RecordFields<V> table("GymVisitsModel", NotAMap::Throw, {
        {"ID", &V::ID, As::Text},
        {"MID", &V::MID, As::Text},
        {"date_in", [](const Json &v, V &m) { m.dateIn = strictDate(v, "GymVisitsModel", "date_in"); },
         [](const V &m) { return isoText(m.dateIn); }},
        {"date_out", [](const Json &v, V &m) { m.dateOut = strictDate(v, "GymVisitsModel", "date_out"); },
         [](const V &m) { return isoText(m.dateOut); }},
        {"Status", &V::Status, As::Text},
        {"SID", &V::SID, As::Text},
        {"time_in", &V::timeIn, As::Text, orEmpty()},
    });
    return table;
}
GymVisitsModel GymVisitsModel::fromJson(const Json &j) {
    GymVisitsModel m = fields().read(j);
    if (gym_records_detail::absent(j, "date_in"))
        m.dateIn = Clock::now();
    // A visit whose "date_out" is missing or null counts as left now, while the zero date keeps
    // dateOut unset for a visit still going on. Code that sends or builds such a map must choose
    // between the two.
    if (gym_records_detail::absent(j, "date_out"))
        m.dateOut = Clock::now();
    return m;
}
Json GymVisitsModel::toJson() const { return fields().write(*this); }

// One month from 1 January is 1 February, the same day number and not the day before it. From 31
// January 2024 it is 29 February. Count from the original start each time: two months at once give
// 31 March, but two single steps give 29 March, as the shortened day is not restored.
QDate GymDates::endDate(const QDate &start, int months) {
    // QDate::addMonths keeps the day where it can and otherwise takes the month's last day.
    return start.addMonths(months);
}
