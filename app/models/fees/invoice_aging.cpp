#include "models/fees/invoice_aging.h"

#include "core/clock.h"
#include "core/json.h"
#include "utils/type_util.h"

qint64 InvoiceAging::daysOverdue(const QString &dueDate) {
    if (dueDate.isNull())
        return 0;
    const auto due = TypeUtil::parseDateTime(Json(dueDate));
    if (!due)
        return 0;
    // Whole days on the calendar of the due time's own clock (local, or UTC for a zoned time), so a
    // day of 23 or 25 hours at a daylight-saving change still counts as one day.
    const QDateTime now = due->timeSpec() == Qt::UTC ? Clock::now().toUTC() : Clock::now().toLocalTime();
    qint64 days = due->date().daysTo(now.date());
    if (days > 0 && now.time() < due->time())
        --days; // the last day is not over yet
    return days > 0 ? days : 0;
}

QString InvoiceAging::text(qint64 days) {
    if (days == 0)
        return QStringLiteral("Current");
    if (days == 1)
        return QStringLiteral("1 day overdue");
    return QString::number(days) + QStringLiteral(" days overdue");
}
