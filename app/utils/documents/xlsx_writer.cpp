/*
 * Collects sheets, widths and cells in memory, and touches libxlsxwriter only when finish()
 * replays them into a new XlsxFile. Writes are addressed by the index addSheet() returned; those
 * with an unknown sheet or a negative position are dropped silently. Because finish() reads the
 * collected data without changing it, it can be called again, also after more cells were added.
 * Cell errors therefore surface in finish(), not at the write call.
 */
#include "utils/documents/xlsx_writer.h"

#include <QRegularExpression>
#include <cmath>
#include <map>
#include <xlsxwriter.h>

#include "utils/documents/xlsx_file.h"
#include "utils/formatters.h"

namespace xlsx_writer_detail {
// One queued write. `kind` decides which of text, number and date finish() reads; the other two
// hold empty values.
struct Cell {
    int row, column;
    enum Kind { Text, Number, Date } kind;
    QString text;
    double number = 0;
    QDate date;
    XlsxCellStyle style;
};
// Cells stay in the order they were written, not sorted by position, while a repeated width for a
// column replaces the earlier one.
struct Sheet {
    QString name;
    std::map<int, double> widths;
    QList<Cell> cells;
};

// Packs a colour as 0xRRGGBB, the library's form: red 255, green 128, blue 0 gives 0xFF8000. Alpha
// is dropped.
lxw_color_t rgb(const QColor &c) { return lxw_color_t((c.red() << 16) | (c.green() << 8) | c.blue()); }
} // namespace xlsx_writer_detail

struct XlsxWriter::Impl {
    QList<xlsx_writer_detail::Sheet> sheets;
    // Null for an index out of range, which the callers test. The pointer goes into the list, so
    // it must not be kept across an addSheet().
    xlsx_writer_detail::Sheet *sheet(int i) { return i >= 0 && i < sheets.size() ? &sheets[i] : nullptr; }
};

XlsxWriter::XlsxWriter() : d(std::make_unique<Impl>()) {}
XlsxWriter::~XlsxWriter() = default;

int XlsxWriter::addSheet(const QString &name) {
    static const QRegularExpression bad(QStringLiteral("[\\[\\]:*?/\\\\]"));
    QString base = QString(name).replace(bad, QStringLiteral("_")).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Sheet%1").arg(d->sheets.size() + 1);
    // Shortened before the apostrophe checks, since the cut can leave an apostrophe as the new
    // last character.
    base = Formatters::leftWhole(base, 31);
    // A sheet name may neither begin nor end with an apostrophe.
    if (base.startsWith(QLatin1Char('\'')))
        base[0] = QLatin1Char('_');
    if (base.endsWith(QLatin1Char('\'')))
        base[base.size() - 1] = QLatin1Char('_');
    QString unique = base;
    // Tries the plain name, then numbered ones, until no sheet has it. Case is ignored because
    // spreadsheets treat "Marks" and "marks" as the same name: after "Marks", adding "marks" gives
    // "marks (2)".
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const auto &s : d->sheets)
            taken = taken || s.name.compare(unique, Qt::CaseInsensitive) == 0;
        if (!taken)
            break;
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The suffix counts towards the 31 characters: " (2)" takes 4, leaving at most 27 for the
        // base. Cutting `base` afresh each round keeps suffixes from piling up.
        unique = Formatters::leftWhole(base, 31 - suffix.size()) + suffix;
    }
    d->sheets.append({unique, {}, {}});
    // Sheets are only ever appended, so an index stays valid for the writer's lifetime.
    return d->sheets.size() - 1;
}

QStringList XlsxWriter::sheetNames() const {
    QStringList out;
    for (const auto &s : d->sheets)
        out << s.name;
    return out;
}

void XlsxWriter::setColumnWidth(int sheet, int column, double characters) {
    if (auto *s = d->sheet(sheet); s && column >= 0)
        s->widths[column] = characters;
}

void XlsxWriter::writeText(int sheet, int row, int column, const QString &text, const XlsxCellStyle &style) {
    if (auto *s = d->sheet(sheet); s && row >= 0 && column >= 0)
        s->cells.append({row, column, xlsx_writer_detail::Cell::Text, text, 0, {}, style});
}

void XlsxWriter::writeNumber(int sheet, int row, int column, double value, const XlsxCellStyle &style) {
    if (auto *s = d->sheet(sheet); s && row >= 0 && column >= 0)
        s->cells.append({row, column, xlsx_writer_detail::Cell::Number, {}, value, {}, style});
}

