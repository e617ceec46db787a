/*
 * Holds the non-template work behind the chat records' field readers and writers. Strict functions
 * throw RecordError, which ends the reading of the record, while parseDate() returns an empty
 * optional and lets its caller decide. Times have a direct path for the common form in each
 * direction and hand the rest to the general code.
 */
#include "models/chat/chat_record_rules.h"

#include <limits>
#include <string>

#include "utils/type_util.h"

std::optional<qint64> ChatRecordRules::wholeNumber(const Json &v) { return TypeUtil::wholeNumber(v); }

int ChatRecordRules::strictWhole(const Json &v, const char *key) {
    // The type test comes first, so a JSON float, boolean or null is refused before any
    // conversion.
    const auto n = v.is_string() || v.is_number_integer() ? wholeNumber(v) : std::nullopt;
    // The number is parsed as 64-bit and checked before narrowing: 2147483648 throws instead of
    // wrapping to a negative id.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw RecordError(std::string("\"") + key + "\" is not a whole number");
    return int(*n);
}

std::optional<QDateTime> ChatRecordRules::parseDate(const Json &v) {
    // The form the backend sends, "yyyy-MM-dd HH:mm:ss", read directly: the general reader's
    // pattern match is most of reading a message. Anything else (and hour 24) goes to it.
    if (v.is_string()) {
        const std::string &s = v.get_ref<const std::string &>();
        // The length is tested first, which keeps the fixed indexes within the text.
        if (s.size() == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':') {
            const auto digits = [&s](size_t at, size_t n) {
                int x = 0;
                for (size_t i = at; i < at + n; ++i) {
                    // -1 marks a non-digit; real results are never negative, so the test below can
                    // tell them apart.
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
                // Right shape but impossible values, such as "2024-02-30 10:00:00", end here
                // without trying the general reader.
                if (!date.isValid() || !time.isValid())
                    return std::nullopt;
                return QDateTime(date, time, Qt::LocalTime);
            }
        }
    }
    return TypeUtil::parseDateTime(Json(TypeUtil::textOrNull(v)));
}

QDateTime ChatRecordRules::strictTime(const Json &v) {
    const std::optional<QDateTime> when = parseDate(v);
    if (!when)
        throw RecordError("a date-time value does not parse");
    return *when;
}

Json ChatRecordRules::writeTime(const QDateTime &v) {
    if (!v.isValid())
        return Json();
    const QDate date = v.date();
    const QTime time = v.time();
    // The buffer has exactly four places for the year, so 10000 would lose its leading digit.
    if (date.year() < 0 || date.year() > 9999)
        return record_rules::write(v, As::Text);
    char text[24];
    const auto put = [&text](int at, int value, int digits) {
        // Fills from the right and pads with zeros: put(20, 7, 3) writes "007".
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
    // The buffer has no terminating zero, so the length is given: 24 includes the "Z", 23 stops
    // before it.
    return Json(std::string(text, v.timeSpec() == Qt::UTC ? 24 : 23));
}
