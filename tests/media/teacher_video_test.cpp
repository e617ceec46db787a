// Teacher videos: the upload panel's guidelines, checks and upload, and the player's address and
// failure roads with a fake player.
#include <gtest/gtest.h>
#include "answers_util.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "accessibility_audit.h"
#include "core/async.h"
#include "core/di.h"
#include "core/settings.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "media_panel_world.h"
#include "plugins/i_file_picker.h"
#include "plugins/i_file_saver.h"
#include "plugins/plugin_error.h"
#include "plugins/i_video_player.h"
#include "views/media/media_panel_ui.h"
#include "views/media/teacher_video_player_widget.h"
#include "views/media/teacher_video_upload_widget.h"
#include "views/media/voice_recording_widget.h"
#include "views/media/you_tube_embed_widget.h"
#include "views/media/you_tube_input_widget.h"

#include <QVBoxLayout>
#include <functional>

namespace teacher_video_test {
class Picker : public IFilePicker {
public:
    QList<PickedFile> next;
    int calls = 0;
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
        ++calls;
        QList<PickedFile> out = next;
        co_return out;
    }
};

class View : public IVideoView {
public:
    explicit View(QWidget *parent) : surface(new QWidget(parent)) {}
    QWidget *widget() override { return surface; }
    void setSource(QUrl s) override { source = s; }
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    void seek(qint64 ms) override { seeks << ms; }
    QWidget *surface;
    QUrl source;
    int plays = 0, pauses = 0;
    QList<qint64> seeks;
};

class Player : public IVideoPlayer {
public:
    bool available = true;
    View *last = nullptr;
    bool isAvailable() const override { return available; }
    std::unique_ptr<IVideoView> createView(QWidget *parent) override {
        auto v = std::make_unique<View>(parent);
        last = v.get();
        return v;
    }
};
} // namespace teacher_video_test

class TeacherVideoTest : public MediaPanelTest {
protected:
    void SetUp() override {
        MediaPanelTest::SetUp();
        picker = std::make_shared<teacher_video_test::Picker>();
        Plugins::registerPlugin<IFilePicker>(picker);
        player = std::make_shared<teacher_video_test::Player>();
        Plugins::registerPlugin<IVideoPlayer>(player);
    }
    PickedFile file(const QString &name, const QByteArray &bytes, qint64 size = -1) {
        const QString path = QDir(folder("picked")).filePath("video.bin");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return PickedFile{name, path, size < 0 ? bytes.size() : size, {}};
    }
    // Presses "Select Video File", answers the guidelines and waits for the panel.
    void pick(TeacherVideoUploadWidget &panel, const char *guidelines = "termsYes") {
        auto task = panel.pickAndUpload();
        ASSERT_TRUE(answer(guidelines));
        await(std::move(task));
    }
    QWidget *showVideoPanels(const MediaAttachment &link, const MediaAttachment &video);
    std::shared_ptr<teacher_video_test::Picker> picker;
    std::shared_ptr<teacher_video_test::Player> player;
};

