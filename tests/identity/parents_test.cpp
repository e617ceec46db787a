// The parent record, its nag and writes, and teacher invitations, against the stand-in backend.
#include "sample_session.h"

#include "controllers/identity/parents_controller.h"
#include "recording_offline_queue.h"
#include "services/identity/parents_service.h"
#include "services/identity/teacher_invitation_service.h"
#include "utils/http_service.h"

// Drives the parents controller and the teacher invitation service against scripted backend
// replies, then checks the requests sent, the parent record held, the toasts and the console
// lines. A test queues a reply, awaits a controller call and reads the result from parentRecord
// and the backend's request log. SetUp selects school 501 with the user linked to parent 3001, and
// the requests carry these as SID and PID. The link dialog and the nag page are replaced by
// recorders, so a test sees whether they would have opened. Tests about late answers start a call,
// change the session or the school, and then let the reply through.
class ParentsTest : public IdentityFixture {
protected:
    void SetUp() override {
        IdentityFixture::SetUp();
        users = &startControllers();
        channels = &Di::find<ChannelController>();
        users->sessionUser.set(UserModel::fromJson(userRecord()));
        Json school = channel("501", "3");
        // The link names the parent whose record is loaded: 3001 here is the PID the requests
        // carry. Other tests set 3002 for a second school, or "0" for a user without a parent
        // record.
        school["linkToUser"] = "3001";
        channels->selectedChannel.set(ChannelsModel::fromJson(school));
        parents = &Di::put<ParentsController>();
        // The openers are static and outlive the fixture. They are saved before being replaced,
        // since the replacements capture this and must not be called once the test object is gone.
        savedLink = ParentsController::linkDialogOpener();
        savedNag = ParentsController::nagPageOpener();
        ParentsController::setLinkDialogOpener([this](bool dismissible) { linkDialogs << dismissible; });
        ParentsController::setNagPageOpener([this] { ++nagPages; });
    }
    void TearDown() override {
        ParentsController::setLinkDialogOpener(savedLink);
        ParentsController::setNagPageOpener(savedNag);
        IdentityFixture::TearDown();
    }
    // Gives a complete, verified record in which each key of extra replaces the default, so
    // parent({{"email", ""}}) differs in the e-mail alone. A null in extra is stored as null; the
    // key is not removed.
    static Json parent(const Json &extra = Json::object()) {
        Json p{{"ID", "3001"},         {"title", "Mr"},  {"name", "Pieter"},  {"surname", "Botha"}, {"email", "p@x.co.za"},
               {"cell", "0821234567"}, {"UID", "1001"},  {"SID", "501"},      {"is_verified", "1"},
               {"learnerNames", "Anna,,Ben,"},          {"relationship", "Father"}, {"idNum", "8001015009087"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p[it.key()] = it.value();
        return p;
    }
    // The record travels as the single element of an array under "data". The reply stays in force
    // for later loads until another one is set, which the tests that load twice rely on.
    void replyParent(const Json &p) { backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array({p})}}); }

    UserController *users = nullptr;
    ChannelController *channels = nullptr;
    ParentsController *parents = nullptr;
    // One entry for each opening, holding its dismissible flag, so the size counts the dialogs and
    // the values tell how they were opened.
    QList<bool> linkDialogs;
    ParentsController::LinkDialogOpener savedLink;
    ParentsController::NagPageOpener savedNag;
    int nagPages = 0;
};

