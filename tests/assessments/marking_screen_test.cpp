// The marking screen against the stand-in backend: the script shown from the media folder, mark
// fields refusing what is not a mark of the section, the save road (marks, then the exact bytes
// shown uploaded as the marked script, comments on both roads), a failed upload shown, and
// previous/next through the assessment's learners.
#include "answers_util.h"
#include "accessibility_audit.h"
#include "assessments_test_world.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QRegularExpression>
#include <QTest>

#include "core/async.h"
#include "ui/navigator.h"
#include "routes/page_registry.h"
#include "views/assessments/ai_suggestion_card.h"
#include "views/assessments/assessment_list_screen.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/marking_screen.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/documents/k_pdf_document.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/utils/unsaved_input.h"

namespace marking_screen_test_detail {
QByteArray scriptPdf(const QString &text) {
    KPdfDocument doc;
    doc.heading(text);
    return doc.finish();
}
Json section(int id, const char *name, int total, std::optional<double> mark = std::nullopt) {
    Json s{{"ID", id}, {"AssessmentID", 31}, {"SectionName", name}, {"TotalMarks", total}, {"Rubric", "Show the working"}};
    if (mark)
        s["MarksAwarded"] = *mark;
    return s;
}
Json script(int learnerId, const char *name, Json sections, bool uploaded = true) {
    Json j{{"ID", 31000 + learnerId}, {"AssessmentID", 31}, {"LearnerID", learnerId}, {"LearnerFullName", name},
           {"LearnerNumber", "SHS0007"}, {"Status", uploaded ? "uploaded" : "not_uploaded"}, {"AssessmentTitle", "Algebra test"},
           {"AssessmentTotalMarks", 50}, {"Sections", std::move(sections)}};
    if (uploaded)
        j["ScriptPath"] = "scripts/31/" + std::to_string(learnerId) + ".pdf";
    return j;
}
} // namespace marking_screen_test_detail

using namespace marking_screen_test_detail;

class MarkingScreenTest : public AssessmentsTest {
protected:
    void SetUp() override {
        AssessmentsTest::SetUp();
        backend.setFallback([this](const StandInRequest &r) {
            StandInReply pdf;
            if (r.path.endsWith(QLatin1String("/scripts/31/7.pdf")) && missingScripts > 0) {
                --missingScripts;
                return StandInReply::json(Json{{"success", false}}, 404);
            }
            if (r.path.endsWith(QLatin1String("/scripts/31/7.pdf")))
                pdf.body = shown;
            else if (r.path.endsWith(QLatin1String("/scripts/31/8.pdf")))
                pdf.body = scriptPdf(QStringLiteral("Second learner"));
            else
                return StandInReply::json(Json{{"success", false}}, 404);
            pdf.contentType = "application/pdf";
            return pdf;
        });
        Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"Status", "published"}};
        AssessmentController &c = controller(Json::array({paper}));
        c.currentAssessment.set(Assessment::fromJson(paper));
        c.learners.set({AssessmentLearner::fromJson(script(7, "Ayanda Dube", Json::array())),
                        AssessmentLearner::fromJson(script(8, "Lerato Nkosi", Json::array()))});
        backend.reply("getLearnersForMarking", ok(Json::array({script(7, "Ayanda Dube", Json::array()), script(8, "Lerato Nkosi", Json::array())})));
        backend.replyWith("getLearnerScript", [](const StandInRequest &r) {
            if (r.field("LearnerID") == "8")
                return StandInReply::json(ok(script(8, "Lerato Nkosi", Json::array({section(1, "Question 1", 20, 12), section(2, "Question 2", 30)}))));
            return StandInReply::json(ok(script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 15), section(2, "Question 2", 30)}))));
        });
        backend.reply("saveMarks", ok(Json{{"total_score", 40}, {"max_marks", 50}, {"percentage", 80}}));
        backend.reply("saveMarksWithCorrection", Json{{"success", true}, {"code", 200}});
        backend.reply("uploadAnnotatedScript", ok(Json{{"MarkedScriptPath", "marked_scripts/31/7.pdf"}}));
    }
    std::unique_ptr<MarkingScreen> open(int learnerId = 7, int width = 1200) {
        auto page = std::make_unique<MarkingScreen>(31, learnerId);
        page->resize(width, 800);
        page->show();
        EXPECT_TRUE(testutil::waitUntil([&] { return page->bodyState() == "marking" && !page->shownDocument().isEmpty(); }, testutil::scaledWaitMs(8000)));
        return page;
    }
    // The AI-marked paper 31 on an active screen with its AI panel open on two suggestions: 18 for
    // Question 1 (marked 15) and 21.5 for Question 2. Null when the suggestions do not show.
    std::unique_ptr<MarkingScreen> openOnTwoSuggestions() {
        const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
        Json s1 = section(1, "Question 1", 20, 15);
        s1["AISuggestedMark"] = 18;
        Json s2 = section(2, "Question 2", 30);
        s2["AISuggestedMark"] = 21.5;
        backend.reply("requestAIMarking", ok(Json::array({s1, s2})));
        auto page = open();
        page->activateWindow();
        if (!QTest::qWaitForWindowActive(page.get())) {
            ADD_FAILURE() << "the marking screen did not become active";
            return nullptr;
        }
        AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
        page->setAIPanelOpen(true);
        page->requestAISuggestions();
        if (!testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2"); }, 8000)) {
            ADD_FAILURE() << "the suggestions did not show";
            return nullptr;
        }
        return page;
    }
    static void type(QLineEdit *field, const QString &text) {
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }
    QByteArray shown = scriptPdf(QStringLiteral("Ayanda's script"));
    int missingScripts = 0; // the next script fetches answered 404
};

TEST_F(MarkingScreenTest, RouteWithoutReadableIdsOpensTheList) {
    struct Case {
        const char *assessment, *learner, *page;
    } cases[] = {{"0", "7", "assessmentListScreen"}, {"abc", "7", "assessmentListScreen"}, {"31", "", "assessmentListScreen"},
                 {"31", "7", "markingScreen"}};
    for (const Case &c : cases) {
        RouteCtx ctx;
        ctx.builderKey = QStringLiteral("/assessments/:assessmentId/mark/:learnerId");
        ctx.parameters.insert(QStringLiteral("assessmentId"), QString::fromLatin1(c.assessment));
        ctx.parameters.insert(QStringLiteral("learnerId"), QString::fromLatin1(c.learner));
        const std::unique_ptr<QWidget> page(PageRegistry::build(ctx));
        EXPECT_EQ(page->objectName(), QString::fromLatin1(c.page)) << c.assessment << "/" << c.learner;
    }
}

TEST_F(MarkingScreenTest, MarkTextsAndTheirRange) {
    EXPECT_EQ(MarkingScreen::canonicalMark(7.0), "7.0");
    EXPECT_EQ(MarkingScreen::canonicalMark(7.5), "7.5");
    EXPECT_EQ(MarkingScreen::canonicalMark(0.0), "0.0");
    EXPECT_EQ(MarkingScreen::canonicalMark(std::nullopt), "");
    struct Case {
        const char *text;
        bool refused;
    } cases[] = {{"7.5", false}, {" 20 ", false}, {"0", false}, {"", false}, {"2e1", false},
                 {"-1", true},   {"20.5", true},  {"abc", true}, {"7,5", true}, {"inf", true}};
    for (const Case &c : cases)
        EXPECT_EQ(!MarkingScreen::markError(QString::fromLatin1(c.text), 20).isEmpty(), c.refused) << c.text;
    EXPECT_EQ(MarkingScreen::markError("21", 20), "Enter a mark from 0 to 20");
}

TEST_F(MarkingScreenTest, SaveSendsMarksAndCommentsThenUploadsTheShownDocument) {
    auto page = open();
    EXPECT_EQ(page->totalText(), "15.0/50");
    EXPECT_EQ(page->markField(1)->text(), "15.0");
    EXPECT_EQ(page->markField(2)->text(), "");
    type(page->markField(2), "22.5");
    EXPECT_EQ(page->totalText(), "37.5/50");
    page->commentsField()->setPlainText("Neat work");
    page->setTeacherMode(false);
    EXPECT_EQ(page->penColour(), QColor(Qt::green));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("uploadAnnotatedScript")); }, testutil::scaledWaitMs(8000)));
    const auto marks = tryParseJson(sent("saveMarks", "Marks").toUtf8());
    ASSERT_TRUE(marks && marks->is_array() && marks->size() == 2);
    EXPECT_EQ((*marks)[1].value("MarksAwarded", 0.0), 22.5);
    EXPECT_EQ(sent("saveMarks", "OverallComments"), "Neat work");
    EXPECT_EQ(sent("saveMarks", "AssessmentLearnerID"), "31007");
    EXPECT_EQ(sent("uploadAnnotatedScript", "MarkerRole"), "moderator");
    const auto upload = backend.last("uploadAnnotatedScript"); // held: a pointer into a temporary dangles
    ASSERT_TRUE(upload->file("File")); // one file part, never a field per byte
    EXPECT_EQ(upload->file("File")->data, shown);
    EXPECT_EQ(upload->file("File")->contentType, "application/pdf");
    EXPECT_FALSE(upload->hasField("File"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join("|").contains("Annotated PDF saved successfully"); }));
    EXPECT_LT(backend.requests("saveMarks").size(), 2);
}

