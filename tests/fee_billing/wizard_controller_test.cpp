// The bulk invoice wizard's state against the stand-in backend: which learners a choice targets,
// the checks between steps, what preview, generation, retry, template and add-parent requests
// carry, the outcome messages and the merge of retries.
#include "answers_util.h"
#include "billing_world.h"

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_billing/bulk_invoice_wizard_controller.h"
#include "controllers/learners/learner_controller.h"
#include "core/di.h"
#include "utils/type_util.h"

namespace wizard_controller_test_detail {
// The id is text, as the learner model holds it, so tests can pass ids that are no numbers
// ("L-10", "none"). The wizard itself turns them into the numeric ids it bills.
LearnersModal learner(const char *id, const char *grade, const char *name = "A") {
    LearnersModal l;
    l.id = QString::fromLatin1(id);
    l.name = QString::fromLatin1(name);
    l.surname = QStringLiteral("B");
    l.graad = grade ? QString::fromLatin1(grade) : QString();
    l.regKlas = QStringLiteral("8A");
    return l;
}
Json structure(int id, double amount) {
    return Json{{"fee_structure_id", id}, {"name", "S" + std::to_string(id)}, {"amount", amount}};
}
// Gives an expected list its type, since a bare braced list cannot stand as an argument of
// EXPECT_EQ.
QList<qint64> ids(std::initializer_list<qint64> l) { return QList<qint64>(l); }
} // namespace wizard_controller_test_detail

class WizardControllerTest : public BillingTest {
protected:
    // Held by pointer because several tests replace the wizard or destroy it while a request is
    // out. It is built together with the fixture, so before SetUp has signed in; tests that depend
    // on the session or the clock at opening build a fresh one.
    std::unique_ptr<BulkInvoiceWizardController> wizard = std::make_unique<BulkInvoiceWizardController>();

    // Steps 1 to 3 done: structures 7 then 3, the given target, the default details.
    void readyForPreview() {
        using namespace wizard_controller_test_detail;
        // The learners are handed over directly, without a request. Structure 7 is ticked before 3
        // so that a request which sorted them would show.
        wizard->setLearners({learner("11", "8"), learner("12", "9"), learner("13", "8")});
        wizard->setStructureSelected(7, true);
        wizard->setStructureSelected(3, true);
        // Two steps forward lead from step 0 (structures) over step 1 (target) to step 2
        // (details). The preview has not been asked for yet; that happens on the next call of
        // nextStep.
        ASSERT_TRUE(wizard->nextStep());
        ASSERT_TRUE(wizard->nextStep());
    }
};

// A template holds fee structures and grades, not learners: one saved from a run for a few chosen
// learners targeted every learner, so its next "Generate Now" billed the whole school. Such a run
// saves no template and says why; the run itself goes out as chosen.
TEST_F(WizardControllerTest, ARunForChosenLearnersSavesNoTemplateThatWouldBillEveryone) {
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 1}, {"failed_count", 0}}));
    backend.reply("fees_createInvoiceTemplate", ok(Json{{"template_id", 4}}));
    wizard->setLearners({wizard_controller_test_detail::learner("11", "8"), wizard_controller_test_detail::learner("12", "9")});
    wizard->setStructureSelected(7, true);
    ASSERT_TRUE(wizard->nextStep());
    // The target type has to be set before a learner is ticked, because changing it clears the
    // learners ticked so far.
    wizard->setTargetType("individual");
    wizard->setLearnerSelected(12, true);
    ASSERT_TRUE(wizard->nextStep());
    wizard->shouldSaveTemplate = true;
    wizard->templateName = "Extra lessons";
    await(wizard->generateInvoices());
    // Learner 11 is loaded too but not ticked, so a single "12" shows that the run kept to the
    // choice.
    EXPECT_EQ(valuesSent("fees_generateBulkInvoices", "learner_ids"), (QStringList{"12"}));
    EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0);
    EXPECT_EQ(wizard->currentStep(), 4);
    EXPECT_TRUE(toastTexts().contains("Success: Invoices generated successfully!"));
    // The template's message is the last one, after the run's own success message: the outcome of
    // the billing is told first and is not replaced by the refusal to save.
    EXPECT_EQ(lastToast(), "Error: The template was not saved: a template cannot hold individually chosen learners and would "
                           "invoice every learner. Choose all learners or grades to save one.");
}

TEST_F(WizardControllerTest, TargetsFollowTheChoiceInThePartsOrder) {
    using namespace wizard_controller_test_detail;
    // The list mixes ids that are none ("L-10", "none"), learner 30 twice, a learner without a
    // grade (20) and a grade that is no number ("R"), so each rule below has a row that would
    // break it.
    wizard->setLearners({learner("L-10", "9"), learner("20", ""), learner("none", "8"), learner("30", "10"),
                         learner("10", "9"), learner("40", "8"), learner("30", "10"), learner("50", "R")});
    // Grades are sorted as text, which puts "10" before "8", and the empty grade of learner 20 is
    // not offered as a choice.
    EXPECT_EQ(wizard->availableGrades(), (QStringList{"10", "8", "9", "R"}));
    // No 0, no repeat, grade-less included; "L-10" is no learner id (not learner -10).
    EXPECT_EQ(wizard->targetLearnerIds(), ids({20, 30, 10, 40, 50}));

    wizard->setTargetType("grade");
    wizard->setGradeSelected("9", true);
    wizard->setGradeSelected("8", true);
    EXPECT_EQ(wizard->targetLearnerIds(), ids({10, 40})); // loaded order, "none" and "L-10" are no ids
    // This counts the rows in the chosen grades, not the ids that can be billed: "L-10", "none",
    // 10 and 40 make four, though only 10 and 40 are targets.
    EXPECT_EQ(wizard->filteredLearnerCount(), 4);

    wizard->setTargetType("individual");
    EXPECT_TRUE(wizard->selectedGrades().isEmpty());
    wizard->setLearnerSelected(40, true);
    wizard->setLearnerSelected(20, true);
    // Ticking 40 a second time neither adds it again nor unticks it.
    wizard->setLearnerSelected(40, true);
    wizard->setLearnerSelected(0, true); // "none" ticked by hand: no learner to bill
    // Learners ticked by hand stay in the order of ticking, 40 before 20. Select All below goes
    // back to the loaded order.
    EXPECT_EQ(wizard->targetLearnerIds(), ids({40, 20}));
    wizard->selectAllLearners();
    EXPECT_EQ(wizard->targetLearnerIds(), ids({20, 30, 10, 40, 50}));
    wizard->setTargetType("grade");
    // Switching the type drops the ticked learners. With the grade type and no grade ticked the
    // target is nobody, not everybody, so an unfinished choice cannot bill the whole school.
    EXPECT_TRUE(wizard->selectedLearnerIds().isEmpty());
    EXPECT_TRUE(wizard->targetLearnerIds().isEmpty());
}

