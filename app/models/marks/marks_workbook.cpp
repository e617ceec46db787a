/*
 * Turns one subject's mark list into three sheets and returns the finished bytes. The generate
 * function works out the sections and learner results once, and each sheet writer draws on those
 * same lists, so the sheets agree with one another. Every writer keeps one grid, counted from
 * zero: title in row 0, section headings in row 1 where the sheet has them, column headings in row
 * 2, learner n in row n + 2. Headings and learner cells are placed by separate running column
 * counters, which must advance alike. The sheets share the cached formats and one refusal text,
 * which is checked after the file is finished.
 */
#include "models/marks/marks_workbook.h"

#include <cmath>
#include <map>
#include <tuple>
#include <xlsxwriter.h>

#include "models/marks/marks_export.h"
#include "utils/documents/xlsx_file.h"
#include "utils/type_util.h"

namespace marks_workbook_detail {
constexpr lxw_color_t kHeaderBlue = 0x3279B6;
constexpr lxw_color_t kSectionBlue = 0x4A90D9;
constexpr lxw_color_t kTotalGreen = 0x1B5E20;
constexpr lxw_color_t kOddRow = 0xF0F0F0;
constexpr lxw_color_t kBorder = 0xD0D0D0;
constexpr lxw_color_t kGrey = 0x999999;
constexpr lxw_color_t kSectionFill = 0xE8F0FE;
constexpr lxw_color_t kGrandFill = 0xC8E6C9;
// Lies outside the 24-bit RGB range, so it cannot clash with a real colour, white included;
// Book::cell leaves the fill unset for it.
constexpr lxw_color_t kNone = 0xFFFFFFFF;

// Hands out the formats of one workbook. The library's workbook owns and frees them, so the
// pointers kept here must not be used after it is closed, nor with another workbook.
class Book {
public:
    explicit Book(lxw_workbook *wb) : m_wb(wb) {
        m_title = workbook_add_format(wb);
        format_set_bold(m_title);
        format_set_font_size(m_title, 14);
        m_header = heading(kHeaderBlue, false);
        m_vertical = heading(kHeaderBlue, true);
        m_section = heading(kSectionBlue, false);
        m_total = heading(kTotalGreen, false);
    }
    lxw_format *title() const { return m_title; }
    lxw_format *header() const { return m_header; }
    lxw_format *vertical() const { return m_vertical; }
    lxw_format *section() const { return m_section; }
    lxw_format *total() const { return m_total; }
    // A learner cell: thin grey borders, optionally bold, filled, grey text.
    lxw_format *cell(bool bold, lxw_color_t fill, bool grey) {
        // Formats are reused by bold, fill and grey, because asking the library for a new one per
        // row would make the workbook's format list grow with the class. The three sheets together
        // need only eight, however many learners there are. Anything new that changes the look
        // must join this key, or cells would get the format of an earlier request.
        const auto key = std::make_tuple(bold, fill, grey);
        auto it = m_cells.find(key);
        if (it != m_cells.end())
            return it->second;
        lxw_format *f = workbook_add_format(m_wb);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, kBorder);
        if (bold)
            format_set_bold(f);
        if (fill != kNone) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, fill);
        }
        if (grey)
            format_set_font_color(f, kGrey);
        m_cells.emplace(key, f);
        return f;
    }

private:
    lxw_format *heading(lxw_color_t fill, bool rotated) {
        lxw_format *f = workbook_add_format(m_wb);
        format_set_bold(f);
        format_set_font_size(f, 9);
        format_set_font_color(f, LXW_COLOR_WHITE);
        format_set_align(f, LXW_ALIGN_CENTER);
        // The library keeps horizontal and vertical alignment apart, so this call adds to the
        // centring above and does not replace it.
        format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, LXW_COLOR_WHITE);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, fill);
        if (rotated)
            format_set_rotation(f, 90);
        return f;
    }
    lxw_workbook *m_wb;
    lxw_format *m_title, *m_header, *m_vertical, *m_section, *m_total;
    std::map<std::tuple<bool, lxw_color_t, bool>, lxw_format *> m_cells;
};

// One sheet being written, with the first cell it could not hold: a cell the library refuses
// (text longer than a cell holds, a row or column past the sheet's end) would otherwise be
// missing from the file without a word.
struct Ws {
    lxw_worksheet *ws = nullptr;
    QString name;
    // Points at the one text shared by the three sheets and is followed without a null check, so
    // it must be set before the first write.
    QString *refused = nullptr; // the first refusal of the workbook; empty while none
    void record(int row, int col, lxw_error why) {
        if (why != LXW_NO_ERROR && refused->isEmpty())
            *refused = XlsxFile::cellRefused(name, row, col, why);
    }
};

