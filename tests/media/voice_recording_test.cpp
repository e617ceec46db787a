// Voice notes: the recording service's states with a fake microphone, and the panel that turns a
// recording into an attachment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "fake_audio_player.h"
#include "plugins/i_audio_player.h"
#include "media_panel_world.h"
#include "services/media/voice_recording_service.h"
#include "views/media/voice_recording_widget.h"

class VoiceRecordingTest : public MediaPanelTest {
protected:
    VoiceRecordingService &service() { return VoiceRecordingService::to(); }
};

TEST_F(VoiceRecordingTest, StartCountStopYieldsTheAudioAndRemovesTheFile) {
    ASSERT_TRUE(await(service().startRecording()));
    EXPECT_TRUE(service().isRecording.get());
    EXPECT_FALSE(await(service().startRecording())) << "a second start is refused";
    EXPECT_EQ(recorder->starts, 1);
    tick(7);
    EXPECT_EQ(service().recordingSeconds.get(), 7);

    const auto result = await(service().stopRecording());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->bytes, QByteArray("FAKE-AAC-AUDIO"));
    EXPECT_EQ(result->durationSeconds, 7);
    EXPECT_TRUE(result->fileName.endsWith(".m4a"));
    EXPECT_FALSE(QFileInfo::exists(recorder->path)) << "the recording lives only in memory";
    EXPECT_FALSE(service().isRecording.get());
    tick(3);
    EXPECT_EQ(service().recordingSeconds.get(), 7) << "the counter stopped and keeps its value";
    EXPECT_EQ(await(service().stopRecording()), std::nullopt) << "stop while idle";
}

TEST_F(VoiceRecordingTest, RefusedStartsLeaveTheServiceIdle) {
    struct Case {
        const char *name;
        bool available, permission, startAnswer, throws;
        const char *toast; // empty: none
    };
    const Case cases[] = {
        {"no microphone", false, true, true, false, "Permission Required: Microphone permission is required to record voice notes"},
        {"permission refused", true, false, true, false, "Permission Required: Microphone permission is required to record voice notes"},
        {"recorder says no", true, true, false, false, ""},
        {"recorder fails", true, true, true, true, "Recording Error: An error occurred while recording. Please try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Di::remove<VoiceRecordingService>();
        toaster.shown.clear();
        recorder->available = c.available;
        recorder->permission = c.permission;
        recorder->startAnswer = c.startAnswer;
        recorder->throwOnStart = c.throws;
        EXPECT_FALSE(await(service().startRecording()));
        EXPECT_FALSE(service().isRecording.get());
        EXPECT_EQ(toastTexts(), QString(c.toast).isEmpty() ? QStringList() : QStringList{c.toast});
        if (!recorder->path.isEmpty()) {
            EXPECT_EQ(QDir(QFileInfo(recorder->path).absolutePath()).entryList(QDir::Files), QStringList()) << "no file left";
        }
    }
}

TEST_F(VoiceRecordingTest, FiveMinuteLimitEndsTheRecordingOnceAndKeepsItsResult) {
    ASSERT_TRUE(await(service().startRecording()));
    tick(299);
    EXPECT_TRUE(service().isRecording.get());
    tick(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return !service().isRecording.get(); }));
    tick(5);
    EXPECT_EQ(service().recordingSeconds.get(), 300);
    EXPECT_EQ(toastTexts().count("Recording Complete: Maximum recording duration of 5 minutes reached"), 1);
    const auto result = await(service().stopRecording());
    ASSERT_TRUE(result.has_value()) << "the limit's recording is handed to the next stop";
    EXPECT_EQ(result->durationSeconds, 300);
    EXPECT_EQ(await(service().stopRecording()), std::nullopt);
}

