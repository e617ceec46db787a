#pragma once
// Appearances of PDF text boxes drawn with Qt's PDF engine and moved into a qpdf document. The
// fonts go in as embedded subsets (Type0, Identity-H) with their Unicode maps, so a value in any
// script a font on this computer covers is drawn, and text copied out of the page comes back as
// typed. A character no font covers is drawn as the font's missing-glyph box; the document stays
// sound. Standard PDF fonts named by a field are drawn with the DejaVu family of the same kind.
#include <QColor>
#include <QSizeF>
#include <QString>
#include <optional>
#include <qpdf/QPDFObjectHandle.hh>

class QPDF;
class QPDFAnnotationObjectHelper;
class QPDFFormFieldObjectHelper;

struct PdfTextLook {
    QString text;
    QSizeF size;          // the widget's size in points
    QString baseFont;     // the PDF font the field asks for ("Times-Roman"): chooses serif, sans or mono
    double fontSize = 0;  // 0: as large as the box allows
    QColor colour = Qt::black;
    int alignment = 0;    // 0 left, 1 centred, 2 right
    bool multiline = false;
    bool password = false; // drawn as asterisks
    QColor background;    // invalid: none
    QColor border;        // invalid: none
    double borderWidth = 1;
};

class PdfTextAppearance {
public:
    // How the field's widget should look: its value, default appearance, flags, alignment and
    // colours. None for a widget this drawing does not cover (a rotated one).
    static std::optional<PdfTextLook> lookOf(QPDFFormFieldObjectHelper &field, QPDFAnnotationObjectHelper &widget);
    // A form XObject in `pdf` that draws the look; a null handle when it cannot be drawn (no
    // graphical application, an empty box).
    static QPDFObjectHandle draw(QPDF &pdf, const PdfTextLook &look);
    // Draws the widget's normal appearance from its field; false when it could not be drawn.
    static bool apply(QPDF &pdf, QPDFFormFieldObjectHelper &field, QPDFAnnotationObjectHelper &widget);
};
