// The setup controller: each step's data object and its request, the completed step that never
// goes down, the settings read back from the status, which steps hold the school's values, and
// completion.
#include "backend_test.h"
#include "controllers/accounting/accounting_setup_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/di.h"

namespace setup_controller_test {
Json js(const char *text) { return parseJson(QByteArray(text)); }

// The call, without its answer.
template <class T>
QCoro::Task<> ended(QCoro::Task<T> call) { co_await std::move(call); }

// Keys in order, each with its kind ("b" flag, "i" integer, "r" real, "s" text, "l" list).
std::string shape(const Json &data) {
    std::string out;
    // Iteration follows the order in which the keys were put in, so the expected strings fix the
    // order of the fields as well as their names and kinds.
    for (auto it = data.begin(); it != data.end(); ++it) {
        const Json &v = it.value();
        // is_number is also true of integers, so the integer test has to come first or "i" would
        // never appear. A null or an object ends as "?", which makes a value that was not filled
        // in show up as a mismatch.
        const char *kind = v.is_boolean() ? "b" : v.is_number_integer() ? "i" : v.is_number() ? "r" : v.is_string() ? "s" : v.is_array() ? "l" : "?";
        out += (out.empty() ? "" : ",") + it.key() + ":" + kind;
    }
    return out;
}

class SetupControllerTest : public BackendTest {
protected:
    // The sign-in has to come before onInit, so that the controller starts with school 77 already
    // selected. It is a plain member, so each test gets a new one with the defaults.
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        c.onInit();
    }
    AccountingSetupController c;
};

// Steps 0 and 13 lie just outside the wizard's range and must give no fields rather than fail. The
// VAT rate is the one real number; the other numbers are integers and must not turn into reals on
// the way out.
TEST_F(SetupControllerTest, StepDataOfEveryStep) {
    const std::pair<int, const char *> cases[] = {
        {1, "vat_registered:b,vat_number:s,company_reg_number:s,company_registration:s,physical_address:s,invoice_footer:s"},
        {2, "financial_year_start_month:i,current_financial_year:i,current_period:i"},
        {3, "use_school_template:b"},
        {4, "bank_accounts:l"},
        {5, "fee_categories:l"},
        {6, "fee_structures:l"},
        {7, "invoice_prefix:s,statement_prefix:s,payment_terms_days:i,reminder_days_before_due:i,auto_generate_invoices:b,"
            "include_school_logo:b"},
        {8, "payment_gateway_type:s,netcash_merchant_id:s,netcash_api_key:s,netcash_secret_key:s"},
        {9, "default_vat_rate:r"},
        {10, "full_exemption_threshold:i,partial_exemption_threshold:i,invoice_retention_years:i,payment_retention_years:i,"
             "audit_log_retention_years:i"},
        {11, "opening_balance_option:s,imported_balances:l"},
        {12, "complete:b"},
        {0, ""},
        {13, ""},
    };
    for (const auto &[step, expected] : cases) {
        SCOPED_TRACE(step);
        EXPECT_EQ(shape(c._getStepData(step)), expected);
    }
    // One field feeds two keys of step 1, so both have to follow when it changes.
    c.companyRegNumber.set("NPO 123-456");
    const Json one = c._getStepData(1);
    EXPECT_EQ(one["company_reg_number"], "NPO 123-456");
    EXPECT_EQ(one["company_registration"], "NPO 123-456");
    EXPECT_EQ(c._getStepData(2)["current_financial_year"], Clock::now().date().year());
    EXPECT_EQ(c._getStepData(7).dump(), R"({"invoice_prefix":"INV-","statement_prefix":"STM-","payment_terms_days":30,)"
                                        R"("reminder_days_before_due":7,"auto_generate_invoices":true,"include_school_logo":true})");
    EXPECT_EQ(c._getStepData(10).dump(), R"({"full_exemption_threshold":10,"partial_exemption_threshold":30,)"
                                         R"("invoice_retention_years":7,"payment_retention_years":7,"audit_log_retention_years":3})");
    // The six default categories, four of them on.
    const Json cats = c._getStepData(5)["fee_categories"];
    // The checks below index into the list, so a list of another size must end the test here.
    ASSERT_EQ(cats.size(), 6u);
    EXPECT_EQ(cats[2]["name"], "Stationery");
    EXPECT_EQ(cats[3]["enabled"], true);
    EXPECT_EQ(cats[4]["enabled"], false);
}