// An id that is none is never billed: a learner's "-3" was sent with the others by Select All,
// and a failed learner sent back as 1e300 was retried as learner 9223372036854775807.
TEST_F(WizardControllerTest, IdsThatAreNoneAreNeitherBilledNorRetried) {
    using namespace wizard_controller_test_detail;
    wizard->setLearners({learner("-3", "8"), learner("0", "8"), learner("21", "8")});
    wizard->setTargetType("individual");
    wizard->selectAllLearners();
    // Select All leaves out "-3" and "0": an id has to be a positive number to be billed, which
    // leaves 21.
    EXPECT_EQ(wizard->targetLearnerIds(), ids({21}));

    backend.reply("fees_generateBulkInvoices",
                  ok(Json{{"generated_count", 0},
                          {"failed_count", 3},
                          {"failed_learners", Json::array({Json{{"learner_id", 1e300}, {"reason", "Closed"}}, Json{{"learner_id", -4}, {"reason", "Closed"}},
                                                           Json{{"learner_id", 21}, {"reason", "Closed"}}})}}));
    // The first retry list comes from a run for "all", where the same rule applies: of the three
    // loaded learners only 21 is a target.
    wizard->setTargetType("all");
    wizard->setStructureSelected(7, true);
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(wizard->nextStep());
    await(wizard->generateInvoices());
    const auto failed = wizard->failedLearners();
    // All three entries stay in the list so the user sees every failure; an id that cannot be a
    // learner is set to 0 instead of being clamped or cut to some other number.
    ASSERT_EQ(failed.size(), 3);
    EXPECT_EQ(failed[0].learnerId, 0);
    EXPECT_EQ(failed[1].learnerId, 0);
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 1}, {"failed_count", 0}}));
    await(wizard->retryFailedLearners());
    // Entries with id 0 are shown but skipped by the retry, so of 1e300, -4 and 21 only 21 goes
    // out.
    EXPECT_EQ(valuesSent("fees_generateBulkInvoices", "learner_ids"), (QStringList{"21"}));
}

TEST_F(WizardControllerTest, EachStepChecksItsChoiceBeforeMovingOn) {
    using namespace wizard_controller_test_detail;
    wizard->setLearners({learner("11", "8")});
    // Nothing is ticked yet, so the first step refuses and says why; nextStep returns false
    // whenever its check fails.
    EXPECT_FALSE(wizard->nextStep());
    EXPECT_EQ(lastToast(), "Error: Please select at least one fee structure");
    wizard->setStructureSelected(7, true);
    EXPECT_TRUE(wizard->nextStep());
    // Each target type has its own check and its own message. "all" needs no further choice and
    // passes as soon as learners are loaded.
    wizard->setTargetType("individual");
    EXPECT_FALSE(wizard->nextStep());
    EXPECT_EQ(lastToast(), "Error: Please select at least one learner");
    wizard->setTargetType("grade");
    EXPECT_FALSE(wizard->nextStep());
    EXPECT_EQ(lastToast(), "Error: Please select at least one grade");
    wizard->setTargetType("all");
    EXPECT_TRUE(wizard->nextStep());
    // The field starts out filled with a default date, so it has to be emptied to reach this
    // check. An empty date and an unreadable one get different messages.
    wizard->dueDate = "";
    EXPECT_FALSE(wizard->nextStep());
    EXPECT_EQ(lastToast(), "Error: Please enter a due date");
    EXPECT_EQ(wizard->currentStep(), 2);
    // Text that is no date would be every invoice's due date.
    for (const char *notADate : {"next Friday", "31/01/2026", "2026-02-30", "2026-1-5", " 2026-01-30"}) {
        // The texts fail for different reasons: "2026-02-30" has the right form but is no day of
        // the calendar, "2026-1-5" lacks the leading zeros, and the leading blank in the last one
        // is not trimmed away.
        wizard->dueDate = QString::fromLatin1(notADate);
        EXPECT_FALSE(wizard->nextStep()) << notADate;
        EXPECT_EQ(lastToast(), "Error: Please enter the due date as YYYY-MM-DD") << notADate;
        EXPECT_EQ(wizard->currentStep(), 2) << notADate;
    }
    // Save as Template asked for without a name: said, not left unsaved without a word.
    wizard->dueDate = "2031-05-09";
    // The date is valid again by now, so the refusals that follow can come only from the template
    // name.
    wizard->shouldSaveTemplate = true;
    for (const char *blank : {"", "   ", "\u200d", " \u200b\u2060"}) {
        // The names include zero-width characters, which a plain trim leaves in place although the
        // user would see an empty name. They are read as UTF-8 because Latin-1 would turn them
        // into visible characters.
        wizard->templateName = QString::fromUtf8(blank);
        EXPECT_FALSE(wizard->nextStep()) << blank;
        EXPECT_EQ(lastToast(), "Error: Please enter a template name") << blank;
        EXPECT_EQ(wizard->currentStep(), 2) << blank;
    }
    wizard->shouldSaveTemplate = false;
    wizard->previousStep();
    EXPECT_EQ(wizard->currentStep(), 1);
    // Stepping back drops no choices: structure 7 is still ticked on step 1.
    EXPECT_EQ(wizard->selectedStructureIds(), ids({7}));
    // The preview is requested only once the checks of step 2 have passed, so the refused attempts
    // above must not have reached the backend.
    EXPECT_EQ(backend.count("fees_previewBulkInvoices"), 0);
}

TEST_F(WizardControllerTest, DueDateIsThirtyDaysOnAcrossTheYearEnd) {
    // The default due date is worked out when a wizard is built, so the clock must be set first.
    // That is why the next line builds its own wizard instead of using the fixture's, which is
    // older than this setting.
    setNow(2025, 12, 31);
    EXPECT_EQ(BulkInvoiceWizardController().dueDate, "2026-01-30");
}

