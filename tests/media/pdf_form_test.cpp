// The PDF form screen on a small fillable form: loading, filling, signing, submitting.
#include <QApplication>
#include <QComboBox>
#include "answers_util.h"
#include <QLineEdit>
#include <QPdfWriter>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <map>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "pdf_form_world.h"
#include "plugins/i_url_launcher.h"
#include "views/media/pdf_screen.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/builders/signature_pad.h"
#include "widgets/documents/k_pdf_page.h"
#include <QTest>

namespace pdf_form_test_detail {
// A writer whose documents are a list of fields; it records what is drawn.
struct Drawn {
    int page;
    QRectF rect;
    QImage image;
};
class FakeDocument : public IPdfDocument {
public:
    FakeDocument(QList<PdfFormField> f, QHash<QString, QString> texts, QList<Drawn> *drawn, const std::atomic<bool> *refuseTexts = nullptr)
        : m_fields(std::move(f)), m_texts(std::move(texts)), m_drawn(drawn), m_refuseTexts(refuseTexts) {}
    QList<PdfFormField> fields() const override { return m_fields; }
    QString text(int i) const override { return m_texts.value(m_fields.value(i).name); }
    bool setText(int, const QString &) override { return !m_refuseTexts || !*m_refuseTexts; }
    bool setFont(int, PdfStandardFont, double) override { return true; }
    bool drawImage(int page, const QByteArray &image, const QRectF &rect) override {
        m_drawn->append({page, rect, QImage::fromData(image)});
        return true;
    }
    std::optional<QByteArray> save() override { return QByteArray("%PDF-fake"); }
    std::optional<QByteArray> saveFlattened() override { return QByteArray("%PDF-fake-flat"); }

private:
    QList<PdfFormField> m_fields;
    QHash<QString, QString> m_texts;
    QList<Drawn> *m_drawn;
    const std::atomic<bool> *m_refuseTexts;
};
class FakeWriter : public IPdfDocumentWriter {
public:
    std::unique_ptr<IPdfDocument> open(const QByteArray &, QString *) override {
        return std::make_unique<FakeDocument>(fields, texts, &drawn, &refuseTexts);
    }
    QList<PdfFormField> fields;
    QHash<QString, QString> texts;
    QList<Drawn> drawn;
    std::atomic<bool> refuseTexts{false}; // a text cannot be written into the form
};
// A writer whose save waits (at most a few seconds) until the test opens the gate for the number
// of signatures drawn, and whose saved document says that number.
class GatedDocument : public FakeDocument {
public:
    GatedDocument(QList<PdfFormField> f, std::map<int, QSemaphore> *gates) : FakeDocument(std::move(f), {}, &m_drawn), m_gates(gates) {}
    std::optional<QByteArray> save() override {
        m_gates->at(int(m_drawn.size())).tryAcquire(1, 3000);
        return "%PDF-signed-" + QByteArray::number(m_drawn.size());
    }
    std::optional<QByteArray> saveFlattened() override { return save(); }

private:
    QList<Drawn> m_drawn;
    std::map<int, QSemaphore> *m_gates;
};
class GatedWriter : public IPdfDocumentWriter {
public:
    std::unique_ptr<IPdfDocument> open(const QByteArray &, QString *) override { return std::make_unique<GatedDocument>(fields, &gates); }
    QList<PdfFormField> fields;
    std::map<int, QSemaphore> gates; // by signatures drawn; made before the passes start
};
class FakeLauncher : public IUrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override { co_return isLaunchableUrl(url); }
    QCoro::Task<bool> launch(QUrl url, LaunchMode) override {
        launched << url.toString(QUrl::FullyEncoded);
        co_return opens;
    }
    QStringList launched;
    bool opens = true;
};
} // namespace pdf_form_test_detail

using namespace pdf_form_test_detail;

class PdfFormTest : public PdfFormWorld {
protected:
    // Opens the screen as a page and waits for its first pass.
    PdfScreen *open(const QString &name = QStringLiteral("Permission"), const QString &folder = QStringLiteral("assets/pdfs"),
                    bool viewOnly = false, bool download = false) {
        result.reset();
        page = Navigator::instance().push([=] { return new PdfScreen(name, folder, viewOnly, download); });
        auto *screen = qobject_cast<PdfScreen *>(Navigator::instance().currentPage());
        if (screen)
            testutil::waitUntil([&] { return screen->passCount() > 0; }, 10000);
        EXPECT_TRUE(screen && screen->passCount() > 0);
        return screen;
    }
    // Runs the action and waits for the pass it starts.
    template <class F>
    static void afterPass(PdfScreen *screen, F action) {
        const int before = screen->passCount();
        action();
        EXPECT_TRUE(testutil::waitUntil([&] { return screen->passCount() > before; }, testutil::scaledWaitMs(10000))) << "no pass ended";
    }
    static void press(QWidget *root, const char *name) {
        auto *b = root->findChild<QToolButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
        QCoreApplication::processEvents();
    }
    // The dialog on top: its title and text.
    static QString dialogText() {
        QWidget *top = Navigator::instance().topWidget();
        if (!Navigator::instance().isOverlayOpen() || !top)
            return QString();
        auto *title = top->findChild<QLabel *>(QStringLiteral("dialogTitle"));
        auto *text = top->findChild<QLabel *>(QStringLiteral("dialogText"));
        return title && text ? title->text() + QStringLiteral(": ") + text->text() : QString();
    }
    static void pressOk() {
        auto *ok = Navigator::instance().topWidget()->findChild<QPushButton *>(QStringLiteral("dialogOk"));
        ASSERT_TRUE(ok);
        ok->click();
        QCoreApplication::processEvents();
    }
    // Signs the fields through the signature screen, one visit per field.
    void sign(PdfScreen *screen, const QStringList &fields) {
        for (const QString &field : fields) {
            press(screen, "pdfSignatures");
            auto *sig = qobject_cast<SignatureScreen *>(Navigator::instance().currentPage());
            ASSERT_TRUE(sig);
            sig->selectField(field);
            sig->pad()->addStroke(QPolygonF{{10, 10}, {120, 60}, {200, 20}});
            afterPass(screen, [sig] { sig->confirm(); });
        }
    }
    void typeTexts(PdfScreen *screen, const QList<QPair<QString, QString>> &texts) {
        press(screen, "pdfTextFields");
        auto *input = qobject_cast<TextInputScreen *>(Navigator::instance().currentPage());
        ASSERT_TRUE(input);
        for (const auto &[name, text] : texts)
            input->field(name)->setText(text);
        afterPass(screen, [input] { input->confirm(); });
    }