TEST_F(ParentsTest, LoadingDecidesBetweenNothingTheLinkDialogAndTheNag) {
    struct Case {
        const char *name;
        Json record;
        // A null here means two things for the row: no completeness reply is set, and a request
        // for one is a failure.
        Json completeness; // null: not asked
        bool dialog;
        bool nag;
    };
    // An unverified record ("0") opens the link dialog, while a null verification does not. An
    // empty e-mail, cell or title makes the controller ask the backend, and the nag opens just
    // when that answer says incomplete; a refused check opens nothing.
    const Case cases[] = {
        {"complete, verified", parent(), Json(), false, false},
        {"verification absent", parent({{"is_verified", nullptr}}), Json(), false, false},
        {"unverified", parent({{"is_verified", "0"}}), Json(), true, false},
        {"empty e-mail, backend says incomplete", parent({{"email", ""}}),
         Json{{"success", true}, {"data", Json{{"is_complete", false}}}}, false, true},
        // The loose truth rule: the text "1" is complete.
        {"empty cell, backend says \"1\"", parent({{"cell", ""}}), Json{{"success", true}, {"data", Json{{"is_complete", "1"}}}},
         false, false},
        {"empty title, refused check", parent({{"title", ""}}), Json{{"success", false}, {"desc", "No"}}, false, false},
    };
    for (const auto &c : cases) {
        // The request log, the dialogs and the nag counter run on from row to row. Without
        // clearing them the counts below would include earlier rows.
        backend.clearRequests();
        linkDialogs.clear();
        nagPages = 0;
        replyParent(c.record);
        if (!c.completeness.is_null())
            backend.reply("getParentCompleteness", c.completeness);
        await(parents->fetchParentDetails());
        EXPECT_EQ(backend.last("getParentDetailsWithMedical")->field("PID"), "3001") << c.name;
        EXPECT_EQ(parents->parentRecord.get().name, "Pieter") << c.name;
        // The backend is asked once if a detail is empty and not at all for a full or unverified
        // record, so a complete profile costs no extra request.
        EXPECT_EQ(backend.count("getParentCompleteness"), c.completeness.is_null() ? 0 : 1) << c.name;
        // Sizes and values, not QList<bool>'s ==: on an emptied list against a new empty one it hands
        // memcmp a null pointer, which the undefined-behaviour check of the sanitizer build stops.
        EXPECT_EQ(linkDialogs.size(), c.dialog ? 1 : 0) << c.name;
        // EXPECT_EQ above does not stop the test, so the list may still be empty here, and first()
        // must not be called on an empty list. The recorded false means the dialog cannot be
        // dismissed.
        if (c.dialog && !linkDialogs.isEmpty()) {
            EXPECT_FALSE(linkDialogs.first()) << c.name;
        }
        EXPECT_EQ(nagPages, c.nag ? 1 : 0) << c.name;
    }
    // The backend sends the names as one text, "Anna,,Ben,". Splitting it at the commas gives two
    // empty pieces, which are dropped.
    EXPECT_EQ(parents->parentRecord.get().learnerNames, QStringList({"Anna", "Ben"}));
    EXPECT_EQ(backend.last("getParentCompleteness")->field("SID"), "501");

    // A school without a parent record of the user never nags.
    Json guest = channel("501", "3");
    guest["linkToUser"] = "0";
    // The school is still 501, so the record loaded in the last row is kept; the final check of
    // this test needs it there.
    channels->selectedChannel.set(ChannelsModel::fromJson(guest));
    backend.clearRequests();
    // The missing link is noticed before anything is sent: the answer is false and the request
    // count stays 0.
    EXPECT_FALSE(await(parents->checkAndShowNagScreen()));
    EXPECT_EQ(backend.count("getParentCompleteness"), 0);

    // An empty answer changes nothing.
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array()}});
    // Success with an empty array carries no record, so the one already held is left alone rather
    // than overwritten with blanks.
    await(parents->fetchParentDetails());
    EXPECT_EQ(parents->parentRecord.get().name, "Pieter");
}