TEST_F(VoiceRecordingTest, CancelThrowsTheRecordingAway) {
    ASSERT_TRUE(await(service().startRecording()));
    await(service().cancelRecording());
    EXPECT_FALSE(service().isRecording.get());
    EXPECT_FALSE(QFileInfo::exists(recorder->path));
    EXPECT_EQ(await(service().stopRecording()), std::nullopt);
}

TEST_F(VoiceRecordingTest, AServiceRemovedWhileTheRecorderStartsLeavesNoRecordingRunning) {
    recorder->startDelayMs = 200;
    QCoro::Task<bool> starting = service().startRecording();
    ASSERT_EQ(recorder->starts, 1);
    Di::remove<VoiceRecordingService>(); // its page closed
    Clock::advance(200);
    EXPECT_FALSE(await(std::move(starting)));
    ASSERT_TRUE(testutil::waitUntil([&] { return recorder->stops == 1; })) << "the recorder is stopped";
    ASSERT_FALSE(recorder->path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recorder->path)) << "and its file removed";
}

TEST_F(VoiceRecordingTest, NotesAnEarlierRunLeftInTheFolderGoWhenTheServiceStarts) {
    Di::remove<VoiceRecordingService>();
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/voice_notes"));
    ASSERT_TRUE(QDir().mkpath(folder.absolutePath()));
    for (const char *name : {"voice_note_1767000000000.m4a", "playback_1767000000000_1.m4a", "notes.txt"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("A PARENT'S VOICE");
    }
    ASSERT_TRUE(await(service().startRecording()));
    EXPECT_EQ(folder.entryList(QDir::Files), (QStringList{"notes.txt", QFileInfo(recorder->path).fileName()}))
        << "only the running recording and a file not of ours stay";
}

TEST_F(VoiceRecordingTest, EachPlaybackGetsItsOwnFileAndOnlyTheLatestIsKept) {
    const VoiceRecordingResult first{"a.m4a", 3, "FIRST-NOTE"};
    const VoiceRecordingResult second{"b.m4a", 5, "SECOND-NOTE-LONGER"};
    ASSERT_TRUE(await(service().playVoiceNote(first)));
    ASSERT_TRUE(await(service().playVoiceNote(second)));
    ASSERT_EQ(recorder->playedPaths.size(), 2);
    EXPECT_NE(recorder->playedPaths[0], recorder->playedPaths[1]) << "a player handed the same path keeps the earlier media";
    EXPECT_EQ(recorder->played, (QStringList{"FIRST-NOTE", "SECOND-NOTE-LONGER"}));
    const QDir folder = QFileInfo(recorder->playedPaths[1]).absoluteDir();
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QFileInfo(recorder->playedPaths[1]).fileName()});
    QFile latest(recorder->playedPaths[1]);
    ASSERT_TRUE(latest.open(QIODevice::ReadOnly));
    EXPECT_EQ(latest.readAll(), QByteArray("SECOND-NOTE-LONGER"));
    latest.close();

    service().stopPlayback();
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList()) << "stopping removes the playback file";
    EXPECT_EQ(recorder->playbackStops, 1);

    recorder->playAnswer = false;
    EXPECT_FALSE(await(service().playVoiceNote(first)));
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList()) << "a note that did not start leaves no copy";
}

// The last note played is someone's voice: sign-out removes its copy (and stops it) whichever of
// the service and the user controller was built first.
TEST_F(VoiceRecordingTest, SignOutRemovesThePlaybackCopy) {
    for (const bool serviceFirst : {true, false}) {
        SCOPED_TRACE(serviceFirst ? "service first" : "user controller first");
        Di::remove<VoiceRecordingService>();
        Di::remove<UserController>();
        if (serviceFirst)
            service();
        UserController &users = Di::putPermanent<UserController>();
        const int stopsBefore = recorder->playbackStops;
        ASSERT_TRUE(await(service().playVoiceNote(VoiceRecordingResult{"a.m4a", 3, "A-PARENTS-VOICE"})));
        const QString copy = recorder->playedPaths.last();
        ASSERT_TRUE(QFileInfo::exists(copy));
        users.clearLoginData();
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(recorder->playbackStops, stopsBefore + 1);
    }
}

