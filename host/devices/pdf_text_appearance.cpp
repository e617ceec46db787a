#include "pdf_text_appearance.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <exception>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace pdf_text_appearance_detail {
constexpr int kMultiline = 1 << 12;
constexpr int kPassword = 1 << 13;
constexpr double kPadding = 2;
constexpr double kMultilineAutoSize = 12;
constexpr double kSmallestSize = 4;
constexpr int kFitSteps = 16;

QColor colourOf(const std::vector<double> &c) {
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    switch (c.size()) {
    case 1:
        return QColor::fromRgbF(float(unit(c[0])), float(unit(c[0])), float(unit(c[0])));
    case 3:
        return QColor::fromRgbF(float(unit(c[0])), float(unit(c[1])), float(unit(c[2])));
    case 4:
        return QColor::fromCmykF(float(unit(c[0])), float(unit(c[1])), float(unit(c[2])), float(unit(c[3])));
    default:
        return QColor();
    }
}

QColor colourOf(QPDFObjectHandle array) {
    if (!array.isArray())
        return QColor();
    std::vector<double> c;
    for (int i = 0; i < array.getArrayNItems(); ++i) {
        QPDFObjectHandle v = array.getArrayItem(i);
        if (!v.isNumber())
            return QColor();
        c.push_back(v.getNumericValue());
    }
    return colourOf(c);
}

struct DefaultAppearance {
    QString fontResource; // without the slash
    double size = 0;
    QColor colour = Qt::black;
};

// Reads "/TiRo 12 Tf 0 g"-like text: the last font and colour operators win.
DefaultAppearance parseDa(const QString &da) {
    DefaultAppearance out;
    QStringList operands;
    for (const QString &token : da.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (token.startsWith(QLatin1Char('/')) || token.front().isDigit() || token.front() == QLatin1Char('.') ||
            token.front() == QLatin1Char('-')) {
            operands << token;
            continue;
        }
        std::vector<double> numbers;
        for (const QString &o : operands)
            numbers.push_back(o.toDouble());
        if (token == QLatin1String("Tf") && operands.size() >= 2 && operands[operands.size() - 2].startsWith(QLatin1Char('/'))) {
            out.fontResource = operands[operands.size() - 2].mid(1);
            out.size = std::max(0.0, operands.last().toDouble());
        } else if ((token == QLatin1String("g") && numbers.size() >= 1) || (token == QLatin1String("rg") && numbers.size() >= 3) ||
                   (token == QLatin1String("k") && numbers.size() >= 4)) {
            const size_t n = token == QLatin1String("g") ? 1 : token == QLatin1String("rg") ? 3 : 4;
            const QColor c = colourOf(std::vector<double>(numbers.end() - long(n), numbers.end()));
            if (c.isValid())
                out.colour = c;
        }
        operands.clear();
    }
    return out;
}

QString baseFontOf(QPDFObjectHandle resources, const QString &resource) {
    if (!resources.isDictionary() || resource.isEmpty())
        return QString();
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary())
        return QString();
    // Appended, not "/" + text: GCC 12 warns of a false overflow there in optimised builds.
    std::string key = "/";
    key += resource.toStdString();
    QPDFObjectHandle font = fonts.getKey(key);
    if (!font.isDictionary() || !font.getKey("/BaseFont").isName())
        return QString();
    return QString::fromStdString(font.getKey("/BaseFont").getName()).mid(1);
}

// Characters as a reader counts them: a letter with its accent, an emoji (two UTF-16 units) or a
// flag (two code points) is one, so a password box shows one mark for each.
qsizetype characterCount(const QString &text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (graphemes.toNextBoundary() > 0)
        ++n;
    return n;
}