    QRectF fields0(LinuxPdfDocumentWriter &writer) { return writer.open(form())->fields()[0].bounds; }

    std::optional<QCoro::Task<QVariant>> page;
    std::optional<QVariant> result;
};

TEST_F(PdfFormTest, TheFirstPassTakesTheFormsOwnValuesAndItsRequiredFields) {
    PdfScreen *screen = open(QStringLiteral("Permission.pdf"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(backend.count(kFormPath), 1);
    EXPECT_EQ(screen->textValues(), (FormFieldValues{{"learner_name", "Lerato Dube"}, {"parent_name_required", ""}, {"required_name", ""}}));
    EXPECT_EQ(screen->requiredTextFields(), QStringList{"parent_name_required"});
    EXPECT_EQ(screen->signatureFields(), (QStringList{"parent_signature_required", "guardian_signature_required"}));
    EXPECT_EQ(screen->requiredSignatureFields(), (QStringList{"parent_signature_required", "guardian_signature_required"}));
    EXPECT_TRUE(consoleHas("Fetching PDF from URL: " + backend.origin() + kFormPath));
    EXPECT_TRUE(consoleHas("Response status: 200"));
    EXPECT_TRUE(consoleHas("PDF fetched successfully"));
    EXPECT_TRUE(consoleHas("PDF data loaded and modified successfully"));
    EXPECT_TRUE(screen->viewer()->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QProgressBar *>("pdfProgress")->isVisibleTo(screen));
}

TEST_F(PdfFormTest, RequiredMeansTheNameEndsInTheSuffix) {
    const struct {
        const char *name;
        bool required;
    } cases[] = {{"parent_name_required", true}, {"required_name", false}, {"x_required_", false}, {"_required", true}, {"Name_Required", false}};
    for (const auto &c : cases)
        EXPECT_EQ(PdfScreen::isRequiredField(c.name), c.required) << c.name;
}

TEST_F(PdfFormTest, TypedTextIsWrittenIntoTheFormAndShown) {
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    LinuxPdfDocumentWriter writer;
    const QRectF box = writer.open(form())->fields()[1].bounds;
    EXPECT_GT(darkPixels(render(screen->viewer()->bytes()), fields0(writer)), 20); // "Lerato Dube"
    EXPECT_EQ(darkPixels(render(screen->viewer()->bytes()), box), 0);

    typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
    EXPECT_EQ(screen->textValues()[1], (QPair<QString, QString>{"parent_name_required", "Naledi Mokoena"}));
    const std::unique_ptr<IPdfDocument> filled = writer.open(*screen->pdfBytes());
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->text(1), "Naledi Mokoena");
    EXPECT_EQ(filled->text(0), "Lerato Dube");
    EXPECT_GT(darkPixels(render(screen->viewer()->bytes()), box), 20);

    // Leaving the text page by its back arrow changes nothing.
    const QByteArray before = *screen->pdfBytes();
    press(screen, "pdfTextFields");
    Navigator::instance().currentPage()->findChild<QLineEdit *>("formText_parent_name_required")->setText("Someone else");
    Navigator::instance().back();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->textValues()[1].second, "Naledi Mokoena");
    EXPECT_EQ(*screen->pdfBytes(), before);
}

TEST_F(PdfFormTest, SubmitChecksRequiredTextsAndEverySignature) {
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Incomplete Form: Please fill in all required fields and signatures.");
    pressOk();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());

    typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
    sign(screen, {"parent_signature_required"});
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Incomplete Form: Please fill in all required fields and signatures.");
    QTest::keyClick(Navigator::instance().topWidget(), Qt::Key_Escape); // closes it as OK does
    QCoreApplication::processEvents();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_FALSE(getFormData("Permission"));

    sign(screen, {"guardian_signature_required"});
    EXPECT_EQ(screen->signatures()->size(), 2);
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    ASSERT_TRUE(getFormData("Permission"));
    EXPECT_EQ(*getFormData("Permission"), *screen->pdfBytes());
    EXPECT_TRUE(consoleHas("Form submitted successfully"));
    pressOk();
    ASSERT_TRUE(testutil::await(std::move(*page), testutil::scaledWaitMs(5000)).toBool()); // the screen closed with true
    EXPECT_EQ(Navigator::instance().currentPage()->findChild<PdfScreen *>(), nullptr);
}

