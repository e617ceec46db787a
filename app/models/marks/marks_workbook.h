#pragma once
// The marks workbook of a subject: three sheets, "TERM TOTALS" (per criterion section its
// percentage and level, then the learner's weighted total), "SUBTASKS" (every sub-task's
// percentage under its section's merged heading) and "BREAKDOWN" (raw mark and percentage of
// every marked item), with the rotated and coloured heading styles, shaded odd learner rows and
// fixed column widths. Written with libxlsxwriter; safe to run off the window's thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/json.h"

namespace MarksWorkbook {
// The workbook's bytes for the selected terms; empty with the reason in *error when it could not
// be written, also when a cell cannot be held (a text over 32767 characters, a row or column past
// a sheet's end): the reason names the cell.
QByteArray generate(const QString &className, const Json &columns, const Json &rows, const QStringList &selectedTerms,
                    const QString &subjectName, QString *error = nullptr);
} // namespace MarksWorkbook