// The option sent is worked out from the rows and not just copied from the field. No rows means
// "skip"; rows with no method chosen mean "manual"; a chosen "csv" counts only while there are
// rows.
TEST_F(SetupControllerTest, OpeningBalanceOptionIsTheMethodUsed) {
    EXPECT_EQ(c._getStepData(11)["opening_balance_option"], "skip");
    c.openingBalanceRows.set(js(R"([{"learner_number":"001","learner_name":"","balance":150.0}])"));
    EXPECT_EQ(c._getStepData(11)["opening_balance_option"], "manual");
    c.openingBalanceOption.set("csv");
    EXPECT_EQ(c._getStepData(11)["opening_balance_option"], "csv");
    // The field still holds "csv" at this point, but with the rows gone the step must say "skip"
    // again.
    c.openingBalanceRows.set(Json::array());
    EXPECT_EQ(c._getStepData(11)["opening_balance_option"], "skip");
}

TEST_F(SetupControllerTest, SaveSendsTheStepAsOneJsonTextAndNeverLowersTheCompletedStep) {
    backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
    // With 5 steps completed, saving step 3 leaves 5 and saving step 8 raises it to 8: the larger
    // of the two is kept. Going back to an earlier step therefore loses no progress.
    c.setupStepCompleted.set(5);
    EXPECT_TRUE(await(c.saveStep(3)));
    EXPECT_EQ(c.setupStepCompleted.get(), 5);
    c.gatewayMode.set("both");
    c.gatewayMerchantId.set("M-1");
    EXPECT_TRUE(await(c.saveStep(8)));
    EXPECT_EQ(c.setupStepCompleted.get(), 8);
    const auto r = backend.last("acc_saveSetupStep");
    // The request is an optional that is dereferenced below, so the test must stop here if nothing
    // was sent.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("SID"), "77");
    EXPECT_EQ(r->field("school_id"), "77");
    EXPECT_EQ(r->field("step"), "8");
    // Keys left empty are still sent as empty text, and the data is one JSON text in a single form
    // field.
    EXPECT_EQ(r->field("data"), R"({"payment_gateway_type":"both","netcash_merchant_id":"M-1","netcash_api_key":"","netcash_secret_key":""})");
    // Refused or failed: false, nothing moves, the flag comes back.
    const StandInReply failures[] = {StandInReply::json(js(R"({"success":false,"desc":"No"})")),
                                     StandInReply::json(js(R"({"success":"true"})")),
                                     StandInReply{500, "down", "text/plain"}};
    // Success has to be the boolean true; the text "true" counts as a failure, just like a refusal
    // or a status of 500. Step 9 is used because it is above the 8 reached so far, so a wrongly
    // counted save would show.
    for (const StandInReply &f : failures) {
        backend.replySequence("acc_saveSetupStep", {f});
        EXPECT_FALSE(await(c.saveStep(9)));
        EXPECT_EQ(c.setupStepCompleted.get(), 8);
        EXPECT_FALSE(c.isLoading.get());
    }
    // Only the start of the message is matched, since the reason that follows differs between the
    // failures.
    EXPECT_TRUE(consoleHas("AccountingSetupController: Error saving step 9: "));
}

// A VAT rate sent as "NaN" or "inf" was taken as the rate: the wizard showed "nan" and saved the
// rate back as null. Such a rate leaves the one held; a rate sent as text reads.
TEST_F(SetupControllerTest, AVatRateThatIsNoNumberLeavesTheRateHeld) {
    const struct {
        const char *sent;
        double held;
    } cases[] = {{R"("NaN")", 16}, {R"("nan")", 16}, {R"("inf")", 16}, {R"("-Infinity")", 16}, {R"("15%")", 16},
                 {R"(true)", 16},  {R"("14.5")", 14.5}, {R"(" 15 ")", 15}, {R"(15)", 15}};
    for (const auto &rate : cases) {
        // Set back to 16 in each round, or a rate accepted by one row would be the one held in the
        // next.
        c.vatRatePercent.set(16);
        // The rate is spliced in as raw JSON, so each row also decides its type: 15 is a number, "
        // 15 " is text with blanks to trim, and true must not count as 1.
        const std::string reply = std::string(R"({"success":true,"data":{"setup_step_completed":9,"default_vat_rate":)") + rate.sent + "}}";
        backend.reply("acc_getSetupStatus", js(reply.c_str()));
        // A rate that cannot be used does not fail the load; the other settings of the same reply
        // still have to be read.
        EXPECT_TRUE(await(c.loadSetupStatus())) << rate.sent;
        EXPECT_DOUBLE_EQ(c.vatRatePercent.get(), rate.held) << rate.sent;
    }
}

