// The note screens through their widgets: the add-note road end to end, upload failures and a
// refused hand-over, refused files on the slots, the edit page's loader and leave rule, the
// notes lists with their filter, sort and folder fallback, and the rich text's round trip.
#include "recording_offline_queue.h"
#include "answers_util.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QImageReader>
#include <QScopeGuard>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include "controllers/notes/learner_notes_controller.h"
#include "core/clock.h"
#include "core/settings.h"
#include "fake_audio_player.h"
#include "models/media/media_attachment.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "accessibility_audit.h"
#include "notes_screen_world.h"
#include "scroll_util.h"
#include "turn_watch.h"
#include "utils/formatters.h"
#include "utils/media/upload_runner.h"
#include "utils/news/news_rich_text.h"
#include "utils/notes/note_rules.h"
#include "views/media/voice_recording_widget.h"
#include "views/media/you_tube_input_widget.h"
#include "views/notes/add_notes_page.h"
#include "widgets/documents/k_pdf_document.h"
#include "widgets/documents/k_pdf_page.h"
#include "views/notes/attachment_slots_panel.h"
#include "views/notes/class_notes_page.h"
#include "widgets/utils/card_blocks.h"
#include "views/media/teacher_video_upload_widget.h"
#include "views/notes/edit_learner_notes_page.h"
#include "views/notes/fallback_media.h"
#include "views/notes/learner_notes_page.h"
#include "views/notes/note_card_parts.h"
#include "views/notes/rich_text_box.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/no_content_widget.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/utils/unsaved_input.h"
#include "test_pictures.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/static/loading_indicator.h"

namespace note_pages_test_detail {
class LinkLauncher : public IUrlLauncher {
public:
    QStringList launched;
    QCoro::Task<bool> canLaunch(QUrl url) override { co_return isLaunchableUrl(url); }
    QCoro::Task<bool> launch(QUrl url, LaunchMode) override {
        launched << url.toString();
        co_return true;
    }
};
// `count` notes of learner 7 by teacher 2001, a day apart in due date from 2020-01-01, "Note 1" first.
Json manyNotes(int count) {
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(Json{{"id", std::to_string(i + 1)}, {"title", "Note " + std::to_string(i + 1)}, {"LID", "7"}, {"TID", "2001"},
                            {"category", i % 2 ? "Homework" : "General"},
                            {"dueDate", QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate).toStdString()}});
    return rows;
}
// A note card's title, and the Edit Note button of the note with id `note` on `page` (none when
// its card is not built).
QString noteTitle(QWidget *card) { return card->findChild<QLabel *>(QStringLiteral("noteTitle"))->text(); }
QWidget *editButtonOf(QWidget *page, int note) {
    for (QWidget *b : page->findChildren<QWidget *>(QStringLiteral("editNoteButton")))
        if (b->property(KeyboardKeeper::kKey).toString() == QString::number(note))
            return b;
    return nullptr;
}
} // namespace note_pages_test_detail

class NotePagesTest : public NotesScreenTest {
protected:
    void SetUp() override {
        NotesScreenTest::SetUp();
        LearnersModal a, b;
        a.id = QStringLiteral("7");
        b.id = QStringLiteral("12");
        classes->selectedLearners.set({a, b});
        ClassesModel cls;
        cls.id = QStringLiteral("401");
        classes->selectedClass.set(cls);
        backend.reply("addLearnerNotesV3", ok(true));
    }
    // The title's line edit, inside the kit's field of the add page and of the editor.
    static QLineEdit *titleLine(QWidget *page) {
        QWidget *field = page->findChild<QWidget *>(QStringLiteral("titleField"));
        if (auto *kit = qobject_cast<KTextField *>(field))
            return qobject_cast<QLineEdit *>(kit->editor());
        return qobject_cast<QLineEdit *>(field);
    }
    // The editor's short description, the text box of its kit field.
    static QPlainTextEdit *descriptionBox(QWidget *page) {
        auto *kit = page->findChild<KTextField *>(QStringLiteral("descriptionField"));
        return kit ? qobject_cast<QPlainTextEdit *>(kit->editor()) : nullptr;
    }
    // A blank page below, so that closing the note page shows. The test ends when the page does
    // not come.
    AddNotesPageImproved *openAddPage() {
        push<QWidget>([] { return new QWidget; });
        fireAndForget(Navigator::instance().toNamed(QStringLiteral("/addNotesPage")), "open");
        testutil::waitOrEnd([] { return qobject_cast<AddNotesPageImproved *>(Navigator::instance().currentPage()); },
                            "the add note page");
        return qobject_cast<AddNotesPageImproved *>(Navigator::instance().currentPage());
    }
    void pickImage(AttachmentSlotsPanel *panel, int slot, const PickedFile &f) {
        picker->next = {f};
        await(panel->pickImage(slot));
    }
    void pickPdf(AttachmentSlotsPanel *panel, int slot, const PickedFile &f) {
        picker->next = {f};
        await(panel->pickPdf(slot));
    }
    static void writeFormatted(QTextEdit *edit) {
        QTextCursor c(edit->document());
        c.insertText(QStringLiteral("Read \"chapter 4\" & answer "));
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("questions 1-5"), bold);
        c.insertBlock();
        c.insertText(QStringLiteral("C:\\notes it's due"));
    }
    static LearnerNotesModel storedNote(const QString &descriptionJSON) {
        return LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Essay"}, {"description", "Line one\\\\nLine two"},
                                                {"descriptionJSON", descriptionJSON}, {"category", "Homework"},
                                                {"dueDate", "2026-01-05"}, {"LID", "7"}, {"TID", "2001"},
                                                {"images", Json::array({"old.png"})}, {"pdfs", Json::array({"old.pdf"})},
                                                {"voiceNotes", Json::array({"old.m4a"})}, {"media", "old.png,old.pdf,old.m4a"}});
    }
};

TEST_F(NotePagesTest, AddNoteUploadsOneAfterAnotherAndHandsTheNoteOver) {
    AddNotesPageImproved *page = openAddPage();
    ASSERT_TRUE(page);
    QStringList progress;
    QObject::connect(page->runner(), &UploadRunner::progressChanged, page, [&progress, page] { progress << page->progressText(); });
    titleLine(page)->setText(QStringLiteral("  Worksheet  "));
    page->setCategory(QStringLiteral("Homework"));
    writeFormatted(page->findChild<QTextEdit *>("richTextEditor"));
    AttachmentSlotsPanel *panel = page->attachments();
    pickImage(panel, 0, file(QStringLiteral("a.png"), png()));
    pickImage(panel, 2, file(QStringLiteral("b.png"), png(64, 32)));
    pickPdf(panel, 0, file(QStringLiteral("c.pdf"), pdf()));
    await(panel->recorder()->toggleRecording());
    await(panel->recorder()->toggleRecording());
    ASSERT_TRUE(page->runner()->media.hasVoiceNote);
    const QString voiceName = *page->runner()->media.voice->filename;

    await(page->handleSave());
    ASSERT_EQ(backend.count("addLearnerNotesV3"), 1);
    EXPECT_EQ(uploads(), (QStringList{"News/a.png", "News/srv-a_thumbnail.png", "News/b.png", "News/srv-b_thumbnail.png",
                                      "News/c.pdf", "VoiceNotes/" + voiceName}));
    EXPECT_EQ(progress, (QStringList{"0%", "17%", "33%", "50%", "67%", "83%", "100%"}));
    const StandInRequest sent = *backend.last("addLearnerNotesV3");
    EXPECT_EQ(sent.field("title"), "  Worksheet  ");
    EXPECT_EQ(sent.field("LIDs"), ",7,,12,");
    EXPECT_EQ(sent.field("TID"), "2001");
    EXPECT_EQ(sent.field("KID"), "401");
    EXPECT_EQ(sent.field("category"), "Homework");
    EXPECT_EQ(sent.field("dueDate"), Clock::now().date().addDays(7).toString("yyyy-MM-dd"));
    EXPECT_EQ(sent.field("media"), "srv-a.png,srv-b.png,srv-c.pdf,srv-" + voiceName);
    EXPECT_EQ(sent.field("description"), "Read \"chapter 4\" & answer questions 1-5\nC:\\notes it's due\n");
    EXPECT_TRUE(toasted("Success: Note saved successfully"));
    EXPECT_TRUE(testutil::waitUntil([] { return !qobject_cast<AddNotesPageImproved *>(Navigator::instance().currentPage()); }));
    // Said once: no second green bar from the hand-over for the same note.
    EXPECT_EQ(toastTexts().filter("Success: Note").size(), 1)
        << toastTexts().join("|").toStdString();
}

TEST_F(NotePagesTest, AFailedUploadStopsTheSaveWithEverythingKept) {
    AddNotesPageImproved *page = openAddPage();
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    AttachmentSlotsPanel *panel = page->attachments();
    pickImage(panel, 0, file(QStringLiteral("a.png"), png()));
    pickImage(panel, 1, file(QStringLiteral("b.png"), png()));
    pickPdf(panel, 0, file(QStringLiteral("c.pdf"), pdf()));
    failing->insert(QStringLiteral("b.png"));
    await(page->handleSave());
    EXPECT_TRUE(toasted("Error: Failed to upload b.png: Disk full")); // the school's reason with the file
    EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_EQ(panel->imageMessage(), "Failed to upload b.png: Disk full");
    EXPECT_EQ(titleLine(page)->text(), "Worksheet");
    EXPECT_TRUE(page->findChild<QAbstractButton *>("saveNoteButton")->isEnabled());

    // Removing the failed picture and saving again sends only what is left.
    panel->removeImage(1);
    backend.clearRequests();
    await(page->handleSave());
    EXPECT_EQ(uploads(), QStringList{"News/c.pdf"});
    EXPECT_EQ(backend.last("addLearnerNotesV3")->field("media"), "srv-a.png,srv-c.pdf");
}

// A file or recording whose upload failed is sent again by the next Save: the save refused with
// "Remove or replace the attachments marked in red", so a recording had to be deleted and made
// again, a picture or PDF picked again. A file refused when picked still blocks the save.
TEST_F(NotePagesTest, ASaveAfterAFailedUploadSendsTheFileAgain) {
    const struct {
        const char *what;
        std::function<void(AddNotesPageImproved *)> attach;
        const char *sent; // the note's media once the upload worked
    } cases[] = {
        {"picture", [this](AddNotesPageImproved *p) { pickImage(p->attachments(), 0, file(QStringLiteral("rec.png"), png())); }, "srv-rec.png"},
        {"PDF", [this](AddNotesPageImproved *p) { pickPdf(p->attachments(), 0, file(QStringLiteral("rec.pdf"), pdf())); }, "srv-rec.pdf"},
        {"voice note",
         [](AddNotesPageImproved *p) {
             MediaAttachment a = MediaAttachment::createVoiceNoteAttachment(QStringLiteral("rec.m4a"), 4, 6);
             a.localData = QByteArrayLiteral("AUDIO!");
             p->runner()->media.setVoiceNote(a);
         },
         "srv-rec.m4a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AddNotesPageImproved *page = openAddPage();
        ASSERT_TRUE(page);
        titleLine(page)->setText(QStringLiteral("Worksheet"));
        c.attach(page);
        failing->insert(QStringLiteral("rec.png"));
        failing->insert(QStringLiteral("rec.pdf"));
        failing->insert(QStringLiteral("rec.m4a"));
        toaster.shown.clear();
        backend.clearRequests();
        await(page->handleSave());
        EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        failing->clear();
        toaster.shown.clear();
        await(page->handleSave());
        EXPECT_EQ(toastTexts(), QStringList{"Success: Note saved successfully"});
        ASSERT_EQ(backend.count("addLearnerNotesV3"), 1);
        EXPECT_EQ(backend.last("addLearnerNotesV3")->field("media"), c.sent);
        settle();
        Navigator::instance().back(); // the blank page under it
        settle();
    }

    // A picture refused when picked is no upload to try again: it still has to go.
    AddNotesPageImproved *page = openAddPage();
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    pickImage(page->attachments(), 0, file(QStringLiteral("notes.png"), QByteArrayLiteral("not a picture")));
    toaster.shown.clear();
    backend.clearRequests();
    await(page->handleSave());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Remove or replace the attachments marked in red"});
    EXPECT_EQ(backend.count("universalUpload") + backend.count("addLearnerNotesV3"), 0);
}

// Save while the teacher video is still on its way up would hand the note over without it.
TEST_F(NotePagesTest, SaveWaitsForTheTeacherVideosUpload) {
    signIn();
    AddNotesPageImproved *page = openAddPage();
    ASSERT_TRUE(page);
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    page->setCategory(QStringLiteral("Homework"));
    TeacherVideoUploadWidget *video = page->attachments()->teacherVideo();
    ASSERT_TRUE(video);
    backend.delay("universalUpload", 400);
    picker->next = {file(QStringLiteral("lesson.mp4"), QByteArray("VIDEO"))};
    auto uploading = video->pickAndUpload();
    QAbstractButton *understood = nullptr; // the guidelines come first
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (understood = top->findChild<QAbstractButton *>("termsYes"));
    }));
    understood->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return video->isUploading(); })) << video->errorText().toStdString();
    await(page->handleSave());
    EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
    EXPECT_TRUE(toasted("Please wait: Wait until the video has finished uploading"));
    await(std::move(uploading));
    ASSERT_FALSE(video->isUploading());
    await(page->handleSave());
    EXPECT_EQ(backend.count("addLearnerNotesV3"), 1);
}

TEST_F(NotePagesTest, ARefusedHandOverKeepsThePageOpen) {
    backend.reply("addLearnerNotesV3", refused("Closed for the term"));
    AddNotesPageImproved *page = openAddPage();
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    await(page->handleSave());
    EXPECT_TRUE(toasted("Error: Failed to save note"));
    EXPECT_FALSE(toastTexts().contains("Success: Note saved successfully"));
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_TRUE(page->findChild<QAbstractButton *>("saveNoteButton")->isEnabled());
    // Said once: the school's words and the page's own line, not a third message from the hand-over.
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts().filter("Error: ").size(), 2) << toastTexts().join("|").toStdString();
}

// A note kept offline to be sent later is not with the learners yet: said as saved offline, never
// as saved; the page closes, as the note will be sent as typed.
TEST_F(NotePagesTest, AHandOverKeptOfflineIsNotSaidAsSaved) {
    RecordingOfflineQueue queue;
    AddNotesPageImproved *page = openAddPage();
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    setOnline(false);
    await(page->handleSave());
    EXPECT_EQ(queue.endpoints, QStringList{"addLearnerNotesV3"});
    EXPECT_TRUE(toasted("Saved offline: The note will be sent to the learners once you are back online."))
        << toastTexts().join("|").toStdString();
    EXPECT_FALSE(toastTexts().contains("Success: Note saved successfully"));
    setOnline(true);
}

// A note that went out and got no reply (a proxy's 504, or silence past the time limit) may be with
// every learner already: it is not called failed, which would invite a second copy for each.
TEST_F(NotePagesTest, AHandOverWithoutAReplyIsNotReportedAsFailed) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    StandInReply silent = StandInReply::json(ok(true));
    silent.delayMs = 2000;
    for (const StandInReply &lost : {gatewayTimeout, silent}) {
        SCOPED_TRACE(lost.status);
        toaster.shown.clear();
        backend.clearRequests();
        backend.replySequence("addLearnerNotesV3", {lost});
        AddNotesPageImproved *page = openAddPage();
        titleLine(page)->setText(QStringLiteral("Worksheet"));
        await(page->handleSave());
        EXPECT_EQ(backend.count("addLearnerNotesV3"), 1);
        EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: the note may have been saved. Please check the learners' "
                                            "notes before saving it again."});
        EXPECT_EQ(Navigator::instance().currentPage(), page); // what was typed stays
        EXPECT_EQ(titleLine(page)->text(), "Worksheet");
        Navigator::instance().resetForTests();
    }
}

TEST_F(NotePagesTest, ANoteConfirmedAfterThePageWasLeftClosesNothingElse) {
    push<QWidget>([] { return new QWidget; }); // two pages below, so that a second close would show
    AddNotesPageImproved *page = openAddPage();
    QPointer<AddNotesPageImproved> alive(page);
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    backend.delay("addLearnerNotesV3", 300);
    auto saving = page->handleSave();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("addLearnerNotesV3") == 1; }));
    page->findChild<QAbstractButton *>("backButton")->click();
    testutil::drainEvents(); // the write still out
    QWidget *shown = Navigator::instance().currentPage();
    ASSERT_NE(shown, page);
    const int depth = Navigator::instance().depth();
    await(std::move(saving));
    settle();
    EXPECT_FALSE(alive);
    EXPECT_EQ(Navigator::instance().depth(), depth);
    EXPECT_EQ(Navigator::instance().currentPage(), shown);
    EXPECT_TRUE(toasted("Success: Note saved successfully"));
}

// Back while the note goes out leaves at once, the save carrying the note: a refusal (or no reply)
// that comes after is still said, as the success is; silence read as saved.
TEST_F(NotePagesTest, ANoteRefusedAfterThePageWasLeftIsStillSaid) {
    // The refusal is held until the page is left, however slow the machine.
    const StandInReply refusal = StandInReply::json(refused("Closed for the term"));
    StandInReply silent = StandInReply::json(ok(true));
    silent.delayMs = 2000;
    const struct {
        const char *name;
        StandInReply reply;
        const char *said;
    } cases[] = {
        {"refused", refusal, "Error: Failed to save note"},
        {"no reply", silent, "Error: No reply came in time: the note may have been saved. Please check the learners' notes before "
                             "saving it again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        backend.replySequence("addLearnerNotesV3", {c.reply});
        const bool silentOne = c.reply.delayMs > 0;
        if (!silentOne) {
            backend.hold("addLearnerNotesV3");
        }
        AddNotesPageImproved *page = openAddPage();
        titleLine(page)->setText(QStringLiteral("Worksheet"));
        const int sent = backend.count("addLearnerNotesV3");
        if (silentOne) {
            replyLimitUntilSent("addLearnerNotesV3", 600);
        }
        auto saving = page->handleSave();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnerNotesV3") == sent + 1; }));
        page->findChild<QAbstractButton *>("backButton")->click(); // no question: the save carries the note
        testutil::drainEvents(); // the write still out
        ASSERT_NE(Navigator::instance().currentPage(), page);
        backend.release("addLearnerNotesV3");
        await(std::move(saving));
        EXPECT_TRUE(toasted(c.said)) << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().contains("Success: Note saved successfully"));
        Navigator::instance().resetForTests();
    }
}

// Back while the note goes out, then a sign-out or another school chosen before the school answers:
// how the note ended is not told to the next user, nor under the other school.
TEST_F(NotePagesTest, ANoteAnsweredAfterASignOutOrASchoolSwitchIsSaidToNobody) {
    const struct {
        const char *name;
        Json reply;
        QString token, sid;
    } cases[] = {
        {"saved, signed out", ok(true), QString(), QStringLiteral("77")},
        {"refused, signed out", refused("Closed for the term"), QString(), QStringLiteral("77")},
        {"saved, another school", ok(true), QString::fromLatin1(kToken), QStringLiteral("78")},
        {"refused, another school", refused("Closed for the term"), QString::fromLatin1(kToken), QStringLiteral("78")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        backend.reply("addLearnerNotesV3", c.reply);
        backend.hold("addLearnerNotesV3"); // answered only once the page and the school or session are left
        AddNotesPageImproved *page = openAddPage();
        titleLine(page)->setText(QStringLiteral("Worksheet"));
        const int sent = backend.count("addLearnerNotesV3");
        auto saving = page->handleSave();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnerNotesV3") == sent + 1; }));
        page->findChild<QAbstractButton *>("backButton")->click();
        testutil::drainEvents(); // the write still out
        toaster.shown.clear();
        signIn(c.token, c.sid);
        backend.release("addLearnerNotesV3");
        await(std::move(saving));
        settle();
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        Navigator::instance().resetForTests();
    }
}

// Leaving the page while its files go up: the app-wide busy flag (every kit button waits on it)
// is off again once the upload answers.
// While the files go up the overlay turns a spinner over "Uploading files..." and the progress:
// with only the words a slow upload looked like a frozen window.
TEST_F(NotePagesTest, TheUploadOverlayTurnsASpinnerWhileFilesGoUp) {
    AddNotesPageImproved *page = openAddPage();
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    pickImage(page->attachments(), 0, file(QStringLiteral("a.png"), png()));
    backend.delay("universalUpload", 300);
    auto saving = page->handleSave();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("universalUpload") == 1; }));
    auto *overlay = page->findChild<QWidget *>("uploadOverlay");
    ASSERT_TRUE(overlay && overlay->isVisible());
    auto *spinner = overlay->findChild<KSmallSpinner *>("uploadSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(page->progressText(), "0%");
    await(std::move(saving));
    EXPECT_EQ(backend.count("addLearnerNotesV3"), 1);
}

TEST_F(NotePagesTest, LeavingDuringTheUploadsLeavesTheAppNotBusy) {
    AddNotesPageImproved *page = openAddPage();
    QPointer<AddNotesPageImproved> alive(page);
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    pickImage(page->attachments(), 0, file(QStringLiteral("a.png"), png()));
    backend.delay("universalUpload", 300);
    auto saving = page->handleSave();
    auto &misc = Di::find<MiscellaneousController>();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("universalUpload") == 1; }));
    EXPECT_TRUE(misc.isLoading.get());
    page->findChild<QAbstractButton *>("backButton")->click();
    ASSERT_TRUE(press("confirmYes")); // "Discard Changes": the note has not gone yet
    await(std::move(saving));
    settle();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(misc.isLoading.get());
    EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
}

// Back from a note begun asks "Discard Changes" in a dialog that keeps the window's activation:
// its answer button came up for a moment as a window of its own first and took it, so the keyboard
// was nowhere in the dialog, and Tab or Enter did nothing until the window was clicked.
TEST_F(NotePagesTest, DiscardChangesAsksWithTheKeyboardInTheDialog) {
    AddNotesPageImproved *page = openAddPage();
    auto *title = titleLine(page);
    ASSERT_TRUE(testutil::giveKeyboard(title));
    QTest::keyClicks(title, QStringLiteral("Worksheet"));
    QTest::keyClick(page->findChild<QAbstractButton *>("backButton"), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    settle(); // the window system's answers come in
    EXPECT_EQ(QApplication::activeWindow(), host.window());
    QWidget *dialog = Navigator::instance().topWidget();
    ASSERT_TRUE(dialog->findChild<QAbstractButton *>("confirmYes"));
    QWidget *focused = QApplication::focusWidget();
    EXPECT_TRUE(focused && dialog->isAncestorOf(focused)) << (focused ? focused->objectName().toStdString() : "no focus");
    press("confirmNo"); // "Keep Editing"
}

// Back while the note's files still go up: the note has not gone yet, and leaving would drop it
// without a word. Back asks first; kept, the note goes out with its file once the upload is done.
TEST_F(NotePagesTest, BackWhileTheFilesGoUpAsksBeforeTheNoteIsDropped) {
    AddNotesPageImproved *page = openAddPage();
    QPointer<AddNotesPageImproved> alive(page);
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    pickImage(page->attachments(), 0, file(QStringLiteral("a.png"), png()));
    backend.delay("universalUpload", 400);
    auto saving = page->handleSave();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("universalUpload") == 1; }));
    page->findChild<QAbstractButton *>("backButton")->click();
    ASSERT_TRUE(press("confirmNo")); // "Keep Editing"
    await(std::move(saving));
    settle();
    EXPECT_FALSE(alive) << "closed by the save once the note was saved";
    ASSERT_EQ(backend.count("addLearnerNotesV3"), 1);
    EXPECT_EQ(backend.last("addLearnerNotesV3")->field("title"), "Worksheet");
    EXPECT_TRUE(backend.last("addLearnerNotesV3")->field("media").contains("srv-a.png"));
    EXPECT_TRUE(toasted("Success: Note saved successfully"));
}

