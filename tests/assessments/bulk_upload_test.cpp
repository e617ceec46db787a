// Bulk script upload: the file checks (the 100 MiB boundary, empty, not a PDF, a damaged PDF),
// the upload as a file part with its real progress, success only when confirmed, and the job's
// status read on the test clock until it ends or the screen closes.
#include "accessibility_audit.h"
#include "answers_util.h"
#include "assessments_test_world.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <functional>

#include "core/clock.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "views/assessments/bulk_upload_screen.h"

namespace bulk_upload_test_detail {
// A one-page PDF of exactly `size` bytes; the padding is a hole in the file, so even 100 MiB
// take no disk space.
void writePdf(const QString &path, qint64 size) {
    const QByteArray head = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                            "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                            "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n";
    auto tailFor = [&](qint64 padding) {
        const QByteArray obj4 = "4 0 obj<</Length " + QByteArray::number(padding) + ">>stream\n";
        const qint64 xrefAt = head.size() + obj4.size() + padding + 18;
        QByteArray xref = "xref\n0 5\n0000000000 65535 f \n";
        const qint64 offsets[] = {head.indexOf("1 0 obj"), head.indexOf("2 0 obj"), head.indexOf("3 0 obj"), qint64(head.size())};
        for (qint64 o : offsets)
            xref += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        return std::pair{obj4, "\nendstream endobj\n" + xref + "trailer<</Size 5/Root 1 0 R>>\nstartxref\n" +
                                   QByteArray::number(xrefAt) + "\n%%EOF\n"};
    };
    qint64 padding = size;
    for (int i = 0; i < 4; ++i) {
        const auto [obj4, tail] = tailFor(padding);
        padding = size - head.size() - obj4.size() - tail.size();
    }
    const auto [obj4, tail] = tailFor(padding);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(head + obj4);
    f.seek(f.pos() + padding);
    f.write(tail);
    f.close();
    ASSERT_EQ(QFile(path).size(), size);
}

class FakePicker : public IFilePicker {
public:
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) override {
        requests << request;
        if (failWith) {
            const PluginError thrown = *failWith;
            failWith.reset();
            throw thrown;
        }
        co_return next;
    }
    QList<PickedFile> next;
    std::optional<PluginError> failWith; // the next pick fails so
    QList<FilePickRequest> requests;
};

Json status(const char *word, int processed, int total, Json extra = Json::object()) {
    Json s{{"status", word}, {"totalPages", total}, {"processedPages", processed}, {"progressPercentage", total ? processed * 100 / total : 0},
           {"message", ""}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s[it.key()] = it.value();
    return Json{{"success", true}, {"data", s}};
}
} // namespace bulk_upload_test_detail

using namespace bulk_upload_test_detail;

class BulkUploadTest : public AssessmentsTest {
protected:
    void SetUp() override {
        AssessmentsTest::SetUp();
        picker = std::make_shared<FakePicker>();
        Plugins::registerPlugin<IFilePicker>(picker);
    }
    // Picks the file at `path` as `name` through the screen's button.
    void pick(BulkUploadScreen &screen, const QString &path, const QString &name) {
        PickedFile f;
        f.name = name;
        f.path = path;
        f.size = QFile(path).size();
        picker->next = {f};
        await(screen.selectFile());
    }
    std::shared_ptr<FakePicker> picker;
};