TEST_F(TeacherVideoTest, FileChecksInOrder) {
    const qint64 limit = TeacherVideoUploadWidget::kMaxBytes;
    struct Case {
        QString name;
        qint64 size;
        QString error;
    };
    const Case cases[] = {
        {"Lesson.MP4", limit, ""},
        {"lesson.mp4", limit + 1, "Video file too large. Maximum size is 50MB"},
        {"clip", 10, "Unsupported video format. Use: mp4, mov, avi, webm"},
        {"lesson.mkv", 10, "Unsupported video format. Use: mp4, mov, avi, webm"},
        {"Adult-education intro.mov", 10, "Filename must be appropriate for educational content"},
        {"big adult.exe", limit + 5, "Video file too large. Maximum size is 50MB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TeacherVideoUploadWidget::validateVideoFile(c.name, c.size), c.error) << c.name.toStdString();
}

TEST_F(TeacherVideoTest, GuidelinesThenUploadUnderTheTeachersNameAndOnlyOnce) {
    signIn();
    backend.replyWith("universalUpload", [](const StandInRequest &r) {
        return StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", "../stored_" + r.field("fileName")}}}});
    });
    QList<MediaAttachment> added;
    TeacherVideoUploadWidget::Options o;
    o.onVideoAdded = [&](const MediaAttachment &a) { added << a; };
    TeacherVideoUploadWidget panel(o, &window);

    picker->next = {file("Lesson.MP4", "VIDEO-BYTES")};
    pick(panel, "termsNo");
    EXPECT_EQ(picker->calls, 0) << "no picker without the guidelines accepted";

    auto first = panel.pickAndUpload();
    ASSERT_TRUE(answer("termsYes"));
    auto second = panel.pickAndUpload(); // a second press while the first runs
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(backend.count("universalUpload"), 1);
    ASSERT_EQ(added.size(), 1);
    const auto r = backend.last("universalUpload");
    EXPECT_EQ(r->field("category"), "Videos");
    EXPECT_EQ(r->field("fileName"), QString("teacher_video_%1_0.MP4").arg(Clock::nowMs()));
    EXPECT_EQ(r->file("file")->data, QByteArray("VIDEO-BYTES"));
    EXPECT_EQ(added[0].type, MediaType::video);
    EXPECT_EQ(added[0].filename, "stored_" + r->field("fileName")) << "the server's name, as a plain name";
    EXPECT_EQ(added[0].duration, 120);
    EXPECT_EQ(added[0].size, 11);
    EXPECT_DOUBLE_EQ(panel.progress(), 1.0);
    EXPECT_TRUE(toasted("Success: Teacher video uploaded successfully"));

    // Remove asks, keeps the stored file and frees the panel for a new video.
    int removed = 0;
    TeacherVideoUploadWidget::Options ro;
    ro.existingVideo = added[0];
    ro.onVideoRemoved = [&] { ++removed; };
    TeacherVideoUploadWidget held(ro, &window);
    auto remove = held.removeVideo();
    ASSERT_TRUE(answer("confirmYes"));
    await(std::move(remove));
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(held.video().has_value());
}

TEST_F(TeacherVideoTest, RefusedFilesAndFailedUploadsAttachNothing) {
    signIn();
    QList<MediaAttachment> added;
    TeacherVideoUploadWidget::Options o;
    o.onVideoAdded = [&](const MediaAttachment &a) { added << a; };
    TeacherVideoUploadWidget panel(o, &window);

    picker->next = {file("lesson.mkv", "X")};
    pick(panel);
    EXPECT_EQ(panel.errorText(), "Unsupported video format. Use: mp4, mov, avi, webm");
    EXPECT_TRUE(showsErrorBox(&panel, "teacherVideoError", "Unsupported video format. Use: mp4, mov, avi, webm"));
    picker->next = {file("empty.mp4", "")};
    pick(panel);
    EXPECT_EQ(panel.errorText(), "Upload failed: Unable to read file data");
    backend.reply("universalUpload", Json{{"success", false}, {"desc", "Disk full"}});
    picker->next = {file("lesson.webm", "DATA")};
    pick(panel);
    EXPECT_EQ(panel.errorText(), "Upload failed: Server upload failed");
    EXPECT_TRUE(showsErrorBox(&panel, "teacherVideoError", "Upload failed: Server upload failed"));
    EXPECT_DOUBLE_EQ(panel.progress(), 0.0);
    EXPECT_FALSE(panel.isUploading());
    EXPECT_TRUE(panel.findChild<QPushButton *>("teacherVideoPick")->isEnabled());
    EXPECT_EQ(backend.count("universalUpload"), 1);
    EXPECT_TRUE(added.isEmpty());
}

// Select Video File turns off while the video uploads and Remove goes with the video: pressed
// from the keyboard, the keyboard waits on the panel (never on the page's next control, where
// the next Space would press it) and then lands on the control in their place.
TEST_F(TeacherVideoTest, TheKeyboardStaysOnThePanelThroughAnUploadAndARemove) {
    signIn();
    QPointer<TeacherVideoUploadWidget> panel;
    QPointer<QPushButton> save;
    ASSERT_TRUE(openAboveSaveNote(panel, save));
    // The keys go to the window's own focus (a toast may have made another window the active one).
    QWidget *pickButton = panel->findChild<QPushButton *>("teacherVideoPick");
    QWidget *removeButton = panel->findChild<QPushButton *>("teacherVideoRemove");
    ASSERT_TRUE(pickButton && removeButton);
    backend.delay("universalUpload", 400);
    const auto upload = [&](bool stored) {
        if (stored)
            backend.replyWith("universalUpload", [](const StandInRequest &r) {
                return StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", r.field("fileName")}}}});
            });
        else
            backend.reply("universalUpload", Json{{"success", false}, {"desc", "Disk full"}});
        picker->next = {file("lesson.mp4", "DATA")};
        pickButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pickButton, Qt::Key_Space);
        ASSERT_TRUE(answer("termsYes"));
        ASSERT_TRUE(testutil::waitUntil([&] { return panel->isUploading(); }));
        EXPECT_NE(window.focusWidget(), save) << "while uploading";
        EXPECT_EQ(window.focusWidget(), panel) << "while uploading";
        ASSERT_TRUE(testutil::waitUntil([&] { return !panel->isUploading(); }));
        QCoreApplication::processEvents();
    };
    upload(false);
    EXPECT_EQ(panel->errorText(), "Upload failed: Server upload failed");
    EXPECT_EQ(window.focusWidget(), pickButton) << "after a failed upload";
    upload(true);
    ASSERT_TRUE(panel->video().has_value());
    EXPECT_EQ(window.focusWidget(), removeButton) << "after the video was stored";

    QTest::keyClick(removeButton, Qt::Key_Space);
    ASSERT_TRUE(answer("confirmYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !panel->video().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), pickButton) << "after Remove";
    EXPECT_NE(window.focusWidget(), save);
}

// An upload answered after its user signed out, another signed in or another school was chosen
// is that school's video: it is not attached to the note now on view, and neither "uploaded" nor
// "Upload failed" is told there.
TEST_F(TeacherVideoTest, AnUploadAnsweredInAnotherSessionOrSchoolAttachesAndTellsNothing) {
    for (const auto &c : otherSessions()) {
        for (const bool stored : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (stored ? ", stored" : ", refused"));
            signIn();
            toaster.shown.clear();
            QList<MediaAttachment> added;
            TeacherVideoUploadWidget::Options o;
            o.onVideoAdded = [&](const MediaAttachment &a) { added << a; };
            TeacherVideoUploadWidget panel(o, &window);
            backend.replyWith("universalUpload", [&](const StandInRequest &r) {
                signIn(c.token, c.sid);
                return stored ? StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", r.field("fileName")}}}})
                              : StandInReply::json(Json{{"success", false}, {"desc", "Disk full"}});
            });
            picker->next = {file("lesson.mp4", "DATA")};
            pick(panel);
            EXPECT_EQ(backend.count("universalUpload"), 1);
            backend.clearRequests();
            EXPECT_TRUE(added.isEmpty());
            EXPECT_FALSE(panel.video().has_value());
            EXPECT_EQ(panel.errorText(), "");
            EXPECT_FALSE(panel.isUploading());
            EXPECT_EQ(toastTexts(), QStringList{});
        }
    }
}

// A video that went out without a reply may be on the server: the panel says so instead of
// "Upload failed", and attaches nothing.
TEST_F(TeacherVideoTest, NoReplyIsNotReportedAsAFailedUpload) {
    signIn();
    QList<MediaAttachment> added;
    TeacherVideoUploadWidget::Options o;
    o.onVideoAdded = [&](const MediaAttachment &a) { added << a; };
    TeacherVideoUploadWidget panel(o, &window);
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("universalUpload", Json{{"success", true}});
    backend.delay("universalUpload", 3000);
    picker->next = {file("lesson.mp4", "DATA")};
    pick(panel);
    EXPECT_TRUE(panel.errorText().startsWith("No reply came in time: the video may have been uploaded"));
    EXPECT_FALSE(panel.errorText().contains("failed"));
    EXPECT_FALSE(panel.isUploading());
    EXPECT_EQ(backend.count("universalUpload"), 1);
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(TeacherVideoTest, PlayerBuildsTheSchoolAddressAndPlaysThroughThePlugin) {
    Settings::setOverride("primary_host", "http://127.0.0.1:9");
    URLS::resetForTests();
    TeacherVideoPlayerWidget w(MediaAttachment::createVideoAttachment("teacher video 1.mp4", 90, 5 * 1048576), 200, &window);
    EXPECT_EQ(w.videoUrl(), "http://127.0.0.1:9/media/0/Videos/teacher%20video%201.mp4") << "no school selected: 0";
    EXPECT_FALSE(w.videoUrl().contains(kToken));
    EXPECT_EQ(w.findChild<QLabel *>("teacherVideoSize")->text(), "5.0MB");
    auto *spinner = w.findChild<QWidget *>("teacherVideoSpinner");
    auto *idleIcon = w.findChild<QLabel *>("teacherVideoIdleIcon");
    ASSERT_TRUE(spinner && idleIcon);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(idleIcon->isHidden());

    w.togglePlayback();
    ASSERT_NE(player->last, nullptr);
    EXPECT_EQ(player->last->source, QUrl(w.videoUrl()));
    EXPECT_TRUE(w.isLoading());
    EXPECT_EQ(w.findChild<QLabel *>("teacherVideoState")->text(), "Loading video...");
    EXPECT_FALSE(spinner->isHidden()) << "a spinner while loading";
    EXPECT_TRUE(idleIcon->isHidden()) << "not the play mark";
    player->last->onState(IVideoView::State::Playing);
    player->last->onProgress(30000, 90000);
    EXPECT_TRUE(w.isPlaying());
    EXPECT_EQ(w.findChild<QSlider *>("teacherVideoSlider")->value(), 333);
    w.togglePlayback();
    EXPECT_EQ(player->last->pauses, 1);
    w.seekTo(0.5);
    EXPECT_EQ(player->last->seeks.last(), 45000);
    EXPECT_EQ(w.findChild<QLabel *>("teacherVideoTimes")->text().left(5), "00:45");

    // The video fails to load: the error box with the player's text.
    player->last->onError("Resource not found");
    EXPECT_TRUE(w.hasError());
    EXPECT_EQ(w.errorText(), "Resource not found");
    EXPECT_EQ(TeacherVideoPlayerWidget::formatDuration(7500), "125:00");
}

TEST_F(TeacherVideoTest, PlayerRefusesBadNamesAndMissingPlayers) {
    struct Case {
        std::optional<QString> name;
        const char *error;
    };
    const Case cases[] = {{std::nullopt, "Invalid video filename"},
                          {QString(""), "Invalid video filename"},
                          {QString("../../etc/passwd"), "Invalid video filename"},
                          {QString("a\\b.mp4"), "Invalid video filename"}};
    for (const Case &c : cases) {
        MediaAttachment a = MediaAttachment::createVideoAttachment(c.name.value_or(""));
        a.filename = c.name;
        TeacherVideoPlayerWidget w(a, 200, &window);
        EXPECT_EQ(w.errorText(), c.error);
        EXPECT_TRUE(w.findChild<QPushButton *>("teacherVideoToggle")->isHidden());
        w.togglePlayback();
        EXPECT_EQ(player->last, nullptr) << "nothing is played";
    }
    Settings::setOverride("primary_host", "ftp://files.example");
    URLS::resetForTests();
    TeacherVideoPlayerWidget ftp(MediaAttachment::createVideoAttachment("v.mp4"), 200, &window);
    EXPECT_EQ(ftp.errorText(), "Invalid video address");

    Settings::setOverride("primary_host", backend.origin());
    URLS::resetForTests();
    player->available = false;
    TeacherVideoPlayerWidget none(MediaAttachment::createVideoAttachment("v.mp4"), 200, &window);
    none.togglePlayback();
    EXPECT_EQ(none.errorText(), "Video playback is not available on this computer");
}

// The media panels' and the video card's secondary texts (help lines, kinds, times, "Server
// Hosted") read on the panels' light grey and the card's white.
TEST_F(TeacherVideoTest, SecondaryTextsOfThePanelsAndTheCardRead) {
    // Room for the four panels one above the other: a squeezed card draws its texts over each other.
    window.resize(900, 1000);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(new VoiceRecordingWidget(VoiceRecordingWidget::Options{}));
    column->addWidget(new TeacherVideoUploadWidget(TeacherVideoUploadWidget::Options{}));
    column->addWidget(new YouTubeInputWidget(YouTubeInputWidget::Options{}));
    column->addWidget(new TeacherVideoPlayerWidget(MediaAttachment::createVideoAttachment("teacher_video_1.mp4", 120, 1234567)));
    fireAndForget(Navigator::instance().push([page] { return page; }), "panels");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isVisible(); }));
    const QString faint = testutil::faintTexts(&window, page).join("\n");
    for (const char *text : {"Supported", "Maximum size", "Server Hosted", "Original Teacher Content", "00:00", "Teachers Only"})
        EXPECT_FALSE(faint.contains(QString::fromLatin1(text))) << text << " in\n" << faint.toStdString();
    Navigator::instance().back();

    // The video-link card's "Educational" badge reads on its green.
    auto *card = new YouTubeEmbedWidget(MediaAttachment::createYouTubeAttachment("Fractions", "https://youtu.be/dQw4w9WgXcQ"));
    fireAndForget(Navigator::instance().push([card] { return card; }), "card");
    ASSERT_TRUE(testutil::waitUntil([&] { return card->isVisible(); }));
    const QString cardFaint = testutil::faintTexts(&window, card).join("\n");
    EXPECT_FALSE(cardFaint.contains("Educational")) << cardFaint.toStdString();
    Navigator::instance().back();
}