TEST_F(MarkingScreenTest, RefusedMarkIsShownAndNothingIsSent) {
    auto page = open();
    for (const char *bad : {"-1", "abc", "31"}) {
        type(page->markField(2), QString::fromLatin1(bad));
        EXPECT_EQ(page->markErrorText(2), "Enter a mark from 0 to 30") << bad;
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(testutil::settle());
        EXPECT_FALSE(backend.last("saveMarks")) << bad;
        EXPECT_FALSE(backend.last("uploadAnnotatedScript")) << bad;
    }
    type(page->markField(2), "30");
    EXPECT_EQ(page->markErrorText(2), "");
    EXPECT_EQ(page->totalText(), "45.0/50");
}

TEST_F(MarkingScreenTest, RunningTotalShowsNoRemainderOfAddingMarks) {
    auto page = open();
    const struct {
        const char *first, *second, *total;
    } cases[] = {{"1.1", "2.2", "3.3/50"}, {"0.1", "0.2", "0.3/50"}, {"15", "7.25", "22.25/50"}, {"20", "30", "50.0/50"}};
    for (const auto &k : cases) {
        type(page->markField(1), QString::fromLatin1(k.first));
        type(page->markField(2), QString::fromLatin1(k.second));
        EXPECT_EQ(page->totalText(), k.total) << k.first << " + " << k.second;
        EXPECT_EQ(page->markField(2)->text(), k.second);
    }
}

// A script without its paper's marks read "15.0/0": the total is out of the assessment's marks,
// or stands alone when neither says them.
TEST_F(MarkingScreenTest, RunningTotalIsNeverOutOfNoMarks) {
    backend.replyWith("getLearnerScript", [](const StandInRequest &) {
        Json s = script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 15), section(2, "Question 2", 30)}));
        s.erase("AssessmentTotalMarks");
        return StandInReply::json(ok(s));
    });
    AssessmentController &c = AssessmentController::ensure();
    const struct {
        Json paper;
        const char *total;
    } cases[] = {{Json{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}}, "15.0/50"},
                 {Json{{"ID", 31}, {"Title", "Algebra test"}}, "15.0"}};
    for (const auto &k : cases) {
        c.currentAssessment.set(Assessment::fromJson(k.paper));
        auto page = open();
        EXPECT_EQ(page->totalText(), k.total);
        type(page->markField(2), "7.5");
        EXPECT_EQ(page->totalText(), QString::fromLatin1(k.total).replace("15.0", "22.5"));
    }
}

TEST_F(MarkingScreenTest, CorrectionRoadCarriesCommentsAndAFailedUploadIsShown) {
    backend.reply("uploadAnnotatedScript", refusal("Disk full"));
    auto page = open();
    page->setCorrectedText(1, "x = 6");
    page->commentsField()->setPlainText("Check question 2");
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join("|").contains("Failed to save annotated PDF"); }, testutil::scaledWaitMs(8000)));
    EXPECT_FALSE(backend.last("saveMarks"));
    EXPECT_EQ(sent("saveMarksWithCorrection", "OverallComments"), "Check question 2");
    EXPECT_TRUE(sent("saveMarksWithCorrection", "CorrectedExtractedTexts").contains("x = 6"));
    EXPECT_TRUE(backend.last("uploadAnnotatedScript"));
}

TEST_F(MarkingScreenTest, NextAndPreviousStepThroughTheLearners) {
    auto page = open();
    QTest::mouseClick(page->previousButton(), Qt::LeftButton); // first learner: nothing happens
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("getLearnerScript").size(), 1);
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->bodyState() == "marking" && page->markField(1) && page->markField(1)->text() == "12.0"; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(sent("getLearnerScript", "LearnerID"), "8");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->shownDocument().isEmpty() && page->shownDocument() != shown; }, testutil::scaledWaitMs(8000)));
    QTest::mouseClick(page->nextButton(), Qt::LeftButton); // last learner: nothing happens
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("getLearnerScript").size(), 2);
}

// A script held from an earlier page (another learner, or the same learner of another paper) is
// never shown on this learner's page when this learner's load fails.
TEST_F(MarkingScreenTest, FailedLoadNeverShowsAScriptHeldForSomeoneElse) {
    backend.reply("getLearnerScript", refusal("No script"));
    AssessmentController &c = AssessmentController::ensure();
    Json otherPaper = script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 9)}));
    otherPaper["AssessmentID"] = 32;
    const Json held[] = {script(8, "Lerato Nkosi", Json::array({section(1, "Question 1", 20, 12)})), otherPaper};
    for (const Json &h : held) {
        c.currentLearnerScript.set(AssessmentLearner::fromJson(h));
        const auto asked = backend.requests("getLearnerScript").size();
        auto page = std::make_unique<MarkingScreen>(31, 7);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getLearnerScript").size() > asked && !c.isLoading.get(); }, testutil::scaledWaitMs(8000)));
        ASSERT_TRUE(testutil::settle());
        // Said as a failure with Retry, not as a learner without a script.
        EXPECT_EQ(page->bodyState(), "failed") << h.dump();
        EXPECT_FALSE(c.currentLearnerScript.get()) << h.dump();
        if (QPushButton *save = page->saveButton())
            QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(testutil::settle());
        EXPECT_FALSE(backend.last("saveMarks")) << h.dump();
    }

    // Retry reads the script again; read, it is marked as usual.
    const auto before = backend.requests("getLearnerScript").size();
    auto page = std::make_unique<MarkingScreen>(31, 7);
    page->resize(1200, 800);
    page->show();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return backend.requests("getLearnerScript").size() > before && !c.isLoading.get() && page->bodyState() == "failed"; }, testutil::scaledWaitMs(8000)));
    auto *failed = page->findChild<LoadFailedView *>("markingLoadFailed");
    ASSERT_TRUE(failed && failed->isVisibleTo(page.get()));
    EXPECT_EQ(failed->message(), "The learner's script could not be loaded");
    backend.replyWith("getLearnerScript", [](const StandInRequest &) {
        return StandInReply::json(ok(script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 15)}))));
    });
    const auto asked = backend.requests("getLearnerScript").size();
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->bodyState() == "marking"; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(backend.requests("getLearnerScript").size(), asked + 1);
}

// The screen left while its learner's script is still being read: the failure that comes back
// later is the screen's, not the page the teacher went to, which says nothing of it.
TEST_F(MarkingScreenTest, AScriptReadFailingAfterTheScreenWasLeftSaysNothing) {
    AssessmentController &c = AssessmentController::ensure();
    const struct {
        const char *name;
        StandInReply reply;
    } cases[] = {{"refused", StandInReply::json(Json{{"success", false}})}, // no reason of the school's to show
                 {"server error", StandInReply{503, "<html><h1>503 Service Unavailable</h1></html>", "text/html"}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        backend.replySequence("getLearnerScript", {k.reply});
        backend.hold("getLearnerScript");
        const auto asked = backend.requests("getLearnerScript").size();
        auto page = std::make_unique<MarkingScreen>(31, 7);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getLearnerScript").size() > asked; }));
        page.reset(); // Back, while the read is out
        toaster.shown.clear();
        backend.release("getLearnerScript");
        ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get(); }, testutil::scaledWaitMs(8000)));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(toastTexts(), QStringList());
    }
    // Still shown, the failure is said as before.
    backend.replySequence("getLearnerScript", {StandInReply::json(refusal("No script"))});
    toaster.shown.clear();
    auto page = std::make_unique<MarkingScreen>(31, 7);
    page->show();
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains("Failed to load learner script"); }, testutil::scaledWaitMs(8000)))
        << toastTexts().join('|').toStdString();
    EXPECT_EQ(page->bodyState(), "failed");
}

