// The assessment controller: the AI suggestion merge, the optimistic accept and its roll-back,
// the AI marking run (progress maths, the 4 s reads on the test clock and when they stop, sign-out),
// creation and its refusal, and parents' results kept apart from the school-wide list.
#include "answers_util.h"
#include "assessments_test_world.h"

#include <QTest>

#include "core/clock.h"
#include "recording_offline_queue.h"

namespace assessment_controller_test_detail {
AssessmentSection section(const Json &j) { return AssessmentSection::fromJson(j); }
} // namespace assessment_controller_test_detail

using namespace assessment_controller_test_detail;

TEST_F(AssessmentsTest, SuggestionsMergeWithoutTouchingMarks) {
    const QList<AssessmentSection> suggested{
        section(Json{{"ID", 1}, {"AISuggestedMark", 4}, {"AIReasoning", nullptr}, {"QuestionText", "Q1?"}}),
        section(Json{{"ID", 9}, {"AISuggestedMark", 2}}), section(Json{{"AISuggestedMark", 1}})};
    // An empty script takes every suggestion as it is.
    EXPECT_EQ(AssessmentController::mergeSectionsWithAISuggestions({}, suggested), suggested);

    const QList<AssessmentSection> current{
        section(Json{{"ID", 1}, {"MarksAwarded", 3}, {"ModelAnswer", "x = 2"}, {"AIReasoning", "old"}, {"QuestionText", "Q"}}),
        section(Json{{"ID", 2}, {"MarksAwarded", 5}})};
    const auto merged = AssessmentController::mergeSectionsWithAISuggestions(current, suggested);
    ASSERT_EQ(merged.size(), 2); // the suggestion for section 9 is dropped
    EXPECT_EQ(merged[0].marksAwarded, 3.0);
    EXPECT_EQ(merged[0].aiSuggestedMark, 4.0);
    EXPECT_EQ(merged[0].modelAnswer, "x = 2"); // none in the suggestion keeps it
    EXPECT_TRUE(merged[0].aiReasoning.isNull()); // none in the suggestion clears it
    EXPECT_EQ(merged[0].questionText, "Q1?");
    EXPECT_EQ(merged[1], current[1]);
}

TEST_F(AssessmentsTest, AcceptIsOptimisticAndRollsBackWhenRefused) {
    AssessmentController &c = controller();
    AssessmentLearner script = AssessmentLearner::fromJson(
        Json{{"ID", 5}, {"LearnerID", 77},
             {"Sections", Json::array({Json{{"ID", 1}, {"MarksAwarded", 2}, {"AISuggestedMark", 4}, {"TotalMarks", 5}},
                                       Json{{"ID", 2}, {"MarksAwarded", 1}},
                                       Json{{"ID", 3}, {"MarksAwarded", 1}, {"AISuggestedMark", 12}, {"TotalMarks", 10}}})}});
    c.currentLearnerScript.set(script);

    backend.reply("acceptAISuggestion", Json{{"success", true}});
    backend.delay("acceptAISuggestion", 300);
    auto task = c.acceptAISuggestion(1);
    // Shown at once, before the backend answers.
    EXPECT_EQ((*c.currentLearnerScript.get()->sections)[0].marksAwarded, 4.0);
    EXPECT_TRUE(c.acceptedSections.get().value(1));
    EXPECT_TRUE(await(std::move(task)));
    EXPECT_EQ(sent("acceptAISuggestion", "AssessmentLearnerID"), "5");

    // Without a suggested mark the marks stay; a refusal undoes the flag and the map entry.
    backend.reply("acceptAISuggestion", refusal("Not allowed"));
    EXPECT_FALSE(await(c.acceptAISuggestion(2)));
    const AssessmentSection &second = (*c.currentLearnerScript.get()->sections)[1];
    EXPECT_EQ(second.marksAwarded, 1.0);
    EXPECT_FALSE(second.acceptedAISuggestion);
    EXPECT_FALSE(c.acceptedSections.get().value(2, true));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to accept AI suggestion"));

    EXPECT_FALSE(await(c.acceptAISuggestion(42)));
    EXPECT_TRUE(toastTexts().contains("Error: No AI suggestion selected"));

    // A suggestion above the section's marks is not taken: it would be saved as typed by no one.
    const int accepts = backend.count("acceptAISuggestion");
    EXPECT_FALSE(await(c.acceptAISuggestion(3)));
    EXPECT_EQ((*c.currentLearnerScript.get()->sections)[2].marksAwarded, 1.0);
    EXPECT_EQ(backend.count("acceptAISuggestion"), accepts);
    EXPECT_TRUE(toastTexts().contains("Error: The AI suggestion is outside this section's marks"));
}