// Whole-number settings sent as reals or decimal texts (45.0, "45.00") were not read, yet their
// step counted as read back: passing through it saved the defaults over the school's settings.
TEST_F(SetupControllerTest, WholeSettingsSentAsRealsReadAsTheirNumber) {
    // A real is accepted only when it is whole: 45.0 reads as 45, while 45.5 is neither rounded
    // nor cut. 1e300 is whole but far beyond a 64-bit integer, so it is left out as well.
    const struct {
        const char *sent;
        qint64 days; // held 30 before
    } cases[] = {{"45", 45}, {R"("45")", 45}, {"45.0", 45}, {R"("45.00")", 45}, {R"(" 45.0 ")", 45},
                 {"45.5", 30}, {R"("45,5")", 30}, {R"("soon")", 30}, {"true", 30}, {"1e300", 30}};
    for (const auto &days : cases) {
        // The two settings start from different values, 30 and 10, so that "left alone" can be
        // seen for each of them.
        c.termsDays.set(30);
        c.fullExemptionThreshold.set(10);
        const std::string reply = std::string(R"({"success":true,"data":{"setup_step_completed":12,"payment_terms_days":)") +
                                  days.sent + R"(,"full_exemption_threshold":)" + days.sent + "}}";
        backend.reply("acc_getSetupStatus", js(reply.c_str()));
        EXPECT_TRUE(await(c.loadSetupStatus())) << days.sent;
        EXPECT_EQ(c.termsDays.get(), days.days) << days.sent;
        // A 30 in the table stands for a value that was not read, and the threshold must then
        // still be at its own 10.
        EXPECT_EQ(c.fullExemptionThreshold.get(), days.days == 30 ? 10 : days.days) << days.sent;
    }
}

// One reply mixes the forms a setting may come in: numbers as text, a flag as 0, and a list either
// as an array or as JSON text.
TEST_F(SetupControllerTest, StatusReadsBackTheSettingsTheStepsSave) {
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12,
        "invoice_prefix":"SCH/","payment_terms_days":"45","auto_generate_invoices":0,"payment_gateway_type":"both",
        "netcash_merchant_id":"M-9","default_vat_rate":"16","full_exemption_threshold":12,
        "fee_structures":"[{\"name\":\"Tuition\",\"amount\":2500.0}]","bank_accounts":[{"account_name":"Main"},3]}})"));
    EXPECT_TRUE(await(c.loadSetupStatus()));
    EXPECT_EQ(c.invoiceNoPrefix.get(), "SCH/");
    // The reply has no statement prefix, so the default stays, although the other settings of step
    // 7 are taken from it.
    EXPECT_EQ(c.statementNoPrefix.get(), "STM-");
    EXPECT_EQ(c.termsDays.get(), 45);
    EXPECT_FALSE(c.autoGenerateInvoices.get());
    EXPECT_EQ(c.gatewayMode.get(), "both");
    EXPECT_EQ(c.gatewayMerchantId.get(), "M-9");
    EXPECT_DOUBLE_EQ(c.vatRatePercent.get(), 16.0);
    EXPECT_EQ(c.fullExemptionThreshold.get(), 12);
    EXPECT_EQ(c.setupFeeStructures.get().dump(), R"([{"name":"Tuition","amount":2500.0}])");
    // The stray 3 among the accounts is no object and is dropped, while the account beside it is
    // kept.
    EXPECT_EQ(c.setupBankAccounts.get().dump(), R"([{"account_name":"Main"}])");
    // Steps the reply spoke for hold the school's values; the others only defaults until edited.
    const bool expected[] = {false, false, false, true, false, true, true, true, true, true, false};
    // Steps count from 1 and the table from 0. One key is enough for a step: step 10 counts
    // because of full_exemption_threshold alone. Step 3 does not count even though setup is
    // reported as completed.
    for (int step = 1; step <= 11; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(c.stepHasValues(step), expected[step - 1]);
    }
    // An edit by the user is the other way for a step to hold values; until then step 11 had only
    // its defaults.
    c.markStepEdited(11);
    EXPECT_TRUE(c.stepHasValues(11));
    // A step number that is not a number ends the load, which is then not loaded (the wizard
    // would save defaults over the stored steps); one sent as text reads.
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"setup_step_completed":"three","invoice_prefix":"X-"})"));
    EXPECT_FALSE(await(c.loadSetupStatus()));
    // The prefix in the refused reply must not get through: a load that fails leaves the settings
    // as they were.
    EXPECT_EQ(c.invoiceNoPrefix.get(), "SCH/");
    EXPECT_TRUE(consoleHas("AccountingSetupController: Error loading setup status: "));
    // Here the settings stand beside "success" and not under "data"; both layouts are read.
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"setup_step_completed":"3","invoice_prefix":"X-"})"));
    EXPECT_TRUE(await(c.loadSetupStatus()));
    // Loading takes the backend's number as it is, here down from 12 to 3. Only saving holds on to
    // the higher step.
    EXPECT_EQ(c.setupStepCompleted.get(), 3);
    EXPECT_EQ(c.invoiceNoPrefix.get(), "X-");
}

