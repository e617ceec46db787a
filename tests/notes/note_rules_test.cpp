// The note pages' shared rules and the learner notes controller.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QRegularExpression>

#include <QTextCursor>
#include <QTextDocument>

#include "controllers/notes/learner_notes_controller.h"
#include "notes_world.h"
#include "recording_offline_queue.h"
#include "utils/news/news_rich_text.h"
#include "utils/notes/note_rules.h"

TEST(NoteRules, StoredRichTextReadsBackExactly) {
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Read \"chapter\" 3 & 4 "));
    c.insertText(QStringLiteral("carefully"), bold);
    c.insertBlock();
    QTextCharFormat italic;
    italic.setFontItalic(true);
    c.insertText(QStringLiteral("C:\\work\\new it's <done> &quot;"), italic);
    const Json written = NewsRichText::documentToOperations(doc);
    const QString stored = NewsRichText::encodeStored(written);
    EXPECT_TRUE(stored.contains(QStringLiteral("\\\\n"))); // line breaks travel with a doubled backslash
    const auto back = NewsRichText::createRichTextControllerFromJsonString(stored);
    EXPECT_EQ(dumpJsonText(NewsRichText::documentToOperations(*back)), dumpJsonText(written));
    EXPECT_EQ(back->toPlainText(), doc.toPlainText());
}

TEST(NoteRules, FilterAndSort) {
    auto note = [](const char *cat, const char *due) {
        LearnerNotesModel n;
        n.category = QString::fromUtf8(cat);
        n.title = QString::fromUtf8(cat) + QString::fromUtf8(due);
        n.dueDate = QDateTime::fromString(QString::fromUtf8(due), Qt::ISODate);
        return n;
    };
    const QList<LearnerNotesModel> notes{note("general", "2026-03-01"), note("GENERAL", "2026-01-01"), note("", "2026-02-01"),
                                         note("Homework", "2026-04-01"), note("Exam", "2025-12-01")};
    struct Case {
        const char *category;
        bool newest, uncategorised;
        QStringList titles;
    };
    const Case cases[] = {
        {"All", true, true, {"Homework2026-04-01", "general2026-03-01", "2026-02-01", "GENERAL2026-01-01", "Exam2025-12-01"}},
        {"General", true, true, {"general2026-03-01", "2026-02-01", "GENERAL2026-01-01"}},
        {"General", false, false, {"GENERAL2026-01-01", "general2026-03-01"}},
        {"homework", true, false, {"Homework2026-04-01"}},
        {"Class Test", true, true, {}},
    };
    for (const Case &c : cases) {
        QStringList titles;
        for (const auto &n : NoteRules::filterAndSort(notes, QString::fromUtf8(c.category), c.newest, c.uncategorised))
            titles << n.title;
        EXPECT_EQ(titles, c.titles) << c.category;
    }
}

TEST(NoteRules, NamesIdsAndDescriptions) {
    EXPECT_EQ(NoteRules::cutName(QStringLiteral("worksheet-week3.pdf"), 10, 10), "worksheet-...");
    EXPECT_EQ(NoteRules::cutName(QString(30, 'a'), 30, 27), QString(30, 'a'));
    EXPECT_EQ(NoteRules::cutName(QString(31, 'a'), 30, 27), QString(27, 'a') + "...");
    // A name cut where an emoji or an accented letter (its accent written apart) stands keeps it whole.
    EXPECT_EQ(NoteRules::cutName(QStringLiteral("Mapula\U0001F4DA.pdf"), 10, 7), "Mapula...");
    EXPECT_EQ(NoteRules::cutName(QStringLiteral("Ren\u0065\u0301e_week3.pdf"), 12, 4), "Ren...");
    LearnersModal a, b;
    a.id = QStringLiteral("12");
    b.id = QStringLiteral("34");
    EXPECT_EQ(NoteRules::learnerIds({a, b}), ",12,,34,");
    EXPECT_EQ(NoteRules::unescapeDescription(QStringLiteral("one\\\\ntwo \\\\x")), "one\ntwo x");
    EXPECT_EQ(NoteRules::nonBlank(QStringList{"a.png", "  ", ""}), QStringList{"a.png"});
}