// Offline, an accept was kept to be sent later and said as done: the card read "Accepted" with
// the AI's mark as the school's, and the accept went out later over whatever was saved meanwhile.
// It now goes out or fails, and nothing is kept for later.
TEST_F(AssessmentsTest, AnOfflineAcceptIsNotKeptForLaterNorSaidAsDone) {
    AssessmentController &c = controller();
    c.currentLearnerScript.set(AssessmentLearner::fromJson(
        Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", Json::array({Json{{"ID", 1}, {"MarksAwarded", 2}, {"AISuggestedMark", 4}, {"TotalMarks", 5}}})}}));
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.reply("acceptAISuggestion", refusal("No connection"));
    EXPECT_FALSE(await(c.acceptAISuggestion(1)));
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    const AssessmentSection &s = (*c.currentLearnerScript.get()->sections)[0];
    EXPECT_EQ(s.marksAwarded, 2.0);
    EXPECT_FALSE(s.acceptedAISuggestion);
    EXPECT_FALSE(c.acceptedSections.get().value(1, true));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to accept AI suggestion")) << toastTexts().join(" | ").toStdString();
    setOnline(true);
}

// Marks, a marked script or an accept answered after the teacher signed out (or moved to another
// school), the marking page closed meanwhile: 'Marks saved: 40/50 (80%)', 'Annotated PDF saved
// successfully' or 'Failed to accept AI suggestion' were told to the next user. No one is told now,
// and the learners are not read again for them.
TEST_F(AssessmentsTest, AMarkingWriteAnsweredAfterTheSessionOrSchoolChangedIsToldToNoOne) {
    AssessmentController &c = controller();
    Assessment paper;
    paper.id = 31;
    c.currentAssessment.set(paper);
    const Json held{{"ID", 5}, {"LearnerID", 77}, {"Sections", Json::array({Json{{"ID", 1}, {"MarksAwarded", 2}, {"AISuggestedMark", 4}, {"TotalMarks", 5}}})}};
    backend.reply("saveMarks", ok(Json{{"total_score", 40}, {"max_marks", 50}, {"percentage", 80}}));
    backend.reply("saveMarksWithCorrection", Json{{"success", true}, {"code", 200}});
    backend.reply("uploadAnnotatedScript", ok(Json{{"MarkedScriptPath", "marked_scripts/31/7.pdf"}}));
    backend.reply("acceptAISuggestion", Json{{"success", false}});
    backend.reply("getLearnersForMarking", ok(Json::array()));
    const struct {
        const char *action;
        std::function<QCoro::Task<bool>()> write;
    } writes[] = {
        {"saveMarks", [&c] { return c.saveMarks(5, QStringLiteral("Good"), {}); }},
        {"saveMarksWithCorrection", [&c] { return c.saveMarksWithCorrection({{1, QStringLiteral("x = 4")}}); }},
        {"uploadAnnotatedScript", [&c] { return c.saveAnnotatedPDF(5, QStringLiteral("teacher"), QByteArray("%PDF-1.4")); }},
        {"acceptAISuggestion", [&c] { return c.acceptAISuggestion(1); }},
    };
    for (const auto &w : writes) {
        for (const bool otherSchool : {false, true}) {
            SCOPED_TRACE(std::string(w.action) + (otherSchool ? ", another school" : ", another session"));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            c.currentLearnerScript.set(AssessmentLearner::fromJson(held));
            backend.hold(w.action); // answered only after the change
            const int sent = backend.count(w.action);
            auto task = w.write();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(w.action) == sent + 1; }));
            toaster.shown.clear();
            const int reads = backend.count("getLearnersForMarking");
            if (otherSchool)
                signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            else
                signIn(QStringLiteral("another-session"), QStringLiteral("501"));
            backend.release(w.action);
            await(std::move(task));
            ASSERT_TRUE(testutil::settle());
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join(" | ").toStdString();
            EXPECT_EQ(backend.count("getLearnersForMarking"), reads);
            EXPECT_FALSE(c.isSaving.get());
        }
    }
}

// An accept refused after the teacher typed another mark for the section: the roll-back put the
// mark from before the accept back over the one typed meanwhile. Only the accepted mark is undone.
TEST_F(AssessmentsTest, ARefusedAcceptLeavesAMarkTypedMeanwhile) {
    AssessmentController &c = controller();
    c.currentLearnerScript.set(AssessmentLearner::fromJson(
        Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", Json::array({Json{{"ID", 1}, {"MarksAwarded", 2}, {"AISuggestedMark", 4}, {"TotalMarks", 5}}})}}));
    backend.reply("acceptAISuggestion", refusal("Not allowed"));
    backend.delay("acceptAISuggestion", 300);
    const struct {
        std::optional<double> typed; // what the teacher typed while the accept was out
        double after;
    } cases[] = {{std::nullopt, 2.0}, {3.5, 3.5}};
    for (const auto &k : cases) {
        auto task = c.acceptAISuggestion(1);
        ASSERT_EQ((*c.currentLearnerScript.get()->sections)[0].marksAwarded, 4.0);
        if (k.typed)
            c.currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) { (*s->sections)[0].marksAwarded = *k.typed; });
        EXPECT_FALSE(await(std::move(task)));
        const AssessmentSection &s = (*c.currentLearnerScript.get()->sections)[0];
        EXPECT_EQ(s.marksAwarded, k.after);
        EXPECT_FALSE(s.acceptedAISuggestion);
        EXPECT_FALSE(c.acceptedSections.get().value(1, true));
        c.currentLearnerScript.mutate([](std::optional<AssessmentLearner> &s) { (*s->sections)[0].marksAwarded = 2.0; });
    }
}