TEST_F(WizardControllerTest, PreviewAndGenerationSendTheChoicesAutoEmailOnlyWhenGenerating) {
    // The reply mixes numbers and number texts, as the backend may send either; the preview keeps
    // it as it came, and it is read through TypeUtil.
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 3}, {"total_amount", "5175.00"}, {"total_vat", 675}}));
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 3}, {"failed_count", 0}}));
    readyForPreview();
    // These values are set to something definite before the request, so the fields checked below
    // show that the wizard's own settings are sent.
    wizard->includeVat = false;
    wizard->autoEmail = false;
    wizard->paymentTerms = "14";
    wizard->dueDate = "2031-05-09";
    // True means that the checks passed and the request is on its way. The step moves to 3 only
    // when the reply has arrived, so the test has to wait for isLoading to end before it looks.
    ASSERT_TRUE(wizard->nextStep());
    EXPECT_TRUE(wizard->isLoading());
    ASSERT_TRUE(testutil::waitUntil([&] { return !wizard->isLoading(); }));
    EXPECT_EQ(wizard->currentStep(), 3);
    EXPECT_EQ(TypeUtil::toInt(wizard->previewData()["invoice_count"]), 3);

    const QString preview = "fees_previewBulkInvoices";
    // The order of the fields is compared too. There is no auto_email here, since a preview sends
    // no invoices.
    EXPECT_EQ(keysSent(preview), (QStringList{"SID", "school_id", "fee_structure_ids", "learner_ids", "due_date",
                                              "payment_terms_days", "include_discounts", "include_vat"}));
    // The structures go out in the order they were ticked, 7 before 3.
    EXPECT_EQ(valuesSent(preview, "fee_structure_ids"), (QStringList{"7", "3"}));
    EXPECT_EQ(valuesSent(preview, "learner_ids"), (QStringList{"11", "12", "13"}));
    EXPECT_EQ(sent(preview, "due_date"), "2031-05-09");
    EXPECT_EQ(sent(preview, "payment_terms_days"), "14");
    // Yes and no travel as "1" and "0". Discounts were left untouched, so this "1" is the wizard's
    // default.
    EXPECT_EQ(sent(preview, "include_discounts"), "1");
    EXPECT_EQ(sent(preview, "include_vat"), "0");

    await(wizard->generateInvoices());
    const QString gen = "fees_generateBulkInvoices";
    // The same fields as the preview in the same order, with auto_email added at the end; what is
    // billed is thus described just as what was previewed.
    EXPECT_EQ(keysSent(gen), (QStringList{"SID", "school_id", "fee_structure_ids", "learner_ids", "due_date",
                                          "payment_terms_days", "include_discounts", "include_vat", "auto_email"}));
    EXPECT_EQ(sent(gen, "auto_email"), "0");
    EXPECT_EQ(wizard->currentStep(), 4);
    EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0);
}

TEST_F(WizardControllerTest, GenerationMessageFollowsTheCounts) {
    const std::pair<Json, const char *> cases[] = {
        {Json{{"generated_count", 4}, {"failed_count", 0}}, "Success: Invoices generated successfully!"},
        {Json{{"generated_count", 3}, {"failed_count", 1}}, "Success: 3 invoice(s) generated, 1 learner(s) failed"},
        {Json{{"generated_count", 0}, {"failed_count", 4}}, "Error: No invoices were generated: 4 learner(s) failed"},
    };
    for (const auto &[reply, message] : cases) {
        // A new wizard for each row, so that neither the step nor the counts of the last run carry
        // over.
        wizard = std::make_unique<BulkInvoiceWizardController>();
        backend.reply("fees_previewBulkInvoices", ok(Json::object()));
        backend.reply("fees_generateBulkInvoices", ok(reply));
        readyForPreview();
        // Called straight from step 2: generateInvoices does not depend on a preview having been
        // shown.
        await(wizard->generateInvoices());
        EXPECT_EQ(lastToast(), QString::fromLatin1(message));
        // Even with 0 generated and 4 failed the wizard goes on to the results, where the failed
        // learners are listed. This differs from a refused run, which stays where it was.
        EXPECT_EQ(wizard->currentStep(), 4);
    }
}

TEST_F(WizardControllerTest, TemplateIsSavedAfterGenerationAndItsFailureReported) {
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 3}, {"failed_count", 0}}));
    backend.reply("fees_createInvoiceTemplate", refusal("Name taken"));
    readyForPreview();
    // The target is changed after the steps were passed; the setters work on any step before the
    // run. Grades 9 and 8 together cover all three learners, so the run still bills 11, 12 and 13.
    wizard->setTargetType("grade");
    wizard->setGradeSelected("9", true);
    wizard->setGradeSelected("8", true);
    wizard->shouldSaveTemplate = true;
    wizard->templateName = "Term fees";
    await(wizard->generateInvoices());
    const QString t = "fees_createInvoiceTemplate";
    // A template carries what can be used again: grades rather than learner ids, and payment terms
    // rather than a due date.
    EXPECT_EQ(keysSent(t), (QStringList{"SID", "school_id", "name", "description", "fee_structure_ids", "target_grades",
                                        "is_recurring", "payment_terms_days", "auto_email", "include_vat", "is_active"}));
    EXPECT_EQ(sent(t, "description"), "Created from bulk invoice wizard");
    EXPECT_EQ(valuesSent(t, "target_grades"), (QStringList{"9", "8"}));
    EXPECT_EQ(valuesSent("fees_generateBulkInvoices", "learner_ids"), (QStringList{"11", "12", "13"}));
    // The refused template does not undo the run: the invoices exist, so the results are shown and
    // the success message stands beside the error.
    EXPECT_EQ(wizard->currentStep(), 4);
    EXPECT_TRUE(toastTexts().contains("Success: Invoices generated successfully!"));
    EXPECT_EQ(lastToast(), "Error: The template was not saved: Name taken");

    // No reply in time to the template: it may exist, so no "was not saved" (saving it by hand would
    // make two); the words say to check first.
    wizard->newBatch();
    // The limit of 300 ms lies below the template's delay of 900 ms, so only the saving runs out
    // of time; the generation before it is answered at once.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_createInvoiceTemplate", ok(Json{{"template_id", 4}}));
    backend.delay("fees_createInvoiceTemplate", 900);
    readyForPreview();
    wizard->shouldSaveTemplate = true;
    wizard->templateName = "Term fees";
    await(wizard->generateInvoices());
    EXPECT_EQ(wizard->currentStep(), 4);
    EXPECT_EQ(lastToast(), "Error: No reply came in time: saving the template may still be running. Please check whether it "
                           "finished before running it again.");
    // The options belong to the shared HttpService, so the short limit would otherwise apply to
    // the requests below as well.
    HttpService::instance().options().receiveTimeoutMs = 30000;
    backend.delay("fees_createInvoiceTemplate", 0);

    // "all" sends no grades (null), an empty name saves nothing.
    wizard->newBatch();
    // JSON null stands for "no restriction by grade" and differs from an empty list.
    EXPECT_EQ(wizard->templateFields()["target_grades"], Json());
    // Forgets the requests counted so far; the count of 0 at the end then speaks for the last run
    // alone.
    backend.reset();
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 1}}));
    readyForPreview();
    wizard->shouldSaveTemplate = true;
    // This call bypasses nextStep and with it the check of the template name, so generateInvoices
    // has to make sure itself that a blank name saves nothing.
    await(wizard->generateInvoices());
    EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0);
}