TEST_F(VoiceRecordingTest, PanelRecordsAttachesDeletesAndNeverReplacesANoteWithAFailure) {
    QList<MediaAttachment> added;
    int deleted = 0;
    VoiceRecordingWidget::Options o;
    o.onRecordingComplete = [&](const MediaAttachment &a) { added << a; };
    o.onRecordingDeleted = [&] { ++deleted; };
    auto *panel = new VoiceRecordingWidget(o, &window);
    auto *status = panel->findChild<QLabel *>("voiceStatus");
    EXPECT_EQ(status->text(), "Tap to record");

    // A recording that yields nothing: the failure is shown and nothing is attached.
    recorder->audio.clear();
    await(panel->toggleRecording());
    EXPECT_EQ(status->text(), "Recording...");
    await(panel->toggleRecording());
    EXPECT_TRUE(toasted("Error: Failed to save recording"));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(status->text(), "Tap to record");

    recorder->audio = "AUDIO-2";
    await(panel->toggleRecording());
    tick(75);
    EXPECT_EQ(panel->findChild<QLabel *>("voiceDuration")->text(), "01:15");
    await(panel->toggleRecording());
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].type, MediaType::voiceNote);
    EXPECT_EQ(added[0].localData, QByteArray("AUDIO-2"));
    EXPECT_EQ(added[0].duration, 75);
    EXPECT_EQ(added[0].size, 7);
    EXPECT_TRUE(toasted("Success: Voice note recorded successfully"));
    EXPECT_EQ(status->text(), "Voice Note");
    EXPECT_FALSE(panel->findChild<QPushButton *>("recordButton")->isVisibleTo(panel)) << "a new recording needs a delete first";
    EXPECT_EQ(panel->findChild<QLabel *>("voiceInfo")->text(), "7B • 01:15");

    await(panel->play());
    EXPECT_EQ(recorder->played, QStringList{"AUDIO-2"});
    await(panel->play()); // pause silences it too
    EXPECT_EQ(recorder->playbackStops, 1);

    auto cancel = panel->deleteNote();
    ASSERT_TRUE(answer("confirmNo"));
    await(std::move(cancel));
    EXPECT_EQ(deleted, 0);
    auto confirm = panel->deleteNote();
    ASSERT_TRUE(answer("confirmYes"));
    await(std::move(confirm));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(toasted("Success: Voice note deleted"));
    EXPECT_EQ(status->text(), "Tap to record");
}

// Record and Stop pressed from the keyboard turn the button off while the recorder starts or
// stops, the button then hides under the recorded note, and Delete goes with the note: the
// keyboard waits on the panel and lands on Stop, Play and Record in turn, never on the page's
// next control (where the next Space, meant to stop the recording, would press it).
TEST_F(VoiceRecordingTest, TheKeyboardStaysOnThePanelThroughRecordStopAndDelete) {
    QPointer<VoiceRecordingWidget> panel;
    QPointer<QPushButton> save;
    ASSERT_TRUE(openAboveSaveNote(panel, save));
    // The keys go to the window's own focus (a toast may have made another window the active one).
    QWidget *record = panel->findChild<QPushButton *>("recordButton");
    QWidget *play = panel->findChild<QPushButton *>("playVoiceButton");
    QWidget *remove = panel->findChild<QPushButton *>("deleteVoiceButton");
    ASSERT_TRUE(record && play && remove);
    recorder->startDelayMs = 1000;
    record->setFocus(Qt::TabFocusReason);
    QTest::keyClick(record, Qt::Key_Space);
    EXPECT_EQ(window.focusWidget(), panel) << "while the recorder starts";
    tick(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->isRecording(); }));
    EXPECT_EQ(window.focusWidget(), record) << "on Stop";

    QTest::keyClick(record, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->voiceNote().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), play) << "with the note recorded";

    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Space);
    ASSERT_TRUE(answer("confirmYes"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !panel->voiceNote().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), record) << "with the note deleted";
    EXPECT_NE(window.focusWidget(), save);
}