// Closed, the "Incomplete Form" notice left the keyboard on Submit: the action opening the first
// thing left empty (the texts, then the signatures) takes it and a screen reader hears why there,
// until it is pressed.
TEST_F(PdfFormTest, AnIncompleteFormSendsTheKeyboardToWhatIsLeftEmpty) {
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    const QString why = "Please fill in all required fields and signatures.";
    const struct {
        const char *left;
        const char *action;
    } cases[] = {{"a required text", "pdfTextFields"}, {"a signature", "pdfSignatures"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        auto *submit = screen->findChild<QToolButton *>("pdfSubmit");
        ASSERT_TRUE(testutil::giveKeyboard(submit));
        press(screen, "pdfSubmit");
        ASSERT_EQ(dialogText(), "Incomplete Form: " + why);
        pressOk();
        ASSERT_TRUE(testutil::settle());
        auto *action = screen->findChild<QToolButton *>(c.action);
        EXPECT_EQ(QApplication::focusWidget(), action);
        EXPECT_EQ(action->accessibleDescription(), why);
        if (QString::fromLatin1(c.action) == "pdfTextFields") {
            typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
            EXPECT_EQ(action->accessibleDescription(), QString());
        }
    }
    sign(screen, {"parent_signature_required"});
    EXPECT_EQ(screen->findChild<QToolButton *>("pdfSignatures")->accessibleDescription(), QString());
    EXPECT_FALSE(getFormData("Permission"));
}

TEST_F(PdfFormTest, ARequiredTextOfBlanksAloneIsNotFilledIn) {
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    sign(screen, {"parent_signature_required", "guardian_signature_required"});
    for (const char *blanks : {"   ", " \t "}) {
        typeTexts(screen, {{"parent_name_required", QString::fromLatin1(blanks)}});
        press(screen, "pdfSubmit");
        ASSERT_EQ(dialogText(), "Incomplete Form: Please fill in all required fields and signatures.") << '"' << blanks << '"';
        pressOk();
        EXPECT_FALSE(getFormData("Permission"));
    }
}

TEST_F(PdfFormTest, ARequiredTextTheFormAlreadyFillsCountsAsFilled) {
    auto writer = std::make_shared<FakeWriter>();
    Plugins::registerPlugin<IPdfDocumentWriter>(writer);
    writer->fields = {{PdfFormField::Kind::TextBox, "name_required", 0, QRectF(0, 0, 100, 20)},
                      {PdfFormField::Kind::TextBox, "town_required", 0, QRectF(0, 30, 100, 20)}};
    writer->texts = {{"name_required", "Thabo Nkosi"}};
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Incomplete Form: Please fill in all required fields and signatures.");
    pressOk();
    writer->texts.insert("town_required", "Mahikeng");
    afterPass(screen, [screen] { fireAndForget(screen->loadAndModifyPdf(), "pass"); });
    EXPECT_EQ(screen->textValues(), (FormFieldValues{{"name_required", "Thabo Nkosi"}, {"town_required", "Mahikeng"}}));
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    pressOk();
}

TEST_F(PdfFormTest, SignaturesAreDrawnGreyAndCentredInTheirFieldsAtTheFittingScale) {
    auto writer = std::make_shared<FakeWriter>();
    Plugins::registerPlugin<IPdfDocumentWriter>(writer);
    writer->fields = {{PdfFormField::Kind::Signature, "parent_signature_required", 0, QRectF(200, 124, 320, 60)},
                      {PdfFormField::Kind::Other, "agree", 0, QRectF(10, 10, 20, 20)},
                      {PdfFormField::Kind::Signature, "witness", 1, QRectF(50, 700, 100, 100)}};
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->signatureFields(), (QStringList{"parent_signature_required", "witness"}));
    *screen->signatures() = {SignatureInfo{png(QSize(100, 50)), "parent_signature_required"}, SignatureInfo{png(QSize(40, 80)), "witness"}};
    afterPass(screen, [screen] { fireAndForget(screen->loadAndModifyPdf(), "pass"); });

    ASSERT_EQ(writer->drawn.size(), 2);
    // 100x50 into 320x60: scale 1.2, 120x60, centred across.
    EXPECT_EQ(writer->drawn[0].page, 0);
    EXPECT_EQ(writer->drawn[0].rect, QRectF(300, 124, 120, 60));
    // 40x80 into 100x100: scale 1.25, 50x100, centred along.
    EXPECT_EQ(writer->drawn[1].page, 1);
    EXPECT_EQ(writer->drawn[1].rect, QRectF(75, 700, 50, 100));
    EXPECT_TRUE(writer->drawn[0].image.allGray());
    EXPECT_TRUE(consoleHas("Drawing signature on page with bounds: 200, 124, 320, 60"));
}