namespace marking_screen_test_detail {
// Answers the "not saved" question shown over the screen.
bool answerDiscard(bool yes) {
    if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
        return false;
    auto *rows = Navigator::instance().topWidget()->findChild<KButtonRows *>();
    if (!rows)
        return false;
    (yes ? rows->rightButton() : rows->leftButton())->handleTap();
    return testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); });
}
} // namespace marking_screen_test_detail

TEST_F(MarkingScreenTest, NextAsksBeforeDroppingMarksNotSaved) {
    using marking_screen_test_detail::answerDiscard;
    auto page = open();
    page->markField(1)->selectAll();
    QTest::keyClicks(page->markField(1), "9");
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(answerDiscard(false)); // No: this learner and the typed mark stay
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.requests("getLearnerScript").size(), 1);
    EXPECT_EQ(page->markField(1)->text(), "9");
    // Saved: Next goes on without asking.
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("uploadAnnotatedScript")); }, testutil::scaledWaitMs(8000)));
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getLearnerScript").size() == 2; }, testutil::scaledWaitMs(8000)));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

// Back, like Next and Previous, asks before it drops marks not saved yet (it closed the page and
// every mark typed on it went).
TEST_F(MarkingScreenTest, BackAsksBeforeDroppingMarksNotSaved) {
    using marking_screen_test_detail::answerDiscard;
    useRealNavigator();
    QWidget window;
    showNavigatorOn(window, 1200, 800);
    Navigator &nav = Navigator::instance();
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "a mark typed" : "nothing typed");
        ASSERT_EQ(nav.depth(), 1);
        auto *page = new MarkingScreen(31, 7);
        fireAndForget(nav.push([page] { return page; }), "marking page");
        ASSERT_TRUE(testutil::waitUntil([&] { return page->bodyState() == "marking" && page->markField(1); }, testutil::scaledWaitMs(8000)));
        auto *back = page->findChild<QToolButton *>("plainAppBarBack");
        ASSERT_TRUE(back);
        if (typed) {
            page->markField(1)->selectAll();
            QTest::keyClicks(page->markField(1), "9");
            EXPECT_TRUE(UnsavedInput::any()) << "closing the window asks too";
            back->click();
            ASSERT_TRUE(answerDiscard(false)); // No: the page and the typed mark stay
            EXPECT_EQ(nav.currentPage(), page);
            EXPECT_EQ(page->markField(1)->text(), "9");
            back->click();
            ASSERT_TRUE(answerDiscard(true));
        } else {
            EXPECT_FALSE(UnsavedInput::any());
            back->click();
            EXPECT_FALSE(nav.isOverlayOpen());
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.depth() == 1; }));
    }
}

// The comments a script was saved with show in its field: left empty, a marker never saw them,
// and a comment typed there replaced them unseen.
TEST_F(MarkingScreenTest, TheScriptsSavedCommentsShowAndTravelWithTheNextSave) {
    backend.replyWith("getLearnerScript", [](const StandInRequest &r) {
        if (r.field("LearnerID") == "8")
            return StandInReply::json(ok(script(8, "Lerato Nkosi", Json::array({section(1, "Question 1", 20, 12)}))));
        Json s = script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 15)}));
        s["Comments"] = "Check the signs in question 1";
        return StandInReply::json(ok(s));
    });
    auto page = open();
    EXPECT_EQ(page->commentsField()->toPlainText(), "Check the signs in question 1");
    page->commentsField()->appendPlainText("Well done otherwise");
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("uploadAnnotatedScript")); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(sent("saveMarks", "OverallComments"), "Check the signs in question 1\nWell done otherwise");
    await(page->stepLearner(true)); // the next learner's own (none), not these
    ASSERT_TRUE(testutil::waitUntil([&] { return page->markField(1) && page->markField(1)->text() == "12.0"; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(page->commentsField()->toPlainText(), "");
}

// Coming back to a script, the screen opened on the script held from before and kept its comments
// when the script read again had others: comments saved here (on either road) read as gone, and so
// did comments another marker had saved meanwhile. The script's comments as read now show.
TEST_F(MarkingScreenTest, CommentsSavedShowWhenTheScriptIsOpenedAgain) {
    QString held; // the comments the school holds for the script
    backend.replyWith("getLearnerScript", [&held](const StandInRequest &) {
        Json s = script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 15)}));
        s["Comments"] = held;
        return StandInReply::json(ok(s));
    });
    const struct {
        const char *how;
        const char *saved; // typed and saved here; null: saved elsewhere
        bool correction;
    } cases[] = {{"saved here", "Well done", false}, {"saved with a corrected text", "Neat working", true}, {"saved elsewhere", nullptr, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto page = open();
        if (c.saved) {
            if (c.correction)
                page->setCorrectedText(1, "x = 6");
            page->commentsField()->setPlainText(QString::fromLatin1(c.saved));
            const int uploads = backend.count("uploadAnnotatedScript");
            await(page->saveMarksAndAnnotations());
            ASSERT_EQ(backend.count("uploadAnnotatedScript"), uploads + 1);
            held = QString::fromLatin1(c.saved);
            EXPECT_EQ(page->commentsField()->toPlainText().toStdString(), held.toStdString()); // not put back by the save's own change
        } else {
            held = QStringLiteral("From the moderator: see me");
        }
        page.reset();
        const int reads = backend.count("getLearnerScript");
        page = open();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerScript") > reads; }));
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(page->commentsField()->toPlainText().toStdString(), held.toStdString());
    }
}

// Comments the script held and the marker took away were left out of the save, so the school kept
// them and "Marks saved" was said over them: they go out empty, on either road, and also after
// comments saved from this page.
TEST_F(MarkingScreenTest, CommentsTakenAwayAreSavedEmpty) {
    backend.replyWith("getLearnerScript", [](const StandInRequest &) {
        Json s = script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 15)}));
        s["Comments"] = "Check the signs in question 1";
        return StandInReply::json(ok(s));
    });
    for (const char *action : {"saveMarks", "saveMarksWithCorrection"}) {
        auto page = open();
        if (QString::fromLatin1(action) == "saveMarksWithCorrection")
            page->setCorrectedText(1, "x = 6");
        page->commentsField()->clear();
        const qsizetype before = backend.requests(action).size();
        await(page->saveMarksAndAnnotations());
        ASSERT_EQ(backend.requests(action).size(), before + 1) << action;
        ASSERT_TRUE(sentField(action, "OverallComments")) << action;
        EXPECT_EQ(sent(action, "OverallComments"), "") << action;
    }
    // Saved from here, then taken away again.
    auto page = open();
    page->commentsField()->setPlainText("Well done");
    await(page->saveMarksAndAnnotations());
    EXPECT_EQ(sent("saveMarks", "OverallComments"), "Well done");
    page->commentsField()->clear();
    await(page->saveMarksAndAnnotations());
    ASSERT_TRUE(sentField("saveMarks", "OverallComments"));
    EXPECT_EQ(sent("saveMarks", "OverallComments"), "");
}

TEST_F(MarkingScreenTest, NextLearnerIsNotSavedWithTheCommentsAndCorrectionsOfTheOneBefore) {
    auto page = open();
    page->commentsField()->setPlainText("See me about question 2");
    page->setCorrectedText(1, "x = 6");
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(marking_screen_test_detail::answerDiscard(true));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->bodyState() == "marking" && page->markField(1) && page->markField(1)->text() == "12.0"; }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->shownDocument().isEmpty() && page->shownDocument() != shown; }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(page->commentsField()->toPlainText().isEmpty());
    EXPECT_TRUE(page->correctedTexts().isEmpty());
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("uploadAnnotatedScript")); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(sent("saveMarks", "AssessmentLearnerID"), "31008");
    EXPECT_FALSE(sentField("saveMarks", "OverallComments"));
    EXPECT_FALSE(backend.last("saveMarksWithCorrection"));
}

// A script document that could not be fetched says so with Retry, which fetches it again.
TEST_F(MarkingScreenTest, ScriptDocumentThatCouldNotBeFetchedIsRetried) {
    missingScripts = 1;
    auto page = std::make_unique<MarkingScreen>(31, 7);
    page->resize(1200, 800);
    page->show();
    auto *failed = page->findChild<LoadFailedView *>("markingDocumentFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisibleTo(page.get()); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(failed->message(), "Failed to load the script.");
    EXPECT_TRUE(page->shownDocument().isEmpty());
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownDocument() == shown; }, testutil::scaledWaitMs(8000)));
    EXPECT_FALSE(failed->isVisibleTo(page.get()));
}

