// A learner's report card: reading the reply, the page's figures, loading, PDF generation and
// the download that saves the document.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "controllers/channels/channel_controller.h"
#include "controllers/marks/report_card_controller.h"
#include "golden.h"
#include "marks_test_world.h"
#include "models/marks/report_card_model.h"
#include "services/marks/report_card_service.h"
#include "views/marks/report_card_subject_page.h"

class ReportCardTest : public MarksTest {
protected:
    void SetUp() override {
        MarksTest::SetUp();
        report = &Di::put<ReportCardController>();
        report->lidOverride = QStringLiteral("1");
        report->sidOverride = QStringLiteral("501");
        backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    }
    ReportCardModel loaded() {
        await(report->loadReportCard());
        return *report->reportCard.get();
    }
    ReportCardController *report = nullptr;
};

TEST_F(ReportCardTest, ReplyIsReadLooselyWithStrictFlagsAndLists) {
    const ReportCardModel r = loaded();
    EXPECT_EQ(sent("reportCard_getMarksForLearner", "SID"), "501");
    EXPECT_EQ(sent("reportCard_getMarksForLearner", "LID"), "1");
    EXPECT_EQ(sent("reportCard_getMarksForLearner", "Datayear"), report->selectedYear.get());
    EXPECT_EQ(r.year, "2026");
    EXPECT_EQ(r.learner.grade, 10);
    EXPECT_EQ(r.learner.fullName(), "Anele Dube");
    ASSERT_EQ(r.terms.size(), 3);
    EXPECT_FALSE(r.terms[0].released); // the number 1 is not true
    EXPECT_EQ(r.terms[1].term, 2);
    const SubjectMarkModel &maths = r.terms[1].subjects[0];
    EXPECT_EQ(*maths.weightedPercent, 70);
    EXPECT_EQ(*maths.symbol, "6");
    ASSERT_TRUE(maths.criteria[0].mark); // a half mark is a mark, not "not marked"
    EXPECT_DOUBLE_EQ(*maths.criteria[0].mark, 7.5);
    EXPECT_DOUBLE_EQ(*maths.criteria[0].activities[0].rawMark, 40); // from its text
    {
        ReportCardSubjectPage page(maths);
        QStringList shown;
        for (const QLabel *l : page.findChildren<QLabel *>())
            shown << l->text();
        EXPECT_TRUE(shown.contains("7.5 / 50")) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains("40 / 50")) << shown.join(" | ").toStdString();
    }
    EXPECT_EQ(maths.criteria[0].maxScore, 50);
    EXPECT_EQ(maths.criteria[1].maxScore, 0);
    EXPECT_TRUE(maths.criteria[0].activities[1].absent);
    EXPECT_FALSE(r.terms[1].subjects[2].weightedPercent);
    EXPECT_FALSE(r.terms[1].subjects[2].symbol);
    const SubjectMarkModel &junk = r.terms[1].subjects[3];
    EXPECT_EQ(junk.subjectId, 0);
    EXPECT_TRUE(junk.subjectName.isEmpty());
    EXPECT_FALSE(r.terms[2].subjects[0].weightedPercent); // "" reads as none
    // The first released term is selected.
    EXPECT_EQ(report->selectedTermIndex.get(), 1);
    EXPECT_FALSE(report->isLoading.get());

    // "terms" holding an object: no report at all, while the learner of the earlier load stays.
    backend.reply("reportCard_getMarksForLearner", Json{{"success", true}, {"data", {{"learner", {{"name", "X"}}}, {"terms", Json::object()}}}});
    await(report->loadReportCard(QStringLiteral("2025")));
    EXPECT_FALSE(report->reportCard.get());
    EXPECT_EQ(report->learner.get()->name, "Anele");
    EXPECT_EQ(report->selectedYear.get(), "2025");
    EXPECT_EQ(sent("reportCard_getMarksForLearner", "Datayear"), "2025");
}

// The breakdown's symbol circle was said by its digit alone, so a blind learner or parent heard
// "70%" and then "6" with nothing to say what the 6 was.
TEST_F(ReportCardTest, SubjectPageSaysItsSymbolAsASymbol) {
    const ReportCardModel r = loaded();
    struct Case {
        int subject;
        const char *spoken;
    } cases[] = {{0, "Symbol 6"}, {2, "Symbol -"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subject);
        ReportCardSubjectPage page(r.terms[1].subjects[c.subject]);
        auto *symbol = page.findChild<QLabel *>("subjectSymbol");
        ASSERT_NE(symbol, nullptr);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(symbol);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), c.spoken);
    }
}

