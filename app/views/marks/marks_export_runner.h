#pragma once
// Makes the export file of a subject's mark list (CSV, the class marks PDF or the workbook) off
// the window's thread, and saves it where the user chooses, then opens it in the desktop's
// application for its kind.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

#include "models/marks/marks_export.h"

struct MarksExportFile {
    QByteArray bytes;
    QString suggestedName; // a safe base name with its extension
    QString extension;
    QString error;
};

namespace MarksExportRunner {
// `rows` are the preview's filtered rows (CSV and PDF); the workbook is built from the mark list
// itself for the selected terms.
MarksExportFile make(const QString &format, const QList<QStringList> &rows, const QString &className,
                     const MarksExportData &data, const QStringList &terms);
QCoro::Task<MarksExportFile> makeOffThread(QString format, QList<QStringList> rows, QString className,
                                           std::shared_ptr<const MarksExportData> data, QStringList terms);
} // namespace MarksExportRunner
