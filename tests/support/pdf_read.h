#pragma once
// Reading back a PDF the code under test wrote, with Qt PDF: its pages, their text and the first
// page as drawn.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QString>

namespace testutil {
namespace pdf_read_detail {
// Loads the bytes into `doc`; the buffer must outlive every read of the document.
inline void load(QPdfDocument &doc, QBuffer &buffer, const QByteArray &bytes) {
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.load(&buffer);
}
} // namespace pdf_read_detail

// How many pages the PDF has; -1 when Qt PDF cannot read it.
inline int pdfPages(const QByteArray &bytes) {
    QBuffer buffer;
    QPdfDocument doc;
    pdf_read_detail::load(doc, buffer, bytes);
    return doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : -1;
}

// The text Qt PDF reads off a page (empty for a page the PDF has not got).
inline QString pdfPageText(const QByteArray &bytes, int page) {
    QBuffer buffer;
    QPdfDocument doc;
    pdf_read_detail::load(doc, buffer, bytes);
    return page < 0 || page >= doc.pageCount() ? QString() : doc.getAllText(page).text();
}

// A page's text without white space: the text read back may break a drawn line into several.
inline QString pdfText(const QByteArray &bytes, int page) {
    return pdfPageText(bytes, page).remove(QRegularExpression(QStringLiteral("\\s")));
}

// The first page as Qt PDF draws it, 1 pixel per point, annotations (a form's appearances)
// included, on white; a null image when there is no page.
inline QImage pdfFirstPage(const QByteArray &bytes) {
    QBuffer buffer;
    QPdfDocument doc;
    pdf_read_detail::load(doc, buffer, bytes);
    if (doc.pageCount() < 1)
        return QImage();
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage page = doc.render(0, doc.pagePointSize(0).toSize(), options);
    QImage onWhite(page.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, page);
    return onWhite;
}
} // namespace testutil