TEST_F(SetupControllerTest, BankAccountsTemplateAndCompletion) {
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"account_name":"Main","is_primary":1}]})"));
    // Two accounts that exist only locally; a list that loads replaces them and is not merged with
    // them.
    c.addBankAccount(Json{{"account_name", "Unsaved"}});
    c.addBankAccount(Json{{"account_name", "Unsaved 2"}});
    await(c.loadBankAccounts());
    EXPECT_EQ(c.setupBankAccounts.get().dump(), R"([{"account_name":"Main","is_primary":1}])");
    // One entry that is no object refuses the whole template, unlike the account list in the
    // status, where only the bad entry is dropped.
    backend.reply("acc_getSchoolTemplate", js(R"({"success":true,"data":[{"account_code":"1000"},"x"]})"));
    await(c.loadChartTemplate());
    EXPECT_TRUE(c.templateAccounts.get().empty());
    EXPECT_TRUE(consoleHas("AccountingSetupController: Error loading chart template: "));
    backend.reply("acc_applyChartTemplate", js(R"({"success":false})"));
    EXPECT_FALSE(await(c.applyChartTemplate()));
    // A template the backend refused to apply must not make step 3 count as holding values.
    EXPECT_FALSE(c.stepHasValues(3));
    backend.reply("acc_completeSetup", js(R"({"success":false,"desc":"Steps missing"})"));
    EXPECT_FALSE(await(c.completeSetup()));
    // The flag may rise only after the backend has agreed, so a refusal leaves it down and the
    // same call can be tried again.
    EXPECT_FALSE(c.setupCompleted.get());
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    EXPECT_TRUE(await(c.completeSetup()));
    EXPECT_TRUE(c.setupCompleted.get());
    EXPECT_FALSE(c.isLoading.get());
}

// The primary account is the one payments go to by default: a second account added as primary
// left both marked so, and step 4 sent two primary accounts. The newest takes the mark.
TEST_F(SetupControllerTest, ABankAccountAddedAsPrimaryTakesTheMarkFromTheOthers) {
    // The mark arrives as the text "1" here, and it still has to be recognised and cleared when
    // Savings is added as primary.
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":7,"account_name":"Main","is_primary":"1"}]})"));
    await(c.loadBankAccounts());
    c.addBankAccount(js(R"({"account_name":"Savings","is_primary":1})"));
    // An account added without the mark takes it from nobody, so Savings stays primary.
    c.addBankAccount(js(R"({"account_name":"Petty","is_primary":0})"));
    EXPECT_EQ(c.setupBankAccounts.get().dump(), R"([{"id":7,"account_name":"Main","is_primary":0},)"
                                                R"({"account_name":"Savings","is_primary":1},{"account_name":"Petty","is_primary":0}])");
    c.addBankAccount(js(R"({"account_name":"Fundraising","is_primary":true})"));
    int primaries = 0;
    // Held in a variable because the loop walks a list inside it; a temporary used in the loop's
    // header could be gone before the first pass.
    const Json sent = c._getStepData(4);
    for (const Json &a : sent["bank_accounts"])
        primaries += a["is_primary"] == Json(1) || a["is_primary"] == Json(true);
    // The mark may be 1 or true, so both are counted. Fundraising was added with true, and the sum
    // must still be 1.
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(c.setupBankAccounts.get()[1]["is_primary"], Json(0));
}