// A marking write that went out and got no reply in time may have been done: it is not told as
// failed (an accepted mark is not put back), it is sent once, and the learners are read again.
TEST_F(AssessmentsTest, MarkingWritesWithoutAReplyAreNotToldAsFailed) {
    AssessmentController &c = controller();
    Assessment assessment;
    assessment.id = 12;
    c.currentAssessment.set(assessment);
    backend.reply("getLearnersForMarking", ok(Json::array({Json{{"ID", 5}, {"LearnerID", 77}, {"Status", "marked"}}})));
    const Json sections = Json::array({Json{{"ID", 1}, {"MarksAwarded", 2}, {"AISuggestedMark", 4}, {"TotalMarks", 5}}});
    c.currentLearnerScript.set(AssessmentLearner::fromJson(Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", sections}}));
    const QList<AssessmentSection> marks = *c.currentLearnerScript.get()->sections;
    struct Case {
        const char *action;
        std::function<QCoro::Task<bool>()> write;
        const char *told;
    } cases[] = {
        {"saveMarks", [&] { return c.saveMarks(5, QString(), marks); },
         "Error: No reply came in time: the marks may have been saved. Please check the learner's marks before saving them again."},
        {"saveMarksWithCorrection", [&] { return c.saveMarksWithCorrection({{1, QStringLiteral("x = 4")}}); },
         "Error: No reply came in time: the marks may have been saved. Please check the learner's marks before saving them again."},
        {"uploadAnnotatedScript", [&] { return c.saveAnnotatedPDF(5, QStringLiteral("teacher"), QByteArray("%PDF-1.4")); },
         "Error: No reply came in time: the marked script may have been uploaded. Please check the learner's script before saving it "
         "again."},
        {"acceptAISuggestion", [&] { return c.acceptAISuggestion(1); },
         "Error: No reply came in time: the AI suggestion may have been accepted. Please check the section's mark before saving."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        toaster.shown.clear();
        backend.reply(k.action, Json{{"success", true}, {"data", Json::object()}}, 504);
        const int reads = backend.count("getLearnersForMarking");
        EXPECT_FALSE(await(k.write()));
        EXPECT_EQ(backend.count(k.action), 1);
        EXPECT_TRUE(toastTexts().contains(QString::fromUtf8(k.told))) << toastTexts().join('|').toStdString();
        EXPECT_FALSE(toastTexts().join('|').contains("Failed")) << toastTexts().join('|').toStdString();
        EXPECT_EQ(backend.count("getLearnersForMarking"), reads + 1);
        EXPECT_FALSE(c.isSaving.get());
    }
    // The accepted mark stays shown: the school may hold it.
    EXPECT_EQ((*c.currentLearnerScript.get()->sections)[0].marksAwarded, 4.0);
    EXPECT_TRUE(c.acceptedSections.get().value(1));
}

// Marks saved (or a marked script uploaded) change the paper's summary as well as the learner's
// card: the learner list's figures (marked, to mark, the class average) are read again with the
// learners, so going back to the list shows the new count rather than the one before the save.
TEST_F(AssessmentsTest, SavedMarksReadTheSummaryAgainWithTheLearners) {
    AssessmentController &c = controller();
    Assessment assessment;
    assessment.id = 12;
    c.currentAssessment.set(assessment);
    backend.reply("getLearnersForMarking", ok(Json::array({Json{{"ID", 5}, {"LearnerID", 77}, {"Status", "marked"}}})));
    backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", 3}, {"Uploaded", 2}, {"Marked", 0}}));
    await(c.fetchMarkingProgress(12));
    ASSERT_TRUE(c.markingProgress.get());
    ASSERT_EQ(c.markingProgress.get()->marked, 0);
    const Json sections = Json::array({Json{{"ID", 1}, {"MarksAwarded", 4}, {"TotalMarks", 5}}});
    c.currentLearnerScript.set(AssessmentLearner::fromJson(Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", sections}}));
    const QList<AssessmentSection> marks = *c.currentLearnerScript.get()->sections;
    struct Case {
        const char *action;
        std::function<QCoro::Task<bool>()> write;
        Json reply;
    } cases[] = {
        {"saveMarks", [&] { return c.saveMarks(5, QString(), marks); }, ok(Json{{"total_score", 4}, {"max_marks", 5}, {"percentage", 80}})},
        {"uploadAnnotatedScript", [&] { return c.saveAnnotatedPDF(5, QStringLiteral("teacher"), QByteArray("%PDF-1.4")); },
         ok(Json{{"MarkedScriptPath", "marked_scripts/12/77.pdf"}})},
    };
    int marked = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        ++marked;
        backend.reply(k.action, k.reply);
        backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", 3}, {"Uploaded", 2 - marked}, {"Marked", marked}, {"AveragePercentage", 80}}));
        const int reads = backend.count("getMarkingProgress");
        EXPECT_TRUE(await(k.write()));
        EXPECT_EQ(backend.count("getMarkingProgress"), reads + 1);
        ASSERT_TRUE(c.markingProgress.get());
        EXPECT_EQ(c.markingProgress.get()->marked, marked);
        EXPECT_EQ(c.markingProgress.get()->uploaded, 2 - marked);
    }
}

// A bulk AI run asked for without a reply in time may have been queued: its progress is read, and
// it is followed when the progress shows a run, or let go when it shows none; never asked twice.
TEST_F(AssessmentsTest, ABulkRunWithoutAReplyIsFollowedOnlyWhenItsProgressShowsOne) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    AssessmentController &c = controller();
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued", 3}}), 504);
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 2}, {"in_progress", 1}, {"done", 0}, {"failed", 0}}));
    await(c.requestBulkAIMarking(12));
    EXPECT_EQ(backend.count("requestAIMarkingBulk"), 1);
    EXPECT_TRUE(toastTexts().contains("Error: No reply came in time: AI marking may have been queued. Please check its progress "
                                      "before queuing it again."))
        << toastTexts().join('|').toStdString();
    EXPECT_FALSE(toastTexts().join('|').contains("Failed to queue"));
    EXPECT_TRUE(c.isBulkRunning.get());
    EXPECT_TRUE(c.runTimerActive());

    // No run to be seen: nothing is followed or shown.
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 0}, {"in_progress", 0}, {"done", 0}, {"failed", 0}}));
    await(c.requestBulkAIMarking(13));
    EXPECT_FALSE(c.isBulkRunning.get());
    EXPECT_FALSE(c.runTimerActive());
    EXPECT_FALSE(c.aiRunProgress.get());
    EXPECT_EQ(backend.count("requestAIMarkingBulk"), 2);    Clock::reset();
}

TEST_F(AssessmentsTest, ALearnerLeftMeanwhileGetsNeitherTheSuggestionsNorTheSaveOfTheOneBefore) {
    AssessmentController &c = controller();
    Assessment assessment;
    assessment.id = 12;
    c.currentAssessment.set(assessment);
    c.learners.set({AssessmentLearner::fromJson(Json{{"ID", 5}, {"LearnerID", 77}}),
                    AssessmentLearner::fromJson(Json{{"ID", 6}, {"LearnerID", 78}})});
    c.currentLearnerScript.set(AssessmentLearner::fromJson(
        Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", Json::array({Json{{"ID", 1}, {"MarksAwarded", 2}}})}}));
    backend.reply("requestAIMarking", ok(Json{{"Sections", Json::array({Json{{"ID", 1}, {"AISuggestedMark", 4}}})}}));
    backend.delay("requestAIMarking", 400);
    backend.reply("getLearnerScript", ok(Json{{"ID", 6}, {"LearnerID", 78}, {"Sections", Json::array({Json{{"ID", 1}}})}}));
    auto suggestions = c.requestAISuggestions(5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestAIMarking") == 1; }));
    await(c.goToNextLearner());
    ASSERT_EQ(c.currentLearnerScript.get()->id, 6);
    await(std::move(suggestions));
    const AssessmentSection &next = (*c.currentLearnerScript.get()->sections)[0];
    EXPECT_FALSE(next.aiSuggestedMark);
    EXPECT_FALSE(c.isRequestingAI.get());

    // Learner 6's marks saved and answered after Previous loaded learner 5's script: 5's stays unmarked.
    backend.reply("saveMarks", ok(Json{{"total_score", 9}, {"max_marks", 10}, {"percentage", 90}}));
    backend.delay("saveMarks", 400);
    backend.reply("getLearnerScript", ok(Json{{"ID", 5}, {"LearnerID", 77}, {"Status", "uploaded"}}));
    backend.reply("getLearnersForMarking", ok(Json::array()));
    auto save = c.saveMarks(6, QString(), {});
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("saveMarks") == 1; }));
    await(c.goToPreviousLearner());
    ASSERT_EQ(c.currentLearnerScript.get()->id, 5);
    EXPECT_TRUE(await(std::move(save)));
    EXPECT_FALSE(c.currentLearnerScript.get()->totalScore);
    EXPECT_EQ(c.currentLearnerScript.get()->status, "uploaded");
}