TEST_F(WizardControllerTest, RefusedPreviewOrGenerationKeepsTheStepAndEveryChoice) {
    backend.reply("fees_previewBulkInvoices", refusal("Fee structure 3 is inactive"));
    backend.reply("fees_generateBulkInvoices", refusal("Billing is closed"));
    readyForPreview();
    wizard->templateName = "kept";
    // The choices themselves are valid, so this returns true; the backend's refusal arrives later
    // and shows only in the step, which stays at 2.
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(testutil::waitUntil([&] { return !wizard->isLoading(); }));
    EXPECT_EQ(wizard->currentStep(), 2);
    // The reason the gateway has shown is said once, not again after the wizard's lead.
    EXPECT_EQ(toastTexts().filter("inactive"), QStringList{"Error: Fee structure 3 is inactive"});
    // A refused preview leaves no data behind that could be taken for the figures of the current
    // choices.
    EXPECT_TRUE(wizard->previewData().empty());

    // The same wizard tries again without any choice being made anew, which shows that the refusal
    // has left it usable.
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 3}}));
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(testutil::waitUntil([&] { return !wizard->isLoading(); }));
    ASSERT_EQ(wizard->currentStep(), 3);
    await(wizard->generateInvoices());
    EXPECT_EQ(wizard->currentStep(), 3);
    // The flag must be cleared on a refusal too; left set, it would block both another run and the
    // way back.
    EXPECT_FALSE(wizard->isGenerating());
    EXPECT_EQ(toastTexts().filter("Billing is closed"), QStringList{"Error: Billing is closed"});
    EXPECT_EQ(wizard->selectedStructureIds(), wizard_controller_test_detail::ids({7, 3}));
    EXPECT_EQ(wizard->templateName, "kept");
    EXPECT_TRUE(wizard->generationResult().empty());
}

// The wizard closed (the app bar's back arrow) while a run is out lets it go on: what became of it
// is still said, a template asked for is still saved after it, and nothing once the session that
// sent it has ended.
TEST_F(WizardControllerTest, ARunOutWhenTheWizardIsClosedStillSaysWhatBecameOfIt) {
    // Refused in the wizard's words (a "message"): a "desc" is said by the gateway, not the wizard.
    StandInReply refused = StandInReply::json(Json{{"success", false}, {"message", "Billing is closed"}});
    StandInReply done = StandInReply::json(ok(Json{{"generated_count", 3}, {"failed_count", 0}}));
    // The four rows pair each reply, refused or done, with the session staying or ending. A
    // template is saved only when the run succeeded and its session is still there.
    struct Case {
        StandInReply reply;
        bool sessionEnds;
        const char *said; // nullptr: nothing is said
        bool templateSaved;
    } cases[] = {
        {refused, false, "Error: Error generating invoices: ", false},
        {done, false, "Success: Invoices generated successfully!", true},
        {refused, true, nullptr, false},
        {done, true, nullptr, false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended");
        // The rows before may have ended with another session signed in, so each row starts by
        // signing in again, and the wizard is built after that.
        signIn();
        wizard = std::make_unique<BulkInvoiceWizardController>();
        readyForPreview();
        wizard->shouldSaveTemplate = true;
        wizard->templateName = "Monthly";
        backend.replySequence("fees_generateBulkInvoices", {c.reply});
        backend.hold("fees_generateBulkInvoices"); // answered only once the wizard has closed
        backend.reply("fees_createInvoiceTemplate", ok(Json{{"template_id", 4}}));
        // Messages of earlier rows would otherwise satisfy, or break, the checks on what is said
        // in this one.
        toaster.shown.clear();
        // The backend goes on counting across the rows, so each row compares with the counts taken
        // here.
        const int templates = backend.count("fees_createInvoiceTemplate");
        const int runs = backend.count("fees_generateBulkInvoices");
        // Nobody awaits the run, as nobody would once the wizard is closed; the task has to live
        // on by itself.
        fireAndForget(wizard->generateInvoices(), "generate");
        // The request must have reached the backend before the wizard goes. Closed any earlier,
        // the test would cover a run that was never sent.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_generateBulkInvoices") == runs + 1; }));
        wizard.reset(); // closed while the run is out
        // The change of session comes before the release, so the reply arrives when the session
        // that asked for it is already gone.
        if (c.sessionEnds)
            signIn(QStringLiteral("another-session"));
        backend.release("fees_generateBulkInvoices");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        } else {
            ASSERT_TRUE(testutil::settle()); // the gateway's own notice of the refusal aside, the wizard says nothing
            // Without its first letter the word matches both "Invoice" and "invoice", wherever it
            // stands in a message.
            EXPECT_FALSE(toastTexts().join('|').contains("nvoice")) << toastTexts().join('|').toStdString();
        }
        if (c.templateSaved) {
            // The wizard no longer exists at this point, so the name and the choices for the
            // template must have been kept by the run itself and not read back from the
            // controller.
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createInvoiceTemplate") == templates + 1; }));
            EXPECT_EQ(sent("fees_createInvoiceTemplate", "name"), "Monthly");
        } else {
            EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), templates);
        }
    }
    wizard = std::make_unique<BulkInvoiceWizardController>();
}

TEST_F(WizardControllerTest, GenerationCannotBeStartedTwice) {
    StandInReply slow = StandInReply::json(ok(Json{{"generated_count", 400}}));
    // The delay keeps the first run out while the second call is made; with an instant reply the
    // two would simply follow each other.
    slow.delayMs = 300;
    backend.replySequence("fees_generateBulkInvoices", {slow});
    readyForPreview();
    auto first = wizard->generateInvoices();
    // The flag is set before the call returns, not when the reply arrives, so there is no gap in
    // which a second press gets through.
    EXPECT_TRUE(wizard->isGenerating());
    // The second call ends at once without a request or a result of its own; the count of 400
    // below comes from the first.
    await(wizard->generateInvoices());
    await(std::move(first));
    EXPECT_EQ(backend.count("fees_generateBulkInvoices"), 1);
    EXPECT_EQ(wizard->generatedCount(), 400);
}