// A script is handed out with a key in its address (the viewer fetches it without the session): it
// is fetched by that address, and a failed fetch writes neither the address nor its key out.
TEST_F(MarkingScreenTest, AScriptIsFetchedByItsKeyedAddressAndTheKeyIsNotWrittenOut) {
    const std::string key(32, 'c');
    backend.replyWith("getLearnerScript", [key](const StandInRequest &) {
        Json j = script(7, "Ayanda Dube", Json::array({section(1, "Question 1", 20, 15), section(2, "Question 2", 30)}));
        j["ScriptPath"] = "scripts/31/7.pdf?key=" + key;
        return StandInReply::json(ok(j));
    });
    missingScripts = 1;
    auto page = std::make_unique<MarkingScreen>(31, 7);
    page->resize(1200, 800);
    page->show();
    auto *failed = page->findChild<LoadFailedView *>("markingDocumentFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisibleTo(page.get()); }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(consoleHas("Script PDF could not be fetched: status 404"));
    EXPECT_FALSE(consoleHas(QString::fromStdString(key)));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownDocument() == shown; }, testutil::scaledWaitMs(8000)));
    const auto fetched = backend.last("/media/scripts/31/7.pdf");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->field("key"), QString::fromStdString(key));
}

TEST_F(MarkingScreenTest, ScriptThatIsNotAPdfIsNotShownAndNotUploaded) {
    shown = "<html>Not found</html>";
    auto page = std::make_unique<MarkingScreen>(31, 7);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return consoleHas("Script PDF") || page->findChild<QLabel *>("markingViewerStatus")->text().contains("not a readable PDF"); }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(page->shownDocument().isEmpty());
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join("|").contains("the script is not loaded"); }, testutil::scaledWaitMs(8000)));
    EXPECT_FALSE(backend.last("uploadAnnotatedScript"));
}

// A script that runs on past the largest upload is cut off rather than read whole into memory.
TEST_F(MarkingScreenTest, AScriptPastTheSizeLimitIsNotReadWhole) {
    shown = "%PDF-1.4\n";
    shown.append(QByteArray(MarkingScreen::kMaxScriptBytes, ' '));
    auto page = std::make_unique<MarkingScreen>(31, 7);
    page->show();
    auto *status = page->findChild<QLabel *>("markingViewerStatus");
    ASSERT_TRUE(status);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return status->text().contains("too large") || status->text().contains("not a readable PDF") || !page->shownDocument().isEmpty(); }, testutil::scaledWaitMs(15000)));
    EXPECT_EQ(status->text(), "This script is too large to open here.");
    EXPECT_TRUE(page->shownDocument().isEmpty());
    shown.clear();
}

TEST_F(MarkingScreenTest, SuggestionTextsRingAndMarks) {
    namespace t = AiSuggestionText;
    EXPECT_EQ(t::oneLineSummary(QString(200, QLatin1Char('a'))), QString(120, QLatin1Char('a')) + "…");
    EXPECT_EQ(t::oneLineSummary("  \nsecond"), "");
    EXPECT_EQ(t::oneLineSummary("  "), "No reasoning supplied.");
    EXPECT_EQ(t::preview("one\ntwo\nthree"), "one two three");
    EXPECT_EQ(t::preview(QString(90, QLatin1Char('x'))), QString(80, QLatin1Char('x')) + "…");
    EXPECT_EQ(t::preview(""), "No extracted text yet.");
    // The cut keeps the letter at the limit whole: an emoji or a letter with its accent written
    // apart is left out with the rest, never split.
    const QString face = QStringLiteral("\U0001F600");
    EXPECT_EQ(t::oneLineSummary(QString(119, QLatin1Char('a')) + face + "b"), QString(119, QLatin1Char('a')) + "…");
    EXPECT_EQ(t::preview(QString(79, QLatin1Char('x')) + QStringLiteral("e\u0301te")), QString(79, QLatin1Char('x')) + "…");
    EXPECT_EQ(t::preview(QString(78, QLatin1Char('x')) + face), QString(78, QLatin1Char('x')) + face);
    EXPECT_EQ(t::markText(7.0), "7");
    EXPECT_EQ(t::markText(7.5), "7.5");
    EXPECT_EQ(t::markText(std::nullopt), "—");
    struct Ring {
        const char *word;
        double progress;
        QColor colour;
    } rings[] = {{"HIGH", 0.95, AssessmentUi::kGreen}, {"Medium", 0.78, AssessmentUi::kAmber},
                 {"low", 0.55, QColor(0xA5, 0x1A, 0x10)}, {"certain", 0.0, AssessmentUi::kGrey}};
    for (const Ring &r : rings) {
        const QString word = QString::fromLatin1(r.word);
        ConfidenceRing ring(t::confidenceAsFraction(word), t::confidenceAsFraction(word) ? word : QString());
        EXPECT_DOUBLE_EQ(ring.progress(), r.progress) << r.word;
        EXPECT_EQ(ring.colour(), r.colour) << r.word;
    }
}

// The script, the marks and the AI panel side by side where they fit; in a small window the AI
// panel starts closed, and opened it takes the script's place until it is closed again.
TEST_F(MarkingScreenTest, OnASmallWindowTheAIPanelStartsClosedAndOpenedTakesTheScriptsPlace) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    for (const int width : {1200, 800}) {
        SCOPED_TRACE(width);
        auto page = open(7, width);
        AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
        ASSERT_TRUE(page->aiPanelEnabled());
        auto *script = page->findChild<KPdfPage *>();
        ASSERT_TRUE(script);
        EXPECT_EQ(page->aiPanelOpen(), width == 1200);
        EXPECT_TRUE(script->isVisible());
        if (width == 1200)
            continue;
        page->setAIPanelOpen(true);
        EXPECT_TRUE(page->aiPanelOpen());
        EXPECT_FALSE(script->isVisible());
        page->setAIPanelOpen(false);
        EXPECT_TRUE(script->isVisible());
        // Closed, the AI panel makes way before the script comes back: the three never stand
        // side by side, which widened the window past 800 and cut off the marks panel's right side.
        EXPECT_EQ(page->width(), 800);
    }
}

// Closed because the window was too narrow for it, the AI panel stayed closed once the window was
// made wide enough (an 800 px window maximised): it starts open, so it opens again with the room
// for it. One the teacher closed stays closed.
TEST_F(MarkingScreenTest, AnAIPanelClosedForWantOfRoomOpensAgainWhenTheWindowGrows) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    auto page = open(7, 800);
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    ASSERT_TRUE(page->aiPanelEnabled());
    auto *script = page->findChild<KPdfPage *>();
    ASSERT_TRUE(script);
    const struct {
        int width;
        bool open;
    } steps[] = {{800, false}, {1400, true}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.width);
        page->resize(step.width, 800);
        testutil::drainEvents();
        EXPECT_EQ(page->aiPanelOpen(), step.open);
        EXPECT_TRUE(script->isVisible());
        EXPECT_EQ(page->aiPanel() != nullptr, step.open);
    }
    page->setAIPanelOpen(false);
    page->resize(800, 800);
    testutil::drainEvents();
    page->resize(1400, 800);
    testutil::drainEvents();
    EXPECT_FALSE(page->aiPanelOpen());
}

// A suggestion's read text is shown on one line: a long one widened its card past the AI panel,
// whose cards then scrolled sideways with their reasoning cut off at the panel's edge, at every
// window size.
TEST_F(MarkingScreenTest, SuggestionCardsFitTheAIPanel) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    Json s1 = section(1, "Question 1", 20, 15);
    s1["AISuggestedMark"] = 18;
    s1["AIExtractedText"] = "2x + 3 = 11 so 2x = 8 and x = 4, checked by putting 4 back: 2(4) + 3 = 11 which is right";
    s1["AIReasoning"] = "The learner isolates x correctly and shows each step of the working.";
    backend.reply("requestAIMarking", ok(Json::array({s1})));
    for (const int width : {800, 1920}) {
        SCOPED_TRACE(width);
        auto page = open(7, width);
        AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
        page->setAIPanelOpen(true);
        page->requestAISuggestions();
        AISuggestionCard *card = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && (card = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1")); }, testutil::scaledWaitMs(8000)));
        testutil::drainEvents();
        auto *scroll = page->aiPanel()->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        EXPECT_LE(card->width(), scroll->viewport()->width());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        // The line is shortened to the card, not cut mid-letter at its edge.
        auto *line = card->preview()->findChild<QToolButton *>();
        ASSERT_TRUE(line);
        EXPECT_LE(line->sizeHint().width(), line->width());
        EXPECT_TRUE(line->text().endsWith(QStringLiteral("…"))) << line->text().toStdString();
    }
}