namespace teacher_video_test {
class Saver : public IFileSaver {
public:
    QCoro::Task<QString> saveFile(FileSaveRequest request) override {
        saved << request.suggestedName;
        if (!refusal.isEmpty())
            throw PluginError(PluginError::kFailed, refusal);
        co_return QStringLiteral("/tmp/") + request.suggestedName;
    }
    QStringList saved;
    QString refusal; // the write fails with this reason when set
};
} // namespace teacher_video_test

// Download pressed again while the first download is under way (its dialog open, or the video
// coming): nothing more is asked or fetched.
TEST_F(TeacherVideoTest, ASecondDownloadPressWhileOneIsUnderWayIsIgnored) {
    signIn();
    auto saver = std::make_shared<teacher_video_test::Saver>();
    Plugins::registerPlugin<IFileSaver>(saver);
    TeacherVideoPlayerWidget card(MediaAttachment::createVideoAttachment("teacher_video_1.mp4", 120, 1234567), 200, &window);
    const QString path = QUrl(card.videoUrl()).path();
    ASSERT_TRUE(path.endsWith("/Videos/teacher_video_1.mp4"));
    backend.replyRaw(path, 200, QByteArray(4096, 'v'), "video/mp4");
    backend.hold(path); // the video stays on its way while the strip is read and Download pressed
    card.downloadVideo();
    card.downloadVideo(); // while the dialog is open
    ASSERT_TRUE(answer("termsYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(path) == 1; }));
    // The strip says the download is under way in place of the size, and the size once it is done.
    auto *size = card.findChild<QLabel *>("teacherVideoSize");
    ASSERT_TRUE(size);
    EXPECT_TRUE(size->text().startsWith("Downloading")) << size->text().toStdString();
    card.downloadVideo(); // while the video comes
    backend.release(path);
    ASSERT_TRUE(testutil::waitUntil([&] { return saver->saved.size() == 1; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return size->text() == "1.2MB"; })) << size->text().toStdString();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(backend.count(path), 1);
    EXPECT_EQ(saver->saved, QStringList{"teacher_video_1.mp4"});
    // Done: the next press downloads again.
    card.downloadVideo();
    EXPECT_TRUE(answer("termsYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return saver->saved.size() == 2; }));
}

// After the save the user is told where the video went; a disk or folder that refuses it is said
// as that, with its reason, not as a download that failed.
TEST_F(TeacherVideoTest, ASavedVideoSaysWhereItWentAndARefusedWriteSaysWhy) {
    signIn();
    auto saver = std::make_shared<teacher_video_test::Saver>();
    Plugins::registerPlugin<IFileSaver>(saver);
    const struct {
        const char *what;
        QString refusal;
        const char *message;
    } cases[] = {
        {"saved", QString(), "Download Complete: Saved to /tmp/teacher_video_1.mp4"},
        {"disk full", QStringLiteral("could not write /tmp/teacher_video_1.mp4: No space left on device"),
         "Download Failed: The video could not be saved: could not write /tmp/teacher_video_1.mp4: No space left on device"},
    };
    for (const auto &c : cases) {
        TeacherVideoPlayerWidget card(MediaAttachment::createVideoAttachment("teacher_video_1.mp4", 120, 1234567), 200, &window);
        const QString path = QUrl(card.videoUrl()).path();
        backend.replyRaw(path, 200, QByteArray(4096, 'v'), "video/mp4");
        saver->refusal = c.refusal;
        toaster.shown.clear();
        card.downloadVideo();
        ASSERT_TRUE(answer("termsYes")) << c.what;
        ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().startsWith("Download C") || lastToast().startsWith("Download F"); }))
            << c.what;
        EXPECT_EQ(lastToast(), c.message) << c.what;
        EXPECT_TRUE(testutil::waitUntil([&] { return card.findChild<QLabel *>("teacherVideoSize")->text() == "1.2MB"; })) << c.what;
    }
}

// A download that does not arrive whole (cut off part-way, or larger than a teacher video may
// be) is said to have failed; nothing is offered to keep (a cut-off video was saved as if done).
TEST_F(TeacherVideoTest, ADownloadThatDoesNotArriveWholeIsNotSaved) {
    signIn();
    auto saver = std::make_shared<teacher_video_test::Saver>();
    Plugins::registerPlugin<IFileSaver>(saver);
    struct Case {
        const char *what;
        StandInReply reply;
        const char *message;
    };
    StandInReply cut;
    cut.body = QByteArray(64 * 1024, 'v');
    cut.contentType = "video/mp4";
    cut.truncate = true;
    StandInReply huge;
    huge.body = QByteArray(TeacherVideoPlayerWidget::kMaxDownloadBytes + 1, 'v');
    huge.contentType = "video/mp4";
    const Case cases[] = {{"cut off", cut, "Download Failed: The video could not be downloaded"},
                          {"too large", huge, "Download Failed: The video is larger than 50MB and was not downloaded"}};
    for (const Case &c : cases) {
        TeacherVideoPlayerWidget card(MediaAttachment::createVideoAttachment("teacher_video_1.mp4", 120, 1234567), 200, &window);
        const QString path = QUrl(card.videoUrl()).path();
        const StandInReply reply = c.reply;
        backend.replyWith(path, [reply](const StandInRequest &) { return reply; });
        toaster.shown.clear();
        card.downloadVideo();
        ASSERT_TRUE(answer("termsYes")) << c.what;
        ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().startsWith("Download Failed"); }, testutil::scaledWaitMs(20000))) << c.what;
        EXPECT_EQ(lastToast(), c.message) << c.what;
        EXPECT_TRUE(saver->saved.isEmpty()) << c.what;
        EXPECT_TRUE(testutil::waitUntil([&] { return card.findChild<QLabel *>("teacherVideoSize")->text() == "1.2MB"; })) << c.what;
    }
}

