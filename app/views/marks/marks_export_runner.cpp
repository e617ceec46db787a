/*
 * Turns the filtered rows or the mark list into the bytes, name and error text of one export file,
 * either directly or on a pool thread.
 */
#include "views/marks/marks_export_runner.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "models/marks/marks_workbook.h"
#include "views/marks/class_marks_pdf.h"

// Formats are matched exactly and in lower case; whatever is neither "pdf" nor "excel" becomes
// CSV. An empty PDF result counts as failure, while the workbook reports through `error` itself.
MarksExportFile MarksExportRunner::make(const QString &format, const QList<QStringList> &rows, const QString &className,
                                        const MarksExportData &data, const QStringList &terms) {
    MarksExportFile out;
    const QString base = MarksExport::fileBaseName(className, data.subjectName);
    if (format == QLatin1String("pdf")) {
        out.extension = QStringLiteral("pdf");
        out.bytes = ClassMarksPdf::generate(rows, className + QStringLiteral(" - ") + data.subjectName + QStringLiteral(" Marks"));
        if (out.bytes.isEmpty())
            out.error = QStringLiteral("The PDF could not be written.");
    } else if (format == QLatin1String("excel")) {
        out.extension = QStringLiteral("xlsx");
        out.bytes = MarksWorkbook::generate(className, data.columns, data.rows, terms, data.subjectName, &out.error);
    } else {
        out.extension = QStringLiteral("csv");
        out.bytes = MarksExport::csv(rows);
    }
    out.suggestedName = base + QLatin1Char('.') + out.extension;
    return out;
}

QCoro::Task<MarksExportFile> MarksExportRunner::makeOffThread(QString format, QList<QStringList> rows, QString className,
                                                              std::shared_ptr<const MarksExportData> data, QStringList terms) {
    // The arguments are captured by value, and the copied shared pointer keeps the mark list alive
    // until the worker ends. `data` must not be null, as the worker dereferences it.
    QFuture<MarksExportFile> future = QtConcurrent::run([format, rows, className, data, terms] {
        return make(format, rows, className, *data, terms);
    });
    MarksExportFile result = co_await future;
    co_return result;
}
