// The assessment actions: the fields each one sends, its reply reader, and refusals that are
// failures for the writes.
#include "assessments_test_world.h"

#include <QFile>

#include "services/assessments/assessment_service.h"

TEST_F(AssessmentsTest, FetchAssessmentsSendsOnlyTheFiltersGiven) {
    backend.reply("getAssessments", ok(Json::array({Json{{"ID", 1}}, Json{{"ID", "2"}}})));
    const auto all = await(AssessmentService::fetchAssessments(std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2);
    // A filter that is not given is left out altogether, not sent as an empty field.
    EXPECT_FALSE(sentField("getAssessments", "KlasID"));
    EXPECT_FALSE(sentField("getAssessments", "Status"));
    await(AssessmentService::fetchAssessments(4, std::nullopt, QStringLiteral("published")));
    EXPECT_EQ(sent("getAssessments", "KlasID"), "4");
    EXPECT_EQ(sent("getAssessments", "Status"), "published");
    EXPECT_FALSE(sentField("getAssessments", "SubjectID"));

    // One unreadable item leaves the list unread, as a refusal does.
    backend.reply("getAssessments", ok(Json::array({Json{{"ID", 1}}, Json{{"Sections", "x"}}})));
    // The bad Sections value makes the record throw, as the record tests show. The caller sees no
    // exception but an empty optional, and the readable item with ID 1 is not returned either.
    EXPECT_EQ(await(AssessmentService::fetchAssessments(std::nullopt, std::nullopt, std::nullopt)), std::nullopt);
    backend.reply("getAssessments", refusal("No access"));
    EXPECT_EQ(await(AssessmentService::fetchAssessments(std::nullopt, std::nullopt, std::nullopt)), std::nullopt);
}

TEST_F(AssessmentsTest, CreateSendsTheChosenClassAndSubjectAndRefusalIsNone) {
    NewAssessment a;
    a.title = QStringLiteral("Test 1");
    // An empty description is still sent: Description is among the expected names below. The empty
    // overall comment in saveMarks is treated the other way and left out.
    a.description = QStringLiteral("");
    a.totalMarks = 50;
    a.storageType = QStringLiteral("google_drive");
    a.sections = Json::array({Json{{"SectionName", "A"}, {"SectionOrder", 1}, {"TotalMarks", 0}, {"Rubric", ""}}});
    a.klasId = QStringLiteral("411");
    a.subjectId = QStringLiteral("55");
    backend.reply("createAssessment", ok(Json{{"assessment_id", 99}}));
    const auto reply = await(AssessmentService::createAssessment(a));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["assessment_id"], 99);
    const auto r = backend.last("createAssessment");
    ASSERT_TRUE(r);
    QStringList names;
    // Drops the fields that are not this action's own, such as the token and platform, and keeps
    // the rest in the order they were sent, because the comparison below checks order too.
    for (const auto &[k, v] : r->fields)
        if (k != "path" && k != "fromWeb" && k != "platform" && k != "token" && k != "school_logo" && k != "SID" &&
            k != "school_id")
            names << k;
    EXPECT_EQ(names, QStringList({"Title", "SubjectID", "KlasID", "TotalMarks", "Sections", "StorageType", "TID", "UID",
                                  "Description"}));
    EXPECT_EQ(r->field("KlasID"), "411");
    EXPECT_EQ(r->field("SubjectID"), "55");
    EXPECT_EQ(r->field("TotalMarks"), "50");
    // The sections travel as one JSON text, with the zero total and the empty rubric kept.
    EXPECT_EQ(r->field("Sections"), R"([{"SectionName":"A","SectionOrder":1,"TotalMarks":0,"Rubric":""}])");
    EXPECT_EQ(r->field("TID"), "2001");
    EXPECT_EQ(r->field("UID"), "3001");

    backend.reply("createAssessment", refusal("Class is closed"));
    // The refusal's text, "Class is closed", is not in the result; the caller only learns that
    // nothing was created.
    EXPECT_EQ(await(AssessmentService::createAssessment(a)), std::nullopt);
}

