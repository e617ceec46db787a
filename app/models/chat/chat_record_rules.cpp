#include "models/chat/chat_record_rules.h"

#include <ctime>
#include <limits>
#include <string>

#include "utils/type_util.h"

namespace chat_record_rules_detail {
constexpr qint64 kDayMs = 24 * 3600 * 1000;
constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01
constexpr int kProbeDays = 31;
constexpr qint64 kFirstWallMs = 365 * kDayMs; // 1971-01-01
constexpr qint64 kEndWallMs = 24472 * kDayMs;  // 2037-01-01

qint64 wallMs(QDate date, QTime time) { return (date.toJulianDay() - kEpochJulianDay) * kDayMs + time.msecsSinceStartOfDay(); }

// Days of UTC time over which the local zone keeps one offset, learnt from the C library's own
// conversions. A local QDateTime made from a date and time asks mktime for its moment (some 1,900
// instructions, the most of reading a message's time); made from the moment, which the offset
// gives, it takes one localtime call. The zone is fixed for the run, but tests change TZ: the
// zone's names, standard offset and summer-time flag, as the C library's last tzset left them,
// tell a zone from the one the days were learnt in.
struct OffsetSpan {
    const char *name0 = nullptr;
    const char *name1 = nullptr;
    long standard = 0;
    int daylight = 0;
    qint64 offsetMs = 0;
    qint64 from = 1, to = 0;             // moments whose local time may be made from the offset
    qint64 probedFrom = 1, probedTo = 0; // moments the offsets were looked at around

    bool sameZone() const { return name0 == ::tzname[0] && name1 == ::tzname[1] && standard == ::timezone && daylight == ::daylight; }
    void noteZone() {
        name0 = ::tzname[0];
        name1 = ::tzname[1];
        standard = ::timezone;
        daylight = ::daylight;
    }
};

// The zone's offset at a moment, as QDateTime's local conversion has it.
qint64 offsetAt(qint64 utcMs) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    return wallMs(local.date(), local.time()) - utcMs;
}

// The offsets a day apart on both sides of `utcMs`, up to a month each way, until one differs.
// Offsets change no more than once in a day, and by less than a day: a moment a day or more inside
// the days found with one offset has no other moment with its local time (no hour told twice, as
// when clocks go back, is near), and its local time is the moment plus that offset.
void learnSpan(OffsetSpan &span, qint64 utcMs) {
    const qint64 offset = offsetAt(utcMs);
    int below = 0, above = 0;
    while (below < kProbeDays && offsetAt(utcMs - (below + 1) * kDayMs) == offset)
        ++below;
    while (above < kProbeDays && offsetAt(utcMs + (above + 1) * kDayMs) == offset)
        ++above;
    span.noteZone();
    span.offsetMs = offset;
    span.from = utcMs - (below - 1) * kDayMs;
    span.to = utcMs + (above - 1) * kDayMs;
    span.probedFrom = utcMs - (below + 1) * kDayMs;
    span.probedTo = utcMs + (above + 1) * kDayMs;
}

// QDateTime(date, time, Qt::LocalTime), the same value, made from the offset where that is sure.
QDateTime localDateTime(QDate date, QTime time) {
    thread_local OffsetSpan span;
    // 1971 to 2036, years the C library converts directly (Qt shifts others to a year it can).
    const qint64 wall = wallMs(date, time);
    if (wall < kFirstWallMs || wall >= kEndWallMs)
        return QDateTime(date, time, Qt::LocalTime);
    const qint64 utc = wall - span.offsetMs;
    if (utc >= span.from && utc <= span.to) {
        QDateTime made = QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime);
        if (span.sameZone() && made.date() == date && made.time() == time)
            return made;
    }
    QDateTime made(date, time, Qt::LocalTime);
    // Learnt again only for a moment outside the days looked at (or in another zone): one near a
    // change of offset is made the long way each time, without looking at the days again.
    if (made.isValid()) {
        const qint64 guess = wall - offsetAt(wall);
        if (!span.sameZone() || guess < span.probedFrom || guess > span.probedTo)
            learnSpan(span, guess);
    }
    return made;
}
} // namespace chat_record_rules_detail

std::optional<qint64> ChatRecordRules::wholeNumber(const Json &v) { return TypeUtil::wholeNumber(v); }

int ChatRecordRules::strictWhole(const Json &v, const char *key) {
    const auto n = v.is_string() || v.is_number_integer() ? wholeNumber(v) : std::nullopt;
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw RecordError(std::string("\"") + key + "\" is not a whole number");
    return int(*n);
}

std::optional<QDateTime> ChatRecordRules::parseDate(const Json &v) {
    // The form the backend sends, "yyyy-MM-dd HH:mm:ss", read directly: the general reader's
    // pattern match is most of reading a message. Anything else (and hour 24) goes to it.
    if (v.is_string()) {
        const std::string &s = v.get_ref<const std::string &>();
        if (s.size() == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':') {
            const auto digits = [&s](size_t at, size_t n) {
                int x = 0;
                for (size_t i = at; i < at + n; ++i) {
                    if (s[i] < '0' || s[i] > '9')
                        return -1;
                    x = x * 10 + (s[i] - '0');
                }
                return x;
            };
            const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
            const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
            if (year >= 0 && month >= 0 && day >= 0 && hour >= 0 && hour < 24 && minute >= 0 && second >= 0) {
                const QDate date(year, month, day);
                const QTime time(hour, minute, second);
                if (!date.isValid() || !time.isValid())
                    return std::nullopt;
                return chat_record_rules_detail::localDateTime(date, time);
            }
        }
    }
    return TypeUtil::parseDateTime(Json(TypeUtil::textOrNull(v)));
}

Json ChatRecordRules::writeTime(const QDateTime &v) {
    if (!v.isValid())
        return Json();
    const QDate date = v.date();
    const QTime time = v.time();
    if (date.year() < 0 || date.year() > 9999)
        return record_rules::write(v, As::Text);
    char text[24];
    const auto put = [&text](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = '-';
    put(5, date.month(), 2);
    text[7] = '-';
    put(8, date.day(), 2);
    text[10] = 'T';
    put(11, time.hour(), 2);
    text[13] = ':';
    put(14, time.minute(), 2);
    text[16] = ':';
    put(17, time.second(), 2);
    text[19] = '.';
    put(20, time.msec(), 3);
    text[23] = 'Z';
    return Json(std::string(text, v.timeSpec() == Qt::UTC ? 24 : 23));
}