// Closing the window while a note's files go up: the note (or the changes) is still only on the
// page, and the uploads are no writes the window asks about, so it closed without a word and the
// note was gone. It asks, as with unsaved input; once the note itself is out, that write is asked.
TEST_F(NotePagesTest, ClosingTheWindowWhileTheFilesGoUpAsksFirst) {
    backend.reply("updateLearnerNotesV3", ok(true));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        std::function<QCoro::Task<>(QWidget *)> save;
    } cases[] = {
        {"add note", [this] { return openAddPage(); },
         [](QWidget *p) { return qobject_cast<AddNotesPageImproved *>(p)->handleSave(); }},
        {"edit note", [this] { return push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); }); },
         [](QWidget *p) { return qobject_cast<EditLearnerNotesPage *>(p)->saveNote(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        QWidget *page = c.open();
        ASSERT_TRUE(page);
        titleLine(page)->setText(QStringLiteral("Worksheet"));
        AttachmentSlotsPanel *panel = page->findChild<AttachmentSlotsPanel *>();
        pickImage(panel, 0, file(QStringLiteral("a.png"), png()));
        backend.delay("universalUpload", 300);
        auto saving = c.save(page);
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("universalUpload") == 1; }));
        EXPECT_TRUE(UnsavedInput::any()) << "closing the window asks";
        await(std::move(saving));
        backend.delay("universalUpload", 0);
        Navigator::instance().resetForTests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Save while a voice note is still being recorded would go out without it, and closing the page
// would then discard the recording: nothing is sent until it is stopped.
TEST_F(NotePagesTest, SaveWaitsUntilTheRecordingIsStopped) {
    backend.reply("updateLearnerNotesV3", ok(true));
    struct Case {
        const char *page, *action;
    } cases[] = {{"add", "addLearnerNotesV3"}, {"edit", "updateLearnerNotesV3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        backend.clearRequests();
        QWidget *page = nullptr;
        AttachmentSlotsPanel *panel = nullptr;
        std::function<QCoro::Task<>()> save;
        if (QByteArray(c.page) == "add") {
            auto *add = openAddPage();
            titleLine(add)->setText(QStringLiteral("Worksheet"));
            page = add, panel = add->attachments(), save = [add] { return add->handleSave(); };
        } else {
            auto *edit = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
            page = edit, panel = edit->attachments(), save = [edit] { return edit->saveNote(); };
        }
        ASSERT_TRUE(page && panel);
        await(panel->recorder()->toggleRecording());
        ASSERT_TRUE(panel->recorder()->isRecording());
        await(save());
        EXPECT_TRUE(toasted("Voice Note: Stop the recording first"));
        EXPECT_EQ(uploads(), QStringList{});
        EXPECT_EQ(backend.count(c.action), 0);
        EXPECT_TRUE(panel->recorder()->isRecording());
        ASSERT_EQ(Navigator::instance().currentPage(), page); // still open, with the recording

        await(panel->recorder()->toggleRecording());
        await(save());
        ASSERT_EQ(backend.count(c.action), 1);
        EXPECT_EQ(uploads().size(), 1);
        EXPECT_TRUE(backend.last(c.action)->field("media").contains(uploads()[0].section('/', 1)));
    }
}

// A voice note recorded or a video link checked before a sign-in or a change of school belongs
// to that user's note at that school: it is not sent with the note at the school now chosen,
// whether the change came before the save or while the recording ran or the link was looked up.
TEST_F(NotePagesTest, MediaFromBeforeASessionOrSchoolChangeIsNotSentWithTheNote) {
    Settings::setOverride("video_oembed_base", backend.origin());
    const auto checkLink = [this](AttachmentSlotsPanel *panel) {
        panel->videoLink()->field()->setText(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
        auto task = panel->videoLink()->validateUrl();
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        auto *yes = Navigator::instance().topWidget()->findChild<QAbstractButton *>("termsYes");
        ASSERT_TRUE(yes);
        yes->click();
        await(std::move(task));
    };
    const Json educational{{"title", "Fractions lesson"}, {"author_name", "Maths Lessons"}};
    const struct {
        const char *what;
        QString token, sid;
    } changes[] = {{"another school", QString::fromLatin1(kToken), QStringLiteral("88")},
                   {"another user", QStringLiteral("tok-OTHER"), QStringLiteral("77")}};
    for (const auto &c : changes) {
        for (const bool late : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (late ? ", while under way" : ", before the save"));
            signIn();
            backend.clearRequests();
            toaster.shown.clear();
            AddNotesPageImproved *page = openAddPage();
            ASSERT_TRUE(page);
            titleLine(page)->setText(QStringLiteral("Worksheet"));
            AttachmentSlotsPanel *panel = page->attachments();
            await(panel->recorder()->toggleRecording());
            if (late) {
                signIn(c.token, c.sid); // while recording, then while the link is looked up
                await(panel->recorder()->toggleRecording());
                signIn();
                backend.replyWith("/oembed", [&](const StandInRequest &) {
                    signIn(c.token, c.sid);
                    return StandInReply::json(educational);
                });
                checkLink(panel);
                EXPECT_FALSE(panel->recorder()->voiceNote().has_value());
                EXPECT_FALSE(panel->videoLink()->isAccepted());
                EXPECT_EQ(toastTexts(), QStringList{}) << toastTexts().join("|").toStdString();
            } else {
                await(panel->recorder()->toggleRecording());
                backend.reply("/oembed", educational);
                checkLink(panel);
                ASSERT_TRUE(page->runner()->media.hasVoiceNote);
                ASSERT_TRUE(panel->videoLink()->isAccepted());
                signIn(c.token, c.sid);
                await(page->handleSave());
                EXPECT_TRUE(toasted("Attachments: " + AttachmentSlotsPanel::mediaFromBeforeText))
                    << toastTexts().join("|").toStdString();
                EXPECT_EQ(backend.count("addLearnerNotesV3"), 0) << "the save waits once, with the panel now showing none";
                EXPECT_FALSE(panel->recorder()->voiceNote().has_value());
                EXPECT_FALSE(panel->videoLink()->isAccepted());
            }
            EXPECT_FALSE(page->runner()->media.hasVoiceNote);
            EXPECT_FALSE(page->runner()->media.hasYouTubeVideo);
            await(page->handleSave());
            ASSERT_EQ(backend.count("addLearnerNotesV3"), 1);
            EXPECT_EQ(uploads(), QStringList{});
            EXPECT_EQ(backend.last("addLearnerNotesV3")->field("media"), "");
            Navigator::instance().resetForTests();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// The attachment panel's "+" tiles and its video-link field wear the kit's look: a white box
// inside a brand-blue 2-px outline (they were the system's grey tool buttons and line edit).
TEST_F(NotePagesTest, AttachmentTilesAndTheLinkFieldWearTheKitsLook) {
    AddNotesPageImproved *page = openAddPage();
    ASSERT_TRUE(page);
    AttachmentSlotsPanel *panel = page->attachments();
    ASSERT_TRUE(panel->videoLink());
    QCoreApplication::processEvents();
    const auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
    };
    const struct {
        const char *what;
        QWidget *control;
    } controls[] = {{"first image tile", panel->imageTile(0)}, {"last PDF tile", panel->pdfTile(4)}, {"video link", panel->videoLink()->field()}};
    for (const auto &c : controls) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.control);
        const QImage shot = c.control->grab().toImage();
        ASSERT_GT(shot.height(), 20);
        const int mid = shot.height() / 2;
        const QColor outline(shot.pixel(1, mid)), inside(shot.pixel(6, mid));
        EXPECT_TRUE(near(outline, QColor(0x32, 0x79, 0xB6))) << outline.name().toStdString();
        EXPECT_TRUE(near(inside, Qt::white)) << inside.name().toStdString();
    }
    EXPECT_EQ(panel->imageTile(0)->text(), "+");
    EXPECT_EQ(panel->imageTile(0)->accessibleName(), "Add image 1");
}

TEST_F(NotePagesTest, ChecksRunInOrder) {
    AddNotesPageImproved *page = openAddPage();
    titleLine(page)->setText(QStringLiteral("   "));
    await(page->handleSave());
    EXPECT_TRUE(toasted("Error: Please enter a title"));
    titleLine(page)->setText(QStringLiteral("T"));
    auto *count = page->findChild<QLabel *>("learnerCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "2 Learners");
    // The choice cleared underneath: the bar no longer promises two learners.
    classes->selectedLearners.set({});
    EXPECT_EQ(count->text(), "0 Learners");
    await(page->handleSave());
    EXPECT_TRUE(toasted("Error: Please select at least one learner"));
    // A chosen learner without an id fails the save before anything goes up.
    LearnersModal known, unknown;
    known.id = QStringLiteral("7");
    classes->selectedLearners.set({known, unknown});
    pickImage(page->attachments(), 0, file(QStringLiteral("a.png"), png()));
    await(page->handleSave());
    EXPECT_TRUE(toasted("Error: Failed to save note: a chosen learner has no learner id"));
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_EQ(uploads(), QStringList{});
    EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
}

// A picture or PDF removed from the keyboard: the remove mark goes with the file, and the
// keyboard stays on that slot (it went on to the next slot, where Space replaced that file).
TEST_F(NotePagesTest, RemovingAFileFromTheKeyboardKeepsTheKeyboardOnItsSlot) {
    AddNotesPageImproved *page = openAddPage();
    ASSERT_TRUE(page);
    AttachmentSlotsPanel *panel = page->attachments();
    pickImage(panel, 0, file(QStringLiteral("a.png"), png()));
    pickImage(panel, 1, file(QStringLiteral("b.png"), png()));
    pickPdf(panel, 0, file(QStringLiteral("a.pdf"), pdf()));
    pickPdf(panel, 1, file(QStringLiteral("b.pdf"), pdf()));
    // Another window is the active one: the press still comes from this window's keyboard (a
    // screen reader's press), and the keyboard stays on the slot all the same.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    for (const char *kind : {"image", "pdf"}) {
        SCOPED_TRACE(kind);
        auto *remove = panel->findChild<QPushButton *>(QStringLiteral("%1Remove1").arg(QString::fromLatin1(kind)));
        ASSERT_TRUE(remove);
        remove->setFocus();
        ASSERT_EQ(page->window()->focusWidget(), remove);
        QTest::keyClick(remove, Qt::Key_Space);
        settle();
        EXPECT_TRUE(remove->isHidden());
        EXPECT_EQ(page->window()->focusWidget(), panel->findChild<QToolButton *>(QStringLiteral("%1Slot1").arg(QString::fromLatin1(kind))));
    }
    EXPECT_FALSE(page->runner()->media.images[0].filled());
    EXPECT_TRUE(page->runner()->media.images[1].filled());
    EXPECT_FALSE(page->runner()->media.pdfs[0].filled());
    EXPECT_TRUE(page->runner()->media.pdfs[1].filled());
}

// A note opened for editing is one of the school it was opened at: Update Note pressed after
// another school was chosen or another user signed in sent its id with the school now chosen
// (and its new files into that school's folder). Nothing goes out; the user who opened it is told.
TEST_F(NotePagesTest, AnEditOpenedAtAnotherSchoolOrSessionSendsNothing) {
    backend.reply("updateLearnerNotesV3", ok(true));
    const struct {
        const char *what;
        QString token, sid;
        bool during; // the change comes while the new picture goes up
        bool told;
    } changes[] = {{"another school", QString::fromLatin1(kToken), QStringLiteral("88"), false, true},
                   {"another user", QStringLiteral("tok-OTHER"), QStringLiteral("77"), false, false},
                   {"another school during the upload", QString::fromLatin1(kToken), QStringLiteral("88"), true, true}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        signIn();
        backend.clearRequests();
        toaster.shown.clear();
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
        ASSERT_TRUE(page);
        titleLine(page)->setText(QStringLiteral("Essay, second draft"));
        if (c.during) {
            pickImage(page->attachments(), 0, file(QStringLiteral("n.png"), png()));
            backend.replyWith("universalUpload", [&](const StandInRequest &r) {
                signIn(c.token, c.sid);
                return StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", "srv-" + r.field("fileName")}}}});
            });
        } else {
            signIn(c.token, c.sid);
        }
        await(page->saveNote());
        EXPECT_EQ(backend.count("updateLearnerNotesV3"), 0);
        EXPECT_EQ(toasted("Error: This note was opened at another school and was not updated.", c.told ? 5000 : 200), c.told)
            << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().join("|").contains("updated successfully"));
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        EXPECT_EQ(titleLine(page)->text(), "Essay, second draft");
        EXPECT_TRUE(page->findChild<QAbstractButton *>("updateNoteButton")->isEnabled());
        Navigator::instance().resetForTests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An update answered after another school was chosen (same user) tells that school nothing,
// whether it was stored or refused.
TEST_F(NotePagesTest, AnUpdateAnsweredAtAnotherSchoolIsNotTold) {
    const struct {
        const char *what;
        Json reply;
    } answers[] = {{"stored", ok(true)}, {"refused", refused("Locked")}};
    for (const auto &a : answers) {
        SCOPED_TRACE(a.what);
        signIn();
        toaster.shown.clear();
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
        ASSERT_TRUE(page);
        titleLine(page)->setText(QStringLiteral("Essay, second draft"));
        const Json reply = a.reply;
        backend.replyWith("updateLearnerNotesV3", [this, reply](const StandInRequest &) {
            signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
            return StandInReply::json(reply);
        });
        await(page->saveNote());
        EXPECT_EQ(backend.count("updateLearnerNotesV3"), 1);
        const QString told = toastTexts().join("|");
        EXPECT_FALSE(told.contains("updated successfully")) << told.toStdString();
        EXPECT_FALSE(told.contains("Failed to update note")) << told.toStdString();
        Navigator::instance().resetForTests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.clearRequests();
    }
}

// The editor's current media removed one after another from the keyboard: the keyboard goes to
// the Remove of the item taking the removed one's place (of the next kind when its kind is empty),
// Tab reaches the items left before the new media, and with none left it is on the first slot.
TEST_F(NotePagesTest, RemovingCurrentMediaFromTheKeyboardKeepsTheKeyboardOnTheItems) {
    const LearnerNotesModel note = LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", "2026-02-01"},
                                                                    {"images", Json::array({"p1.png", "p2.png"})},
                                                                    {"pdfs", Json::array({"a.pdf"})}});
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
    ASSERT_TRUE(page);
    auto focused = [page] {
        QWidget *f = page->window()->focusWidget();
        return f ? f->accessibleName() : QString();
    };
    auto press = [this, page](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(page->window()->focusWidget(), Qt::Key(key), mods);
        settle();
    };
    page->findChildren<QPushButton *>("existingRemove").first()->setFocus();
    ASSERT_EQ(focused(), "Remove p1.png");
    press(Qt::Key_Space);
    EXPECT_EQ(page->existing()[0], QStringList{"p2.png"});
    EXPECT_EQ(focused(), "Remove p2.png");
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "PDFs: a.pdf"); // the next item, not the new media
    press(Qt::Key_Backtab);
    press(Qt::Key_Space);
    EXPECT_EQ(focused(), "Remove a.pdf");
    press(Qt::Key_Space);
    EXPECT_EQ(page->existing(), (QList<QStringList>{{}, {}, {}, {}, {}}));
    EXPECT_EQ(page->window()->focusWidget(), page->attachments()->imageTile(0));
}

// Save Note and Update Note pressed from the keyboard turn off while the note goes out: the
// keyboard went on to Back (add page) or into the Title, which the keys then typed into (and the
// title was sent with them); it now waits on the page and is back on the button after a refusal.
TEST_F(NotePagesTest, SavingFromTheKeyboardKeepsTheKeyboardOffTheForm) {
    backend.delay("addLearnerNotesV3", 300);
    backend.reply("addLearnerNotesV3", refused("Locked"));
    backend.delay("updateLearnerNotesV3", 300);
    backend.reply("updateLearnerNotesV3", refused("Locked"));
    const struct {
        const char *page;
        std::function<QWidget *()> open;
        const char *button;
    } cases[] = {
        {"add note", [this]() -> QWidget * { return openAddPage(); }, "saveNoteButton"},
        {"edit note", [this]() -> QWidget * { return push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); }); },
         "updateNoteButton"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        QWidget *page = c.open();
        ASSERT_TRUE(page);
        auto *title = titleLine(page);
        title->setText(QStringLiteral("Essay"));
        auto *save = page->findChild<QAbstractButton *>(c.button);
        save->setFocus();
        ASSERT_EQ(page->window()->focusWidget(), save);
        QTest::keyClick(save, Qt::Key_Space);
        ASSERT_FALSE(save->isEnabled()); // on its way
        QWidget *waiting = page->window()->focusWidget();
        EXPECT_NE(waiting, page->findChild<QAbstractButton *>("backButton"));
        EXPECT_NE(waiting, title);
        if (waiting)
            QTest::keyClicks(waiting, QStringLiteral("xy"));
        EXPECT_EQ(title->text(), "Essay");
        ASSERT_TRUE(testutil::waitUntil([save] { return save->isEnabled(); }));
        EXPECT_EQ(page->window()->focusWidget(), save);
        Navigator::instance().backFrom(page);
        settle();
    }
}

TEST_F(NotePagesTest, RefusedFilesShowOnTheirSlotAndTakeNothing) {
    AddNotesPageImproved *page = openAddPage();
    AttachmentSlotsPanel *panel = page->attachments();
    struct Case {
        PickedFile f;
        bool pdf;
        const char *message;
    };
    const Case cases[] = {
        {file(QStringLiteral("notes.png"), "plain text"), false, "notes.png is not a picture"},
        {file(QStringLiteral("empty.png"), QByteArray()), false, "empty.png is empty"},
        {PickedFile{QStringLiteral("huge.png"), QStringLiteral("/nowhere/huge.png"), qint64(200) * 1024 * 1024, {}}, false,
         "huge.png is too large (at most 50 MB)"},
        {PickedFile{QStringLiteral("gone.pdf"), QStringLiteral("/nowhere/gone.pdf"), 100, {}}, true, "gone.pdf cannot be read"},
        {file(QStringLiteral("fake.pdf"), png()), true, "fake.pdf is not a PDF document"},
    };
    for (const Case &c : cases) {
        if (c.pdf)
            pickPdf(panel, 0, c.f);
        else
            pickImage(panel, 0, c.f);
        EXPECT_EQ(c.pdf ? panel->pdfMessage() : panel->imageMessage(), QString::fromUtf8(c.message));
        EXPECT_FALSE(c.pdf ? page->runner()->media.pdfs[0].filled() : page->runner()->media.images[0].filled());
        c.pdf ? panel->removePdf(0) : panel->removeImage(0);
    }
    picker->fail = true;
    picker->next = {};
    await(panel->pickImage(1));
    EXPECT_EQ(panel->imageMessage(), "Failed to pick image");
    EXPECT_EQ(uploads(), QStringList{});
    picker->fail = false;
    panel->removeImage(1);

    // A refused file picked over a good one is only a message: the good file stays and is saved.
    pickImage(panel, 2, file(QStringLiteral("good.png"), png()));
    pickPdf(panel, 0, file(QStringLiteral("good.pdf"), pdf()));
    pickImage(panel, 2, file(QStringLiteral("empty.png"), QByteArray()));
    pickPdf(panel, 0, file(QStringLiteral("fake.pdf"), png()));
    EXPECT_EQ(panel->imageMessage(), "empty.png is empty");
    EXPECT_EQ(panel->pdfMessage(), "fake.pdf is not a PDF document");
    EXPECT_EQ(page->runner()->media.images[2].name, "good.png");
    EXPECT_EQ(page->runner()->media.pdfs[0].name, "good.pdf");
    titleLine(page)->setText(QStringLiteral("Worksheet"));
    await(page->handleSave());
    EXPECT_EQ(uploads(), (QStringList{"News/good.png", "News/srv-good_thumbnail.png", "News/good.pdf"}));
    ASSERT_EQ(backend.count("addLearnerNotesV3"), 1);
    EXPECT_EQ(backend.last("addLearnerNotesV3")->field("media"), "srv-good.png,srv-good.pdf");
}

// The edit page's console lines name the note by its id and count its files: its title, category
// and file names say what a learner's record holds.
TEST_F(NotePagesTest, EditPageConsoleLinesKeepTheNoteOut) {
    capture->clear();
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    ASSERT_TRUE(page);
    EXPECT_TRUE(consoleHas("EditLearnerNotes: Received note data:\n  id: 55\n  media: 3 files")) << capture->lines().join("\n").toStdString();
    for (const char *detail : {"Essay", "Homework", "old.png", "Line one"})
        EXPECT_FALSE(consoleHas(QString::fromLatin1(detail))) << detail << "\n" << capture->lines().join("\n").toStdString();
}

TEST_F(NotePagesTest, EditPageLoadsExistingMediaAndSendsTheWholeNote) {
    backend.reply("updateLearnerNotesV3", ok(true));
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->existing()[0], QStringList{"old.png"});
    EXPECT_EQ(page->existing()[2], QStringList{"old.m4a"});
    EXPECT_EQ(descriptionBox(page)->toPlainText(), "Line one\nLine two");
    EXPECT_TRUE(consoleHas("EditLearnerNotes: Loaded 1 existing images"));
    page->removeExisting(1, 0); // the PDF
    pickImage(page->attachments(), 0, file(QStringLiteral("new.png"), png()));
    await(page->saveNote());
    EXPECT_EQ(uploads(), QStringList{"Notes/new.png"}); // no thumbnails from this page
    const StandInRequest sent = *backend.last("updateLearnerNotesV3");
    EXPECT_EQ(sent.field("id"), "55");
    EXPECT_EQ(sent.field("media"), "old.png,old.m4a,srv-new.png");
    EXPECT_EQ(sent.field("category"), "Homework");
    EXPECT_EQ(sent.field("dueDate"), "2026-01-05");
    EXPECT_EQ(sent.field("SID"), "77");
    EXPECT_TRUE(toasted("Success: Learner note updated successfully"));

    backend.reply("updateLearnerNotesV3", Json{{"success", false}});
    EditLearnerNotesPage *again = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    await(again->saveNote());
    EXPECT_TRUE(toasted("Error: Failed to update note: Update failed"));
    EXPECT_EQ(Navigator::instance().currentPage(), again);

    // An update that went out and got no reply may be stored: it is not called failed.
    toaster.shown.clear();
    backend.replyRaw("updateLearnerNotesV3", 504, "<html>Gateway Timeout</html>", "text/html");
    await(again->saveNote());
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: the changes may have been saved. Please check the note "
                                        "before saving it again."});
    EXPECT_EQ(Navigator::instance().currentPage(), again);
    EXPECT_TRUE(again->findChild<QAbstractButton *>("updateNoteButton")->isEnabled());
}