TEST_F(AssessmentsTest, MarkSavesSendTheirTwoForms) {
    // The second section has no mark or comment, so the text expected below has 0.0 and "" for it.
    QList<AssessmentSection> sections{
        AssessmentSection::fromJson(Json{{"ID", 12}, {"MarksAwarded", 4.5}, {"SectionComments", "good"}}),
        AssessmentSection::fromJson(Json{{"ID", 13}})};
    backend.reply("saveMarks", ok(Json{{"total_score", 42}}));
    EXPECT_TRUE(await(AssessmentService::saveMarks(7, QStringLiteral(""), sections)));
    EXPECT_EQ(sent("saveMarks", "Marks"),
              R"([{"SectionID":12,"MarksAwarded":4.5,"Comments":"good"},{"SectionID":13,"MarksAwarded":0.0,"Comments":""}])");
    EXPECT_FALSE(sentField("saveMarks", "OverallComments"));
    backend.reply("saveMarks", refusal("Locked"));
    // The request went out before it was refused, so its overall comment can still be checked on
    // the next line.
    EXPECT_EQ(await(AssessmentService::saveMarks(7, QStringLiteral("Well done"), sections)), std::nullopt);
    EXPECT_EQ(sent("saveMarks", "OverallComments"), "Well done");

    AssessmentSection s = AssessmentSection::fromJson(Json{{"ID", 7}, {"MarksAwarded", 3}, {"AISuggestedMark", 3.5},
                                                           {"AcceptedAISuggestion", 1}, {"AISuggestedAt", "2024-05-01T10:20:30"}});
    backend.reply("saveMarksWithCorrection", Json{{"success", true}});
    EXPECT_TRUE(await(AssessmentService::saveMarksWithCorrection(5, {{7, QStringLiteral("abc")}}, {s})));
    // In this form the numbers go as text: 7 becomes "7", 3 becomes "3.0" and 3.5 becomes "3.5",
    // while missing values stay null. The record's own training marker writes the same numbers
    // unquoted, so the two texts are not interchangeable.
    EXPECT_EQ(sent("saveMarksWithCorrection", "Marks"),
              R"([{"SectionID":"7","MarksAwarded":"3.0","Comments":"","AISuggestedMark":"3.5","AIConfidence":null,)"
              R"("AIReasoning":null,"AIExtractedText":null,"AcceptedAISuggestion":"1","AISuggestedAt":"2024-05-01T10:20:30.000"}])");
    // The corrected texts are keyed by section id, which becomes a text key in the JSON map.
    EXPECT_EQ(sent("saveMarksWithCorrection", "CorrectedExtractedTexts"), R"({"7":"abc"})");
    backend.reply("saveMarksWithCorrection", Json{{"success", false}, {"desc", "No"}});
    EXPECT_FALSE(await(AssessmentService::saveMarksWithCorrection(5, {{7, QStringLiteral("abc")}}, {s})));
}

