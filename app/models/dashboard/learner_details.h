#pragma once
// Readers of the combined learner record ("getDashboardLearnerDetails"): the parts with their
// defaults when absent, and the colour, presence and date rules of the learner details page.
#include <QColor>
#include <QList>
#include <QString>

#include "core/json.h"
#include "models/dashboard/section_values.h"

namespace LearnerDetails {
// The member of a part, or null; `part` missing or not a map reads as an empty map.
const Json &part(const Json &details, const char *name);
const Json &member(const Json &object, const char *key);
// The list at a member, empty when absent or not a list (items that are not maps are left out).
QList<Json> listOf(const Json &object, const char *key);
// The member's text, `fallback` when absent or null.
QString text(const Json &object, const char *key, const QString &fallback = QStringLiteral(""));
// The member as a number: numbers as they are, numeric texts parsed; NaN, unreadable or absent 0.
double number(const Json &object, const char *key);
// The member's text form unchanged, or "null" when absent (the page's own wording).
QString rawOrNull(const Json &object, const char *key);

// Mark colour: the dashboard's one rule (numeric texts read as numbers).
using SectionValues::markColor;
// Attendance colour: 90 green, 75 orange, below red.
QColor attendanceColor(double rate);
// Status "0" or "Present" is present; any other status is absent when the description holds
// "absent" in any letter case, present otherwise.
bool isPresent(const Json &record);
// "2024-03-05 10:15:00" -> "5 Mar 2024"; anything that does not fit the rule unchanged.
QString detentionDate(const QString &dateAssigned);
// Whether the booking address may be opened: an http or https address with a host.
bool isOpenableBookingUrl(const QString &address);
} // namespace LearnerDetails