// While a run is out the wizard cannot step back, so the template saved after it and a later
// retry carry the choices that were billed, not ones changed meanwhile.
TEST_F(WizardControllerTest, NoStepBackWhileARunIsOut) {
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 3}}));
    backend.reply("fees_generateBulkInvoices",
                  ok(Json{{"generated_count", 2}, {"failed_count", 1}, {"failed_learners", Json::array({Json{{"learner_id", 12}}})}}));
    backend.reply("fees_createInvoiceTemplate", ok(Json{{"template_id", 4}}));
    readyForPreview();
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(testutil::waitUntil([&] { return !wizard->isLoading(); }));
    ASSERT_EQ(wizard->currentStep(), 3);
    wizard->shouldSaveTemplate = true;
    wizard->templateName = "Term fees";
    // Set only after the preview, so that just the run, and the retry further down, stay out long
    // enough to try the way back.
    backend.delay("fees_generateBulkInvoices", 300);
    auto run = wizard->generateInvoices();
    ASSERT_TRUE(wizard->isGenerating());
    // Ignored without a message while the run is out; the step is still 3 directly afterwards.
    wizard->previousStep();
    EXPECT_EQ(wizard->currentStep(), 3);
    await(std::move(run));
    EXPECT_EQ(wizard->currentStep(), 4);
    // The template was sent after the run had been answered, and still holds the structures that
    // were billed, in their order.
    EXPECT_EQ(valuesSent("fees_createInvoiceTemplate", "fee_structure_ids"), (QStringList{"7", "3"}));

    // A retry out likewise; the results step never steps back at all.
    auto retry = wizard->retryFailedLearners();
    // A retry sets the same flag as a run, so the same guards hold for both.
    ASSERT_TRUE(wizard->isGenerating());
    wizard->previousStep();
    await(std::move(retry));
    EXPECT_EQ(wizard->currentStep(), 4);
    // Once the run has failed, BACK works again.
    wizard->newBatch();
    // newBatch has put the wizard back to its first step with nothing chosen, so the helper can
    // walk the steps again.
    readyForPreview();
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(testutil::waitUntil([&] { return !wizard->isLoading(); }));
    backend.replyRaw("fees_generateBulkInvoices", 500, "down", "text/plain");
    await(wizard->generateInvoices());
    // The failed run kept step 3 and cleared the flag, so this goes back to step 2.
    wizard->previousStep();
    EXPECT_EQ(wizard->currentStep(), 2);
}

// The backend answers a whole school's run only when it is done: past the usual reply limit the
// result still arrives; past the long one the user is told it may still be running, not to retry.
TEST_F(WizardControllerTest, ALongRunOutlastsTheUsualReplyLimitAndNoReplyIsNoFailure) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 1199}, {"failed_count", 1},
                                                       {"failed_learners", Json::array({Json{{"learner_id", 12}}})}}));
    // The reply takes 900 ms against a usual limit of 300 ms. The run still succeeds because
    // generation waits for longJobReceiveTimeoutMs instead of the usual limit.
    backend.delay("fees_generateBulkInvoices", 900);
    readyForPreview();
    await(wizard->generateInvoices());
    EXPECT_EQ(wizard->currentStep(), 4);
    EXPECT_EQ(wizard->generatedCount(), 1199);

    const QString tail = " may still be running. Please check whether it finished before running it again.";
    // Now the long limit is below the 900 ms delay as well, so the retry gets no reply in time.
    HttpService::instance().options().longJobReceiveTimeoutMs = 300;
    await(wizard->retryFailedLearners());
    EXPECT_EQ(lastToast(), "Error: No reply came in time: the retry" + tail);
    // The failed learner stays on the list: without a reply it is not known whether the retry
    // billed him, so the old result is left as it was.
    EXPECT_EQ(wizard->failedLearners().size(), 1);
    // A plain failure keeps its own words.
    HttpService::instance().options().longJobReceiveTimeoutMs = 600000;
    // A status of 500 is an answer, so the user is told that the retry failed, not that it may
    // still be running.
    backend.replyRaw("fees_generateBulkInvoices", 500, "down", "text/plain");
    await(wizard->retryFailedLearners());
    EXPECT_EQ(lastToast(), "Error: Error retrying: The server had a problem. Please try again later.");

    // The whole run likewise: the step and every choice stay.
    wizard = std::make_unique<BulkInvoiceWizardController>();
    HttpService::instance().options().longJobReceiveTimeoutMs = 300;
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 3}}));
    readyForPreview();
    // The step is read rather than written as a number; the point is that it is the same after the
    // timeout.
    const int step = wizard->currentStep();
    await(wizard->generateInvoices());
    EXPECT_EQ(lastToast(), "Error: No reply came in time: invoice generation" + tail);
    EXPECT_EQ(wizard->currentStep(), step);
    EXPECT_FALSE(wizard->isGenerating());
    EXPECT_EQ(wizard->selectedStructureIds(), wizard_controller_test_detail::ids({7, 3}));
}