// A long learner's name and a section named by its whole question: on one line each ran past the
// marks panel's edge (the name's end cut off) and made a suggestion card wider than the AI panel,
// which scrolled sideways with the section's name and the reasoning cut at its edge.
TEST_F(MarkingScreenTest, LongNamesWrapInsideTheMarksAndAIPanels) {
    const QString learner = QStringLiteral("Nomvula Precious Mthembu-Van der Westhuizen");
    const char *question = "Question 1: Solve the simultaneous equations and check both answers";
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    Json s1 = section(1, question, 20, 15);
    s1["AISuggestedMark"] = 18;
    s1["AIReasoning"] = "Both equations are set up correctly, with a sign slip in the elimination step.";
    backend.reply("getLearnerScript", ok(script(7, "Nomvula Precious Mthembu-Van der Westhuizen", Json::array({s1}))));
    backend.reply("requestAIMarking", ok(Json::array({s1})));
    // Whole: on its lines at the label's width, and the label inside `box`.
    auto shownWhole = [](QLabel *label, QWidget *box) {
        const QRect at(label->mapTo(box, QPoint(0, 0)), label->size());
        const bool inside = at.left() >= 0 && at.right() < box->width();
        const bool fits = label->wordWrap() || dynamic_cast<KClampedLabel *>(label) ? label->heightForWidth(label->width()) <= label->height()
                                            : label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
        return inside && fits;
    };
    for (const int width : {800, 1280}) {
        SCOPED_TRACE(width);
        auto page = open(7, width);
        AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
        page->setAIPanelOpen(true);
        page->requestAISuggestions();
        AISuggestionCard *card = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && (card = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1")); }, testutil::scaledWaitMs(8000)));
        testutil::drainEvents();
        auto *name = dynamic_cast<KClampedLabel *>(page->findChild<QLabel *>("markingLearnerName"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->fullText(), learner);
        EXPECT_FALSE(name->text().endsWith(QChar(0x2026))); // not cut
        EXPECT_TRUE(shownWhole(name, name->parentWidget()));
        auto *sectionName = page->findChild<QLabel *>("markingSectionName");
        ASSERT_TRUE(sectionName);
        EXPECT_TRUE(shownWhole(sectionName, sectionName->parentWidget()));
        auto *scroll = page->aiPanel()->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        EXPECT_LE(card->width(), scroll->viewport()->width());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        auto *cardName = card->findChild<QLabel *>("aiSectionName");
        ASSERT_TRUE(cardName);
        EXPECT_TRUE(shownWhole(cardName, card));
        for (auto *panelScroll : name->parentWidget()->findChildren<QScrollArea *>())
            EXPECT_FALSE(panelScroll->horizontalScrollBar()->isVisible());
    }
}

// A learner's name of 200 letters (many words, or a long one without a space) takes four lines of
// the marks panel at most, the last ending in '…', so the marks stay near the top: wrapped whole it
// took ten lines at 800x600. The name is read whole and shown whole in its tool tip.
TEST_F(MarkingScreenTest, AVeryLongLearnerNameTakesFourLinesAtMost) {
    const QString words = QStringLiteral("Nomvula Precious Mthembu-Van der Westhuizen ").repeated(5).left(200).trimmed();
    const QString oneWord = QStringLiteral("Nomvula ") + QStringLiteral("Mthembuvanderwesthuizen").repeated(8).left(192);
    for (const QString &learner : {words, oneWord}) {
        SCOPED_TRACE(learner.left(30).toStdString());
        Json s = script(7, "", Json::array({section(1, "Question 1", 20, 15)}));
        s["LearnerFullName"] = learner;
        backend.reply("getLearnerScript", ok(s));
        auto page = open(7, 800);
        for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
            SCOPED_TRACE(size.width());
            page->resize(size);
            testutil::drainEvents();
            auto *name = dynamic_cast<KClampedLabel *>(page->findChild<QLabel *>("markingLearnerName"));
            ASSERT_TRUE(name);
            const QWidget *panel = name->parentWidget();
            EXPECT_LE(name->height(), 4 * name->fontMetrics().lineSpacing() + 4);
            EXPECT_LE(name->mapTo(panel, QPoint(name->width(), 0)).x(), panel->width());
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
            EXPECT_EQ(name->toolTip(), learner);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Name), learner);
            EXPECT_EQ(testutil::cutTexts(page.get()), QStringList{});
            for (auto *scroll : panel->findChildren<QScrollArea *>())
                EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        }
    }
}

TEST_F(MarkingScreenTest, PanelAcceptsCorrectsAndAnswersTheKeyboard) {
    Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 0}};
    AssessmentController &c = AssessmentController::ensure();
    c.currentAssessment.set(Assessment::fromJson(paper)); // no memo, no model answer: no panel
    auto page = open();
    EXPECT_FALSE(page->aiPanelEnabled());
    paper["MemoExtracted"] = 1;
    c.currentAssessment.set(Assessment::fromJson(paper));
    ASSERT_TRUE(page->aiPanelEnabled());
    Json s1 = section(1, "Question 1", 20, 15);
    s1["AISuggestedMark"] = 18;
    s1["AIConfidence"] = "high";
    s1["AIExtractedText"] = "x = 4";
    Json s2 = section(2, "Question 2", 30);
    s2["AISuggestedMark"] = 21.5;
    backend.reply("requestAIMarking", ok(Json::array({s1, s2})));
    backend.reply("acceptAISuggestion", Json{{"success", true}, {"code", 200}});
    page->requestAISuggestions();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2"); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(page->aiFooterText(), "AI-accepted 0 of 2 · Tab/Space/Esc for keyboard");
    auto *card = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1");
    QTest::keyClick(card, Qt::Key_Tab);
    EXPECT_EQ(page->focusedSectionId(), 2);
    card = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2");
    QTest::keyClick(card, Qt::Key_Tab); // last section: nothing moves
    EXPECT_EQ(page->focusedSectionId(), 2);
    QTest::keyClick(card, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("acceptAISuggestion")); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(sent("acceptAISuggestion", "SectionID"), "2");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->markField(2) && page->markField(2)->text() == "21.5"; }, testutil::scaledWaitMs(8000)));
    card = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1");
    card->preview()->toggle();
    card->preview()->field()->setPlainText("x = 6");
    EXPECT_EQ(page->correctedTexts(), (QList<QPair<int, QString>>{{1, "x = 6"}}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &escape);
    EXPECT_FALSE(page->aiPanelOpen());
    QCoreApplication::sendEvent(page.get(), &escape); // closed: nothing changes
    EXPECT_FALSE(page->aiPanelOpen());
}

// An accepted suggestion replaces a refused typed mark: the field shows the accepted mark and
// Save is no longer refused.
TEST_F(MarkingScreenTest, AcceptedSuggestionReplacesARefusedTypedMark) {
    Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    AssessmentController &c = AssessmentController::ensure();
    c.currentAssessment.set(Assessment::fromJson(paper));
    auto page = open();
    Json s2 = section(2, "Question 2", 30);
    s2["AISuggestedMark"] = 21.5;
    backend.reply("requestAIMarking", ok(Json::array({section(1, "Question 1", 20, 15), s2})));
    backend.reply("acceptAISuggestion", Json{{"success", true}, {"code", 200}});
    page->requestAISuggestions();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2"); }, testutil::scaledWaitMs(8000)));
    type(page->markField(2), "31");
    ASSERT_EQ(page->markErrorText(2), "Enter a mark from 0 to 30");
    page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2")->findChild<QPushButton *>("ai_accept_button")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("acceptAISuggestion")); }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->markField(2) && page->markField(2)->text() == "21.5"; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(page->markErrorText(2), "");
    EXPECT_EQ(page->totalText(), "36.5/50");
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("saveMarks")); }, testutil::scaledWaitMs(8000)));
    const auto marks = tryParseJson(sent("saveMarks", "Marks").toUtf8());
    ASSERT_TRUE(marks && marks->is_array() && marks->size() == 2);
    EXPECT_EQ((*marks)[1].value("MarksAwarded", 0.0), 21.5);
    // The marked script's upload follows the marks: it goes out and is answered here, not at the
    // next test's backend.
    EXPECT_TRUE(testutil::waitForAnswers());
}