TEST_F(BulkUploadTest, FileSizesAndTheHundredMebibyteBoundary) {
    const std::pair<qint64, const char *> sizes[] = {
        {512, "512 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {104857600, "100.0 MB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(BulkUploadScreen::formatFileSize(bytes), QString::fromLatin1(text)) << bytes;

    BulkUploadScreen screen(12, "Assessment");
    EXPECT_EQ(screen.titleText(), "Bulk Upload - Assessment");
    const QString big = folder("pdf") + "/big.pdf";
    writePdf(big, BulkUploadScreen::kMaxFileBytes + 1);
    pick(screen, big, "big.pdf");
    EXPECT_FALSE(screen.selectedFile());
    EXPECT_EQ(toastTexts(), QStringList{"File Too Large: Maximum file size is 100MB. Your file is 100.0 MB."});
    ASSERT_EQ(picker->requests.size(), 1);
    EXPECT_EQ(picker->requests[0].allowedExtensions, QStringList{"pdf"});

    const QString limit = folder("pdf") + "/limit.pdf";
    writePdf(limit, BulkUploadScreen::kMaxFileBytes);
    pick(screen, limit, "limit.pdf");
    ASSERT_TRUE(screen.selectedFile());
    EXPECT_EQ(screen.selectedFile()->size, BulkUploadScreen::kMaxFileBytes);
    QFile::remove(big);
    QFile::remove(limit);
}

TEST_F(BulkUploadTest, BadFilesAreRefusedAndTheEarlierChoiceStays) {
    BulkUploadScreen screen(12, "Algebra");
    const QString good = folder("pdf") + "/class.pdf";
    writePdf(good, 2000);
    pick(screen, good, "class.pdf");
    ASSERT_TRUE(screen.selectedFile());

    auto write = [&](const char *name, const QByteArray &bytes) {
        const QString path = folder("pdf") + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    };
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {{"empty.pdf", "", "the file is empty"},
                 {"notes.pdf", "just some text", "the file is not a PDF"},
                 {"scan.txt", "%PDF-1.4\n", "the file is not a PDF"},
                 {"broken.pdf", "%PDF-1.4\n1 0 obj<<garbage", "the PDF cannot be opened (damaged or password protected)"}};
    for (const auto &c : cases) {
        toaster.shown.clear();
        pick(screen, write(c.name, c.bytes), c.name);
        EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Error: Failed to select file: ") + c.reason}) << c.name;
        EXPECT_TRUE(consoleHas(QStringLiteral("Error selecting file: ") + c.reason));
        ASSERT_TRUE(screen.selectedFile());
        EXPECT_EQ(screen.selectedFile()->name, "class.pdf");
    }
    // A file dialog that fails is said in words, not with its own text and path (the console has them).
    const struct {
        PluginError thrown;
        const char *said;
    } failures[] = {{PluginError(PluginError::kFailed, QStringLiteral("could not read /home/teacher/scans/class.pdf: Permission denied")),
                     "Error: Failed to select file: the file could not be opened"},
                    {PluginError::unavailable(QStringLiteral("File selection")),
                     "Error: Failed to select file: File selection is not available on this platform"}};
    for (const auto &f : failures) {
        toaster.shown.clear();
        picker->failWith = f.thrown;
        await(screen.selectFile());
        EXPECT_EQ(toastTexts(), QStringList{f.said});
        EXPECT_TRUE(consoleHas(QString::fromUtf8(f.thrown.what())));
        ASSERT_TRUE(screen.selectedFile());
        EXPECT_EQ(screen.selectedFile()->name, "class.pdf");
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

// A PDF removed or written anew after it was chosen went out as nothing, or past the limit, and
// was said only as "Failed to upload PDF": it is checked again as it goes, and nothing is sent.
TEST_F(BulkUploadTest, AFileThatChangedSinceItWasChosenIsNotSent) {
    BulkUploadScreen screen(12, "Algebra");
    const QString path = folder("pdf") + "/class.pdf";
    const struct {
        std::function<void()> change;
        const char *said;
    } cases[] = {{[&] { QFile::remove(path); }, "Upload Failed: The chosen PDF cannot be sent: the file is no longer there. Please choose it again."},
                 {[&] {
                      QFile f(path);
                      f.open(QIODevice::WriteOnly);
                      f.write("scanning…");
                  },
                  "Upload Failed: The chosen PDF cannot be sent: the file is not a PDF. Please choose it again."},
                 {[&] { writePdf(path, BulkUploadScreen::kMaxFileBytes + 1); },
                  "File Too Large: Maximum file size is 100MB. Your file is 100.0 MB."}};
    for (const auto &c : cases) {
        writePdf(path, 2000);
        pick(screen, path, "class.pdf");
        ASSERT_TRUE(screen.selectedFile());
        c.change();
        toaster.shown.clear();
        await(screen.uploadFile());
        EXPECT_EQ(toastTexts(), QStringList{QString::fromUtf8(c.said)});
        EXPECT_FALSE(screen.isUploading());
        EXPECT_TRUE(screen.selectedFile());
    }
    EXPECT_TRUE(backend.requests("uploadBulkAssessmentPDF").isEmpty());
    QFile::remove(path);
}

TEST_F(BulkUploadTest, UploadSendsTheFilePartThenPollsUntilTheJobEnds) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 300000);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    BulkUploadScreen screen(12, "Algebra");
    pick(screen, path, "class.pdf");
    backend.reply("uploadBulkAssessmentPDF", Json{{"success", true}, {"data", {{"jobId", "9"}}}, {"message", "Queued"}});
    backend.replySequence("getBulkProcessingStatus",
                          {StandInReply::json(status("queued", 0, 0)), StandInReply::json(status("processing", 2, 6)),
                           StandInReply::json(status("completed", 6, 6,
                                                     Json{{"successfulUploads", 2},
                                                          {"failedPages", 1},
                                                          {"results", Json::array({Json{{"learnerName", "Anele Dube"}, {"pageRange", "1-3"}, {"pageCount", 3}}})},
                                                          {"errors", Json::array({Json{{"page", 6}}})}}))});
    await(screen.uploadFile());

    const auto upload = backend.last("uploadBulkAssessmentPDF");
    ASSERT_TRUE(upload);
    const StandInRequest::File *file = upload->file("File");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "class.pdf");
    EXPECT_EQ(file->contentType, "application/pdf");
    EXPECT_EQ(file->data, bytes);
    EXPECT_FALSE(upload->hasField("File"));
    EXPECT_EQ(upload->field("AssessmentID"), "12");
    EXPECT_EQ(upload->field("UID"), "3001");
    EXPECT_DOUBLE_EQ(screen.uploadProgress(), 1.0);
    EXPECT_TRUE(toastTexts().contains("Upload Successful: PDF uploaded successfully. Processing started..."));

    // First check at once: a status word the screen does not know keeps the job followed.
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.processingStatus() && (*screen.processingStatus())["status"] == "queued"; }));
    EXPECT_EQ(screen.statusTitle(), "Processing PDF...");
    EXPECT_TRUE(screen.isPolling());
    EXPECT_EQ(backend.last("getBulkProcessingStatus")->field("JobID"), "9");

    Clock::advance(BulkUploadScreen::kPollMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.processingStatus() && (*screen.processingStatus())["status"] == "processing"; }));
    EXPECT_EQ(screen.statusTitle(), "Processing PDF...");
    Clock::advance(BulkUploadScreen::kPollMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusTitle() == "Processing Complete"; }));
    EXPECT_FALSE(screen.isPolling());
    EXPECT_EQ(screen.resultLines(), QStringList({"Anele Dube | Pages 1-3 (3 pages)", "Page 6 | Unknown error"}));
    Clock::advance(3 * BulkUploadScreen::kPollMs);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("getBulkProcessingStatus").size(), 3);
    EXPECT_TRUE(screen.startButton()); // the file stays chosen for another upload
}