TEST_F(ReportCardTest, PageFiguresLevelsAndSymbols) {
    const ReportCardModel r = loaded();
    const OverallSnapshot o = ReportCardRules::overall(r, 1);
    EXPECT_DOUBLE_EQ(*o.mark, 75.5); // 70 and 81; the third has marks but no percentage
    EXPECT_EQ(*o.symbol, "6");
    EXPECT_EQ(o.term, 2);
    // Term 3 has no marks: the overall falls back to the last released term with marks.
    EXPECT_EQ(ReportCardRules::overall(r, 2).term, 2);
    EXPECT_EQ(ReportCardRules::shownTerm(r, 0)->term, 2); // not released: the first released
    EXPECT_EQ(ReportCardRules::eligibleTerms(r).size(), 1);
    EXPECT_EQ(ReportCardRules::releasedTerms(r).size(), 2);
    const auto trend = ReportCardRules::trend(r, 7);
    ASSERT_EQ(trend.size(), 3);
    EXPECT_FALSE(trend[0]); // not released
    EXPECT_EQ(*trend[1], 70);
    EXPECT_FALSE(trend[2]); // no marks

    const QList<QPair<double, QString>> levels = {{79.99, "6"}, {80, "7"}, {29.99, "1"}, {30, "2"}, {79.6, "6"}, {100, "7"}};
    for (const auto &l : levels)
        EXPECT_EQ(ReportCardRules::level(l.first), l.second) << l.first;
    EXPECT_EQ(ReportCardRules::rounded(79.6), "80");
    EXPECT_EQ(ReportCardRules::rounded(75.5), "76");
    EXPECT_EQ(ReportCardRules::symbolColor("7"), QColor(0x065F46));
    EXPECT_EQ(ReportCardRules::symbolColor("-"), QColor(0x991B1B));
    SubjectMarkModel noSymbol;
    noSymbol.weightedPercent = 65;
    EXPECT_EQ(ReportCardRules::cardSymbol(noSymbol), "5");
    EXPECT_EQ(ReportCardRules::cardSymbol(SubjectMarkModel{}), "-");
    EXPECT_EQ(ReportCardRules::cleanSubjectName("Mathematics (Gr 10)"), "Mathematics");
    EXPECT_EQ(ReportCardRules::cleanSubjectName("English (grade9) "), "English");
    EXPECT_EQ(ReportCardRules::cleanSubjectName("Life (Gr 10) Skills"), "Life (Gr 10) Skills");
    EXPECT_EQ(ReportCardRules::initials("  anele   van  dube "), "AD");
    EXPECT_EQ(ReportCardRules::initials("cher"), "C");
    EXPECT_EQ(ReportCardRules::initials("   "), "?");
    // An initial is the first letter whole: a name starting with an emoji or an accent written apart.
    EXPECT_EQ(ReportCardRules::initials(QStringLiteral("\U0001F31F Dube")), QStringLiteral("\U0001F31FD"));
    EXPECT_EQ(ReportCardRules::initials(QStringLiteral("E\u0301lise")), QStringLiteral("E\u0301"));
}

