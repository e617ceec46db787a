#include "linux_pdf_document_writer.h"
#include "pdf_text_appearance.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <exception>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace linux_pdf_document_writer_detail {

struct FontInfo {
    const char *resourceName;
    const char *baseFont;
};

FontInfo fontInfo(PdfStandardFont f) {
    switch (f) {
    case PdfStandardFont::TimesRoman:
        return {"/TiRo", "/Times-Roman"};
    case PdfStandardFont::Courier:
        return {"/Cour", "/Courier"};
    case PdfStandardFont::Helvetica:
        break;
    }
    return {"/Helv", "/Helvetica"};
}

std::string utf8(const QString &s) { return s.toStdString(); }

class QpdfDocument : public IPdfDocument {
public:
    // Reads the document; throws when the bytes are no readable PDF.
    void load(QByteArray bytes) {
        m_redraw.clear();
        m_helpers.clear();
        m_fields.clear();
        m_pages.clear();
        m_acro.reset();
        m_pdf = std::make_unique<QPDF>();
        m_bytes = std::move(bytes);
        m_pdf->setSuppressWarnings(true);
        m_pdf->processMemoryFile("form.pdf", m_bytes.constData(), size_t(m_bytes.size()));
        m_acro = std::make_unique<QPDFAcroFormDocumentHelper>(*m_pdf);
        QPDFPageDocumentHelper pages(*m_pdf);
        m_pages = pages.getAllPages();
        std::map<QPDFObjGen, int> pageOfAnnotation;
        for (size_t i = 0; i < m_pages.size(); ++i)
            for (QPDFAnnotationObjectHelper &a : m_acro->getWidgetAnnotationsForPage(m_pages[i]))
                pageOfAnnotation.emplace(a.getObjectHandle().getObjGen(), int(i));
        for (QPDFFormFieldObjectHelper &f : m_acro->getFormFields()) {
            PdfFormField field;
            const std::string type = f.getFieldType();
            field.kind = type == "/Tx"    ? PdfFormField::Kind::TextBox
                         : type == "/Sig" ? PdfFormField::Kind::Signature
                                          : PdfFormField::Kind::Other;
            field.name = QString::fromStdString(f.getFullyQualifiedName());
            const std::vector<QPDFAnnotationObjectHelper> widgets = m_acro->getAnnotationsForField(f);
            if (!widgets.empty()) {
                QPDFAnnotationObjectHelper w = widgets.front();
                const auto found = pageOfAnnotation.find(w.getObjectHandle().getObjGen());
                if (found != pageOfAnnotation.end()) {
                    field.page = found->second;
                    const QPDFObjectHandle::Rectangle r = w.getRect();
                    field.bounds = QRectF(shownPoint(field.page, r.llx, r.lly), shownPoint(field.page, r.urx, r.ury)).normalized();
                }
            }
            m_fields << field;
            m_helpers.push_back(f);
        }
    }

    QList<PdfFormField> fields() const override { return m_fields; }

    QString text(int field) const override {
        if (!isText(field))
            return QString();
        QPDFFormFieldObjectHelper f = m_helpers[size_t(field)];
        return QString::fromStdString(f.getValueAsString());
    }