TEST_F(BulkUploadTest, UnconfirmedUploadsFailAndPollingStopsWithTheScreen) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    auto screen = std::make_unique<BulkUploadScreen>(12, "Algebra");
    pick(*screen, path, "class.pdf");

    const std::pair<Json, const char *> refusals[] = {
        {Json{{"success", false}, {"message", "Too big"}}, "Upload Failed: Too big"},
        {Json{{"success", 1}, {"data", {{"jobId", 4}}}}, "Upload Failed: Failed to upload PDF"},
        {Json{{"success", "true"}, {"data", {{"jobId", 4}}}}, "Upload Failed: Failed to upload PDF"},
        // Taken, but with no job to follow: said, and the form is offered again.
        {Json{{"success", true}, {"data", Json::object()}}, "Upload Failed: The server did not start processing the PDF. Please try again."},
        {Json{{"success", true}}, "Upload Failed: The server did not start processing the PDF. Please try again."},
        {Json{{"success", true}, {"data", {{"jobId", ""}}}}, "Upload Failed: The server did not start processing the PDF. Please try again."},
        {Json{{"success", true}, {"data", {{"jobId", 0}}}}, "Upload Failed: The server did not start processing the PDF. Please try again."}};
    for (const auto &[reply, text] : refusals) {
        toaster.shown.clear();
        backend.reply("uploadBulkAssessmentPDF", reply);
        await(screen->uploadFile());
        EXPECT_TRUE(toastTexts().contains(QString::fromLatin1(text))) << toastTexts().join('|').toStdString();
        EXPECT_FALSE(toastTexts().contains("Upload Successful: PDF uploaded successfully. Processing started..."));
        EXPECT_FALSE(screen->isPolling());
        EXPECT_FALSE(screen->isUploading());
        EXPECT_TRUE(screen->selectedFile());
        ASSERT_TRUE(screen->startButton());
        EXPECT_TRUE(screen->startButton()->isEnabled());
    }
    EXPECT_EQ(backend.requests("getBulkProcessingStatus").size(), 0);

    // Sent whole and no reply in time: the school may be processing it, so not "Upload Failed";
    // the file stays chosen and nothing is sent again by itself.
    toaster.shown.clear();
    const qsizetype uploads = backend.requests("uploadBulkAssessmentPDF").size();
    backend.reply("uploadBulkAssessmentPDF", Json{{"success", true}, {"data", {{"jobId", 4}}}}, 504);
    await(screen->uploadFile());
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("No Reply: ") + QString::fromLatin1(BulkUploadScreen::kNoReplyText)))
        << toastTexts().join('|').toStdString();
    EXPECT_FALSE(toastTexts().join('|').contains("Upload Failed"));
    EXPECT_EQ(backend.requests("uploadBulkAssessmentPDF").size(), uploads + 1);
    EXPECT_TRUE(screen->selectedFile());
    EXPECT_FALSE(screen->isUploading());

    // A job that never ends is followed only while the screen is open.
    backend.reply("uploadBulkAssessmentPDF", Json{{"success", true}, {"data", {{"jobId", 5}}}});
    backend.reply("getBulkProcessingStatus", status("processing", 1, 10));
    await(screen->uploadFile());
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->statusTitle() == "Processing PDF..."; }));
    Clock::advance(BulkUploadScreen::kPollMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getBulkProcessingStatus").size() == 2; }));
    screen.reset();
    Clock::advance(5 * BulkUploadScreen::kPollMs);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("getBulkProcessingStatus").size(), 2);
}