// A computer without a microphone is told so, not that a permission is missing; a refused
// permission keeps its own text. Either way the panel stays idle.
TEST_F(VoiceRecordingTest, PanelSaysWhenThereIsNoMicrophoneRatherThanAskingForPermission) {
    struct Case {
        const char *name;
        bool available, permission;
        const char *error;
    };
    const Case cases[] = {
        {"no microphone", false, false, "Error: No microphone found. Connect a microphone to record voice notes."},
        {"permission refused", true, false, "Error: Microphone permission required for voice recording"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        recorder->available = c.available;
        recorder->permission = c.permission;
        VoiceRecordingWidget panel(VoiceRecordingWidget::Options{}, &window);
        await(panel.toggleRecording());
        EXPECT_TRUE(toasted(c.error)) << toastTexts().join("\n").toStdString();
        EXPECT_EQ(panel.findChild<QLabel *>("voiceStatus")->text(), "Tap to record");
        EXPECT_TRUE(panel.findChild<QPushButton *>("recordButton")->isEnabled());
        EXPECT_FALSE(service().isRecording.get());
        EXPECT_EQ(recorder->starts, 0);
    }
}

TEST_F(VoiceRecordingTest, PanelShowsAGivenNoteAndPlaysItWithDefaults) {
    MediaAttachment note = MediaAttachment::createVoiceNoteAttachment("", 0, 2048);
    note.filename.reset();
    note.duration.reset();
    note.localData = "STORED";
    VoiceRecordingWidget::Options o;
    o.existingVoiceNote = note;
    VoiceRecordingWidget panel(o, &window);
    EXPECT_EQ(panel.findChild<QLabel *>("voiceStatus")->text(), "Voice Note");
    EXPECT_EQ(panel.findChild<QLabel *>("voiceDuration")->text(), "00:00");
    EXPECT_EQ(panel.findChild<QLabel *>("voiceInfo")->text(), "2.0KB • 00:00");
    await(panel.play());
    EXPECT_EQ(recorder->played, QStringList{"STORED"});
    EXPECT_TRUE(toasted("Success: Playing voice note..."));

    // A stored note without bytes and without a web address cannot play.
    MediaAttachment bare = MediaAttachment::createVoiceNoteAttachment("old.m4a", 12, 10);
    VoiceRecordingWidget::Options b;
    b.existingVoiceNote = bare;
    b.playUrl = [](const QString &name) { return "file:///etc/" + name; };
    VoiceRecordingWidget other(b, &window);
    await(other.play());
    EXPECT_TRUE(toasted("Error: Failed to play recording"));
    EXPECT_FALSE(other.isPlaying());
}

TEST_F(VoiceRecordingTest, LeavingThePanelWhileRecordingEndsAndDropsTheRecording) {
    int added = 0;
    VoiceRecordingWidget::Options o;
    o.onRecordingComplete = [&](const MediaAttachment &) { ++added; };
    auto *panel = new VoiceRecordingWidget(o, &window);
    await(panel->toggleRecording());
    ASSERT_TRUE(service().isRecording.get());
    delete panel;
    ASSERT_TRUE(testutil::waitUntil([&] { return !service().isRecording.get(); }));
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_FALSE(QFileInfo::exists(recorder->path));
    EXPECT_EQ(added, 0);
}

TEST_F(VoiceRecordingTest, PanelCounterEndsTheRecordingAtFiveMinutes) {
    QList<MediaAttachment> added;
    VoiceRecordingWidget::Options o;
    o.onRecordingComplete = [&](const MediaAttachment &a) { added << a; };
    VoiceRecordingWidget panel(o, &window);
    await(panel.toggleRecording());
    tick(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return added.size() == 1; }));
    EXPECT_FALSE(panel.isRecording());
    EXPECT_EQ(added[0].duration, 300);
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(VoiceRecordingWidget::formatDuration(3599), "59:59");
}