// A video that arrives after its user signed out (or signed in again) is not offered to whoever
// is signed in now, nor said to have failed; the same user at another school still keeps theirs.
TEST_F(TeacherVideoTest, ADownloadThatArrivesInAnotherSessionIsDropped) {
    auto saver = std::make_shared<teacher_video_test::Saver>();
    Plugins::registerPlugin<IFileSaver>(saver);
    const struct {
        const char *what;
        QString token, sid;
        bool kept;
    } cases[] = {
        {"signed out", QString(), QString(), false},
        {"another user", QStringLiteral("tok-OTHER"), QStringLiteral("77"), false},
        {"another school", QString::fromLatin1(kToken), QStringLiteral("88"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        signIn();
        saver->saved.clear();
        toaster.shown.clear();
        TeacherVideoPlayerWidget card(MediaAttachment::createVideoAttachment("teacher_video_1.mp4", 120, 1234567), 200, &window);
        const QString path = QUrl(card.videoUrl()).path();
        bool served = false;
        backend.replyWith(path, [&](const StandInRequest &) {
            signIn(c.token, c.sid);
            served = true;
            StandInReply r;
            r.body = QByteArray(4096, 'v');
            r.contentType = "video/mp4";
            return r;
        });
        card.downloadVideo();
        ASSERT_TRUE(answer("termsYes"));
        ASSERT_TRUE(testutil::waitUntil([&] { return served; }));
        EXPECT_TRUE(testutil::waitUntil([&] { return card.findChild<QLabel *>("teacherVideoSize")->text() == "1.2MB"; }));
        EXPECT_EQ(saver->saved, c.kept ? QStringList{"teacher_video_1.mp4"} : QStringList{});
        EXPECT_FALSE(lastToast().startsWith("Download Failed")) << lastToast().toStdString();
    }
}

// A video is saved only from an https address (or over http from this machine): from a plain http
// host elsewhere it was fetched in the clear, where it could be swapped on the way, and kept. The
// user is told why at once, without a download dialog; the video still plays from there.
TEST_F(TeacherVideoTest, AVideoOverPlainHttpFromAnotherHostIsNotSaved) {
    signIn();
    auto saver = std::make_shared<teacher_video_test::Saver>();
    Plugins::registerPlugin<IFileSaver>(saver);
    for (const char *host : {"http://school.example", "HTTP://10.1.2.3:8080"}) {
        SCOPED_TRACE(host);
        Settings::setOverride("primary_host", host);
        URLS::resetForTests();
        toaster.shown.clear();
        TeacherVideoPlayerWidget card(MediaAttachment::createVideoAttachment("teacher_video_1.mp4", 120, 1234567), 200, &window);
        ASSERT_TRUE(card.videoUrl().startsWith(QString::fromLatin1(host), Qt::CaseInsensitive)) << card.videoUrl().toStdString();
        card.downloadVideo();
        ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().startsWith("Download Failed"); }));
        EXPECT_EQ(lastToast(), "Download Failed: This video is not offered over a secure connection (https), so it cannot be saved");
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        EXPECT_TRUE(saver->saved.isEmpty());
        card.togglePlayback();
        ASSERT_NE(player->last, nullptr);
        EXPECT_EQ(player->last->source, QUrl(card.videoUrl()));
        // Finished: a second press asks again.
        toaster.shown.clear();
        card.downloadVideo();
        EXPECT_TRUE(testutil::waitUntil([&] { return !toaster.shown.isEmpty(); }));
    }
}