TEST_F(WizardControllerTest, ResultsReadBadEntriesAndRetryMergesTheFailedLearnersOnly) {
    // The reply is uneven on purpose: a count as text, a learner without name or reason, an entry
    // that is no object, an id that is no number and an amount of null. None of them may cost the
    // results of the others.
    backend.reply("fees_generateBulkInvoices",
                  ok(Json{{"generated_count", "5"}, {"failed_count", 3},
                          {"failed_learners", Json::array({Json{{"learner_id", "12"}, {"learner_name", "Zoe Steyn"}, {"reason", "NO PARENT linked"}},
                                                           Json{{"learner_id", 13}}, Json("garbage"), Json{{"learner_id", "x"}, {"reason", "Closed"}}})},
                          {"invoices", Json::array({Json{{"amount", "1500.50"}}, Json{{"amount", 99.5}}, Json{{"amount", nullptr}}})}}));
    readyForPreview();
    await(wizard->generateInvoices());
    const auto failed = wizard->failedLearners();
    // Each entry gives a row, even "garbage", so the list has four rows although failed_count says
    // 3; the count and the list are read independently.
    ASSERT_EQ(failed.size(), 4);
    // The missing parent is recognised from the wording of the reason, whatever its case: "NO
    // PARENT linked" counts.
    EXPECT_TRUE(failed[0].lacksParent);
    // Without a name in the reply the row is named after the learner's id, and a missing reason
    // gets a general text, so no row is blank.
    EXPECT_EQ(failed[1].shownName, "Learner #13");
    EXPECT_EQ(failed[1].reason, "Unknown error");
    EXPECT_FALSE(failed[1].lacksParent);
    EXPECT_EQ(failed[2].learnerId, 0);
    // 1500.50 and 99.50 make 1600.00, and the null amount adds nothing: 160000 cents.
    EXPECT_EQ(wizard->totalAmount(), Money::fromCents(160000));
    EXPECT_FALSE(wizard->allDone());

    backend.reply("fees_generateBulkInvoices",
                  ok(Json{{"generated_count", 2}, {"failed_count", 1},
                          {"failed_learners", Json::array({Json{{"learner_id", 13}, {"reason", "Closed"}}})},
                          {"invoices", Json::array({Json{{"amount", 100}}, Json{{"amount", 100}}})}}));
    await(wizard->retryFailedLearners());
    // Of the four rows only 12 and 13 have a usable id; the garbage entry and "x" have id 0 and
    // are not sent.
    EXPECT_EQ(valuesSent("fees_generateBulkInvoices", "learner_ids"), (QStringList{"12", "13"}));
    EXPECT_EQ(sent("fees_generateBulkInvoices", "auto_email"), "1");
    EXPECT_EQ(lastToast(), "Success: Retry: 2 invoice(s) generated, 1 still failed");
    // Generated invoices add up over the retries, 5 and 2 make 7, while the failures are replaced
    // by those of the latest reply: 3 becomes 1, not 4.
    EXPECT_EQ(wizard->generatedCount(), 7);
    EXPECT_EQ(wizard->failedCount(), 1);
    EXPECT_EQ(wizard->failedLearners().size(), 1);
    // The 200.00 of the retry is added to the 1600.00 of the first run.
    EXPECT_EQ(wizard->totalAmount(), Money::fromCents(180000));

    // A failed_learners that is no list is read as an empty one. The message still says 1 because
    // it is worded from the count.
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 0}, {"failed_count", 1}, {"failed_learners", "not a list"}}));
    await(wizard->retryFailedLearners());
    EXPECT_EQ(lastToast(), "Error: Retry: All 1 learner(s) still failed");
    EXPECT_TRUE(wizard->failedLearners().isEmpty());
    const int sentBefore = backend.count("fees_generateBulkInvoices");
    // The list is empty now, so there is nobody to send. The retry must stop here, since a request
    // without learners would not say whom to bill.
    await(wizard->retryFailedLearners());
    EXPECT_EQ(lastToast(), "Error: No failed learners to retry");
    EXPECT_EQ(backend.count("fees_generateBulkInvoices"), sentBefore);
}

// A learner given a parent after the run still offered "Add Parent" until "Retry Failed", so a second
// press added a second parent; the row says the parent was added until the next run or retry.
TEST_F(WizardControllerTest, ALearnerGivenAParentNoLongerOffersAddParent) {
    const Json noParent = Json::array({Json{{"learner_id", 12}, {"learner_name", "Zoe Steyn"}, {"reason", "No parent linked"}}});
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 0}, {"failed_count", 1}, {"failed_learners", noParent}}));
    backend.reply("fees_addParentToLearner", ok(Json{{"parent_id", 9}}));
    readyForPreview();
    await(wizard->generateInvoices());
    ASSERT_EQ(wizard->failedLearners().size(), 1);
    EXPECT_TRUE(wizard->failedLearners()[0].lacksParent);
    // Email and cell number are optional and may be empty; the name and the surname are not.
    EXPECT_TRUE(await(wizard->addParent(12, "Anna", "Steyn", "", "")));
    // The row is changed in place, without a new run or a reload, and the learner stays on the
    // list because the invoice is still to be made.
    EXPECT_FALSE(wizard->failedLearners()[0].lacksParent);
    EXPECT_EQ(wizard->failedLearners()[0].reason, "Parent added: use \"Retry Failed\" to generate the invoice");
    // The retry still finds none linked: the row offers it again.
    await(wizard->retryFailedLearners());
    // The rows are built anew from the retry's reply, which again names the missing parent, so the
    // note about the added parent is gone.
    ASSERT_EQ(wizard->failedLearners().size(), 1);
    EXPECT_TRUE(wizard->failedLearners()[0].lacksParent);
}

TEST_F(WizardControllerTest, AddParentSendsTrimmedDetailsAndOptionalContacts) {
    backend.reply("fees_addParentToLearner", ok(Json{{"parent_id", 9}}));
    // Blanks alone are no name: sent trimmed they added a parent without one.
    const struct {
        // Besides empty texts the rows hold blanks, a tab and characters that show nothing, such
        // as a zero-width joiner or a soft hyphen; each of them counts as a missing name.
        const char *name, *surname;
    } missing[] = {{"", "Steyn"}, {"Anna", ""}, {"   ", "Steyn"}, {"Anna", " \t "}, {"\u200d", "Steyn"}, {"Anna", "\u200b\u00ad"}};
    for (const auto &c : missing) {
        EXPECT_FALSE(await(wizard->addParent(12, c.name, c.surname, "", ""))) << c.name << "|" << c.surname;
        EXPECT_EQ(lastToast(), "Error: Name and surname are required") << c.name << "|" << c.surname;
    }
    // All of the refusals above were decided before any request was made.
    EXPECT_EQ(backend.count("fees_addParentToLearner"), 0);

    EXPECT_TRUE(await(wizard->addParent(12, " Anna ", "Steyn ", "  ", " 082 555 0101")));
    // The email consisted of blanks, so its field is left out entirely instead of being sent
    // empty. The cell number loses its leading blank and keeps those inside.
    EXPECT_EQ(keysSent("fees_addParentToLearner"), (QStringList{"SID", "learner_id", "parent_name", "parent_surname", "parent_cell"}));
    EXPECT_EQ(sent("fees_addParentToLearner", "parent_name"), "Anna");
    EXPECT_EQ(sent("fees_addParentToLearner", "parent_cell"), "082 555 0101");
    EXPECT_EQ(lastToast(), "Success: Parent added successfully! Use \"Retry Failed\" to generate invoices.");

    backend.reply("fees_addParentToLearner", refusal("Learner not found"));
    EXPECT_FALSE(await(wizard->addParent(12, "Anna", "Steyn", "anna@example.com", "")));
    EXPECT_EQ(sent("fees_addParentToLearner", "parent_email"), "anna@example.com");
    EXPECT_EQ(toastTexts().filter("Learner not found"), QStringList{"Error: Learner not found"}); // said once
    // The same refusal as a "message" is not shown by the gateway, so here the wizard says it,
    // with its own lead in front.
    backend.reply("fees_addParentToLearner", Json{{"success", false}, {"message", "Learner not found"}});
    EXPECT_FALSE(await(wizard->addParent(12, "Anna", "Steyn", "anna@example.com", "")));
    EXPECT_EQ(lastToast(), "Error: Failed to add parent: Learner not found");

    // No reply in time: the parent may have been added; no "Failed" that invites saving it again.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_addParentToLearner", ok(Json{{"parent_id", 10}}));
    backend.delay("fees_addParentToLearner", 900);
    // False means that the addition was not confirmed, not that no parent was added; the message
    // makes that difference.
    EXPECT_FALSE(await(wizard->addParent(12, "Anna", "Steyn", "", "")));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: adding the parent may still be running. Please check whether it finished "
                           "before running it again.");
}

