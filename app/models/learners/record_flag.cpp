/*
 * Turns a status flag sent as a boolean, an integer or a text into a bool, and ends in a
 * RecordError naming the record and key for every other form.
 */
#include "models/learners/record_flag.h"

#include <QString>
#include <string>

bool record_rules::strictFlag(const Json &v, const char *key, const char *record) {
    if (v.is_boolean())
        return v.get<bool>();
    // Other integers, such as 2, and numbers held as floating point, such as 1.0, fall through to
    // the throw.
    if (v.is_number_integer()) {
        const qint64 n = v.get<qint64>();
        if (n == 0 || n == 1)
            return n == 1;
    } else if (v.is_string()) {
        const QString t = QString::fromStdString(v.get<std::string>());
        if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    throw RecordError(std::string(record) + ": \"" + key + "\" is not a truth value");
}