// Suggestions the backend refused to make are a failure, said as one, not a script with none.
TEST_F(AssessmentsTest, RefusedSuggestionsAreAFailureNotNone) {
    AssessmentController &c = controller();
    c.currentLearnerScript.set(AssessmentLearner::fromJson(
        Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", Json::array({Json{{"ID", 1}, {"MarksAwarded", 2}}})}}));
    for (const Json &refused : {Json{{"success", false}}, refusal("The memo has not been read yet")}) {
        SCOPED_TRACE(dumpJsonText(refused).toStdString());
        toaster.shown.clear();
        backend.reply("requestAIMarking", refused);
        await(c.requestAISuggestions(5));
        EXPECT_TRUE(toastTexts().contains("Error: Failed to get AI suggestions")) << toastTexts().join('|').toStdString();
        EXPECT_FALSE((*c.currentLearnerScript.get()->sections)[0].aiSuggestedMark);
        EXPECT_FALSE(c.isRequestingAI.get());
    }
}

TEST_F(AssessmentsTest, AnOlderAssessmentsLearnersAndAnOlderScriptAnsweredLateAreNotShown) {
    AssessmentController &c = controller();
    // Assessment 11's learners and progress asked first, answered last; assessment 12 decides.
    StandInReply oldLearners = StandInReply::json(ok(Json::array({Json{{"ID", 1}, {"LearnerID", 70}}})));
    oldLearners.delayMs = 400;
    StandInReply oldProgress = StandInReply::json(ok(Json{{"TotalLearners", 30}}));
    oldProgress.delayMs = 400;
    backend.replySequence("getLearnersForMarking",
                          {oldLearners, StandInReply::json(ok(Json::array({Json{{"ID", 5}, {"LearnerID", 77}}, Json{{"ID", 6}, {"LearnerID", 78}}})))});
    backend.replySequence("getMarkingProgress", {oldProgress, StandInReply::json(ok(Json{{"TotalLearners", 2}}))});
    auto learners = c.fetchLearnersForMarking(11);
    auto progress = c.fetchMarkingProgress(11);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersForMarking") == 1 && backend.count("getMarkingProgress") == 1; }));
    await(c.fetchLearnersForMarking(12));
    await(c.fetchMarkingProgress(12));
    await(std::move(learners));
    await(std::move(progress));
    ASSERT_EQ(c.learners.get().size(), 2);
    EXPECT_EQ(c.learners.get()[0].learnerId, 77);
    ASSERT_TRUE(c.markingProgress.get());
    EXPECT_EQ(c.markingProgress.get()->totalLearners, 2);

    // Learner 77's script asked first, answered last; learner 78's decides, and the loading flag
    // is not cleared while the newer script is still out.
    StandInReply first = StandInReply::json(ok(Json{{"ID", 5}, {"LearnerID", 77}}));
    first.delayMs = 400;
    StandInReply second = StandInReply::json(ok(Json{{"ID", 6}, {"LearnerID", 78}}));
    second.delayMs = 800;
    backend.replySequence("getLearnerScript", {first, second});
    auto older = c.loadLearnerScript(12, 77);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerScript") == 1; }));
    auto newer = c.loadLearnerScript(12, 78);
    await(std::move(older));
    EXPECT_TRUE(c.isLoading.get());
    EXPECT_FALSE(c.currentLearnerScript.get());
    await(std::move(newer));
    ASSERT_TRUE(c.currentLearnerScript.get());
    EXPECT_EQ(c.currentLearnerScript.get()->learnerId, 78);
    EXPECT_FALSE(c.isLoading.get());
}

TEST_F(AssessmentsTest, RunProgressMathsAndStopRule) {
    struct Case {
        Json progress;
        int total, notUploaded, uploaded, inProgress, marked;
        double percent;
        bool complete;
    } cases[] = {
        {Json{{"queued", 2}, {"in_progress", 1}, {"done", 5}, {"failed", 2}}, 10, 2, 6, 1, 5, 50.0, false},
        {Json{{"queued", "0"}, {"in_progress", 0}, {"done", 7}}, 7, 0, 7, 0, 7, 100.0, true},
        {Json::object(), 0, 0, 0, 0, 0, 0.0, true},
        {Json{{"queued", "x"}, {"in_progress", "2.5"}, {"done", "3"}}, 3, 0, 3, 0, 3, 100.0, true},
        {Json{{"queued", -4}, {"done", 2}}, -2, -4, 2, 0, 2, 0.0, false},
        {Json{{"Queued", 3}, {"done", 1}}, 1, 0, 1, 0, 1, 100.0, true}, // upper-case keys are not read
    };
    for (const Case &c : cases) {
        const MarkingProgress p = AssessmentController::aiProgressFromMap(c.progress);
        const std::string label = dumpJsonText(c.progress).toStdString();
        EXPECT_EQ(p.totalLearners, c.total) << label;
        EXPECT_EQ(p.notUploaded, c.notUploaded) << label;
        EXPECT_EQ(p.uploaded, c.uploaded) << label;
        EXPECT_EQ(p.inProgress, c.inProgress) << label;
        EXPECT_EQ(p.marked, c.marked) << label;
        EXPECT_EQ(p.percentageMarked, c.percent) << label;
        EXPECT_EQ(p.percentageUploaded, std::nullopt) << label;
        EXPECT_EQ(AssessmentController::isAIBulkComplete(c.progress), c.complete) << label;
    }
}

TEST_F(AssessmentsTest, RunIsReadEveryFourSecondsUntilTheBackendReportsItOver) {
    AssessmentController &c = controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 3}}));
    backend.replySequence("getAIMarkingProgress",
                          {StandInReply::json(ok(Json{{"queued", 3}, {"in_progress", 0}, {"done", 0}})),
                           StandInReply::json(ok(Json{{"queued", 1}, {"in_progress", 1}, {"done", 1}})),
                           StandInReply::json(ok(Json{{"queued", 0}, {"in_progress", 0}, {"done", 2}, {"failed", 1}}))});
    await(c.requestBulkAIMarking(12));
    EXPECT_TRUE(c.isBulkRunning.get());
    EXPECT_TRUE(c.runTimerActive());
    EXPECT_EQ(c.aiRunProgress.get()->notUploaded, 3);
    EXPECT_EQ(backend.requests("getAIMarkingProgress").size(), 1);

    Clock::advance(3999);
    EXPECT_EQ(backend.requests("getAIMarkingProgress").size(), 1);
    Clock::advance(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return (c.aiRunProgress.get()->marked) == (std::optional<int>(1)); }));
    EXPECT_EQ(sent("getAIMarkingProgress", "AssessmentID"), "12");

    Clock::advance(4000);
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(!c.isBulkRunning.get()); }));
    EXPECT_FALSE(c.runTimerActive());
    EXPECT_EQ(c.aiRunProgress.get()->failed, 1);
    Clock::advance(20000);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("getAIMarkingProgress").size(), 3);
    Clock::reset();
}