// A self-update goes to the school for review. The held record is patched from the arguments after
// a yes, without a reload, and each kind of failure leaves it as it was.
TEST_F(ParentsTest, SelfUpdateSendsForReviewAndPatchesOnlyWhenTaken) {
    replyParent(parent());
    await(parents->fetchParentDetails());

    backend.reply("parentSelfUpdate", Json{{"success", false}, {"desc", "Email already used"}});
    EXPECT_FALSE(await(parents->parentSelfUpdate("0830000000", "new@x.co.za", "", "Piet", "Botha", "Dr")));
    // The refused update must not leak into the record: the old address is still there, although
    // the call was given a new one.
    EXPECT_EQ(parents->parentRecord.get().email, "p@x.co.za");
    EXPECT_TRUE(toastTexts().contains("Error: Email already used")) << toastTexts().join(" | ").toStdString();

    backend.reply("parentSelfUpdate", Json{{"success", true}, {"desc", "Submitted"}});
    EXPECT_TRUE(await(parents->parentSelfUpdate("0830000000", "new@x.co.za", "", "Piet", "Botha", "Dr")));
    // The last request is the accepted one; the refused attempt before it used the same action
    // name and the same values.
    const auto req = backend.last("parentSelfUpdate");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("PID"), "3001");
    EXPECT_EQ(req->field("SID"), "501");
    EXPECT_EQ(req->field("UID"), "1001");
    EXPECT_EQ(req->field("Title"), "Dr");
    EXPECT_EQ(req->field("Cell"), "0830000000");
    // An empty ID number is left out of the form altogether. Sent as an empty text, it could be
    // read as a wish to erase the number.
    EXPECT_FALSE(req->hasField("idNum"));
    const auto r = parents->parentRecord.get();
    EXPECT_EQ(r.email, "new@x.co.za");
    EXPECT_EQ(r.name, "Piet");
    EXPECT_EQ(r.idNum, "8001015009087"); // no ID number given: the held one stays

    // A server failure: the parent reads why in words, not the gateway's address and error.
    toaster.shown.clear();
    // The status 503 decides the wording here; the body's "down" is not shown to the parent.
    backend.reply("parentSelfUpdate", Json{{"error", "down"}}, 503);
    EXPECT_FALSE(await(parents->parentSelfUpdate("0830000000", "new@x.co.za", "", "Piet", "Botha", "Dr")));
    EXPECT_TRUE(toastTexts().contains("Error: The server had a problem. Please try again later.")) << toastTexts().join(" | ").toStdString();
    EXPECT_FALSE(toastTexts().join(" | ").contains("Exception in request"));
    // A 503 is still a reply, so the no-reply flag stays false. It is reserved for requests whose
    // outcome is unknown.
    EXPECT_FALSE(parents->lastSelfUpdateGotNoReply());

    // Sent, and the connection closed with no answer: the changes may have reached the school, so
    // this is not told as a failure to be sent again.
    toaster.shown.clear();
    // The connection closes after the request was sent, so the caller gets false, as for a
    // refusal. The flag and the toast are what tell the two apart.
    backend.dropConnection("parentSelfUpdate");
    EXPECT_FALSE(await(parents->parentSelfUpdate("0830000000", "new@x.co.za", "", "Piet", "Botha", "Dr")));
    EXPECT_TRUE(parents->lastSelfUpdateGotNoReply());
    EXPECT_TRUE(toastTexts().join(" | ").contains("No reply: No reply came in time: your changes may have reached the school"))
        << toastTexts().join(" | ").toStdString();
    // This holds because the toasts were cleared after the 503 step, whose message did start with
    // "Error:".
    EXPECT_FALSE(toastTexts().join(" | ").contains("Error:"));
}

// The self-update's console lines name the action, the fields and the outcome, never the parent's
// details (the request line, the service's data line, the result line), also when the reply
// echoes them back.
TEST_F(ParentsTest, SelfUpdateConsoleLinesKeepThePersonsDetailsOut) {
    replyParent(parent());
    await(parents->fetchParentDetails());
    // Loading the record writes lines of its own. They are dropped here so that the checks see the
    // self-update's lines alone.
    capture->clear();
    // The reply repeats the person's details, so the result line is tested for masking as well as
    // the request lines. The values differ from those of the loaded record, which ties any match
    // to this update.
    backend.reply("parentSelfUpdate", Json{{"success", true},
                                           {"desc", "Submitted"},
                                           {"data", Json{{"Cell", "0831112222"}, {"Email", "annelie@x.co.za"}, {"idNum", "7702025009088"},
                                                         {"Name", "Annelie"}, {"Surname", "Smitsdorp"}}}});
    EXPECT_TRUE(await(parents->parentSelfUpdate("0831112222", "annelie@x.co.za", "7702025009088", "Annelie", "Smitsdorp", "Dr")));
    // These positive checks come first for a reason: if nothing were logged, the search for leaked
    // details below would pass without proving anything.
    EXPECT_TRUE(consoleHas("Starting parentSelfUpdate"));
    EXPECT_TRUE(consoleHas("📤 Form fields: {PID: 3001"));
    // The field's name stays readable while its value is replaced by stars.
    EXPECT_TRUE(consoleHas("\"Surname\":\"***\""));
    EXPECT_TRUE(consoleHas("parentSelfUpdate result: "));
    for (const char *detail : {"0831112222", "annelie@x.co.za", "7702025009088", "Annelie", "Smitsdorp"})
        EXPECT_FALSE(consoleHasSecret(QString::fromLatin1(detail))) << detail << "\n" << capture->lines().join("\n").toStdString();
}