// The form is written on a worker: the window keeps running meanwhile, and of two passes that
// overlap, the newer one's document is kept even when the older one ends last.
TEST_F(PdfFormTest, APassLeavesTheWindowRunningAndTheNewerPassIsKept) {
    // Both passes are held on workers at once: the pool of a one-core machine has one thread, on
    // which the newer pass would wait for the older one's gate.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 2));
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    auto writer = std::make_shared<GatedWriter>();
    writer->fields = {{PdfFormField::Kind::Signature, "parent_signature", 0, QRectF(0, 0, 200, 50)},
                      {PdfFormField::Kind::Signature, "guardian_signature", 0, QRectF(0, 100, 200, 50)}};
    for (int drawn : {0, 1, 2})
        writer->gates[drawn];
    writer->gates[0].release(2); // the first pass and its flattened copy
    Plugins::registerPlugin<IPdfDocumentWriter>(writer);
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(*screen->pdfBytes(), "%PDF-signed-0");
    const int before = screen->passCount();

    *screen->signatures() = {SignatureInfo{png(QSize(100, 50)), "parent_signature"}};
    fireAndForget(screen->loadAndModifyPdf(), "older pass");
    screen->signatures()->append(SignatureInfo{png(QSize(100, 50)), "guardian_signature"});
    fireAndForget(screen->loadAndModifyPdf(), "newer pass");
    bool ticked = false;
    QTimer::singleShot(0, screen, [&ticked] { ticked = true; });
    ASSERT_TRUE(testutil::waitUntil([&] { return ticked; }));
    EXPECT_EQ(screen->passCount(), before); // both passes still at work, the window not held

    writer->gates[2].release(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->passCount() == before + 1; }, testutil::scaledWaitMs(10000)));
    EXPECT_EQ(*screen->pdfBytes(), "%PDF-signed-2");
    writer->gates[1].release(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->passCount() == before + 2; }, testutil::scaledWaitMs(10000)));
    EXPECT_EQ(*screen->pdfBytes(), "%PDF-signed-2");
}

TEST_F(PdfFormTest, SubmitDuringAPassStoresTheDocumentOfTheNewestSignatures) {
    auto writer = std::make_shared<GatedWriter>();
    writer->fields = {{PdfFormField::Kind::Signature, "parent_signature", 0, QRectF(0, 0, 200, 50)}};
    for (int drawn : {0, 1})
        writer->gates[drawn];
    writer->gates[0].release(2);
    Plugins::registerPlugin<IPdfDocumentWriter>(writer);
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    ASSERT_EQ(*screen->pdfBytes(), "%PDF-signed-0");

    // Signed, and Submit pressed (twice) while the signed document is still being written.
    *screen->signatures() = {SignatureInfo{png(QSize(100, 50)), "parent_signature"}};
    fireAndForget(screen->loadAndModifyPdf(), "signed pass");
    press(screen, "pdfSubmit");
    press(screen, "pdfSubmit");
    EXPECT_FALSE(getFormData("Permission")) << "nothing is stored before the signed document is made";
    EXPECT_EQ(dialogText(), "");

    writer->gates[1].release(2);
    testutil::waitUntil([] { return !dialogText().isEmpty(); }, 10000);
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    ASSERT_TRUE(getFormData("Permission"));
    EXPECT_EQ(*getFormData("Permission"), "%PDF-signed-1");
    pressOk();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << "one Submit, one dialog";
}

TEST_F(PdfFormTest, ARealSignatureLandsInsideItsField) {
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    LinuxPdfDocumentWriter writer;
    const QList<PdfFormField> fields = writer.open(form())->fields();
    EXPECT_EQ(darkPixels(render(screen->viewer()->bytes()), fields[4].bounds), 0);
    sign(screen, {"parent_signature_required"});
    const QImage page = render(screen->viewer()->bytes());
    EXPECT_GT(darkPixels(page, fields[4].bounds), 30);
    EXPECT_EQ(darkPixels(page, fields[5].bounds), 0);
}

// "Clear signature" then the back arrow: the cleared signature leaves the list at once, and
// leaves the document shown and submitted with it; the other signature stays.
TEST_F(PdfFormTest, ASignatureClearedThenLeftByBackGoesFromTheDocument) {
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    LinuxPdfDocumentWriter writer;
    const QList<PdfFormField> fields = writer.open(form())->fields();
    sign(screen, {"parent_signature_required", "guardian_signature_required"});
    ASSERT_GT(darkPixels(render(*screen->pdfBytes()), fields[4].bounds), 30);

    press(screen, "pdfSignatures");
    auto *sig = qobject_cast<SignatureScreen *>(Navigator::instance().currentPage());
    ASSERT_TRUE(sig);
    sig->selectField("parent_signature_required");
    afterPass(screen, [sig] {
        sig->findChild<QToolButton *>("clearSignature")->click();
        Navigator::instance().back();
    });
    EXPECT_EQ(Navigator::instance().currentPage(), screen);
    ASSERT_EQ(screen->signatures()->size(), 1);
    EXPECT_EQ(screen->signatures()->first().fieldName, "guardian_signature_required");
    for (const QByteArray &bytes : {screen->viewer()->bytes(), *screen->pdfBytes()}) {
        const QImage page = render(bytes);
        EXPECT_EQ(darkPixels(page, fields[4].bounds), 0) << "the cleared signature is gone";
        EXPECT_GT(darkPixels(page, fields[5].bounds), 30) << "the other one stays";
    }

    // Back with nothing changed makes no pass.
    const int passes = screen->passCount();
    press(screen, "pdfSignatures");
    ASSERT_TRUE(qobject_cast<SignatureScreen *>(Navigator::instance().currentPage()));
    Navigator::instance().back();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(screen->passCount(), passes);
}

