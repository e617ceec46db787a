// The assessment records: lenient reading per value kind (golden reply), the flag rule, the
// script id's fallback key, marking progress defaults, the section's submission forms and the
// script addresses on the active host.
#include "assessments_test_world.h"

#include "golden.h"
#include "models/record_fields.h"
#include "models/assessments/assessment.h"
#include "models/assessments/assessment_learner.h"
#include "models/assessments/marking_progress.h"
#include "utils/urls.h"

// Builds assessment records from a fixture or from small JSON literals and checks what comes out
// of them: fields, JSON text and script addresses. Reading has three outcomes that the tests keep
// apart: a usable value, an empty optional or default, and a RecordError that fails the whole
// record. The writing side is compared as exact text, so key order and number format count as well
// as values. No test here sends a request.
TEST_F(AssessmentsTest, AssessmentsReadEveryValueKindLeniently) {
    const Json reply = testutil::readFixture("assessments/getAssessments.json");
    Json written = Json::array();
    for (const Json &item : reply["data"])
        written.push_back(Assessment::fromJson(item).toJson());
    // The whole list is compared at once, so a change in how one key is read or written shows here
    // even where no line below checks it.
    EXPECT_TRUE(testutil::goldenCompare("assessments/getAssessments.expected.json", written));

    const Assessment first = Assessment::fromJson(reply["data"][0]);
    EXPECT_EQ(first.id, 12);
    EXPECT_EQ(first.subjectId, 7);
    EXPECT_EQ(first.storageType, "server");
    ASSERT_TRUE(first.sections);
    EXPECT_EQ((*first.sections)[0].marksAwarded, 12.5);
    EXPECT_EQ((*first.sections)[1].totalMarks, std::nullopt); // "12.5" is not a whole number
    EXPECT_EQ((*first.sections)[1].sectionName, "5");
    const Assessment second = Assessment::fromJson(reply["data"][1]);
    EXPECT_EQ(second.id, std::nullopt); // 12.0
    EXPECT_EQ(second.storageType, "");
    // An empty list and no list are different results: this record has a list with nothing in it,
    // the next has no list at all.
    EXPECT_TRUE(second.sections && second.sections->isEmpty());
    EXPECT_EQ(Assessment::fromJson(reply["data"][2]).sections, std::nullopt);
}

TEST_F(AssessmentsTest, FlagsFollowTheJsonBoolRule) {
    struct Case {
        Json value;
        bool expected;
    } cases[] = {{1, true},     {"1", true},   {"Yes", true},  {"TRUE", true}, {true, true},   {2.5, true},
                 {0, false},    {0.0, false},  {"0", false},   {"no", false},  {"", false},    {nullptr, false},
                 {" 1", false}, {"yes ", false}, {Json::array(), false}};
    // Text is matched in any letter case but is not trimmed: "Yes" is true, "yes " is false.
    // Numbers are true when they are not zero, so 2.5 is true and 0.0 false.
    for (const Case &c : cases) {
        Json j{{"AIMarkingEnabled", c.value}};
        EXPECT_EQ(Assessment::fromJson(j).aiMarkingEnabled, c.expected) << dumpJsonText(c.value).toStdString();
    }
    // A missing key reads as false, like an explicit null.
    EXPECT_FALSE(Assessment::fromJson(Json::object()).aiMarkingEnabled);
}

TEST_F(AssessmentsTest, SectionsThatAreNotAListOfMapsFailTheRecord) {
    // A missing list is allowed, but one of the wrong shape throws: text, a list holding the
    // number 5, or a map in place of the list.
    EXPECT_THROW(Assessment::fromJson(Json{{"Sections", "none"}}), RecordError);
    EXPECT_THROW(AssessmentLearner::fromJson(Json{{"Sections", Json::array({5})}}), RecordError);
    EXPECT_THROW(AssessmentLearner::fromJson(Json{{"Sections", Json::object()}}), RecordError);
}

TEST_F(AssessmentsTest, ScriptIdFallsBackToTheAssessmentLearnerIdOnlyWhenMissing) {
    EXPECT_EQ(AssessmentLearner::fromJson(Json{{"AssessmentLearnerID", 5}}).id, 5);
    // Null counts as missing, so the fallback key is read, and its text "5" becomes the number 5.
    EXPECT_EQ(AssessmentLearner::fromJson(Json{{"ID", nullptr}, {"AssessmentLearnerID", "5"}}).id, 5);
    // "x" is present but unreadable. The id stays empty rather than taking the 5, which would hide
    // a bad ID behind another key's value.
    EXPECT_EQ(AssessmentLearner::fromJson(Json{{"ID", "x"}, {"AssessmentLearnerID", 5}}).id, std::nullopt);
    EXPECT_EQ(AssessmentLearner::fromJson(Json{{"ID", 9}}).toJson()["ID"], 9);
}