// The category shown is compared without regard to case ("HOMEWORK" is Homework, not "Please
// select"); unless another is picked the note keeps its category as stored.
TEST_F(NotePagesTest, EditPageShowsTheNotesCategoryWrittenInAnyCase) {
    backend.reply("updateLearnerNotesV3", ok(true));
    const struct {
        const char *stored, *shown;
    } cases[] = {{"Homework", "Homework"}, {"HOMEWORK", "Homework"}, {"class test", "Class Test"}, {"Project", "Please select"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const LearnerNotesModel note = LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Essay"}, {"dueDate", "2026-01-05"},
                                                                        {"category", c.stored}});
        EditLearnerNotesPage page(note);
        EXPECT_EQ(page.findChild<KDropDown *>("categoryDropDown")->shownValue(), c.shown);
        EXPECT_FALSE(page.hasUnsavedChanges());
        if (QLatin1String(c.stored) == QLatin1String("HOMEWORK")) {
            await(page.saveNote());
            EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("category"), c.stored);
        }
    }
}

// A note whose reply lists a kind of attachment only in its media text (no list of that kind, or
// a text in its place) keeps those attachments when it is saved.
TEST_F(NotePagesTest, EditPageKeepsAttachmentsListedOnlyInTheMediaText) {
    backend.reply("updateLearnerNotesV3", ok(true));
    const struct {
        const char *name;
        Json lists; // the kinds the reply lists
        QList<QStringList> existing;
        const char *sent;
    } cases[] = {
        {"no lists", Json::object(), {{"a.png"}, {"b.pdf"}, {"v.m4a"}, {"https://youtu.be/Frac7ions01"}, {"t.mp4"}},
         "a.png,b.pdf,v.m4a,https://youtu.be/Frac7ions01,t.mp4"},
        {"pictures as a text", Json{{"images", "a.png"}, {"pdfs", Json::array({"b.pdf"})}, {"voiceNotes", Json::array()},
                                    {"youtubeUrls", Json::array()}, {"videos", Json::array()}},
         {{"a.png"}, {"b.pdf"}, {}, {}, {}}, "a.png,b.pdf"},
    };
    push<QWidget>([] { return new QWidget; }); // a page below, for the editor to close onto
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json reply{{"id", "56"}, {"title", "Essay"}, {"dueDate", "2026-01-05"}, {"LID", "7"},
                   {"media", "a.png, b.pdf,v.m4a,https://youtu.be/Frac7ions01,t.mp4,0"}};
        for (const auto &[k, v] : c.lists.items())
            reply[k] = v;
        const LearnerNotesModel note = LearnerNotesModel::fromJson(reply);
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
        ASSERT_TRUE(page);
        EXPECT_EQ(page->existing(), c.existing);
        EXPECT_FALSE(page->hasUnsavedChanges());
        await(page->saveNote());
        EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("media"), c.sent);
        ASSERT_TRUE(testutil::waitUntil([page] { return Navigator::instance().currentPage() != page; }));
    }
}

// What the edit page says for each outcome of the update: only a confirmed one is "updated"; one
// kept offline is said as such (the learners still see the old note) and the page closes, as the
// changes will be sent as typed; a refusal and a missing reply keep the page with the edits.
TEST_F(NotePagesTest, EditPageSaysEachOutcomeOfTheUpdate) {
    struct Case {
        const char *name;
        std::function<void(StandInBackend &)> arrange;
        bool offline;
        QStringList toasts; // the school's own words, when it gave any, come first
        bool closes;
    };
    const std::vector<Case> cases{
        {"confirmed", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", true}, {"data", true}}); }, false,
         {"Success: Learner note updated successfully"}, true},
        {"kept offline", [](StandInBackend &) {}, true, {"Saved offline: The changes will be sent once you are back online."}, true},
        // A refusal is said once: the school's reason by the gateway, one it has not shown by the
        // page, and without a reason the page's own words.
        {"refused", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}, {"desc", "Locked"}}); }, false,
         {"Error: Locked"}, false},
        {"refused in other words", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}, {"message", "Locked"}}); },
         false, {"Error: Failed to update note: Locked"}, false},
        {"refused without a reason", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}, {"desc", ""}}); },
         false, {"Error: Failed to update note: Update failed"}, false},
        {"no reply", [](StandInBackend &b) { b.replyRaw("updateLearnerNotesV3", 504, "<html>Gateway Timeout</html>", "text/html"); },
         false, {"Error: No reply came in time: the changes may have been saved. Please check the note before saving it again."}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOfflineQueue queue;
        toaster.shown.clear();
        c.arrange(backend);
        push<QWidget>([] { return new QWidget; });
        QPointer<EditLearnerNotesPage> page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
        ASSERT_TRUE(page);
        titleLine(page)->setText(QStringLiteral("Essay, second draft"));
        setOnline(!c.offline);
        await(page->saveNote());
        setOnline(true);
        EXPECT_EQ(queue.endpoints, c.offline ? QStringList{"updateLearnerNotesV3"} : QStringList{});
        EXPECT_EQ(toastTexts(), c.toasts);
        if (c.closes) {
            EXPECT_TRUE(testutil::waitUntil([page] { return !page || Navigator::instance().currentPage() != page; }));
        } else {
            EXPECT_EQ(Navigator::instance().currentPage(), page.data());
            EXPECT_EQ(titleLine(page)->text(), "Essay, second draft");
            EXPECT_TRUE(page->findChild<QAbstractButton *>("updateNoteButton")->isEnabled());
        }
        Navigator::instance().resetForTests();
    }
}

// A note the page refuses before sending it (a title or a note left blank) was said only in the
// message bar, with the keyboard left on Save and nothing said beside the field: the field refused
// takes the keyboard and a screen reader hears the reason there; what was typed stays, and the bar
// still says it.
TEST_F(NotePagesTest, ARefusedNoteFieldTakesTheKeyboardAndSaysWhy) {
    const auto expectRefused = [this](QWidget *field, const QString &typed, const QString &reason, const QString &toast) {
        ASSERT_TRUE(field);
        EXPECT_EQ(field->window()->focusWidget(), field);
        EXPECT_EQ(field->accessibleDescription(), reason);
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            EXPECT_EQ(line->text(), typed);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
            EXPECT_EQ(plain->toPlainText(), typed);
        }
        EXPECT_TRUE(toasted(toast));
    };
    {
        SCOPED_TRACE("add page");
        AddNotesPageImproved *page = openAddPage();
        ASSERT_TRUE(page);
        titleLine(page)->setText(QStringLiteral("   "));
        auto *save = page->findChild<QAbstractButton *>(QStringLiteral("saveNoteButton"));
        ASSERT_TRUE(save);
        save->setFocus(Qt::TabFocusReason);
        await(page->handleSave());
        expectRefused(titleLine(page), QStringLiteral("   "), QStringLiteral("Please enter a title"), QStringLiteral("Error: Please enter a title"));
        EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
        // A title of invisible marks alone (a byte-order mark, a soft hyphen) is refused as blanks are.
        toaster.shown.clear();
        const QString marks = QString::fromUtf8("\uFEFF\u00AD ");
        titleLine(page)->setText(marks);
        save->setFocus(Qt::TabFocusReason);
        await(page->handleSave());
        expectRefused(titleLine(page), marks, QStringLiteral("Please enter a title"), QStringLiteral("Error: Please enter a title"));
        EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
    }
    {
        SCOPED_TRACE("edit page");
        toaster.shown.clear();
        QPointer<EditLearnerNotesPage> page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
        ASSERT_TRUE(page);
        titleLine(page)->setText(QString());
        auto *save = page->findChild<QAbstractButton *>(QStringLiteral("updateNoteButton"));
        ASSERT_TRUE(save);
        save->setFocus(Qt::TabFocusReason);
        await(page->saveNote());
        expectRefused(titleLine(page), QString(), QStringLiteral("Please enter a title"),
                      QStringLiteral("Validation Error: Please enter a title"));
        // Typing the fix, the field no longer says it is refused.
        QTest::keyClicks(titleLine(page), "E");
        EXPECT_EQ(titleLine(page)->accessibleDescription(), QString());
    }
    {
        SCOPED_TRACE("class notes' personalised note");
        toaster.shown.clear();
        backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "2"}, {"title", "Beta"}, {"LID", "7"}, {"TID", "2001"},
                                                                 {"dueDate", "2026-01-01"}}})));
        auto *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); });
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QPushButton *>("addPersonalizedNote") != nullptr; }));
        page->findChild<QPushButton *>("addPersonalizedNote")->click();
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        auto *field = dialog->findChild<QPlainTextEdit *>("personalNoteField");
        ASSERT_TRUE(field);
        field->setPlainText(QStringLiteral("  "));
        auto *add = dialog->findChild<QPushButton *>("personalNoteAdd");
        add->setFocus(Qt::TabFocusReason);
        add->click();
        expectRefused(field, QStringLiteral("  "), QStringLiteral("Please enter a note"), QStringLiteral("Validation Error: Please enter a note"));
        EXPECT_EQ(backend.count("updateLearnerNotesV3"), 0);
    }
}

// A title emptied or of spaces alone is no title: nothing is sent (the note's title would be
// blanked on every card); one with words is sent as typed.
TEST_F(NotePagesTest, EditPageSendsNoBlankTitle) {
    backend.reply("updateLearnerNotesV3", ok(true));
    const struct {
        const char *typed;
        bool sent;
    } cases[] = {{"", false}, {"   ", false}, {" Essay ", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        toaster.shown.clear();
        backend.clearRequests();
        push<QWidget>([] { return new QWidget; });
        QPointer<EditLearnerNotesPage> page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
        ASSERT_TRUE(page);
        titleLine(page)->setText(QString::fromLatin1(c.typed));
        await(page->saveNote());
        EXPECT_EQ(backend.count("updateLearnerNotesV3"), c.sent ? 1 : 0);
        if (c.sent)
            EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("title"), " Essay ");
        else
            EXPECT_EQ(toastTexts(), QStringList{"Validation Error: Please enter a title"});
        Navigator::instance().resetForTests();
    }
}

// Stored content this editor cannot read shows empty, and an edit of anything else sends it back
// as stored; typing into the content replaces it.
TEST_F(NotePagesTest, ContentThatDidNotReadIsKeptUnlessTheContentIsEdited) {
    backend.reply("updateLearnerNotesV3", ok(true));
    const struct {
        const char *stored;
        const char *typed; // into the content editor; none: only the title changes
    } cases[] = {{"not json", nullptr}, {"{\"ops\":[{\"insert\":\"Hi\\n\"}]}", nullptr}, {"not json", "New text"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.typed ? " + typing" : ""));
        const QString stored = QString::fromUtf8(c.stored);
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([stored] { return new EditLearnerNotesPage(storedNote(stored)); });
        ASSERT_TRUE(page);
        auto *editor = page->findChild<QTextEdit *>("richTextEditor");
        EXPECT_TRUE(editor->toPlainText().isEmpty());
        titleLine(page)->setText("Essay, part two");
        if (c.typed) {
            editor->setFocus();
            QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        }
        await(page->saveNote());
        const StandInRequest sent = *backend.last("updateLearnerNotesV3");
        EXPECT_EQ(sent.field("title"), "Essay, part two");
        EXPECT_EQ(sent.field("descriptionJSON"), c.typed ? NoteRules::encodeDocument(*editor->document()) : stored);
        if (c.typed) {
            EXPECT_TRUE(sent.field("descriptionJSON").contains(QString::fromUtf8(c.typed)));
        }
    }
}

// A note whose content holds what this editor does not write (a colour, a highlight, a text size,
// an embedded picture), saved with only its title changed: the content goes back whole, not
// stripped to the editor's bold, italic and underline with the picture turned into the words
// "[image]". Once the content itself is edited, it is written from the editor.
TEST_F(NotePagesTest, ContentTheEditorCannotWriteWhollyIsKeptUnlessTheContentIsEdited) {
    backend.reply("updateLearnerNotesV3", ok(true));
    const Json ops = Json::array({Json{{"insert", "Read "}},
                                  Json{{"insert", "chapter 4"}, {"attributes", Json{{"b", true}, {"color", "#e53935"}, {"background-color", "#ffff00"}}}},
                                  Json{{"insert", Json{{"_type", "image"}, {"source", "map.png"}}}},
                                  Json{{"insert", "\n"}},
                                  Json{{"insert", "Due Friday"}, {"attributes", Json{{"font-size", "large"}}}},
                                  Json{{"insert", "\n"}}});
    const QString stored = NewsRichText::encodeStored(ops);
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "content edited" : "title only");
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([stored] { return new EditLearnerNotesPage(storedNote(stored)); });
        ASSERT_TRUE(page);
        auto *editor = page->findChild<QTextEdit *>("richTextEditor");
        titleLine(page)->setText("Essay, part two");
        if (typed) {
            editor->setFocus();
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, QStringLiteral(" at noon"));
        }
        await(page->saveNote());
        const QString sent = backend.last("updateLearnerNotesV3")->field("descriptionJSON");
        if (typed) {
            EXPECT_EQ(sent, NoteRules::encodeDocument(*editor->document()));
            EXPECT_TRUE(sent.contains(QStringLiteral("Due Friday at noon")));
        } else {
            EXPECT_EQ(sent.toStdString(), stored.toStdString());
        }
    }
}

TEST_F(NotePagesTest, ANoteWhoseDueDateDidNotReadShowsNoneAndKeepsItWhenEdited) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    backend.reply("updateLearnerNotesV3", ok(true));
    const QString today = Formatters::formatDateV2(Clock::now());
    // The editor's pause after an update runs on the program's clock, which stands still here: it
    // is moved on until the save is through.
    auto save = [](EditLearnerNotesPage *p) {
        auto done = std::make_shared<bool>(false);
        fireAndForget([](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(p->saveNote(), done), "save note");
        EXPECT_TRUE(testutil::waitUntil([done] {
            Clock::advance(100);
            return *done;
        }));
    };
    const struct {
        const char *name;
        Json due; // a discarded value: no "dueDate" key
        bool edit; // one is enough: the editor sees only the flag
    } cases[] = {{"zero date", "0000-00-00 00:00:00", true}, {"zero day", "0000-00-00", false}, {"null", nullptr, false},
                 {"missing", Json::value_t::discarded, false}, {"not a date", "soon", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json j{{"id", "55"}, {"title", "Essay"}, {"category", "Homework"}, {"LID", "7"}, {"TID", "2001"}};
        if (!c.due.is_discarded())
            j["dueDate"] = c.due;
        const LearnerNotesModel note = LearnerNotesModel::fromJson(j);
        EXPECT_FALSE(note.dueDateRead);
        EXPECT_EQ(note.dueDate, Clock::now()); // still sorts, as the newest
        if (!c.edit)
            continue;

        // The editor shows no date and, unless one is picked, sends none over the backend's.
        backend.clearRequests();
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
        ASSERT_TRUE(page);
        EXPECT_EQ(page->findChild<KTextField *>("dueDateField")->text(), "");
        EXPECT_FALSE(page->hasUnsavedChanges());
        titleLine(page)->setText("Essay, part two");
        save(page);
        const StandInRequest sent = *backend.last("updateLearnerNotesV3");
        EXPECT_EQ(sent.field("title"), "Essay, part two");
        EXPECT_FALSE(sent.hasField("dueDate"));
    }
    // A picked date is sent as ever.
    EditLearnerNotesPage *page =
        push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Essay"}})); });
    nextDate = QDate(2026, 3, 9);
    await(page->pickDueDate());
    EXPECT_EQ(pickerInitial, QDate(2026, 3, 5));
    EXPECT_EQ(page->findChild<KTextField *>("dueDateField")->text(), "2026-03-09");
    save(page);
    EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("dueDate"), "2026-03-09");

    // The lists give the note no date rather than today's.
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "0000-00-00 00:00:00"}},
                                  Json{{"id", "2"}, {"title", "B"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    auto labels = [](QWidget *w) {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>())
            out << l->text();
        return out;
    };
    LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([list] { return list->shownNotes().size() == 2; }));
    EXPECT_TRUE(labels(list).contains("February 1, 2026"));
    EXPECT_FALSE(labels(list).contains(today));
    ClassNotesPage *cls = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([cls] { return !cls->isLoading(); }));
    EXPECT_TRUE(labels(cls).contains("Due February 1, 2026"));
    EXPECT_FALSE(labels(cls).contains("Due " + today));
}

// The add page and a learner's notes sit in the shared page frame as their neighbours do: the blue
// app bar with the page's title (whole in an 800 x 600 window), its back arrow and the page's own
// action, over the kit's fields and button. They were plain widgets on the grey page, with a bare
// line edit, a system push button for the date and another for Save.
TEST_F(NotePagesTest, NotePagesWearTheAppBarAndTheKitsControls) {
    host.resize(800, 600);
    const struct {
        const char *title;
        std::function<QWidget *()> open;
        const char *action; // what the bar holds at its right
    } pages[] = {
        {"Add Learner Notes", [this]() -> QWidget * { return openAddPage(); }, "learnerCount"},
        {"Learner Notes", [this]() -> QWidget * { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); },
         "refreshButton"},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.title);
        QWidget *page = p.open();
        ASSERT_TRUE(page);
        settle();
        auto *bar = page->findChild<CustomAppBar *>();
        ASSERT_TRUE(bar);
        auto *title = qobject_cast<KElidedLabel *>(bar->titleLabel());
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), p.title);
        EXPECT_EQ(title->shownText(), p.title);
        EXPECT_EQ(page->findChild<QAbstractButton *>("backButton"), bar->leftButton());
        EXPECT_EQ(bar->leftButton()->accessibleName(), "Back");
        QWidget *action = page->findChild<QWidget *>(p.action);
        ASSERT_TRUE(action);
        EXPECT_TRUE(bar->rightCell()->isAncestorOf(action));
    }
    AddNotesPageImproved *add = openAddPage();
    auto *titleField = add->findChild<KTextField *>("titleField");
    auto *dueField = add->findChild<KTextField *>("dueDateField");
    ASSERT_TRUE(titleField && dueField);
    EXPECT_EQ(titleField->editor()->accessibleName(), "Title");
    EXPECT_TRUE(qobject_cast<KButton *>(add->findChild<QAbstractButton *>("saveNoteButton")));
    // The form's text boxes are the kit's: none stands bare beside them (the attachments keep their own).
    for (QLineEdit *line : add->findChildren<QLineEdit *>()) {
        if (line->isVisibleTo(add) && !add->attachments()->isAncestorOf(line)) {
            EXPECT_TRUE(titleField->isAncestorOf(line) || dueField->isAncestorOf(line)) << line->objectName().toStdString();
        }
    }
    // The date is picked, never typed, and the field opens the picker from the keyboard too.
    nextDate = QDate(2026, 3, 9);
    auto *dueLine = qobject_cast<QLineEdit *>(dueField->editor());
    ASSERT_TRUE(dueLine && testutil::giveKeyboard(dueLine));
    QTest::keyClick(dueLine, Qt::Key_Space);
    EXPECT_TRUE(testutil::waitUntil([dueField] { return dueField->text() == "2026-03-09"; }));
}

