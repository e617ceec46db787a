#pragma once
// A spreadsheet workbook (.xlsx) built cell by cell and handed back as bytes: several sheets,
// bold or coloured header rows, column widths, text, number and date cells. Text is always
// stored as text (a value starting with "=" is never a formula).
#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct XlsxCellStyle {
    bool bold = false;
    QColor fill;          // invalid: none
    QColor fontColor;     // invalid: default
    QString numberFormat; // e.g. "0.0", "yyyy-mm-dd"; empty: general
    bool operator==(const XlsxCellStyle &) const = default;
};

class XlsxWriter {
public:
    XlsxWriter();
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Adds a sheet and returns its index. The name is made valid (at most 31 characters, none of
    // []:*?/\) and unique.
    int addSheet(const QString &name);
    void setColumnWidth(int sheet, int column, double characters);
    void writeText(int sheet, int row, int column, const QString &text, const XlsxCellStyle &style = {});
    void writeNumber(int sheet, int row, int column, double value, const XlsxCellStyle &style = {});
    // A date cell; shown as yyyy-mm-dd unless the style names another format.
    void writeDate(int sheet, int row, int column, const QDate &date, const XlsxCellStyle &style = {});
    // One row from values: numbers as numbers, dates as dates, anything else as text.
    void writeRow(int sheet, int row, const QVariantList &values, const XlsxCellStyle &style = {});
    // The workbook's bytes; empty with the reason in *error when it could not be written, also
    // when a cell cannot be held (text over 32767 characters, a row or column past a sheet's end).
    QByteArray finish(QString *error = nullptr) const;
    // The sheet names as they will be written.
    QStringList sheetNames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