void text(Ws &ws, int row, int col, const QString &s, lxw_format *f) {
    // The temporary UTF-8 bytes live until the end of this statement, long enough because the
    // library copies the text. An empty text still gives a formatted blank cell, so borders and
    // shading stay unbroken.
    ws.record(row, col, worksheet_write_string(ws.ws, lxw_row_t(row), lxw_col_t(col), s.toUtf8().constData(), f));
}
void number(Ws &ws, int row, int col, double v, lxw_format *f) {
    // A spreadsheet number cell cannot hold NaN or infinity, so such a value is shown as a dash.
    if (std::isfinite(v))
        ws.record(row, col, worksheet_write_number(ws.ws, lxw_row_t(row), lxw_col_t(col), v, f));
    else
        ws.record(row, col, worksheet_write_string(ws.ws, lxw_row_t(row), lxw_col_t(col), "-", f));
}
// The value as its one-decimal text reads back. Away from a tie (x.x5) that is the nearest tenth,
// worked out directly; ties and extremes take the text's own rounding.
double oneDecimal(double v) {
    // For example 66.66 gives 666.6 tenths, whose fraction is well away from 0.5, so it rounds to
    // 667 and returns 66.7. Near a tie the product can mislead: 0.15 is stored slightly below its
    // written value, yet times ten it gives exactly 1.5, so the text conversion decides from the
    // stored value. Values under 0.1, negatives, huge values and NaN fail the range test and go
    // through text as well.
    const double tenths = v * 10;
    if (tenths >= 1 && tenths < 1e9) {
        const double fraction = tenths - std::floor(tenths);
        if (std::abs(fraction - 0.5) > 1e-6)
            return double(std::llround(tenths)) / 10.0;
    }
    return QString::number(v, 'f', 1).toDouble();
}

// A percentage (rounded to one decimal) or "-".
void percent(Ws &ws, int row, int col, const std::optional<double> &v, lxw_format *present, lxw_format *missing) {
    if (v)
        number(ws, row, col, oneDecimal(*v), present);
    else
        text(ws, row, col, QStringLiteral("-"), missing);
}
void level(Ws &ws, int row, int col, const std::optional<int> &v, lxw_format *present, lxw_format *missing) {
    if (v)
        number(ws, row, col, *v, present);
    else
        text(ws, row, col, QStringLiteral("-"), missing);
}

// The title, the "No" and "Learner Name" headings and every learner's number and name.
void frame(Book &book, Ws &ws, const QString &title, const QList<ExcelLearnerResult> &learners, double otherWidth,
           int lastColumn) {
    text(ws, 0, 0, title, book.title());
    text(ws, 2, 0, QStringLiteral("No"), book.header());
    text(ws, 2, 1, QStringLiteral("Learner Name"), book.header());
    // Counts from 1 so that n is both the printed number and the row offset: learner 1 lands in
    // row 3, shaded. The sheet writers repeat the same n + 2 and odd-row test for their own cells,
    // so a change here must be made there too.
    for (int n = 1; n <= learners.size(); ++n) {
        lxw_format *f = book.cell(false, n % 2 == 1 ? kOddRow : kNone, false);
        number(ws, n + 2, 0, n, f);
        text(ws, n + 2, 1, learners[n - 1].name, f);
    }
    worksheet_set_column(ws.ws, 0, 0, 5, nullptr);
    worksheet_set_column(ws.ws, 1, 1, 25, nullptr);
    if (lastColumn >= 2)
        worksheet_set_column(ws.ws, 2, lxw_col_t(lastColumn), otherWidth, nullptr);
}

// A section without sub-task columns on "SUBTASKS": exactly one column and it has no activity name.
bool unnamedSingle(const Json &columns, const ExcelSection &s) {
    if (s.columns.size() != 1)
        return false;
    // Only null counts as unnamed; an empty text is a name and keeps its own column.
    const Json &name = TypeUtil::field(columns[size_t(s.columns.first())], "activityName");
    return name.is_null();
}

void mergeHeading(Book &book, Ws &ws, int first, int last, const QString &description) {
    // The library refuses to merge a single cell, so a heading one column wide is written as an
    // ordinary cell.
    if (last > first)
        ws.record(1, first,
                 worksheet_merge_range(ws.ws, 1, lxw_col_t(first), 1, lxw_col_t(last), description.toUtf8().constData(), book.section()));
    else
        text(ws, 1, first, description, book.section());
}