// The due-date button is said with the date it shows, on the add page and in the editor: its
// name alone ("Due Date") left a screen reader user without the date.
TEST_F(NotePagesTest, TheDueDateIsSaidWithTheDateShown) {
    AddNotesPageImproved *add = openAddPage();
    ASSERT_TRUE(add);
    auto *field = add->findChild<KTextField *>("dueDateField");
    EXPECT_EQ(field->accessibleName(), "Due Date, " + Clock::now().date().addDays(7).toString("yyyy-MM-dd"));
    nextDate = QDate(2026, 3, 9);
    await(add->pickDueDate());
    EXPECT_EQ(field->text(), "2026-03-09");
    EXPECT_EQ(field->accessibleName(), "Due Date, 2026-03-09");

    const struct {
        const char *name;
        Json note;
        const char *shown, *said;
    } cases[] = {{"a stored date", Json{{"id", "55"}, {"title", "Essay"}, {"dueDate", "2026-04-05"}}, "2026-04-05", "Due Date, 2026-04-05"},
                 {"no date", Json{{"id", "55"}, {"title", "Essay"}}, "", "Due Date, not set"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LearnerNotesModel note = LearnerNotesModel::fromJson(c.note);
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
        ASSERT_TRUE(page);
        auto *due = page->findChild<KTextField *>("dueDateField");
        ASSERT_TRUE(due);
        EXPECT_EQ(due->text(), c.shown);
        EXPECT_EQ(due->accessibleName(), c.said);
        nextDate = QDate(2026, 3, 10);
        await(page->pickDueDate());
        EXPECT_EQ(due->accessibleName(), "Due Date, 2026-03-10");
    }
}

// The note editor's title is the kit's labelled field, as on the page that adds a note: the
// stored title in it, said "Title", and no bare line edit beside the kit's fields (the
// attachments keep their own).
TEST_F(NotePagesTest, TheNoteEditorsTitleIsTheKitsField) {
    auto *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    ASSERT_TRUE(page);
    auto *title = page->findChild<KTextField *>("titleField");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Essay");
    EXPECT_EQ(title->editor()->accessibleName(), "Title");
    EXPECT_EQ(titleLine(page), title->editor());
    for (QLineEdit *line : page->findChildren<QLineEdit *>()) {
        if (line->isVisibleTo(page) && !page->attachments()->isAncestorOf(line)) {
            bool inKit = false;
            for (QWidget *w = line->parentWidget(); !inKit && w && w != page; w = w->parentWidget())
                inKit = qobject_cast<KTextField *>(w) || qobject_cast<KDropDown *>(w);
            EXPECT_TRUE(inKit) << line->objectName().toStdString();
        }
    }
}

TEST_F(NotePagesTest, LeaveRuleCountsEveryEditableField) {
    struct Edit {
        const char *what;
        std::function<void(EditLearnerNotesPage *)> apply;
        bool changed;
    };
    const QList<Edit> edits{
        {"nothing", [](EditLearnerNotesPage *) {}, false},
        {"title", [](EditLearnerNotesPage *p) { titleLine(p)->setText("Other"); }, true},
        {"short description", [](EditLearnerNotesPage *p) { descriptionBox(p)->setPlainText("x"); }, true},
        {"category", [](EditLearnerNotesPage *p) { p->findChild<KDropDown *>("categoryDropDown")->pick("Exam"); }, true},
        {"due date", [this](EditLearnerNotesPage *p) { nextDate = Clock::now().date().addDays(3); await(p->pickDueDate()); }, true},
        {"content", [](EditLearnerNotesPage *p) { p->findChild<QTextEdit *>("richTextEditor")->insertPlainText("more"); }, true},
        {"removed media", [](EditLearnerNotesPage *p) { p->removeExisting(0, 0); }, true},
        {"new picture", [this](EditLearnerNotesPage *p) { pickImage(p->attachments(), 0, file(QStringLiteral("n.png"), png())); }, true},
    };
    for (const Edit &e : edits) {
        auto *page = new EditLearnerNotesPage(storedNote(QStringLiteral("[{\"insert\":\"Hello\\\\n\"}]")));
        e.apply(page);
        EXPECT_EQ(page->hasUnsavedChanges(), e.changed) << e.what;
        delete page;
    }
    // A past due date opens the picker at today.
    auto *page = new EditLearnerNotesPage(storedNote(QString()));
    nextDate.reset();
    await(page->pickDueDate());
    EXPECT_EQ(pickerInitial, Clock::now().date());
    delete page;
}

TEST_F(NotePagesTest, LeavingWithChangesAsksFirst) {
    push<QWidget>([] { return new QWidget; });
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    descriptionBox(page)->setPlainText("changed");
    fireAndForget(page->leave(), "leave");
    ASSERT_TRUE(press("confirmNo")); // "Keep Editing"
    settle();
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    fireAndForget(page->leave(), "leave");
    ASSERT_TRUE(press("confirmYes")); // "Discard Changes"
    EXPECT_TRUE(testutil::waitUntil([page] { return Navigator::instance().currentPage() != page; }));
}

// In the pause after "Learner note updated successfully", Back leaves at once: the files picked
// on this visit are saved with the note, not unsaved changes to ask about.
TEST_F(NotePagesTest, BackAfterASavedUpdateAsksNothing) {
    backend.reply("updateLearnerNotesV3", ok(true));
    push<QWidget>([] { return new QWidget; });
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    pickImage(page->attachments(), 0, file(QStringLiteral("new.png"), png()));
    ASSERT_TRUE(page->hasUnsavedChanges());
    fireAndForget(page->saveNote(), "save");
    ASSERT_TRUE(testutil::waitUntil([this] { return toasted("Success: Learner note updated successfully"); }));
    EXPECT_FALSE(page->hasUnsavedChanges());
    QPointer<EditLearnerNotesPage> alive(page);
    fireAndForget(page->leave(), "leave");
    EXPECT_TRUE(testutil::waitUntil([alive] { return !alive || Navigator::instance().currentPage() != alive; }));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// Back pressed in the pause after 'Learner note updated successfully' (the page would close
// itself a moment later): the learner's notes are read again, as when the page closes itself; they
// showed the note as it was before the update.
TEST_F(NotePagesTest, BackAfterAnUpdateShowsTheNoteAsUpdated) {
    const auto notesWith = [](const char *title) {
        return ok(Json::array({Json{{"id", "55"}, {"title", title}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}}));
    };
    backend.reply("getLearnerNotesV3", notesWith("Essay"));
    backend.reply("updateLearnerNotesV3", ok(true));
    LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([list] { return list->findChild<QPushButton *>("editNoteButton"); }));
    list->findChild<QPushButton *>("editNoteButton")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditLearnerNotesPage *>(Navigator::instance().currentPage()); }));
    auto *page = qobject_cast<EditLearnerNotesPage *>(Navigator::instance().currentPage());
    titleLine(page)->setText(QStringLiteral("Essay, second draft"));
    backend.reply("getLearnerNotesV3", notesWith("Essay, second draft"));
    const int reads = backend.count("getLearnerNotesV3");
    fireAndForget(page->saveNote(), "save");
    ASSERT_TRUE(toasted("Success: Learner note updated successfully"));
    page->findChild<QAbstractButton *>("backButton")->click();
    ASSERT_TRUE(testutil::waitUntil([list] { return Navigator::instance().currentPage() == list; }));
    EXPECT_TRUE(testutil::waitUntil([this, reads] { return backend.count("getLearnerNotesV3") == reads + 1; }));
    EXPECT_TRUE(testutil::waitUntil([list] {
        auto *title = list->findChild<QLabel *>("noteTitle");
        return title && title->text() == "Essay, second draft";
    }));
}

// Back pressed while the update was out asked "discard?" (there was nothing left to discard); on
// Discard the page went, the update's answer was never said and the list showed the note as it
// was. The page now goes once the update is answered, and the list reads the note as stored; a
// refusal keeps the page, with what was typed.
TEST_F(NotePagesTest, BackWhileTheUpdateIsOutWaitsForItsAnswer) {
    const auto notesWith = [](const char *title) {
        return ok(Json::array({Json{{"id", "55"}, {"title", title}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}}));
    };
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "confirmed");
        toaster.shown.clear();
        backend.reply("getLearnerNotesV3", notesWith("Essay"));
        backend.reply("updateLearnerNotesV3", refused ? Json{{"success", false}, {"desc", "Locked"}} : ok(true));
        backend.delay("updateLearnerNotesV3", 400);
        LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
        ASSERT_TRUE(testutil::waitUntil([list] { return list->findChild<QPushButton *>("editNoteButton"); }));
        list->findChild<QPushButton *>("editNoteButton")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditLearnerNotesPage *>(Navigator::instance().currentPage()); }));
        QPointer<EditLearnerNotesPage> page = qobject_cast<EditLearnerNotesPage *>(Navigator::instance().currentPage());
        titleLine(page)->setText(QStringLiteral("Essay, second draft"));
        backend.reply("getLearnerNotesV3", notesWith("Essay, second draft"));
        fireAndForget(page->saveNote(), "save");
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("updateLearnerNotesV3") > 0; }));
        page->findChild<QAbstractButton *>("backButton")->click();
        testutil::drainEvents(); // the write still out
        EXPECT_FALSE(Navigator::instance().isOverlayOpen()); // nothing asked
        EXPECT_EQ(Navigator::instance().currentPage(), page.data());
        if (refused) {
            ASSERT_TRUE(testutil::waitUntil([this] { return toasted("Error: Locked"); })); // said once, by the gateway
            EXPECT_TRUE(testutil::waitForAnswers());
            EXPECT_FALSE(toastTexts().join("|").contains("Failed to update note")) << toastTexts().join("|").toStdString();
            EXPECT_EQ(Navigator::instance().currentPage(), page.data());
            EXPECT_EQ(titleLine(page)->text(), "Essay, second draft");
        } else {
            ASSERT_TRUE(testutil::waitUntil([this] { return toasted("Success: Learner note updated successfully"); }));
            // At once, not after the pause the page waits when it closes by itself.
            EXPECT_TRUE(testutil::waitUntil([list] { return Navigator::instance().currentPage() == list; }));
            EXPECT_TRUE(testutil::waitUntil([list] {
                auto *title = list->findChild<QLabel *>("noteTitle");
                return title && title->text() == "Essay, second draft";
            }));
        }
        Navigator::instance().resetForTests();
        backend.clearRequests();
    }
}

// The form stays usable while Update Note works: what is typed while the files go up goes out
// with the update, and what is typed while the update is out keeps the page open, unsaved.
TEST_F(NotePagesTest, WhatIsTypedWhileTheUpdateWorksIsNotLost) {
    backend.reply("updateLearnerNotesV3", ok(true));
    backend.delay("universalUpload", 300);
    backend.delay("updateLearnerNotesV3", 300);
    push<QWidget>([] { return new QWidget; });
    QPointer<EditLearnerNotesPage> page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    pickImage(page->attachments(), 0, file(QStringLiteral("new.png"), png()));
    fireAndForget(page->saveNote(), "save");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("universalUpload") > 0; }));
    QTextCursor(page->findChild<QTextEdit *>("richTextEditor")->document()).insertText(QStringLiteral("Bring a pencil."));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("updateLearnerNotesV3") > 0; }));
    EXPECT_TRUE(backend.last("updateLearnerNotesV3")->field("descriptionJSON").contains("Bring a pencil."));
    titleLine(page)->setText(QStringLiteral("Essay, revised"));
    ASSERT_TRUE(testutil::waitUntil([this] { return toasted("Success: Learner note updated successfully"); }));
    testutil::waitUntil([] { return false; }, 2000); // past the pause in which the page closes itself
    ASSERT_TRUE(page);
    EXPECT_EQ(Navigator::instance().currentPage(), page.data());
    EXPECT_EQ(titleLine(page)->text(), "Essay, revised");
    EXPECT_TRUE(page->hasUnsavedChanges());
    EXPECT_TRUE(page->findChild<QAbstractButton *>("updateNoteButton")->isEnabled());
    EXPECT_EQ(page->findChild<QAbstractButton *>("updateNoteButton")->text(), "Update Note");
}

// Update Note read "Updating..." with no ring while the update was out; it now turns a small ring
// before the words, and is off until the answer. A refusal gives it back at once; a confirmed
// update with a page opened over the editor in the pause before it closes left it "Updating..."
// and off under that page for good: the editor stays there, its button ready again.
TEST_F(NotePagesTest, UpdateNoteTurnsARingWhileOutAndIsReadyAgainWhenThePageStays) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "confirmed, a page over the editor");
        toaster.shown.clear();
        backend.reply("updateLearnerNotesV3", refused ? Json{{"success", false}, {"desc", "Locked"}} : ok(true));
        backend.delay("updateLearnerNotesV3", 300);
        push<QWidget>([] { return new QWidget; });
        QPointer<EditLearnerNotesPage> page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
        titleLine(page)->setText(QStringLiteral("Essay, second draft"));
        auto *save = page->findChild<KButton *>("updateNoteButton");
        ASSERT_TRUE(save);
        save->handleTap();
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("updateLearnerNotesV3") == 1; }));
        EXPECT_TRUE(save->isSpinning());
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(save->text(), "Updating...");
        save->handleTap(); // a second press sends nothing
        if (!refused) {
            ASSERT_TRUE(testutil::waitUntil([this] { return toasted("Success: Learner note updated successfully"); }));
            push<QWidget>([] { return new QWidget; }); // opened in the pause before the editor closes
            testutil::waitUntil([] { return false; }, 2000); // past that pause
            ASSERT_TRUE(page);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return save->isEnabled(); }, testutil::scaledWaitMs(3000)));
        EXPECT_FALSE(save->isSpinning());
        EXPECT_EQ(save->text(), "Update Note");
        EXPECT_EQ(backend.count("updateLearnerNotesV3"), 1);
        Navigator::instance().resetForTests();
        backend.clearRequests();
    }
}

// Two pages on one learner's notes (opened again from a page above) share the learner's notes:
// the one closed first took them away, and the other's Refresh did nothing while it still read
// what was gone.
TEST_F(NotePagesTest, ALearnersNotesOpenTwiceStayWithThePageLeft) {
    const auto notesWith = [](const char *title) {
        return ok(Json::array({Json{{"id", "55"}, {"title", title}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}}));
    };
    backend.reply("getLearnerNotesV3", notesWith("Essay"));
    auto below = std::make_unique<LearnerNotesPage>(QStringLiteral("7"));
    auto above = std::make_unique<LearnerNotesPage>(QStringLiteral("7"));
    const auto title = [](LearnerNotesPage *p) {
        auto *t = p->findChild<QLabel *>("noteTitle");
        return t ? t->text() : QString();
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return title(below.get()) == "Essay" && title(above.get()) == "Essay"; }));
    above.reset();
    backend.reply("getLearnerNotesV3", notesWith("Essay, second draft"));
    const int reads = backend.count("getLearnerNotesV3");
    below->findChild<QPushButton *>("refreshButton")->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerNotesV3") == reads + 1; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return title(below.get()) == "Essay, second draft"; }));
    below.reset();
    EXPECT_FALSE(Di::isRegistered<LearnerNotesController>(LearnerNotesController::tagOf("7"))); // gone with the last
}

// Back on the add page with anything typed, chosen or picked asks first (it was all lost without
// a word); with nothing there it leaves at once.
TEST_F(NotePagesTest, AddPageBackAsksBeforeTheNoteGoes) {
    struct Case {
        const char *what;
        std::function<void(AddNotesPageImproved *)> apply;
        bool asks;
    };
    const QList<Case> cases{
        {"nothing", [](AddNotesPageImproved *) {}, false},
        {"spaces only", [](AddNotesPageImproved *p) { titleLine(p)->setText("  "); }, false},
        {"title", [](AddNotesPageImproved *p) { titleLine(p)->setText("Worksheet"); }, true},
        {"content", [](AddNotesPageImproved *p) { p->findChild<QTextEdit *>("richTextEditor")->insertPlainText("Read p. 4"); }, true},
        {"category", [](AddNotesPageImproved *p) { p->setCategory("Homework"); }, true},
        {"picture", [this](AddNotesPageImproved *p) { pickImage(p->attachments(), 0, file(QStringLiteral("a.png"), png())); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AddNotesPageImproved *page = openAddPage();
        ASSERT_TRUE(page);
        c.apply(page);
        EXPECT_EQ(page->hasUnsavedInput(), c.asks);
        EXPECT_EQ(UnsavedInput::any(), c.asks) << "closing the window asks too";
        page->findChild<QAbstractButton *>("backButton")->click();
        if (c.asks) {
            ASSERT_TRUE(press("confirmNo")); // "Keep Editing"
            settle();
            ASSERT_EQ(Navigator::instance().currentPage(), page);
            page->findChild<QAbstractButton *>("backButton")->click();
            ASSERT_TRUE(press("confirmYes")); // "Discard Changes"
        }
        EXPECT_TRUE(testutil::waitUntil([page] { return Navigator::instance().currentPage() != page; }));
        EXPECT_EQ(backend.count("addLearnerNotesV3"), 0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(UnsavedInput::any()) << "the pages that went are forgotten";
}

// A stored video link opens the video's own watch address: a link without its scheme opened
// nothing, and one that carried the id inside another site's address opened that site.
TEST_F(NotePagesTest, AStoredVideoLinkOpensItsWatchAddress) {
    auto launcher = std::make_shared<note_pages_test_detail::LinkLauncher>();
    Plugins::registerPlugin<IUrlLauncher>(launcher);
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    struct Case {
        const char *link;
        bool opens;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abcdefghijk", true},
        {"youtube.com/watch?v=abcdefghijk", true},
        {"https://youtu.be/abcdefghijk", true},
        {"https://evil.example/?youtube.com/watch?v=abcdefghijk", true},
        {"https://evil.example/page", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        launcher->launched.clear();
        EXPECT_EQ(EditLearnerNotesPage::openVideoLink(QString::fromLatin1(c.link)), c.opens);
        settle();
        EXPECT_EQ(launcher->launched, c.opens ? QStringList{watch} : QStringList{});
    }
}

TEST_F(NotePagesTest, LearnerNotesFilterSortAndTheirLearnerOnly) {
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"category", "general"}, {"LID", "7"}, {"dueDate", "2026-02-01"}},
                                  Json{{"id", "2"}, {"title", "B"}, {"category", "Homework"}, {"LID", "7"}, {"dueDate", "2026-03-01"}},
                                  Json{{"id", "3"}, {"title", "C"}, {"category", ""}, {"LID", "7"}, {"dueDate", "2026-01-01"}}})));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 3; }));
    auto titles = [page] {
        QStringList t;
        for (const auto &n : page->shownNotes())
            t << n.title;
        return t;
    };
    EXPECT_EQ(titles(), (QStringList{"B", "A", "C"}));
    page->setCategory("General");
    EXPECT_EQ(titles(), (QStringList{"A", "C"}));
    page->setNewestFirst(false);
    EXPECT_EQ(titles(), (QStringList{"C", "A"}));
    page->setCategory("Exam");
    EXPECT_TRUE(page->findChild<QLabel *>("noNotesFound"));
    EXPECT_EQ(backend.last("getLearnerNotesV3")->field("LID"), "7");
    EXPECT_FALSE(page->findChild<QPushButton *>("editNoteButton")); // no card shown under "Exam"
    page->setCategory("All");
    EXPECT_TRUE(page->findChild<QPushButton *>("editNoteButton"));
}

// Five pictures in an 800-wide window: their tiles wrap onto a second row, and every card keeps
// its right edge (the due date, the author and the note's buttons) inside the window.
TEST_F(NotePagesTest, PictureTilesWrapInsideAnEightHundredWideWindow) {
    host.resize(800, 600);
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Sketches"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"TFullName", "Mrs T Mokoena"}, {"dueDate", "2026-02-01"}, {"notes", "Neat"},
                                                            {"media", "a.png,b.png,c.png,d.png,e.png,f.pdf"}, {"pdfs", Json::array({"f.pdf"})},
                                                            {"images", Json::array({"a.png", "b.png", "c.png", "d.png", "e.png"})}}})));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        const char *lastOnTheRight; // the card's rightmost control
        int rows;                   // of picture tiles
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); },
         "showCommentButton", 2},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "My Class Notes"); }); },
         "editNoteButton", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *page = c.open();
        ASSERT_TRUE(testutil::waitUntil([page] { return page->findChildren<QToolButton *>("imageTile").size() == 5; }));
        settle();
        auto *scroll = page->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        const QList<QToolButton *> tiles = page->findChildren<QToolButton *>("imageTile");
        QSet<int> rows;
        for (QToolButton *t : tiles) {
            rows.insert(t->mapTo(scroll->viewport(), QPoint(0, 0)).y());
            EXPECT_LE(t->mapTo(scroll->viewport(), QPoint(t->width(), 0)).x(), scroll->viewport()->width());
        }
        EXPECT_EQ(rows.size(), c.rows);
        auto *right = page->findChild<QPushButton *>(c.lastOnTheRight);
        ASSERT_TRUE(right);
        EXPECT_LE(right->mapTo(scroll->viewport(), QPoint(right->width(), 0)).x(), scroll->viewport()->width());
        Navigator::instance().back();
        settle();
    }
}

// While the notes are read both notes pages turn a ring where the list goes, read out as
// "Loading…" (they showed a grey line of text); it goes once the notes have come.
TEST_F(NotePagesTest, WhileTheNotesAreReadTheListTurnsARing) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Sketches"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-01"}}})));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); }},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "My Class Notes"); }); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.hold("getLearnerNotesV3"); // out until the ring is looked at, however slow the machine
        QWidget *page = c.open();
        LoadingIndicator *ring = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (ring = page->findChild<LoadingIndicator *>("loadingIndicator")) && ring->isVisible(); }));
        EXPECT_TRUE(ring->isSpinning());
        EXPECT_EQ(ring->accessibleName(), "Loading…");
        EXPECT_FALSE(page->findChild<QLabel *>("loadingIndicator"));
        backend.release("getLearnerNotesV3");
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->findChild<QWidget *>("loadingIndicator"); }));
        EXPECT_TRUE(page->findChild<QPushButton *>("editNoteButton"));
        Navigator::instance().back();
        settle();
    }
}

// The ring stands in the middle of the room the notes will fill, across and down (it stood at the
// top of the list, under the bar): the room from the list's top to the foot of the page's view, less
// the room a page list keeps after its end.
TEST_F(NotePagesTest, TheNotesRingStandsInTheMiddleOfTheListsRoom) {
    backend.reply("getLearnerNotesV3", ok(Json::array()));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        const char *list;
        int endSpace;
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); }, "noteList",
         CustomAppBar::kListEndSpace},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "My Class Notes"); }); },
         "classNoteList", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.hold("getLearnerNotesV3"); // out until the ring is measured, however slow the machine
        QWidget *page = c.open();
        LoadingIndicator *ring = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (ring = page->findChild<LoadingIndicator *>("loadingIndicator")) && ring->isVisible(); }));
        testutil::drainEvents();
        QAbstractScrollArea *scroll = nullptr;
        for (QWidget *w = ring->parentWidget(); w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QAbstractScrollArea *>(w);
        ASSERT_TRUE(scroll);
        QWidget *view = scroll->viewport();
        auto *list = page->findChild<QWidget *>(QString::fromLatin1(c.list));
        ASSERT_TRUE(list);
        const int top = list->mapTo(view, QPoint(0, 0)).y();
        const QPoint centre = ring->mapTo(view, ring->rect().center());
        EXPECT_NEAR(centre.x(), view->width() / 2, 8);
        EXPECT_GT(view->height() - c.endSpace - top, 200); // room enough to tell the middle from the top
        EXPECT_NEAR(centre.y(), (top + view->height() - c.endSpace) / 2, 8);
        backend.release("getLearnerNotesV3");
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->findChild<QWidget *>("loadingIndicator"); }));
        Navigator::instance().back();
        settle();
    }
}

// A class note's header: the edit pencil stands beside the title's first line, as the category
// chip does (it stood below them, halfway down the date and author lines), and the due date and
// the author keep their lines whole where the row has room (the author's name broke over two
// lines even at 1920 wide); a name too long for the row still wraps within the card.
TEST_F(NotePagesTest, AClassNotesHeaderKeepsItsPencilAndLinesBesideTheTitle) {
    const QString longName = QStringLiteral("Mr Pieter-Hendrik Jacobus van der Westhuizen-Oosthuizen of the Western Cape");
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "1"}, {"title", "Exam timetable"}, {"category", "Exam"}, {"LID", "7"}, {"TID", "2001"},
                                       {"TFullName", "Mr Pieter van der Merwe"}, {"dueDate", "2027-02-11"}},
                                  Json{{"id", "2"}, {"title", "Reading"}, {"category", "Homework"}, {"LID", "7"}, {"TID", "2001"},
                                       {"TFullName", longName.toStdString()}, {"dueDate", "2027-02-10"}}})));
    for (const QSize window : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        host.resize(window);
        auto *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
        ASSERT_TRUE(testutil::waitUntil([page] { return page->findChildren<QWidget *>(QStringLiteral("classNoteCard")).size() == 2; }));
        settle();
        const QList<QWidget *> cards = page->findChildren<QWidget *>(QStringLiteral("classNoteCard"));
        for (QWidget *card : cards) {
            auto *title = card->findChild<QLabel *>(QStringLiteral("noteTitle"));
            auto *edit = card->findChild<QPushButton *>(QStringLiteral("editNoteButton"));
            auto *author = card->findChild<QLabel *>(QStringLiteral("noteAuthor"));
            auto *due = card->findChild<QLabel *>(QStringLiteral("noteDue"));
            ASSERT_TRUE(title && edit && author && due);
            const int titleTop = title->mapTo(card, QPoint(0, 0)).y();
            const int firstLine = QFontMetrics(title->font()).height();
            EXPECT_LE(edit->mapTo(card, QPoint(0, 0)).y(), titleTop + firstLine / 2) << "the pencil stands below the title's first line";
            // The lines inside the card, the author's whole when the row has room for it.
            for (QLabel *line : {due, author}) {
                EXPECT_LE(line->mapTo(card, QPoint(line->width(), 0)).x(), card->width()) << line->text().toStdString();
                EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
            }
            const QFontMetrics fm(author->font());
            const bool fits = fm.horizontalAdvance(author->text()) <= 250;
            if (fits) {
                EXPECT_LT(author->heightForWidth(author->width()), 2 * fm.lineSpacing()) << "broken over lines: " << author->width();
                EXPECT_LT(due->heightForWidth(due->width()), 2 * fm.lineSpacing()) << "broken over lines: " << due->width();
            } else {
                EXPECT_TRUE(author->text() == QStringLiteral("By ") + longName);
            }
        }
        Navigator::instance().back();
        settle();
    }
}