TEST_F(ReportCardTest, FileNameShareSubjectAndHostileTermNames) {
    EXPECT_EQ(ReportCardRules::fileName("Term 2", "2025"), "ReportCard_Term_2_2025.pdf");
    EXPECT_EQ(ReportCardRules::shareSubject("Term 1", "2025"), "Report Card — Term 1 2025");
    const QStringList hostile = {"../../.bashrc", "a/b\\c", QStringLiteral("T") + QChar(0) + QStringLiteral("\n1"), "..", "/"};
    for (const QString &name : hostile) {
        const QString file = ReportCardRules::fileName(name, "2025");
        EXPECT_FALSE(file.contains('/') || file.contains('\\') || file.contains("..")) << file.toStdString();
        EXPECT_TRUE(file.startsWith("ReportCard_") && file.endsWith("_2025.pdf")) << file.toStdString();
        for (const QChar c : file)
            EXPECT_GE(c.unicode(), 0x20) << file.toStdString();
    }
    // A term named at length in CJK or Greek still names a file that can be written, numbered copy and all.
    QTemporaryDir dir;
    for (const QString &term : {QString(150, QChar(0x5B66)), QString(150, QChar(0x03A4))}) {
        const QString file = ReportCardRules::fileName(term, "2025");
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(file.endsWith("_2025.pdf"));
        QFile copy(dir.filePath(file.chopped(4) + QStringLiteral(" (999).pdf")));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly)) << copy.errorString().toStdString();
    }
    EXPECT_TRUE(ReportCardRules::usableAddress(QUrl("https://host/r.pdf")));
    EXPECT_TRUE(ReportCardRules::usableAddress(QUrl("http://127.0.0.1:8080/r.pdf")));
    EXPECT_FALSE(ReportCardRules::usableAddress(QUrl("http://school.example/r.pdf"))); // a learner's report in the clear
    EXPECT_FALSE(ReportCardRules::usableAddress(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(ReportCardRules::usableAddress(QUrl("javascript:alert(1)")));
    EXPECT_TRUE(ReportCardRules::looksLikePdf("%PDF-1.7\n..."));
    EXPECT_FALSE(ReportCardRules::looksLikePdf("<html>Not found</html>"));
}

TEST_F(ReportCardTest, DownloadSavesOnlyAPdfFromAWebAddress) {
    const ReportCardModel r = loaded();
    const ReportTermModel term2 = r.terms[1];
    QTemporaryDir folder;
    const QString pdfPath = QStringLiteral("/files/report.pdf");
    backend.replyRaw(pdfPath, 200, "%PDF-1.4\n% report\n", "application/pdf");
    backend.reply("reportCard_generateReportPDF", Json{{"success", true}, {"data", {{"url", (backend.origin() + pdfPath).toStdString()}}}});

    const ReportCardSave saved = await(report->downloadAndSave(term2, folder.path()));
    ASSERT_TRUE(saved.saved()) << saved.error.toStdString();
    EXPECT_EQ(saved.fileName, QStringLiteral("ReportCard_Term_2_%1.pdf").arg(report->selectedYear.get()));
    EXPECT_EQ(sent("reportCard_generateReportPDF", "Term"), "2");
    QFile file(saved.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4\n% report\n"));
    EXPECT_EQ(QFileInfo(saved.path).absolutePath(), QDir(folder.path()).absolutePath());

    // A body that is not a PDF, a status other than 200 and an address that is not a web address fail.
    const int gets = backend.count(pdfPath);
    backend.replyRaw(pdfPath, 200, "<html>login</html>", "text/html");
    EXPECT_FALSE(await(report->downloadAndSave(term2, folder.path())).saved());
    backend.replyRaw(pdfPath, 404, "%PDF-1.4", "application/pdf");
    const ReportCardSave missing = await(report->downloadAndSave(term2, folder.path()));
    EXPECT_FALSE(missing.saved());
    EXPECT_TRUE(missing.ran);
    EXPECT_EQ(backend.count(pdfPath), gets + 2);
    // A PDF that runs on past any report card is cut off, not read whole, and not saved.
    QByteArray huge("%PDF-1.4\n");
    huge.append(QByteArray(ReportCardService::kMaxDocumentBytes, ' '));
    backend.replyRaw(pdfPath, 200, huge, "application/pdf");
    const ReportCardSave tooLarge = await(report->downloadAndSave(term2, folder.path()));
    EXPECT_FALSE(tooLarge.saved());
    EXPECT_EQ(tooLarge.error, "The document is too large to download.");
    backend.reply("reportCard_generateReportPDF", Json{{"success", true}, {"data", {{"url", "file:///etc/passwd"}}}});
    const ReportCardSave local = await(report->downloadAndSave(term2, folder.path()));
    EXPECT_FALSE(local.saved());
    EXPECT_FALSE(local.error.isEmpty());
    // The file saved first is still the PDF.
    QFile again(saved.path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().startsWith("%PDF-"));

    // No address: nothing fetched; a term not released: nothing asked.
    backend.reply("reportCard_generateReportPDF", Json{{"success", false}, {"desc", "No marks"}});
    EXPECT_FALSE(await(report->downloadAndSave(term2, folder.path())).ran);
    const int asked = backend.count("reportCard_generateReportPDF");
    await(report->generatePdf(r.terms[0]));
    EXPECT_EQ(backend.count("reportCard_generateReportPDF"), asked);
    EXPECT_FALSE(report->isGeneratingPdf.get());
}

// A document address, or the document, that comes back once another school is chosen or another
// user signed in is the last one's: nothing is fetched or saved, and nothing is said.
TEST_F(ReportCardTest, AReportAnsweredAfterASwitchIsNotFetchedNorSaved) {
    const ReportTermModel term2 = loaded().terms[1];
    const QString pdfPath = QStringLiteral("/files/report.pdf");
    backend.replyRaw(pdfPath, 200, "%PDF-1.4\n% report\n", "application/pdf");
    backend.reply("reportCard_generateReportPDF", Json{{"success", true}, {"data", {{"url", (backend.origin() + pdfPath).toStdString()}}}});
    const struct {
        const char *name;
        QString slow; // the request answered after the switch
        QString token, sid;
    } cases[] = {
        {"address, school", "reportCard_generateReportPDF", QString::fromLatin1(kToken), "502"},
        {"address, user", "reportCard_generateReportPDF", "another-session", "501"},
        {"document, school", pdfPath, QString::fromLatin1(kToken), "502"},
        {"document, user", pdfPath, "another-session", "501"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.hold(c.slow);
        QTemporaryDir folder;
        const int asked = backend.count(c.slow), fetched = backend.count(pdfPath);
        auto saving = report->downloadAndSave(term2, folder.path());
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.slow) == asked + 1; }));
        signIn(c.token, c.sid);
        backend.release(c.slow);
        const ReportCardSave saved = await(std::move(saving));
        EXPECT_FALSE(saved.saved());
        EXPECT_FALSE(saved.ran);
        EXPECT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
        if (c.slow != pdfPath) {
            EXPECT_EQ(backend.count(pdfPath), fetched);
            EXPECT_FALSE(report->pdfUrl.get());
            EXPECT_FALSE(report->isGeneratingPdf.get());
        }
    }
}

