#pragma once
// The detail rows behind the dashboard's figures: outstanding fees of a fee category, discipline
// incidents of a category, attendance and whereabouts alerts. Rows are the reply's objects as they
// arrive, found only under "data" inside the reply's data; a reply of another shape gives an
// empty list. A call that got no answer, a refusal or a row that is not an object gives nothing,
// so the figure's list is not shown as empty when it could not be read. Never an exception.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class DashboardDrillDownService {
public:
    static QCoro::Task<std::optional<QList<Json>>> getFeeDetails(QString category);
    // Missing dates: 30 days back up to today.
    static QCoro::Task<std::optional<QList<Json>>> getDisciplineDetails(QString category, std::optional<QString> dateFrom = {},
                                                         std::optional<QString> dateTo = {});
    static QCoro::Task<std::optional<QList<Json>>> getWhereaboutsDetails(QString status);
    static QCoro::Task<std::optional<QList<Json>>> getAttendanceDetails(QString category, QString dateFrom, QString dateTo);

    // The rows of a reply's data: the array under its "data" member, when every item is an object;
    // none when the data or that member is absent or the backend's word for none (null, 0, "").
    // Throws std::runtime_error for an item that is not an object, and for data or rows of another
    // shape (a list or a text in place of the data, a map or a text in place of the rows).
    static QList<Json> rowsOf(const Json &data);
    // Debug builds: "❌ DashboardDrillDownService.<operation> Error: <error>".
    static void logServiceError(const QString &operation, const QString &error);
};