// A note may hold any number of stored attachments: on the editor at 800x600 they wrap onto
// further rows, and the form (its title field, its Current Media) stays inside the window.
TEST_F(NotePagesTest, EditPageCurrentMediaWrapsInsideAnEightHundredWideWindow) {
    host.resize(800, 600);
    const LearnerNotesModel note = LearnerNotesModel::fromJson(
        Json{{"id", "55"}, {"title", "Sketches"}, {"LID", "7"}, {"dueDate", "2026-02-01"},
             {"images", Json::array({"p1.png", "p2.png", "p3.png", "p4.png", "p5.png", "p6.png", "p7.png"})},
             {"pdfs", Json::array({"one.pdf", "two.pdf", "three.pdf", "four.pdf", "five.pdf", "six.pdf", "seven.pdf"})}});
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
    ASSERT_TRUE(page);
    settle();
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    const QList<QPushButton *> removes = page->findChildren<QPushButton *>("existingRemove");
    ASSERT_EQ(removes.size(), 14);
    QSet<int> rows;
    for (QPushButton *r : removes) {
        EXPECT_LE(r->mapTo(scroll->viewport(), QPoint(r->width(), 0)).x(), scroll->viewport()->width());
        rows.insert(r->mapTo(scroll->widget(), QPoint(0, 0)).y());
    }
    EXPECT_GE(rows.size(), 3); // the pictures and the PDFs each take more than one row
    auto *title = titleLine(page);
    EXPECT_LE(title->mapTo(scroll->viewport(), QPoint(title->width(), 0)).x(), scroll->viewport()->width());
}

// The note editor's form is at most 1200 wide and centred in a wider window (at 1920 it stood at
// the left, the room beside it empty up to "Update Note"); at 800 it fills the window.
TEST_F(NotePagesTest, EditPageFormIsCentredInAWideWindow) {
    const LearnerNotesModel note = LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Exam timetable"}, {"LID", "7"}, {"dueDate", "2027-02-11"}});
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
    ASSERT_TRUE(page);
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    for (const QSize window : {QSize(1920, 1080), QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        host.resize(window);
        settle();
        const int room = scroll->viewport()->width();
        const QRect form = scroll->widget()->geometry();
        EXPECT_EQ(form.width(), std::min(room, 1200));
        EXPECT_LE(std::abs(form.left() - (room - form.right() - 1)), 1) << "form at x " << form.left() << " of " << room;
    }
}

// A note whose reply names its attachments only in its media text (no lists, or a text in place of
// a list) shows them by kind: the learner's notes showed none at all, and the class notes drew its
// voice note and videos as pictures "not found", with nothing to play them from.
TEST_F(NotePagesTest, AttachmentsNamedOnlyInTheMediaTextAreShownByKind) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Fractions"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-01"}, {"images", "a.png"},
                                                            {"media", "a.png, b.pdf,v.m4a,https://youtu.be/Frac7ions01,t.mp4,0"}}})));
    LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([list] { return list->shownNotes().size() == 1; }));
    QStringList heads;
    for (QLabel *h : list->findChildren<QLabel *>("mediaHeader"))
        heads << h->text();
    EXPECT_EQ(heads, (QStringList{"Images (1)", "PDFs (1)", "Voice Notes (1)", "YouTube Videos (1)", "Teacher Videos (1)"}));
    ClassNotesPage *cls = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([cls] { return !cls->isLoading() && cls->findChild<QWidget *>("classNoteCard"); }));
    const struct {
        const char *page;
        QWidget *shown;
    } pages[] = {{"learner notes", list}, {"class notes", cls}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        EXPECT_EQ(p.shown->findChildren<QToolButton *>("imageTile").size(), 1);
        EXPECT_EQ(p.shown->findChildren<QToolButton *>("pdfTile").size(), 1);
        const QList<QPushButton *> play = p.shown->findChildren<QPushButton *>("playVoiceNote");
        ASSERT_EQ(play.size(), 1);
        EXPECT_TRUE(play.first()->accessibleName().startsWith("Play voice note v.m4a"));
    }
}

// A note's texts come from its teacher; markup in them is shown, never obeyed.
// A note's text box is as high as its text: a one-line note's box left some 190 pixels empty
// under it; a long one stops at the limit and scrolls.
TEST_F(NotePagesTest, NoteTextIsAsHighAsItsText) {
    QString lines;
    for (int i = 0; i < 60; ++i)
        lines += QStringLiteral("Line %1\\n").arg(i);
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "1"}, {"title", "Short"}, {"LID", "7"}, {"dueDate", "2026-02-02"},
                                       {"descriptionJSON", "[{\"insert\":\"Bring a calculator.\\n\"}]"}},
                                  Json{{"id", "2"}, {"title", "Long"}, {"LID", "7"}, {"dueDate", "2026-02-01"},
                                       {"descriptionJSON", "[{\"insert\":\"" + lines + "\"}]"}}})));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChildren<QTextBrowser *>("noteContent").size() == 2; }));
    settle();
    const QList<QTextBrowser *> views = page->findChildren<QTextBrowser *>("noteContent");
    QTextBrowser *shortView = views[0]->toPlainText().startsWith("Bring") ? views[0] : views[1];
    QTextBrowser *longView = shortView == views[0] ? views[1] : views[0];
    EXPECT_EQ(shortView->toPlainText().trimmed(), "Bring a calculator.");
    EXPECT_LT(shortView->height(), 3 * shortView->fontMetrics().lineSpacing() + 16);
    EXPECT_GE(shortView->height(), shortView->fontMetrics().lineSpacing());
    EXPECT_EQ(longView->height(), NoteCardParts::kMaxContentHeight);
}

TEST_F(NotePagesTest, LearnerNoteTextsShowAsWritten) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"},
                                                            {"title", "<b>x</b>"},
                                                            {"category", "Homework <i>"},
                                                            {"LID", "7"},
                                                            {"TFullName", "<span style='font-size:1px'>Mr</span> Dube"},
                                                            {"notes", "Well done<!-- not really -->"},
                                                            {"dueDate", "2026-02-01"}}})));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 1; }));
    const struct {
        const char *name, *text;
    } cases[] = {{"noteTitle", "<b>x</b>"},
                 {"categoryBadge", "Homework <i>"},
                 {"personalizedNote", "Personalized Note: Well done<!-- not really -->"}};
    for (const auto &c : cases) {
        auto *label = page->findChild<QLabel *>(c.name);
        ASSERT_TRUE(label) << c.name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << c.name;
        EXPECT_EQ(label->text(), c.text) << c.name;
    }
    bool teacherShown = false;
    for (QLabel *label : page->findChildren<QLabel *>())
        teacherShown = teacherShown || (label->text() == "Teacher: <span style='font-size:1px'>Mr</span> Dube" &&
                                        label->textFormat() == Qt::PlainText);
    EXPECT_TRUE(teacherShown);
}

// A file name with '&' ("Q&A.pdf") on a note's tile, a current item of the editor or a slot lost
// the '&' and underlined the next letter as an Alt shortcut that opened or replaced the file.
TEST_F(NotePagesTest, FileNamesOnButtonsShowAsWritten) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Revision"}, {"LID", "7"}, {"dueDate", "2026-02-01"},
                                                            {"media", "Q&A.pdf"}, {"pdfs", Json::array({"Q&A.pdf"})}}})));
    LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([list] { return list->findChild<QToolButton *>("pdfTile"); }));
    const LearnerNotesModel note = LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Essay"}, {"dueDate", "2026-01-05"},
                                                                    {"images", Json::array({"R&D.png"})}, {"pdfs", Json::array({"Q&A.pdf"})}});
    EditLearnerNotesPage *edit = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
    ASSERT_TRUE(edit);
    pickPdf(edit->attachments(), 0, file(QStringLiteral("Q&A.pdf"), pdf()));
    QList<QAbstractButton *> shown{list->findChild<QToolButton *>("pdfTile"), edit->attachments()->pdfTile(0)};
    for (QPushButton *b : edit->findChildren<QPushButton *>("existingOpen"))
        shown << b;
    ASSERT_EQ(shown.size(), 4);
    for (QAbstractButton *b : shown) {
        SCOPED_TRACE(b->accessibleName().toStdString());
        EXPECT_TRUE(b->shortcut().isEmpty());
        EXPECT_TRUE(b->text().contains("Q&&A") || b->text().contains("R&&D")) << b->text().toStdString();
    }
}

// The category and the order in force are checked in their menus (and said so); on the class
// notes nothing else told them, and a filter left on hid the other notes without a sign.
TEST_F(NotePagesTest, NoteMenusShowTheChoicesInForce) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"category", "Homework"}, {"dueDate", "2026-02-01"}}})));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        const char *categoryMenu, *all, *oldest;
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); },
         "categoryMenu", "All", "Oldest First"},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); }); },
         "filterMenu", "All Categories", "Oldest First"},
    };
    const auto checked = [](QToolButton *b) {
        QStringList out;
        for (QAction *a : b->menu()->actions())
            if (a->isCheckable() && a->isChecked())
                out << a->text();
        return out;
    };
    const auto pick = [](QToolButton *b, const QString &text) {
        for (QAction *a : b->menu()->actions())
            if (a->text() == text)
                a->trigger();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *page = c.open();
        auto *category = page->findChild<QToolButton *>(c.categoryMenu);
        auto *sort = page->findChild<QToolButton *>("sortMenu");
        ASSERT_TRUE(category && sort);
        EXPECT_EQ(checked(category), QStringList{c.all});
        EXPECT_EQ(checked(sort).size(), 1);
        pick(category, "Homework");
        pick(sort, QString::fromUtf8(c.oldest));
        EXPECT_EQ(checked(category), QStringList{"Homework"});
        EXPECT_EQ(checked(sort), QStringList{QString::fromUtf8(c.oldest)});
        pick(category, c.all);
        EXPECT_EQ(checked(category), QStringList{c.all});
        Navigator::instance().back();
        settle();
    }
}

// The learner notes' sort menu names its orders "Newest First" and "Oldest First", each with its
// arrow as an icon: the arrows were written into the names, and read out with them.
TEST_F(NotePagesTest, LearnerNotesSortChoicesAreNamedAsWrittenWithArrowIcons) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}},
                                                       Json{{"id", "2"}, {"title", "B"}, {"LID", "7"}, {"dueDate", "2026-02-05"}}})));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 2; }));
    auto *sort = page->findChild<QToolButton *>("sortMenu");
    ASSERT_TRUE(sort);
    QStringList texts;
    for (QAction *a : sort->menu()->actions()) {
        texts << a->text();
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
    EXPECT_EQ(texts, (QStringList{"Newest First", "Oldest First"}));
    EXPECT_EQ(page->shownNotes().first().title, "B");
    sort->menu()->actions().last()->trigger();
    EXPECT_EQ(page->shownNotes().first().title, "A");
}

// A note's category badge sits beside its title's first line: it was stretched to the title's
// height, a long title (three lines at 800x600) making it a coloured block.
TEST_F(NotePagesTest, CategoryBadgeStaysItsOwnHeightBesideALongTitle) {
    host.resize(800, 600);
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "1"}, {"LID", "7"}, {"TID", "2001"}, {"category", "Homework"}, {"dueDate", "2026-02-01"},
                                       {"title", "Engineering Graphics and Design: orthographic projection worksheet, sections A to D"}}})));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        const char *badge;
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); }, "categoryBadge"},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); }); }, "categoryChip"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *page = c.open();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>(c.badge) && page->findChild<QLabel *>("noteTitle"); }));
        settle();
        QLabel *badge = page->findChild<QLabel *>(c.badge);
        QLabel *title = page->findChild<QLabel *>("noteTitle");
        ASSERT_GT(title->height(), 2 * title->fontMetrics().height()) << "the title takes more than one line";
        EXPECT_LE(badge->height(), badge->sizeHint().height() + 2);
        Navigator::instance().back();
        settle();
    }
}

// A title that is one long run Qt cannot break (an underscored file name) made the card as wide
// as the title at 18pt: the list grew wider than an 800-wide window and the card's buttons went
// off it. The title now breaks inside the run, is said whole, and the buttons stay in view.
TEST_F(NotePagesTest, AnUnbreakableTitleKeepsTheCardsButtonsInTheWindow) {
    const QString longTitle =
        QStringLiteral("Grade_10_Engineering_Graphics_orthographic_projection_worksheet_sections_A_to_D_final_copy.pdf");
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", longTitle}, {"LID", "7"}, {"TID", "2001"},
                                                            {"category", "Homework"}, {"TFullName", "Mrs T Mokoena"},
                                                            {"dueDate", "2026-02-01"}}})));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        QStringList buttons; // the card's buttons, each to be seen whole
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); },
         {"editNoteButton", "addCommentButton"}},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "My Class Notes"); }); },
         {"editNoteButton", "addPersonalizedNote"}},
    };
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        host.resize(size);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()));
            QWidget *page = c.open();
            ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QLabel *>("noteTitle"); }));
            settle();
            auto *scroll = page->findChild<QScrollArea *>();
            ASSERT_TRUE(scroll);
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            const QRect view = scroll->viewport()->rect();
            for (const QString &name : c.buttons) {
                auto *b = page->findChild<QPushButton *>(name);
                ASSERT_TRUE(b) << name.toStdString();
                EXPECT_TRUE(view.contains(QRect(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size()))) << name.toStdString();
            }
            QLabel *title = page->findChild<QLabel *>("noteTitle");
            EXPECT_LE(title->mapTo(scroll->viewport(), QPoint(title->width(), 0)).x(), view.width());
            EXPECT_EQ(title->accessibleName().isEmpty() ? title->text() : title->accessibleName(), longTitle);
            EXPECT_EQ(title->text().remove(QLatin1Char('\n')), longTitle) << "shown whole, over lines";
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
            Navigator::instance().back();
            settle();
        }
    }
}

// A personalised note holding a web address or an e-mail address longer than the window made the
// note's card, and the list, as wide as that word: an 800x600 window scrolled sideways. The word
// is broken where the line ends and the note is shown whole.
TEST_F(NotePagesTest, ALongLinkInAPersonalisedNoteKeepsTheListInTheWindow) {
    const QString link = QStringLiteral("https://drive.school.example.org/shared/grade10/") + QString(160, QChar('r')) +
                         QStringLiteral("/revision_pack_term2.pdf");
    const QString mail = QStringLiteral("thandeka.mokoena.grade10.engineering.graphics.and.design.revision.group.term2@learners.school.example.org");
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Revision"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"category", "Homework"}, {"TFullName", "Mrs T Mokoena"},
                                                            {"notes", ("Download " + link + " and mail " + mail).toStdString()},
                                                            {"dueDate", "2026-02-01"}}})));
    host.resize(800, 600);
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QLabel *>("personalizedNote"); }));
    settle();
    EXPECT_LE(page->minimumSizeHint().width(), 800);
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    QLabel *note = page->findChild<QLabel *>("personalizedNote");
    EXPECT_EQ(note->text(), "Personalized Note: Download " + link + " and mail " + mail);
    EXPECT_LE(note->mapTo(scroll->viewport(), QPoint(note->width(), 0)).x(), scroll->viewport()->width());
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_EQ(testutil::cutTexts(page).join("\n").toStdString(), "");
}

// A picture's or PDF's page is titled with its file name: a long one was clipped at the window's
// edge mid-letter, nothing showing the rest; it is cut with an ellipsis, the whole name its tool
// tip and what a screen reader says.
TEST_F(NotePagesTest, AFilesPageTitleFitsTheWindow) {
    host.resize(800, 600);
    const QString longName = QStringLiteral("IMG_20250312_142233_HDR_processed_final_copy_for_the_grade_10_learners_engineering_graphics.png");
    fireAndForget(NoteCardParts::openFile(longName), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() &&
                                                Navigator::instance().currentPage()->objectName() == "noteImagePage"; }));
    QWidget *page = Navigator::instance().currentPage();
    settle();
    auto *title = page->findChild<QLabel *>("pageTitle");
    ASSERT_TRUE(title);
    EXPECT_LE(page->minimumSizeHint().width(), 800);
    EXPECT_LE(title->mapTo(page, QPoint(title->width(), 0)).x(), page->width());
    EXPECT_EQ(title->toolTip(), longName);
    EXPECT_EQ(title->accessibleName().isEmpty() ? title->text() : title->accessibleName(), longName);
}

// A class note's voice notes each read "Tap to play recording", so two of them could not be told
// apart; each row shows its file name.
TEST_F(NotePagesTest, ClassNotesVoiceNotesShowTheirNames) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Poem"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-01"}, {"media", "reading-part-1.m4a,reading-part-2.m4a"},
                                                            {"voiceNotes", Json::array({"reading-part-1.m4a", "reading-part-2.m4a"})}}})));
    auto *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChildren<QPushButton *>("playVoiceNote").size() == 2; }));
    QStringList names;
    for (QLabel *l : page->findChildren<QLabel *>("voiceNoteName"))
        names << l->text();
    EXPECT_EQ(names, (QStringList{"reading-part-1.m4a", "reading-part-2.m4a"}));
}

// The home panels open the page by its builder key; only staff see the editing actions.
TEST_F(NotePagesTest, LearnerNotesOpenedByKeyEditingForStaffOnly) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    const struct {
        const char *roleId;
        bool edits;
    } cases[] = {{"1", true}, {"2", true}, {"2,3", true}, {"3", false}, {"4", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.roleId);
        setRole(QString::fromLatin1(c.roleId));
        RouteCtx ctx;
        ctx.builderKey = QStringLiteral("LearnerNotesPage");
        ctx.arguments = Json{{"learnerId", 7}};
        std::unique_ptr<QWidget> built(PageRegistry::build(ctx));
        auto *page = qobject_cast<LearnerNotesPage *>(built.get());
        ASSERT_TRUE(page);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 1; }));
        EXPECT_EQ(backend.last("getLearnerNotesV3")->field("LID"), "7");
        EXPECT_EQ(page->findChild<QPushButton *>("editNoteButton") != nullptr, c.edits);
        EXPECT_EQ(page->findChild<QPushButton *>("addCommentButton") != nullptr, c.edits);
    }
}

// The cards are built again when the notes are read again (a refresh, an added personalised
// note): the keyboard stays on the same note's control rather than going with the old card.
TEST_F(NotePagesTest, TheKeyboardStaysOnItsNoteWhenTheNotesAreReadAgain) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Alpha"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}},
                                                       Json{{"id", "2"}, {"title", "Beta"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-01-01"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    const auto onNote = [](QWidget *page, const char *name) -> QPushButton * { // the control of the note "Beta"
        for (QPushButton *b : page->findChildren<QPushButton *>(name))
            if (b->accessibleName().endsWith(" Beta"))
                return b;
        return nullptr;
    };
    const struct {
        const char *name;
        bool classNotes;
        const char *control;
        bool viaDialog; // the control opens the personalised-note dialog, which adds a note
    } cases[] = {{"learner notes, refresh", false, "editNoteButton", false},
                 {"learner notes, personalised note", false, "addCommentButton", true},
                 {"class notes, refresh", true, "editNoteButton", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *page = c.classNotes ? static_cast<QWidget *>(push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); }))
                                     : push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
        ASSERT_TRUE(testutil::waitUntil([&] { return onNote(page, c.control) != nullptr; }));
        QPointer<QPushButton> before = onNote(page, c.control);
        before->setFocus();
        ASSERT_EQ(page->window()->focusWidget(), before.data());
        if (c.viaDialog) {
            QTest::keyClick(before, Qt::Key_Space);
            QWidget *dialog = overlay();
            ASSERT_TRUE(dialog);
            auto *field = dialog->findChild<QLineEdit *>("personalNoteField");
            QTest::keyClicks(field, "Well done");
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        } else if (c.classNotes) {
            await(static_cast<ClassNotesPage *>(page)->loadNotes());
        } else {
            await(static_cast<LearnerNotesPage *>(page)->reload());
        }
        settle();
        EXPECT_TRUE(before.isNull()); // the card was built again
        QPushButton *after = onNote(page, c.control);
        ASSERT_TRUE(after);
        EXPECT_EQ(page->window()->focusWidget(), after);
        Navigator::instance().back();
        settle();
    }
}

// On the class notes a note's "Add Personalized Note" goes once it has one: the keyboard that
// added it from there stays on that note, not on the next note's same button (where Space opened
// the dialog for another note).
TEST_F(NotePagesTest, ClassNotesKeyboardStaysOnTheNoteAPersonalisedNoteWasAddedTo) {
    const auto notes = [](const char *betaNote) {
        return ok(Json::array({Json{{"id", "1"}, {"title", "Alpha"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}},
                               Json{{"id", "2"}, {"title", "Beta"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-01-01"},
                                    {"notes", betaNote}}}));
    };
    backend.reply("getLearnerNotesV3", notes(""));
    backend.reply("updateLearnerNotesV3", ok(true));
    auto *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); });
    const auto onNote = [page](const char *name, const char *title) -> QPushButton * {
        for (QPushButton *b : page->findChildren<QPushButton *>(name))
            if (b->accessibleName().endsWith(QLatin1Char(' ') + QLatin1String(title)))
                return b;
        return nullptr;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return onNote("addPersonalizedNote", "Beta") != nullptr; }));
    QPushButton *add = onNote("addPersonalizedNote", "Beta");
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("personalNoteField"), "Well done");
    backend.reply("getLearnerNotesV3", notes("Well done"));
    ASSERT_TRUE(press("personalNoteAdd"));
    ASSERT_TRUE(toasted("Success: Personalized note added"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !onNote("addPersonalizedNote", "Beta") && onNote("editNoteButton", "Beta"); }));
    settle();
    QWidget *focus = page->window()->focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus, onNote("editNoteButton", "Beta"));
    EXPECT_NE(focus, onNote("addPersonalizedNote", "Alpha"));
}

