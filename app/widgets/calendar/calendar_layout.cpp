#include "widgets/calendar/calendar_entry.h"

#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <numeric>

namespace CalendarLayout {
QDateTime endOf(const CalendarEntry &e) { return e.end.isValid() && e.end > e.start ? e.end : e.start; }

bool isAllDayLike(const CalendarEntry &e) {
    if (e.allDay)
        return true;
    if (!e.start.isValid())
        return false;
    // A day by the clock, not 24 hours: the days the clocks change are 23 or 25 hours long, and a
    // day whose midnight they skip starts later.
    const QDateTime end = endOf(e);
    const QDate first = e.start.date();
    return end >= e.start.addDays(1) || (e.start == first.startOfDay() && end >= first.addDays(1).startOfDay());
}

std::pair<QDate, QDate> dayRange(const CalendarEntry &e) {
    if (!e.start.isValid())
        return {};
    const QDate first = e.start.date();
    const QDateTime end = endOf(e);
    QDate last = end.date();
    // The last day's first moment, on the end's own clock: midnight, or later where the clocks skip
    // midnight.
    const QDateTime lastStart = end.timeSpec() == Qt::TimeZone ? last.startOfDay(end.timeZone())
                                                               : last.startOfDay(end.timeSpec(), end.offsetFromUtc());
    if (last > first && end == lastStart)
        last = last.addDays(-1);
    if (e.allDay && last < first)
        last = first;
    return {first, last};
}

bool touches(const CalendarEntry &e, const QDate &day) {
    const auto [first, last] = dayRange(e);
    return first.isValid() && day >= first && day <= last;
}

QString spanText(const CalendarEntry &e) {
    if (!e.start.isValid())
        return {};
    const QLocale loc;
    const auto [first, last] = dayRange(e);
    if (isAllDayLike(e)) {
        const QString from = loc.toString(first, QStringLiteral("MMM dd"));
        return last > first ? from + QStringLiteral(" - ") + loc.toString(last, QStringLiteral("MMM dd")) : from;
    }
    const QDateTime end = endOf(e);
    return loc.toString(e.start, QStringLiteral("MMM dd, yyyy HH:mm")) + QStringLiteral(" - ") +
           loc.toString(end, last > first ? QStringLiteral("MMM dd HH:mm") : QStringLiteral("HH:mm"));
}

QString hoursText(const CalendarEntry &e) {
    if (!e.start.isValid() || isAllDayLike(e))
        return spanText(e);
    const QLocale loc;
    return loc.toString(e.start, QStringLiteral("HH:mm")) + QStringLiteral(" - ") + loc.toString(endOf(e), QStringLiteral("HH:mm"));
}

QList<Placed> sideBySide(const QList<std::pair<QDateTime, QDateTime>> &spans) {
    QList<int> order(spans.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (spans[a].first != spans[b].first)
            return spans[a].first < spans[b].first;
        return spans[a].second > spans[b].second;
    });
    QList<Placed> out;
    QList<QDateTime> columnEnds; // end of the last entry in each column of the current cluster
    int clusterStart = 0;
    QDateTime clusterEnd;
    auto closeCluster = [&] {
        for (int i = clusterStart; i < out.size(); ++i)
            out[i].columns = columnEnds.size();
        columnEnds.clear();
        clusterStart = out.size();
    };
    for (int idx : order) {
        const auto &[s, e] = spans[idx];
        const QDateTime end = e > s ? e : s.addSecs(15 * 60); // a moment still takes room
        if (!columnEnds.isEmpty() && s >= clusterEnd)
            closeCluster();
        int col = -1;
        for (int c = 0; c < columnEnds.size(); ++c)
            if (columnEnds[c] <= s) {
                col = c;
                break;
            }
        if (col < 0) {
            col = columnEnds.size();
            columnEnds << end;
        } else {
            columnEnds[col] = end;
        }
        clusterEnd = columnEnds.size() == 1 && out.size() == clusterStart ? end : std::max(clusterEnd, end);
        out.append({idx, col, 0});
    }
    closeCluster();
    return out;
}
} // namespace CalendarLayout