// Sections the reply gives without an "ID" each keep a field of their own: a mark typed in the
// first is the first section's, never the last one's.
TEST_F(MarkingScreenTest, SectionsWithoutIdsKeepTheirOwnMarks) {
    Json first{{"SectionName", "Question 1"}, {"TotalMarks", 20}};
    Json second{{"SectionName", "Question 2"}, {"TotalMarks", 30}};
    backend.reply("getLearnerScript", ok(script(7, "Ayanda Dube", Json::array({first, second}))));
    auto page = open();
    ASSERT_TRUE(page->markField(-1) && page->markField(-2));
    EXPECT_NE(page->markField(-1), page->markField(-2));
    type(page->markField(-1), "4");
    EXPECT_EQ(page->totalText(), "4.0/50");
    const auto held = AssessmentController::ensure().currentLearnerScript.get();
    ASSERT_TRUE(held && held->sections && held->sections->size() == 2);
    EXPECT_EQ((*held->sections)[0].marksAwarded, 4.0);
    EXPECT_FALSE((*held->sections)[1].marksAwarded.has_value());
    type(page->markField(-2), "25");
    EXPECT_EQ(page->totalText(), "29.0/50");
    EXPECT_EQ(page->markField(-1)->text(), "4");
}

TEST_F(MarkingScreenTest, RefusedCorrectionSaveUploadsNoMarkedScript) {
    backend.reply("saveMarksWithCorrection", refusal("Locked"));
    auto page = open();
    page->setCorrectedText(1, "x = 6");
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join("|").contains("Failed to save marks"); }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(backend.last("uploadAnnotatedScript"));
    EXPECT_FALSE(toastTexts().join("|").contains("Annotated PDF saved successfully"));
    EXPECT_NE(AssessmentController::ensure().currentLearnerScript.get()->status, "marked");
}

// The cards are built again at each step of the keyboard (a highlight moved, a suggestion
// accepted): the keyboard goes with the highlight to its section's card and stays in the panel.
TEST_F(MarkingScreenTest, TheAIPanelKeepsTheKeyboardOnItsCards) {
    backend.reply("acceptAISuggestion", Json{{"success", true}, {"code", 200}});
    auto page = openOnTwoSuggestions();
    ASSERT_TRUE(page);
    page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1")->setFocus();
    auto focused = [&] { return page->focusWidget() ? page->focusWidget()->objectName() : QString("(none)"); };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *card;
        int highlighted;
    } steps[] = {{Qt::Key_Tab, Qt::NoModifier, "ai_suggestion_2", 2},
                 {Qt::Key_Space, Qt::NoModifier, "ai_suggestion_2", 2},
                 {Qt::Key_Backtab, Qt::ShiftModifier, "ai_suggestion_1", 1},
                 {Qt::Key_Return, Qt::NoModifier, "ai_suggestion_1", 1}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.card);
        QTest::keyClick(page->focusWidget(), step.key, step.modifiers);
        ASSERT_TRUE(testutil::waitUntil([&] { return focused() == step.card && page->focusedSectionId() == step.highlighted; }, testutil::scaledWaitMs(8000)))
            << focused().toStdString();
        EXPECT_TRUE(page->aiPanel()->isAncestorOf(page->focusWidget()));
    }
    EXPECT_EQ(page->markField(2)->text(), "21.5");
    QTest::keyClick(page->focusWidget(), Qt::Key_Escape); // closed: 'Show AI panel' opens it again
    EXPECT_FALSE(page->aiPanelOpen());
    EXPECT_EQ(focused(), "aiPanelToggle");
}

// Tab on the last suggestion's card, or Shift+Tab on the first's, held the keyboard on the card:
// it could not leave the cards but by Escape, and the last card's read text, reasoning and buttons
// were out of its reach. There the keyboard goes on as everywhere else; between cards it still
// takes the highlight along.
TEST_F(MarkingScreenTest, TheKeyboardLeavesTheSuggestionCardsAtEitherEnd) {
    auto page = openOnTwoSuggestions();
    ASSERT_TRUE(page);
    // The card as the panel holds it now, shown (a panel built again shows a turn later) and with
    // the keyboard on it.
    auto onCard = [&](const char *name) -> AISuggestionCard * {
        AISuggestionCard *card = nullptr;
        const bool held = testutil::waitUntil([&] {
            card = page->aiPanel()->findChild<AISuggestionCard *>(name);
            if (card && card->isVisible() && page->focusWidget() != card)
                card->setFocus();
            return card && card->isVisible() && page->focusWidget() == card;
        }, 8000);
        return held ? card : nullptr;
    };
    AISuggestionCard *last = onCard("ai_suggestion_2");
    ASSERT_TRUE(last);
    QTest::keyClick(last, Qt::Key_Tab);
    QWidget *now = page->focusWidget();
    ASSERT_TRUE(now);
    EXPECT_NE(now, last);
    EXPECT_TRUE(last->isAncestorOf(now)) << now->objectName().toStdString(); // into the card's own controls
    EXPECT_EQ(page->focusedSectionId(), std::nullopt);                      // no highlight moved
    AISuggestionCard *first = onCard("ai_suggestion_1");
    ASSERT_TRUE(first);
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(page->focusWidget());
    EXPECT_NE(page->focusWidget(), first);
    EXPECT_FALSE(first->isAncestorOf(page->focusWidget()));
    first = onCard("ai_suggestion_1");
    ASSERT_TRUE(first);
    QTest::keyClick(first, Qt::Key_Tab); // between cards the highlight and the keyboard move on
    ASSERT_TRUE(testutil::waitUntil([&] { return page->focusedSectionId() == 2 && page->focusWidget() &&
                                                 page->focusWidget()->objectName() == "ai_suggestion_2"; }, testutil::scaledWaitMs(8000)));
}

// Adjust on a suggestion goes to the section's mark field: pressed with the mouse or the keyboard,
// the field takes the keyboard and the next keys are the section's mark, in place of the one there.
TEST_F(MarkingScreenTest, AdjustHandsTheKeyboardToTheSectionsMarkField) {
    auto page = openOnTwoSuggestions();
    ASSERT_TRUE(page);
    auto adjustOf = [&](int id) {
        return page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_" + QString::number(id))->adjustButton();
    };
    const struct {
        int section;
        bool keyboard;
        const char *typed, *mark;
    } cases[] = {{2, false, "7", "7.0"}, {1, true, "6.5", "6.5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        QPushButton *adjust = adjustOf(c.section);
        if (c.keyboard) {
            adjust->setFocus();
            QTest::keyClick(adjust, Qt::Key_Space);
        } else {
            QTest::mouseClick(adjust, Qt::LeftButton);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return page->focusWidget() == page->markField(c.section); }, testutil::scaledWaitMs(8000)))
            << (page->focusWidget() ? page->focusWidget()->objectName().toStdString() : "(none)");
        EXPECT_EQ(page->focusedSectionId(), c.section);
        QTest::keyClicks(page->focusWidget(), c.typed); // over the mark there
        const auto held = AssessmentController::ensure().currentLearnerScript.get();
        EXPECT_EQ(MarkingScreen::canonicalMark((*held->sections)[c.section - 1].marksAwarded), c.mark);
    }
}

// Moving by Tab a screen reader heard 'Accept AI suggestion', 'Adjust' and 'View what the AI read
// for this section' alike on every card: each is said with its section now.
TEST_F(MarkingScreenTest, TheSuggestionCardsControlsAreSaidWithTheirSection) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    Json s1 = section(1, "Question 1", 20, 15);
    s1["AISuggestedMark"] = 18;
    s1["AcceptedAISuggestion"] = 1;
    Json s2 = section(2, "Question 2", 30);
    s2["AISuggestedMark"] = 21.5;
    backend.reply("requestAIMarking", ok(Json::array({s1, s2})));
    auto page = open();
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    page->setAIPanelOpen(true);
    page->requestAISuggestions();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2"); }, testutil::scaledWaitMs(8000)));
    auto *second = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2");
    EXPECT_EQ(second->acceptButton()->accessibleName(), "Accept AI suggestion for Question 2");
    EXPECT_EQ(second->adjustButton()->accessibleName(), "Adjust the mark for Question 2");
    EXPECT_EQ(second->preview()->findChild<QToolButton *>("ai_extracted_line")->accessibleName(), "View what the AI read for Question 2");
    EXPECT_EQ(second->preview()->field()->accessibleName(), "Extracted text for Question 2");
    auto *first = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1");
    EXPECT_EQ(first->acceptButton()->accessibleName(), "AI suggestion for Question 1 already accepted");
}

