/*
 * Holds the check-in rules as plain functions without state: todayActivities picks the events on
 * offer, codeMatches tests a scanned code against the chosen one, and checkInRecord builds the
 * entry to show.
 */
#include "controllers/activities/activity_check_in.h"

#include "core/console.h"

QList<ActivitiesModel> ActivityCheckIn::todayActivities(const QList<ActivitiesModel> &events, const QDateTime &now, bool since2000) {
    // `now` is used as given while event times are converted to local time, so pass a local time.
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    QList<ActivitiesModel> out;
    for (const ActivitiesModel &e : events) {
        if (!e.dateStart || !e.dateEnd) {
            if (since2000)
                Console::line(QStringLiteral("Skipping activity with null dates: ") + e.name);
            continue;
        }
        const QDateTime start = e.dateStart->toLocalTime(), end = e.dateEnd->toLocalTime();
        if (since2000 && (start.date().year() < 2000 || end.date().year() < 2000)) {
            Console::line(QStringLiteral("Skipping activity with an invalid year: ") + e.name + QStringLiteral(" (") +
                          QString::number(start.date().year()) + QStringLiteral(")"));
            continue;
        }
        const QString fmt = QStringLiteral("yyyy-MM-dd");
        // An event from 5 to 9 March counts on 7 March through the last test; the date tests add
        // one that starts later today or has already ended today.
        if (start.toString(fmt) == today || end.toString(fmt) == today || (start < now && end > now))
            out << e;
    }
    return out;
}

QString ActivityCheckIn::countLine(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" activity") : QStringLiteral(" activities")) +
           QStringLiteral(" available today");
}

bool ActivityCheckIn::codeMatches(const QString &code, const ActivitiesModel &event) {
    const QString c = code.trimmed();
    // Without the empty check, a blank scan would match an event that has no place.
    return !c.isEmpty() && c.compare(event.place.trimmed(), Qt::CaseInsensitive) == 0;
}

Json ActivityCheckIn::checkInRecord(const QString &admissionNumber, const ActivitiesModel &event, const QString &code) {
    return Json{{"studentNumber", admissionNumber}, {"activityName", event.name}, {"locationCode", code.trimmed()}};
}