class LearnerNotesControllerTest : public NotesWorld {};

TEST_F(LearnerNotesControllerTest, LoadsAndSavesAPersonalisedNote) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", 17}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", "2026-05-01"}}})));
    LearnerNotesController c;
    await(c.fetchNotes(QStringLiteral("7")));
    ASSERT_EQ(c.notes.get().size(), 1);
    EXPECT_EQ(c.notes.get()[0].id, "17");
    EXPECT_EQ(backend.last("getLearnerNotesV3")->field("LID"), "7");

    backend.reply("updateLearnerNotesV3", ok(true));
    EXPECT_TRUE(await(c.addNote(QStringLiteral("17"), QStringLiteral("Well done"))));
    EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("notes"), "Well done");
    EXPECT_EQ(backend.last("updateLearnerNotesV3")->field("ID"), "17");
    EXPECT_EQ(backend.count("getLearnerNotesV3"), 2);

    backend.reply("updateLearnerNotesV3", refused("Locked"));
    EXPECT_FALSE(await(c.addNote(QStringLiteral("17"), QStringLiteral("Again"))));
    EXPECT_TRUE(toastTexts().contains("Error: Locked"));
    EXPECT_FALSE(await(c.addNote(QStringLiteral("99"), QStringLiteral("No such note"))));
    EXPECT_EQ(backend.count("updateLearnerNotesV3"), 2); // an unknown note sends nothing
}

// A personalised note that went out and got no reply may be stored: it is not called failed, which
// would invite adding it a second time.
TEST_F(LearnerNotesControllerTest, APersonalisedNoteWithoutAReplyIsNotCalledFailed) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", 17}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", "2026-05-01"}}})));
    LearnerNotesController c;
    await(c.fetchNotes(QStringLiteral("7")));
    ASSERT_EQ(c.notes.get().size(), 1);
    backend.replyRaw("updateLearnerNotesV3", 504, "<html>Gateway Timeout</html>", "text/html");
    EXPECT_FALSE(await(c.addNote(QStringLiteral("17"), QStringLiteral("Well done"))));
    EXPECT_TRUE(toastTexts().contains("Error: No reply came in time: the personalized note may have been saved. Please check the "
                                      "note before adding it again."))
        << toastTexts().join(" | ").toStdString();
    EXPECT_FALSE(toastTexts().join(" | ").contains("Failed"));
    EXPECT_EQ(backend.count("getLearnerNotesV3"), 2); // read again: it shows what is stored
}