// Suggestions that land while a mark is typed build the marks panel again: the field keeps the
// keyboard and what is typed, so the next keys go on with the mark ("7." then "5" is 7.5).
TEST_F(MarkingScreenTest, AMarkBeingTypedKeepsItsFieldWhenSuggestionsLand) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    Json s2 = section(2, "Question 2", 30);
    s2["AISuggestedMark"] = 21.5;
    backend.reply("requestAIMarking", ok(Json::array({section(1, "Question 1", 20, 15), s2})));
    auto page = open();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    page->markField(2)->setFocus();
    QTest::keyClicks(page->markField(2), "7.");
    page->requestAISuggestions();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2"); }, testutil::scaledWaitMs(8000)));
    ASSERT_EQ(page->focusWidget(), page->markField(2));
    EXPECT_EQ(page->markField(2)->text(), "7.");
    QTest::keyClicks(page->focusWidget(), "5");
    EXPECT_EQ(page->markField(2)->text(), "7.5");
    EXPECT_EQ(page->totalText(), "22.5/50");
    const auto held = AssessmentController::ensure().currentLearnerScript.get();
    EXPECT_EQ((*held->sections)[1].marksAwarded, 7.5);
}

// Next pressed while the AI read this learner's script: the next learner's panel showed its own
// script as being read ('Reading handwriting…' over placeholders) with Get AI suggestions off until
// the other script's answer came. It is offered there, and its own answer is the one shown.
TEST_F(MarkingScreenTest, AnotherLearnersSuggestionsStillOutDoNotHoldThisOnesPanel) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    backend.replyWith("requestAIMarking", [](const StandInRequest &r) {
        Json s2 = section(2, "Question 2", 30);
        s2["AISuggestedMark"] = r.field("AssessmentLearnerID") == "31008" ? 24 : 21;
        StandInReply reply = StandInReply::json(ok(Json::array({s2})));
        reply.delayMs = r.field("AssessmentLearnerID") == "31008" ? 100 : 800;
        return reply;
    });
    auto page = open();
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    auto trigger = [&]() -> QPushButton * {
        return page->aiPanel() ? page->aiPanel()->findChild<QPushButton *>("get_ai_suggestions_button") : nullptr;
    };
    page->requestAISuggestions();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestAIMarking") == 1 && trigger() && !trigger()->isEnabled(); }));
    await(page->stepLearner(true));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->bodyState() == "marking" && page->markField(1) && page->markField(1)->text() == "12.0"; }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(trigger());
    EXPECT_TRUE(trigger()->isEnabled());
    EXPECT_EQ(trigger()->text(), "Get AI suggestions");
    trigger()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestAIMarking") == 2; }));
    EXPECT_EQ(sent("requestAIMarking", "AssessmentLearnerID"), "31008");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2"); }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(testutil::waitForAnswers()); // the first learner's answer lands too, and changes nothing here
    const auto held = AssessmentController::ensure().currentLearnerScript.get();
    EXPECT_EQ(held->id, 31008);
    EXPECT_EQ((*held->sections)[1].aiSuggestedMark, 24.0);
    EXPECT_FALSE(AssessmentController::ensure().isRequestingAI.get());
    EXPECT_TRUE(trigger() && trigger()->isEnabled());
}

// An accept confirmed after Next: it took the next learner's refused text from its field (the
// mark before it came back, the message went and Save no longer refused) and moved the highlight
// on that learner's page. The next learner's page is left as it is.
TEST_F(MarkingScreenTest, AnAcceptConfirmedAfterNextLeavesTheNextLearnersPageAlone) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    backend.replyWith("getLearnerScript", [](const StandInRequest &r) {
        if (r.field("LearnerID") == "8")
            return StandInReply::json(ok(script(8, "Lerato Nkosi", Json::array({section(1, "Question 1", 20, 12), section(2, "Question 2", 30)}))));
        Json s1 = section(1, "Question 1", 20, 15);
        s1["AISuggestedMark"] = 18;
        return StandInReply::json(ok(script(7, "Ayanda Dube", Json::array({s1, section(2, "Question 2", 30)}))));
    });
    backend.reply("acceptAISuggestion", Json{{"success", true}});
    backend.delay("acceptAISuggestion", 600);
    auto page = open();
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    AISuggestionCard *card = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && (card = page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1")); }));
    card->acceptButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acceptAISuggestion") == 1; }));
    await(page->stepLearner(true));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->bodyState() == "marking" && page->markField(1) && page->markField(1)->text() == "12.0"; }, testutil::scaledWaitMs(8000)));
    type(page->markField(1), "25");
    ASSERT_FALSE(page->markErrorText(1).isEmpty());
    EXPECT_TRUE(testutil::waitForAnswers()); // the first learner's accept is confirmed meanwhile
    EXPECT_EQ(page->markField(1)->text(), "25");
    EXPECT_FALSE(page->markErrorText(1).isEmpty());
    EXPECT_FALSE(page->focusedSectionId().has_value());
}

// A mark emptied to be typed again, when suggestions land: the field came back as "0.0" with the
// cursor at its end, so the 5 typed next made 0.05, a mark the field takes. It stays empty.
TEST_F(MarkingScreenTest, AnEmptiedMarkStaysEmptyWhenSuggestionsLand) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    Json s2 = section(2, "Question 2", 30);
    s2["AISuggestedMark"] = 21.5;
    backend.reply("requestAIMarking", ok(Json::array({section(1, "Question 1", 20, 15), s2})));
    auto page = open();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    page->markField(1)->setFocus();
    page->markField(1)->selectAll();
    QTest::keyClick(page->markField(1), Qt::Key_Backspace);
    ASSERT_EQ(page->markField(1)->text(), "");
    page->requestAISuggestions();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_2"); }, testutil::scaledWaitMs(8000)));
    ASSERT_EQ(page->focusWidget(), page->markField(1));
    EXPECT_EQ(page->markField(1)->text(), "");
    QTest::keyClicks(page->focusWidget(), "5");
    EXPECT_EQ(page->markField(1)->text(), "5");
    const auto held = AssessmentController::ensure().currentLearnerScript.get();
    EXPECT_EQ((*held->sections)[0].marksAwarded, 5.0);
}