// The notes listed are the school's they were read at. With another school chosen or another user
// signed in and the list still shown, Edit Note opened them for the new school, a personalised note
// (its dialog opened before or after) went out with their ids there, and a read answered after the
// change listed them there. Nothing is opened, sent or listed now; the page says the notes could not
// be loaded, with Retry.
TEST_F(NotePagesTest, NotesReadBeforeASessionOrSchoolChangeAreNotActedOnThere) {
    backend.reply("updateLearnerNotesV3", ok(true));
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Essay"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-01"}}})));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        const char *addButton;
    } pages[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); },
         "addCommentButton"},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); }); },
         "addPersonalizedNote"},
    };
    enum Act { Edit, Add, AddInOpenDialog, LateRead };
    for (const auto &p : pages) {
        for (const Act act : {Edit, Add, AddInOpenDialog, LateRead}) {
            for (const bool otherUser : {false, true}) {
                SCOPED_TRACE(std::string(p.name) + " act " + std::to_string(act) + (otherUser ? ", another user" : ", another school"));
                const auto change = [this, otherUser] {
                    if (otherUser)
                        signIn(QStringLiteral("tok-OTHER"), QStringLiteral("77"));
                    else
                        signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
                };
                signIn();
                backend.delay("getLearnerNotesV3", act == LateRead ? 200 : 0);
                QWidget *page = p.open();
                if (act == LateRead) {
                    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getLearnerNotesV3") > 0; }));
                    change();
                    settle();
                } else {
                    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QPushButton *>("editNoteButton"); }));
                    if (act == AddInOpenDialog) {
                        page->findChild<QPushButton *>(p.addButton)->click();
                        QWidget *dialog = overlay();
                        ASSERT_TRUE(dialog);
                        if (auto *line = dialog->findChild<QLineEdit *>("personalNoteField")) {
                            line->setText("Well done");
                        } else {
                            dialog->findChild<QPlainTextEdit *>("personalNoteField")->setPlainText("Well done");
                        }
                        change();
                        ASSERT_TRUE(press("personalNoteAdd"));
                    } else {
                        change();
                        page->findChild<QPushButton *>(act == Edit ? "editNoteButton" : p.addButton)->click();
                    }
                    settle();
                }
                EXPECT_EQ(backend.count("updateLearnerNotesV3"), 0);
                EXPECT_FALSE(qobject_cast<EditLearnerNotesPage *>(Navigator::instance().currentPage()));
                if (act != AddInOpenDialog) {
                    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
                }
                EXPECT_FALSE(page->findChild<QPushButton *>("editNoteButton")) << "no note of before is listed";
                EXPECT_TRUE(page->findChild<QAbstractButton *>("notesRetry"));
                EXPECT_FALSE(toastTexts().join("|").contains("added")) << toastTexts().join("|").toStdString();
                Navigator::instance().resetForTests();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                backend.clearRequests();
                toaster.shown.clear();
            }
        }
    }
}

// F5 pressed with the keyboard on the learner notes' category or sort menu: the menus went with the
// reload and the keyboard came back on the first note's Edit Note, where Space opened the editor.
TEST_F(NotePagesTest, TheKeyboardStaysOnTheNoteMenusThroughARefresh) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    backend.delay("getLearnerNotesV3", 200);
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 1 && !page->findChild<QWidget *>("loadingIndicator"); }));
    for (const char *name : {"categoryMenu", "sortMenu"}) {
        SCOPED_TRACE(name);
        auto *menu = page->findChild<QToolButton *>(name);
        menu->setFocus();
        ASSERT_EQ(page->window()->focusWidget(), menu);
        const int reads = backend.count("getLearnerNotesV3");
        QTest::keyClick(menu, Qt::Key_F5);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerNotesV3") == reads + 1; }));
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->findChild<QWidget *>("loadingIndicator"); }));
        settle();
        EXPECT_EQ(page->window()->focusWidget(), menu);
    }
}

// A learner's note card closes off its details, its media and its content each with a divider;
// a note without media keeps the two around nothing. The parts ran into each other.
TEST_F(NotePagesTest, LearnerNoteCardPartsStandBetweenDividers) {
    host.resize(800, 600);
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "1"}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", "2026-02-03"},
                                       {"images", Json::array({"a.jpg"})}, {"descriptionJSON", R"([{"insert":"Read chapter 4\n"}])"}},
                                  Json{{"id", "2"}, {"title", "Bare"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChildren<QWidget *>("learnerNoteCard").size() == 2; }));
    settle();
    const auto top = [](QWidget *card, QWidget *w) { return w->mapTo(card, QPoint(0, 0)).y(); };
    for (QWidget *card : page->findChildren<QWidget *>("learnerNoteCard")) {
        const QList<QWidget *> dividers = card->findChildren<QWidget *>("noteDivider");
        ASSERT_EQ(dividers.size(), 3);
        auto *content = card->findChild<QWidget *>("noteContent");
        ASSERT_TRUE(content);
        QList<int> order{top(card, dividers[0]), top(card, dividers[1]), top(card, content), top(card, dividers[2])};
        if (QWidget *media = card->findChild<QWidget *>("noteMedia"))
            order.insert(1, top(card, media));
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << card->findChild<QLabel *>("noteTitle")->text().toStdString();
        QLabel *teacher = nullptr;
        for (QLabel *l : card->findChildren<QLabel *>())
            if (l->text().startsWith("Teacher: "))
                teacher = l;
        ASSERT_TRUE(teacher);
        EXPECT_LT(top(card, teacher), top(card, dividers[0]));
    }
    EXPECT_EQ(page->findChildren<QWidget *>("noteMedia").size(), 1);
}

// A refused personalised note leaves its dialog open with the text typed; a saved one closes it.
TEST_F(NotePagesTest, PersonalisedNoteDialogStaysOpenUntilTheNoteIsSaved) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    backend.reply("updateLearnerNotesV3", refused("Locked"));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 1; }));
    page->findChild<QPushButton *>("addCommentButton")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit *>("personalNoteField")->setText("Well done");
    ASSERT_TRUE(press("personalNoteAdd"));
    ASSERT_TRUE(toasted("Error: Locked"));
    EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("notes"), "Well done");
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    auto *add = Navigator::instance().topWidget()->findChild<QPushButton *>("personalNoteAdd");
    ASSERT_TRUE(add);
    EXPECT_EQ(Navigator::instance().topWidget()->findChild<QLineEdit *>("personalNoteField")->text(), "Well done");

    backend.reply("updateLearnerNotesV3", ok(true));
    ASSERT_TRUE(testutil::waitUntil([add] { return add->isEnabled(); }));
    add->click();
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_EQ(backend.count("updateLearnerNotesV3"), 2);
}

// A personalised note added on the learner's notes page names its teacher, as one added on the
// class notes page does: sent without, the note kept the teacher of the personalised note it
// replaced, and the class notes said "Personalized Note by" that other teacher.
TEST_F(NotePagesTest, APersonalisedNoteFromTheLearnersNotesNamesItsTeacher) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"},
                                                            {"notes", "Good start"}, {"notesAuthor", "Another Teacher"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 1; }));
    page->findChild<QPushButton *>("addCommentButton")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit *>("personalNoteField")->setText("Well done");
    ASSERT_TRUE(press("personalNoteAdd"));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("updateLearnerNotesV3") == 1; }));
    const auto sent = backend.last("updateLearnerNotesV3");
    EXPECT_EQ(sent->field("ID"), "1");
    EXPECT_EQ(sent->field("notes"), "Well done");
    EXPECT_EQ(sent->field("notesTID"), "2001");
}

// Add with nothing but blanks typed sends nothing: the blanks would have replaced the note's
// personalised note.
TEST_F(NotePagesTest, APersonalisedNoteOfBlanksIsNotSent) {
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}, {"notes", "Great work"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 1; }));
    page->findChild<QPushButton *>("addCommentButton")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    auto *field = dialog->findChild<QLineEdit *>("personalNoteField");
    for (const char *typed : {"", "   "}) {
        SCOPED_TRACE(typed);
        field->setText(QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(press("personalNoteAdd"));
        settle();
        EXPECT_EQ(backend.count("updateLearnerNotesV3"), 0);
        EXPECT_EQ(Navigator::instance().topWidget(), dialog);
    }
}

// A personalised note typed in its dialog (learner notes and class notes) went with the window
// closed over it without a word; closing asks while it is typed and not sent.
TEST_F(NotePagesTest, ClosingTheWindowOverATypedPersonalisedNoteAsksFirst) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    backend.delay("updateLearnerNotesV3", 300);
    const struct {
        const char *name;
        std::function<QWidget *()> open;
        const char *button;
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); },
         "addCommentButton"},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "Notes"); }); },
         "addPersonalizedNote"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *page = c.open();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QPushButton *>(c.button); }));
        page->findChild<QPushButton *>(c.button)->click();
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        QWidget *field = dialog->findChild<QWidget *>("personalNoteField");
        EXPECT_FALSE(UnsavedInput::any()) << "nothing typed yet";
        QTest::keyClicks(field, "  ");
        EXPECT_FALSE(UnsavedInput::any()) << "blanks are no note";
        QTest::keyClicks(field, "Well done");
        EXPECT_TRUE(UnsavedInput::any());
        ASSERT_TRUE(press("personalNoteAdd"));
        EXPECT_FALSE(UnsavedInput::any()) << "on its way, the write is asked about";
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(UnsavedInput::any()) << "the dialog that went is forgotten";
        Navigator::instance().back();
        settle();
    }
}

// From the keyboard: the dialog opens with its field ready for typing and Enter adds the note,
// once while it is on its way.
TEST_F(NotePagesTest, PersonalisedNoteIsTypedAndAddedFromTheKeyboard) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    backend.delay("updateLearnerNotesV3", 300);
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->shownNotes().size() == 1; }));
    page->findChild<QPushButton *>("addCommentButton")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    auto *field = dialog->findChild<QLineEdit *>("personalNoteField");
    ASSERT_TRUE(field);
    EXPECT_EQ(dialog->focusWidget(), field);
    QTest::keyClicks(field, "Well done");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_EQ(backend.count("updateLearnerNotesV3"), 1);
    EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("notes"), "Well done");
}

// Enter in the note editors' one-line fields: in the title it goes on to the next field and sends
// nothing; in the empty video link, the form's last one-line field, it presses the page's save,
// once for a quick second Enter. Enter in the short description makes a new line.
TEST_F(NotePagesTest, EnterInTheNoteEditorsGoesOnAndSavesFromTheLastField) {
    backend.reply("addLearnerNotesV3", ok(true));
    backend.reply("updateLearnerNotesV3", ok(true));
    backend.delay("addLearnerNotesV3", 200);
    backend.delay("updateLearnerNotesV3", 200);
    const struct {
        const char *page;
        std::function<QWidget *()> open;
        const char *action;
    } pages[] = {
        {"note editor",
         [this]() -> QWidget * {
             AddNotesPageImproved *page = openAddPage();
             page->setCategory(QStringLiteral("Homework"));
             return page;
         },
         "addLearnerNotesV3"},
        {"edit note", [this] { return push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); }); },
         "updateLearnerNotesV3"},
    };
    const struct {
        const char *field;
        int enters;
        int sent;
    } fields[] = {{"titleField", 1, 0}, {"descriptionField", 1, 0}, {"videoLinkField", 2, 1}};
    for (const auto &p : pages) {
        QWidget *page = p.open();
        ASSERT_TRUE(page);
        page->window()->activateWindow();
        titleLine(page)->setText(QStringLiteral("Worksheet"));
        for (const auto &f : fields) {
            SCOPED_TRACE(std::string(p.page) + " / " + f.field);
            QWidget *field = std::string(f.field) == "titleField" ? titleLine(page) : page->findChild<QWidget *>(f.field);
            if (auto *kit = qobject_cast<KTextField *>(field))
                field = kit->editor();
            if (!field) {
                EXPECT_STRNE(p.page, "edit note") << "no such field";
                continue;
            }
            auto *box = qobject_cast<QPlainTextEdit *>(field);
            const QString before = box ? box->toPlainText() : QString();
            field->setFocus(Qt::TabFocusReason);
            if (box)
                box->moveCursor(QTextCursor::End);
            backend.clearRequests();
            for (int i = 0; i < f.enters; ++i)
                QTest::keyClick(field, Qt::Key_Return);
            if (f.sent) {
                ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(p.action) == f.sent; }));
            }
            settle();
            EXPECT_EQ(backend.count(p.action), f.sent);
            if (box) {
                EXPECT_EQ(box->toPlainText(), before + "\n");
                EXPECT_EQ(page->window()->focusWidget(), box);
            } else if (!f.sent) {
                QWidget *now = page->window()->focusWidget();
                EXPECT_TRUE(now && now != field && page->isAncestorOf(now) &&
                            (qobject_cast<QPlainTextEdit *>(now) || qobject_cast<QTextEdit *>(now) || qobject_cast<QLineEdit *>(now)))
                    << (now ? now->metaObject()->className() : "none");
            }
        }
        Navigator::instance().resetForTests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A personalised note that could not be stored says so: the connection layer shows nothing for a
// failed request, and the dialog alone staying open told the teacher nothing.
TEST_F(NotePagesTest, ClassNotesPersonalisedNoteThatFailedSaysSo) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    StandInReply down;
    down.status = 500;
    down.body = "<html>Internal Server Error</html>";
    down.contentType = "text/html";
    backend.replySequence("updateLearnerNotesV3", {down});
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QPushButton *>("addPersonalizedNote"); }));
    page->findChild<QPushButton *>("addPersonalizedNote")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    dialog->findChild<QPlainTextEdit *>("personalNoteField")->setPlainText("Well done");
    ASSERT_TRUE(press("personalNoteAdd"));
    EXPECT_TRUE(toasted("Error: Failed to add note. Please try again.")) << toastTexts().join("|").toStdString();
    EXPECT_FALSE(toastTexts().contains("Success: Personalized note added"));
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(Navigator::instance().topWidget()->findChild<QPlainTextEdit *>("personalNoteField")->toPlainText(), "Well done");

    // No reply in time: the note may be stored, so it is not called failed; the dialog closes and
    // the notes are read again.
    backend.replyRaw("updateLearnerNotesV3", 504, "<html>Gateway Timeout</html>", "text/html");
    const int reads = backend.count("getLearnerNotesV3");
    ASSERT_TRUE(press("personalNoteAdd"));
    EXPECT_TRUE(toasted("Error: No reply came in time: the personalized note may have been saved. Please check the note before "
                        "adding it again."))
        << toastTexts().join("|").toStdString();
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerNotesV3") > reads; }));
    EXPECT_FALSE(toastTexts().contains("Success: Personalized note added"));
}

// A personalised note added on the class notes page, the page then closed by a sign-out or a change
// of school before the school answers: the next user, or the other school, is told nothing of it.
TEST_F(NotePagesTest, ClassNotesPersonalisedNoteAnsweredAfterASignOutIsSaidToNobody) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    const struct {
        const char *name;
        Json reply;
        QString token, sid;
    } cases[] = {
        {"added, signed out", Json{{"success", true}, {"data", true}}, QString(), QStringLiteral("77")},
        {"refused, signed out", Json{{"success", false}, {"desc", "Locked"}}, QString(), QStringLiteral("77")},
        {"added, another school", Json{{"success", true}, {"data", true}}, QString::fromLatin1(kToken), QStringLiteral("78")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        backend.reply("updateLearnerNotesV3", c.reply);
        backend.hold("updateLearnerNotesV3"); // answered only after the sign-out and the next sign-in
        ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QPushButton *>("addPersonalizedNote"); }));
        page->findChild<QPushButton *>("addPersonalizedNote")->click();
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPlainTextEdit *>("personalNoteField")->setPlainText("Well done");
        const int sent = backend.count("updateLearnerNotesV3");
        ASSERT_TRUE(press("personalNoteAdd"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateLearnerNotesV3") == sent + 1; }));
        toaster.shown.clear();
        Navigator::instance().resetForTests(); // the sign-out's new start closes every page
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        signIn(c.token, c.sid);
        backend.release("updateLearnerNotesV3");
        settle();
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
    }
}

// A personalised note added on a learner's notes, the dialog and the page then left before the
// school answered: a failure or a missing reply was never said (the notes went with the page), so
// the teacher took the note for added. It is said now, to the same user at the same school only.
TEST_F(NotePagesTest, LearnerNotesPersonalisedNoteAnsweredAfterThePageWentIsStillSaid) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    StandInReply down;
    down.status = 500;
    down.body = "<html>Internal Server Error</html>";
    down.contentType = "text/html";
    StandInReply late;
    late.status = 504;
    late.body = "<html>Gateway Timeout</html>";
    late.contentType = "text/html";
    const struct {
        const char *name;
        StandInReply reply;
        bool signOut;
        QStringList toasts;
    } cases[] = {
        {"failed", down, false, {"Error: Failed to add note. Please try again."}},
        {"no reply", late, false,
         {"Error: No reply came in time: the personalized note may have been saved. Please check the note before adding it again."}},
        {"failed, signed out meanwhile", down, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        backend.replySequence("updateLearnerNotesV3", {c.reply});
        backend.delay("updateLearnerNotesV3", 300);
        push<QWidget>([] { return new QWidget; });
        QPointer<LearnerNotesPage> page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
        ASSERT_TRUE(testutil::waitUntil([page] { return page && page->findChild<QPushButton *>("addCommentButton"); }));
        page->findChild<QPushButton *>("addCommentButton")->click();
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit *>("personalNoteField")->setText("Well done");
        const int sent = backend.count("updateLearnerNotesV3");
        ASSERT_TRUE(press("personalNoteAdd"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateLearnerNotesV3") == sent + 1; }));
        toaster.shown.clear();
        if (c.signOut) {
            Navigator::instance().resetForTests(); // the sign-out's new start closes every page
            signIn(QString());
        } else {
            Navigator::instance().back(); // the dialog
            settle();
            Navigator::instance().back(); // the page
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(page);
        settle();
        EXPECT_EQ(toastTexts().filter(QRegularExpression("^(Error|Saved offline|Success)")).join("|").toStdString(),
                  c.toasts.join("|").toStdString());
        Navigator::instance().resetForTests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    backend.delay("updateLearnerNotesV3", 0);
}

// The class notes page's personalised note for each outcome: one kept offline is said as saved
// offline, never as added, and closes the dialog without reading the notes again (the school does
// not have it yet); a refusal keeps the dialog with the text.
TEST_F(NotePagesTest, ClassNotesPersonalisedNoteSaysEachOutcome) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    struct Case {
        const char *name;
        std::function<void(StandInBackend &)> arrange;
        bool offline;
        QString toast;
        bool closes;
        bool reads;
    };
    const std::vector<Case> cases{
        {"confirmed", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", true}, {"data", true}}); }, false,
         "Success: Personalized note added", true, true},
        {"kept offline", [](StandInBackend &) {}, true, "Saved offline: The personalized note will be added once you are back online.",
         true, false},
        // Said once: the school's reason by the gateway, one it has not shown by the page.
        {"refused", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}, {"desc", "Locked"}}); }, false,
         "Error: Locked", false, false},
        {"refused in other words", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}, {"message", "Locked"}}); },
         false, "Error: Failed to add note: Locked", false, false},
        {"refused without a reason", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}}); }, false,
         "Error: Failed to add note. Please try again.", false, false},
    };
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QPushButton *>("addPersonalizedNote"); }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOfflineQueue queue;
        toaster.shown.clear();
        c.arrange(backend);
        page->findChild<QPushButton *>("addPersonalizedNote")->click();
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPlainTextEdit *>("personalNoteField")->setPlainText("Well done");
        const int reads = backend.count("getLearnerNotesV3");
        setOnline(!c.offline);
        ASSERT_TRUE(press("personalNoteAdd"));
        EXPECT_TRUE(testutil::waitUntil([&] { return toasted(c.toast); })) << toastTexts().join("|").toStdString();
        setOnline(true);
        EXPECT_EQ(queue.endpoints, c.offline ? QStringList{"updateLearnerNotesV3"} : QStringList{});
        EXPECT_FALSE(toastTexts().filter(QRegularExpression("^(Success|Saved offline|Error: Failed)")).size() > 1)
            << toastTexts().join("|").toStdString();
        settle();
        EXPECT_EQ(toastTexts().filter(QRegularExpression("^Error")).size(), c.toast.startsWith("Error") ? 1 : 0) // said once
            << toastTexts().join("|").toStdString();
        if (c.closes) {
            EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        } else {
            ASSERT_TRUE(Navigator::instance().isOverlayOpen());
            EXPECT_EQ(Navigator::instance().topWidget()->findChild<QPlainTextEdit *>("personalNoteField")->toPlainText(), "Well done");
            Navigator::instance().back();
            EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        }
        if (c.reads)
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerNotesV3") > reads; }));
        else
            EXPECT_FALSE(testutil::waitUntil([&] { return backend.count("getLearnerNotesV3") > reads; }, 200));
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QPushButton *>("addPersonalizedNote"); }));
    }
}

// A note the school sent without its id: a personalised note or an update for it named no note,
// and the school's "done" was said as the note's (it kept none of it). Nothing is sent; it says why.
TEST_F(NotePagesTest, ANoteWithoutAnIdIsNotWrittenAsIfSaved) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"title", "No id"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    backend.reply("updateLearnerNotesV3", ok(true)); // a school that answers "done" for no note at all
    const QString said = QStringLiteral("Error: This note cannot be changed: the school sent it without its id.");
    {
        SCOPED_TRACE("class notes, personalised note");
        ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QPushButton *>("addPersonalizedNote"); }));
        page->findChild<QPushButton *>("addPersonalizedNote")->click();
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPlainTextEdit *>("personalNoteField")->setPlainText("Well done");
        ASSERT_TRUE(press("personalNoteAdd"));
        EXPECT_TRUE(toasted(said)) << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().contains("Success: Personalized note added"));
        EXPECT_TRUE(Navigator::instance().isOverlayOpen()) << "the text stays";
        Navigator::instance().resetForTests();
    }
    {
        SCOPED_TRACE("edit page");
        toaster.shown.clear();
        LearnerNotesModel note = storedNote(QString());
        note.id = QString();
        push<QWidget>([] { return new QWidget; });
        QPointer<EditLearnerNotesPage> page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
        ASSERT_TRUE(page);
        titleLine(page)->setText(QStringLiteral("Essay, second draft"));
        await(page->saveNote());
        EXPECT_EQ(toastTexts(), QStringList{said});
        EXPECT_EQ(Navigator::instance().currentPage(), page.data());
    }
    EXPECT_EQ(backend.count("updateLearnerNotesV3"), 0);
}

// The personalised note is stored even when its dialog was cancelled while it was out: the user
// is told, and the page reloads so the card no longer offers to add one. A save that lands with
// the dialog open closes only the dialog.
TEST_F(NotePagesTest, ClassNotesPersonalisedNoteSavedAfterCancelStillShows) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    push<QWidget>([] { return new QWidget; });
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QPushButton *>("addPersonalizedNote"); }));
    const struct {
        const char *name;
        bool cancel;
    } cases[] = {{"left open", false}, {"cancelled", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        const int loads = backend.count("getLearnerNotesV3");
        backend.hold("updateLearnerNotesV3");
        page->findChild<QPushButton *>("addPersonalizedNote")->click();
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPlainTextEdit *>("personalNoteField")->setPlainText("Well done");
        ASSERT_TRUE(press("personalNoteAdd"));
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("updateLearnerNotesV3") > 0; }));
        if (c.cancel) {
            ASSERT_TRUE(press("personalNoteCancel"));
            testutil::drainEvents(); // the write still out
            EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        }
        backend.release("updateLearnerNotesV3");
        EXPECT_TRUE(toasted("Success: Personalized note added"));
        EXPECT_TRUE(testutil::waitUntil([this, loads] { return backend.count("getLearnerNotesV3") == loads + 1; }));
        settle();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        backend.clearRequests();
    }
}