// The run's reads every 4 s: one at a time (a slow backend gets no pile of reads, and an older
// answer never lands after a newer one), and after failed reads the gap grows to 8, 16, 32 s and
// then a minute; the first answer brings the 4 s pace back.
TEST_F(AssessmentsTest, RunReadsNeverOverlapAndWaitLongerWhileTheyFail) {
    AssessmentController &c = controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 3}}));
    const Json going = ok(Json{{"queued", 3}, {"in_progress", 0}, {"done", 0}});
    backend.reply("getAIMarkingProgress", going);
    await(c.requestBulkAIMarking(12));
    ASSERT_TRUE(c.runTimerActive());
    ASSERT_EQ(backend.count("getAIMarkingProgress"), 1);
    const auto tick = [] {
        Clock::advance(AssessmentController::kRunPollMs);
        testutil::drainEvents();
    };

    // A read still out when the next ticks come: no second read joins it.
    backend.hold("getAIMarkingProgress"); // answered only after the ticks that come while it is out
    tick();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAIMarkingProgress") == 2; }));
    tick();
    tick();
    EXPECT_EQ(backend.count("getAIMarkingProgress"), 2);
    backend.release("getAIMarkingProgress");
    EXPECT_TRUE(testutil::waitForAnswers()); // answered

    // Failed reads: ticks let pass between reads after each failure in a row, then at most 14.
    backend.reply("getAIMarkingProgress", Json{{"error", "down"}}, 500);
    const int gaps[] = {0, 1, 3, 7, 14, 14};
    for (const int gap : gaps) {
        const int before = backend.count("getAIMarkingProgress");
        for (int i = 0; i < gap; ++i)
            tick();
        EXPECT_EQ(backend.count("getAIMarkingProgress"), before) << "gap " << gap;
        tick();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAIMarkingProgress") > before; })) << "gap " << gap;
        ASSERT_TRUE(testutil::settle());
    }
    // An answer again: the next read comes at the next tick.
    backend.reply("getAIMarkingProgress", going);
    const int failedReads = backend.count("getAIMarkingProgress");
    for (int i = 0; i <= 14; ++i)
        tick();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAIMarkingProgress") == failedReads + 1; }));
    ASSERT_TRUE(testutil::settle());
    tick();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAIMarkingProgress") == failedReads + 2; }));
    EXPECT_TRUE(c.isBulkRunning.get());
    c.forgetSchool();
    Clock::reset();
}

TEST_F(AssessmentsTest, ANewRunTakesNoFiguresFromTheLastAssessmentsRun) {
    // 31's run is followed (its overlay closed); 32's starts while a read of 31 is out, and that
    // read answers "over" after 32's began: 32's run, timer and figures are its own.
    AssessmentController &c = controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 3}}));
    backend.replyWith("getAIMarkingProgress", [](const StandInRequest &r) {
        if (r.field("AssessmentID") == "31") {
            StandInReply late = StandInReply::json(ok(Json{{"queued", 0}, {"in_progress", 0}, {"done", 6}, {"failed", 4}}));
            late.delayMs = 300;
            return late;
        }
        return StandInReply::json(ok(Json{{"queued", 5}, {"in_progress", 0}, {"done", 0}}));
    });
    auto first = c.requestBulkAIMarking(31);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAIMarkingProgress") == 1; }));
    await(c.requestBulkAIMarking(32));
    await(std::move(first));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(c.bulkRunAssessmentId(), 32);
    EXPECT_TRUE(c.isBulkRunning.get());
    EXPECT_TRUE(c.runTimerActive());
    ASSERT_TRUE(c.aiRunProgress.get());
    EXPECT_EQ(c.aiRunProgress.get()->notUploaded, 5);
    EXPECT_EQ(c.aiRunProgress.get()->failed, 0);
    Clock::reset();
}

TEST_F(AssessmentsTest, ARunAskedForEarlierAnsweredLateLeavesTheNewerRunFollowed) {
    // 31's run is asked for (its overlay closed while the request is out), then 32's; 31's reply
    // comes after 32's run began. Queued or refused, it neither takes the timer nor ends 32's run.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "queued");
        AssessmentController &c = controller();
        Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        backend.replyWith("requestAIMarkingBulk", [refused](const StandInRequest &r) {
            if (r.field("AssessmentID") == "31") {
                StandInReply late = StandInReply::json(refused ? refusal("No memo") : ok(Json{{"queued_count", 3}}));
                late.delayMs = 300;
                return late;
            }
            return StandInReply::json(ok(Json{{"queued_count", 5}}));
        });
        backend.reply("getAIMarkingProgress", ok(Json{{"queued", 5}, {"in_progress", 0}, {"done", 0}}));
        const int reads = backend.count("getAIMarkingProgress"), asks = backend.count("requestAIMarkingBulk");
        auto first = c.requestBulkAIMarking(31);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestAIMarkingBulk") == asks + 1; }));
        await(c.requestBulkAIMarking(32));
        await(std::move(first));
        EXPECT_EQ(c.bulkRunAssessmentId(), 32);
        EXPECT_TRUE(c.isBulkRunning.get());
        EXPECT_TRUE(c.runTimerActive());
        Clock::advance(4000);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAIMarkingProgress") == reads + 2; }));
        EXPECT_EQ(sent("getAIMarkingProgress", "AssessmentID"), "32"); // the timer reads 32's run, not 31's
        EXPECT_EQ(toastTexts().contains("Error: Failed to queue AI marking"), refused); // 31's refusal is still told
        c.forgetSchool();
        Clock::reset();
    }
}

TEST_F(AssessmentsTest, RefusedRunIsNotStartedAndRefusedProgressStopsIt) {
    AssessmentController &c = controller();
    backend.reply("requestAIMarkingBulk", refusal("No memo"));
    await(c.requestBulkAIMarking(12));
    EXPECT_FALSE(c.isBulkRunning.get());
    EXPECT_FALSE(c.runTimerActive());
    EXPECT_FALSE(backend.last("getAIMarkingProgress"));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to queue AI marking"));

    backend.reply("requestAIMarkingBulk", ok(0));
    backend.reply("getAIMarkingProgress", refusal("Run not found"));
    await(c.requestBulkAIMarking(12));
    EXPECT_FALSE(c.isBulkRunning.get());
    EXPECT_EQ(c.aiRunProgress.get()->totalLearners, 0);
}