// Save, Next and Previous pressed from the keyboard: the panel goes behind 'Loading…' while the
// learners or the next script are read and is built again; the keyboard comes back to the button.
TEST_F(MarkingScreenTest, TheMarksPanelsButtonsKeepTheKeyboardThroughItsReloads) {
    auto page = open();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto focused = [&] { return page->focusWidget() ? page->focusWidget()->objectName() : QString("(none)"); };
    page->saveButton()->setFocus();
    QTest::keyClick(page->saveButton(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join("|").contains("Annotated PDF saved successfully"); }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(testutil::waitUntil([&] { return !AssessmentController::ensure().isSaving.get() && page->bodyState() == "marking"; }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(testutil::waitUntil([&] { return focused() == "saveMarksButton"; })) << focused().toStdString();
    testutil::drainEvents(); // a person's next key comes after the window has drawn the last one's result
    page->nextButton()->setFocus();
    QTest::keyClick(page->nextButton(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->markField(1) && page->markField(1)->text() == "12.0"; }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(testutil::waitUntil([&] { return focused() == "nextLearnerButton"; })) << focused().toStdString();
}

// A corrected read text is what the section's card shows from then on: built again (another card
// highlighted, a suggestion accepted) it showed the AI's text, and an edit there started from it.
TEST_F(MarkingScreenTest, ACorrectedReadTextStaysOnItsCardWhenTheCardsAreBuiltAgain) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    Json s1 = section(1, "Question 1", 20, 15);
    s1["AISuggestedMark"] = 18;
    s1["AIExtractedText"] = "x = 4";
    Json s2 = section(2, "Question 2", 30);
    s2["AISuggestedMark"] = 21.5;
    backend.reply("requestAIMarking", ok(Json::array({s1, s2})));
    auto page = open();
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    page->setAIPanelOpen(true);
    page->requestAISuggestions();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->aiPanel() && page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1"); }, testutil::scaledWaitMs(8000)));
    auto card = [&] { return page->aiPanel()->findChild<AISuggestionCard *>("ai_suggestion_1"); };
    card()->preview()->toggle();
    card()->preview()->field()->setPlainText("x = 6");
    page->moveFocus(1, true); // the cards are built again
    ASSERT_EQ(page->focusedSectionId(), 2);
    EXPECT_EQ(card()->preview()->field()->toPlainText(), "x = 6");
    ASSERT_TRUE(card()->preview()->isExpanded());
    card()->preview()->toggle();
    EXPECT_TRUE(testutil::waitUntil([&] { return card()->preview()->findChild<QToolButton *>("ai_extracted_line")->text() == "x = 6"; }));
    card()->preview()->toggle();
    card()->preview()->field()->setPlainText("x = 6, so y = 2");
    EXPECT_EQ(page->correctedTexts(), (QList<QPair<int, QString>>{{1, "x = 6, so y = 2"}}));
}

// A suggestion's reasoning or read text opened on its card closed again whenever the cards were
// built anew: at each highlight moved, each suggestion accepted on another card, so a teacher
// correcting one section's read text lost the box to any step on another. They stay as opened
// until the cards go (suggestions asked for anew, the panel closed).
TEST_F(MarkingScreenTest, WhatIsOpenedOnASuggestionCardStaysOpenWhenTheCardsAreBuiltAgain) {
    const Json paper{{"ID", 31}, {"Title", "Algebra test"}, {"TotalMarks", 50}, {"AIMarkingEnabled", 1}, {"MemoExtracted", 1}};
    Json s1 = section(1, "Question 1", 20, 15);
    s1["AISuggestedMark"] = 18;
    Json s2 = section(2, "Question 2", 30);
    s2["AISuggestedMark"] = 21.5;
    s2["AIReasoning"] = "Factorises correctly.\nThe last step drops a sign.";
    s2["AIExtractedText"] = "x^2 - 4 = (x - 2)(x + 2)";
    backend.reply("requestAIMarking", ok(Json::array({s1, s2})));
    backend.reply("acceptAISuggestion", Json{{"success", true}});
    auto page = open();
    AssessmentController::ensure().currentAssessment.set(Assessment::fromJson(paper));
    page->setAIPanelOpen(true);
    page->requestAISuggestions();
    auto card = [&](const char *name) { return page->aiPanel() ? page->aiPanel()->findChild<AISuggestionCard *>(name) : nullptr; };
    ASSERT_TRUE(testutil::waitUntil([&] { return card("ai_suggestion_2"); }, testutil::scaledWaitMs(8000)));
    card("ai_suggestion_2")->toggleReasoning();
    card("ai_suggestion_2")->preview()->toggle();
    const struct {
        const char *step;
        std::function<void()> run;
    } steps[] = {{"highlight moved", [&] { page->moveFocus(2, false); }},
                 {"another card's suggestion accepted", [&] { card("ai_suggestion_1")->acceptButton()->click(); }}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        const QPointer<AISuggestionCard> before = card("ai_suggestion_2");
        step.run();
        ASSERT_TRUE(testutil::waitUntil([&] { return card("ai_suggestion_2") && card("ai_suggestion_2") != before.data(); },
                                        testutil::scaledWaitMs(8000)));
        EXPECT_TRUE(card("ai_suggestion_2")->preview()->isExpanded());
        EXPECT_EQ(card("ai_suggestion_2")->preview()->lineText(), "Hide extracted text");
        EXPECT_EQ(card("ai_suggestion_2")->reasoningText(), "Factorises correctly.\nThe last step drops a sign.");
        EXPECT_FALSE(card("ai_suggestion_1")->preview()->isExpanded());
    }
    page->setAIPanelOpen(false);
    page->setAIPanelOpen(true);
    ASSERT_TRUE(card("ai_suggestion_2"));
    EXPECT_FALSE(card("ai_suggestion_2")->preview()->isExpanded());
    EXPECT_EQ(card("ai_suggestion_2")->reasoningText(), "Factorises correctly.");
}

// The role segments and Save read on their fills: 'Teacher' white on the pure red at 4.0:1,
// 'Moderator' grey on white at 3.95:1 and 'Save Marks & PDF' white on the plain green at 2.5:1.
TEST_F(MarkingScreenTest, TheRoleSegmentsAndSaveReadOnTheirFills) {
    auto page = open();
    for (const bool teacher : {true, false}) {
        SCOPED_TRACE(teacher);
        page->setTeacherMode(teacher);
        testutil::drainEvents();
        QStringList faint;
        for (const testutil::FaintText &f : testutil::faintTextList(page.get()))
            faint << f.text + QStringLiteral(" at ") + QString::number(f.ratio, 'f', 2);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(" | ").toStdString();
    }
    EXPECT_EQ(page->penColour(), QColor(Qt::green)); // the pen's own colour is not text
    const QRegularExpression fill(QStringLiteral("background:(#[0-9a-fA-F]{6})"));
    const QRegularExpressionMatch save = fill.match(page->saveButton()->styleSheet());
    ASSERT_TRUE(save.hasMatch());
    EXPECT_GE(KitColors::contrastRatio(QColor(save.captured(1)), Qt::white), 4.5) << save.captured(1).toStdString();
}

// A suggestion's reasoning opened in full only to a click: a keyboard user could not reach it and
// a screen reader heard its first line alone. It is a control of its own now, opened and closed
// from the keyboard, and said as shown.
TEST_F(MarkingScreenTest, TheReasoningOpensFromTheKeyboard) {
    AssessmentSection s = AssessmentSection::fromJson(section(1, "Question 1", 20, 15));
    s.aiSuggestedMark = 18;
    s.aiReasoning = QStringLiteral("Isolates x correctly.\nBut the check at the end uses the wrong sign, so one mark is lost.");
    AISuggestionCard card(s, false, true, AISuggestionActions{});
    card.resize(360, 400);
    card.show();
    card.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    EXPECT_EQ(testutil::accessibilityProblems(&card), QStringList());
    auto *reasoning = card.findChild<QPushButton *>("aiReasoningToggle");
    ASSERT_TRUE(reasoning);
    EXPECT_TRUE(reasoning->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(reasoning->accessibleName(), "Isolates x correctly.");
    reasoning->setFocus();
    QTest::keyClick(reasoning, Qt::Key_Space);
    EXPECT_EQ(card.reasoningText(), s.aiReasoning);
    EXPECT_EQ(reasoning->accessibleName(), s.aiReasoning);
    QTest::keyClick(reasoning, Qt::Key_Space);
    EXPECT_EQ(card.reasoningText(), "Isolates x correctly.");
}

// Save Marks & PDF, then the page closed while the marks went: the marks were saved but the
// marked script was never sent, without a word, so the learner's script stayed unmarked. The
// script shown when Save was pressed is still uploaded.
TEST_F(MarkingScreenTest, TheMarkedScriptIsSentWhenThePageClosesDuringTheSave) {
    auto page = open();
    type(page->markField(2), "20");
    backend.delay("saveMarks", 300);
    fireAndForget(page->saveMarksAndAnnotations(), "save");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("saveMarks") == 1; }));
    page.reset();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("uploadAnnotatedScript")); }, testutil::scaledWaitMs(8000)));
    const auto upload = backend.last("uploadAnnotatedScript");
    ASSERT_TRUE(upload->file("File"));
    EXPECT_EQ(upload->file("File")->data, shown);
    EXPECT_EQ(sent("uploadAnnotatedScript", "AssessmentLearnerID"), "31007");
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join("|").contains("Annotated PDF saved successfully"); }));
}

// A learner's name or a paper's title of one word longer than the marks panel (a name and surname
// run together, a title pasted with underscores) was cut at the panel's edge, its end lost. The
// word is broken where the line ends and shown whole.
TEST_F(MarkingScreenTest, ALongWordInTheLearnersNameOrTitleIsWholeInTheMarksPanel) {
    const std::string word = "NomvulaPreciousMthembu" + std::string(60, 'e');
    Json one = marking_screen_test_detail::script(7, word.c_str(), Json::array({section(1, "Question 1", 20, 15)}));
    one["AssessmentTitle"] = word;
    backend.reply("getLearnerScript", ok(one));
    auto page = open(7, 800);
    page->resize(800, 600);
    testutil::drainEvents();
    EXPECT_LE(page->minimumSizeHint().width(), 800);
    for (const char *name : {"markingLearnerName", "markingAssessmentTitle"}) {
        auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
        if (!label) {
            ADD_FAILURE() << "no " << name;
            continue;
        }
        if (auto *clamped = dynamic_cast<KClampedLabel *>(label)) { // its lines, the word whole among them
            EXPECT_EQ(clamped->fullText().toStdString(), word);
            EXPECT_EQ(QString(clamped->text()).remove(QLatin1Char('\n')).toStdString(), word);
        } else {
            EXPECT_EQ(label->text().toStdString(), word) << name;
        }
        EXPECT_LE(label->mapTo(page.get(), QPoint(label->width(), 0)).x(), 800) << name;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
        EXPECT_LE(label->minimumSizeHint().width(), label->width()) << name; // else its word is cut at its edge
    }
    EXPECT_EQ(testutil::cutTexts(page.get()).join("\n").toStdString(), "");
}