// The DejaVu face of the same kind as the standard font the field names.
QFont fontFor(const QString &pdfFont) {
    const QString n = pdfFont.toLower();
    QFont f;
    if (n.contains(QLatin1String("cour")) || n.contains(QLatin1String("mono"))) {
        f.setFamilies({QStringLiteral("DejaVu Sans Mono")});
        f.setStyleHint(QFont::Monospace);
    } else if (!n.contains(QLatin1String("sans")) &&
               (n.contains(QLatin1String("times")) || n.contains(QLatin1String("tiro")) || n.contains(QLatin1String("serif")) ||
                n.contains(QLatin1String("roman")))) {
        f.setFamilies({QStringLiteral("DejaVu Serif")});
        f.setStyleHint(QFont::Serif);
    } else {
        f.setFamilies({QStringLiteral("DejaVu Sans")});
        f.setStyleHint(QFont::SansSerif);
    }
    f.setBold(n.contains(QLatin1String("bold")));
    f.setItalic(n.contains(QLatin1String("italic")) || n.contains(QLatin1String("oblique")));
    // Unhinted outlines: the PDF keeps the font's own advances at any size.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
} // namespace pdf_text_appearance_detail

std::optional<PdfTextLook> PdfTextAppearance::lookOf(QPDFFormFieldObjectHelper &field, QPDFAnnotationObjectHelper &widget) {
    using namespace pdf_text_appearance_detail;
    QPDFObjectHandle w = widget.getObjectHandle();
    QPDFObjectHandle mk = w.getKey("/MK");
    if (mk.isDictionary() && mk.getKey("/R").isNumber() && std::lround(mk.getKey("/R").getNumericValue()) % 360 != 0)
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = widget.getRect();
    PdfTextLook look;
    look.size = QSizeF(std::abs(r.urx - r.llx), std::abs(r.ury - r.lly));
    look.text = QString::fromStdString(field.getValueAsString());
    const DefaultAppearance da = parseDa(QString::fromStdString(field.getDefaultAppearance()));
    look.fontSize = da.size;
    look.colour = da.colour;
    QPDFObjectHandle normal = widget.getAppearanceStream("/N");
    look.baseFont = normal.isStream() ? baseFontOf(normal.getDict().getKey("/Resources"), da.fontResource) : QString();
    if (look.baseFont.isEmpty())
        look.baseFont = baseFontOf(field.getDefaultResources(), da.fontResource);
    if (look.baseFont.isEmpty())
        look.baseFont = da.fontResource; // "TiRo", "Helv", "Cour" say enough
    look.alignment = std::clamp(field.getQuadding(), 0, 2);
    const int flags = field.getFlags();
    look.multiline = flags & kMultiline;
    look.password = flags & kPassword;
    if (mk.isDictionary()) {
        look.background = colourOf(mk.getKey("/BG"));
        look.border = colourOf(mk.getKey("/BC"));
    }
    QPDFObjectHandle bs = w.getKey("/BS");
    if (bs.isDictionary() && bs.getKey("/W").isNumber())
        look.borderWidth = std::max(0.0, bs.getKey("/W").getNumericValue());
    return look;
}