    bool setText(int field, const QString &value) override {
        if (!isText(field))
            return false;
        try {
            // The field gets its appearance here, so viewers are not asked to build one.
            m_helpers[size_t(field)].setV(utf8(value), false);
            m_redraw.insert(field);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    bool setFont(int field, PdfStandardFont font, double size) override {
        if (field < 0 || field >= m_fields.size() || size <= 0)
            return false;
        try {
            const FontInfo info = fontInfo(font);
            QPDFObjectHandle acroForm = m_pdf->getRoot().getKey("/AcroForm");
            if (!acroForm.isDictionary())
                return false;
            QPDFObjectHandle dr = acroForm.getKey("/DR");
            if (!dr.isDictionary())
                dr = acroForm.replaceKeyAndGetNew("/DR", QPDFObjectHandle::newDictionary());
            QPDFObjectHandle fonts = dr.getKey("/Font");
            if (!fonts.isDictionary())
                fonts = dr.replaceKeyAndGetNew("/Font", QPDFObjectHandle::newDictionary());
            if (!fonts.hasKey(info.resourceName)) {
                QPDFObjectHandle f = QPDFObjectHandle::newDictionary();
                f.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
                f.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
                f.replaceKey("/BaseFont", QPDFObjectHandle::newName(info.baseFont));
                f.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
                fonts.replaceKey(info.resourceName, m_pdf->makeIndirectObject(f));
            }
            const std::string da = std::string(info.resourceName) + " " + QString::number(size).toStdString() + " Tf 0 g";
            const QPDFObjectHandle daValue = QPDFObjectHandle::newString(da);
            m_helpers[size_t(field)].getObjectHandle().replaceKey("/DA", daValue);
            for (QPDFAnnotationObjectHelper &w : m_acro->getAnnotationsForField(m_helpers[size_t(field)]))
                if (w.getObjectHandle().hasKey("/DA"))
                    w.getObjectHandle().replaceKey("/DA", daValue);
            if (m_fields[field].kind == PdfFormField::Kind::TextBox)
                m_redraw.insert(field);
            else
                for (QPDFAnnotationObjectHelper &w : m_acro->getAnnotationsForField(m_helpers[size_t(field)]))
                    m_helpers[size_t(field)].generateAppearance(w); // choice lists: qpdf's own drawing
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    bool drawImage(int page, const QByteArray &encoded, const QRectF &rect) override {
        if (page < 0 || size_t(page) >= m_pages.size() || rect.isEmpty())
            return false;
        const QImage decoded = decodedFor(encoded, rect.size());
        if (decoded.isNull())
            return false;
        try {
            const QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
            const bool grey = image.allGray();
            const bool alpha = image.hasAlphaChannel();
            std::string pixels, mask;
            pixels.reserve(size_t(image.width()) * size_t(image.height()) * (grey ? 1 : 3));
            for (int y = 0; y < image.height(); ++y) {
                const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = row[x];
                    if (grey) {
                        pixels.push_back(char(qRed(p)));
                    } else {
                        pixels.push_back(char(qRed(p)));
                        pixels.push_back(char(qGreen(p)));
                        pixels.push_back(char(qBlue(p)));
                    }
                    if (alpha)
                        mask.push_back(char(qAlpha(p)));
                }
            }
            QPDFObjectHandle xobject = imageStream(pixels, image.size(), grey ? "/DeviceGray" : "/DeviceRGB");
            if (alpha)
                xobject.getDict().replaceKey("/SMask", imageStream(mask, image.size(), "/DeviceGray"));

            QPDFPageObjectHelper p = m_pages[size_t(page)];
            QPDFObjectHandle resources = p.getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                p.getObjectHandle().replaceKey("/Resources", resources);
            }
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            if (!xobjects.isDictionary())
                xobjects = resources.replaceKeyAndGetNew("/XObject", QPDFObjectHandle::newDictionary());
            int suffix = 1;
            const std::string name = resources.getUniqueResourceName("/Img", suffix);
            xobjects.replaceKey(name, xobject);

            // The image's unit square onto the rectangle as the page is shown: on a page turned for
            // showing (/Rotate) it is turned back, so it shows upright where it was asked for.
            const QPointF origin = userPoint(page, rect.bottomLeft());
            const QPointF across = userPoint(page, rect.bottomRight()) - origin;
            const QPointF up = userPoint(page, rect.topLeft()) - origin;
            const QString ops = QStringLiteral("Q\nq %1 %2 %3 %4 %5 %6 cm %7 Do Q\n")
                                    .arg(across.x(), 0, 'f', 3)
                                    .arg(across.y(), 0, 'f', 3)
                                    .arg(up.x(), 0, 'f', 3)
                                    .arg(up.y(), 0, 'f', 3)
                                    .arg(origin.x(), 0, 'f', 3)
                                    .arg(origin.y(), 0, 'f', 3)
                                    .arg(QString::fromStdString(name));
            // The page's own drawing is wrapped in q/Q so a state it leaves behind cannot move the image.
            p.addPageContents(m_pdf->newStream(std::string("q\n")), true);
            p.addPageContents(m_pdf->newStream(ops.toStdString()), false);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    std::optional<QByteArray> save() override {
        try {
            // Each changed text box is drawn once here, however often its text and font were set.
            for (int field : m_redraw)
                regenerate(field);
            m_redraw.clear();
            ensureAppearances(*m_pdf, *m_acro);
            // Appearances qpdf generates are filters applied while writing, once: the document is
            // read back from what was written, so a later change or save starts from a plain state.
            QByteArray out = written(*m_pdf);
            load(out);
            return out;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

    std::optional<QByteArray> saveFlattened() override {
        const std::optional<QByteArray> saved = save();
        if (!saved)
            return std::nullopt;
        try {
            // A copy, so this document keeps its fields.
            const QByteArray bytes = *saved;
            QPDF copy;
            copy.setSuppressWarnings(true);
            copy.processMemoryFile("form.pdf", bytes.constData(), size_t(bytes.size()));
            QPDFAcroFormDocumentHelper acro(copy);
            ensureAppearances(copy, acro);
            QPDFPageDocumentHelper(copy).flattenAnnotations();
            return written(copy);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

private:
    static QByteArray written(QPDF &pdf) {
        QPDFWriter w(pdf);
        w.setOutputMemory();
        w.write();
        const std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(b->getBuffer()), qsizetype(b->getSize()));
    }

    bool isText(int field) const { return field >= 0 && field < m_fields.size() && m_fields[field].kind == PdfFormField::Kind::TextBox; }

    // The image at no more pixels than the rectangle shows at 300 per inch: a photo of many
    // megapixels is otherwise copied pixel by pixel into the page (hundreds of megabytes, the
    // window frozen while it is packed) for a box a few centimetres wide. It is stretched into the
    // rectangle anyway, so each side is reduced on its own.
    static QImage decodedFor(const QByteArray &encoded, const QSizeF &points) {
        const QSize most(std::max(1, int(std::ceil(points.width() * 300 / 72))),
                         std::max(1, int(std::ceil(points.height() * 300 / 72))));
        QBuffer buffer;
        buffer.setData(encoded);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize full = reader.size();
        // Read smaller where the format can (a JPEG decodes straight to the smaller size).
        if (full.isValid() && (full.width() > most.width() || full.height() > most.height()))
            reader.setScaledSize(full.boundedTo(most));
        QImage image = reader.read();
        if (image.isNull())
            return image;
        if (image.width() > most.width() || image.height() > most.height())
            image = image.scaled(image.size().boundedTo(most), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }

    QPDFObjectHandle::Rectangle mediaBox(int page) {
        QPDFObjectHandle box = m_pages[size_t(page)].getMediaBox();
        return box.isRectangle() ? box.getArrayAsRectangle() : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    }

    // How far the page is turned clockwise for showing: 0, 90, 180 or 270.
    int rotation(int page) {
        QPDFObjectHandle r = m_pages[size_t(page)].getAttribute("/Rotate", false);
        if (!r.isNumber())
            return 0;
        const long quarter = std::lround(r.getNumericValue() / 90.0);
        return int(((quarter % 4) + 4) % 4) * 90;
    }

    // A point of the page's own space as it is shown: from the shown page's top-left, y downwards.
    QPointF shownPoint(int page, double ux, double uy) {
        const QPDFObjectHandle::Rectangle box = mediaBox(page);
        const double w = box.urx - box.llx, h = box.ury - box.lly, dx = ux - box.llx, dy = uy - box.lly;
        switch (rotation(page)) {
        case 90: return {dy, dx};
        case 180: return {w - dx, dy};
        case 270: return {h - dy, w - dx};
        default: return {dx, h - dy};
        }
    }

    // The reverse: a point as shown back in the page's own space.
    QPointF userPoint(int page, const QPointF &shown) {
        const QPDFObjectHandle::Rectangle box = mediaBox(page);
        const double w = box.urx - box.llx, h = box.ury - box.lly, sx = shown.x(), sy = shown.y();
        QPointF d;
        switch (rotation(page)) {
        case 90: d = {sy, sx}; break;
        case 180: d = {w - sx, sy}; break;
        case 270: d = {w - sy, h - sx}; break;
        default: d = {sx, h - sy}; break;
        }
        return {box.llx + d.x(), box.lly + d.y()};
    }

    QPDFObjectHandle imageStream(const std::string &data, const QSize &size, const char *colourSpace) {
        QPDFObjectHandle s = m_pdf->newStream(data);
        QPDFObjectHandle d = s.getDict();
        d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        d.replaceKey("/Width", QPDFObjectHandle::newInteger(size.width()));
        d.replaceKey("/Height", QPDFObjectHandle::newInteger(size.height()));
        d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colourSpace));
        d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        return s;
    }

    // A text box's appearance drawn from its value and font, so viewers that do not build
    // appearances themselves show the value. qpdf's own drawing (only characters of the font's
    // single-byte encoding) is left for widgets ours does not cover.
    static void drawText(QPDF &pdf, QPDFFormFieldObjectHelper &field, QPDFAnnotationObjectHelper &widget) {
        if (!PdfTextAppearance::apply(pdf, field, widget))
            field.generateAppearance(widget);
    }

    void regenerate(int field) {
        QPDFFormFieldObjectHelper f = m_helpers[size_t(field)];
        for (QPDFAnnotationObjectHelper &w : m_acro->getAnnotationsForField(f))
            drawText(*m_pdf, f, w);
    }

    // What qpdf's generateAppearancesIfNeeded does, with text boxes drawn by us: when the document
    // asks viewers to build appearances every field gets one (buttons keep theirs, with the state
    // that matches their value) and the request is withdrawn; otherwise only a text box with a
    // value and no appearance gets one.
    static void ensureAppearances(QPDF &pdf, QPDFAcroFormDocumentHelper &acro) {
        const bool all = acro.getNeedAppearances();
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            for (QPDFAnnotationObjectHelper &w : acro.getWidgetAnnotationsForPage(page)) {
                QPDFFormFieldObjectHelper field = acro.getFieldForAnnotation(w);
                const std::string type = field.getFieldType();
                if (type == "/Tx") {
                    if (all || (!w.getAppearanceStream("/N").isStream() && !field.getValueAsString().empty()))
                        drawText(pdf, field, w);
                } else if (all && type == "/Btn") {
                    if (field.isRadioButton() || field.isCheckbox())
                        field.setV(field.getValue());
                } else if (all) {
                    field.generateAppearance(w);
                }
            }
        }
        if (all)
            acro.setNeedAppearances(false);
    }

    QByteArray m_bytes; // qpdf reads from it for the document's lifetime
    std::unique_ptr<QPDF> m_pdf;
    std::unique_ptr<QPDFAcroFormDocumentHelper> m_acro;
    std::vector<QPDFPageObjectHelper> m_pages;
    std::vector<QPDFFormFieldObjectHelper> m_helpers;
    QList<PdfFormField> m_fields;
    std::set<int> m_redraw; // text boxes whose appearance is drawn at the next save
};

} // namespace linux_pdf_document_writer_detail

std::unique_ptr<IPdfDocument> LinuxPdfDocumentWriter::open(const QByteArray &pdf, QString *error) {
    auto doc = std::make_unique<linux_pdf_document_writer_detail::QpdfDocument>();
    try {
        doc->load(pdf);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return nullptr;
    }
    return doc;
}