namespace voice_recording_test_detail {
// A player that takes half a second (on the test clock, or `delayMs`) to start a note. As the
// desktop player, it loads the last sound it was given: a note given while another loads replaces it.
class SlowPlayer : public IAudioPlayer {
public:
    bool isAvailable() const override { return true; }
    QCoro::Task<> play(QUrl source, double, PlaybackEndHandler) override {
        given = source;
        co_await Clock::delay(delayMs);
        played << source;
        sounding = given;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> stop() override {
        ++stops;
        sounding.clear();
        co_return;
    }
    QList<QUrl> played;
    QUrl given, sounding;
    int delayMs = 500;
    int stops = 0;
};
} // namespace voice_recording_test_detail

// Pause pressed while a stored note is still starting: the note does not go on playing behind a
// panel that shows it paused.
TEST_F(VoiceRecordingTest, AStoredNotePausedWhileItStartsIsStopped) {
    auto player = std::make_shared<voice_recording_test_detail::SlowPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(player);
    VoiceRecordingWidget::Options o;
    o.existingVoiceNote = MediaAttachment::createVoiceNoteAttachment("old.m4a", 12, 10);
    o.playUrl = [this](const QString &name) { return backend.origin() + "/media/77/VoiceNotes/" + name; };
    VoiceRecordingWidget panel(o, &window);
    auto starting = panel.play();
    EXPECT_TRUE(panel.isPlaying());
    await(panel.play());
    EXPECT_FALSE(panel.isPlaying());
    Clock::advance(500);
    await(std::move(starting));
    ASSERT_EQ(player->played.size(), 1);
    EXPECT_EQ(player->stops, 1);
    EXPECT_FALSE(panel.isPlaying());
    EXPECT_FALSE(toastTexts().contains("Success: Playing voice note..."));
}

// The same for a note recorded here and not uploaded yet, which plays from its own bytes.
TEST_F(VoiceRecordingTest, ARecordedNotePausedWhileItStartsIsStopped) {
    MediaAttachment note = MediaAttachment::createVoiceNoteAttachment("note.m4a", 5, 7);
    note.localData = "AUDIO-3";
    VoiceRecordingWidget::Options o;
    o.existingVoiceNote = note;
    VoiceRecordingWidget panel(o, &window);
    recorder->playDelayMs = 500;
    auto starting = panel.play();
    await(panel.play());
    EXPECT_FALSE(panel.isPlaying());
    const int stopsAtPause = recorder->playbackStops;
    Clock::advance(500);
    await(std::move(starting));
    EXPECT_EQ(recorder->playbackStops, stopsAtPause + 1) << "the note that started after the pause is stopped";
    EXPECT_FALSE(panel.isPlaying());
    EXPECT_FALSE(toastTexts().contains("Success: Playing voice note..."));
}

// A note played to its end, or broken off by the player, puts the panel back to Play: bars gone,
// the play button named Play again, a failure said, and the note can be played again. Both roads:
// a note recorded here (its own bytes, through the recorder) and a stored one (its web address).
TEST_F(VoiceRecordingTest, PanelReturnsToPlayWhenTheNoteEndsOrFails) {
    auto player = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(player);
    struct Case {
        const char *name;
        bool recordedHere;
        bool fails;
    };
    for (const Case c : {Case{"recorded, ended", true, false}, Case{"recorded, failed", true, true}, Case{"stored, ended", false, false},
                         Case{"stored, failed", false, true}}) {
        SCOPED_TRACE(c.name);
        MediaAttachment note = MediaAttachment::createVoiceNoteAttachment("note.m4a", 5, 7);
        if (c.recordedHere)
            note.localData = "AUDIO-4";
        VoiceRecordingWidget::Options o;
        o.existingVoiceNote = note;
        o.playUrl = [this](const QString &name) { return backend.origin() + "/media/77/VoiceNotes/" + name; };
        VoiceRecordingWidget panel(o, &window);
        auto *bars = panel.findChild<QWidget *>("voiceBars");
        auto *play = panel.findChild<QPushButton *>("playVoiceButton");
        await(panel.play());
        ASSERT_TRUE(panel.isPlaying());
        const qsizetype errors = toastTexts().count("Error: Failed to play recording");
        EXPECT_FALSE(bars->isHidden());
        EXPECT_EQ(play->accessibleName(), "Pause voice note");

        if (c.recordedHere)
            recorder->endPlayback({c.fails, c.fails ? QStringLiteral("device gone") : QString()});
        else if (c.fails)
            player->breakOff(QStringLiteral("device gone"));
        else
            player->end();
        ASSERT_TRUE(testutil::waitUntil([&] { return !panel.isPlaying(); }));
        EXPECT_TRUE(bars->isHidden());
        EXPECT_EQ(play->accessibleName(), "Play voice note");
        testutil::waitUntil([&] { return toastTexts().count("Error: Failed to play recording") > errors; }, c.fails ? 3000 : 100);
        EXPECT_EQ(toastTexts().count("Error: Failed to play recording"), errors + (c.fails ? 1 : 0));
        EXPECT_FALSE(service().isPlaying.get());
        EXPECT_EQ(service().playbackProgress.get(), 0.0);

        // Played again from the start, and a pause after it is a pause, not a second end.
        await(panel.play());
        EXPECT_TRUE(panel.isPlaying());
        EXPECT_EQ(c.recordedHere ? recorder->played.size() : player->played.size(), 2);
        await(panel.play());
        EXPECT_FALSE(panel.isPlaying());
        recorder->played.clear();
        player->played.clear();
    }
}

// Leaving the page while a note plays silences it; the end the player tells afterwards reaches
// nothing that is gone.
TEST_F(VoiceRecordingTest, LeavingThePageWhileANotePlaysStopsIt) {
    auto player = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(player);
    for (const bool recordedHere : {true, false}) {
        SCOPED_TRACE(recordedHere ? "recorded here" : "stored");
        MediaAttachment note = MediaAttachment::createVoiceNoteAttachment("note.m4a", 5, 7);
        if (recordedHere)
            note.localData = "AUDIO-5";
        QPointer<VoiceRecordingWidget> panel;
        const QString origin = backend.origin();
        fireAndForget(Navigator::instance().push([&panel, note, origin] {
                          VoiceRecordingWidget::Options o;
                          o.existingVoiceNote = note;
                          o.playUrl = [origin](const QString &name) { return origin + "/media/77/VoiceNotes/" + name; };
                          auto *page = new QWidget;
                          panel = new VoiceRecordingWidget(o, page);
                          return page;
                      }),
                      "voice page");
        ASSERT_TRUE(testutil::waitUntil([&] { return !panel.isNull(); }));
        await(panel->play());
        ASSERT_TRUE(panel->isPlaying());
        const int recorderStops = recorder->playbackStops, playerStops = player->stops;
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return panel.isNull();
        }));
        if (recordedHere)
            EXPECT_EQ(recorder->playbackStops, recorderStops + 1);
        else
            EXPECT_EQ(player->stops, playerStops + 1);
        QCoreApplication::processEvents();
    }
}

