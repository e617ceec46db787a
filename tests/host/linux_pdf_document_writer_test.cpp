#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <cmath>
#include <optional>
#include <gtest/gtest.h>

#include "devices/linux_pdf_document_writer.h"
#include "pdf_read.h"

namespace linux_pdf_document_writer_test {
QByteArray fixture() {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/media/permission_slip.pdf"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first page rendered by Qt PDF at 1 pixel per point, annotations included.
QImage render(const QByteArray &pdf) { return testutil::pdfFirstPage(pdf); }

// Pixels darker than mid-grey inside the rectangle.
int darkPixels(const QImage &page, const QRectF &area) {
    int n = 0;
    const QRect r = area.toAlignedRect().intersected(page.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

QRectF inner(const QRectF &r) { return r.adjusted(3, 3, -3, -3); } // inside the drawn frame

// The second text box filled with the value, as saved with live fields and as flattened.
struct Filled {
    QByteArray saved, flat;
    QRectF box;
};
std::optional<Filled> fill(const QString &value) {
    LinuxPdfDocumentWriter writer;
    const std::unique_ptr<IPdfDocument> doc = writer.open(fixture());
    if (!doc || !doc->setText(1, value) || !doc->setFont(1, PdfStandardFont::TimesRoman, 12))
        return std::nullopt;
    const std::optional<QByteArray> saved = doc->save();
    const std::optional<QByteArray> flat = doc->saveFlattened();
    if (!saved || !flat)
        return std::nullopt;
    return Filled{*saved, *flat, doc->fields()[1].bounds};
}

// The text Qt PDF reads off the first page.
QString pageText(const QByteArray &pdf) { return testutil::pdfPageText(pdf, 0); }

// A PNG picture of this size, transparent but for a black rectangle.
QByteArray pngBlackIn(const QSize &size, const QRect &black) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(black, Qt::black);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return png;
}

// The box on the page shows a picture black in its left half and clear in its right.
void expectLeftHalfBlack(const QImage &page, const QRectF &box) {
    const QRectF left(box.left(), box.top(), box.width() / 2, box.height());
    const QRectF right = left.translated(box.width() / 2, 0);
    EXPECT_GT(darkPixels(page, inner(left)), int(inner(left).width() * inner(left).height() * 0.9));
    EXPECT_EQ(darkPixels(page, inner(right)), 0);
}
} // namespace linux_pdf_document_writer_test

using namespace linux_pdf_document_writer_test;

TEST(LinuxPdfDocumentWriter, WalksTheFormFieldsInDocumentOrder) {
    LinuxPdfDocumentWriter writer;
    const std::unique_ptr<IPdfDocument> doc = writer.open(fixture());
    ASSERT_TRUE(doc);
    const QList<PdfFormField> fields = doc->fields();
    using K = PdfFormField::Kind;
    const struct {
        const char *name;
        K kind;
    } expected[] = {{"learner_name", K::TextBox},           {"parent_name_required", K::TextBox},
                    {"required_name", K::TextBox},          {"agree", K::Other},
                    {"parent_signature_required", K::Signature}, {"guardian_signature_required", K::Signature}};
    ASSERT_EQ(fields.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fields[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(fields[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(fields[i].page, 0);
    }
    // The first box lies 124 points below the top of the A4 page, 320 by 22 points.
    EXPECT_EQ(fields[0].bounds, QRectF(200, 124, 320, 22));
    EXPECT_EQ(fields[4].bounds.size(), QSizeF(320, 60));
    EXPECT_EQ(doc->text(0), "Lerato Dube");
    EXPECT_EQ(doc->text(1), "");
    EXPECT_EQ(doc->text(4), "");
}

TEST(LinuxPdfDocumentWriter, FilledTextIsKeptAndRenderedByQtPdf) {
    LinuxPdfDocumentWriter writer;
    const QByteArray original = fixture();
    const std::unique_ptr<IPdfDocument> doc = writer.open(original);
    ASSERT_TRUE(doc);
    const QRectF box = doc->fields()[1].bounds;
    EXPECT_EQ(darkPixels(render(original), inner(box)), 0);

    ASSERT_TRUE(doc->setText(1, QStringLiteral("Naledi Mokoena")));
    ASSERT_TRUE(doc->setFont(1, PdfStandardFont::TimesRoman, 12));
    EXPECT_FALSE(doc->setText(4, QStringLiteral("not a text box")));
    EXPECT_FALSE(doc->setText(17, QStringLiteral("no such field")));
    const std::optional<QByteArray> saved = doc->save();
    const std::optional<QByteArray> flat = doc->saveFlattened();
    ASSERT_TRUE(saved && flat);

    // Qt PDF draws no form fields: the flattened copy shows the values, the learner's included.
    EXPECT_GT(darkPixels(render(*flat), inner(box)), 20);
    EXPECT_GT(darkPixels(render(*flat), inner(doc->fields()[0].bounds)), 20);
    EXPECT_EQ(darkPixels(render(*flat), inner(doc->fields()[2].bounds)), 0);
    EXPECT_TRUE(writer.open(*flat)->fields().isEmpty());
    const std::unique_ptr<IPdfDocument> again = writer.open(*saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(1), "Naledi Mokoena");
    EXPECT_EQ(again->text(0), "Lerato Dube");
    EXPECT_TRUE(saved->contains("/TiRo 12 Tf"));
}

TEST(LinuxPdfDocumentWriter, TextBeyondAsciiIsDrawnAndReadsBackFromThePage) {
    const QString values[] = {QStringLiteral("Zoë Nkosi-Müller"), QStringLiteral("Ņina Bērziņa"),
                              QStringLiteral("Sêra Cronjé-Steyn"), QStringLiteral("Nomvula Ngcobo-Mthembu"),
                              QStringLiteral("Łukasz Żółć")};
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        const std::optional<Filled> filled = fill(value);
        ASSERT_TRUE(filled);
        const QImage page = render(filled->flat);
        const QRectF box = inner(filled->box);
        EXPECT_GT(darkPixels(page, box), 40);
        EXPECT_TRUE(pageText(filled->flat).contains(value)) << pageText(filled->flat).toStdString();
        EXPECT_EQ(LinuxPdfDocumentWriter().open(filled->saved)->text(1), value);
        // Each letter outside ASCII is drawn as itself: not as the "?" a single-byte font gives,
        // nor as its bare base letter.
        QString question = value, bare = value.normalized(QString::NormalizationForm_D);
        for (QChar &c : question)
            if (c.unicode() > 0x7F)
                c = QLatin1Char('?');
        bare.removeIf([](QChar c) { return c.unicode() > 0x7F; });
        if (question == value)
            continue;
        for (const QString &other : {question, bare}) {
            const std::optional<Filled> plain = fill(other);
            ASSERT_TRUE(plain);
            EXPECT_NE(render(plain->flat).copy(box.toAlignedRect()), page.copy(box.toAlignedRect())) << other.toStdString();
        }
    }
}

TEST(LinuxPdfDocumentWriter, CharactersNoFontHasLeaveASoundDocument) {
    // No font for Chinese here; an emoji from a colour font, an unassigned code point.
    const QString value = QStringLiteral("李小龍 Zoë ") + QString::fromUcs4(U"\U0001F600\u0378") + QStringLiteral(" Khumalo");
    const std::optional<Filled> filled = fill(value);
    ASSERT_TRUE(filled);
    LinuxPdfDocumentWriter writer;
    const std::unique_ptr<IPdfDocument> again = writer.open(filled->saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(1), value);
    ASSERT_TRUE(writer.open(filled->flat));
    EXPECT_GT(darkPixels(render(filled->flat), inner(filled->box)), 40);
    EXPECT_TRUE(pageText(filled->flat).contains(QStringLiteral("Zoë"))) << pageText(filled->flat).toStdString();
    // The document can be filled again from what was saved.
    ASSERT_TRUE(again->setText(1, QStringLiteral("Ayesha Patel")));
    ASSERT_TRUE(again->saveFlattened());
    EXPECT_TRUE(pageText(*again->saveFlattened()).contains(QStringLiteral("Ayesha Patel")));
}

TEST(LinuxPdfDocumentWriter, DrawsAnImageKeepingItsTransparency) {
    LinuxPdfDocumentWriter writer;
    const std::unique_ptr<IPdfDocument> doc = writer.open(fixture());
    ASSERT_TRUE(doc);
    const QRectF field = doc->fields()[4].bounds;
    // Left half black, right half transparent.
    const QByteArray png = pngBlackIn(QSize(100, 50), QRect(0, 0, 50, 50));

    ASSERT_TRUE(doc->drawImage(0, png, field));
    EXPECT_FALSE(doc->drawImage(3, png, field));
    EXPECT_FALSE(doc->drawImage(0, QByteArray("no image"), field));
    const std::optional<QByteArray> saved = doc->save();
    ASSERT_TRUE(saved);
    expectLeftHalfBlack(render(*saved), field); // page content, shown even without flattening
    // The fields are still there after drawing.
    const std::unique_ptr<IPdfDocument> again = writer.open(*saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->fields().size(), 6);
}

TEST(LinuxPdfDocumentWriter, OnATurnedPageFieldsArePlacedAndImagesDrawnAsThePageIsShown) {
    // A black bar across the top of the picture, the rest clear: upright, it darkens the top of
    // the box and nothing below.
    const QByteArray png = pngBlackIn(QSize(120, 60), QRect(0, 0, 120, 20));
    for (const int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE(turn);
        // The form as a scanner or a landscape layout leaves it: the page turned for showing.
        QByteArray turned = fixture();
        turned.replace("/Type /Page /Parent", "/Type /Page /Rotate " + QByteArray::number(turn) + " /Parent");
        LinuxPdfDocumentWriter writer;
        const std::unique_ptr<IPdfDocument> doc = writer.open(turned);
        ASSERT_TRUE(doc);
        // The box of 320 x 60 turns with its page.
        const QRectF field = doc->fields()[4].bounds;
        EXPECT_EQ(field.size(), (turn % 180 ? QSizeF(60, 320) : QSizeF(320, 60)));
        ASSERT_TRUE(doc->drawImage(0, png, field));
        const std::optional<QByteArray> saved = doc->save();
        ASSERT_TRUE(saved);
        const QImage page = render(*saved);
        EXPECT_EQ(page.size(), (turn % 180 ? QSize(842, 595) : QSize(595, 842)));
        const QRectF top(field.left(), field.top(), field.width(), field.height() / 3);
        const QRectF rest(field.left(), field.top() + field.height() / 3, field.width(), field.height() * 2 / 3);
        EXPECT_GT(darkPixels(page, inner(top)), int(inner(top).width() * inner(top).height() * 0.9));
        EXPECT_EQ(darkPixels(page, inner(rest)), 0);
    }
}

TEST(LinuxPdfDocumentWriter, ALargePictureIsKeptAtNoMorePixelsThanItsBoxShows) {
    LinuxPdfDocumentWriter writer;
    const std::unique_ptr<IPdfDocument> doc = writer.open(fixture());
    ASSERT_TRUE(doc);
    const QRectF field = doc->fields()[4].bounds;
    // A photo of six megapixels for a box a few centimetres wide: left half black, right half clear.
    const QByteArray png = pngBlackIn(QSize(3000, 2000), QRect(0, 0, 1500, 2000));

    ASSERT_TRUE(doc->drawImage(0, png, field));
    const std::optional<QByteArray> saved = doc->save();
    ASSERT_TRUE(saved);
    const int mostWide = int(std::ceil(field.width() * 300 / 72)), mostHigh = int(std::ceil(field.height() * 300 / 72));
    const QString text = QString::fromLatin1(*saved);
    int images = 0;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("<<[^>]*/Subtype /Image[^>]*>>")).globalMatch(text)) {
        ++images;
        const QString dict = m.captured(0);
        const int wide = QRegularExpression(QStringLiteral("/Width (\\d+)")).match(dict).captured(1).toInt();
        const int high = QRegularExpression(QStringLiteral("/Height (\\d+)")).match(dict).captured(1).toInt();
        EXPECT_GT(wide, 0);
        EXPECT_LE(wide, mostWide) << dict.toStdString();
        EXPECT_LE(high, mostHigh) << dict.toStdString();
    }
    EXPECT_EQ(images, 2); // the picture and its transparency
    expectLeftHalfBlack(render(*saved), field); // still the same picture in the box
}

TEST(LinuxPdfDocumentWriter, BytesThatAreNoPdfDoNotOpen) {
    LinuxPdfDocumentWriter writer;
    QString error;
    EXPECT_EQ(writer.open(QByteArray("<html>Not found</html>"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(writer.open(QByteArray()), nullptr);
}

TEST(LinuxPdfDocumentWriter, TextIsSizedToStayInsideItsBox) {
    // A box of several lines whose size is left to the writer: a short reason at the usual size,
    // one of many lines smaller, never running past the box's foot. A size the caller sets (Times
    // 12) is the most the text is drawn at: a long reason or a long one-line answer is drawn
    // smaller rather than cut at the box's foot or its right-hand edge.
    const QString shortReason = QStringLiteral("Dentist at 10:00, LASTWORD");
    QString longReason;
    for (int i = 0; i < 6; ++i)
        longReason += QStringLiteral("Lerato has a follow-up appointment at the clinic in town and returns after lunch. ");
    longReason += QStringLiteral("LASTWORD");
    const QString longLine = QStringLiteral("Naledi Mokoena-Van der Merwe, Grade 7B, collected by her grandmother LASTWORD");
    const struct {
        const char *fixture;
        int field;
        QString value;
        double fontSize; // 0: left to the form
    } cases[] = {
        {"excursion_note.pdf", 1, shortReason, 0}, {"excursion_note.pdf", 1, longReason, 0},
        {"excursion_note.pdf", 1, shortReason, 12}, {"excursion_note.pdf", 1, longReason, 12},
        {"permission_slip.pdf", 1, longLine, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.value.size()) + " at " + std::to_string(c.fontSize));
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/media/") + QLatin1String(c.fixture));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        LinuxPdfDocumentWriter writer;
        const std::unique_ptr<IPdfDocument> doc = writer.open(f.readAll());
        ASSERT_TRUE(doc);
        ASSERT_GT(doc->fields().size(), c.field);
        const QRectF box = doc->fields()[c.field].bounds;
        ASSERT_TRUE(doc->setText(c.field, c.value));
        if (c.fontSize > 0) {
            ASSERT_TRUE(doc->setFont(c.field, PdfStandardFont::TimesRoman, c.fontSize));
        }
        const std::optional<QByteArray> flat = doc->saveFlattened();
        ASSERT_TRUE(flat);
        QBuffer buffer;
        buffer.setData(*flat);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument pdf;
        pdf.load(&buffer);
        ASSERT_EQ(pdf.pageCount(), 1);
        const QString text = pdf.getAllText(0).text();
        const qsizetype last = text.lastIndexOf(QStringLiteral("LASTWORD"));
        EXPECT_GE(last, 0) << text.toStdString(); // lost outside the box
        if (last < 0)
            continue;
        const QRectF drawn = pdf.getSelectionAtIndex(0, int(last), 8).boundingRectangle();
        EXPECT_TRUE(box.contains(drawn)) << drawn.x() << " " << drawn.y() << " " << drawn.right() << " " << drawn.bottom() << " in "
                                         << box.x() << " " << box.y() << " " << box.right() << " " << box.bottom();
    }
}

TEST(LinuxPdfDocumentWriter, APasswordBoxShowsOneMarkPerCharacter) {
    // The second box made a password box (/Ff 8192), as a form asking for a PIN has it.
    QByteArray form = fixture();
    form.replace("/T (parent_name_required) /Rect", "/T (parent_name_required) /Ff 8192 /Rect");
    const struct {
        QString value;
        int marks;
    } cases[] = {
        {QStringLiteral("Thandi"), 6},
        {QStringLiteral("Zoe\u0308"), 3},                          // an accent written as its own code point
        {QString::fromUcs4(U"\U0001F600 pin"), 5},                  // an emoji: two UTF-16 units
        {QString::fromUcs4(U"\U0001F1FF\U0001F1E6 7"), 3},          // a flag: two code points
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        LinuxPdfDocumentWriter writer;
        const std::unique_ptr<IPdfDocument> doc = writer.open(form);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->setText(1, c.value));
        const std::optional<QByteArray> flat = doc->saveFlattened();
        ASSERT_TRUE(flat);
        const QString text = pageText(*flat);
        EXPECT_FALSE(text.contains(c.value)) << text.toStdString();
        EXPECT_EQ(text.count(QLatin1Char('*')), c.marks) << text.toStdString();
        const std::optional<QByteArray> saved = doc->save();
        ASSERT_TRUE(saved);
        const std::unique_ptr<IPdfDocument> again = writer.open(*saved);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text(1), c.value); // the value itself is kept
    }
}