// A page 520 wide with the video-link panel and the teacher video panel holding `link` and `video`,
// the teacher video card and the video-link card; null when it did not show.
QWidget *TeacherVideoTest::showVideoPanels(const MediaAttachment &link, const MediaAttachment &video) {
    auto *page = new QWidget;
    page->setFixedWidth(520);
    auto *column = new QVBoxLayout(page);
    YouTubeInputWidget::Options linkPanel;
    linkPanel.existingVideo = link;
    column->addWidget(new YouTubeInputWidget(linkPanel));
    TeacherVideoUploadWidget::Options videoPanel;
    videoPanel.existingVideo = video;
    column->addWidget(new TeacherVideoUploadWidget(videoPanel));
    column->addWidget(new TeacherVideoPlayerWidget(video));
    column->addWidget(new YouTubeEmbedWidget(link));
    fireAndForget(Navigator::instance().push([page] { return page; }), "video panels");
    if (!testutil::waitUntil([&] { return page->isVisible(); }))
        return nullptr;
    QCoreApplication::processEvents();
    return page;
}

// A long video title or file name takes two lines at most, the second cut with an ellipsis, in
// each video panel and card (it is said whole to a screen reader).
TEST_F(TeacherVideoTest, LongVideoTitlesAreCutAtTwoLines) {
    const QString words = QStringLiteral("Fractions for beginners, a Grade 7 maths lesson with worked examples ").repeated(6).trimmed();
    const MediaAttachment link = MediaAttachment::createYouTubeAttachment(words, "https://youtu.be/dQw4w9WgXcQ");
    const MediaAttachment video = MediaAttachment::createVideoAttachment(words + ".mp4", 120, 1000);
    QWidget *page = showVideoPanels(link, video);
    ASSERT_TRUE(page);
    for (const char *name : {"videoLinkTitle", "teacherVideoName", "teacherVideoTitle", "videoTitle"}) {
        SCOPED_TRACE(name);
        auto *title = page->findChild<QLabel *>(name);
        ASSERT_TRUE(title);
        const QString full = QString(name).startsWith("teacher") ? video.filename.value_or("") : words;
        EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
        EXPECT_LE(title->text().count(QChar::LineSeparator) + title->text().count('\n'), 1);
        EXPECT_LE(title->height(), 2 * title->fontMetrics().lineSpacing() + title->contentsMargins().top() + title->contentsMargins().bottom());
        EXPECT_EQ(title->accessibleName(), full);
    }
    Navigator::instance().back();
}