// What a personalised note's outcome says and whether the notes are read again: one kept offline
// is not with the school yet, so it is said as saved offline (the dialog may close) and nothing new
// is read; a refusal and a missing reply keep their own texts and read what is stored.
TEST_F(LearnerNotesControllerTest, APersonalisedNoteSaysEachOutcome) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", 17}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", "2026-05-01"}}})));
    struct Case {
        const char *name;
        std::function<void(StandInBackend &)> arrange;
        bool offline;
        bool saved;
        QStringList toasts;
        int reads;
    };
    const std::vector<Case> cases{
        {"confirmed", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", true}, {"data", true}}); }, false, true,
         {}, 1},
        {"kept offline", [](StandInBackend &) {}, true, true,
         {"Saved offline: The personalized note will be added once you are back online."}, 0},
        // Said once: the school's reason by the gateway, one it has not shown by the controller.
        {"refused", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}, {"desc", "Locked"}}); }, false,
         false, {"Error: Locked"}, 1},
        {"refused in other words", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}, {"message", "Locked"}}); },
         false, false, {"Error: Failed to add note: Locked"}, 1},
        {"refused without a reason", [](StandInBackend &b) { b.reply("updateLearnerNotesV3", Json{{"success", false}}); }, false, false,
         {"Error: Failed to add note. Please try again."}, 1},
        {"no reply", [](StandInBackend &b) { b.replyRaw("updateLearnerNotesV3", 504, "<html>Gateway Timeout</html>", "text/html"); },
         false, false,
         {"Error: No reply came in time: the personalized note may have been saved. Please check the note before adding it again."}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOfflineQueue queue;
        LearnerNotesController notes;
        await(notes.fetchNotes(QStringLiteral("7")));
        ASSERT_EQ(notes.notes.get().size(), 1);
        toaster.shown.clear();
        c.arrange(backend);
        const int reads = backend.count("getLearnerNotesV3");
        setOnline(!c.offline);
        EXPECT_EQ(await(notes.addNote(QStringLiteral("17"), QStringLiteral("Well done"))), c.saved);
        setOnline(true);
        EXPECT_EQ(queue.endpoints, c.offline ? QStringList{"updateLearnerNotesV3"} : QStringList{});
        EXPECT_EQ(toastTexts().filter(QRegularExpression("^(Error|Saved offline|Success)")), c.toasts);
        EXPECT_EQ(backend.count("getLearnerNotesV3") - reads, c.reads);
    }
}

// A note that came without an id matches no note: nothing is sent for it, and the user is told.
TEST_F(LearnerNotesControllerTest, ANoteWithoutAnIdGetsNoPersonalisedNote) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"title", "No id"}, {"LID", "7"}, {"dueDate", "2026-05-01"}},
                                                      Json{{"id", "17"}, {"title", "Essay"}, {"LID", "7"}, {"dueDate", "2026-05-01"}},
                                                      Json{{"id", "17"}, {"title", "Copy"}, {"LID", "8"}, {"dueDate", "2026-05-01"}}})));
    backend.reply("updateLearnerNotesV3", ok(true));
    LearnerNotesController c;
    await(c.fetchNotes(QStringLiteral("7")));
    ASSERT_EQ(c.notes.get().size(), 3);
    ASSERT_TRUE(c.notes.get()[0].id.isEmpty());
    EXPECT_FALSE(await(c.addNote(QString(), QStringLiteral("Well done"))));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to add note. Please try again."));
    EXPECT_EQ(backend.count("updateLearnerNotesV3"), 0);
    // The first note with the id is the one meant.
    EXPECT_TRUE(await(c.addNote(QStringLiteral("17"), QStringLiteral("Well done"))));
    EXPECT_EQ(backend.last("getLearnerNotesV3")->field("LID"), "7");
}

// Two loads overlap and the first is answered last: the newer list stays, and the page stops
// showing its spinner only once that newer load has answered.
TEST_F(LearnerNotesControllerTest, AnEarlierLoadAnsweredLateDoesNotReplaceTheNewerList) {
    StandInReply older = StandInReply::json(ok(Json::array({Json{{"id", "17"}, {"LID", "7"}, {"dueDate", "2026-05-01"}}})));
    older.delayMs = 400;
    StandInReply newer = StandInReply::json(
        ok(Json::array({Json{{"id", "17"}, {"LID", "7"}, {"notes", "Well done"}, {"dueDate", "2026-05-01"}}})));
    newer.delayMs = 150;
    backend.replySequence("getLearnerNotesV3", {older, newer});
    LearnerNotesController c;
    auto first = c.fetchNotes(QStringLiteral("7"));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getLearnerNotesV3") == 1; }));
    auto second = c.fetchNotes(QStringLiteral("7"));
    await(std::move(second));
    EXPECT_FALSE(c.isLoading.get());
    await(std::move(first));
    ASSERT_EQ(c.notes.get().size(), 1);
    EXPECT_EQ(c.notes.get()[0].notes, "Well done");
    EXPECT_FALSE(c.isLoading.get());
}