// A learner's report that comes back once another school is chosen or another user signed in is
// the last one's: it is not shown, nor is its failure said.
TEST_F(ReportCardTest, AReportCardReadAnsweredAfterASwitchIsNotShown) {
    const struct {
        const char *name;
        int status; // the read's reply: 200 the report, else a failure
        QString token, sid;
    } cases[] = {
        {"report, school", 200, QString::fromLatin1(kToken), "502"},
        {"report, user", 200, "another-session", "501"},
        {"failure, school", 500, QString::fromLatin1(kToken), "502"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        report = &Di::put<ReportCardController>(nullptr, QString::fromLatin1(c.name));
        report->lidOverride = QStringLiteral("1");
        report->sidOverride = QStringLiteral("501");
        const StandInReply slow = c.status == 200 ? StandInReply::json(testutil::readFixture("marks/reportCard_getMarksForLearner.json"))
                                                  : StandInReply::json(Json{{"success", false}}, c.status);
        backend.replySequence("reportCard_getMarksForLearner", {slow});
        backend.hold("reportCard_getMarksForLearner"); // answered only once the switch is made
        const int asked = backend.count("reportCard_getMarksForLearner");
        auto loading = report->loadReportCard();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("reportCard_getMarksForLearner") == asked + 1; }));
        signIn(c.token, c.sid);
        backend.release("reportCard_getMarksForLearner");
        await(std::move(loading));
        EXPECT_FALSE(report->reportCard.get());
        EXPECT_FALSE(report->learner.get());
        EXPECT_FALSE(report->loadFailed.get());
        EXPECT_TRUE(report->failureText.get().isEmpty()) << report->failureText.get().toStdString();
        EXPECT_FALSE(report->isLoading.get());
    }
}

// Another year asked for, answered once another school was chosen: the year box says the new year,
// so the report still held (the year before's) is not left under it; the year is said not read.
TEST_F(ReportCardTest, AnotherYearAnsweredAfterASwitchLeavesNoOtherYearsReport) {
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    report = &Di::put<ReportCardController>(nullptr, QStringLiteral("late year"));
    report->lidOverride = QStringLiteral("1");
    report->sidOverride = QStringLiteral("501");
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    await(report->loadReportCard());
    ASSERT_TRUE(report->reportCard.get());
    const QString before = report->selectedYear.get();
    const QString asked = QString::number(before.toInt() - 1);
    backend.hold("reportCard_getMarksForLearner"); // answered only once another school is chosen
    const int reads = backend.count("reportCard_getMarksForLearner");
    auto loading = report->loadReportCard(asked);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("reportCard_getMarksForLearner") == reads + 1; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    backend.release("reportCard_getMarksForLearner");
    await(std::move(loading));
    EXPECT_EQ(report->selectedYear.get(), asked);
    EXPECT_FALSE(report->reportCard.get());
    EXPECT_TRUE(report->loadFailed.get());
    EXPECT_FALSE(report->isLoading.get());
}