TEST_F(PdfFormTest, AStoredFormOpensWithoutADownload) {
    FormDataStorage::instance().store("Permission", form());
    PdfScreen *screen = open(QStringLiteral("Permission.pdf"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(backend.count(kFormPath), 0);
    EXPECT_FALSE(consoleHas("Fetching PDF from URL"));
    EXPECT_EQ(screen->textValues().size(), 3);
}

// The access pages name a form as the school lists it, ".pdf" and all: the copy a submit kept
// under that name is the one the form opens with again, not a fresh blank download.
TEST_F(PdfFormTest, AFormSubmittedUnderItsPdfNameOpensAgainFilledIn) {
    PdfScreen *screen = open(QStringLiteral("Permission.pdf"));
    ASSERT_TRUE(screen);
    typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
    sign(screen, {"parent_signature_required", "guardian_signature_required"});
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    ASSERT_TRUE(getFormData("Permission.pdf"));
    const QByteArray submitted = *getFormData("Permission.pdf");
    pressOk();
    ASSERT_TRUE(testutil::await(std::move(*page), testutil::scaledWaitMs(5000)).toBool());
    ASSERT_EQ(backend.count(kFormPath), 1);

    screen = open(QStringLiteral("Permission.pdf"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(backend.count(kFormPath), 1) << "the blank form was fetched again";
    const auto values = screen->textValues();
    const auto name = std::find_if(values.begin(), values.end(), [](const auto &p) { return p.first == "parent_name_required"; });
    ASSERT_NE(name, values.end());
    EXPECT_EQ(name->second, "Naledi Mokoena");
    EXPECT_TRUE(screen->pdfBytes() && !screen->pdfBytes()->isEmpty());
    EXPECT_EQ(*getFormData("Permission.pdf"), submitted);
}

// A form submitted here and opened again (to correct a text) holds the member's signatures as
// given: Submit takes it as complete, and a signature cleared then goes from the document
// rather than staying drawn in the copy the form was opened from.
TEST_F(PdfFormTest, ASubmittedFormOpenedAgainKeepsItsSignaturesAsGiven) {
    LinuxPdfDocumentWriter writer;
    QRectF guardian;
    for (const PdfFormField &f : writer.open(form())->fields())
        if (f.name == "guardian_signature_required")
            guardian = f.bounds;
    ASSERT_FALSE(guardian.isEmpty());
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
    sign(screen, {"parent_signature_required", "guardian_signature_required"});
    press(screen, "pdfSubmit");
    ASSERT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    pressOk();
    ASSERT_TRUE(testutil::await(std::move(*page), testutil::scaledWaitMs(5000)).toBool());
    ASSERT_GT(darkPixels(render(*getFormData("Permission")), guardian), 0);

    // Opened again, a text corrected: the form is still complete.
    screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->signatures()->size(), 2);
    typeTexts(screen, {{"parent_name_required", "Naledi M. Mokoena"}});
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    pressOk();
    ASSERT_TRUE(testutil::await(std::move(*page), testutil::scaledWaitMs(5000)).toBool());

    // Opened again, the guardian's signature cleared: it is gone from the document too, and
    // Submit asks for it.
    screen = open();
    ASSERT_TRUE(screen);
    press(screen, "pdfSignatures");
    auto *sig = qobject_cast<SignatureScreen *>(Navigator::instance().currentPage());
    ASSERT_TRUE(sig);
    sig->selectField("guardian_signature_required");
    sig->clearSignature();
    afterPass(screen, [] { Navigator::instance().back(); });
    ASSERT_TRUE(screen->pdfBytes());
    EXPECT_EQ(darkPixels(render(*screen->pdfBytes()), guardian), 0) << "the cleared signature is still drawn";
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Incomplete Form: Please fill in all required fields and signatures.");
    pressOk();
}

TEST_F(PdfFormTest, AFormWithoutFieldsSubmitsAtOnce) {
    QByteArray plain;
    {
        QBuffer b(&plain);
        b.open(QIODevice::WriteOnly);
        QPdfWriter w(&b);
        QPainter p(&w);
        p.drawText(100, 100, "Gym rules");
    }
    backend.replyRaw("/api_web/assets/pdfs/501/Rules.pdf", 200, plain, "application/pdf");
    PdfScreen *screen = open(QStringLiteral("Rules"));
    ASSERT_TRUE(screen);
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    EXPECT_TRUE(getFormData("Rules"));
    pressOk();
}

TEST_F(PdfFormTest, SignOutForgetsTheSubmittedForms) {
    auto &users = Di::putPermanent<UserController>();
    backend.replyRaw("/api_web/assets/pdfs/501/Rules.pdf", 200, form(), "application/pdf");
    FormDataStorage::instance().store("Indemnity", form()); // stored before the screen made the link
    PdfScreen *screen = open(QStringLiteral("Rules"));
    ASSERT_TRUE(screen);
    typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
    sign(screen, {"parent_signature_required", "guardian_signature_required"});
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    pressOk();
    ASSERT_TRUE(getFormData("Rules"));

    users.clearLoginData();
    EXPECT_FALSE(getFormData("Rules"));
    EXPECT_FALSE(getFormData("Indemnity"));
    // The next user's form is fetched blank, not shown from the last user's copy.
    ASSERT_TRUE(open(QStringLiteral("Rules")));
    EXPECT_EQ(backend.count("/api_web/assets/pdfs/501/Rules.pdf"), 2);
}

// A form of the same name at the next school is that school's form: it opens blank from there,
// not as the last school's filled and signed copy.
TEST_F(PdfFormTest, ASchoolSwitchForgetsTheSubmittedForms) {
    auto &channels = Di::find<ChannelController>();
    ChannelsModel school;
    school.ChannelID = QStringLiteral("501");
    channels.selectedChannel.set(school);
    backend.replyRaw("/api_web/assets/pdfs/501/Rules.pdf", 200, form(), "application/pdf");
    PdfScreen *screen = open(QStringLiteral("Rules"));
    ASSERT_TRUE(screen);
    typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
    sign(screen, {"parent_signature_required", "guardian_signature_required"});
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    pressOk();
    ASSERT_TRUE(getFormData("Rules"));

    school.ChannelID = QStringLiteral("502");
    channels.selectedChannel.set(school);
    EXPECT_FALSE(getFormData("Rules"));
    ChannelInfoModel info;
    info.ID = QStringLiteral("502");
    channels.channelInfo.set(info);
    backend.replyRaw("/api_web/assets/pdfs/502/Rules.pdf", 200, form(), "application/pdf");
    ASSERT_TRUE(open(QStringLiteral("Rules")));
    EXPECT_EQ(backend.count("/api_web/assets/pdfs/502/Rules.pdf"), 1);
}

// A form left open while its user signed out, another signed in or another school was chosen is
// the first one's: Submit keeps no copy for whoever is current now (an application there would
// send it), and says so to its own user only. Back where it was opened, the same answers submit.
TEST_F(PdfFormTest, AFormOpenedForAnotherSessionOrSchoolIsNotSubmitted) {
    const struct {
        const char *what;
        QString token, sid;
        QString told;
    } changes[] = {
        {"signed out", QString(), QString(), QString()},
        {"another user", QStringLiteral("tok-OTHER"), QStringLiteral("77"), QString()},
        {"another school", QString::fromLatin1(kToken), QStringLiteral("88"),
         QStringLiteral("Error: This form was opened at another school and was not submitted.")},
    };
    backend.replyRaw("/api_web/assets/pdfs/501/Rules.pdf", 200, form(), "application/pdf");
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        signIn();
        FormDataStorage::instance().clear();
        PdfScreen *screen = open(QStringLiteral("Rules"));
        ASSERT_TRUE(screen);
        typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
        sign(screen, {"parent_signature_required", "guardian_signature_required"});

        signIn(c.token, c.sid);
        toaster.shown.clear();
        press(screen, "pdfSubmit");
        EXPECT_EQ(dialogText(), "");
        EXPECT_FALSE(getFormData("Rules"));
        EXPECT_EQ(lastToast(), c.told);

        signIn();
        press(screen, "pdfSubmit");
        EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
        EXPECT_TRUE(getFormData("Rules"));
        pressOk();
    }
}

// A web page served with 200 in the form's place is no form: said so with Retry, and Submit
// neither keeps it as the filled form nor says "Form Submitted".
TEST_F(PdfFormTest, BytesThatAreNoPdfAreKeptAsTheyCameButAreNoFormToSubmit) {
    backend.replyRaw(kFormPath, 200, "<html>maintenance</html>", "text/html");
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->pdfBytes(), QByteArray("<html>maintenance</html>"));
    EXPECT_TRUE(consoleHas("Error loading and modifying PDF: "));
    EXPECT_FALSE(consoleHas("PDF data loaded and modified successfully"));
    auto *failed = screen->findChild<LoadFailedView *>("pdfLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisibleTo(screen));
    EXPECT_FALSE(screen->viewer()->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QToolButton *>("pdfSignatures")->isEnabled());
    press(screen, "pdfSubmit");
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << dialogText().toStdString();
    EXPECT_FALSE(getFormData("Permission"));

    backend.replyRaw(kFormPath, 200, form(), "application/pdf");
    afterPass(screen, [failed] { failed->retryButton()->click(); });
    EXPECT_EQ(backend.count(kFormPath), 2);
    EXPECT_FALSE(failed->isVisibleTo(screen));
    EXPECT_TRUE(screen->viewer()->isVisibleTo(screen));
    EXPECT_TRUE(screen->findChild<QToolButton *>("pdfSignatures")->isEnabled());
    EXPECT_TRUE(screen->pdfBytes()->startsWith("%PDF"));
}

// Without a writer to fill it (the device plug-ins not there) a form is still shown as it came.
TEST_F(PdfFormTest, WithoutAWriterTheFormIsShownAsItCame) {
    Plugins::registerPlugin<IPdfDocumentWriter>(nullptr);
    PdfScreen *screen = open(QStringLiteral("Permission"), QStringLiteral("assets/pdfs"), true, false);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(consoleHas("Error loading and modifying PDF: no PDF document writer"));
    EXPECT_EQ(screen->pdfBytes(), form());
    EXPECT_TRUE(screen->viewer()->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QWidget *>("pdfLoadFailed")->isVisibleTo(screen));
}

TEST_F(PdfFormTest, AFormThatCannotBeFetchedSaysSoSubmitsNothingAndRetryFetchesItAgain) {
    backend.replyRaw(kFormPath, 404, "<html>Not Found</html>", "text/html");
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(consoleHas("Failed to load PDF from internet with status: 404"));
    EXPECT_FALSE(screen->pdfBytes());
    // Said so, not left under a progress bar that never ends.
    auto *failed = screen->findChild<LoadFailedView *>("pdfLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisibleTo(screen));
    EXPECT_EQ(failed->message(), "The form could not be loaded.");
    EXPECT_FALSE(screen->findChild<QProgressBar *>("pdfProgress")->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QToolButton *>("pdfSignatures")->isEnabled());
    press(screen, "pdfSubmit");
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_TRUE(consoleHas("Error submitting form: "));
    EXPECT_FALSE(getFormData("Permission"));

    backend.replyRaw(kFormPath, 200, form(), "application/pdf");
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->pdfBytes().has_value(); }));
    EXPECT_EQ(backend.count(kFormPath), 2);
    EXPECT_FALSE(failed->isVisibleTo(screen));
    EXPECT_TRUE(screen->findChild<QToolButton *>("pdfSignatures")->isEnabled());
}