// Status reads refused tick after tick: after a few in a row the screen says the status could not
// be read, stops asking and offers Retry, which follows the same job again.
TEST_F(BulkUploadTest, StatusReadsRefusedInARowAreSaidAndRetriedOnRequest) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    BulkUploadScreen screen(12, "Algebra");
    pick(screen, path, "class.pdf");
    const StandInReply refused = StandInReply::json(Json{{"success", false}, {"message", "Busy"}});
    backend.reply("uploadBulkAssessmentPDF", Json{{"success", true}, {"data", {{"jobId", 9}}}});
    backend.replySequence("getBulkProcessingStatus", {StandInReply::json(status("processing", 2, 6)), refused, refused, refused,
                                                      StandInReply::json(status("completed", 6, 6, Json{{"successfulUploads", 2}}))});
    await(screen.uploadFile());
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusTitle() == "Processing PDF..."; }));
    for (int tick = 1; tick <= BulkUploadScreen::kMaxUnreadStatus; ++tick) {
        EXPECT_FALSE(screen.isStatusUnread()) << tick;
        Clock::advance(BulkUploadScreen::kPollMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getBulkProcessingStatus").size() == 1 + tick; }));
        ASSERT_TRUE(testutil::settle()); // the refusal is taken in before the next tick
    }
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.isStatusUnread(); }));
    EXPECT_FALSE(screen.isPolling());
    auto *said = screen.findChild<QLabel *>("bulkStatusUnreadText");
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text(), QString::fromLatin1(BulkUploadScreen::kStatusUnreadText));
    EXPECT_FALSE(screen.findChild<QLabel *>("bulkStatusTitle")); // no spinner for a job no longer followed
    EXPECT_FALSE(screen.startButton());                           // the job is kept: no second upload of it
    Clock::advance(5 * BulkUploadScreen::kPollMs);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("getBulkProcessingStatus").size(), 4);

    ASSERT_TRUE(screen.retryStatusButton());
    EXPECT_FALSE(screen.retryStatusButton()->accessibleName().isEmpty());
    QTest::mouseClick(screen.retryStatusButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusTitle() == "Processing Complete"; }));
    EXPECT_EQ(backend.last("getBulkProcessingStatus")->field("JobID"), "9");
    EXPECT_FALSE(screen.isStatusUnread());
    EXPECT_FALSE(screen.findChild<QLabel *>("bulkStatusUnreadText"));
    EXPECT_FALSE(screen.isPolling());
}