// Sends one update for each kind of answer and follows it through the return value, the reload,
// the toast and the console line.
TEST_F(ParentsTest, DetailUpdateTakesOnlyAConfirmedReplyAsSaved) {
    struct Case {
        const char *name;
        // Not necessarily an object: two rows answer with a bare true or false, which the service
        // must understand too.
        Json reply;
        int status;
        bool saved;
        const char *toast;
        const char *line; // the console's word on the kind of answer
    };
    // A reply counts as saved if it is a plain true or has success true, and came with status 200.
    // {"status": "ok"} has no success key and is a failure. In the "server error" row the body
    // says success, but the status 500 outweighs it.
    const Case cases[] = {
        {"confirmed", Json{{"success", true}, {"desc", "Saved"}}, 200, true, "Success: Saved", "✅ Map success response"},
        {"confirmed, no words", Json{{"success", true}}, 200, true, "Success: Updated Successfully", "✅ Map success response"},
        {"refused", Json{{"success", false}, {"desc", "Cell in use"}}, 200, false, "Error: Cell in use", "❌ Map failure response"},
        {"refused, no words", Json{{"success", false}}, 200, false, "Error: Update failed", "❌ Map failure response"},
        {"unrecognised", Json{{"status", "ok"}}, 200, false, "Error: Update failed", "❌ Unrecognized response format"},
        {"error map", Json{{"error", "Locked"}}, 200, false, "Error: Locked", "❌ Error response"},
        {"plain true", Json(true), 200, true, "Success: Updated Successfully", "✅ Boolean success response"},
        {"plain false", Json(false), 200, false, "Error: Update failed", "❌ Boolean failure response"},
        // Failed on the way: a fixed text, never the gateway's status line or a proxy's page.
        {"server error", Json{{"success", true}}, 500, false, "Error: The server had a problem. Please try again later.",
         "❌ Map failure response"},
        {"proxy page", Json{{"html", "<h1>Not found</h1>"}}, 404, false,
         "Error: Could not reach the server. Please check your connection and try again.", "❌ Map failure response"},
    };
    for (const auto &c : cases) {
        // A saved row leaves "Prof" in the record, so each row starts again from "Mr".
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parent()));
        backend.clearRequests();
        toaster.shown.clear();
        capture->clear();
        backend.reply("updateParentDetails", c.reply, c.status);
        // Only a reload can bring "Prof" in. A confirmed save reads the record once and ends with
        // "Prof"; a refused one reads nothing and keeps "Mr", although "Prof" was sent.
        replyParent(parent({{"title", "Prof"}}));
        EXPECT_EQ(await(parents->updateParentDetails("Prof", "p@x.co.za", "Pieter", "Botha", "0821234567")), c.saved) << c.name;
        EXPECT_EQ(backend.last("updateParentDetails")->field("Title"), "Prof") << c.name;
        EXPECT_EQ(backend.count("getParentDetailsWithMedical"), c.saved ? 1 : 0) << c.name;
        EXPECT_EQ(parents->parentRecord.get().title, c.saved ? "Prof" : "Mr") << c.name;
        // One message for one outcome: the school's reason, shown by the gateway, is not said again.
        EXPECT_EQ(toastTexts().join(" | "), c.toast) << c.name;
        // The console line names the branch that read the answer, which tells apart rows with the
        // same toast, such as "refused, no words" and "unrecognised".
        EXPECT_TRUE(consoleHas(QString::fromUtf8("👨👩👧 ParentsService: ") + QString::fromUtf8(c.line)))
            << c.name << "\n" << capture->lines().join("\n").toStdString();
    }
    backend.clearRequests();
    // An empty e-mail is turned down before sending: the call gives false and the backend sees no
    // request.
    EXPECT_FALSE(await(parents->updateParentDetails("Mr", "", "Pieter", "Botha", "0821234567")));
    EXPECT_EQ(backend.count("updateParentDetails"), 0);
}

