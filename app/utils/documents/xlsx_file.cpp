/*
 * Takes one libxlsxwriter workbook from creation to finished bytes. The constructor leaves either
 * an open workbook or a null m_workbook with m_error set; callers fill it through workbook(), then
 * call finish() once. A non-null m_workbook means it still has to be closed, which the destructor
 * does if finish() never ran.
 */
#include "utils/documents/xlsx_file.h"

#include <QFile>

XlsxFile::XlsxFile(const QString &fileName) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No temporary folder to build the workbook in.");
        return;
    }
    m_path = QFile::encodeName(m_dir.filePath(fileName));
    m_tmp = QFile::encodeName(m_dir.path());
    // Zeroed options leave constant_memory off, so cells may be written in any order, not just row
    // by row.
    lxw_workbook_options opts{};
    opts.tmpdir = m_tmp.data();
    m_workbook = workbook_new_opt(m_path.constData(), &opts);
    if (!m_workbook)
        m_error = QStringLiteral("The workbook could not be created.");
}

XlsxFile::~XlsxFile() {
    if (m_workbook)
        workbook_close(m_workbook);
}

QByteArray XlsxFile::finish(QString *why) {
    auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        return QByteArray();
    };
    if (!m_workbook)
        return fail(m_error);
    const lxw_error rc = workbook_close(m_workbook);
    // workbook_close() frees the workbook even when it fails, so the pointer is cleared before rc
    // is checked; otherwise the destructor would close it again.
    m_workbook = nullptr;
    if (rc != LXW_NO_ERROR)
        return fail(QStringLiteral("The workbook could not be written: %1").arg(QString::fromUtf8(lxw_strerror(rc))));
    QFile f(QFile::decodeName(m_path));
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The workbook could not be read back."));
    return f.readAll();
}

QString XlsxFile::columnName(int column) {
    QString out;
    // Letters run from 1 to 26 with no zero, hence the c - 1. Column 27: c = 28 gives B, then c =
    // 1 gives A, so "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        out.prepend(QChar(u'A' + (c - 1) % 26));
    return out;
}

QString XlsxFile::cellRefused(const QString &sheet, int row, int column, lxw_error why) {
    const QString where = QStringLiteral("cell %1%2 of sheet \"%3\"").arg(columnName(column)).arg(row + 1).arg(sheet);
    if (why == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        return QStringLiteral("The text in %1 is longer than a spreadsheet cell holds (32767 characters).").arg(where);
    if (why == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        return QStringLiteral("Row %1, column %2 is beyond the end of a spreadsheet sheet (%3 rows, %4 columns).")
            .arg(row + 1)
            .arg(column + 1)
            .arg(LXW_ROW_MAX)
            .arg(LXW_COL_MAX);
    return QStringLiteral("The %1 could not be written: %2").arg(where, QString::fromUtf8(lxw_strerror(why)));
}