TEST_F(WizardControllerTest, LoadsStructuresAndReusesTheLoadedLearners) {
    using namespace wizard_controller_test_detail;
    auto &learners = Di::put<LearnerController>();
    // The learners are already in the shared controller, so the wizard can take them from there;
    // the count of 0 below shows that it did not ask for them again.
    learners.channelLearners.set({learner("11", "8"), learner("12", "9")});
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, 1500), structure(3, 350)})));
    await(wizard->loadInitialData());
    EXPECT_EQ(wizard->feeStructures().size(), 2);
    EXPECT_EQ(wizard->loadedLearners().size(), 2);
    EXPECT_EQ(backend.count("getChannelLearners"), 0);

    // One unreadable entry rejects the whole list, as offering only the readable part would hide a
    // structure without notice. The two structures of the earlier load remain.
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, 1500), Json("garbage")})));
    await(wizard->loadInitialData());
    EXPECT_EQ(lastToast(), "Error: Error loading data: Invalid response format");
    EXPECT_EQ(wizard->feeStructures().size(), 2);
    // The loading flag has to end on a failed load too, or the wizard would wait for ever.
    EXPECT_FALSE(wizard->isLoading());
}

TEST_F(WizardControllerTest, AfterASchoolSwitchTheWizardListsAndBillsOnlyTheNewSchoolsLearners) {
    using namespace wizard_controller_test_detail;
    setOnline(true);
    auto &channels = Di::putPermanent<ChannelController>();
    Di::put<LearnerController>();
    // The school is looked up in the channel controller at each call, so requests after the switch
    // carry the new id without the hook being set again. Without a controller the id is empty.
    HttpService::instance().hooks().schoolId = [] {
        auto *c = Di::tryFind<ChannelController>();
        return c ? c->selectedChannel.get().ChannelID : QString();
    };
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "601"}, {"roleId", "1"}}));
    // The answer depends on the school that was asked about: 11 and 12 for 601, learner 21 for any
    // other. Learners kept from the first school would therefore show by their ids.
    backend.replyWith("getChannelLearners", [](const StandInRequest &req) {
        const Json rows = req.field("channelId") == "601"
                              ? Json::array({Json{{"ID", "11"}, {"Graad", "8"}}, Json{{"ID", "12"}, {"Graad", "8"}}})
                              : Json::array({Json{{"ID", "21"}, {"Graad", "9"}}});
        return StandInReply::json(Json{{"success", true}, {"data", rows}});
    });
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 1}}));
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 1}, {"failed_count", 0}}));
    await(wizard->loadInitialData());
    ASSERT_EQ(wizard->loadedLearners().size(), 2);

    // The switch is awaited before the wizard is built again, so that it opens with 602 fully
    // selected.
    await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "602"}, {"roleId", "1"}})));
    wizard = std::make_unique<BulkInvoiceWizardController>(); // the wizard opened again
    await(wizard->loadInitialData());
    ASSERT_EQ(wizard->loadedLearners().size(), 1);
    EXPECT_EQ(wizard->loadedLearners().first().id, 21);
    EXPECT_EQ(sent("getChannelLearners", "channelId"), "602");
    wizard->setStructureSelected(7, true);
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(testutil::waitUntil([&] { return !wizard->isLoading(); }));
    await(wizard->generateInvoices());
    // Both halves matter: the learner belongs to the new school and, below, the request is sent
    // under that school's id. Either one alone would mix two schools.
    EXPECT_EQ(valuesSent("fees_generateBulkInvoices", "learner_ids"), QStringList{"21"});
    EXPECT_EQ(sent("fees_generateBulkInvoices", "SID"), "602");
}

TEST_F(WizardControllerTest, GenerationIsRefusedOfflineWithoutARequest) {
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 3}}));
    readyForPreview();
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(testutil::waitUntil([&] { return !wizard->isLoading(); }));
    // The connection goes only after the preview, so the refusal comes from the generation itself
    // and the wizard is on step 3, where it has to stay.
    setOnline(false);
    await(wizard->generateInvoices());
    EXPECT_EQ(backend.count("fees_generateBulkInvoices"), 0);
    EXPECT_EQ(wizard->currentStep(), 3);
    // Only the lead is compared, as the reason after it is worded elsewhere.
    EXPECT_TRUE(lastToast().startsWith("Error: Error generating invoices: ")) << lastToast().toStdString();
}

