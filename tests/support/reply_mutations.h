#pragma once
// Odd replies made from real ones: each field of a record taken from a recorded reply is given,
// one at a time, the values a backend may really send in its place (the wrong kind, null, missing,
// numbers past any range, dates that are none, a text of a megabyte, a list nested deep), so a
// reader can be checked on each: it reads a sound value or refuses the record, and never crashes.
#include <QList>
#include <QString>

#include "core/json.h"

namespace testutil {
struct FieldMutation {
    QString path;     // JSON pointer of the field changed ("/amount", "/items/0/unit_price")
    QString what;     // what was put there, for the failure message
    Json record;      // the record with that one change
    bool keepsMeaning; // the value only changed its form (a number as its text): it must read the same
    bool removed;     // the key was taken out
    Json value;       // the value put there (null when removed)
};

// Every mutation of every field of `record` and of the first map of each list of maps in it.
QList<FieldMutation> fieldMutations(const Json &record);

// The sample school's relative days ("today-340", "today+5 08:00:00") as dates of `today`'s
// calendar, so a record reads as the sample backend sends it.
Json withSampleDates(const Json &value);

// Whether `out`, what a record wrote for a field given `in`, is a sound reading of it: `in` itself
// (a number equal in value, exactly; the whole part of a real within 64 bits, the nearest real in
// a real field), or `absent`, what the record writes when the key is missing, or none (null), or
// a text where the field holds texts anyway (`base`, what the recorded value read as, is no number).
// What spells no number, or a whole number past 64 bits, reads as `absent` or none, never as 0 or
// the end of the range.
bool soundReading(const Json &in, const Json &out, const Json &absent, const Json &base);

// Whether `out`, what a record wrote for a list of ids given `in`, holds only ids `in` names (an
// item, or a piece of a text such as "[3, 4]", that spells a whole number within 64 bits): an item
// that is none left out, never read as 0 or another id. Anything but a list of numbers passes.
bool soundIdList(const Json &in, const Json &out);
} // namespace testutil