TEST_F(AssessmentsTest, SignOutEndsTheRunAndItsLateRepliesAreDropped) {
    AssessmentController &c = controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 3}}));
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 3}, {"in_progress", 0}, {"done", 0}}));
    await(c.requestBulkAIMarking(12));
    ASSERT_TRUE(c.runTimerActive());

    // A read still in flight at sign-out: its reply is not shown, and no read follows.
    backend.hold("getAIMarkingProgress"); // answered only after the sign-out
    auto late = c.pollAIMarkingProgress(12);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAIMarkingProgress") == 2; }));
    users->clearLoginData();
    EXPECT_FALSE(c.runTimerActive());
    EXPECT_FALSE(c.isBulkRunning.get());
    EXPECT_FALSE(c.aiRunProgress.get());
    backend.release("getAIMarkingProgress");
    await(std::move(late));
    EXPECT_FALSE(c.aiRunProgress.get());
    Clock::advance(20000);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("getAIMarkingProgress"), 2);

    // A run asked for just before sign-out is not followed once its reply comes.
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.hold("requestAIMarkingBulk"); // answered only after the sign-out
    auto run = c.requestBulkAIMarking(13);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestAIMarkingBulk") == 2; }));
    users->clearLoginData();
    backend.release("requestAIMarkingBulk");
    await(std::move(run));
    EXPECT_FALSE(c.runTimerActive());
    EXPECT_FALSE(c.isBulkRunning.get());
    Clock::advance(20000);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("getAIMarkingProgress"), 2);
    Clock::reset();
}

TEST_F(AssessmentsTest, CreationSucceedsOnlyWithTheNewId) {
    AssessmentController &c = controller();
    NewAssessment a;
    a.title = QStringLiteral("T");
    a.klasId = QStringLiteral("411");
    a.subjectId = QStringLiteral("55");
    backend.reply("createAssessment", refusal("Duplicate title"));
    EXPECT_FALSE(await(c.createAssessment(a)));
    EXPECT_FALSE(toastTexts().contains("Success: Assessment created successfully"));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to create assessment"));
    EXPECT_FALSE(c.isLoading.get());

    backend.reply("createAssessment", ok(Json{{"message", "ok"}}));
    EXPECT_FALSE(await(c.createAssessment(a)));

    const int loadsBefore = backend.requests("getAssessments").size();
    backend.reply("createAssessment", ok(Json{{"assessment_id", 31}}));
    EXPECT_TRUE(await(c.createAssessment(a)));
    EXPECT_TRUE(toastTexts().contains("Success: Assessment created successfully"));
    EXPECT_EQ(backend.requests("getAssessments").size(), loadsBefore + 1);
}

// A creation answered after sign-out is told, but no list is loaded for no one signed in.
TEST_F(AssessmentsTest, ACreationAnsweredAfterSignOutLoadsNoList) {
    AssessmentController &c = controller();
    NewAssessment a;
    a.title = QStringLiteral("T");
    a.klasId = QStringLiteral("411");
    a.subjectId = QStringLiteral("55");
    backend.reply("createAssessment", ok(Json{{"assessment_id", 31}}));
    backend.delay("createAssessment", 300);
    auto creating = c.createAssessment(a);
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("createAssessment")); }));
    users->clearLoginData();
    const int loads = backend.count("getAssessments");
    EXPECT_TRUE(await(std::move(creating)));
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(toastTexts().contains("Success: Assessment created successfully"));
    EXPECT_EQ(backend.count("getAssessments"), loads);
    EXPECT_TRUE(c.assessments.get().isEmpty());
    EXPECT_FALSE(c.isLoading.get());
}

// A creation that went out and got no reply in time may have been made: the teacher is told to
// check before creating it again, not that it failed (which invites a second, duplicate press).
TEST_F(AssessmentsTest, ACreationWithoutAReplyMayHaveBeenMade) {
    AssessmentController &c = controller();
    NewAssessment a;
    a.title = QStringLiteral("T");
    a.klasId = QStringLiteral("411");
    a.subjectId = QStringLiteral("55");
    replyLimitUntilSent("createAssessment"); // the list read back is answered however slow the machine
    StandInReply slow = StandInReply::json(ok(Json{{"assessment_id", 31}}));
    slow.delayMs = 2000;
    backend.replySequence("createAssessment", {slow});
    backend.reply("getAssessments", ok(Json::array({Json{{"ID", 31}, {"Title", "T"}}})));
    const int loads = backend.count("getAssessments");
    EXPECT_FALSE(await(c.createAssessment(a)));
    EXPECT_EQ(backend.count("createAssessment"), 1);
    EXPECT_TRUE(toastTexts().contains("Error: No reply came in time: the assessment may have been created. Please check the "
                                      "assessment list before creating it again."))
        << toastTexts().join('|').toStdString();
    EXPECT_FALSE(toastTexts().contains("Error: Failed to create assessment"));
    // The list is read again, so the teacher sees whether it is there.
    EXPECT_EQ(backend.count("getAssessments"), loads + 1);
    EXPECT_EQ(c.assessments.get().size(), 1);
    EXPECT_FALSE(c.isLoading.get());
}

TEST_F(AssessmentsTest, OfflineCreationAndMarksFailAndAreNeverKeptForLater) {
    // Each needs the backend's reply: offline they fail for the user to retry, and no copy is left
    // to be replayed after that retry.
    AssessmentController &c = controller();
    RecordingOfflineQueue queue;
    setOnline(false);
    for (const char *action : {"createAssessment", "saveMarks", "saveMarksWithCorrection", "uploadAnnotatedScript",
                               "requestAIMarking", "requestAIMarkingBulk"})
        backend.dropConnection(action);
    NewAssessment a;
    a.title = QStringLiteral("T");
    a.klasId = QStringLiteral("411");
    a.subjectId = QStringLiteral("55");
    EXPECT_FALSE(await(c.createAssessment(a)));
    EXPECT_FALSE(await(c.saveMarks(6, QString(), {})));
    EXPECT_FALSE(await(AssessmentService::requestAISuggestions(6))); // the suggestions and the run's
    EXPECT_FALSE(await(AssessmentService::requestBulkAIMarking(8))); // count come in the reply too
    EXPECT_FALSE(await(AssessmentService::saveMarksWithCorrection(6, {{1, QStringLiteral("x = 4")}}, {})));
    EXPECT_FALSE(await(AssessmentService::uploadAnnotatedScript(6, QStringLiteral("teacher"), QByteArray("%PDF-1.4"))));
    // The creation went out and its connection closed unanswered: the teacher checks before trying again.
    EXPECT_TRUE(toastTexts().contains("Error: No reply came in time: the assessment may have been created. Please check the "
                                      "assessment list before creating it again."))
        << toastTexts().join(" | ").toStdString();
    // The marks went out too and were not answered: they may have been saved.
    EXPECT_TRUE(toastTexts().contains("Error: No reply came in time: the marks may have been saved. Please check the learner's marks "
                                      "before saving them again."))
        << toastTexts().join(" | ").toStdString();
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    setOnline(true);
}

