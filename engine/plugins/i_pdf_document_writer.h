#pragma once
// PDF document writer: opens a PDF from bytes, walks its form fields in document order, reads and
// fills text boxes, sets a field's font, draws images on pages and saves the result to bytes.
// Positions are in PDF points measured from the page's top-left corner, y growing downwards.
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

struct PdfFormField {
    enum class Kind { TextBox, Signature, Other };
    Kind kind = Kind::Other;
    QString name;  // the fully qualified field name
    int page = -1; // page of the field's first widget, from 0; -1 when it has none
    QRectF bounds; // that widget's rectangle on its page
};

enum class PdfStandardFont { TimesRoman, Helvetica, Courier };

class IPdfDocument {
public:
    virtual ~IPdfDocument() = default;
    // The form's fields in document order; the index of a field is its place in this list.
    virtual QList<PdfFormField> fields() const = 0;
    // The text of a text box (empty when it has none or the field is no text box).
    virtual QString text(int field) const = 0;
    // Each answers false when the field or page does not exist or the change could not be made.
    virtual bool setText(int field, const QString &text) = 0;
    virtual bool setFont(int field, PdfStandardFont font, double size) = 0;
    // Draws an encoded image (PNG, JPEG) stretched into the rectangle; its transparency is kept.
    virtual bool drawImage(int page, const QByteArray &image, const QRectF &rect) = 0;
    // The document with every change, as bytes; none when it cannot be written.
    virtual std::optional<QByteArray> save() = 0;
    // The same with the form's fields drawn into the pages and no longer fillable, for viewers
    // that do not draw form fields (Qt PDF shows no field values).
    virtual std::optional<QByteArray> saveFlattened() = 0;
};

class IPdfDocumentWriter {
public:
    static constexpr const char *kPluginName = "PdfDocumentWriter";
    virtual ~IPdfDocumentWriter() = default;
    // The document, or null when the bytes are no readable PDF (the reason in *error).
    virtual std::unique_ptr<IPdfDocument> open(const QByteArray &pdf, QString *error = nullptr) = 0;
};