// While the form is still coming there are no fields to fill or sign: the actions wait for it,
// and a press fetches nothing more.
TEST_F(PdfFormTest, TextsAndSignaturesWaitForTheForm) {
    backend.delay(kFormPath, 400);
    page = Navigator::instance().push([] { return new PdfScreen("Permission", "assets/pdfs", false, false); });
    auto *screen = qobject_cast<PdfScreen *>(Navigator::instance().currentPage());
    ASSERT_TRUE(screen);
    for (const char *name : {"pdfTextFields", "pdfSignatures"})
        EXPECT_FALSE(screen->findChild<QToolButton *>(name)->isEnabled()) << name;
    fireAndForget(screen->updateFormValues(), "texts while loading");
    QCoreApplication::processEvents();
    EXPECT_EQ(Navigator::instance().currentPage(), screen) << "no text page over a form not there yet";
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->passCount() > 0; }, testutil::scaledWaitMs(10000)));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count(kFormPath), 1);
    for (const char *name : {"pdfTextFields", "pdfSignatures"})
        EXPECT_TRUE(screen->findChild<QToolButton *>(name)->isEnabled()) << name;
}

// A form cut off part-way (200 and its first bytes, then the connection closes short of the
// stated length), or one larger than the screen reads, is a failed load.
TEST_F(PdfFormTest, AFormCutOffPartWayOrTooLargeIsAFailedLoad) {
    QByteArray huge = form();
    huge.append(QByteArray(PdfScreen::kMaxFormBytes + 1 - huge.size(), ' '));
    const struct {
        const char *what;
        QByteArray body;
        bool truncate;
    } cases[] = {{"cut off", form(), true}, {"too large", huge, false}};
    for (const auto &c : cases) {
        capture->clear();
        StandInReply reply;
        reply.body = c.body;
        reply.contentType = "application/pdf";
        reply.truncate = c.truncate;
        backend.replyWith(kFormPath, [reply](const StandInRequest &) { return reply; });
        PdfScreen *screen = open();
        ASSERT_TRUE(screen) << c.what;
        EXPECT_TRUE(consoleHas("Error loading PDF from internet: ")) << c.what;
        EXPECT_FALSE(consoleHas("PDF fetched successfully")) << c.what;
        EXPECT_FALSE(screen->pdfBytes()) << c.what;
        EXPECT_TRUE(screen->findChild<QWidget *>("pdfLoadFailed")->isVisibleTo(screen)) << c.what;
        EXPECT_FALSE(screen->findChild<QToolButton *>("pdfSignatures")->isEnabled()) << c.what;
        Navigator::instance().back();
        QCoreApplication::processEvents();
    }
}