void XlsxWriter::writeDate(int sheet, int row, int column, const QDate &date, const XlsxCellStyle &style) {
    // A date is stored in the file as a day number, so without a date format the cell would show
    // that number. The caller's style is copied to add one.
    XlsxCellStyle st = style;
    if (st.numberFormat.isEmpty())
        st.numberFormat = QStringLiteral("yyyy-mm-dd");
    if (auto *s = d->sheet(sheet); s && row >= 0 && column >= 0)
        s->cells.append({row, column, xlsx_writer_detail::Cell::Date, {}, 0, date, st});
}

void XlsxWriter::writeRow(int sheet, int row, const QVariantList &values, const XlsxCellStyle &style) {
    for (int c = 0; c < values.size(); ++c) {
        const QVariant &v = values[c];
        // Goes by the exact stored type, so a number held as a string stays text, and a bool
        // becomes the text "true" or "false". The position in the list is the column, starting at
        // 0.
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            writeNumber(sheet, row, c, v.toDouble(), style);
            break;
        case QMetaType::QDate:
            writeDate(sheet, row, c, v.toDate(), style);
            break;
        default:
            writeText(sheet, row, c, v.toString(), style);
        }
    }
}

QByteArray XlsxWriter::finish(QString *error) const {
    using namespace xlsx_writer_detail;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // Local to this call: on an early return its destructor closes the half-filled workbook and
    // removes the folder.
    XlsxFile file(QStringLiteral("book.xlsx"));
    lxw_workbook *wb = file.workbook();
    if (!wb)
        return fail(file.error());
    // One library format per distinct style, so a thousand cells in the same header style share
    // one. The workbook owns the formats, so these pointers are not freed here and are good only
    // while it is open.
    QList<std::pair<XlsxCellStyle, lxw_format *>> formats;
    auto formatFor = [&](const XlsxCellStyle &st) -> lxw_format * {
        // A default style needs no format: null makes the library use its own default.
        if (st == XlsxCellStyle{})
            return nullptr;
        for (const auto &f : formats)
            if (f.first == st)
                return f.second;
        lxw_format *f = workbook_add_format(wb);
        if (st.bold)
            format_set_bold(f);
        if (st.fill.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(st.fill));
        }
        if (st.fontColor.isValid())
            format_set_font_color(f, rgb(st.fontColor));
        if (!st.numberFormat.isEmpty())
            format_set_num_format(f, st.numberFormat.toUtf8().constData());
        formats.append({st, f});
        return f;
    };
    // Works on a copy, so the stand-by "Sheet1" for an empty writer goes into the file but not
    // into `d`, and sheetNames() still returns an empty list.
    QList<Sheet> sheets = d->sheets;
    if (sheets.isEmpty())
        sheets.append({QStringLiteral("Sheet1"), {}, {}});
    for (const Sheet &s : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.name.toUtf8().constData());
        if (!ws)
            return fail(QStringLiteral("The sheet \"%1\" could not be added.").arg(s.name));
        for (const auto &[col, width] : s.widths)
            worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), width, nullptr);
        for (const Cell &c : s.cells) {
            lxw_format *f = formatFor(c.style);
            const auto row = lxw_row_t(c.row);
            const auto col = lxw_col_t(c.column);
            lxw_error written = LXW_NO_ERROR;
            switch (c.kind) {
            case Cell::Text:
                written = worksheet_write_string(ws, row, col, c.text.toUtf8().constData(), f);
                break;
            case Cell::Number:
                // A cell cannot hold NaN or infinity as a number. A blank keeps the style's fill;
                // with no style the library writes nothing and reports no error.
                if (std::isfinite(c.number))
                    written = worksheet_write_number(ws, row, col, c.number, f);
                else
                    written = worksheet_write_blank(ws, row, col, f);
                break;
            case Cell::Date:
                // An invalid date has no year, month or day to pass on, so it becomes a blank like
                // a non-finite number. Valid ones are written as midnight.
                if (c.date.isValid()) {
                    lxw_datetime dt{c.date.year(), c.date.month(), c.date.day(), 0, 0, 0};
                    written = worksheet_write_datetime(ws, row, col, &dt, f);
                } else {
                    written = worksheet_write_blank(ws, row, col, f);
                }
                break;
            }
            // A cell the library refuses (text longer than a cell holds, a row or column past the
            // sheet's end) would be missing from the file without a word: the workbook fails instead.
            if (written != LXW_NO_ERROR)
                return fail(XlsxFile::cellRefused(s.name, c.row, c.column, written));
        }
    }
    // Closing is what writes the file, so this step can still fail after each cell was accepted;
    // it then sets *error itself.
    return file.finish(error);
}