// A wait that ends while a dialog is open over its entry (the edit page's pause after a save, a
// personalised note's reply, a note's PDF found nowhere) closes neither the dialog nor the entry
// under it; the entry is still there once the dialog is closed.
TEST_F(NotePagesTest, AWaitEndingUnderADialogClosesNothingOfAnyoneElse) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    push<QWidget>([] { return new QWidget; }); // two pages below, so that a wrong close shows
    push<QWidget>([] { return new QWidget; });
    std::vector<QCoro::Task<>> running;
    QPointer<QPushButton> add;
    QPointer<FallbackPdfViewer> viewer;
    const struct {
        const char *name;
        std::function<QWidget *()> start; // opens the entry, starts its wait and answers the entry
        std::function<bool()> ended;
        const char *held = nullptr; // the request start() leaves out until the dialog is open
    } cases[] = {
        {"edit page saved",
         [&]() -> QWidget * {
             auto *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
             running.push_back(page->saveNote());
             EXPECT_TRUE(toasted("Success: Learner note updated successfully")); // the pause starts
             return page;
         },
         [&] { return running.back().isReady(); }},
        {"personalised note saved",
         [&]() -> QWidget * {
             auto *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
             testutil::waitOrEnd([page] { return page->shownNotes().size() == 1; }, "the learner's note");
             page->findChild<QPushButton *>("addCommentButton")->click();
             QWidget *dialog = overlay();
             if (!dialog)
                 throw testutil::WaitFailed("no personalised note dialog opened");
             dialog->findChild<QLineEdit *>("personalNoteField")->setText("Well done");
             add = dialog->findChild<QPushButton *>("personalNoteAdd");
             backend.hold("updateLearnerNotesV3");
             add->click();
             testutil::waitOrEnd([this] { return backend.count("updateLearnerNotesV3") == 1; }, "the note's save");
             return dialog;
         },
         [&] { return add && add->isEnabled(); },
         "updateLearnerNotesV3"},
        {"PDF found nowhere",
         [&]() -> QWidget * {
             backend.hold("/media/77/Notes/none.pdf");
             fireAndForget(NoteCardParts::openFile(QStringLiteral("none.pdf")), "open PDF");
             testutil::waitOrEnd([] { return Navigator::instance().currentPage()->objectName() == "notePdfPage"; }, "the PDF page");
             viewer = Navigator::instance().currentPage()->findChild<FallbackPdfViewer *>();
             return Navigator::instance().currentPage();
         },
         [&] { return viewer && viewer->state() == FallbackPdfViewer::State::NotFound; },
         "/media/77/Notes/none.pdf"},
    };
    const int base = Navigator::instance().depth();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        toaster.shown.clear();
        QPointer<QWidget> entry = c.start();
        ASSERT_TRUE(entry);
        const int depth = Navigator::instance().depth();
        auto *over = new QLabel(QStringLiteral("Opened over it"));
        fireAndForget(Navigator::instance().showDialog(over), "cover");
        if (c.held) {
            ASSERT_TRUE(testutil::waitUntil([over] { return Navigator::instance().topWidget() == over; }));
            EXPECT_FALSE(c.ended()) << "ended before the dialog was over it";
            backend.release(QString::fromLatin1(c.held));
        }
        ASSERT_TRUE(testutil::waitUntil(c.ended, testutil::scaledWaitMs(8000)));
        settle();
        EXPECT_EQ(Navigator::instance().topWidget(), over);
        Navigator::instance().back(); // the user closes the dialog
        EXPECT_EQ(Navigator::instance().topWidget(), entry);
        EXPECT_EQ(Navigator::instance().depth(), depth);
        while (Navigator::instance().depth() > base) // and leaves
            Navigator::instance().back();
        settle();
    }
}

TEST_F(NotePagesTest, ClassNotesRightsAndMediaItems) {
    EXPECT_EQ(ClassNotesPage::mediaItems(" a.jpg, b.pdf,,0"), (QStringList{"a.jpg", "b.pdf"}));
    // Voice notes, video links and teacher videos have their own sections, not picture tiles.
    const LearnerNotesModel withAll = LearnerNotesModel::fromJson(
        Json{{"id", "9"}, {"media", "a.jpg,b.pdf,v.m4a,https://youtu.be/abc,clip.mp4"}, {"images", Json::array({"a.jpg"})},
             {"pdfs", Json::array({"b.pdf"})}, {"voiceNotes", Json::array({"v.m4a"})}, {"youtubeUrls", Json::array({"https://youtu.be/abc"})},
             {"videos", Json::array({"clip.mp4"})}});
    EXPECT_EQ(ClassNotesPage::gridItems(withAll), (QStringList{"a.jpg", "b.pdf"}));
    LearnerNotesModel listsMissing;
    listsMissing.media = QStringLiteral("a.jpg, v.m4a");
    EXPECT_EQ(ClassNotesPage::gridItems(listsMissing), QStringList{"a.jpg"}); // the voice note told by its kind
    backend.reply("getLearnerNotesV3",
                  ok(Json::array({Json{{"id", "9"}, {"title", "A"}, {"TID", "2001"}, {"dueDate", "2026-02-01"},
                                       {"media", "a.jpg,b.pdf,v.m4a,clip.mp4"}, {"images", Json::array({"a.jpg"})},
                                       {"pdfs", Json::array({"b.pdf"})}, {"voiceNotes", Json::array({"v.m4a"})},
                                       {"videos", Json::array({"clip.mp4"})}}})));
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QWidget *>("imageTiles"); }));
    EXPECT_EQ(page->findChildren<FallbackImage *>().size(), 1); // a.jpg; b.pdf is the PDF tile
    EXPECT_EQ(page->findChildren<QPushButton *>("playVoiceNote").size(), 1);
    Navigator::instance().back();
    LearnerNotesModel mine, other;
    mine.TID = QStringLiteral("2001");
    other.TID = QStringLiteral("2999");
    EXPECT_TRUE(ClassNotesPage::canEditNote(mine));
    EXPECT_FALSE(ClassNotesPage::canEditNote(other));
    setRole("1");
    EXPECT_TRUE(ClassNotesPage::canEditNote(other));
    setRole("3");
    EXPECT_FALSE(ClassNotesPage::canEditNote(mine));
    // Several roles at the school: each counts, and none stands in for another.
    const struct {
        const char *role;
        bool mine, other;
    } several[] = {{"2,1", true, true}, {"3,2", true, false}, {"3,4", false, false}, {"12", false, false}};
    for (const auto &c : several) {
        setRole(QString::fromLatin1(c.role));
        EXPECT_EQ(ClassNotesPage::canEditNote(mine), c.mine) << c.role;
        EXPECT_EQ(ClassNotesPage::canEditNote(other), c.other) << c.role;
    }
}

// A personalised note stands in a light-blue box of its own, headed "Personalized Note" with
// its author (when known) apart in grey: it ran on under the note's text as more of it.
TEST_F(NotePagesTest, ClassNotesPersonalisedNoteStandsInItsOwnBox) {
    const struct {
        const char *name;
        Json author;
        const char *by; // "" when no author line is shown
    } cases[] = {{"with its author", "Ms Fourie", "  by Ms Fourie"}, {"without an author", Json(), ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json note{{"id", "9"}, {"title", "Essay"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}, {"notes", "Well done, Thabo"}};
        if (!c.author.is_null())
            note["notesAuthor"] = c.author;
        backend.reply("getLearnerNotesV3", ok(Json::array({note})));
        ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && page->findChild<QWidget *>("classNoteCard"); }));
        auto *box = page->findChild<QWidget *>("personalizedNoteBox");
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->styleSheet().contains("#E3F2FD"));
        auto *head = box->findChild<QLabel *>("personalizedNoteHeader");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->text(), "Personalized Note");
        auto *by = box->findChild<QLabel *>("personalizedNoteAuthor");
        EXPECT_EQ(by ? by->text() : QString(), QString::fromLatin1(c.by));
        auto *text = box->findChild<QLabel *>("personalizedNoteText");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), "Well done, Thabo");
        EXPECT_EQ(testutil::faintTexts(page).join("\n").toStdString(), "");
        EXPECT_FALSE(page->findChild<QPushButton *>("addPersonalizedNote"));
        Navigator::instance().back();
    }
    // Without one, the card offers to add it with its note-add icon beside the words.
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "9"}, {"title", "Essay"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QPushButton *>("addPersonalizedNote"); }));
    EXPECT_FALSE(page->findChild<QWidget *>("personalizedNoteBox"));
    EXPECT_FALSE(page->findChild<QPushButton *>("addPersonalizedNote")->icon().isNull());
}

// The personalised note's field shows up to five lines; a longer note scrolls inside it rather
// than growing the dialog past the window.
TEST_F(NotePagesTest, ClassNotesPersonalisedNoteFieldShowsUpToFiveLines) {
    host.resize(800, 600);
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "9"}, {"title", "Essay"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QPushButton *>("addPersonalizedNote"); }));
    page->findChild<QPushButton *>("addPersonalizedNote")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    auto *field = dialog->findChild<QPlainTextEdit *>("personalNoteField");
    ASSERT_TRUE(field);
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    field->setPlainText(lines.join('\n'));
    settle();
    const int line = QFontMetrics(field->font()).lineSpacing();
    EXPECT_GE(field->viewport()->height(), 5 * line);
    EXPECT_LT(field->viewport()->height(), 6 * line);
    EXPECT_GT(field->verticalScrollBar()->maximum(), 0);
    ASSERT_TRUE(press("personalNoteCancel"));
}

// A teacher or class id that could not be read asks for nothing: without either, the school
// answers every note it holds, and they showed as the teacher's own.
TEST_F(NotePagesTest, ClassNotesWithoutATeacherOrClassAskForNoNotes) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Someone else's"}, {"TID", "2002"}, {"dueDate", "2026-02-01"}}})));
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(std::nullopt, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(page);
    await(page->loadNotes()); // a refresh too
    settle();
    EXPECT_EQ(backend.count("getLearnerNotesV3"), 0);
    EXPECT_TRUE(page->filteredAndSortedNotes().isEmpty());
    EXPECT_FALSE(page->isLoading());
    auto *said = page->findChild<QLabel *>("notesOwnerUnknown");
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text(), "Class notes cannot be shown: the teacher or class could not be read.");
    EXPECT_EQ(page->findChild<NoContentWidget *>(), nullptr);
}

// A learner notes page opened for a learner whose id could not be read asks for nothing: asked
// without a learner, the school answers every note it holds, shown as that learner's.
TEST_F(NotePagesTest, LearnerNotesWithoutALearnerAskForNoNotes) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Someone else's"}, {"LID", "12"}, {"dueDate", "2026-02-01"}}})));
    for (const char *id : {"", "  "}) {
        SCOPED_TRACE(std::string("learner id '") + id + "'");
        const QString learner = QString::fromLatin1(id);
        LearnerNotesPage *page = push<LearnerNotesPage>([learner] { return new LearnerNotesPage(learner); });
        ASSERT_TRUE(page);
        await(page->reload()); // a refresh too
        settle();
        EXPECT_EQ(backend.count("getLearnerNotesV3"), 0);
        EXPECT_TRUE(page->shownNotes().isEmpty());
        EXPECT_FALSE(page->findChild<QWidget *>("learnerNoteCard"));
        auto *said = page->findChild<QLabel *>("notesOwnerUnknown");
        ASSERT_TRUE(said);
        EXPECT_EQ(said->text(), "Learner notes cannot be shown: the learner could not be read.");
        EXPECT_EQ(page->findChild<NoContentWidget *>(), nullptr);
        Navigator::instance().back();
        settle();
    }
}

// The opening load is answered after a refresh asked for later: the refreshed list stays.
TEST_F(NotePagesTest, ClassNotesKeepTheNewestLoadsList) {
    StandInReply older = StandInReply::json(ok(Json::array({Json{{"id", "1"}, {"title", "Before"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    older.delayMs = 400;
    StandInReply newer = StandInReply::json(ok(Json::array({Json{{"id", "1"}, {"title", "After"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}})));
    backend.replySequence("getLearnerNotesV3", {older, newer});
    QSignalSpy answered(&learners->learnerNotes, &Notifier::changed);
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getLearnerNotesV3") == 1; }));
    await(page->loadNotes());
    ASSERT_TRUE(testutil::waitUntil([&answered] { return answered.count() == 2; })); // the opening load has answered too
    ASSERT_EQ(page->filteredAndSortedNotes().size(), 1);
    EXPECT_EQ(page->filteredAndSortedNotes()[0].title, "After");
    EXPECT_FALSE(page->isLoading());
}

// Notes that could not be loaded are not "no notes", and a failed reload keeps the notes shown.
TEST_F(NotePagesTest, NotesThatCouldNotBeLoadedSaySoAndAFailedReloadKeepsThem) {
    const Json one = ok(Json::array({Json{{"id", "1"}, {"title", "Essay"}, {"LID", "7"}, {"TID", "2001"}, {"dueDate", "2026-02-01"}}}));
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
        std::function<QCoro::Task<>(QWidget *)> reload;
        std::function<int(QWidget *)> shown;
    };
    const Case cases[] = {
        {"learner notes", [] { return new LearnerNotesPage(QStringLiteral("7")); },
         [](QWidget *w) { return static_cast<LearnerNotesPage *>(w)->reload(); },
         [](QWidget *w) { return int(static_cast<LearnerNotesPage *>(w)->shownNotes().size()); }},
        {"class notes", [] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); },
         [](QWidget *w) { return static_cast<ClassNotesPage *>(w)->loadNotes(); },
         [](QWidget *w) { return int(static_cast<ClassNotesPage *>(w)->filteredAndSortedNotes().size()); }},
    };
    push<QWidget>([] { return new QWidget; }); // a page below, so that each page can be left
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getLearnerNotesV3", one, 500);
        QWidget *page = nullptr;
        fireAndForget(Navigator::instance().push([&] { return page = c.open(); }), "push");
        ASSERT_TRUE(testutil::waitUntil([&] { return page && Navigator::instance().currentPage() == page; }));
        LoadFailedView *failed = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (failed = page->findChild<LoadFailedView *>("notesLoadFailed")) != nullptr; }));
        EXPECT_FALSE(page->findChild<NoContentWidget *>());
        EXPECT_TRUE(failed->message().contains(QStringLiteral("could not be loaded")));

        backend.reply("getLearnerNotesV3", one);
        failed->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return c.shown(page) == 1 && !page->findChild<LoadFailedView *>("notesLoadFailed"); }));

        backend.reply("getLearnerNotesV3", one, 500);
        await(c.reload(page));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<LoadFailedView *>("notesLoadFailed") != nullptr; }));
        EXPECT_EQ(c.shown(page), 1);
        EXPECT_EQ(page->findChildren<QLabel *>("noteTitle").size(), 1);

        backend.reply("getLearnerNotesV3", ok(Json::array()));
        await(c.reload(page));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<NoContentWidget *>() != nullptr; }));
        EXPECT_FALSE(page->findChild<LoadFailedView *>("notesLoadFailed"));
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() != page; }));
    }
}

TEST_F(NotePagesTest, PicturesAndPdfsFallBackFromNotesToNews) {
    backend.replyRaw("/media/77/News/only-news.png", 200, png(), "image/png");
    auto *image = new FallbackImage(NoteRules::fileAddresses("only-news.png").primary, NoteRules::fileAddresses("only-news.png").fallback,
                                    Qt::KeepAspectRatio);
    EXPECT_TRUE(testutil::waitUntil([image] { return image->state() == FallbackImage::State::Shown; }));
    EXPECT_TRUE(image->usedFallback());
    EXPECT_TRUE(consoleHas("⚠️ Primary image failed, trying fallback: " + backend.origin() + "/media/77/News/only-news.png"));
    delete image;

    auto *missing = new FallbackImage(NoteRules::fileAddresses("gone.png").primary, NoteRules::fileAddresses("gone.png").fallback,
                                      Qt::KeepAspectRatio, QStringLiteral("Not found"));
    EXPECT_TRUE(testutil::waitUntil([missing] { return missing->state() == FallbackImage::State::NotFound; }));
    EXPECT_EQ(backend.count("/media/77/Notes/gone.png") + backend.count("/media/77/News/gone.png"), 2); // no third try
    // Its words read on the grey stand-in.
    missing->resize(150, 150);
    missing->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(missing).join("\n").toStdString(), "");
    delete missing;

    backend.replyRaw("/media/77/News/letter.pdf", 200, pdf(), "application/pdf");
    auto *viewer = new FallbackPdfViewer(NoteRules::fileAddresses("letter.pdf").primary, NoteRules::fileAddresses("letter.pdf").fallback);
    EXPECT_TRUE(testutil::waitUntil([viewer] { return viewer->state() != FallbackPdfViewer::State::Loading; }));
    EXPECT_TRUE(viewer->usedFallback());
    delete viewer;

    auto *none = new FallbackPdfViewer(NoteRules::fileAddresses("none.pdf").primary, NoteRules::fileAddresses("none.pdf").fallback);
    EXPECT_TRUE(testutil::waitUntil([none] { return none->state() == FallbackPdfViewer::State::NotFound; }));
    EXPECT_TRUE(toasted("Error: PDF not found in Notes or News folders"));
    delete none;
}

// "Not found" is said only when both folders answered that they do not have the file: a server
// error or a broken transfer says the file could not be loaded, and the PDF's page stays with Retry.
// A note's photo is held reduced to cover the screen, never whole: a phone photo took some hundred
// megabytes a tile, and one past the reader's limit did not decode and read as not found. A
// picture smaller than the screen keeps its size, and each is drawn as before.
TEST_F(NotePagesTest, NotePicturesAreHeldAtMostCoveringTheScreen) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QSize screenPixels = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    const int oldLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(64); // MB: a 6000 x 4000 photo (96 MB decoded) is past it
    const auto restoreLimit = qScopeGuard([oldLimit] { QImageReader::setAllocationLimit(oldLimit); });
    struct Case {
        const char *name;
        QByteArray bytes;
        QSize held;
    } cases[] = {
        {"photo.jpg", testutil::pictureBytes(Qt::darkGreen, QSize(6000, 4000)), QSize(6000, 4000).scaled(screenPixels, Qt::KeepAspectRatioByExpanding)},
        {"small.jpg", testutil::pictureBytes(Qt::darkGreen, QSize(300, 200)), QSize(300, 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replyRaw(QStringLiteral("/media/77/Notes/") + c.name, 200, c.bytes, "image/jpeg");
        const NoteRules::Addresses a = NoteRules::fileAddresses(c.name);
        for (const QSize shownAt : {QSize(80, 80), screen->size()}) {
            auto image = std::make_unique<FallbackImage>(a.primary, a.fallback, Qt::KeepAspectRatioByExpanding);
            image->resize(shownAt);
            image->show();
            ASSERT_TRUE(testutil::waitUntil([&image] { return image->state() != FallbackImage::State::Loading; }, testutil::scaledWaitMs(10000)));
            EXPECT_EQ(image->state(), FallbackImage::State::Shown);
            EXPECT_EQ(image->imageSize(), c.held);
            const QImage drawn = image->grab().toImage();
            for (const QPoint at : {QPoint(2, 2), drawn.rect().center(), drawn.rect().bottomRight() - QPoint(2, 2)})
                EXPECT_LE(std::abs(qGreen(drawn.pixel(at)) - QColor(Qt::darkGreen).green()), 8) << at.x() << "," << at.y();
        }
    }
}

TEST_F(NotePagesTest, MediaThatCouldNotBeFetchedIsNotCalledMissing) {
    KPdfDocument letter;
    letter.paragraph(QStringLiteral("Term letter"));
    const QByteArray readable = letter.finish();
    StandInReply broken;
    broken.body = pdf();
    broken.contentType = "application/pdf";
    broken.truncate = true;
    const StandInReply serverError = StandInReply::json(Json{{"error", "busy"}}, 503);
    const StandInReply missing = StandInReply::json(Json{{"error", "no such file"}}, 404);
    const struct {
        const char *what;
        StandInReply notes, news;
    } cases[] = {
        {"both folders failing", serverError, serverError},
        {"both transfers broken", broken, broken},
        {"not in Notes, News failing", missing, serverError},
    };
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        toaster.shown.clear();
        const QString name = QStringLiteral("unreachable%1.pdf").arg(++n);
        auto inNews = std::make_shared<bool>(false);
        backend.replyWith("/media/77/Notes/" + name, [r = k.notes](const StandInRequest &) { return r; });
        backend.replyWith("/media/77/News/" + name, [r = k.news, inNews, readable](const StandInRequest &) {
            if (!*inNews)
                return r;
            StandInReply found;
            found.body = readable;
            found.contentType = "application/pdf";
            return found;
        });
        const NoteRules::Addresses a = NoteRules::fileAddresses(name);
        auto *viewer = new FallbackPdfViewer(a.primary, a.fallback);
        bool closed = false;
        QObject::connect(viewer, &FallbackPdfViewer::notFound, [&closed] { closed = true; });
        ASSERT_TRUE(testutil::waitUntil([viewer] { return viewer->state() != FallbackPdfViewer::State::Loading; }));
        EXPECT_EQ(viewer->state(), FallbackPdfViewer::State::Unreachable);
        EXPECT_FALSE(closed);
        EXPECT_FALSE(toastTexts().join("|").contains("not found")) << toastTexts().join("|").toStdString();
        EXPECT_EQ(viewer->findChild<QLabel *>("fallbackPdfText")->text(), FallbackPdfViewer::kUnreachableText);
        // Retry asks both folders again; the file is in News now.
        *inNews = true;
        auto *retry = viewer->findChild<QPushButton *>("fallbackPdfRetry");
        ASSERT_TRUE(retry);
        EXPECT_FALSE(retry->isHidden());
        retry->click();
        EXPECT_TRUE(testutil::waitUntil([viewer] { return viewer->state() == FallbackPdfViewer::State::Shown; }));
        EXPECT_TRUE(retry->isHidden());
        delete viewer;

        const QString picture = QStringLiteral("unreachable%1.png").arg(n);
        backend.replyWith("/media/77/Notes/" + picture, [r = k.notes](const StandInRequest &) { return r; });
        backend.replyWith("/media/77/News/" + picture, [r = k.news](const StandInRequest &) { return r; });
        const NoteRules::Addresses p = NoteRules::fileAddresses(picture);
        auto *image = new FallbackImage(p.primary, p.fallback, Qt::KeepAspectRatio, QStringLiteral("Not found"));
        ASSERT_TRUE(testutil::waitUntil([image] { return image->state() != FallbackImage::State::Loading; }));
        EXPECT_EQ(image->state(), FallbackImage::State::Unreachable);
        EXPECT_EQ(image->findChild<QLabel *>("fallbackImageText")->text(), FallbackImage::kUnreachableText);
        EXPECT_EQ(image->accessibleName(), FallbackImage::kUnreachableText);
        delete image;
    }
}