// The two panels preview an attached video in a 16:9 area as wide as the preview card.
TEST_F(TeacherVideoTest, PanelPreviewsAreSixteenByNine) {
    YouTubeInputWidget::Options linkPanel;
    linkPanel.existingVideo = MediaAttachment::createYouTubeAttachment("Fractions", "https://youtu.be/dQw4w9WgXcQ");
    TeacherVideoUploadWidget::Options videoPanel;
    videoPanel.existingVideo = MediaAttachment::createVideoAttachment("lesson.mp4", 120, 1000);
    const std::pair<const char *, std::function<QWidget *()>> panels[] = {
        {"videoLinkPicture", [&] { return new YouTubeInputWidget(linkPanel); }},
        {"teacherVideoPreviewFrame", [&] { return new TeacherVideoUploadWidget(videoPanel); }},
    };
    for (const auto &[name, make] : panels) {
        SCOPED_TRACE(name);
        QPointer<QWidget> page = new QWidget;
        page->setFixedWidth(520);
        (new QVBoxLayout(page))->addWidget(make(), 0, Qt::AlignTop);
        fireAndForget(Navigator::instance().push([p = page.data()] { return p; }), "video panel");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->isVisible(); }));
        QCoreApplication::processEvents();
        auto *area = page->findChild<QWidget *>(name);
        ASSERT_TRUE(area);
        EXPECT_GT(area->width(), 400);
        EXPECT_NEAR(area->height(), area->width() * 9 / 16, 1);
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page || !page->isVisible(); }));
    }
}