TEST_F(SetupControllerTest, BankAccountsSavedOnceAreNeverSentAsNewAgain) {
    // Saved, then saved again (Back and Next): the second save carries the accounts with the ids
    // the backend gave them, or, when their list cannot be had, not the id-less copies.
    backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
    // The first round has the backend list the accounts after the save, the second has that list
    // fail.
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        // Starts both rounds from the same stored account, so nothing carries over from the round
        // before.
        c.setupBankAccounts.set(js(R"([{"id":3,"account_name":"Old"}])"));
        c.addBankAccount(Json{{"account_name", "Main Operating Account"}});
        if (listed)
            backend.reply("acc_getBankAccounts",
                          js(R"({"success":true,"data":[{"id":3,"account_name":"Old"},{"id":9,"account_name":"Main Operating Account"}]})"));
        else
            backend.replyRaw("acc_getBankAccounts", 500, "down", "text/plain");
        // The save has to report success even when the list that follows cannot be had, because
        // the step itself was stored.
        ASSERT_TRUE(await(c.saveStep(4)));
        ASSERT_TRUE(await(c.saveStep(4)));
        // Looks at the second save only. With the list loaded, the new account carries id 9;
        // without it, the copy that has no id is gone and just account 3 is sent.
        const Json again = parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8());
        EXPECT_EQ(again["bank_accounts"].dump(),
                  listed ? R"([{"id":3,"account_name":"Old"},{"id":9,"account_name":"Main Operating Account"}])"
                         : R"([{"id":3,"account_name":"Old"}])");
    }
}

// Five ways for the list to fail: a refusal, a body that is not JSON, an object in place of a
// list, a list with a number in it, and a status of 500. None may touch the accounts held or make
// step 4 count as read.
TEST_F(SetupControllerTest, AListThatDidNotLoadNeitherReplacesNorSpeaksForStepFour) {
    // Accounts the user added but has not saved yet: step 4 holds no stored values so far.
    const char *kept = R"([{"account_name":"Unsaved"}])";
    // Set directly on the field, which does not mark the step as edited.
    c.setupBankAccounts.set(js(kept));
    const StandInReply failures[] = {StandInReply::json(js(R"({"success":false,"desc":"No access"})")),
                                     StandInReply{200, "Warning: database busy", "text/plain"},
                                     StandInReply::json(js(R"({"success":true,"data":{"id":1}})")),
                                     StandInReply::json(js(R"({"success":true,"data":[{"id":1},2]})")),
                                     StandInReply{500, "down", "text/plain"}};
    for (const StandInReply &f : failures) {
        SCOPED_TRACE(f.body.toStdString());
        backend.replySequence("acc_getBankAccounts", {f});
        await(c.loadBankAccounts());
        EXPECT_EQ(c.setupBankAccounts.get().dump(), kept);
        EXPECT_FALSE(c.stepHasValues(4)); // so a reconfigure never sends "bank_accounts": [] over the stored ones
        EXPECT_FALSE(c.isLoading.get());
    }
    EXPECT_TRUE(consoleHas("AccountingSetupController: Error loading bank accounts: "));
    // A list the backend confirms, even an empty one, is the school's.
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    // The same call with a confirmed empty list does replace the unsaved account, so it is the
    // answer's validity that counts and not its length.
    await(c.loadBankAccounts());
    EXPECT_EQ(c.setupBankAccounts.get().dump(), "[]");
    EXPECT_TRUE(c.stepHasValues(4));
}

