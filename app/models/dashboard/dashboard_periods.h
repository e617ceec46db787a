#pragma once
// The dashboard's sections and time periods: the twelve section keys, the period each section
// reports on by default, the date range a period key stands for, the choices the section period
// pickers offer, and the stored form of the chosen periods ("dashboard_time_periods").
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

namespace DashboardPeriods {
inline constexpr const char *kStoreKey = "dashboard_time_periods";

// The twelve section keys in the dashboard's order.
const QStringList &sectionKeys();
// The ten sections with a period and their defaults, in the dashboard's order (a JSON object of texts).
const Json &defaultPeriods();
// The default period of a section; empty for "students", "priorityAlerts" and unknown keys.
QString defaultPeriod(const QString &sectionKey);
// The section's entry of a periods map, its default when the entry is missing or not a text.
QString periodOf(const Json &periods, const QString &sectionKey);

struct DateRange {
    QString from; // "yyyy-MM-dd"
    QString to;
    bool operator==(const DateRange &) const = default;
};
// The days a period key covers, counted back from today. The client knows no term dates, so
// "term", "term_1" to "term_4", "year" and any unknown key cover today only.
DateRange rangeFor(const QString &periodKey, const QDate &today);
// rangeFor with the clock's local date.
DateRange rangeFor(const QString &periodKey);

// The periods map kept under kStoreKey: a copy of a stored JSON object whose values are all
// texts; none for anything else (the caller keeps its defaults).
std::optional<Json> readStored(const Json &stored);
} // namespace DashboardPeriods

// One choice of a section's period picker.
struct TimePeriodOption {
    QString key;
    QString label;
    QString description;
    bool operator==(const TimePeriodOption &) const = default;
};

namespace TimePeriodOptions {
const QList<TimePeriodOption> &dayWeekMonth(); // today, week, month
const QList<TimePeriodOption> &weekMonth();    // week, last_week, month
const QList<TimePeriodOption> &monthTerm();    // month, last_month, term
const QList<TimePeriodOption> &terms();        // term, term_1 .. term_4, year
} // namespace TimePeriodOptions
