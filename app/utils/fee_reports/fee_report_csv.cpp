#include "utils/fee_reports/fee_report_csv.h"

#include "utils/documents/csv_codec.h"
#include "utils/type_util.h"

namespace FeeReports {
const QList<FeeReportType> &types() {
    static const QList<FeeReportType> list{
        {QStringLiteral("payments"), QStringLiteral("Payment History"), QStringLiteral("Payment History Report"),
         QStringLiteral("Date,Student,Amount,Method,Status"),
         {QStringLiteral("date"), QStringLiteral("student"), QStringLiteral("amount"), QStringLiteral("method"), QStringLiteral("status")}},
        {QStringLiteral("outstanding"), QStringLiteral("Outstanding Fees"), QStringLiteral("Outstanding Fees Report"),
         QStringLiteral("Student,Grade,Amount Due,Due Date,Days Overdue"),
         {QStringLiteral("student"), QStringLiteral("grade"), QStringLiteral("amount"), QStringLiteral("due_date"), QStringLiteral("days_overdue")}},
        {QStringLiteral("summary"), QStringLiteral("Collection Summary"), QStringLiteral("Collection Summary Report"),
         QStringLiteral("Category,Amount,Percentage"),
         {QStringLiteral("category"), QStringLiteral("amount"), QStringLiteral("percentage")}},
    };
    return list;
}

const FeeReportType *type(const QString &key) {
    for (const FeeReportType &t : types())
        if (t.key == key)
            return &t;
    return nullptr;
}

QString text(const Json &row, const QString &key) {
    if (!row.is_object())
        return {};
    const auto it = row.find(key.toStdString());
    if (it == row.end() || it->is_null())
        return {};
    return TypeUtil::toStr(*it);
}

qint64 daysOverdue(const Json &row) {
    bool ok = false;
    const qint64 n = text(row, QStringLiteral("days_overdue")).toLongLong(&ok);
    return ok ? n : 0;
}

QString csvCell(const QString &value) {
    QString t = Csv::guardFormula(value);
    t.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString csv(const QString &reportType, const QList<Json> &rows) {
    const FeeReportType *t = type(reportType);
    if (!t || rows.isEmpty())
        return {};
    QString out = t->header + QLatin1Char('\n');
    for (const Json &row : rows) {
        QStringList cells;
        for (const QString &key : t->keys)
            cells << csvCell(text(row, key));
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

QString suggestedFileName(const QString &reportType, const QDate &start, const QDate &end) {
    const QString f = QStringLiteral("yyyy-MM-dd");
    return QStringLiteral("fee_report_%1_%2_to_%3.csv").arg(reportType, start.toString(f), end.toString(f));
}
} // namespace FeeReports