namespace voice_recording_test_detail {
// A panel holding a note recorded here (its bytes play through the recorder) or a stored one (it
// plays from its address through the player).
VoiceRecordingWidget::Options twoPanelsNote(bool recordedHere, const QString &name, const QString &origin) {
    MediaAttachment note = MediaAttachment::createVoiceNoteAttachment(name, 5, 7);
    if (recordedHere)
        note.localData = name.toUtf8();
    VoiceRecordingWidget::Options o;
    o.existingVoiceNote = note;
    o.playUrl = [origin](const QString &file) { return origin + "/media/77/VoiceNotes/" + file; };
    return o;
}

// The panel shows its note playing (Pause and the moving bars) or not (Play, no bars).
void expectShowsPlaying(VoiceRecordingWidget &panel, bool playing) {
    SCOPED_TRACE(panel.voiceNote()->filename.value_or(QString()).toStdString());
    EXPECT_EQ(panel.isPlaying(), playing);
    EXPECT_EQ(panel.findChild<QWidget *>("voiceBars")->isHidden(), !playing);
    EXPECT_EQ(panel.findChild<QPushButton *>("playVoiceButton")->accessibleName().toStdString(), playing ? "Pause voice note" : "Play voice note");
}
} // namespace voice_recording_test_detail

// Two panels on one page: starting the second note stops the first, and only the panel whose note
// plays shows Pause; the other is back at Play. Every pairing of the two roads, a second note that
// fails to start, then the first played again, paused and resumed.
TEST_F(VoiceRecordingTest, OnlyThePanelWhoseNotePlaysShowsPause) {
    using namespace voice_recording_test_detail;
    auto player = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(player);
    struct Case {
        const char *name;
        bool firstHere, secondHere, secondFails;
    };
    const Case cases[] = {
        {"recorded, then recorded", true, true, false},
        {"recorded, then stored", true, false, false},
        {"stored, then recorded", false, true, false},
        {"stored, then stored", false, false, false},
        {"recorded, then a stored one that fails", true, false, true},
        {"stored, then a recorded one that fails", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoiceRecordingWidget first(twoPanelsNote(c.firstHere, "first.m4a", backend.origin()), &window);
        VoiceRecordingWidget second(twoPanelsNote(c.secondHere, "second.m4a", backend.origin()), &window);
        await(first.play());
        ASSERT_TRUE(first.isPlaying());
        const qsizetype errors = toastTexts().count("Error: Failed to play recording");
        recorder->playAnswer = !(c.secondHere && c.secondFails);
        player->failure = !c.secondHere && c.secondFails ? QStringLiteral("no such note") : QString();

        await(second.play());
        QCoreApplication::processEvents(); // the ends the players tell
        expectShowsPlaying(first, false);
        expectShowsPlaying(second, !c.secondFails);
        EXPECT_EQ(recorder->sounding(), c.secondHere && !c.secondFails) << "only the second note sounds";
        EXPECT_EQ(player->sounding(), !c.secondHere && !c.secondFails) << "only the second note sounds";
        EXPECT_EQ(toastTexts().count("Error: Failed to play recording"), errors + (c.secondFails ? 1 : 0));
        EXPECT_FALSE(service().isPlaying.get());
        EXPECT_EQ(service().playbackProgress.get(), 0.0);

        // Back to the first; its pause and resume leave the second at Play.
        recorder->playAnswer = true;
        player->failure.clear();
        await(first.play());
        QCoreApplication::processEvents();
        expectShowsPlaying(first, true);
        expectShowsPlaying(second, false);
        await(first.play());
        QCoreApplication::processEvents();
        expectShowsPlaying(first, false);
        EXPECT_FALSE(recorder->sounding() || player->sounding()) << "paused: nothing sounds";
        await(first.play());
        QCoreApplication::processEvents();
        expectShowsPlaying(first, true);
        expectShowsPlaying(second, false);
        EXPECT_EQ(c.firstHere ? recorder->sounding() : player->sounding(), true);
        EXPECT_EQ(c.firstHere ? player->sounding() : recorder->sounding(), false);
        await(first.play());
        QCoreApplication::processEvents();
    }
}

// A panel that goes while its note plays silences it, and the end told afterwards reaches nothing
// that is gone; a panel whose note another panel took over leaves the playing note alone.
TEST_F(VoiceRecordingTest, APanelThatGoesStopsOnlyItsOwnNote) {
    using namespace voice_recording_test_detail;
    auto player = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(player);
    for (const bool recordedHere : {true, false}) {
        SCOPED_TRACE(recordedHere ? "recorded here" : "stored");
        auto sounding = [&] { return recordedHere ? recorder->sounding() : player->sounding(); };
        auto *first = new VoiceRecordingWidget(twoPanelsNote(recordedHere, "first.m4a", backend.origin()), &window);
        auto *second = new VoiceRecordingWidget(twoPanelsNote(recordedHere, "second.m4a", backend.origin()), &window);
        await(first->play());
        await(second->play());
        QCoreApplication::processEvents();
        delete first;
        QCoreApplication::processEvents();
        expectShowsPlaying(*second, true);
        EXPECT_TRUE(sounding()) << "the second note plays on";

        delete second;
        EXPECT_FALSE(sounding()) << "the note of the panel that went is stopped";
        QCoreApplication::processEvents(); // the end told for it reaches nothing
    }
}

// A stored note still loading when another panel starts its note: the first panel, back at Play,
// leaves the player to the second note once its own start comes back.
TEST_F(VoiceRecordingTest, ANoteStillStartingWhenAnotherStartsLeavesThePlayerToIt) {
    using namespace voice_recording_test_detail;
    auto player = std::make_shared<SlowPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(player);
    VoiceRecordingWidget first(twoPanelsNote(false, "first.m4a", backend.origin()), &window);
    VoiceRecordingWidget second(twoPanelsNote(false, "second.m4a", backend.origin()), &window);
    auto firstStarting = first.play();
    player->delayMs = 100; // the second note is there first
    auto secondStarting = second.play();
    expectShowsPlaying(first, false);
    Clock::advance(100);
    await(std::move(secondStarting));
    Clock::advance(400);
    await(std::move(firstStarting));
    expectShowsPlaying(first, false);
    expectShowsPlaying(second, true);
    EXPECT_TRUE(player->sounding.toString().endsWith("/second.m4a")) << player->sounding.toString().toStdString();
    EXPECT_EQ(player->stops, 0);
}

// The record and play buttons cast a soft shadow of their own colour onto the panel.
TEST_F(VoiceRecordingTest, RecordAndPlayButtonsCastASoftShadow) {
    MediaAttachment note = MediaAttachment::createVoiceNoteAttachment("a.m4a", 5, 2048);
    note.localData = "STORED";
    const std::pair<const char *, std::optional<MediaAttachment>> cases[] = {{"recordButton", std::nullopt}, {"playVoiceButton", note}};
    for (const auto &[name, held] : cases) {
        SCOPED_TRACE(name);
        VoiceRecordingWidget::Options o;
        o.existingVoiceNote = held;
        QPointer<QWidget> page = new QWidget;
        auto *panel = new VoiceRecordingWidget(o);
        (new QVBoxLayout(page))->addWidget(panel, 0, Qt::AlignTop);
        fireAndForget(Navigator::instance().push([p = page.data()] { return p; }), "voice panel");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->isVisible(); }));
        QCoreApplication::processEvents();
        auto *box = panel->findChild<QWidget *>("voiceRecorderBox");
        auto *button = panel->findChild<QWidget *>(name);
        ASSERT_TRUE(box && button && button->isVisible());
        const QImage drawn = box->grab().toImage();
        const QPoint centre = button->mapTo(box, button->rect().center());
        const QColor background = drawn.pixelColor(4, centre.y());
        const QColor beside = drawn.pixelColor(button->mapTo(box, QPoint(0, 0)).x() - 2, centre.y());
        EXPECT_NE(beside.rgb(), background.rgb()) << "no shadow beside the button";
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page || !page->isVisible(); }));
    }
}