TEST_F(PdfFormTest, ViewOnlyShowsTheTitleAndTheDownloadOfTheHostsCopy) {
    auto launcher = std::make_shared<FakeLauncher>();
    Plugins::registerPlugin<IUrlLauncher>(launcher);
    const QString signedPath = "/api_web/assets/pdfs_signed//501/Indemnity_17.pdf";
    backend.replyRaw(signedPath, 200, form(), "application/pdf");
    PdfScreen *screen = open(QStringLiteral("Indemnity_17.pdf"), QStringLiteral("assets/pdfs_signed/"), true, true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(backend.count(signedPath), 1);
    for (const char *hidden : {"pdfTextFields", "pdfSignatures", "pdfSubmit"})
        EXPECT_EQ(screen->findChild<QToolButton *>(hidden), nullptr) << hidden;
    press(screen, "pdfDownload");
    testutil::waitUntil([&] { return !launcher->launched.isEmpty(); });
    EXPECT_EQ(launcher->launched, QStringList{backend.origin() + signedPath});
    EXPECT_EQ(lastToast(), "");

    // No browser took it: said so, with the address to open by hand.
    launcher->opens = false;
    press(screen, "pdfDownload");
    ASSERT_TRUE(testutil::waitUntil([&] { return launcher->launched.size() == 2; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !lastToast().isEmpty(); }));
    EXPECT_EQ(lastToast(), "Error: The download could not be opened. Please open " + backend.origin() + signedPath + " in your browser.");
}

TEST_F(PdfFormTest, TheAddressKeepsEveryNameInsideOneSegment) {
    const struct {
        const char *name;
        const char *school;
        const char *path; // after the host; empty: nothing is fetched
    } cases[] = {
        {"Indemnity", "501", "/api_web/assets/pdfs/501/Indemnity.pdf"},
        {"Indemnity.pdf", "501", "/api_web/assets/pdfs/501/Indemnity.pdf"},
        {"Form.PDF", "501", "/api_web/assets/pdfs/501/Form.PDF"},
        {"Consent.Pdf", "501", "/api_web/assets/pdfs/501/Consent.Pdf"},
        {".PDF", "501", ""},
        {"../../config", "501", "/api_web/assets/pdfs/501/..%2F..%2Fconfig.pdf"},
        {"a b?c#d", "501", "/api_web/assets/pdfs/501/a%20b%3Fc%23d.pdf"},
        {"..", "501", ""},
        {".pdf", "501", ""},
        {"Indemnity", "..", ""},
        {"Indemnity", "5/0", "/api_web/assets/pdfs/5%2F0/Indemnity.pdf"},
    };
    for (const auto &c : cases) {
        ChannelInfoModel info;
        info.ID = QString::fromLatin1(c.school);
        Di::find<ChannelController>().channelInfo.set(info);
        PdfScreen screen(c.name, "assets/pdfs", false, false);
        const QString expected = *c.path ? backend.origin() + QString::fromLatin1(c.path) : QString();
        EXPECT_EQ(screen.pdfAddress(), expected) << c.name << " " << c.school;
    }
}

// Texts given after the form opened that cannot be written into it: the user is told, and Submit
// keeps nothing (before, the document without them was kept and said "Form Submitted"); the
// texts stay, and once a pass writes them the form submits.
TEST_F(PdfFormTest, ChangesThatCouldNotBeWrittenAreNotSubmitted) {
    auto writer = std::make_shared<FakeWriter>();
    Plugins::registerPlugin<IPdfDocumentWriter>(writer);
    writer->fields = {{PdfFormField::Kind::TextBox, "parent_name_required", 0, QRectF(200, 124, 320, 20)}};
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    writer->refuseTexts = true;
    typeTexts(screen, {{"parent_name_required", "Naledi Mokoena"}});
    const QString notUpdated = "Error: The form could not be updated with your changes. Please try again.";
    EXPECT_EQ(lastToast(), notUpdated);
    toaster.shown.clear();
    press(screen, "pdfSubmit");
    EXPECT_TRUE(testutil::waitUntil([&] { return lastToast() == notUpdated; }));
    EXPECT_EQ(dialogText(), "");
    EXPECT_FALSE(getFormData("Permission"));
    EXPECT_EQ(screen->textValues()[0].second, "Naledi Mokoena");

    writer->refuseTexts = false;
    typeTexts(screen, {});
    press(screen, "pdfSubmit");
    EXPECT_EQ(dialogText(), "Form Submitted: The form has been submitted successfully.");
    EXPECT_TRUE(getFormData("Permission"));
    pressOk();
}

// The text and signature actions wait for the form; until it opens they look as unavailable as
// they are (white on the bar's blue read as ready to press, and pressing did nothing).
TEST_F(PdfFormTest, ActionsThatWaitForTheFormLookUnavailable) {
    backend.delay(kFormPath, 2000);
    auto opened = Navigator::instance().push([] { return new PdfScreen("Permission", "assets/pdfs", false, false); });
    auto *screen = qobject_cast<PdfScreen *>(Navigator::instance().currentPage());
    ASSERT_TRUE(screen);
    auto *sign = screen->findChild<QToolButton *>("pdfSignatures");
    auto *send = screen->findChild<QToolButton *>("pdfSubmit");
    ASSERT_TRUE(sign && send);
    ASSERT_FALSE(sign->isEnabled());
    const auto brightest = [](QToolButton *b) {
        const QImage img = b->icon().pixmap(24, b->isEnabled() ? QIcon::Normal : QIcon::Disabled).toImage();
        int top = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                top = std::max(top, qAlpha(img.pixel(x, y)) * qGray(img.pixel(x, y)) / 255);
        return top;
    };
    EXPECT_LT(brightest(sign), brightest(send) * 3 / 4) << "disabled " << brightest(sign) << " enabled " << brightest(send);
    ASSERT_TRUE(testutil::waitUntil([&] { return sign->isEnabled(); }, testutil::scaledWaitMs(10000)));
    EXPECT_EQ(brightest(sign), brightest(send));
    Navigator::instance().back();
}

// Retry pressed from the keyboard hides while the form is fetched again: the keyboard waits on the
// screen and is back on Retry when it fails again, on the document when it opens (it went on to
// Back, which the next Space pressed, closing the form).
TEST_F(PdfFormTest, RetryFromTheKeyboardKeepsTheKeyboardOnTheForm) {
    backend.replyRaw(kFormPath, 404, "<html>Not Found</html>", "text/html");
    PdfScreen *screen = open();
    ASSERT_TRUE(screen);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *failed = screen->findChild<LoadFailedView *>("pdfLoadFailed");
    ASSERT_TRUE(failed);
    QWidget *retry = failed->retryButton();
    const struct {
        const char *what;
        bool found;
    } cases[] = {{"still not there", false}, {"found on the retry", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.found)
            backend.replyRaw(kFormPath, 200, form(), "application/pdf");
        retry->setFocus();
        ASSERT_EQ(window.focusWidget(), retry);
        afterPass(screen, [retry] { QTest::keyClick(retry, Qt::Key_Space); });
        QWidget *focused = window.focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_NE(focused->objectName().toStdString(), "plainAppBarBack");
        if (c.found) {
            EXPECT_TRUE(screen->viewer()->isVisibleTo(screen));
            EXPECT_TRUE(screen->viewer() == focused || screen->viewer()->isAncestorOf(focused)) << focused->metaObject()->className();
        } else {
            EXPECT_EQ(focused, retry);
        }
    }
}
