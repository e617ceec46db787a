#pragma once
// A PDF document written in a few calls (reports, statements, certificates): headings,
// paragraphs, fixed boxes, images and tables that break across pages with their header row
// repeated, and a page header and footer with page numbers. Sizes are in points.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QStringList>
#include <functional>
#include <memory>

class QTextDocument;

struct PdfTextStyle {
    double size = 11;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
};

struct PdfTable {
    QStringList header;             // repeated at the top of every page the table reaches
    QList<QStringList> rows;
    QList<double> columnWeights;    // share of the width per column; equal when empty
    double fontSize = 9;
    double headerFontSize = 0;      // 0: fontSize
    double padding = 2;             // inside every cell, each side
    QColor headerFill = QColor(66, 133, 244);
    QColor headerText = Qt::white;
    QColor gridColor = QColor(0x9E, 0x9E, 0x9E);
    std::function<QColor(int row)> rowFill;                                  // body row fill; none by default
    std::function<QColor(int row, int column, const QString &text)> cellText; // body text colour; black by default
};

struct PdfSetup {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{36, 36, 36, 36};
    QString title;                                             // document title (metadata)
    QString header;                                            // a line at the top of every page; none when empty
    QString footer = QStringLiteral("Page {page} of {pages}"); // none when empty
    double headerFooterSize = 8;
    QString fontFamily;                                        // every text's family; empty: the app's text font
};

class KPdfDocument {
public:
    using Setup = PdfSetup;
    explicit KPdfDocument(Setup setup = {});
    ~KPdfDocument();
    KPdfDocument(const KPdfDocument &) = delete;
    KPdfDocument &operator=(const KPdfDocument &) = delete;

    void heading(const QString &text, int level = 1); // 18, 14 or 12 points, bold
    void paragraph(const QString &text, const PdfTextStyle &style = {});
    // A box of fixed height holding one line of text (a title bar).
    void textBox(const QString &text, double height, const PdfTextStyle &style = {});
    void table(const PdfTable &table);
    // widthPoints 0: the image's own size, held to the page.
    void image(const QImage &image, double widthPoints = 0, Qt::Alignment align = Qt::AlignLeft);
    void space(double points);
    void newPage();

    int pageCount() const;
    QSizeF contentSize() const; // the printable area in points, header and footer lines excluded
    // The finished document's bytes. The document takes no more content afterwards.
    QByteArray finish();

    // A rich-text document laid out on the setup's pages (a certificate kept as HTML); the
    // document is drawn as it stands, so it must not load anything itself.
    static QByteArray fromTextDocument(QTextDocument &document, const Setup &setup = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
