#include "views/marks/class_marks_pdf.h"

#include "widgets/documents/k_pdf_document.h"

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
    if (!rows.isEmpty())
        table.header = rows.first();
    table.rows = rows.mid(1);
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
    doc.table(table);
    return doc.finish();
}