TEST_F(SetupControllerTest, CredentialsLeaveOnlyWithStepEight) {
    backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
    c.gatewayApiKey.set("API-KEY-SECRET-1");
    c.gatewaySecretKey.set("SECRET-KEY-SECRET-2");
    // Walks through the steps with both keys filled in, so a key that slipped into another step's
    // data would be found.
    for (int step = 1; step <= 11; ++step)
        EXPECT_TRUE(await(c.saveStep(step)));
    for (const StandInRequest &r : backend.requests("acc_saveSetupStep")) {
        // Comparing with the flag checks both directions: the keys must be in step 8 and must be
        // missing from the others.
        const bool eight = r.field("step") == "8";
        EXPECT_EQ(r.field("data").contains("API-KEY-SECRET-1"), eight);
        EXPECT_EQ(r.field("data").contains("SECRET-KEY-SECRET-2"), eight);
    }
    // The log is checked as well, since the request texts are not the only place a key could end
    // up.
    EXPECT_FALSE(consoleHasSecret("API-KEY-SECRET-1"));
    EXPECT_FALSE(consoleHasSecret("SECRET-KEY-SECRET-2"));
}

// The wizard's shared controller while school 501 is selected; the signed-in user can switch
// school or sign out.
class SetupSchoolSwitchTest : public BackendTest {
protected:
    // The user and channel controllers are registered and school 501 is entered before the shared
    // controller is fetched, so it finds them in place. The three pointers only refer to
    // registered objects; the fixture does not own them.
    void SetUp() override {
        BackendTest::SetUp();
        users = &Di::putPermanent<UserController>();
        channels = &Di::putPermanent<ChannelController>();
        enter("501");
        c = &sharedAccountingController<AccountingSetupController>();
    }
    // The gateway and the channel controller both have `sid` selected.
    void enter(const char *sid) {
        // Both are changed together, as otherwise the SID in the requests and the selected channel
        // would name different schools.
        signIn(QString::fromLatin1(kToken), QString::fromLatin1(sid));
        channels->selectedChannel.set(ChannelsModel::fromJson(
            Json{{"ChannelID", sid}, {"SchoolName", std::string("School ") + sid}, {"roleId", "1"}, {"Active", "1"}}));
    }
    // School 501's settings as its status carries them.
    static Json school501() {
        // These values differ from the defaults that expectNothingOf501 looks for, so a field that
        // was not cleared shows up.
        return js(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":8,"vat_registered":1,
            "vat_number":"4120001111","company_registration":"2001/000001/07","physical_address":"1 First Street",
            "invoice_footer":"Thank you","bank_accounts":[{"account_name":"School 501 Main","account_number":"62000000001"}],
            "fee_categories":[{"name":"Boarding","enabled":true}],"payment_gateway_type":"both",
            "netcash_merchant_id":"M-501","netcash_api_key":"API-501","netcash_secret_key":"SECRET-501"}})");
    }
    // Describes a controller that has read nothing yet. It is used right after leaving a school,
    // after an empty status and after late replies, so a new setting that belongs to a school
    // should be added here and to school501.
    void expectNothingOf501() {
        EXPECT_EQ(c->gatewayMode.get(), "manual");
        EXPECT_EQ(c->gatewayMerchantId.get(), "");
        EXPECT_EQ(c->gatewayApiKey.get(), "");
        EXPECT_EQ(c->gatewaySecretKey.get(), "");
        EXPECT_EQ(c->setupBankAccounts.get().dump(), "[]");
        EXPECT_EQ(c->chartOfAccounts.get().dump(), "[]");
        // The chart must count as not read, which is different from a chart that was read and is
        // empty.
        EXPECT_FALSE(c->chartOfAccountsRead.get());
        EXPECT_FALSE(c->vatRegistered.get());
        EXPECT_EQ(c->vatRegNumber.get(), "");
        EXPECT_EQ(c->companyRegNumber.get(), "");
        EXPECT_EQ(c->schoolAddress.get(), "");
        EXPECT_EQ(c->invoiceFooterNote.get(), "");
        EXPECT_EQ(c->setupStepCompleted.get(), 0);
        EXPECT_EQ(c->setupFeeCategories.get().size(), 6u); // the defaults again
        // Covers marks left by a loaded status as well as those set by an edit; a mark that stayed
        // would claim values the new school never gave.
        for (int step = 1; step <= 11; ++step)
            EXPECT_FALSE(c->stepHasValues(step)) << step;
        EXPECT_FALSE(c->isLoading.get());
    }
    UserController *users = nullptr;
    ChannelController *channels = nullptr;
    AccountingSetupController *c = nullptr;
};