// Retry on a PDF's page pressed from the keyboard hides while the PDF is asked for again: the
// keyboard waits and is back on Retry when it fails again, on the document when it opens (it
// went on to Back, which the next Space pressed, closing the page).
TEST_F(NotePagesTest, RetryOnAPdfPageKeepsTheKeyboard) {
    KPdfDocument letter;
    letter.paragraph(QStringLiteral("Term letter"));
    const QByteArray readable = letter.finish();
    const struct {
        const char *what;
        bool foundOnRetry;
        const char *focused; // what has the keyboard once the retry answered
    } cases[] = {{"still failing", false, "Retry loading the PDF"}, {"found on the retry", true, "document"}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("retried%1.pdf").arg(++n);
        auto found = std::make_shared<bool>(false);
        for (const char *folder : {"Notes", "News"})
            backend.replyWith(QStringLiteral("/media/77/%1/").arg(QString::fromLatin1(folder)) + name, [found, readable](const StandInRequest &) {
                if (!*found)
                    return StandInReply::json(Json{{"error", "busy"}}, 503);
                StandInReply r;
                r.body = readable;
                r.contentType = "application/pdf";
                return r;
            });
        fireAndForget(NoteCardParts::openFile(name), "open");
        ASSERT_TRUE(testutil::waitUntil([] {
            QWidget *p = Navigator::instance().currentPage();
            return p && p->findChild<FallbackPdfViewer *>();
        }));
        QWidget *page = Navigator::instance().currentPage();
        auto *viewer = page->findChild<FallbackPdfViewer *>();
        ASSERT_TRUE(testutil::waitUntil([viewer] { return viewer->state() == FallbackPdfViewer::State::Unreachable; }));
        auto *retry = viewer->findChild<QPushButton *>("fallbackPdfRetry");
        retry->setFocus();
        ASSERT_EQ(page->window()->focusWidget(), retry);
        *found = c.foundOnRetry;
        QTest::keyClick(retry, Qt::Key_Space);
        EXPECT_NE(page->window()->focusWidget(), page->findChild<QAbstractButton *>("backButton"));
        ASSERT_TRUE(testutil::waitUntil([viewer] { return viewer->state() != FallbackPdfViewer::State::Loading; }));
        QWidget *focused = page->window()->focusWidget();
        ASSERT_TRUE(focused);
        if (c.foundOnRetry)
            EXPECT_TRUE(viewer->pdf()->isAncestorOf(focused)) << focused->objectName().toStdString();
        else
            EXPECT_EQ(focused->accessibleName(), c.focused);
        Navigator::instance().backFrom(page);
        settle();
    }
}

// A picture or PDF larger than any attachment (a host sending without end) is cut off, not read
// whole into memory; the PDF says it is too large instead of "not found".
TEST_F(NotePagesTest, MediaPastTheSizeLimitIsCutOff) {
    const QByteArray huge(FallbackMedia::kMaxBytes + 1, 'x');
    backend.replyRaw("/media/77/Notes/huge.pdf", 200, huge, "application/pdf");
    auto *viewer = new FallbackPdfViewer(NoteRules::fileAddresses("huge.pdf").primary, NoteRules::fileAddresses("huge.pdf").fallback);
    EXPECT_TRUE(testutil::waitUntil([viewer] { return viewer->state() == FallbackPdfViewer::State::NotFound; }, testutil::scaledWaitMs(10000)));
    EXPECT_TRUE(toasted("Error: " + FallbackPdfViewer::kTooLargeText));
    EXPECT_FALSE(viewer->usedFallback()); // found, only too large
    delete viewer;

    const FallbackMedia::Fetched got = await(FallbackMedia::fetch(backend.origin() + "/media/77/Notes/huge.pdf"));
    EXPECT_TRUE(got.tooLarge);
    EXPECT_FALSE(got.error.isEmpty());
    EXPECT_LE(got.bytes.size(), FallbackMedia::kMaxBytes);
}

// A note's file over http on another host is not fetched (0.0.0.0 reaches the stand-in backend
// without being a loopback address); over http on this machine it is.
TEST_F(NotePagesTest, MediaInTheClearFromAnotherHostIsNotFetched) {
    backend.replyRaw("/media/77/Notes/a.png", 200, png(), "image/png");
    const FallbackMedia::Fetched refused = await(FallbackMedia::fetch(QStringLiteral("http://0.0.0.0:%1/media/77/Notes/a.png").arg(backend.port())));
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(refused.bytes.isEmpty());
    EXPECT_EQ(backend.count("/media/77/Notes/a.png"), 0);
    const FallbackMedia::Fetched local = await(FallbackMedia::fetch(backend.origin() + "/media/77/Notes/a.png"));
    EXPECT_TRUE(local.error.isEmpty()) << local.error.toStdString();
    EXPECT_EQ(local.bytes, png());
}

// "#", "?" and "%" are part of a stored name, not of its address: the file itself is requested.
TEST_F(NotePagesTest, NamesWithAddressCharactersAreFetchedUnderTheirOwnName) {
    for (const char *name : {"Invoice #3.png", "Why?.png", "Budget%20final.png", "Zoë & co.png"}) {
        backend.replyRaw(QStringLiteral("/media/77/Notes/") + QString::fromUtf8(name), 200, png(), "image/png");
        const NoteRules::Addresses a = NoteRules::fileAddresses(QString::fromUtf8(name));
        auto *image = new FallbackImage(a.primary, a.fallback, Qt::KeepAspectRatio);
        EXPECT_TRUE(testutil::waitUntil([image] { return image->state() != FallbackImage::State::Loading; })) << name;
        EXPECT_EQ(image->state(), FallbackImage::State::Shown) << name;
        EXPECT_FALSE(image->usedFallback()) << name;
        delete image;
    }
    const QUrl voice(NoteRules::voiceAddresses(QStringLiteral("Rec #1?.m4a")).primary);
    EXPECT_EQ(voice.path(), "/media/77/VoiceNotes/Rec #1?.m4a");
    EXPECT_FALSE(voice.hasFragment() || voice.hasQuery());
}

// The content's Bold, Italic and Underline show (and a screen reader says) whether they are on
// for the text at the caret.
TEST_F(NotePagesTest, TheContentToolbarSaysWhatIsOnAtTheCaret) {
    RichTextBox box;
    QTextEdit *edit = box.editor();
    const struct {
        const char *button;
        std::function<void(QTextCharFormat &)> mark;
    } tools[] = {
        {"boldButton", [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }},
        {"italicButton", [](QTextCharFormat &f) { f.setFontItalic(true); }},
        {"underlineButton", [](QTextCharFormat &f) { f.setFontUnderline(true); }},
    };
    for (const auto &t : tools) {
        SCOPED_TRACE(t.button);
        edit->clear();
        auto *b = box.findChild<QPushButton *>(t.button);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isCheckable());
        EXPECT_FALSE(b->isChecked());
        b->click();
        EXPECT_TRUE(b->isChecked());
        b->click();
        EXPECT_FALSE(b->isChecked());
        QTextCursor c(edit->document());
        c.insertText(QStringLiteral("plain "));
        QTextCharFormat marked;
        t.mark(marked);
        c.insertText(QStringLiteral("marked"), marked);
        c.setPosition(10);
        edit->setTextCursor(c);
        EXPECT_TRUE(b->isChecked());
        c.setPosition(3);
        edit->setTextCursor(c);
        EXPECT_FALSE(b->isChecked());
    }
}

TEST_F(NotePagesTest, RichTextSurvivesNotePageAndEditPage) {
    AddNotesPageImproved *page = openAddPage();
    titleLine(page)->setText(QStringLiteral("Essay"));
    QTextEdit *editor = page->findChild<QTextEdit *>("richTextEditor");
    writeFormatted(editor);
    const QString written = dumpJsonText(NewsRichText::documentToOperations(*editor->document()));
    await(page->handleSave());
    const QString stored = backend.last("addLearnerNotesV3")->field("descriptionJSON");

    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "9"}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", "2026-02-01"},
                                                            {"descriptionJSON", stored}}})));
    LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([list] { return list->findChild<QTextEdit *>("noteContent"); }));
    EXPECT_EQ(dumpJsonText(NewsRichText::documentToOperations(*list->findChild<QTextEdit *>("noteContent")->document())), written);

    EditLearnerNotesPage *edit = push<EditLearnerNotesPage>([stored] { return new EditLearnerNotesPage(storedNote(stored)); });
    EXPECT_EQ(dumpJsonText(NewsRichText::documentToOperations(*edit->findChild<QTextEdit *>("richTextEditor")->document())), written);
    EXPECT_EQ(edit->snapshot().content, stored);
}

// The texts over the page's grey read at 4.5:1 or better: the add page's section titles and learner
// count and the learner notes' filter line.
TEST_F(NotePagesTest, SmallTextsOnThePageGreyAreReadable) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"LID", "7"}, {"dueDate", "2026-02-01"}}})));
    AddNotesPageImproved *page = openAddPage();
    page->resize(800, 600);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(testutil::faintTexts(page).join("\n").toStdString(), "");
    LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([list] { return list->shownNotes().size() == 1; }));
    list->resize(800, 600);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(testutil::faintTexts(list).filter("Newest First").join("\n").toStdString(), "");
}

TEST_F(NotePagesTest, EveryNoteScreenNamesItsControls) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "A"}, {"category", "Exam"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-01"}, {"media", "a.png,b.pdf"}, {"notes", "Well done"},
                                                            {"images", Json::array({"a.png"})}, {"pdfs", Json::array({"b.pdf"})},
                                                            {"voiceNotes", Json::array({"v.m4a"})}}})));
    auto audit = [](QWidget *page, const char *name) {
        ASSERT_TRUE(page) << name;
        QCoreApplication::processEvents();
        EXPECT_EQ(testutil::accessibilityProblems(page).join("\n").toStdString(), "") << name;
    };
    audit(openAddPage(), "add note");
    LearnerNotesPage *list = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([list] { return list->shownNotes().size() == 1; }));
    audit(list, "learner notes");
    ClassNotesPage *cls = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    ASSERT_TRUE(testutil::waitUntil([cls] { return !cls->isLoading(); }));
    audit(cls, "class notes");
    audit(push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); }), "edit note");
}

// A personalised note of a few paragraphs in an 800x600 window: the dialog showing it is held to
// the window, and the text was pressed into it, cut off above and below. It scrolls inside now,
// from its first words to its last, with Close in reach.
TEST_F(NotePagesTest, ALongPersonalisedNoteCanBeReadWhole) {
    host.resize(800, 600);
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Thabo worked hard this term on reading and must keep practising. ");
    text += QStringLiteral("The end.");
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Essay"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-01"}, {"notes", text}}})));
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    ASSERT_TRUE(testutil::waitUntil([page] { return page->findChild<QPushButton *>("showCommentButton"); }));
    page->findChild<QPushButton *>("showCommentButton")->click();
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    settle();
    QLabel *words = nullptr;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (l->text() == text)
            words = l;
    ASSERT_TRUE(words);
    EXPECT_GE(words->height(), words->heightForWidth(words->width())) << "every line laid out, none pressed away";
    auto *area = qobject_cast<QScrollArea *>(words->parentWidget() ? words->parentWidget()->parentWidget() : nullptr);
    ASSERT_TRUE(area) << "the text scrolls inside the dialog";
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    auto *close = dialog->findChild<QAbstractButton *>("confirmNo");
    ASSERT_TRUE(close);
    const QRect shown(close->mapTo(&host, QPoint(0, 0)), close->size());
    EXPECT_TRUE(host.rect().contains(shown));
}

// Each card's text is said with its note's title: moving by Tab a screen reader heard "Note
// content" alike on every card, never whose text it was.
TEST_F(NotePagesTest, EachNotesTextIsSaidWithItsNote) {
    const QString text = QStringLiteral(R"([{"insert":"Read chapter 4\n"}])");
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"title", "Essay"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-01"}, {"descriptionJSON", text}},
                                                       Json{{"id", "2"}, {"title", "Fractions test"}, {"LID", "7"}, {"TID", "2001"},
                                                            {"dueDate", "2026-02-03"}, {"descriptionJSON", text}}})));
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } cases[] = {
        {"learner notes", [this] { return push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); }); }},
        {"class notes", [this] { return push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, "My Class Notes"); }); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *page = c.open();
        ASSERT_TRUE(testutil::waitUntil([page] { return page->findChildren<QTextBrowser *>("noteContent").size() == 2; }));
        QStringList names;
        for (QTextBrowser *t : page->findChildren<QTextBrowser *>("noteContent"))
            names << t->accessibleName();
        names.sort();
        EXPECT_EQ(names, (QStringList{"Note content Essay", "Note content Fractions test"}));
        Navigator::instance().back();
        settle();
    }
}

// A voice note played from a notes page stops when the page goes (it played on after the page
// was left); one played without a page to follow is left alone.
TEST_F(NotePagesTest, AVoiceNoteStopsWithThePageItWasPlayedFrom) {
    auto audio = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(audio);
    auto *list = NoteCardParts::voiceNotes({QStringLiteral("note.m4a")});
    list->findChild<QPushButton *>("playVoiceNote")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return audio->played.size() == 1; }));
    settle();
    EXPECT_EQ(audio->stops, 0);
    delete list;
    settle();
    EXPECT_EQ(audio->stops, 1);

    testutil::await(NoteCardParts::playVoiceNote(QStringLiteral("note.m4a")));
    settle();
    EXPECT_EQ(audio->stops, 1);
}

// On a learner's note page the stored voice note and the panel's new recording play one at a
// time: starting either stops the other, and the panel shows Pause only while its own note plays.
TEST_F(NotePagesTest, AStoredVoiceNoteAndThePanelsRecordingPlayOneAtATime) {
    auto audio = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(audio);
    EditLearnerNotesPage *page = push<EditLearnerNotesPage>([] { return new EditLearnerNotesPage(storedNote(QString())); });
    ASSERT_TRUE(page);
    VoiceRecordingWidget *panel = page->attachments()->recorder();
    await(panel->toggleRecording());
    await(panel->toggleRecording());
    ASSERT_TRUE(panel->voiceNote().has_value());
    QPushButton *stored = nullptr;
    for (QPushButton *b : page->findChildren<QPushButton *>("existingOpen"))
        if (b->accessibleName() == "Voice Notes: old.m4a")
            stored = b;
    ASSERT_TRUE(stored);
    auto *pause = panel->findChild<QPushButton *>("playVoiceButton");

    await(panel->play());
    ASSERT_TRUE(panel->isPlaying());
    stored->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return audio->played.size() == 1; }));
    settle();
    EXPECT_FALSE(panel->isPlaying());
    EXPECT_EQ(pause->accessibleName().toStdString(), "Play voice note");
    EXPECT_TRUE(audio->sounding());

    await(panel->play());
    settle();
    EXPECT_TRUE(panel->isPlaying());
    EXPECT_EQ(pause->accessibleName().toStdString(), "Pause voice note");
    EXPECT_FALSE(audio->sounding()) << "the stored note stops for the panel's";
}

TEST_F(NotePagesTest, VoiceNoteSaysWhyItCouldNotPlay) {
    auto audio = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(audio);
    struct Case {
        const char *failure, *toast;
    } cases[] = {{"", "Voice Note: Playing voice note..."},
                 {"the sound could not be read", "Error: Failed to play voice note: the sound could not be read"}};
    for (const Case &c : cases) {
        audio->failure = QString::fromUtf8(c.failure);
        testutil::await(NoteCardParts::playVoiceNote(QStringLiteral("note.m4a")));
        EXPECT_EQ(toastTexts().last(), QString::fromUtf8(c.toast)) << c.failure;
    }
    // One that started and broke off partway says so too.
    audio->failure.clear();
    testutil::await(NoteCardParts::playVoiceNote(QStringLiteral("note.m4a")));
    audio->breakOff(QStringLiteral("the stream broke off"));
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().last() == QStringLiteral("Error: Failed to play voice note: the stream broke off"); }));
    audio->available = false; // nothing to play with: no reason to give
    testutil::await(NoteCardParts::playVoiceNote(QStringLiteral("note.m4a")));
    EXPECT_EQ(toastTexts().last(), QStringLiteral("Error: Failed to play voice note"));
}
// A voice note's playback is told at the bottom of the window: the failure in red, "Playing voice
// note..." in the notes lists' blue (the edit page's purple when it asks) for 2 s.
TEST_F(NotePagesTest, VoiceNoteBarsAtTheBottom) {
    auto audio = std::make_shared<FakeAudioPlayer>();
    Plugins::registerPlugin<IAudioPlayer>(audio);
    struct Case {
        const char *name;
        bool available;
        quint32 asked; // 0: the lists' own colour
        const char *title;
        quint32 argb;
        int ms;
    } cases[] = {{"plays", true, 0, "Voice Note", 0xFF2196F3, 2000},
                 {"plays on the edit page", true, 0xFF9C27B0, "Voice Note", 0xFF9C27B0, 2000},
                 {"no player", false, 0, "Error", 0xFFF44336, 3000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        audio->available = c.available;
        toaster.shown.clear();
        if (c.asked)
            testutil::await(NoteCardParts::playVoiceNote(QStringLiteral("note.m4a"), {}, c.asked));
        else
            testutil::await(NoteCardParts::playVoiceNote(QStringLiteral("note.m4a")));
        ASSERT_FALSE(toaster.shown.isEmpty());
        const ToastRequest &t = toaster.shown.last();
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.position, ToastRequest::Position::Bottom);
        EXPECT_EQ(t.argb, c.argb);
        EXPECT_EQ(t.durationMs, c.ms);
    }
}
// A teacher's class notes were built a card each at every load, filter and sort: two thousand
// held the window's thread for about a second and a half each time. A batch comes at once and the
// rest as the list is scrolled, in the list's order; a refresh with the keyboard on a note far
// down builds that note's batch (and those in sight), and the keyboard is back on its Edit Note.
TEST_F(NotePagesTest, ALongListOfClassNotesComesABatchAtATime) {
    const int count = 2000;
    host.resize(800, 600);
    backend.reply("getLearnerNotesV3", ok(note_pages_test_detail::manyNotes(count)));
    testutil::TurnWatch turn;
    turn.start();
    ClassNotesPage *page = push<ClassNotesPage>([] { return new ClassNotesPage(2001, std::nullopt, QStringLiteral("My Class Notes")); });
    const auto cards = [&] { return page->findChildren<QWidget *>(QStringLiteral("classNoteCard")); };
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !cards().isEmpty(); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents(); // the old cards go from the event loop
    turn.stop();
    // The bound, on the thread's own time (Debug), catches a build of the whole list (about 1.4 s
    // here); the count of cards built tells it exactly.
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(800)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    EXPECT_EQ(cards().size(), BatchedCards::kBatch);
    const auto titleOf = note_pages_test_detail::noteTitle;
    const auto edit = [&](int note) { return note_pages_test_detail::editButtonOf(page, note); };
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; }));
    ASSERT_EQ(cards().size(), count);
    // Newest due date first.
    EXPECT_EQ(titleOf(cards().first()), "Note 2000");
    EXPECT_EQ(titleOf(cards().last()), "Note 1");

    const int far = 100; // the 1,901st card
    ASSERT_TRUE(testutil::giveKeyboard(edit(far)));
    const QPointer<QWidget> old(edit(far));
    const int loads = backend.count("getLearnerNotesV3");
    turn.start();
    page->findChild<QPushButton *>(QStringLiteral("refreshButton"))->click();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return backend.count("getLearnerNotesV3") > loads && !page->isLoading() && edit(far) && edit(far) != old.data() && edit(far)->hasFocus(); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents(); // the old cards go from the event loop
    turn.stop();
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(800)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    EXPECT_LE(cards().size(), 3 * BatchedCards::kBatch) << "only the keyboard's batch and those in sight are built";
}

// A learner's notes were built a card each at every load, filter and sort: two thousand held the
// window's thread for seconds. A batch comes at once and the rest as the list is scrolled; a
// refresh with the keyboard on a note far down builds that note's batch, and its Edit Note has the
// keyboard back.
TEST_F(NotePagesTest, ALongListOfALearnersNotesComesABatchAtATime) {
    const int count = 2000;
    host.resize(800, 600);
    backend.reply("getLearnerNotesV3", ok(note_pages_test_detail::manyNotes(count)));
    testutil::TurnWatch turn;
    turn.start();
    LearnerNotesPage *page = push<LearnerNotesPage>([] { return new LearnerNotesPage(QStringLiteral("7")); });
    const auto cards = [&] { return page->findChildren<QWidget *>(QStringLiteral("learnerNoteCard")); };
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownNotes().size() == count && !cards().isEmpty(); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents(); // the old cards go from the event loop
    turn.stop();
    // The count tells it exactly; the bound (Debug, on a loaded machine) catches the whole list
    // built at once.
    EXPECT_EQ(cards().size(), BatchedCards::kBatch);
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1500)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    ASSERT_TRUE(page->canEdit());
    const auto titleOf = note_pages_test_detail::noteTitle;
    const auto edit = [&](int note) { return note_pages_test_detail::editButtonOf(page, note); };
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; }));
    ASSERT_EQ(cards().size(), count);
    EXPECT_EQ(titleOf(cards().first()), "Note 2000"); // newest due date first
    EXPECT_EQ(titleOf(cards().last()), "Note 1");

    const int far = 100; // the 1,901st card
    ASSERT_TRUE(testutil::giveKeyboard(edit(far)));
    const QPointer<QWidget> old(edit(far));
    const int loads = backend.count("getLearnerNotesV3");
    turn.start();
    page->findChild<QPushButton *>(QStringLiteral("refreshButton"))->click();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return backend.count("getLearnerNotesV3") > loads && edit(far) && edit(far) != old.data() && edit(far)->hasFocus(); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents(); // the old cards go from the event loop
    turn.stop();
    EXPECT_LE(cards().size(), 3 * BatchedCards::kBatch) << "only the keyboard's batch and those in sight are built";
    // The count tells a list built again; the emptying of the 2,000 old cards goes in this turn too
    // (2.2 s once on a loaded machine), so the bound is loose.
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(4000)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
}


// The editor opens on the due day the lists show: a due time the reply gives in UTC or with an
// offset is a moment, and late in the evening at UTC+2 it is already the next day here.
TEST_F(NotePagesTest, EditorShowsTheDueDayHere) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const std::pair<const char *, const char *> cases[] = {
        {"2026-01-05", "2026-01-05"},
        {"2026-01-05 23:30:00", "2026-01-05"},
        {"2026-01-05T21:59:59Z", "2026-01-05"},
        {"2026-01-05T22:30:00Z", "2026-01-06"},
        {"2026-01-05T23:30:00+02:00", "2026-01-05"},
        {"2026-01-05T23:30:00-01:00", "2026-01-06"},
    };
    for (const auto &[due, shown] : cases) {
        const LearnerNotesModel note = LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", due}});
        EditLearnerNotesPage *page = push<EditLearnerNotesPage>([note] { return new EditLearnerNotesPage(note); });
        ASSERT_TRUE(page) << due;
        EXPECT_EQ(page->findChild<KTextField *>("dueDateField")->text(), shown) << due;
    }
}