TEST_F(AssessmentsTest, ParentsResultsAreKeptApartFromTheStaffList) {
    AssessmentController &c = controller(Json::array({Json{{"ID", 1}, {"Title", "School-wide"}}}));
    // The learner's reply arrives first, the staff reload after it: neither replaces the other.
    backend.reply("getLearnerAssessments", ok(Json::array({Json{{"ID", 7}, {"Title", "Mine"}, {"Percentage", "72.5"}}})));
    backend.delay("getAssessments", 300);
    auto staff = c.fetchAssessments();
    const QList<Assessment> mine = await(c.fetchLearnerAssessments(55));
    await(std::move(staff));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(c.learnerAssessments.get().value(55), mine);
    EXPECT_EQ(c.assessments.get().first().title, "School-wide");
    EXPECT_EQ(sent("getLearnerAssessments", "LearnerID"), "55");
    EXPECT_EQ(mine.first().learnerPercentage, 72.5);

    // A failed load leaves that learner with an empty list, not the school's.
    backend.reply("getLearnerAssessments", refusal("Not your child"));
    EXPECT_TRUE(await(c.fetchLearnerAssessments(56)).isEmpty());
    EXPECT_TRUE(c.learnerAssessments.get().value(56).isEmpty());
    EXPECT_TRUE(c.learnerAssessments.get().contains(56));
}

// A list with a record that cannot be read (its sections a text) is a failed read, said as one,
// not a school, child or class without assessments or learners.
TEST_F(AssessmentsTest, AListWithAnUnreadableRecordIsAFailedReadNotNone) {
    AssessmentController &c = controller();
    const Json unreadable = ok(Json::array({Json{{"ID", 1}, {"Title", "Term test"}}, Json{{"ID", 2}, {"Sections", "none"}}}));
    backend.reply("getAssessments", unreadable);
    await(c.fetchAssessments());
    EXPECT_TRUE(c.assessmentsFailed.get());
    backend.reply("getLearnerAssessments", unreadable);
    await(c.fetchLearnerAssessments(55));
    EXPECT_TRUE(c.learnerAssessmentsFailed(55));
    backend.reply("getLearnersForMarking", ok(Json::array({Json{{"ID", 1}}, Json{{"ID", 2}, {"Sections", "none"}}})));
    await(c.fetchLearnersForMarking(12));
    EXPECT_TRUE(c.learnersFailed.get());
    // Readable lists load as before.
    backend.reply("getAssessments", ok(Json::array({Json{{"ID", 1}, {"Title", "Term test"}}})));
    await(c.fetchAssessments());
    EXPECT_FALSE(c.assessmentsFailed.get());
    EXPECT_EQ(c.assessments.get().size(), 1);
}

// Two reads of the same child: the one asked first and answered last (a list or a refusal) does
// not replace the newer one's results.
TEST_F(AssessmentsTest, AnOlderReadOfAChildAnsweredLateChangesNothing) {
    AssessmentController &c = controller();
    const Json newer = ok(Json::array({Json{{"ID", 8}, {"Title", "Newer"}}}));
    for (const Json &older : {ok(Json::array({Json{{"ID", 7}, {"Title", "Older"}}})), refusal("Busy")}) {
        SCOPED_TRACE(older.dump());
        backend.clearRequests();
        StandInReply late = StandInReply::json(older);
        late.delayMs = 400;
        backend.replySequence("getLearnerAssessments", {late, StandInReply::json(newer)});
        auto first = c.fetchLearnerAssessments(55);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerAssessments") == 1; }));
        const QList<Assessment> second = await(c.fetchLearnerAssessments(55));
        ASSERT_EQ(second.size(), 1);
        EXPECT_TRUE(await(std::move(first)).isEmpty());
        ASSERT_EQ(c.learnerAssessments.get().value(55).size(), 1);
        EXPECT_EQ(c.learnerAssessments.get().value(55).first().title, "Newer");
        EXPECT_FALSE(c.learnerAssessmentsFailed(55));
    }
}

// The loading flag stands for every load out: the learners' read ending first does not clear it
// while the script (or the list, or a child's assessments) is still on its way.
TEST_F(AssessmentsTest, OneLoadEndingLeavesTheFlagSetWhileAnotherIsOut) {
    AssessmentController &c = controller();
    backend.reply("getLearnersForMarking", ok(Json::array({Json{{"ID", 5}, {"LearnerID", 77}}})));
    backend.reply("getLearnerScript", ok(Json{{"ID", 5}, {"LearnerID", 77}}));
    backend.reply("getLearnerAssessments", ok(Json::array()));
    const auto slowly = [&](const char *action) {
        backend.delay("getAssessments", 0);
        backend.delay("getLearnerScript", 0);
        backend.delay("getLearnerAssessments", 0);
        backend.delay(QString::fromLatin1(action), 400);
    };
    for (const char *slow : {"getLearnerScript", "getAssessments", "getLearnerAssessments"}) {
        SCOPED_TRACE(slow);
        slowly(slow);
        auto script = c.loadLearnerScript(12, 77);
        auto list = c.fetchAssessments();
        auto child = c.fetchLearnerAssessments(55);
        await(c.fetchLearnersForMarking(12));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerAssessments") >= 1 && backend.count("getLearnerScript") >= 1; }));
        testutil::drainEvents();
        EXPECT_TRUE(c.isLoading.get());
        await(std::move(script));
        await(std::move(list));
        await(std::move(child));
        EXPECT_FALSE(c.isLoading.get());
        backend.clearRequests();
    }
}

TEST_F(AssessmentsTest, SignOutForgetsTheListsAndFiltersAndLateRepliesChangeNothing) {
    AssessmentController &c = controller(Json::array({Json{{"ID", 1}, {"Title", "Grade 5 test"}}}));
    backend.reply("getLearnerAssessments", ok(Json::array({Json{{"ID", 7}, {"Title", "Mine"}}})));
    await(c.fetchLearnerAssessments(55));
    c.classFilter = 12;
    c.subjectFilter = 4;
    c.statusFilter = QStringLiteral("marked");
    ASSERT_EQ(c.assessments.get().size(), 1);
    backend.delay("getAssessments", 200);
    backend.delay("getLearnerAssessments", 200);
    auto staff = c.fetchAssessments();
    auto mine = c.fetchLearnerAssessments(55);
    users->clearLoginData();
    await(std::move(staff));
    EXPECT_TRUE(await(std::move(mine)).isEmpty());
    EXPECT_TRUE(c.assessments.get().isEmpty());
    EXPECT_TRUE(c.learnerAssessments.get().isEmpty());
    EXPECT_FALSE(c.classFilter || c.subjectFilter || c.statusFilter);
    EXPECT_FALSE(c.isLoading.get());
}