// Offline the details are kept to be sent later, and a save without a reply may have gone
// through: neither is said as "No response from server" or "Could not reach the server", and
// neither is taken for saved (the held record stays, nothing is read again).
TEST_F(ParentsTest, DetailUpdateKeptOfflineOrWithoutAReplyIsSaidAsSuch) {
    struct Case {
        const char *name;
        bool offline;
        int delayMs;
        const char *toast;
    };
    const Case cases[] = {
        {"offline", true, 0, "Saved offline: Your details will be sent once you are back online."},
        {"no reply", false, 2000, "No reply: No reply came in time: your details may have been saved. Please check them before saving again."},
    };
    // The client waits 300 ms while the second row's reply takes 2000 ms, so that row runs into
    // the timeout.
    HttpService::instance().options().receiveTimeoutMs = 300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parent()));
        backend.clearRequests();
        toaster.shown.clear();
        // A new queue for each row starts with no endpoints, so a detail kept by the offline row
        // cannot be counted in the next one.
        RecordingOfflineQueue queue;
        setOnline(!c.offline);
        // The scripted answer is a success, so a false result can come just from being offline or
        // from the timeout, not from a refusal.
        backend.reply("updateParentDetails", Json{{"success", true}, {"desc", "Saved"}});
        backend.delay("updateParentDetails", c.delayMs);
        replyParent(parent({{"title", "Prof"}}));
        EXPECT_FALSE(await(parents->updateParentDetails("Prof", "p@x.co.za", "Pieter", "Botha", "0821234567")));
        // Both rows return false; this flag is how a caller learns that the details are waiting to
        // be sent and were not lost.
        EXPECT_EQ(parents->lastDetailsUpdateQueued(), c.offline);
        EXPECT_EQ(queue.endpoints, c.offline ? QStringList{"updateParentDetails"} : QStringList());
        // A reload answering "Prof" is ready but must not be asked for, since neither outcome
        // confirms that the school holds the new details.
        EXPECT_EQ(backend.count("getParentDetailsWithMedical"), 0);
        EXPECT_EQ(parents->parentRecord.get().title, "Mr");
        EXPECT_EQ(toastTexts(), QStringList{c.toast});
        // The next row needs a working connection, and the delay must not reach later requests.
        setOnline(true);
        backend.delay("updateParentDetails", 0);
    }
}

TEST_F(ParentsTest, SignOutForgetsTheRecordWhicheverControllerWasBuiltFirst) {
    // The first pass keeps SetUp's order, with the user controller built first. The second builds
    // them the other way round, so clearing the record may not depend on which of them existed
    // when the other was made.
    for (const bool parentsFirst : {false, true}) {
        SCOPED_TRACE(parentsFirst ? "parents controller first" : "user controller first");
        if (parentsFirst) {
            // Removing the controllers ends the objects behind parents and users, so both pointers
            // are set anew before they are used again.
            Di::remove<ParentsController>();
            Di::remove<UserController>();
            parents = &Di::put<ParentsController>();
            users = &Di::putPermanent<UserController>();
        }
        replyParent(parent());
        await(parents->fetchParentDetails());
        ASSERT_EQ(parents->parentRecord.get().name, "Pieter");
        users->clearLoginData();
        EXPECT_EQ(parents->parentRecord.get().ID, "");
        EXPECT_EQ(parents->parentRecord.get().name, "");
        EXPECT_EQ(parents->parentRecord.get().learnerNames, QStringList());
        // Loads asked for before sign-out and answered after it leave the record empty.
        backend.delay("getParentDetailsWithMedical", 200);
        // Both loads are started but not awaited. Their replies take 200 ms, so the sign-out below
        // comes between the request and the answer.
        auto late = parents->fetchParentDetails();
        auto lateQuiet = parents->fetchParentDetailsWithoutRedirect();
        users->clearLoginData();
        // The tasks can be moved but not copied. Awaiting them makes sure that the late answers
        // have been handled before the record is checked.
        await(std::move(late));
        await(std::move(lateQuiet));
        EXPECT_EQ(parents->parentRecord.get().name, "");
        EXPECT_TRUE(linkDialogs.isEmpty());
        EXPECT_EQ(nagPages, 0);
        // Without this the first load of the second pass would be held back by 200 ms as well.
        backend.delay("getParentDetailsWithMedical", 0);
    }
}

