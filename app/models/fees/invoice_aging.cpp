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
    const qint64 days = due->msecsTo(Clock::now()) / 86400000; // truncated toward zero
    return days > 0 ? days : 0;
}

QString InvoiceAging::text(qint64 days) {
    if (days == 0)
        return QStringLiteral("Current");
    if (days == 1)
        return QStringLiteral("1 day overdue");
    return QString::number(days) + QStringLiteral(" days overdue");
}