TEST_F(AssessmentsTest, StorageChoicesFollowConnectedDrives) {
    AssessmentController &c = controller();
    backend.reply("getCloudAccountStatus",
                  ok(Json{{"googleDrive", Json{{"connected", true}}}, {"oneDrive", Json{{"connected", true}}}}));
    await(c.checkCloudAccounts());
    QStringList values;
    for (const StorageChoice &s : c.availableStorageTypes())
        values << s.value;
    EXPECT_EQ(values, QStringList({"server", "google_drive", "onedrive"}));
    // The flag in each form the backend sends it.
    const std::pair<Json, size_t> forms[] = {{Json("true"), 2}, {Json(1), 2}, {Json("1"), 2},
                                             {Json(0), 1},      {Json("0"), 1}, {Json(false), 1}};
    for (const auto &[flag, choices] : forms) {
        backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", flag}}}}));
        await(c.checkCloudAccounts());
        EXPECT_EQ(c.availableStorageTypes().size(), choices) << flag.dump();
        EXPECT_EQ(c.hasGoogleDrive(), choices == 2) << flag.dump();
    }
    backend.reply("getCloudAccountStatus", refusal("No"));
    await(c.checkCloudAccounts());
    EXPECT_FALSE(c.hasAnyCloudStorage());
    EXPECT_EQ(c.availableStorageTypes().first().label, "Server Storage (Default)");
}

// An older read of the cloud accounts answered after a newer one (the read after a disconnect)
// does not put the drive back, and the check is not over while the newer read is out.
TEST_F(AssessmentsTest, AnOlderCloudAccountsReadAnsweredLateChangesNothing) {
    AssessmentController &c = controller();
    StandInReply before = StandInReply::json(ok(Json{{"googleDrive", Json{{"connected", true}, {"email", "admin@school.example"}}}}));
    before.delayMs = 500;
    StandInReply after = StandInReply::json(ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    after.delayMs = 150;
    backend.replySequence("getCloudAccountStatus", {before, after});
    auto older = c.checkCloudAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") == 1; }));
    auto newer = c.checkCloudAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") == 2; }));
    await(std::move(newer));
    EXPECT_FALSE(c.isCheckingCloud.get());
    await(std::move(older));
    EXPECT_FALSE(c.hasGoogleDrive());
    EXPECT_FALSE(c.cloudCheckFailed.get());
    EXPECT_FALSE(c.isCheckingCloud.get());

    // The older one out when the newer answers first keeps the check on until the newer one ends.
    StandInReply slow = StandInReply::json(ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    slow.delayMs = 500;
    StandInReply quick = StandInReply::json(ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    backend.replySequence("getCloudAccountStatus", {quick, slow});
    auto first = c.checkCloudAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") == 3; }));
    auto second = c.checkCloudAccounts();
    await(std::move(first));
    EXPECT_TRUE(c.isCheckingCloud.get());
    await(std::move(second));
    EXPECT_FALSE(c.isCheckingCloud.get());
    EXPECT_TRUE(c.hasGoogleDrive());
}

TEST_F(AssessmentsTest, AnotherSchoolLeavesNothingOfTheLastOneAndItsLateRepliesAreDropped) {
    AssessmentController &c = controller(Json::array({Json{{"ID", 1}, {"Title", "Grade 5 test"}}}));
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("getLearnersForMarking", ok(Json::array({Json{{"ID", 5}, {"LearnerID", 77}}})));
    backend.reply("getLearnerScript", ok(Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", Json::array({Json{{"ID", 1}}})}}));
    backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", 30}}));
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 3}}));
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 3}, {"in_progress", 0}, {"done", 0}}));
    c.currentAssessment.set(c.assessments.get().first());
    await(c.fetchLearnersForMarking(1));
    await(c.loadLearnerScript(1, 77));
    await(c.fetchMarkingProgress(1));
    await(c.checkCloudAccounts());
    await(c.requestBulkAIMarking(1));
    ASSERT_TRUE(c.runTimerActive() && c.hasGoogleDrive() && c.currentLearnerScript.get());

    // The old school's list and drives still on their way when the user picks another school.
    // Both answered only after the switch.
    backend.hold("getAssessments");
    backend.hold("getCloudAccountStatus");
    auto list = c.fetchAssessments();
    auto drives = c.checkCloudAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") == 2; }));
    ChannelsModel other;
    other.ChannelID = QStringLiteral("502");
    other.roleId = QStringLiteral("2");
    channels->selectedChannel.set(other);
    backend.release("getAssessments");
    backend.release("getCloudAccountStatus");
    await(std::move(list));
    await(std::move(drives));
    EXPECT_TRUE(c.assessments.get().isEmpty());
    EXPECT_TRUE(c.learners.get().isEmpty());
    EXPECT_FALSE(c.currentAssessment.get() || c.currentLearnerScript.get() || c.markingProgress.get() || c.aiRunProgress.get());
    EXPECT_FALSE(c.cloudAccounts.get());
    EXPECT_FALSE(c.hasGoogleDrive());
    EXPECT_FALSE(c.isBulkRunning.get() || c.isLoading.get() || c.isCheckingCloud.get());
    // The old school's run is no longer read under the new school.
    const int reads = backend.count("getAIMarkingProgress");
    EXPECT_FALSE(c.runTimerActive());
    Clock::advance(20000);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("getAIMarkingProgress"), reads);
    Clock::reset();
}

TEST_F(AssessmentsTest, TheNewestListLoadDecidesAndProgressIsNeverAnotherAssessments) {
    AssessmentController &c = controller();
    // An older load answered after a newer one (as after a creation): the newer list stays.
    StandInReply older = StandInReply::json(ok(Json::array({Json{{"ID", 1}}})));
    older.delayMs = 400;
    backend.replySequence("getAssessments", {older, StandInReply::json(ok(Json::array({Json{{"ID", 1}}, Json{{"ID", 2}}})))});
    auto first = c.fetchAssessments();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAssessments") == 2; }));
    await(c.fetchAssessments());
    await(std::move(first));
    EXPECT_EQ(c.assessments.get().size(), 2);
    EXPECT_FALSE(c.isLoading.get());

    // Assessment 11's figures are not shown for assessment 12 when 12's read fails, while a failed
    // re-read of the same assessment keeps its figures.
    backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", 30}}));
    await(c.fetchMarkingProgress(11));
    ASSERT_TRUE(c.markingProgress.get());
    backend.reply("getMarkingProgress", refusal("Not found"));
    await(c.fetchMarkingProgress(11));
    ASSERT_TRUE(c.markingProgress.get());
    EXPECT_EQ(c.markingProgress.get()->totalLearners, 30);
    await(c.fetchMarkingProgress(12));
    EXPECT_FALSE(c.markingProgress.get());
}