// A second PDF sent after the first job ended: while the new job's status cannot be read, the
// first job's 'Processing Complete', its results and Done are not shown as the new PDF's outcome.
TEST_F(BulkUploadTest, AnEarlierJobsOutcomeIsNotShownForANewJobWhoseStatusCannotBeRead) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    BulkUploadScreen screen(12, "Algebra");
    pick(screen, path, "class.pdf");
    backend.replySequence("uploadBulkAssessmentPDF", {StandInReply::json(Json{{"success", true}, {"data", {{"jobId", 9}}}}),
                                                      StandInReply::json(Json{{"success", true}, {"data", {{"jobId", 10}}}})});
    const StandInReply refused = StandInReply::json(Json{{"success", false}, {"message", "Busy"}});
    const Json results{{"successfulUploads", 2}, {"results", Json::array({Json{{"learnerName", "Anele Dube"}, {"pageRange", "1-3"}, {"pageCount", 3}}})}};
    backend.replySequence("getBulkProcessingStatus", {StandInReply::json(status("completed", 6, 6, results)), refused});
    await(screen.uploadFile());
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.findChild<QPushButton *>("bulkDone") != nullptr; }));

    await(screen.uploadFile()); // the file stays chosen: the teacher sends it again
    ASSERT_EQ(backend.requests("uploadBulkAssessmentPDF").size(), 2);
    for (int read = 1; read <= BulkUploadScreen::kMaxUnreadStatus; ++read) {
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getBulkProcessingStatus").size() == 1 + read; }));
        ASSERT_TRUE(testutil::settle()); // the refusal is taken in before the next tick
        if (read < BulkUploadScreen::kMaxUnreadStatus)
            Clock::advance(BulkUploadScreen::kPollMs);
    }
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.isStatusUnread(); }));
    EXPECT_EQ(backend.last("getBulkProcessingStatus")->field("JobID"), "10");
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(screen.findChild<QLabel *>("bulkStatusUnreadText"));
    EXPECT_FALSE(screen.findChild<QLabel *>("bulkStatusTitle"));
    EXPECT_FALSE(screen.findChild<QPushButton *>("bulkDone"));
    EXPECT_TRUE(screen.retryStatusButton());
}

// Each step builds the file card again, and the control used from the keyboard went with it (Tab
// began again at the page's top): a chosen file hands the keyboard to "Start Upload", a refused
// upload gives it back to the new "Start Upload", and removing the file to "Choose PDF File".
TEST_F(BulkUploadTest, TheKeyboardStaysOnTheFileCardThroughItsSteps) {
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    BulkUploadScreen screen(12, "Algebra");
    screen.resize(800, 600);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    PickedFile f;
    f.name = "class.pdf";
    f.path = path;
    f.size = 4000;
    picker->next = {f};
    auto focusName = [&] { return screen.focusWidget() ? screen.focusWidget()->objectName() : QString("(none)"); };

    ASSERT_TRUE(screen.chooseButton());
    screen.chooseButton()->setFocus();
    QTest::keyClick(screen.chooseButton(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.selectedFile().has_value(); }));
    EXPECT_EQ(focusName(), "bulkStartUpload");
    EXPECT_EQ(screen.focusWidget(), screen.startButton());

    backend.reply("uploadBulkAssessmentPDF", Json{{"success", false}, {"message", "Too big"}});
    backend.delay("uploadBulkAssessmentPDF", 50);
    QWidget *oldStart = screen.startButton();
    QTest::keyClick(oldStart, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.isUploading(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return !screen.isUploading() && screen.startButton(); }));
    EXPECT_EQ(screen.focusWidget(), screen.startButton());

    auto *clear = screen.findChild<QWidget *>("bulkClearFile");
    ASSERT_TRUE(clear);
    clear->setFocus();
    QTest::keyClick(clear, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.chooseButton() != nullptr; }));
    EXPECT_EQ(screen.focusWidget(), screen.chooseButton());
}

// A long file name without blanks, as scanners write them, stood on one line that widened the page
// past an 800-wide window: "Remove file" and the cards' right edges went out of sight behind a
// sideways scroll bar. The name breaks within the card, and is read and shown whole in its tip.
TEST_F(BulkUploadTest, ALongFileNameStaysWithinTheWindow) {
    const QString name = "Grade_10_Mathematics_Literacy_Controlled_Test_2_all_learners_scanned_2026-03-01_final_version_with_coversheets.pdf";
    const QString path = folder("pdf") + "/" + name;
    writePdf(path, 4000);
    BulkUploadScreen screen(12, "Algebra");
    screen.resize(800, 600);
    screen.show();
    pick(screen, path, name);
    ASSERT_TRUE(screen.selectedFile());
    auto *clear = screen.findChild<QWidget *>("bulkClearFile");
    auto *label = screen.findChild<QLabel *>("bulkFileName");
    ASSERT_TRUE(clear && label && screen.startButton());
    testutil::drainEvents();
    for (QWidget *w : {clear, static_cast<QWidget *>(label), static_cast<QWidget *>(screen.startButton())})
        EXPECT_LE(w->mapTo(&screen, QPoint(w->width(), 0)).x(), screen.width()) << w->objectName().toStdString();
    auto *scroll = screen.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(label->accessibleName(), name);
    EXPECT_EQ(label->toolTip(), name);
}

