/*
 * Lays out a marks table as a landscape A4 PDF, the first row being the header and the others the
 * body. When the columns would get too narrow for one page, they are split into groups that each
 * repeat the leading columns, and every group is drawn as a full table starting on its own page.
 */
#include "views/marks/class_marks_pdf.h"

#include <algorithm>
#include <cmath>

#include "widgets/documents/k_pdf_document.h"

QList<QList<int>> ClassMarksPdf::columnGroups(int columns, double width) {
    QList<QList<int>> groups;
    if (columns <= 0)
        return groups;
    // At least one column beyond the leading ones, however small the width, so perGroup below is
    // never zero and each group moves forward.
    const int perPage = std::max(kLeadingColumns + 1, int(std::floor(width / kMinColumnWidth)));
    QList<int> all;
    for (int c = 0; c < columns; ++c)
        all << c;
    if (columns <= perPage) {
        groups << all;
        return groups;
    }
    const int rest = columns - kLeadingColumns;
    const int perGroup = perPage - kLeadingColumns;
    // Rounds up, then the loop spreads the columns evenly. With 2 leading columns and room for 10,
    // 21 columns leave 19 at up to 8 a page: 26 / 8 gives 3 groups, of 7, 6 and 6.
    const int count = (rest + perGroup - 1) / perGroup;
    int next = kLeadingColumns;
    for (int g = 0; g < count; ++g) {
        QList<int> group = all.mid(0, kLeadingColumns);
        const int size = rest / count + (g < rest % count ? 1 : 0);
        group << all.mid(next, size);
        next += size;
        groups << group;
    }
    return groups;
}

QByteArray ClassMarksPdf::generate(const QList<QStringList> &rows, const QString &title) {
    PdfSetup setup;
    setup.pageSize = QPageSize(QPageSize::A4);
    setup.orientation = QPageLayout::Landscape;
    setup.margins = QMarginsF(20, 20, 20, 20);
    setup.title = title;
    setup.footer.clear();
    setup.fontFamily = QStringLiteral("Helvetica");
    KPdfDocument doc(setup);
    PdfTextStyle titleStyle;
    titleStyle.size = 12;
    titleStyle.bold = true;
    doc.textBox(title, 25, titleStyle);
    doc.space(5); // the table starts 30 points below the top
    PdfTable table;
    table.fontSize = 7;
    table.headerFontSize = 7;
    table.padding = 2;
    table.headerFill = QColor(66, 133, 244);
    table.headerText = Qt::white;
    // Rows at even positions of the input (the second, fourth, ... learner) are shaded.
    table.rowFill = [](int row) { return (row + 1) % 2 == 0 ? QColor(240, 240, 240) : QColor(); };
    table.cellText = [](int, int, const QString &text) {
        return text == QLatin1String("A") ? QColor(150, 150, 150) : QColor(Qt::black);
    };
    // Rows may differ in length; the longest one sets the column count.
    int columns = 0;
    for (const QStringList &r : rows)
        columns = std::max<int>(columns, r.size());
    const QList<QList<int>> groups = columnGroups(columns, doc.contentSize().width());
    if (groups.size() <= 1) {
        // first() must not be called on an empty list, whereas mid(1) just gives an empty one.
        if (!rows.isEmpty())
            table.header = rows.first();
        table.rows = rows.mid(1);
        doc.table(table);
        return doc.finish();
    }
    auto pick = [](const QStringList &row, const QList<int> &group) {
        QStringList out;
        out.reserve(group.size());
        // value() gives an empty string past the end of a short row, so later cells keep their
        // columns.
        for (int c : group)
            out << row.value(c);
        return out;
    };
    // More than one group implies at least one column, hence a first row to take the header from.
    for (int g = 0; g < groups.size(); ++g) {
        if (g > 0)
            doc.newPage();
        table.header = pick(rows.first(), groups[g]);
        // The same table object serves every group, so the previous group's rows must go while
        // fonts, fills and colours stay.
        table.rows.clear();
        table.rows.reserve(rows.size() - 1);
        for (int r = 1; r < rows.size(); ++r)
            table.rows << pick(rows[r], groups[g]);
        doc.table(table);
    }
    return doc.finish();
}
