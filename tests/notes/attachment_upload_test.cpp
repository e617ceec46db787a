// The shared attachment slots and the sequential upload run of the note and news editors.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImageReader>

#include "notes_world.h"
#include "utils/media/upload_runner.h"

class AttachmentUploadTest : public NotesWorld {
protected:
    UploadRunner runner;
    QList<QString> progress;
    void SetUp() override {
        NotesWorld::SetUp();
        QObject::connect(&runner, &UploadRunner::progressChanged, &runner,
                         [this](int done, int total) { progress << UploadRunner::percentText(done, total); });
    }
    // A PDF file in the folder, made `size` bytes long when given (sparse: nothing more written);
    // empty when it could not be made.
    static QString pdfFile(const QTemporaryDir &dir, const QString &name, qint64 size = 0) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf()) != pdf().size() || (size > 0 && !f.resize(size)))
            return QString();
        return path;
    }
    static MediaAttachment recorded(const QString &name) {
        MediaAttachment a = MediaAttachment::createVoiceNoteAttachment(name, 4, 6);
        a.localData = QByteArrayLiteral("AUDIO!");
        return a;
    }
};

TEST(AttachmentSlots, LoaderSortsStoredEntriesIntoSlots) {
    struct Case {
        const char *media;
        int images, pdfs, voice, youtube, video;
        const char *firstImage, *firstPdf;
    };
    const Case cases[] = {
        {"a.jpg, b.pdf, c.m4a, d.mp4", 1, 1, 1, 0, 1, "a.jpg", "b.pdf"},
        {"1.png,2.png,3.png,4.png,5.png,6.png,7.png", 5, 0, 0, 0, 0, "1.png", ""},
        {"Photo.JPG,Scan.PDF,docs/pdfs/letter,noext", 2, 2, 0, 0, 0, "Photo.JPG", "Scan.PDF"},
        {"https://www.youtube.com/watch?v=abcdefghijk,x.wav,y.mp3", 0, 0, 1, 1, 0, "", ""},
        {"", 0, 0, 0, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        AttachmentSlots s;
        const auto loaded = s.loadExisting(QString::fromUtf8(c.media), QStringLiteral("1/News"));
        SCOPED_TRACE(c.media);
        EXPECT_EQ(loaded.images, c.images);
        EXPECT_EQ(loaded.pdfs, c.pdfs);
        EXPECT_EQ(loaded.voiceNotes, c.voice);
        EXPECT_EQ(loaded.youTube, c.youtube);
        EXPECT_EQ(loaded.videos, c.video);
        EXPECT_EQ(s.images[0].name, QString::fromUtf8(c.firstImage));
        EXPECT_EQ(s.pdfs[0].name, QString::fromUtf8(c.firstPdf));
    }
    AttachmentSlots s;
    s.loadExisting(QStringLiteral("a.jpg,x.wav,y.mp3"), QStringLiteral("1/News"));
    EXPECT_EQ(s.images[0].existingUrl, "1/News/a.jpg");
    AttachmentSlots named;
    named.loadExisting(QStringLiteral("http_notes #2.jpg,https://cdn.example/b.jpg"), QStringLiteral("1/News"));
    EXPECT_EQ(named.images[0].existingUrl, "1/News/http_notes%20%232.jpg"); // a name beginning "http", in the folder
    EXPECT_EQ(named.images[1].existingUrl, "https://cdn.example/b.jpg");
    ASSERT_TRUE(s.voice);
    EXPECT_EQ(*s.voice->filename, "y.m4a"); // the later voice note wins, named by the voice-note rule
    EXPECT_FALSE(s.hasPendingUploads());    // nothing stored is sent again
}

// Stored entries past the slots are not shown but stay in the media text a save sends.
TEST(AttachmentSlots, EntriesWithoutASlotStayInTheMediaText) {
    const struct {
        const char *media, *saved;
    } cases[] = {
        {"1.png,2.png,3.png,4.png,5.png,6.png,7.png,a.pdf", "1.png,2.png,3.png,4.png,5.png,6.png,7.png,a.pdf"},
        {"1.pdf,2.pdf,3.pdf,4.pdf,5.pdf,6.pdf", "1.pdf,2.pdf,3.pdf,4.pdf,5.pdf,6.pdf"},
        {"https://www.youtube.com/watch?v=aaaaaaaaaaa,https://youtu.be/bbbbbbbbbbb,a.mp4,b.mp4",
         "https://www.youtube.com/watch?v=aaaaaaaaaaa,https://youtu.be/bbbbbbbbbbb,a.mp4,b.mp4"},
        {"x.m4a,y.m4a,p.png", "p.png,x.m4a,y.m4a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.media);
        AttachmentSlots s;
        s.loadExisting(QString::fromUtf8(c.media), QStringLiteral("1/News"));
        EXPECT_EQ(s.mediaText(), QString::fromUtf8(c.saved));
    }
    // A picture removed from its slot goes; the one kept aside stays.
    AttachmentSlots s;
    s.loadExisting(QStringLiteral("1.png,2.png,3.png,4.png,5.png,6.png"), QStringLiteral("1/News"));
    s.clearImage(0);
    EXPECT_EQ(s.mediaText(), "2.png,3.png,4.png,5.png,6.png");
}

TEST(AttachmentSlots, MediaTextKeepsSlotOrderAndKindOrder) {
    AttachmentSlots s;
    EXPECT_EQ(s.mediaText(), std::nullopt);
    s.setImage(2, QStringLiteral("c.png"), QByteArray("x"));
    s.setImage(0, QStringLiteral("a.png"), QByteArray("x"));
    s.setPdf(1, QStringLiteral("p.pdf"), QString(), QByteArray("x"));
    s.setVoiceNote(MediaAttachment::createVoiceNoteAttachment(QStringLiteral("v.m4a"), 1, 1));
    s.setYouTube(MediaAttachment::createYouTubeAttachment(QStringLiteral("t"), QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")));
    s.setTeacherVideo(MediaAttachment::createVideoAttachment(QStringLiteral("teacher_video_1_2.mp4")));
    EXPECT_EQ(*s.mediaText(), "a.png,c.png,p.pdf,v.m4a,https://www.youtube.com/watch?v=abcdefghijk,teacher_video_1_2.mp4");
    s.clearImage(0);
    EXPECT_EQ(s.firstFreeImage(), 0);
    EXPECT_EQ(s.images[2].name, "c.png"); // slots are never compacted
}

TEST(AttachmentSlots, BadFilesAreRefusedWithTheirName) {
    QByteArray png;
    {
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    EXPECT_EQ(AttachmentChecks::checkPicture("a.png", png), "");
    EXPECT_EQ(AttachmentChecks::checkPicture("notes.txt", "hello"), "notes.txt is not a picture");
    EXPECT_EQ(AttachmentChecks::checkPicture("zero.png", QByteArray()), "zero.png is empty");
    EXPECT_EQ(AttachmentChecks::checkSize("big.pdf", qint64(200) * 1024 * 1024), "big.pdf is too large (at most 50 MB)");
    EXPECT_EQ(AttachmentChecks::checkPdf("fake.pdf", png), "fake.pdf is not a PDF document");
    EXPECT_EQ(AttachmentChecks::checkPdf("ok.pdf", "%PDF-1.7\n"), "");
    PickedFile gone{QStringLiteral("gone.pdf"), QStringLiteral("/nonexistent/gone.pdf"), 10, {}};
    EXPECT_EQ(AttachmentChecks::readPicked(gone), std::nullopt);
}

TEST(AttachmentSlots, ThumbnailNames) {
    EXPECT_EQ(thumbnailNameOf("ab12.png"), "ab12_thumbnail.png");
    EXPECT_EQ(thumbnailNameOf("scan"), "scan_thumbnail.jpg");
    EXPECT_EQ(thumbnailNameOf("a.b.jpeg"), "a.b_thumbnail.jpeg");
}

TEST_F(AttachmentUploadTest, UploadsOneAfterAnotherWithThumbnailsAndProgress) {
    runner.media.setImage(0, QStringLiteral("a.png"), png());
    runner.media.setImage(3, QStringLiteral("b.png"), png(300, 90));
    runner.media.setImage(4, QStringLiteral("broken.png"), QByteArray("not a picture"));
    runner.media.setPdf(1, QStringLiteral("c.pdf"), QString(), pdf());
    runner.media.setVoiceNote(recorded(QStringLiteral("rec.m4a")));
    UploadRunnerSettings notes; // pictures to News, JPEG 85 thumbnails named from the stored name
    EXPECT_EQ(runner.countWork(notes), 8);
    const UploadRunResult r = await(runner.run(notes, QStringLiteral("77")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(uploads(), (QStringList{"News/a.png", "News/srv-a_thumbnail.png", "News/b.png", "News/srv-b_thumbnail.png",
                                      "News/broken.png", "News/c.pdf", "VoiceNotes/rec.m4a"}));
    EXPECT_EQ(progress, (QStringList{"0%", "13%", "25%", "38%", "50%", "63%", "75%", "88%"}));
    EXPECT_EQ(*runner.media.mediaText(), "srv-a.png,srv-b.png,srv-broken.png,srv-c.pdf,srv-rec.m4a");
    EXPECT_TRUE(runner.media.voice->localData.isEmpty());
    // The thumbnail is a 125 x 125 JPEG whatever the picture's shape.
    const auto thumbReq = backend.requests(QStringLiteral("universalUpload"))[3];
    QByteArray data = thumbReq.file(QStringLiteral("file"))->data;
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(125, 125));
    EXPECT_EQ(thumbReq.field(QStringLiteral("sid")), "77");
}

TEST_F(AttachmentUploadTest, AFailedFileStopsTheRunAndARetrySendsOnlyWhatIsLeft) {
    runner.media.setImage(0, QStringLiteral("a.png"), png());
    runner.media.setImage(1, QStringLiteral("b.png"), png());
    runner.media.setPdf(0, QStringLiteral("c.pdf"), QString(), pdf());
    failing->insert(QStringLiteral("b.png"));
    UploadRunnerSettings news;
    news.thumbnails = false;
    news.fileCategory = UploadCategory::Notes;
    UploadRunResult r = await(runner.run(news, QString()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Failed to upload b.png: Disk full"); // the school's reason with the file
    EXPECT_EQ(runner.media.images[0].name, "srv-a.png");
    EXPECT_EQ(runner.media.images[1].name, "b.png");
    EXPECT_EQ(runner.media.images[1].error, "Failed to upload b.png: Disk full");
    EXPECT_EQ(uploads(), (QStringList{"Notes/a.png", "Notes/b.png"})); // the PDF was not sent
    EXPECT_EQ(backend.last(QStringLiteral("universalUpload"))->field(QStringLiteral("sid")), "0");
    EXPECT_FALSE(runner.isRunning());

    failing->clear();
    backend.clearRequests();
    r = await(runner.run(news, QString()));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(uploads(), (QStringList{"Notes/b.png", "Notes/c.pdf"}));
    EXPECT_EQ(*runner.media.mediaText(), "srv-a.png,srv-b.png,srv-c.pdf");
}

// A picture stored whose thumbnail failed (the news editor stops there) is not stored a second
// time by the retry: only its thumbnail goes again, under the same name.
TEST_F(AttachmentUploadTest, ARetryAfterAFailedThumbnailSendsOnlyTheThumbnail) {
    runner.media.setImage(0, QStringLiteral("a.png"), png());
    runner.media.setImage(1, QStringLiteral("b.png"), png());
    failing->insert(QStringLiteral("a_thumbnail.png"));
    UploadRunnerSettings news;
    news.thumbnailFromStoredName = false;
    news.thumbnailFailureStops = true;
    UploadRunResult r = await(runner.run(news, QStringLiteral("77")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Failed to upload a_thumbnail.png: Disk full");
    EXPECT_EQ(uploads(), (QStringList{"News/a.png", "News/a_thumbnail.png"}));
    EXPECT_EQ(runner.media.images[0].error, "Failed to upload a_thumbnail.png: Disk full");
    EXPECT_TRUE(runner.media.hasPendingUploads());
    EXPECT_EQ(runner.countWork(news), 3); // a's thumbnail, then b and its thumbnail

    failing->clear();
    backend.clearRequests();
    progress.clear();
    r = await(runner.run(news, QStringLiteral("77")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(uploads(), (QStringList{"News/a_thumbnail.png", "News/b.png", "News/b_thumbnail.png"}));
    EXPECT_EQ(progress, (QStringList{"0%", "33%", "67%", "100%"}));
    EXPECT_EQ(*runner.media.mediaText(), "srv-a.png,srv-b.png");
    EXPECT_TRUE(runner.media.images[0].error.isEmpty());
    EXPECT_FALSE(runner.media.hasPendingUploads());
}

// A file that went out without a reply in time may be on the server: the run stops there as on a
// failure, but neither the run nor the slot calls it failed; a refusal still is.
TEST_F(AttachmentUploadTest, AFileWithoutAReplyIsNotCalledFailed) {
    const QString noReply = QStringLiteral("No reply came in time: b.pdf may have been uploaded, but it is not attached. Please "
                                           "check your connection before uploading it again.");
    backend.replyWith(QStringLiteral("universalUpload"), [](const StandInRequest &r) {
        if (r.field(QStringLiteral("fileName")) == QLatin1String("b.pdf"))
            return StandInReply::json(Json{{"success", true}}, 504); // the proxy gave up waiting
        return StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", "srv-" + r.field(QStringLiteral("fileName"))}}}});
    });
    runner.media.setPdf(0, QStringLiteral("a.pdf"), QString(), pdf());
    runner.media.setPdf(1, QStringLiteral("b.pdf"), QString(), pdf());
    runner.media.setPdf(2, QStringLiteral("c.pdf"), QString(), pdf());
    const UploadRunResult r = await(runner.run(UploadRunnerSettings{}, QStringLiteral("77")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.outcomeUnknown);
    EXPECT_EQ(r.failedName, "b.pdf");
    EXPECT_EQ(r.message, noReply);
    EXPECT_EQ(runner.media.pdfs[1].error, noReply);
    EXPECT_FALSE(runner.media.pdfs[1].uploaded);
    EXPECT_EQ(uploads(), (QStringList{"News/a.pdf", "News/b.pdf"})); // sent once, nothing after it

    runner.media.setVoiceNote(recorded(QStringLiteral("Recording.m4a")));
    runner.media.clearPdf(1);
    runner.media.clearPdf(2);
    backend.replyWith(QStringLiteral("universalUpload"), [](const StandInRequest &) {
        return StandInReply::json(Json{{"success", false}, {"desc", "Disk full"}});
    });
    const UploadRunResult refused = await(runner.run(UploadRunnerSettings{}, QStringLiteral("77")));
    EXPECT_FALSE(refused.outcomeUnknown);
    EXPECT_EQ(refused.message, "Failed to upload Recording.m4a: Disk full");

    // Without words of the school's (a refusal without a reason, a server's error page) the file
    // alone is named: nothing of the reply's body is shown.
    const struct {
        StandInReply reply;
    } plain[] = {{StandInReply::json(Json{{"success", false}})}, {StandInReply::json(Json{{"success", false}, {"desc", 42}})},
                 {[] { StandInReply r; r.status = 500; r.body = "<html>Internal error at 10.0.0.7</html>"; r.contentType = "text/html"; return r; }()}};
    for (const auto &k : plain) {
        const StandInReply reply = k.reply;
        backend.replyWith(QStringLiteral("universalUpload"), [reply](const StandInRequest &) { return reply; });
        const UploadRunResult said = await(runner.run(UploadRunnerSettings{}, QStringLiteral("77")));
        EXPECT_FALSE(said.ok);
        EXPECT_EQ(said.message, "Failed to upload Recording.m4a");
    }
}

// The stored list is joined by commas, so a picked name never brings one into a slot: the upload,
// the stored name and the list agree, and the list reads back as the same files.
TEST_F(AttachmentUploadTest, ACommaInAPickedNameDoesNotSplitTheStoredList) {
    runner.media.setImage(0, QStringLiteral("Prize giving, 2024.png"), png());
    runner.media.setPdf(0, QStringLiteral("Smith, J - report.pdf"), QString(), pdf());
    UploadRunnerSettings news;
    news.thumbnails = false;
    const UploadRunResult r = await(runner.run(news, QStringLiteral("77")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(uploads(), (QStringList{"News/Prize giving_ 2024.png", "News/Smith_ J - report.pdf"}));
    const QString stored = *runner.media.mediaText();
    EXPECT_EQ(stored, "srv-Prize giving_ 2024.png,srv-Smith_ J - report.pdf");
    AttachmentSlots again;
    const auto loaded = again.loadExisting(stored, QStringLiteral("77/News"));
    EXPECT_EQ(loaded.images, 1);
    EXPECT_EQ(loaded.pdfs, 1);
    EXPECT_EQ(again.images[0].name, "srv-Prize giving_ 2024.png");
    EXPECT_EQ(again.pdfs[0].name, "srv-Smith_ J - report.pdf");
}

TEST_F(AttachmentUploadTest, AFailedVoiceNoteIsNamedAndNotSaved) {
    runner.media.setVoiceNote(recorded(QStringLiteral("Recording.m4a")));
    UploadRunnerSettings news;
    news.voiceUploadName = [](const QString &name) { return QStringLiteral("77_") + name.section('.', 0, 0) + QStringLiteral("_news42.m4a"); };
    failing->insert(QStringLiteral("77_Recording_news42.m4a"));
    const UploadRunResult r = await(runner.run(news, QStringLiteral("77")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Failed to upload Recording.m4a: Disk full");
    EXPECT_EQ(runner.media.voiceError, "Failed to upload Recording.m4a: Disk full");
    EXPECT_EQ(uploads(), QStringList{"VoiceNotes/77_Recording_news42.m4a"});
}

// A PDF picked by its path is read when it is sent; one that can no longer be read fails by name.
TEST_F(AttachmentUploadTest, APdfPickedByItsPathIsReadWhenSent) {
    QTemporaryDir dir;
    const QString path = pdfFile(dir, QStringLiteral("minutes.pdf"));
    ASSERT_FALSE(path.isEmpty());
    runner.media.setPdf(0, QStringLiteral("minutes.pdf"), path);
    runner.media.setPdf(1, QStringLiteral("gone.pdf"), dir.filePath(QStringLiteral("gone.pdf")));
    const UploadRunResult r = await(runner.run(UploadRunnerSettings{}, QStringLiteral("77")));
    EXPECT_EQ(uploads(), QStringList{"News/minutes.pdf"});
    EXPECT_EQ(backend.requests(QStringLiteral("universalUpload"))[0].file(QStringLiteral("file"))->data, pdf());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Failed to upload gone.pdf");
}

// A PDF that has grown past the limit since it was picked is not sent, and its slot says why.
TEST_F(AttachmentUploadTest, APdfGrownPastTheLimitSincePickedIsNotSent) {
    QTemporaryDir dir;
    const QString path = pdfFile(dir, QStringLiteral("scan.pdf"), AttachmentChecks::kMaxFileBytes + 1);
    ASSERT_FALSE(path.isEmpty());
    runner.media.setPdf(0, QStringLiteral("scan.pdf"), path);
    const UploadRunResult r = await(runner.run(UploadRunnerSettings{}, QStringLiteral("77")));
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedName, "scan.pdf");
    EXPECT_EQ(r.message, "scan.pdf is too large (at most 50 MB)");
    EXPECT_EQ(runner.media.pdfs[0].error, r.message);
    EXPECT_FALSE(runner.media.pdfs[0].uploaded);
}

// A picked file is read from its path on a worker; bytes the picker gave are taken as they are.
TEST(AttachmentSlots, APickedFileIsReadFromItsPathOffTheWindowThread) {
    QTemporaryDir dir;
    PickedFile onDisk;
    onDisk.name = QStringLiteral("clip.mp4");
    onDisk.path = dir.filePath(onDisk.name);
    QFile f(onDisk.path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("video bytes");
    f.close();
    EXPECT_EQ(testutil::await(AttachmentChecks::readPickedOffThread(onDisk)), std::optional<QByteArray>("video bytes"));
    PickedFile given;
    given.bytes = "given";
    given.path = dir.filePath(QStringLiteral("absent.mp4"));
    EXPECT_EQ(testutil::await(AttachmentChecks::readPickedOffThread(given)), std::optional<QByteArray>("given"));
    PickedFile gone;
    gone.path = dir.filePath(QStringLiteral("absent.mp4"));
    EXPECT_EQ(testutil::await(AttachmentChecks::readPickedOffThread(gone)), std::nullopt);
}