TEST_F(ReportCardTest, ADownloadCutOffPartWaySavesNothing) {
    const ReportTermModel term2 = loaded().terms[1];
    QTemporaryDir folder;
    const QString pdfPath = QStringLiteral("/files/report.pdf");
    // 200 and a PDF's first bytes, then the connection closes short of the stated length.
    StandInReply cut;
    cut.body = "%PDF-1.4\n" + QByteArray(4000, 'x');
    cut.contentType = "application/pdf";
    cut.truncate = true;
    backend.replyWith(pdfPath, [cut](const StandInRequest &) { return cut; });
    backend.reply("reportCard_generateReportPDF", Json{{"success", true}, {"data", {{"url", (backend.origin() + pdfPath).toStdString()}}}});

    const ReportCardSave saved = await(report->downloadAndSave(term2, folder.path()));
    EXPECT_TRUE(saved.ran);
    EXPECT_FALSE(saved.saved());
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(backend.count(pdfPath), 1);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ReportCardTest, AnotherLearnersReportOfTheSameTermKeepsTheFirst) {
    const ReportTermModel term2 = loaded().terms[1];
    const QString year = report->selectedYear.get();
    const QString plain = QStringLiteral("ReportCard_Term_2_%1.pdf").arg(year);
    const QString second = QStringLiteral("ReportCard_Term_2_%1 (2).pdf").arg(year);
    QTemporaryDir folder;
    const QString pdfPath = QStringLiteral("/files/report.pdf");
    backend.reply("reportCard_generateReportPDF", Json{{"success", true}, {"data", {{"url", (backend.origin() + pdfPath).toStdString()}}}});
    const struct {
        const char *lid;
        QByteArray body;
        QString fileName; // the name it is saved as
        QStringList files; // the folder afterwards
    } steps[] = {
        {"1", "%PDF-1.4\n% learner one\n", plain, {plain}},
        {"2", "%PDF-1.4\n% learner two\n", second, {plain, second}},
        {"2", "%PDF-1.4\n% learner two\n", second, {plain, second}}, // the same bytes again: no copy
        {"1", "%PDF-1.4\n% learner one\n", plain, {plain, second}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.fileName.toStdString() + " for learner " + step.lid);
        report->lidOverride = QString::fromLatin1(step.lid);
        backend.replyRaw(pdfPath, 200, step.body, "application/pdf");
        const ReportCardSave saved = await(report->downloadAndSave(term2, folder.path()));
        ASSERT_TRUE(saved.saved()) << saved.error.toStdString();
        EXPECT_EQ(saved.fileName, step.fileName);
        EXPECT_EQ(QFileInfo(saved.path).fileName(), step.fileName);
        QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QStringList expected = step.files;
        files.sort();
        expected.sort();
        EXPECT_EQ(files, expected);
    }
    QFile first(QDir(folder.path()).filePath(plain));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("%PDF-1.4\n% learner one\n"));
    QFile other(QDir(folder.path()).filePath(second));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("%PDF-1.4\n% learner two\n"));
}

TEST_F(ReportCardTest, NoSchoolOrLearnerSendsNothing) {
    report->sidOverride = QString();
    await(report->loadReportCard());
    EXPECT_EQ(backend.count("reportCard_getMarksForLearner"), 0);
    EXPECT_FALSE(report->reportCard.get());
}

// The year is changed while the first year's report is still on its way: the report held (and
// the one whose PDF is made) is the year chosen last, whichever reply comes last.
TEST_F(ReportCardTest, TheYearChosenLastDecidesWhicheverReplyComesLast) {
    const Json slowReport = testutil::readFixture("marks/reportCard_getMarksForLearner.json");
    backend.replyWith("reportCard_getMarksForLearner", [slowReport](const StandInRequest &r) {
        if (r.field("Datayear") == "2024")
            return StandInReply::json(ok(Json{{"learner", {{"name", "Ann"}}}, {"terms", Json::array()}}));
        return StandInReply::json(slowReport);
    });
    backend.hold("reportCard_getMarksForLearner", [](const StandInRequest &r) { return r.field("Datayear") == "2025"; });
    auto first = report->loadReportCard(QStringLiteral("2025"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("reportCard_getMarksForLearner") == 1; }));
    await(report->loadReportCard(QStringLiteral("2024")));
    backend.release("reportCard_getMarksForLearner");
    await(std::move(first)); // the older year's reply comes last
    EXPECT_EQ(report->selectedYear.get(), "2024");
    ASSERT_TRUE(report->reportCard.get());
    EXPECT_TRUE(report->reportCard.get()->terms.isEmpty());
    ASSERT_TRUE(report->learner.get());
    EXPECT_EQ(report->learner.get()->name, "Ann");
    EXPECT_FALSE(report->isLoading.get());
}