TEST_F(AssessmentsTest, MarkingProgressHasItsOwnDefaults) {
    const MarkingProgress empty = MarkingProgress::fromJson(Json::object());
    EXPECT_EQ(empty.totalLearners, 0);
    EXPECT_EQ(empty.marked, 0);
    // Queued, done and the average have no default, so "not reported" stays distinct from a
    // reported 0.
    EXPECT_EQ(empty.queued, std::nullopt);
    EXPECT_EQ(empty.done, std::nullopt);
    EXPECT_EQ(empty.averagePercentage, std::nullopt);
    EXPECT_EQ(empty.percentageMarked, 0.0);
    EXPECT_EQ(empty.percentageUploaded, 0.0);
    EXPECT_EQ(MarkingProgress::fromJson(Json{{"Queued", 3}}).queued, 3);
    // Both spellings are accepted, and a null under the first does not stop the second from being
    // read.
    EXPECT_EQ(MarkingProgress::fromJson(Json{{"queued", nullptr}, {"Queued", "3"}}).queued, 3);
    const MarkingProgress bad = MarkingProgress::fromJson(
        Json{{"TotalLearners", "many"}, {"Marked", -2}, {"PercentageMarked", "x"}, {"AverageScore", "1e1"}});
    // The 0 default is for missing keys only: "many" is present but no number, so the total is
    // empty. The -2 below is kept as it is, with no lower limit.
    EXPECT_EQ(bad.totalLearners, std::nullopt);
    EXPECT_EQ(bad.marked, -2);
    EXPECT_EQ(bad.percentageMarked, std::nullopt);
    EXPECT_EQ(bad.averageScore, 10.0);
    EXPECT_EQ(MarkingProgress::fromJson(Json::array()).totalLearners, 0); // not a map: read as {}
}

TEST_F(AssessmentsTest, SectionSubmissionFormsAndSuggestionTime) {
    // Only the id is given, so the submission has to fill in a mark of 0.0 and an empty comment
    // instead of nulls.
    AssessmentSection blank = AssessmentSection::fromJson(Json{{"ID", 4}});
    EXPECT_EQ(dumpJsonText(blank.toMarkSubmission()), R"({"SectionID":4,"MarksAwarded":0.0,"Comments":""})");

    AssessmentSection s = AssessmentSection::fromJson(
        Json{{"ID", "7"}, {"MarksAwarded", 3}, {"AISuggestedMark", "3.5"}, {"AIConfidence", "high"},
             {"AcceptedAISuggestion", true}, {"AISuggestedAt", "2024-05-01T10:20:30"}, {"SectionComments", "ok"}});
    EXPECT_EQ(s.toJson()["AISuggestedAt"], "2024-05-01T10:20:30.000");
    // This form adds the AI fields to the three of the mark submission. Absent texts go as null,
    // and the acceptance flag, read from true, goes as the text "1" while the marks stay numbers.
    EXPECT_EQ(dumpJsonText(s.toAcceptanceTrainingMarker()),
              R"({"SectionID":7,"MarksAwarded":3.0,"Comments":"ok","AISuggestedMark":3.5,"AIConfidence":"high",)"
              R"("AIReasoning":null,"AIExtractedText":null,"AcceptedAISuggestion":"1","AISuggestedAt":"2024-05-01T10:20:30.000"})");
    // A blank between date and time is read as well as a T.
    EXPECT_TRUE(AssessmentSection::fromJson(Json{{"AISuggestedAt", "2024-05-01 10:20:30"}}).aiSuggestedAt);
    EXPECT_FALSE(AssessmentSection::fromJson(Json{{"AISuggestedAt", "yesterday"}}).aiSuggestedAt);
    // The Z is kept on writing, while the time without a zone above is written without one.
    EXPECT_EQ(AssessmentSection::fromJson(Json{{"AISuggestedAt", "2024-05-01T10:20:30Z"}}).toJson()["AISuggestedAt"],
              "2024-05-01T10:20:30.000Z");
}

TEST_F(AssessmentsTest, ScriptAddressesFollowTheActiveHost) {
    AssessmentLearner l = AssessmentLearner::fromJson(Json{{"ScriptPath", "scripts/12/7.pdf"}, {"Status", "uploaded"}});
    EXPECT_EQ(l.fullScriptPath(), URLS::keyMedia() + "/scripts/12/7.pdf");
    EXPECT_EQ(l.displayScriptPath(), l.fullScriptPath());
    EXPECT_TRUE(l.isUploaded());
    EXPECT_FALSE(l.isMarked());
    l.markedScriptPath = QStringLiteral("marked/7.pdf");
    // Once a marked script is set it is the one displayed; before that, the display path was the
    // uploaded script's.
    EXPECT_EQ(l.displayScriptPath(), URLS::keyMedia() + "/marked/7.pdf");
    l.scriptPath = QString();
    // An empty path gives an empty address, not the bare host. The marked path is still set here,
    // so hasScript does not count it.
    EXPECT_EQ(l.fullScriptPath(), "");
    EXPECT_FALSE(l.hasScript());
    EXPECT_FALSE(AssessmentLearner::fromJson(Json{{"Status", "marking_in_progress"}}).isUploaded());
}