// While the video uploads its progress bar fills in the panel's accent colour over a grey track.
TEST_F(TeacherVideoTest, TheUploadBarFillsInTheAccentOverGrey) {
    signIn();
    TeacherVideoUploadWidget::Options o;
    o.primaryColor = QColor(0x1E, 0x88, 0xE5);
    QPointer<QWidget> page = new QWidget;
    page->setFixedWidth(520);
    auto *panel = new TeacherVideoUploadWidget(o);
    (new QVBoxLayout(page))->addWidget(panel, 0, Qt::AlignTop);
    fireAndForget(Navigator::instance().push([p = page.data()] { return p; }), "upload");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isVisible(); }));
    backend.hold("universalUpload"); // the upload stays at half way while the bar is looked at
    picker->next = {file("lesson.mp4", "DATA")};
    auto task = panel->pickAndUpload();
    ASSERT_TRUE(answer("termsYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->isUploading() && panel->progress() >= 0.5; }));
    QCoreApplication::processEvents();
    auto *bar = panel->findChild<QWidget *>("teacherVideoProgress");
    ASSERT_TRUE(bar && bar->isVisible());
    const QImage drawn = bar->grab().toImage();
    const int y = drawn.height() / 2;
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 4, y).rgb(), o.primaryColor->rgb()) << "the part uploaded";
    EXPECT_EQ(drawn.pixelColor(drawn.width() * 3 / 4, y).rgb(), QColor(0xE0, 0xE0, 0xE0).rgb()) << "the part to come";
    backend.release("universalUpload");
    await(std::move(task));
    Navigator::instance().back();
}

// The guidelines close on a green box marked with a check icon, the download dialog on a blue box
// marked with an info icon that gives the video's size.
TEST_F(TeacherVideoTest, TheGuidelinesAndDownloadDialogsMarkTheirClosingBox) {
    signIn();
    TeacherVideoUploadWidget panel(TeacherVideoUploadWidget::Options{}, &window);
    TeacherVideoPlayerWidget card(MediaAttachment::createVideoAttachment("teacher_video_1.mp4", 120, 1234567), 200, &window);
    const struct {
        const char *name;
        std::function<void()> open;
        char16_t icon;
        const char *text;
    } dialogs[] = {
        {"guidelines", [&] { fireAndForget(panel.pickAndUpload(), "pick"); }, MaterialIcons::checkCircle,
         "Server Storage: Your videos are securely stored on school servers, not shared with external platforms."},
        {"download", [&] { card.downloadVideo(); }, MaterialIcons::info, "Video will be saved to your device. Size: 1.2MB"},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        d.open();
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        QWidget *top = Navigator::instance().topWidget();
        auto *icon = top->findChild<QLabel *>("termsBoxIcon");
        auto *text = top->findChild<QLabel *>("termsBoxText");
        ASSERT_TRUE(icon && text);
        EXPECT_EQ(icon->text(), MaterialIcons::glyph(d.icon));
        EXPECT_EQ(text->text(), d.text);
        ASSERT_TRUE(answer("termsNo"));
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
    EXPECT_EQ(picker->calls, 0);
}

// Each panel's compliance notice stands in a light-blue box: the video link's after an info icon,
// the teacher video's after a shield.
TEST_F(TeacherVideoTest, TheComplianceNoticesStandInALightBlueBoxAfterTheirIcon) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *link = new YouTubeInputWidget(YouTubeInputWidget::Options{});
    auto *upload = new TeacherVideoUploadWidget(TeacherVideoUploadWidget::Options{});
    column->addWidget(link);
    column->addWidget(upload);
    fireAndForget(Navigator::instance().push([page] { return page; }), "panels");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isVisible(); }));
    const struct {
        QWidget *panel;
        const char *box;
        char16_t icon;
        const char *text;
    } notices[] = {
        {link, "videoLinkCompliance", MaterialIcons::info,
         "Compliance Notice: Only educational content suitable for children. Teachers are responsible for content appropriateness."},
        {upload, "teacherVideoCompliance", MaterialIcons::byName("shield"),
         "Compliance: Teacher-created videos stored on secure school servers. Content is your responsibility as an educator."},
    };
    for (const auto &n : notices) {
        SCOPED_TRACE(n.box);
        auto *box = n.panel->findChild<QFrame *>(n.box);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        auto *icon = box->findChild<QLabel *>(QString::fromLatin1(n.box) + "Icon");
        auto *text = box->findChild<QLabel *>(QString::fromLatin1(n.box) + "Text");
        ASSERT_TRUE(icon && text);
        EXPECT_EQ(icon->text(), MaterialIcons::glyph(n.icon));
        EXPECT_EQ(text->text(), n.text);
        EXPECT_LT(icon->geometry().right(), text->geometry().left()) << "the icon comes first";
        const QImage shot = box->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 4, shot.height() / 2)), QColor(0xE3, 0xF2, 0xFD));
    }
    Navigator::instance().back();
}

