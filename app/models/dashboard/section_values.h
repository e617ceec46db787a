#pragma once
// How the dashboard's sections read their statistics maps and turn figures into texts and
// colours: the lenient whole-number and decimal readers, absent values and their stand-ins, the
// rand amounts, the trend lines of the discipline and communication sections and the colour rules
// shared by several sections. Nothing here throws; a value of the wrong kind reads as the default.
#include <QColor>
#include <QString>
#include <optional>

#include "core/json.h"

namespace SectionValues {
// The member `key` of a map (null when the value is not a map or lacks the key).
const Json &at(const Json &map, const char *key);
// The member when it is a map / a list, else an empty one.
const Json &mapAt(const Json &map, const char *key);
const Json &listAt(const Json &map, const char *key);

// Whole number: null 0; an integer as is; a real truncated toward zero; a text holding a whole
// number parsed ("12" 12, "12.5" 0, "1,234" 0); anything else 0.
qint64 whole(const Json &value);
qint64 wholeAt(const Json &map, const char *key);
// whole(), but a value that is there and holds no whole number (the text "3.5" or "many", a truth
// value, a list, a number past 64 bits) is none rather than 0: a count to show or add up.
std::optional<qint64> knownWhole(const Json &value);
// Decimal: null 0; a number as is; a text holding a number parsed; anything else, and a value that
// is not finite, 0.
double real(const Json &value);
double realAt(const Json &map, const char *key);
// real(), but a value that is there and holds no finite number ("n/a", a truth value, a list) is
// none rather than 0: a figure to draw or add up.
std::optional<double> knownReal(const Json &value);
// The value's text form (as the reply gave it), or `absent` when missing or null.
QString text(const Json &value, const QString &absent);
QString textAt(const Json &map, const char *key, const QString &absent);

// Whether an attendance map counts nobody on a register: present and absent counts both given
// and both 0 (a day the school was closed). Its rate is then no figure, not 0%.
bool nobodyOnRegister(const Json &attendance);
// Whether an academic map holds no mark at all: its average 0 and every list of marks it gives
// (by grade, by subject, by term, the top learners) empty, as for a year or term not yet begun.
// Its average is then no figure, not 0%. A map that gives none of those lists says nothing.
bool noMarksHeld(const Json &academic);

// One decimal ("66.7"); a value that is not finite reads 0.0.
QString oneDecimal(double v);
// A completion to the nearest whole percent ("75%"), except that one short of the whole never
// reads "100%" (99.6 is "99%"): a term with marks still missing would pass for complete.
QString wholePercent(double v);
// A percentage with one decimal ("99.9"), except that one short of the whole never reads "100.0"
// (99.96 is "99.9"): fees still owed or marks still missing would pass for all in.
QString oneDecimalPercent(double v);
// "R" with thousands grouped by commas and the given decimals: R12,345.60, -R5.00, R12,346.
QString money(double amount, int decimals);
// Whether a learner id from a row names a learner: not empty, "null" or "0" (a row sent without
// its id would ask for no learner).
bool usableLearnerId(const QString &id);
// "<n> <word>" with an "s" unless n is 1.
QString counted(qint64 n, const QString &word);

struct Trend {
    QString text;
    QColor color;
};
// Incidents against the previous period: none without a previous count; "No change" grey; fewer
// green "-25% from last period"; more red "+25% from last period" (rounded, halves away from 0).
std::optional<Trend> incidentTrend(qint64 current, qint64 previous);
// Published posts against the previous period: none without a previous count; a rise green
// "+25.0% vs prev period", else orange "-20.0% vs prev period" / "0.0% vs prev period".
std::optional<Trend> postingTrend(qint64 published, qint64 previous);

// Mark colour: 80+ green, 70+ light green, 60+ orange, 50+ deep orange, else red. A mark sent as
// text is read as its number (a text that is no number, or a value of another kind, is red). The
// dashboard's sections and the learner details page share this one rule.
QColor markColor(const Json &value);
QColor markColor(double value);
// By the text of a marks range: "80-100" green, "70-79" light green, "60-69" orange, "50-59" deep
// orange, else red.
QColor rangeColor(const QString &range);
// Term comparison bars: 80+ #388E3C, 70+ #4CAF50, 60+ #1E88E5, 50+ #FB8C00, else #E53935.
QColor termBarColor(double average);
// Attendance by grade: 90+ #43A047, 75+ #FB8C00, else #E53935.
QColor gradeAttendanceColor(double rate);
// Teacher and subject completion: 100+ green, 75+ blue, 50+ orange, else red.
QColor completionColor(double percent);
// Fee collection rate: 80+ green, 60+ orange, else red.
QColor collectionRateColor(double rate);
// Whereabouts status colour: present green, absent red, signed out orange, late cyan, else grey.
QColor whereaboutsColor(const QString &status);
} // namespace SectionValues