// Signed out, or another school chosen, while the wizard was open: the last school's fee structures
// and learners stayed on offer, and the next NEXT and "Generate Invoices" billed them under the new
// school's id; a load answered after the change was shown as the new school's.
TEST_F(WizardControllerTest, StructuresAndLearnersOfAnotherSessionOrSchoolAreNeitherOfferedNorBilled) {
    using namespace wizard_controller_test_detail;
    auto &learners = Di::put<LearnerController>();
    learners.channelLearners.set({learner("11", "8"), learner("12", "9")});
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 2}}));
    backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 2}, {"failed_count", 0}}));
    await(wizard->loadInitialData());
    wizard->setStructureSelected(7, true);
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(wizard->nextStep());
    // The token stays the same and only the school changes from 77 to 88, which must be enough to
    // make the loaded data void.
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    EXPECT_FALSE(wizard->nextStep());
    // Generation is tried directly as well: it has to check the session and school itself and
    // cannot rely on nextStep having refused.
    await(wizard->generateInvoices());
    EXPECT_EQ(backend.count("fees_previewBulkInvoices"), 0);
    EXPECT_EQ(backend.count("fees_generateBulkInvoices"), 0);
    // The wizard does not just refuse; it goes back to its first step with its lists and choices
    // emptied.
    EXPECT_EQ(wizard->currentStep(), 0);
    EXPECT_TRUE(wizard->feeStructures().isEmpty());
    EXPECT_TRUE(wizard->selectedStructureIds().isEmpty());
    // Tells lists that have yet to be read for this school from a school that has no fee
    // structures; an empty list alone would look the same.
    EXPECT_TRUE(wizard->structuresUnread());

    // A load answered once another session has signed in is not offered either.
    backend.delay("fees_getFeeStructures", 200);
    auto load = wizard->loadInitialData();
    // The opposite case to the one above: the school stays 88 and only the session changes, while
    // the load is still out because of its 200 ms delay.
    signIn(QStringLiteral("another-session"), QStringLiteral("88"));
    await(std::move(load));
    EXPECT_TRUE(wizard->feeStructures().isEmpty());
    EXPECT_TRUE(wizard->structuresUnread());
    // The answer is dropped, but the load has ended, so the flag must not stay set.
    EXPECT_FALSE(wizard->isLoading());

    // Read again for the session and school now selected, they are offered and billed there.
    backend.delay("fees_getFeeStructures", 0);
    await(wizard->loadInitialData());
    ASSERT_EQ(wizard->feeStructures().size(), 1);
    wizard->setStructureSelected(7, true);
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(wizard->nextStep());
    ASSERT_TRUE(wizard->nextStep());
    await(wizard->generateInvoices());
    EXPECT_EQ(backend.count("fees_generateBulkInvoices"), 1);
    // 88 is the school for which the structures were read last, not the 77 the wizard began with.
    EXPECT_EQ(sent("fees_generateBulkInvoices", "SID"), "88");
}

// A run, a retry or an added parent answered after another school was chosen or another session
// signed in, with the wizard still open: the outcome was told there ('Invoices generated
// successfully!'), the last school's results offered there, and the template asked for saved under
// the new school. Nothing is told, kept or saved now, and the wizard starts over.
TEST_F(WizardControllerTest, AnAnswerForAnotherSessionOrSchoolIsNeitherToldNorKept) {
    const Json noParent = Json::array({Json{{"learner_id", 12}, {"learner_name", "Zoe Steyn"}, {"reason", "No parent linked"}}});
    const Json result = ok(Json{{"generated_count", 2}, {"failed_count", 1}, {"failed_learners", noParent}});
    backend.reply("fees_createInvoiceTemplate", ok(Json{{"template_id", 4}}));
    backend.reply("fees_addParentToLearner", ok(Json{{"parent_id", 9}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({wizard_controller_test_detail::structure(7, 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 2}}));
    Di::put<LearnerController>().channelLearners.set(
        {wizard_controller_test_detail::learner("11", "8"), wizard_controller_test_detail::learner("12", "9")});
    enum Kind { Run, Retry, AddParent };
    // Each pair changes one thing only, the school under the same token or the session at the same
    // school, so either change has to be noticed by itself.
    const char *changes[][2] = {{kToken, "88"}, {"another-session", "77"}};
    // Three kinds of request with two changes each make six rounds.
    for (const Kind kind : {Run, Retry, AddParent})
        for (const auto &change : changes) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " " << change[0] << " at " << change[1]);
            // Undoes the change of the round before; the wizard is then opened, and its data
            // loaded, in the session that the round starts from.
            signIn();
            wizard = std::make_unique<BulkInvoiceWizardController>();
            await(wizard->loadInitialData());
            wizard->setStructureSelected(7, true);
            ASSERT_TRUE(wizard->nextStep());
            ASSERT_TRUE(wizard->nextStep());
            ASSERT_TRUE(wizard->nextStep());
            wizard->shouldSaveTemplate = true;
            wizard->templateName = "Monthly";
            backend.reply("fees_generateBulkInvoices", result);
            // A retry or an added parent needs a finished run with a failed learner. Saving a
            // template is switched off for that run, so that none is sent before the counts are
            // taken.
            if (kind != Run) {
                wizard->shouldSaveTemplate = false;
                await(wizard->generateInvoices());
                ASSERT_EQ(wizard->failedLearners().size(), 1);
            }
            const char *action = kind == AddParent ? "fees_addParentToLearner" : "fees_generateBulkInvoices";
            // Held only now, after the preparing run, which would otherwise never be answered.
            backend.hold(action); // answered only once the change is made
            const int sent = backend.count(action), templates = backend.count("fees_createInvoiceTemplate");
            // The three branches need one type, so the lambda wraps addParent, whose result is a
            // bool, in a task without a result. The wizard is passed as a parameter and not
            // captured: a coroutine copies its parameters into its frame, whereas captures would
            // die with the temporary lambda.
            auto task = kind == Run     ? wizard->generateInvoices()
                        : kind == Retry ? wizard->retryFailedLearners()
                                        : [](BulkInvoiceWizardController *w) -> QCoro::Task<> { co_await w->addParent(12, "Anna", "Steyn", "", ""); }(wizard.get());
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
            // Cleared after the request went out and before the change, so what is found below was
            // said by the late answer.
            toaster.shown.clear();
            signIn(QString::fromLatin1(change[0]), QString::fromLatin1(change[1]));
            backend.release(action);
            await(std::move(task));
            // Lets follow-up work finish, so that a template request or a message coming a little
            // later would still be caught.
            ASSERT_TRUE(testutil::settle());
            const QString told = toastTexts().join('|');
            // The words are cut so that they match with a capital or a small first letter: "arent"
            // finds "Parent" as well as "parent".
            EXPECT_FALSE(told.contains("nvoice") || told.contains("Retry") || told.contains("arent")) << told.toStdString();
            EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), templates);
            // The wizard has started over, so even the results of the preparing run are gone, not
            // just those of the late answer.
            EXPECT_EQ(wizard->generatedCount(), 0);
            EXPECT_TRUE(wizard->failedLearners().isEmpty());
            EXPECT_FALSE(wizard->isGenerating());
        }
}