TEST_F(ParentsTest, AnotherSchoolStartsWithoutTheLastSchoolsRecordAndItsLateRepliesChangeNothing) {
    replyParent(parent());
    await(parents->fetchParentDetails());
    ASSERT_EQ(parents->parentRecord.get().name, "Pieter");
    // School 501's reload and a confirmed save there, both answered after the switch.
    const char *late501[] = {"getParentDetailsWithMedical", "updateParentDetails", "parentSelfUpdate"};
    // Held requests reach the backend and are counted, but get no answer until release, so the
    // order of switch and reply does not depend on timing.
    for (const char *action : late501)
        backend.hold(action);
    backend.reply("updateParentDetails", Json{{"success", true}, {"desc", "Saved"}});
    backend.reply("parentSelfUpdate", Json{{"success", true}, {"desc", "ok"}});
    auto late = parents->fetchParentDetails();
    auto save = parents->updateParentDetails("Prof", "p@x.co.za", "Pieter", "Botha", "0821234567");
    auto selfSave = parents->parentSelfUpdate("0831234567", "p@x.co.za", "", "Pieter", "Botha", "Prof");
    // The switch has to wait until school 501's requests are really out. The load count is 2
    // because the first load of this test is included.
    ASSERT_TRUE(testutil::waitUntil([this] {
        return backend.count("getParentDetailsWithMedical") == 2 && backend.count("updateParentDetails") == 1 &&
               backend.count("parentSelfUpdate") == 1;
    }));
    Json next = channel("502", "3");
    next["linkToUser"] = "3002";
    channels->selectedChannel.set(ChannelsModel::fromJson(next));
    auto nothingOfSchool501 = [this] {
        EXPECT_EQ(parents->parentRecord.get().ID, "");
        EXPECT_EQ(parents->parentRecord.get().learnerNames, QStringList());
        EXPECT_EQ(parents->parentRecord.get().LIDs, QStringList());
    };
    // Checked before any reply is released, which shows that the switch itself empties the record.
    // The second check, after the replies, shows that they do not fill it again.
    nothingOfSchool501();
    for (const char *action : late501)
        backend.release(action);
    await(std::move(late));
    // Both saves still report true, because school 501 did accept them. Just their effect on the
    // held record is dropped.
    EXPECT_TRUE(await(std::move(save)));
    EXPECT_TRUE(await(std::move(selfSave)));
    nothingOfSchool501();
    EXPECT_EQ(parents->parentRecord.get().name, ""); // the self-update went into neither school's record
    // A confirmed save normally reads the record again, which would make this 3.
    EXPECT_EQ(backend.count("getParentDetailsWithMedical"), 2); // no reload of 501's record after the save

    // School 502's own load is refused: the record stays empty.
    backend.reply("getParentDetailsWithMedical", Json{{"success", false}, {"desc", "No record"}});
    // The request goes out for the new link, 3002, and its refusal must not bring back anything of
    // the earlier school.
    await(parents->fetchParentDetails());
    EXPECT_EQ(backend.last("getParentDetailsWithMedical")->field("PID"), "3002");
    nothingOfSchool501();
    EXPECT_TRUE(linkDialogs.isEmpty());
    EXPECT_EQ(nagPages, 0);
}

// School 501's "complete your profile" answer, come after the switch to 502, opens nothing over 502.
TEST_F(ParentsTest, ANagAnsweredAfterASchoolSwitchOpensNothing) {
    // The empty e-mail is what makes the load go on to ask for completeness; with a full record
    // there would be no answer to hold.
    replyParent(parent({{"email", ""}}));
    backend.reply("getParentCompleteness", Json{{"success", true}, {"data", Json{{"is_complete", false}}}});
    backend.hold("getParentCompleteness"); // answered only once the switch is made
    auto loading = parents->fetchParentDetails();
    // The question must have left for school 501 before the school changes, otherwise it would be
    // asked for 502 and prove nothing.
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getParentCompleteness") == 1; }));
    EXPECT_EQ(backend.last("getParentCompleteness")->field("SID"), "501");
    Json next = channel("502", "3");
    next["linkToUser"] = "3002";
    channels->selectedChannel.set(ChannelsModel::fromJson(next));
    backend.release("getParentCompleteness");
    await(std::move(loading));
    // The released answer says incomplete, which would open the page if the school were still the
    // one it was asked for.
    EXPECT_EQ(nagPages, 0);

    // At the school it was asked for, the same answer opens the page.
    EXPECT_TRUE(await(parents->checkAndShowNagScreen()));
    EXPECT_EQ(backend.last("getParentCompleteness")->field("SID"), "502");
    EXPECT_EQ(nagPages, 1);
}