void termTotals(Book &book, lxw_workbook *wb, QString *refused, const QString &title, const QList<ExcelSection> &sections,
                const QList<ExcelLearnerResult> &learners) {
    Ws ws{workbook_add_worksheet(wb, "TERM TOTALS"), QStringLiteral("TERM TOTALS"), refused};
    // Columns 0 and 1 belong to the frame. With two sections the pairs take columns 2 to 5, the
    // total column 6 and its level column 7; col stays on the total, which is why the frame
    // receives col + 1 as the last column.
    int col = 2;
    for (const ExcelSection &s : sections) {
        text(ws, 2, col++, s.description + QStringLiteral(" %"), book.vertical());
        text(ws, 2, col++, s.description + QStringLiteral(" Level"), book.vertical());
    }
    text(ws, 2, col, QStringLiteral("TOTAL %"), book.total());
    text(ws, 2, col + 1, QStringLiteral("LEVEL"), book.total());
    // The rotated headings need a tall row; without sections only the two unrotated total headings
    // are there and the default height does.
    if (!sections.isEmpty())
        worksheet_set_row(ws.ws, 2, 120, nullptr);
    frame(book, ws, title, learners, 8, col + 1);
    for (int n = 1; n <= learners.size(); ++n) {
        const ExcelLearnerResult &l = learners[n - 1];
        lxw_format *f = book.cell(false, n % 2 == 1 ? kOddRow : kNone, false);
        int c = 2;
        for (const ExcelSectionResult &sr : l.sections) {
            percent(ws, n + 2, c++, sr.percentage, f, f);
            level(ws, n + 2, c++, sr.level, f, f);
        }
        percent(ws, n + 2, c++, l.grandTotal, f, f);
        // The level is shown only beside a total, so a learner without one gets a dash in both
        // cells.
        level(ws, n + 2, c, l.grandTotal ? l.grandLevel : std::nullopt, f, f);
    }
}

void subtasks(Book &book, lxw_workbook *wb, QString *refused, const QString &title, const Json &columns, const QList<ExcelSection> &sections,
              const QList<ExcelLearnerResult> &learners) {
    Ws ws{workbook_add_worksheet(wb, "SUBTASKS"), QStringLiteral("SUBTASKS"), refused};
    int col = 2;
    bool anySubtask = false;
    for (const ExcelSection &s : sections) {
        const int first = col;
        // A lone unnamed mark would only repeat the section total, so it gets no column of its
        // own. Such a section takes two columns, while one with two unnamed marks takes four:
        // "Mark %" twice, then total and level. The learner loop makes the same test, and both
        // must change together or the cells slip away from their headings.
        if (!unnamedSingle(columns, s)) {
            for (int pos : s.columns) {
                const Json &name = TypeUtil::field(columns[size_t(pos)], "activityName");
                text(ws, 2, col++, (name.is_null() ? QStringLiteral("Mark") : MarksExport::text(name)) + QStringLiteral(" %"),
                     book.header());
                anySubtask = true;
            }
        }
        text(ws, 2, col++, QStringLiteral("Total %"), book.section());
        text(ws, 2, col++, QStringLiteral("Level"), book.section());
        mergeHeading(book, ws, first, col - 1, s.description);
    }
    text(ws, 2, col, QStringLiteral("TOTAL %"), book.total());
    text(ws, 2, col + 1, QStringLiteral("LEVEL"), book.total());
    if (anySubtask)
        worksheet_set_row(ws.ws, 2, 80, nullptr);
    frame(book, ws, title, learners, 10, col + 1);
    for (int n = 1; n <= learners.size(); ++n) {
        const ExcelLearnerResult &l = learners[n - 1];
        const lxw_color_t fill = n % 2 == 1 ? kOddRow : kNone;
        lxw_format *plain = book.cell(false, fill, false);
        lxw_format *bold = book.cell(true, fill, false);
        lxw_format *grey = book.cell(false, fill, true);
        int c = 2;
        for (int si = 0; si < sections.size(); ++si) {
            // Results are matched to sections by position, so each learner needs one result per
            // section in the same order, and its sub-tasks must follow the section's column order.
            const ExcelSectionResult &sr = l.sections[si];
            if (!unnamedSingle(columns, sections[si])) {
                for (const ExcelSubtask &st : sr.subtasks) {
                    if (st.isAbsent)
                        text(ws, n + 2, c++, QStringLiteral("A"), grey);
                    else
                        percent(ws, n + 2, c++, st.percentage, plain, plain);
                }
            }
            // A missing figure takes the plain format, so only real totals stand out in bold.
            percent(ws, n + 2, c++, sr.percentage, bold, plain);
            level(ws, n + 2, c++, sr.level, bold, plain);
        }
        percent(ws, n + 2, c++, l.grandTotal, bold, plain);
        level(ws, n + 2, c, l.grandTotal ? l.grandLevel : std::nullopt, bold, plain);
    }
}