// A notice's words begin beside its icon even where the box is given more height than they need
// (a panel stretched in a tall column): centred in the box, they stood far below the icon.
TEST_F(TeacherVideoTest, ANoticesWordsBeginBesideItsIconInATallBox) {
    const QColor ground(0xE3, 0xF2, 0xFD);
    // The first and last rows of `area` in `shot` holding a pixel unlike the box's blue ground.
    const auto inked = [&](const QImage &shot, const QRect &area) {
        int first = -1, last = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 120) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
            }
        return std::pair(first, last);
    };
    for (int width : {800, 1920}) {
        SCOPED_TRACE(width);
        QWidget column;
        auto *lay = new QVBoxLayout(&column);
        QFrame *box = MediaPanelUi::noticeBox(QStringLiteral("notice"), MaterialIcons::info,
                                              QStringLiteral("Compliance Notice: Only educational content suitable for children."));
        lay->addWidget(box);
        column.resize(width, 300);
        column.show();
        QCoreApplication::processEvents();
        ASSERT_GT(box->height(), 200); // more than the words need
        auto *icon = box->findChild<QLabel *>(QStringLiteral("noticeIcon"));
        auto *text = box->findChild<QLabel *>(QStringLiteral("noticeText"));
        ASSERT_TRUE(icon && text);
        QImage shot = box->grab().toImage();
        shot.setDevicePixelRatio(1);
        shot = shot.scaled(box->size());
        const auto [iconTop, iconBottom] = inked(shot, icon->geometry());
        const auto [textTop, textBottom] = inked(shot, text->geometry());
        ASSERT_GE(iconTop, 0);
        ASSERT_GE(textTop, 0);
        EXPECT_GE(textTop, iconTop - 4);
        EXPECT_LE(textTop, iconBottom) << "the words' first line stands beside the icon, from " << textTop << " (icon " << iconTop << "-" << iconBottom << ")";
    }
}

// While the video goes, the select button shows and is read out as "Uploading..." and is off,
// with the percentage below; after a failed upload it is "Select Video File" again.
TEST_F(TeacherVideoTest, TheSelectButtonSaysUploadingWhileTheVideoGoes) {
    signIn();
    backend.delay("universalUpload", 400);
    backend.reply("universalUpload", Json{{"success", false}, {"desc", "Disk full"}});
    TeacherVideoUploadWidget panel(TeacherVideoUploadWidget::Options{}, &window);
    auto *button = panel.findChild<QPushButton *>("teacherVideoPick");
    auto *percent = panel.findChild<QLabel *>("teacherVideoPercent");
    ASSERT_TRUE(button && percent);
    picker->next = {file("lesson.mp4", "DATA")};
    auto task = panel.pickAndUpload();
    ASSERT_TRUE(answer("termsYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return panel.isUploading(); }));
    EXPECT_EQ(button->text(), "Uploading...");
    EXPECT_EQ(button->accessibleName(), "Uploading...");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(percent->text().endsWith("% uploaded")) << percent->text().toStdString();
    await(std::move(task));
    EXPECT_EQ(panel.errorText(), "Upload failed: Server upload failed");
    EXPECT_EQ(button->text(), "Select Video File");
    EXPECT_EQ(button->accessibleName(), "Select Video File");
    EXPECT_TRUE(button->isEnabled());
}
