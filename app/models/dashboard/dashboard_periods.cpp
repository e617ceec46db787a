#include "dashboard_periods.h"

#include "core/clock.h"

namespace DashboardPeriods {

const QStringList &sectionKeys() {
    static const QStringList keys{
        QStringLiteral("students"),        QStringLiteral("attendance"), QStringLiteral("academic"),
        QStringLiteral("teacher"),         QStringLiteral("engagement"), QStringLiteral("termCompletion"),
        QStringLiteral("whereabouts"),     QStringLiteral("priorityAlerts"), QStringLiteral("discipline"),
        QStringLiteral("fees"),            QStringLiteral("staffPerformance"), QStringLiteral("communication")};
    return keys;
}

const Json &defaultPeriods() {
    static const Json periods = [] {
        Json p = Json::object();
        p["attendance"] = "today";
        p["academic"] = "term";
        p["teacher"] = "week";
        p["engagement"] = "month";
        p["termCompletion"] = "year";
        p["whereabouts"] = "today";
        p["discipline"] = "month";
        p["fees"] = "term";
        p["staffPerformance"] = "month";
        p["communication"] = "month";
        return p;
    }();
    return periods;
}

QString defaultPeriod(const QString &sectionKey) {
    const Json &d = defaultPeriods();
    const auto it = d.find(sectionKey.toStdString());
    return it == d.end() ? QString() : it->get<QString>();
}

QString periodOf(const Json &periods, const QString &sectionKey) {
    if (periods.is_object()) {
        const auto it = periods.find(sectionKey.toStdString());
        if (it != periods.end() && it->is_string())
            return it->get<QString>();
    }
    return defaultPeriod(sectionKey);
}

DateRange rangeFor(const QString &periodKey, const QDate &today) {
    const auto day = [&](int back) { return today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")); };
    if (periodKey == QLatin1String("yesterday"))
        return {day(1), day(1)};
    if (periodKey == QLatin1String("week"))
        return {day(7), day(0)};
    if (periodKey == QLatin1String("last_week"))
        return {day(14), day(7)};
    if (periodKey == QLatin1String("month") || periodKey == QLatin1String("30days"))
        return {day(30), day(0)};
    if (periodKey == QLatin1String("last_month"))
        return {day(60), day(30)};
    return {day(0), day(0)};
}

DateRange rangeFor(const QString &periodKey) { return rangeFor(periodKey, Clock::now().toLocalTime().date()); }

std::optional<Json> readStored(const Json &stored) {
    if (!stored.is_object())
        return std::nullopt;
    for (const auto &item : stored.items())
        if (!item.value().is_string())
            return std::nullopt;
    return stored;
}
} // namespace DashboardPeriods

namespace TimePeriodOptions {
namespace dashboard_periods_detail {
TimePeriodOption option(const char *key, const char *label, const char *description) {
    return {QString::fromUtf8(key), QString::fromUtf8(label), QString::fromUtf8(description)};
}
} // namespace dashboard_periods_detail

const QList<TimePeriodOption> &dayWeekMonth() {
    using dashboard_periods_detail::option;
    static const QList<TimePeriodOption> list{option("today", "Today", "Current day only"),
                                              option("week", "This Week", "Last 7 days"),
                                              option("month", "This Month", "Last 30 days")};
    return list;
}
const QList<TimePeriodOption> &weekMonth() {
    using dashboard_periods_detail::option;
    static const QList<TimePeriodOption> list{option("week", "This Week", "Last 7 days"),
                                              option("last_week", "Last Week", "Previous 7 days"),
                                              option("month", "This Month", "Last 30 days")};
    return list;
}
const QList<TimePeriodOption> &monthTerm() {
    using dashboard_periods_detail::option;
    static const QList<TimePeriodOption> list{option("month", "This Month", "Last 30 days"),
                                              option("last_month", "Last Month", "Previous 30 days"),
                                              option("term", "This Term", "Current term")};
    return list;
}
const QList<TimePeriodOption> &terms() {
    using dashboard_periods_detail::option;
    static const QList<TimePeriodOption> list{
        option("term", "This Term", "Current term"),   option("term_1", "Term 1", "First term"),
        option("term_2", "Term 2", "Second term"),     option("term_3", "Term 3", "Third term"),
        option("term_4", "Term 4", "Fourth term"),     option("year", "This Year", "Current academic year")};
    return list;
}
} // namespace TimePeriodOptions