// The job's title was written in its status colour, and the green 'Processing Complete', orange
// 'Completed with Warnings', red 'Processing Failed' and red 'Errors:' read at 2.2 to 3.7:1 on the
// white cards; each now reads at 4.5:1 or better.
TEST_F(BulkUploadTest, TheJobsOutcomeReadsOnItsCard) {
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    const Json errors{{"successfulUploads", 1},
                      {"failedPages", 1},
                      {"results", Json::array({Json{{"learnerName", "Anele Dube"}, {"pageRange", "1-3"}, {"pageCount", 3}}})},
                      {"errors", Json::array({Json{{"page", 4}, {"error", "No QR code"}}})}};
    for (const char *word : {"completed", "partial", "failed"}) {
        SCOPED_TRACE(word);
        BulkUploadScreen screen(12, "Algebra");
        screen.resize(800, 1600); // every card in view
        screen.show();
        pick(screen, path, "class.pdf");
        backend.reply("uploadBulkAssessmentPDF", Json{{"success", true}, {"data", {{"jobId", 9}}}});
        backend.reply("getBulkProcessingStatus", status(word, 4, 4, errors));
        await(screen.uploadFile());
        ASSERT_TRUE(testutil::waitUntil([&] { return !screen.isPolling() && screen.processingStatus(); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(testutil::faintTexts(&screen).join("\n").toStdString(), "");
    }
}

// The screen closed (Back) while the PDF went: its answer was dropped without a word, so the
// teacher did not learn whether the class's scripts were taken or refused. It is still said.
TEST_F(BulkUploadTest, AnUploadAnsweredAfterTheScreenClosedIsStillSaid) {
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    const struct {
        StandInReply reply;
        QString said;
    } cases[] = {
        {StandInReply::json(Json{{"success", false}, {"message", "Too big"}}), "Upload Failed: Too big"},
        {StandInReply::json(Json{{"success", true}, {"data", {{"jobId", 4}}}}), "Upload Successful: PDF uploaded successfully. Processing started..."},
        {StandInReply::json(Json{{"success", true}}), QStringLiteral("Upload Failed: ") + QString::fromLatin1(BulkUploadScreen::kNoJobText)},
        {StandInReply::json(Json{{"success", true}, {"data", {{"jobId", 4}}}}, 504), QStringLiteral("No Reply: ") + QString::fromLatin1(BulkUploadScreen::kNoReplyText)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        toaster.shown.clear();
        backend.replySequence("uploadBulkAssessmentPDF", {c.reply});
        backend.delay("uploadBulkAssessmentPDF", 300);
        auto screen = std::make_unique<BulkUploadScreen>(12, "Algebra");
        pick(*screen, path, "class.pdf");
        const int sent = backend.count("uploadBulkAssessmentPDF");
        fireAndForget(screen->uploadFile(), "upload");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("uploadBulkAssessmentPDF") == sent + 1; }));
        screen.reset();
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.said); }, testutil::scaledWaitMs(5000))) << toastTexts().join('|').toStdString();
    }
    EXPECT_EQ(backend.requests("getBulkProcessingStatus").size(), 0); // nothing is followed for a closed screen
}

// Closed while the PDF went, then signed out (or moved to another school): the answer is the
// sender's, and the next user (or the other school) is told nothing of it.
TEST_F(BulkUploadTest, AClosedScreensUploadIsNotToldAfterTheSessionOrSchoolChanged) {
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    for (const bool otherSchool : {false, true}) {
        SCOPED_TRACE(otherSchool ? "another school" : "another session");
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        toaster.shown.clear();
        StandInReply taken = StandInReply::json(Json{{"success", true}, {"data", {{"jobId", 4}}}});
        taken.delayMs = 300;
        backend.replySequence("uploadBulkAssessmentPDF", {taken});
        auto screen = std::make_unique<BulkUploadScreen>(12, "Algebra");
        pick(*screen, path, "class.pdf");
        const int sent = backend.count("uploadBulkAssessmentPDF");
        fireAndForget(screen->uploadFile(), "upload");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("uploadBulkAssessmentPDF") == sent + 1; }));
        screen.reset();
        if (otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        else
            signIn(QStringLiteral("another-session"), QStringLiteral("501"));
        ASSERT_TRUE(testutil::settle());
        EXPECT_FALSE(toastTexts().join('|').contains("Upload")) << toastTexts().join('|').toStdString();
    }
}