TEST_F(AssessmentsTest, ReplyReaders) {
    struct Bool {
        Json value;
        bool expected;
    } bools[] = {{true, true},
                 {1, true},
                 {"1", true},
                 {"TRUE", true},
                 {"Success", true},
                 {Json{{"success", true}}, true},
                 {Json{{"success", 1}}, true},
                 {Json{{"Success", "1"}}, true},
                 {Json{{"success", "true"}}, false},
                 {false, false},
                 {0, false},
                 {nullptr, false},
                 {Json::array({1}), false}};
    // A bare value and a map follow different rules: "TRUE" on its own is a success, but
    // {"success": "true"} is not, though 1 and "1" are accepted inside a map. Using one rule for
    // both would break a row of this table.
    for (const Bool &b : bools)
        EXPECT_EQ(AssessmentService::successBool(b.value), b.expected) << dumpJsonText(b.value).toStdString();

    struct Count {
        Json value;
        std::optional<int> expected;
    } counts[] = {{12, 12},
                  {"12", 12},
                  {12.9, 12},
                  {Json{{"queued_count", "12"}}, 12},
                  {Json{{"QueuedCount", nullptr}, {"count", 3}}, 3},
                  {Json::object(), std::nullopt},
                  {"twelve", std::nullopt},
                  {1e300, std::nullopt},
                  {Json(4294967297LL), std::nullopt}, // not its low bits, 1
                  {Json(-4294967295LL), std::nullopt},
                  {Json::array(), std::nullopt}};
    // A count may be a number, numeric text or a map. Fractions are cut, so 12.9 gives 12, and a
    // null under one key lets the next be tried, so QueuedCount null with count 3 gives 3. Values
    // outside int give nothing: 4294967297 is 2^32 + 1, and keeping its low 32 bits would report
    // one queued script.
    for (const Count &c : counts)
        EXPECT_EQ(AssessmentService::queuedCount(c.value), c.expected) << dumpJsonText(c.value).toStdString();

    // The 5 is skipped and the map beside it kept, whereas the same kind of entry in a record's
    // own Sections list throws.
    const auto one = AssessmentService::sectionsFromResponse(Json::array({Json{{"ID", 1}}, 5}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1);
    EXPECT_EQ(AssessmentService::sectionsFromResponse(Json{{"sections", Json::array({Json{{"ID", 2}}})}})->size(), 1);
    // A list under a key the reader does not know is no answer, so the result is empty even though
    // "result" holds a list.
    EXPECT_EQ(AssessmentService::sectionsFromResponse(Json{{"result", Json::array()}}), std::nullopt);
    // An empty list is a valid answer with no sections, and must not be confused with the empty
    // optional above.
    EXPECT_EQ(AssessmentService::sectionsFromResponse(Json::array()), QList<AssessmentSection>{});
}

TEST_F(AssessmentsTest, ScriptsProgressAndCloudReplies) {
    backend.reply("getLearnerScript", ok(Json{{"ID", 5}, {"LearnerID", 77}, {"Sections", "broken"}}));
    EXPECT_EQ(await(AssessmentService::fetchLearnerScript(12, 77)), std::nullopt);
    EXPECT_EQ(sent("getLearnerScript", "AssessmentID"), "12");
    EXPECT_EQ(sent("getLearnerScript", "LearnerID"), "77");

    // The record alone would read a list as {} and report 0 learners. The service returns nothing
    // instead, so an unusable reply is not shown as real progress.
    backend.reply("getMarkingProgress", ok(Json::array()));
    EXPECT_EQ(await(AssessmentService::fetchMarkingProgress(12)), std::nullopt);
    backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", "8"}}));
    EXPECT_EQ(await(AssessmentService::fetchMarkingProgress(12))->totalLearners, 8);

    backend.reply("getCloudAccountStatus", ok(Json::array()));
    EXPECT_EQ(await(AssessmentService::getCloudAccountStatus()), std::nullopt);

    backend.reply("requestAIMarkingBulk", refusal("AI marking is off"));
    EXPECT_EQ(await(AssessmentService::requestBulkAIMarking(12)), std::nullopt);
    // "queued" is one more key the count is read from, here as text.
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued", "3"}}));
    EXPECT_EQ(await(AssessmentService::requestBulkAIMarking(12)), 3);

    // Here a refusal gives an empty map rather than an empty optional, so code that follows the
    // run can tell its end from a missing result.
    backend.reply("getAIMarkingProgress", refusal("gone"));
    EXPECT_EQ(await(AssessmentService::getAIMarkingProgress(12)), Json::object()); // the run is over

    backend.reply("acceptAISuggestion", Json{{"success", false}, {"desc", "No"}});
    EXPECT_FALSE(await(AssessmentService::acceptAISuggestion(5, 7)));
    EXPECT_EQ(sent("acceptAISuggestion", "SectionID"), "7");

    // A refused upload hands back the reply itself, so the caller has to look at its success value
    // but can show the server's message.
    backend.reply("uploadBulkAssessmentPDF", Json{{"success", false}, {"message", "Too big"}});
    const QString pdf = folder("pdf") + QStringLiteral("/a.pdf");
    {
        // The inner block closes the file before the upload starts, so the bytes are written out
        // by the time it is read.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    const auto upload = await(AssessmentService::uploadBulkAssessmentPDF(12, pdf, QStringLiteral("a.pdf")));
    ASSERT_TRUE(upload);
    EXPECT_EQ((*upload)["message"], "Too big");
    EXPECT_EQ(sent("uploadBulkAssessmentPDF", "UID"), "3001");
}
