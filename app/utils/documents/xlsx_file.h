#pragma once
// A libxlsxwriter workbook made in a temporary folder of its own (the library's working files go
// there too), then closed and read back as bytes. The folder goes with the object, and a workbook
// given up on is closed then.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <xlsxwriter.h>

class XlsxFile {
public:
    // `fileName`: the workbook's name inside the folder. When it cannot be made, workbook() is
    // null and error() says why.
    explicit XlsxFile(const QString &fileName);
    ~XlsxFile();
    XlsxFile(const XlsxFile &) = delete;
    XlsxFile &operator=(const XlsxFile &) = delete;

    lxw_workbook *workbook() const { return m_workbook; }
    QString error() const { return m_error; }
    // Closes the workbook and reads its bytes; empty with the reason in *why when it could not be
    // written or read back.
    QByteArray finish(QString *why);

    // Column letters as a spreadsheet names them: 0 is A, 25 is Z, 26 is AA.
    static QString columnName(int column);
    // Why the library refused to write a cell (0-based `row` and `column` of sheet `sheet`), in
    // words the user reads: text longer than a cell holds, a place past the sheet's end, else the
    // library's own reason.
    static QString cellRefused(const QString &sheet, int row, int column, lxw_error why);

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    QByteArray m_tmp;
    lxw_workbook *m_workbook = nullptr;
    QString m_error;
};