void breakdown(Book &book, lxw_workbook *wb, QString *refused, const QString &title, const Json &columns, const QList<ExcelSection> &sections,
               const QList<ExcelLearnerResult> &learners) {
    Ws ws{workbook_add_worksheet(wb, "BREAKDOWN"), QStringLiteral("BREAKDOWN"), refused};
    int col = 2;
    for (const ExcelSection &s : sections) {
        const int first = col;
        // Each marked item takes two columns, raw mark and percentage, and a lone unnamed item is
        // kept here, unlike on "SUBTASKS". An unnamed item borrows the section's description:
        // "Test" with a maximum of 50 gives "Test /50" and "Test %".
        for (int pos : s.columns) {
            const Json &c = columns[size_t(pos)];
            const Json &activity = TypeUtil::field(c, "activityName");
            const QString name = activity.is_null() ? s.description : MarksExport::text(activity);
            text(ws, 2, col++, name + QStringLiteral(" /") + MarksExport::text(TypeUtil::field(c, "maxMark")), book.header());
            text(ws, 2, col++, name + QStringLiteral(" %"), book.header());
        }
        text(ws, 2, col++, s.description + QStringLiteral(" Total %"), book.section());
        text(ws, 2, col++, s.description + QStringLiteral(" Level"), book.section());
        mergeHeading(book, ws, first, col - 1, s.description);
    }
    text(ws, 2, col, QStringLiteral("TOTAL %"), book.total());
    text(ws, 2, col + 1, QStringLiteral("LEVEL"), book.total());
    worksheet_set_row(ws.ws, 2, 80, nullptr);
    frame(book, ws, title, learners, 10, col + 1);
    for (int n = 1; n <= learners.size(); ++n) {
        const ExcelLearnerResult &l = learners[n - 1];
        const lxw_color_t fill = n % 2 == 1 ? kOddRow : kNone;
        lxw_format *plain = book.cell(false, fill, false);
        lxw_format *grey = book.cell(false, fill, true);
        // The total cells keep their own tint on shaded and unshaded rows alike; a missing total
        // falls back to the plain row format and loses the tint.
        lxw_format *sectionBold = book.cell(true, kSectionFill, false);
        lxw_format *grandBold = book.cell(true, kGrandFill, false);
        int c = 2;
        for (const ExcelSectionResult &sr : l.sections) {
            for (const ExcelSubtask &st : sr.subtasks) {
                // An absence must fill both of the item's columns, or the learner's later figures
                // would move one column to the left.
                if (st.isAbsent) {
                    text(ws, n + 2, c++, QStringLiteral("A"), grey);
                    text(ws, n + 2, c++, QStringLiteral("A"), grey);
                    continue;
                }
                // The raw mark and the percentage are tested separately, so one can show a figure
                // while the other shows a dash.
                if (st.rawNumber)
                    number(ws, n + 2, c++, *st.rawNumber, plain);
                else
                    text(ws, n + 2, c++, QStringLiteral("-"), plain);
                percent(ws, n + 2, c++, st.percentage, plain, plain);
            }
            percent(ws, n + 2, c++, sr.percentage, sectionBold, plain);
            level(ws, n + 2, c++, sr.level, sectionBold, plain);
        }
        percent(ws, n + 2, c++, l.grandTotal, grandBold, plain);
        level(ws, n + 2, c, l.grandTotal ? l.grandLevel : std::nullopt, grandBold, plain);
    }
}
} // namespace marks_workbook_detail

QByteArray MarksWorkbook::generate(const QString &className, const Json &columns, const Json &rows,
                                   const QStringList &selectedTerms, const QString &subjectName, QString *error) {
    using namespace marks_workbook_detail;
    // Every failure leaves through here with an empty array, which is how the caller recognises
    // it; the reason is dropped when no error pointer was given.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (!columns.is_array() || !rows.is_array())
        return fail(QStringLiteral("The mark list is not readable."));
    // The results are built from this very section list, which gives the sheet writers the
    // matching order they index by.
    const QList<ExcelSection> sections = MarksExport::sections(columns, selectedTerms);
    const QList<ExcelLearnerResult> learners = MarksExport::learnerResults(columns, rows, sections);

    XlsxFile file(QStringLiteral("marks.xlsx"));
    lxw_workbook *wb = file.workbook();
    if (!wb)
        return fail(file.error());
    Book book(wb);
    const QString base = className + QStringLiteral(" - ") + subjectName;
    // Stays empty while every recorded write succeeds. It is declared out here so that it outlives
    // the sheet writers, and the first refusal on any sheet is the one reported.
    QString refused;
    termTotals(book, wb, &refused, base, sections, learners);
    subtasks(book, wb, &refused, base + QStringLiteral(" - Subtasks"), columns, sections, learners);
    breakdown(book, wb, &refused, base + QStringLiteral(" - Full Breakdown"), columns, sections, learners);
    QString why;
    const QByteArray bytes = file.finish(&why);
    // Looked at before the finishing error because it names the exact cell. The bytes are
    // discarded even when the file itself was finished, so a workbook with a refused cell is not
    // handed out as complete.
    if (!refused.isEmpty())
        return fail(refused);
    if (bytes.isEmpty())
        return fail(why);
    return bytes;
}