TEST_F(ParentsTest, TeacherInvitationReplyAndCountdown) {
    // Without a school ID nothing is sent, and the call returns an empty result.
    EXPECT_FALSE(await(TeacherInvitationService::generateInvitation("")));
    EXPECT_EQ(backend.count("generateTeacherInvitation"), 0);

    backend.reply("generateTeacherInvitation",
                  Json{{"success", true}, {"data", Json{{"qr_string", "QV-INV-77"}, {"max_uses", 5}, {"use_count", "2"}}}});
    const auto reply = await(TeacherInvitationService::generateInvitation("501"));
    const auto req = backend.last("generateTeacherInvitation");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("SID"), "501");
    // Given just the school, the service fills in the rest: 15 minutes of validity and 0 as the
    // number of uses.
    EXPECT_EQ(req->field("validity_minutes"), "15");
    EXPECT_EQ(req->field("max_uses"), "0");
    const TeacherInvitation inv = TeacherInvitation::fromReply(reply);
    EXPECT_TRUE(inv.ok);
    EXPECT_EQ(inv.qrString, "QV-INV-77");
    // The reply names no lifetime, so the invitation falls back to 900 seconds, the same 15
    // minutes that were asked for.
    EXPECT_EQ(inv.expiresInSeconds, 900);
    // Numbers are accepted as numbers or as text: max_uses 5 less use_count "2" leaves 3.
    EXPECT_EQ(inv.usesText(), "Multiple teachers can scan this code\n(3 uses remaining)");

    backend.reply("generateTeacherInvitation", Json{{"success", false}, {"message", "Not a teacher"}});
    EXPECT_EQ(TeacherInvitation::fromReply(await(TeacherInvitationService::generateInvitation("501"))).message, "Not a teacher");
    // No reply at all gives the same general message as a refusal without a reason.
    EXPECT_EQ(TeacherInvitation::fromReply(std::nullopt).message, "Failed to generate invitation");
    // A reply that says yes but holds no code is a failure too: the dialog had nothing to show.
    for (const Json &noCode : {Json{{"success", true}}, Json{{"success", true}, {"data", Json::object()}},
                               Json{{"success", true}, {"data", Json{{"qr_string", ""}, {"expires_in_seconds", 900}}}},
                               Json{{"success", true}, {"data", "QV-INV-77"}}}) {
        // The last of these replies has a text where the object should be; it must be read as
        // having no code, not as the code itself.
        const TeacherInvitation none = TeacherInvitation::fromReply(noCode);
        EXPECT_FALSE(none.ok) << noCode.dump();
        EXPECT_EQ(none.message, "Failed to generate invitation") << noCode.dump();
    }
    {
        // Offline no code can be shown: the request fails at once and no invitation is kept to be
        // generated later.
        RecordingOfflineQueue queue;
        setOnline(false);
        backend.dropConnection("generateTeacherInvitation");
        EXPECT_EQ(TeacherInvitation::fromReply(await(TeacherInvitationService::generateInvitation("501"))).message,
                  "Failed to generate invitation");
        EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
        setOnline(true);
    }

    // Minutes and seconds are padded to two digits: 900 / 60 is 15 with 0 left over, giving
    // "15:00", while 59 has no full minute and gives "00:59".
    const std::pair<int, const char *> times[] = {{900, "15:00"}, {60, "01:00"}, {59, "00:59"}, {0, "00:00"}};
    for (const auto &[s, text] : times)
        EXPECT_EQ(TeacherInvitation::countdownText(s), text);
}