QPDFObjectHandle PdfTextAppearance::draw(QPDF &pdf, const PdfTextLook &look) {
    using namespace pdf_text_appearance_detail;
    const double w = look.size.width(), h = look.size.height();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || w < 1 || h < 1 || w > 14400 || h > 14400)
        return QPDFObjectHandle::newNull();
    // Page sizes are whole points: the box is drawn in the page's top-left corner and the
    // appearance's bounding box cut to it.
    const double pageW = std::ceil(w), pageH = std::ceil(h);
    QByteArray bytes;
    {
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(pageW, pageH), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&writer))
            return QPDFObjectHandle::newNull();
        const QRectF box(0, 0, w, h);
        if (look.background.isValid())
            p.fillRect(box, look.background);
        const double bw = look.border.isValid() ? look.borderWidth : 0;
        if (bw > 0) {
            p.setPen(QPen(look.border, bw));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2));
        }
        const QString text = look.password ? QString(characterCount(look.text), QLatin1Char('*')) : look.text;
        if (!text.isEmpty()) {
            const double pad = kPadding + bw;
            const QRectF inner = box.adjusted(pad, look.multiline ? pad : 0, -pad, look.multiline ? -pad : 0);
            p.setClipRect(box.adjusted(bw, bw, -bw, -bw));
            QFont font = fontFor(look.baseFont);
            // The size the form (or the caller) gives is the most the text is drawn at: text that
            // would run past the box at it is drawn smaller, as a size left to the writer is, since
            // what is drawn outside the box is lost from the page.
            double size = look.fontSize;
            if (look.multiline) {
                // The usual size, smaller while the wrapped lines run past the box's foot.
                if (size <= 0)
                    size = kMultilineAutoSize;
                for (int step = 0; step < kFitSteps && size > kSmallestSize; ++step) {
                    font.setPointSizeF(size);
                    const QRectF needed = QFontMetricsF(font, &writer).boundingRect(inner, int(Qt::AlignTop | Qt::TextWordWrap), text);
                    if (needed.height() <= inner.height() && needed.width() <= inner.width())
                        break;
                    // Wrapped text takes room as the square of its size, a word too long for a line
                    // as its size: a few steps get there, even for a long text.
                    const double byHeight = std::sqrt(inner.height() / std::max(needed.height(), 1.0));
                    const double byWidth = inner.width() / std::max(needed.width(), 1.0);
                    size = std::max(kSmallestSize, size * std::clamp(std::min(byHeight, byWidth), 0.5, 0.95));
                }
            } else {
                // Left to the writer: as tall as the box allows. Then smaller until the text fits its width.
                font.setPointSizeF(100);
                const QFontMetricsF m(font, &writer);
                if (size <= 0)
                    size = 100 * (h - 2 * kPadding) / m.height();
                const double width = m.horizontalAdvance(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))) / 100 * size;
                if (width > inner.width() && width > 0)
                    size *= inner.width() / width;
            }
            size = std::max(size, kSmallestSize);
            font.setPointSizeF(size);
            p.setFont(font);
            p.setPen(look.colour);
            const Qt::Alignment horizontal = look.alignment == 1 ? Qt::AlignHCenter : look.alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
            if (look.multiline)
                p.drawText(inner, int(horizontal | Qt::AlignTop | Qt::TextWordWrap), text);
            else
                p.drawText(inner, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        if (!p.end())
            return QPDFObjectHandle::newNull();
    }
    try {
        QPDF drawn;
        drawn.setSuppressWarnings(true);
        drawn.processMemoryFile("appearance.pdf", bytes.constData(), size_t(bytes.size()));
        drawn.setImmediateCopyFrom(true);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(drawn).getAllPages();
        if (pages.empty())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle form = pdf.copyForeignObject(pages.front().getFormXObjectForPage(false));
        // Marked as a text box's variable text, so a tool that rebuilds the appearance replaces
        // this drawing instead of drawing over it.
        const std::shared_ptr<Buffer> content = form.getStreamData(qpdf_dl_generalized);
        const std::string marked =
            "/Tx BMC\n" + std::string(reinterpret_cast<const char *>(content->getBuffer()), content->getSize()) + "\nEMC\n";
        form.replaceStreamData(marked, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        form.getDict().replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, pageH - h, w, pageH)));
        form.getDict().removeKey("/Matrix");
        return form;
    } catch (const std::exception &) {
        return QPDFObjectHandle::newNull();
    }
}

bool PdfTextAppearance::apply(QPDF &pdf, QPDFFormFieldObjectHelper &field, QPDFAnnotationObjectHelper &widget) {
    const std::optional<PdfTextLook> look = lookOf(field, widget);
    if (!look)
        return false;
    QPDFObjectHandle form = draw(pdf, *look);
    if (form.isNull())
        return false;
    QPDFObjectHandle w = widget.getObjectHandle();
    QPDFObjectHandle ap = w.getKey("/AP");
    if (!ap.isDictionary())
        ap = w.replaceKeyAndGetNew("/AP", QPDFObjectHandle::newDictionary());
    ap.replaceKey("/N", form);
    return true;
}
