#pragma once
// The three fee reports: their keys, labels, titles, CSV header lines and row keys, the text of a
// row value as the report shows it, and the CSV text of a report's rows.
//
// CSV: the header line unquoted, then one line per row with every cell quoted (inner quotes
// doubled, an empty cell as ""), line feeds only (also after the last line), no byte-order mark.
// A cell that a spreadsheet would run as a formula is written with a leading apostrophe
// (Csv::guardFormula).
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/json.h"

struct FeeReportType {
    QString key;        // "payments", "outstanding", "summary"
    QString menuLabel;  // "Payment History"
    QString title;      // "Payment History Report"
    QString header;     // "Date,Student,Amount,Method,Status"
    QStringList keys;   // row keys in CSV order
};

namespace FeeReports {
const QList<FeeReportType> &types();
// The type of that key; none for any other key.
const FeeReportType *type(const QString &key);
// The text of a row's value: "" when missing or null, texts unchanged, whole numbers in digits,
// reals in their shortest form with ".0" on whole values, "true"/"false".
QString text(const Json &row, const QString &key);
// The days overdue of an outstanding row: its text read as a whole number, else 0.
qint64 daysOverdue(const Json &row);
// One cell as written to the CSV, formula guard included.
QString csvCell(const QString &text);
// The CSV text of the rows for that report type; "" without rows or for an unknown type.
QString csv(const QString &reportType, const QList<Json> &rows);
// "fee_report_payments_2026-11-17_to_2026-12-17.csv"
QString suggestedFileName(const QString &reportType, const QDate &start, const QDate &end);
} // namespace FeeReports