// A chosen file whose name carries folders went to the school under that name ('../../class.pdf'),
// for it to store the class's scripts by a path it was handed; only the file's own name goes.
TEST_F(BulkUploadTest, OnlyTheFilesOwnNameGoesWithTheUpload) {
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    backend.reply("uploadBulkAssessmentPDF", Json{{"success", true}, {"data", {{"jobId", 4}}}});
    backend.reply("getBulkProcessingStatus", status("completed", 2, 2));
    const struct {
        const char *chosen, *sent;
    } cases[] = {{"../../class.pdf", "class.pdf"}, {"Term 1/Maths/class.pdf", "class.pdf"},
                 {"C:\\Scans\\class.pdf", "class.pdf"}, {"class.pdf", "class.pdf"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        BulkUploadScreen screen(12, "Algebra");
        pick(screen, path, QString::fromUtf8(c.chosen));
        await(screen.uploadFile());
        const auto upload = backend.last("uploadBulkAssessmentPDF");
        ASSERT_TRUE(upload && upload->file("File"));
        EXPECT_EQ(upload->file("File")->fileName.toStdString(), c.sent);
        EXPECT_TRUE(testutil::waitUntil([&] { return !screen.isPolling() && screen.processingStatus().has_value(); }));
    }
}

// Opening the PDF to check it read through the file on the window's thread, chosen and again at
// Start Upload: a class's scanned scripts (or a damaged file, read whole) stopped the window. The
// check runs on a worker with "Checking PDF..." shown, Choose and Start off meanwhile.
TEST_F(BulkUploadTest, TheChosenPdfIsCheckedOffTheWindowThread) {
    const QString path = folder("pdf") + "/class.pdf";
    writePdf(path, 4000);
    backend.reply("uploadBulkAssessmentPDF", Json{{"success", false}, {"message", "Too big"}});
    BulkUploadScreen screen(12, "Algebra");
    screen.resize(800, 600);
    screen.show();
    // Every worker is held: a check on this thread would end before they are let go. They are let
    // go however the test ends.
    QThreadPool *pool = QThreadPool::globalInstance();
    const auto release = std::make_shared<QSemaphore>();
    const int workers = pool->maxThreadCount();
    const auto hold = [&] {
        for (int i = 0; i < workers; ++i)
            pool->start([release] { release->acquire(); });
    };
    auto letGo = qScopeGuard([&] { release->release(workers); });
    const auto checkingShown = [&] {
        auto *label = screen.findChild<QLabel *>("bulkChecking");
        return label && label->isVisible() && label->text() == "Checking PDF...";
    };
    PickedFile f;
    f.name = "class.pdf";
    f.path = path;
    f.size = 4000;
    picker->next = {f};

    hold();
    auto choosing = screen.selectFile();
    testutil::drainEvents();
    EXPECT_TRUE(screen.isChecking());
    EXPECT_FALSE(screen.selectedFile());
    EXPECT_TRUE(checkingShown());
    ASSERT_TRUE(screen.chooseButton());
    EXPECT_FALSE(screen.chooseButton()->isEnabled());
    release->release(workers);
    await(std::move(choosing));
    EXPECT_FALSE(screen.isChecking());
    ASSERT_TRUE(screen.selectedFile());
    EXPECT_FALSE(checkingShown());

    hold();
    auto uploading = screen.uploadFile();
    testutil::drainEvents();
    EXPECT_TRUE(screen.isChecking());
    EXPECT_TRUE(checkingShown());
    EXPECT_FALSE(screen.startButton());
    EXPECT_TRUE(backend.requests("uploadBulkAssessmentPDF").isEmpty());
    letGo.dismiss();
    release->release(workers);
    await(std::move(uploading));
    EXPECT_EQ(backend.requests("uploadBulkAssessmentPDF").size(), 1);
    EXPECT_FALSE(screen.isChecking());
    EXPECT_TRUE(screen.startButton());
}