TEST_F(SetupSchoolSwitchTest, AnotherSchoolOrUserStartsWithoutTheLastSchoolsSettingsAndNeverSavesThem) {
    struct Case {
        const char *name;
        // The way out of the school: either another one is selected, or the user's login is
        // cleared while the selection stays at 501.
        std::function<void()> leave;
        const char *sid; // the school selected afterwards
    };
    const Case cases[] = {
        {"school switched", [this] { enter("502"); }, "502"},
        {"signed out", [this] { users->clearLoginData(); }, "501"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The first round ends in school 502, so 501 has to be entered again before its settings
        // are loaded.
        enter("501");
        backend.reply("acc_getSetupStatus", school501());
        ASSERT_TRUE(await(c->loadSetupStatus()));
        // Makes sure the settings really are there first; otherwise the checks for cleared fields
        // would pass without proving anything.
        ASSERT_EQ(c->gatewayApiKey.get(), "API-501");
        ASSERT_EQ(c->setupBankAccounts.get().size(), 1u);
        c->markStepEdited(1);
        k.leave();
        // Checked before another load, so the clearing has to come from the switch or sign-out
        // itself and not from the next status.
        expectNothingOf501();
        // The new school's status carries no settings: none of 501's come back.
        backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":false}})"));
        EXPECT_TRUE(await(c->loadSetupStatus()));
        expectNothingOf501();
        backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
        // Empties the record, so that last() below can only return a save made after the school
        // was left.
        backend.clearRequests();
        EXPECT_TRUE(await(c->saveStep(8)));
        const auto r = backend.last("acc_saveSetupStep");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->field("SID"), k.sid);
        EXPECT_EQ(r->field("data"),
                  R"({"payment_gateway_type":"manual","netcash_merchant_id":"","netcash_api_key":"","netcash_secret_key":""})");
        backend.clearRequests();
        // With no accounts held, step 4 sends an empty list and not the account of school 501.
        EXPECT_TRUE(await(c->saveStep(4)));
        EXPECT_EQ(backend.last("acc_saveSetupStep")->field("data"), R"({"bank_accounts":[]})");
    }
}

// A call is started for 501, the school is switched while the answer is held back, and the answer
// then has to be dropped. For the save this means that the completed step stays at 0 and does not
// rise to 8.
TEST_F(SetupSchoolSwitchTest, RepliesForTheSchoolLeftChangeNothing) {
    struct Case {
        const char *action;
        // The actions have one type without a result, so the calls that return a bool are wrapped
        // in ended.
        std::function<QCoro::Task<>()> call;
    };
    const Case cases[] = {
        {"acc_getSetupStatus", [this] { return ended(c->loadSetupStatus()); }},
        {"acc_getBankAccounts", [this] { return c->loadBankAccounts(); }},
        {"acc_saveSetupStep", [this] { return ended(c->saveStep(8)); }},
        {"acc_getAccounts", [this] { return c->loadChartOfAccounts(); }},
    };
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":1,"account_code":"1000"}]})"));
    backend.reply("acc_getSetupStatus", school501());
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"account_name":"School 501 Main"}]})"));
    backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.action);
        enter("501");
        backend.clearRequests();
        // Holds the answer back long enough for the switch to happen between the request and its
        // reply.
        backend.delay(k.action, 200);
        const auto call = k.call;
        QCoro::Task<> late = call();
        // Waits until the backend has the request. Switching sooner could send it for 502, and no
        // late reply for 501 would be tested.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) == 1; }));
        EXPECT_EQ(backend.last(k.action)->field("SID"), "501");
        enter("502");
        // Runs the call to its end, so its reply has been handled before the fields are checked.
        await(std::move(late));
        expectNothingOf501();
        // Takes the delay away again, so that this action answers at once in the rounds that
        // follow.
        backend.delay(k.action, 0);
    }
}
} // namespace setup_controller_test
