// Class administration, discipline awards, notes and daily activities from a class: the requests
// they send, the messages they show, and that a refused write is never reported as done.
#include "answers_util.h"
#include "learners_test_world.h"
#include "recording_offline_queue.h"

#include <QTest>
#include <functional>

#include "controllers/classroom/learner_management.h"
#include "core/async.h"
#include "services/learners/class_service.h"

using ClassAdminTest = LearnersTest;

// addClasses checks the name, then the teacher, then the class type, and stops at the first one
// missing. It returns false with a single message and sends no request.
TEST_F(ClassAdminTest, ANewClassIsCheckedInOrderBeforeAnythingIsSent) {
    struct Case {
        QString name, teacher, type, message;
    };
    // Each case fills in one field more than the one before, so the next check in the order is the
    // one that answers. With "10B" and teacher "2004" given, just the type is left to complain
    // about. If the checks changed places, the first case, with everything empty, would show
    // another message.
    for (const Case &c : {Case{"", "", "", "Error: Please enter a class name"}, Case{"10B", "", "", "Error: Please select a teacher"},
                          Case{"10B", "2004", "", "Error: Please select a class type"}}) {
        toaster.shown.clear();
        TeachersModel t;
        t.id = c.teacher;
        // The teacher is not an argument of addClasses: it is read from selectedTeacher. A model
        // with an empty id counts as no teacher chosen.
        classes->selectedTeacher.set(t);
        EXPECT_FALSE(await(classes->addClasses(c.name, c.type)));
        // The whole list is compared, so a second complaint after the first would fail too.
        EXPECT_EQ(toastTexts(), QStringList{c.message});
    }
    // Counted after the loop, so one check covers all the cases.
    EXPECT_EQ(backend.count("addClassesV2"), 0);
}

// addClasses boils the reply down to a bool and one message, and both are checked for each kind of
// reply. True means that everything asked for was done, which is stricter than "the class exists".
TEST_F(ClassAdminTest, ACreatedClassIsReportedByWhatTheBackendSaid) {
    TeachersModel t;
    t.id = QStringLiteral("2004");
    classes->selectedTeacher.set(t);
    struct Case {
        Json reply;
        QString duplicateOf;
        bool ok;
        QString message;
    };
    // A non-empty duplicateOf changes "added" to "duplicated" in the success message. The third
    // reply has success true and still gives false, because learnersError is looked at as well. A
    // refusal marked duplicate gets its own title in place of "Failed to add class".
    const Case cases[] = {
        {Json{{"success", true}, {"data", Json{{"ID", "900"}}}}, "", true, "Success: Class added successfully"},
        {Json{{"success", true}}, "404", true, "Success: Class duplicated successfully"},
        // Created, but the learners of the class copied did not follow.
        {Json{{"success", true}, {"learnersError", "copy failed"}}, "404", false, "Warning: Class created but failed to add learners"},
        // Not created at all: never "created".
        {Json{{"success", false}, {"desc", "Grade missing"}}, "404", false, "Error: Failed to add class: Grade missing"},
        {Json{{"success", false}, {"duplicate", true}, {"desc", "Already exists"}}, "", false,
         "Duplicate Class / Duplikaat Klas: Already exists"},
    };
    for (const Case &c : cases) {
        toaster.shown.clear();
        backend.reply("addClassesV2", c.reply);
        EXPECT_EQ(await(classes->addClasses("10B", "1", c.duplicateOf)), c.ok) << dumpJsonText(c.reply).toStdString();
        EXPECT_EQ(toastTexts(), QStringList{c.message}) << dumpJsonText(c.reply).toStdString();
    }
    // The fields are read from the last request of the loop. Name and type are the arguments
    // given, and TID is the teacher selected above. LokaalID and SID are not passed to addClasses,
    // so these two checks lean on the state the fixture sets up.
    const auto r = backend.last("addClassesV2");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("Vak"), "10B");
    EXPECT_EQ(r->field("LokaalID"), "4");
    EXPECT_EQ(r->field("TID"), "2004");
    EXPECT_EQ(r->field("TypeID"), "1");
    EXPECT_EQ(r->field("SID"), "501");
    // The field has to be missing altogether: sent with an empty value it would fail here.
    EXPECT_FALSE(r->hasField("VakPrefix"));

    // Offline the class is not kept to be made later (reported made though the school never
    // checked its name for a duplicate): it is sent at once, and made only if the school answers.
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.reply("addClassesV2", Json{{"success", true}, {"data", Json{{"ID", "901"}}}});
    const int sentBefore = backend.count("addClassesV2");
    // addClass tells the outcome as a ClassAdded value, where addClasses gives a bool. Created
    // here shows that the reply was really read and the class was not just assumed made.
    EXPECT_EQ(await(classes->addClass("10D", "1", "")), ClassService::ClassAdded::Created);
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(",").toStdString();
    EXPECT_EQ(backend.count("addClassesV2"), sentBefore + 1);
    // Back online before the next step, so that the dropped connection is met by a request sent in
    // the normal way.
    setOnline(true);

    // The connection dropped once the request was out: the class may exist, so not "Failed".
    backend.dropConnection("addClassesV2");
    // The calls above have left messages of their own, and the comparison below is against the
    // whole list.
    toaster.shown.clear();
    EXPECT_FALSE(await(classes->addClasses("10C", "1")));
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: the class may have been created. Please check the classes "
                                        "before creating it again."});
}

// addLearnerToClass takes the admission numbers as one comma-separated string and tidies its end
// before sending. Its result depends on two levels of the answer: the reply itself and the data
// inside it.
TEST_F(ClassAdminTest, LearnersGoIntoAClassWithoutATrailingComma) {
    backend.reply("addLearnerToClass", ok(true));
    struct Case {
        const char *given, *sent;
    };
    // Exactly one trailing comma is taken off, not all of them: "A1,B2,," goes out as "A1,B2,". A
    // string without a comma at the end is sent unchanged.
    for (const Case &c : {Case{"A1,B2,", "A1,B2"}, Case{"A1,B2,,", "A1,B2,"}, Case{"A1", "A1"}}) {
        EXPECT_TRUE(await(classes->addLearnerToClass(c.given, "406")));
        EXPECT_EQ(sent("addLearnerToClass", "Toelatingsnommers"), c.sent);
    }
    EXPECT_EQ(sent("addLearnerToClass", "SID"), "501");
    // A contains check, because the three calls above each add to the same list of messages.
    EXPECT_TRUE(toastTexts().contains("Success: Learner added to class successfully"));

    toaster.shown.clear();
    // A refused reply has its own text put after the fixed lead, so the user sees the school's
    // reason.
    backend.reply("addLearnerToClass", refusal("No learner with that admission number"));
    EXPECT_FALSE(await(classes->addLearnerToClass("Z9", "406")));
    EXPECT_EQ(toastTexts(), QStringList{"Error: Failed to add learner to class: No learner with that admission number"});

    // A reply that went through but whose data says the learners were not added is no success.
    struct Answer {
        Json data;
        QStringList toasts;
    };
    // Data with success false fails with its desc, or with "Unknown status" when there is no desc.
    // A bare false also fails, but shows no message at all, so a caller can't count on one having
    // been shown.
    for (const Answer &a : {Answer{Json{{"success", false}, {"desc", "Class is full"}}, {"Error: Failed to add learner to class: Class is full"}},
                            Answer{Json{{"success", false}}, {"Error: Failed to add learner to class: Unknown status"}},
                            Answer{false, {}}}) {
        toaster.shown.clear();
        // The ok wrapper makes the reply itself a success, so what fails these calls is the data
        // alone.
        backend.reply("addLearnerToClass", ok(a.data));
        EXPECT_FALSE(await(classes->addLearnerToClass("A1", "406"))) << a.data.dump();
        EXPECT_EQ(toastTexts(), a.toasts) << a.data.dump();
    }
    // An object without a success key passes: in an object it takes an explicit false to fail the
    // call. Requiring the key would turn the empty object, accepted here, into a failure.
    for (const Json &data : {Json{{"success", true}}, Json::object()}) {
        toaster.shown.clear();
        backend.reply("addLearnerToClass", ok(data));
        EXPECT_TRUE(await(classes->addLearnerToClass("A1", "406"))) << data.dump();
        EXPECT_EQ(toastTexts(), QStringList{"Success: Learner added to class successfully"}) << data.dump();
    }
}

// A class write that failed on the way says why in words (a server problem, no connection); the
// gateway's text (the API address, the status line) stays in the console.
TEST_F(ClassAdminTest, AClassWriteFailedOnTheWaySaysWhyInWords) {
    TeachersModel t;
    t.id = QStringLiteral("2004");
    // Without a selected teacher addClasses would stop at its own check, and the failing backend
    // would not be reached.
    classes->selectedTeacher.set(t);
    // The wording follows the HTTP status: 500 is told as a problem at the server, 404 as a server
    // that could not be reached.
    const struct {
        int status;
        const char *why;
    } cases[] = {
        {500, "The server had a problem. Please try again later."},
        {404, "Could not reach the server. Please check your connection and try again."},
    };
    for (const auto &c : cases) {
        // Every write used below is made to fail in the same way, with an HTML body. Since the
        // messages are compared in full, none of that body can slip into them.
        for (const char *a : {"addClassesV2", "updateClasses", "addLearnerToClass", "addClassActivities", "deleteClassesV2", "mergeClasses"})
            backend.replyRaw(QString::fromLatin1(a), c.status, "<h1>down</h1>", "text/html");
        // Builds the one-message list expected: "Error: ", the lead of the write in question, then
        // the reason. The list form lets it be compared directly with toastTexts().
        const auto told = [this](const char *lead, const char *why) {
            return QStringList{QStringLiteral("Error: ") + QString::fromLatin1(lead) + QString::fromLatin1(why)};
        };
        toaster.shown.clear();
        EXPECT_FALSE(await(classes->addClasses("10B", "1")));
        EXPECT_EQ(toastTexts(), told("Failed to add class: ", c.why)) << c.status;
        toaster.shown.clear();
        EXPECT_FALSE(await(ClassService::renameClass("406", "10C", "2004", "1")));
        EXPECT_EQ(toastTexts(), told("Failed to rename class: ", c.why)) << c.status;
        toaster.shown.clear();
        EXPECT_FALSE(await(classes->addLearnerToClass("A1", "406")));
        EXPECT_EQ(toastTexts(), told("Failed to add learner to class: ", c.why)) << c.status;
        toaster.shown.clear();
        // Built anew on each pass because addClassActivities takes it by move, after which its
        // content can't be relied on.
        Json activity{{"SID", "501"}, {"KlasID", "406"}};
        EXPECT_FALSE(await(ClassService::addClassActivities(std::move(activity))));
        EXPECT_EQ(toastTexts(), told("Failed to add class activities: ", c.why)) << c.status;
        // Cleared once for two calls, so deleting and merging are expected to leave one message
        // each, in that order.
        toaster.shown.clear();
        EXPECT_FALSE(await(classes->deleteClassV2("401")));
        EXPECT_FALSE(await(classes->mergeClasses("401", "402")));
        // Deleting and merging put no lead before the reason, hence the empty string given to
        // told.
        EXPECT_EQ(toastTexts(), (QStringList{told("", c.why).first(), told("", c.why).first()})) << c.status;
    }
}

// classesList is a local copy of what the school has. A class leaves it after a confirmed delete
// or merge, and a refusal or an empty reply must leave both entries in place.
TEST_F(ClassAdminTest, DeletingAndMergingTouchTheListOnlyAfterSuccess) {
    ClassesModel a, b;
    a.id = QStringLiteral("401");
    b.id = QStringLiteral("402");
    classes->classesList.set({a, b});

    // The reply has no message, so the fallback text is shown. The successful delete at the end
    // has one, and there the backend's own words are used.
    backend.reply("deleteClassesV2", Json{{"success", false}});
    EXPECT_FALSE(await(classes->deleteClassV2("401")));
    EXPECT_EQ(classes->classesList.get().size(), 2);
    EXPECT_EQ(toastTexts().last(), "Error: Failed to delete class");

    // An empty reply confirms nothing: the merge is not shown as done.
    backend.replyRaw("mergeClasses", 200, "", "application/json");
    EXPECT_FALSE(await(classes->mergeClasses("401", "402")));
    EXPECT_EQ(classes->classesList.get().size(), 2);
    // No number of moved learners is given here, which reads as 0 and doesn't make the merge fail.
    backend.reply("mergeClasses", Json{{"success", true}});
    EXPECT_TRUE(await(classes->mergeClasses("401", "402")));
    // The first argument is the class that disappears and the second the one that stays: merging
    // 401 into 402 leaves 402. Swapping the two would drop the wrong class from the list.
    EXPECT_EQ(classes->classesList.get(), QList<ClassesModel>{b});
    EXPECT_EQ(toastTexts().last(), "Success: Classes merged. 0 learner(s) moved.");
    // Here the number is found inside data. Another test in this suite puts learnersMoved at the
    // top of the reply, so both places have to be read.
    backend.reply("mergeClasses", Json{{"success", true}, {"data", Json{{"learnersMoved", 27}}}});
    EXPECT_TRUE(await(classes->mergeClasses("402", "403")));
    EXPECT_EQ(toastTexts().last(), "Success: Classes merged. 27 learner(s) moved.");

    backend.reply("deleteClassesV2", Json{{"success", true}, {"message", "Class deleted"}});
    // The merges above have taken classes out of the list, so it is filled again to show what the
    // delete removes.
    classes->classesList.set({a, b});
    EXPECT_TRUE(await(classes->deleteClassV2("401")));
    EXPECT_EQ(classes->classesList.get(), QList<ClassesModel>{b});
    EXPECT_EQ(toastTexts().last(), "Success: Class deleted");
}

// Empty teacher and type ids are sent as "0" and not as empty strings. The rename itself still
// goes through, so a missing id is no reason to refuse it on this side.
TEST_F(ClassAdminTest, RenamingSendsZeroForMissingIds) {
    backend.reply("updateClasses", Json{{"success", true}, {"data", true}});
    EXPECT_TRUE(await(ClassService::renameClass("406", "12 A", "", "")));
    EXPECT_EQ(sent("updateClasses", "TID"), "0");
    EXPECT_EQ(sent("updateClasses", "TypeID"), "0");
    // renameClass is given no value for this field in the call above, and it is sent as "0" all
    // the same.
    EXPECT_EQ(sent("updateClasses", "LokaalID"), "0");
    backend.reply("updateClasses", refusal("Not allowed"));
    EXPECT_FALSE(await(ClassService::renameClass("406", "12 A", "2001", "1")));
}

// A rename or learners added to a class kept offline are not yet the school's: said as saved
// offline, never as done.
TEST_F(ClassAdminTest, AClassChangeKeptOfflineIsNotSaidAsDone) {
    // The queue is not handed to the calls below. It notes the endpoint of each write that is kept
    // for later, and has to stay alive until the last of them has run.
    RecordingOfflineQueue queue;
    setOnline(false);
    struct Case {
        const char *action;
        // The two calls take different arguments, so each case wraps its own call and awaits it,
        // handing back the finished Sent.
        std::function<ClassService::Sent()> send;
        QString message;
    };
    const Case cases[] = {
        {"updateClasses", [this] { return await(ClassService::sendRenameClass("406", "12 A", "2001", "1")); },
         "Saved offline: The new name will be sent once you are back online."},
        {"addLearnerToClass", [this] { return await(classes->sendAddLearnerToClass("SHS1001,SHS1002", "406")); },
         "Saved offline: The learners will be added to the class once you are back online."},
    };
    for (const Case &c : cases) {
        toaster.shown.clear();
        const ClassService::Sent sent = c.send();
        // ok and queued are both true for a write kept offline. A caller that looks at ok alone
        // would take it as done, so the message must be chosen by queued as well.
        EXPECT_TRUE(sent.ok) << c.action;
        EXPECT_TRUE(sent.queued) << c.action;
        EXPECT_EQ(toastTexts(), QStringList{c.message}) << c.action;
        // The queue is shared by both cases, so the entry that belongs to this one is the last.
        EXPECT_EQ(queue.endpoints.last(), QString::fromLatin1(c.action));
    }
    setOnline(true);
}

// addLearnerToSchool hands back a Json with success and desc where the class writes above give a
// bool. Callers therefore have to read success: getting an object back says nothing about the
// outcome.
TEST_F(ClassAdminTest, LearnersAddedToTheSchoolReportRefusalsAsFailures) {
    backend.reply("addLearner", refusal("Admission number in use"));
    NewSchoolLearner l;
    l.name = QStringLiteral("Thabo");
    l.admissionNumber = QStringLiteral("SHS9000");
    const Json result = await(ClassService::addLearnerToSchool(l));
    EXPECT_EQ(result["success"], false);
    EXPECT_EQ(result["desc"], "Admission number in use");
    // The test doesn't set a status, so "Active" is filled in on the way. The surname is not set
    // either, and it is sent as an empty field instead of being left out.
    EXPECT_EQ(sent("addLearner", "Status"), "Active");
    EXPECT_EQ(sent("addLearner", "Surname"), "");
    backend.reply("deleteLearner", Json{{"success", true}, {"desc", "Learner deleted"}});
    EXPECT_EQ(await(ClassService::deleteLearnerFromSchool("5001"))["desc"], "Learner deleted");

    // Offline a new learner is not kept to be added later (said added, its admission number
    // unchecked): it is sent at once and added only when the school answers, as a removal is.
    RecordingOfflineQueue queue;
    setOnline(false);
    const int sentBefore = backend.count("addLearner");
    // The refusal set up at the start still answers addLearner. Getting its text back while
    // offline shows that the school was asked and its answer used.
    EXPECT_EQ(await(ClassService::addLearnerToSchool(l))["desc"], "Admission number in use");
    EXPECT_EQ(backend.count("addLearner"), sentBefore + 1);
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(",").toStdString();
    setOnline(true);
}

// The add-learner form's console lines (the request and the reply) keep the learner's details out,
// also when the school echoes them back in its reply.
TEST_F(ClassAdminTest, AddedLearnersDetailsStayOutOfTheConsole) {
    // The reply repeats the learner's details on purpose, so that the reply's console line would
    // show them if it were written out as received.
    backend.reply("addLearner", Json{{"success", true},
                                     {"desc", "Learner added"},
                                     {"data", Json{{"ID", "901"}, {"Name", "Thabo"}, {"Surname", "Mokoena"}, {"IDNumber", "1203045009087"}}}});
    NewSchoolLearner l;
    l.name = QStringLiteral("Thabo");
    l.surname = QStringLiteral("Mokoena");
    l.idNumber = QStringLiteral("1203045009087");
    l.admissionNumber = QStringLiteral("SHS9001");
    EXPECT_EQ(await(ClassService::addLearnerToSchool(l))["desc"], "Learner added");
    // The line has to be there first. If nothing were logged, the checks below would pass without
    // proving anything.
    EXPECT_TRUE(consoleHas("addLearner reply: "));
    for (const char *detail : {"Thabo", "Mokoena", "1203045009087"})
        EXPECT_FALSE(consoleHasSecret(QString::fromLatin1(detail))) << detail << "\n" << capture->lines().join("\n").toStdString();
}

// addDiscipline splits the list of learners, sends a request for each and sorts the answers into
// added, already given and failed. The counts decide which single summary is shown, and whether
// one is shown at all.
TEST_F(ClassAdminTest, ADisciplineAwardSendsOneRequestPerLearnerAndOneSummary) {
    // Learners A* succeed, D* were given the award moments before, F* fail, U* are not confirmed.
    backend.replyWith("addDiscipline", [](const StandInRequest &r) {
        const QString n = r.field("AdminNr");
        if (n.startsWith('D'))
            return StandInReply::json(Json{{"success", true}, {"data", Json{{"isDuplicate", true}}}});
        if (n.startsWith('F'))
            return StandInReply::json(Json{{"success", false}, {"desc", "Learner left the school"}});
        if (n.startsWith('U')) // answered without saying it was recorded
            return StandInReply::json(Json{{"code", 200}, {"data", Json{{"isDuplicate", false}}}});
        if (n.startsWith('N')) // taken, but its data says the award was not recorded
            return StandInReply::json(Json{{"success", true}, {"data", Json{{"success", false}, {"desc", "Type closed"}}}});
        // Success at both levels and no duplicate: the award counts as added.
        return StandInReply::json(Json{{"success", true}, {"data", Json{{"isDuplicate", false}}}});
    });
    struct Case {
        const char *learners;
        bool merit;
        bool ok;
        QStringList toasts;
    };
    // For "A1,A2,D1" two are added and one is a duplicate, which gives "Partially Added" with 2
    // and 1. For "A1,F1,F2" one is added and two fail, which gives "Partial Success". The result
    // is false when every learner failed, and then no summary is shown. Duplicates alone still
    // give true, and so does an empty list, which has nothing to send or to say.
    const Case cases[] = {
        {"D1,D2,D3", true, true,
         {"Already Given: These learners already received this merit in the last 5 minutes. Wait a moment or choose a different type."}},
        {"D1", false, true,
         {"Already Given: This learner already received this demerit in the last 5 minutes. Wait a moment or choose a different type."}},
        {"A1,A2,D1", true, true, {"Partially Added: Merit added for 2 learners. 1 already received this merit in the last 5 minutes."}},
        {"A1,F1,F2", false, true, {"Partial Success: Demerit added for 1 learner. Failed for 2 learners."}},
        {"A1", false, true, {"Demerit Added: Demerit added for 1 learner"}},
        {"F1,F2", true, false, {}},
        {"A1,U1", true, true, {"Partial Success: Merit added for 1 learner. Failed for 1 learner."}},
        {"U1,U2", false, false, {}},
        {"A1,N1", true, true, {"Partial Success: Merit added for 1 learner. Failed for 1 learner."}},
        {"N1,N2", false, false, {}},
        {"", true, true, {}},
    };
    for (const Case &c : cases) {
        toaster.shown.clear();
        // Merit or demerit is not an argument: the wording of the summary follows isMerit at the
        // time of the call.
        classes->isMerit.set(c.merit);
        EXPECT_EQ(await(classes->addDiscipline(c.learners, "21", "late", "", "0", "0")), c.ok) << c.learners;
        EXPECT_EQ(toastTexts(), c.toasts) << c.learners;
    }
    // The backend keeps the requests of the loop above too. As the list counts from zero, this
    // number is also the index of the first request of the next call.
    const int before = backend.count("addDiscipline");
    // Empty pieces are skipped: "A1,,B2," splits into four parts, two of them empty, and gives two
    // requests.
    await(classes->addDiscipline("A1,,B2,", "21", "", "sig", "0", "1"));
    const auto all = backend.requests("addDiscipline");
    ASSERT_EQ(backend.count("addDiscipline") - before, 2);
    EXPECT_EQ(all[before].field("AdminNr"), "A1");
    EXPECT_EQ(all[before + 1].field("AdminNr"), "B2");
    // The teacher is not passed to addDiscipline, while the signature is, and goes out with each
    // learner's request.
    EXPECT_EQ(all[before + 1].field("Onderwyser"), "2001");
    EXPECT_EQ(all[before + 1].field("signatureEncoded"), "sig");
}

// The award's requests run together: the backend holds every answer back until all four
// learners' requests are in, which one after the other would never be.
TEST_F(ClassAdminTest, AllRequestsOfAnAwardRunTogether) {
    backend.reply("addDiscipline", Json{{"success", true}, {"data", Json::object()}});
    backend.hold("addDiscipline");
    // A QCoro task starts running when it is called, so the requests go out before the await
    // further down. The task is kept to read its result later.
    auto award = classes->addDiscipline("A1,A2,A3,A4", "11", "", "", "0", "0");
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("addDiscipline") == 4; }))
        << backend.count("addDiscipline") << " of 4 out before any was answered";
    // Must come before the await, which would otherwise wait for answers that are still being
    // held.
    backend.release("addDiscipline");
    EXPECT_TRUE(await(std::move(award)));
    // Still four: releasing the answers has not caused a request to be sent again.
    EXPECT_EQ(backend.count("addDiscipline"), 4);
}

TEST_F(ClassAdminTest, ANoteKeepsItsPageOpenUntilTheBackendTookIt) {
    backend.reply("addLearnerNotesV3", refusal("Due date is in the past"));
    // No class has been selected yet and no media is given. The checks below show what is sent in
    // that case: KID as "0" and no media field.
    EXPECT_FALSE(await(classes->addLearnersNotes("Test", "Chapter 4", "2026-03-05", "5001,5002", "2001", "Test", "[]")).ok);
    EXPECT_FALSE(routes.contains("back")); // the typed note stays on screen
    // The note page says it failed; the hand-over adds no second message of its own.
    EXPECT_FALSE(toastTexts().join("|").contains("Failed to add notes")) << toastTexts().join("|").toStdString();
    EXPECT_FALSE(sentField("addLearnerNotesV3", "media"));
    EXPECT_EQ(sent("addLearnerNotesV3", "KID"), "0");
    EXPECT_EQ(sent("addLearnerNotesV3", "notes"), "");

    backend.reply("addLearnerNotesV3", ok(true, "Notes added"));
    // A selected class changes KID from "0" to its own id, although it is not among the arguments
    // of addLearnersNotes.
    ClassesModel cls;
    cls.id = QStringLiteral("411");
    classes->selectedClass.set(cls);
    // The last argument is given but empty, and is treated as no media: the field is left out, the
    // same as when the argument is missing.
    EXPECT_TRUE(await(classes->addLearnersNotes("Test", "Chapter 4", "2026-03-05", "5001", "2001", "Test", "[]", QStringLiteral(""))).ok);
    EXPECT_FALSE(routes.contains("back")); // the note page closes itself, if it is still shown
    // The note page says it was saved; the hand-over adds no second message of its own.
    EXPECT_FALSE(toastTexts().join("|").contains("Notes added successfully")) << toastTexts().join("|").toStdString();
    EXPECT_FALSE(sentField("addLearnerNotesV3", "media"));
    EXPECT_EQ(sent("addLearnerNotesV3", "KID"), "411");
    // Media names that are given go out unchanged, as one comma-separated field.
    await(classes->addLearnersNotes("T", "", "", "5001", "2001", "", "", QStringLiteral("a.png,b.pdf")));
    EXPECT_EQ(sent("addLearnerNotesV3", "media"), "a.png,b.pdf");
}

// A DailyActivity is turned into request fields by the controller. Fields not set here still go
// out with a default, such as "0" for RegKlas and "false" for notifyParents.
TEST_F(ClassAdminTest, DailyActivitiesSendTheirMapAndRefusalsFail) {
    backend.reply("addDailyActivity", ok(true));
    ClassController::DailyActivity a;
    a.learnerIds = QStringLiteral("5001");
    a.teacherId = QStringLiteral("2001");
    a.periode = QStringLiteral("2");
    a.absent = 1;
    a.absentID = 3;
    EXPECT_TRUE(await(classes->addDailyActivity(a)));
    EXPECT_EQ(sent("addDailyActivity", "periode"), "2");
    EXPECT_EQ(sent("addDailyActivity", "RegKlas"), "0");
    EXPECT_EQ(sent("addDailyActivity", "absent"), "1");
    EXPECT_EQ(sent("addDailyActivity", "absentID"), "3");
    EXPECT_EQ(sent("addDailyActivity", "notifyParents"), "false");
    const Json map = classes->dailyActivityMap(a);
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The keys are compared in order, and that order is not alphabetical. Adding or moving a key
    // in dailyActivityMap therefore means changing this list too.
    EXPECT_EQ(keys, (QStringList{"LIDs", "TID", "Reason", "absentReason", "Where", "absent", "startTime", "endTime", "periode", "day",
                                 "notifyParents", "KID", "RegKlas", "absentID"}));

    // The controller's own line leaves out why and where the learner was away.
    a.reason = QStringLiteral("Asthma attack");
    a.where = QStringLiteral("Sick bay");
    // The first call may have logged the same kind of line, and the search below must find the one
    // that has a reason and a place in it.
    capture->clear();
    EXPECT_TRUE(await(classes->addDailyActivity(a)));
    const int at = consoleIndex("addDailyActivity at ");
    // An assertion that ends the test, since the position is used as an index right after it.
    ASSERT_GE(at, 0);
    const QString line = capture->lines()[at];
    // A filled-in value is shown as ***, but an empty one stays empty, as absentReason does here.
    // The log thus still tells whether something was entered.
    EXPECT_TRUE(line.contains("{LIDs: 5001, TID: 2001, Reason: ***, absentReason: , Where: ***, absent: 1")) << line.toStdString();
    EXPECT_FALSE(line.contains("Asthma") || line.contains("Sick bay")) << line.toStdString();
    // The masking belongs to the console line alone: the school has to receive the full reason.
    EXPECT_EQ(sent("addDailyActivity", "Reason"), "Asthma attack");

    // selectedPeriode wins over periode when both are set: periode is still "2", yet "5" is sent.
    a.selectedPeriode = QStringLiteral("5");
    backend.reply("addDailyActivity", refusal("Learner already signed out"));
    EXPECT_FALSE(await(classes->addDailyActivity(a)));
    EXPECT_EQ(sent("addDailyActivity", "periode"), "5");
}

// refreshRequested is the signal for a page to read its data again. Raising it after a refusal
// would cause a reload with nothing changed at the school.
TEST_F(ClassAdminTest, BackInClassRaisesTheRefreshOnlyWhenTaken) {
    backend.reply("backAtSchool", refusal("Not signed out"));
    EXPECT_FALSE(await(classes->backinClass("5001", "2026-03-02 10:00:00")));
    EXPECT_FALSE(classes->refreshRequested.get());
    // Used when the caller gives no reason. The second call passes "Dentist" as its last argument,
    // and that replaces this text.
    EXPECT_EQ(sent("backAtSchool", "Reason"), "Was late for class");
    EXPECT_EQ(sent("backAtSchool", "TID2"), "2001");
    backend.reply("backAtSchool", ok(true));
    EXPECT_TRUE(await(classes->backinClass("5001", "2026-03-02 10:00:00", "Back", "Dentist")));
    EXPECT_TRUE(classes->refreshRequested.get());
    EXPECT_EQ(sent("backAtSchool", "Reason"), "Dentist");
}

TEST_F(ClassAdminTest, ActivitiesOfARangeBecomeGreenAllDayEntries) {
    // One activity has no end time and the other has both, to show how each becomes a calendar
    // entry.
    backend.reply("getDailyActivitiesRange",
                  ok(Json::array({Json{{"description", "Doctor"}, {"startTime", "2026-03-02 08:00:00"}, {"endTime", ""}},
                                  Json{{"description", "Signed out"}, {"startTime", "2026-03-03 11:00:00"},
                                       {"endTime", "2026-03-03 13:00:00"}}})));
    const auto list = await(classes->fetchDailyActivitiesRange("5001", "2026-03-01", "2026-03-31"));
    ASSERT_EQ(list.size(), 2);
    const auto entries = classes->calendarEntries.get();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].eventName, "Doctor");
    // The description fills both the name and the place of the entry.
    EXPECT_EQ(entries[0].place, "Doctor");
    // An empty endTime becomes no value at all, so code that uses the entry must check before
    // reading it.
    EXPECT_EQ(entries[0].to, std::nullopt);
    // All day, even though this activity has the hours 11:00 to 13:00.
    EXPECT_TRUE(entries[1].isAllDay);
    EXPECT_EQ(entries[1].background, 0xFF4CAF50u);

    // The first read filled both lists. After a refusal they must be empty, or the earlier entries
    // would still be shown as the answer to this request.
    backend.reply("getDailyActivitiesRange", refusal("No access"));
    await(classes->fetchDailyActivitiesRange("5001", "2026-03-01", "2026-03-31"));
    EXPECT_TRUE(classes->calendarEntries.get().isEmpty());
    EXPECT_TRUE(classes->dailyActivitiesList.get().isEmpty());
}

// A class write answered after its user signed out, or after another school was chosen meanwhile,
// is told to no one: neither the next user nor the other school hears of it, and the class list
// shown there is left alone. Answered where it was sent, it is told once.
TEST_F(ClassAdminTest, AClassWriteAnsweredAfterASignOutOrASchoolChangeIsToldToNoOne) {
    TeachersModel t;
    t.id = QStringLiteral("2004");
    ClassesModel a, b;
    a.id = QStringLiteral("401");
    b.id = QStringLiteral("402");
    // One write: the endpoint to hold, its answer, how to start it, and the message that the
    // answer would lead to.
    struct Write {
        const char *action;
        Json reply;
        std::function<void()> start;
        const char *told;
    };
    // Refusals are listed next to successes, because an error message shown to the wrong user is
    // as much a leak as a success. The same endpoint may come twice, so each pass sets its reply
    // again.
    const Write writes[] = {
        {"addClassesV2", Json{{"success", true}, {"data", Json{{"ID", "900"}}}},
         [this] { fireAndForget(classes->addClass("10B", "1"), "add class"); }, "Success: Class added successfully"},
        {"addClassesV2", Json{{"success", false}, {"duplicate", true}, {"desc", "Already exists"}},
         [this] { fireAndForget(classes->addClass("10B", "1"), "add class"); }, "Duplicate Class / Duplikaat Klas: Already exists"},
        {"updateClasses", Json{{"success", true}, {"data", true}},
         [] { fireAndForget(ClassService::sendRenameClass("401", "12 A", "2004", "1"), "rename"); },
         "Success: Class renamed successfully"},
        {"deleteClassesV2", Json{{"success", true}, {"message", "Class deleted"}},
         [this] { fireAndForget(classes->deleteClassV2("401"), "delete"); }, "Success: Class deleted"},
        {"deleteClassesV2", Json{{"success", false}, {"message", "Class has marks"}},
         [this] { fireAndForget(classes->deleteClassV2("401"), "delete"); }, "Error: Class has marks"},
        {"mergeClasses", Json{{"success", true}, {"learnersMoved", 3}},
         [this] { fireAndForget(classes->mergeClasses("401", "402"), "merge"); }, "Success: Classes merged. 3 learner(s) moved."},
        {"addLearnerToClass", Json{{"success", true}, {"data", true}},
         [this] { fireAndForget(classes->sendAddLearnerToClass("SHS1001", "402"), "add learners"); },
         "Success: Learner added to class successfully"},
        {"addDiscipline", Json{{"success", true}, {"data", Json{{"isDuplicate", false}}}},
         [this] { fireAndForget(classes->addDiscipline("A1", "21", "late", "", "0", "0"), "merit"); },
         "Merit Added: Merit added for 1 learner"},
    };
    // Stays is the control. Without it a message that is missing everywhere would pass for one
    // rightly kept back.
    enum Then { Stays, SignedOut, OtherSchool };
    for (const Write &w : writes) {
        for (const Then then : {Stays, SignedOut, OtherSchool}) {
            SCOPED_TRACE(std::string(w.action) + " " + w.told + (then == Stays ? "" : then == SignedOut ? ", signed out" : ", other school"));
            // Each pass begins signed in at school 501 again, since the one before may have ended
            // signed out or at 502.
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            classes->selectedTeacher.set(t);
            classes->isMerit.set(true);
            // Filled again on each pass: a delete or merge that was answered where it was sent has
            // taken a class out.
            classes->classesList.set({a, b});
            backend.reply(w.action, w.reply);
            backend.hold(w.action); // answered only after the change, where there is one
            const int before = backend.count(w.action);
            toaster.shown.clear();
            // Started without being awaited, so the test can change the user or school while the
            // write is still under way.
            w.start();
            // The request must have arrived before the change below. Otherwise the write might go
            // out under the new session, and the test would be checking something else.
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(w.action) == before + 1; }));
            if (then == SignedOut)
                signIn(QString());
            if (then == OtherSchool)
                signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            backend.release(w.action);
            // Lets the work that follows the answer finish. Checking at once could find no message
            // simply because it had not been shown yet.
            ASSERT_TRUE(testutil::settle());
            const QString said = toastTexts().join(" | ");
            // Counts the messages containing this text: exactly one when nothing changed, none
            // after a change.
            EXPECT_EQ(toastTexts().filter(QString::fromLatin1(w.told)).size(), then == Stays ? 1 : 0) << said.toStdString();
            if (then != Stays) {
                EXPECT_EQ(classes->classesList.get().size(), 2);
            }
        }
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// Learner management: a learner added to or removed from the school, or tapped for the learner
// sheet, and answered after a sign-out or a change of school tells no one, touches no list and
// leaves the learner and class chosen there alone.
TEST_F(ClassAdminTest, ALearnerManagementAnswerAfterASignOutOrASchoolChangeIsKeptFromTheNextOne) {
    // This learner is the one chosen when the answer arrives, and must still be chosen after a
    // sign-out or a change of school.
    LearnersModal other;
    other.id = QStringLiteral("77");
    struct Write {
        const char *action;
        Json reply;
        // The learner is captured by value in the cases below, so each run starts from its own
        // copy.
        std::function<void()> start;
        const char *told; // nullptr: the answer chooses the sheet's learner, and says nothing
    };
    NewSchoolLearner l;
    l.name = QStringLiteral("Lerato");
    l.surname = QStringLiteral("Nkosi");
    l.admissionNumber = QStringLiteral("SHS2001");
    const Write writes[] = {
        {"addLearner", Json{{"success", true}, {"desc", "Learner added"}, {"data", Json{{"ID", "901"}}}},
         [l] { fireAndForget(LearnerManagement::addLearner(l), "add learner"); }, "Success: Learner added successfully"},
        {"addLearner", Json{{"success", false}, {"desc", "Admission number in use"}},
         [l] { fireAndForget(LearnerManagement::addLearner(l), "add learner"); }, "Error: Admission number in use"},
        {"deleteLearner", Json{{"success", true}, {"desc", "Learner deleted"}},
         [] { fireAndForget(LearnerManagement::removeSelected("601"), "remove learner"); }, "Success: Learner removed successfully"},
        {"getChildStatus", ok(Json::array({Json{{"ID", "601"}, {"Name", "Ayanda"}}})),
         [] {
             LearnersModal tapped;
             tapped.id = QStringLiteral("601");
             fireAndForget(LearnerManagement::prepareSheet(tapped), "sheet");
         },
         nullptr},
    };
    enum Then { Stays, SignedOut, OtherSchool };
    for (const Write &w : writes) {
        for (const Then then : {Stays, SignedOut, OtherSchool}) {
            SCOPED_TRACE(std::string(w.action) + " " + (w.told ? w.told : "") +
                         (then == Stays ? "" : then == SignedOut ? ", signed out" : ", other school"));
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            LearnersModal a;
            a.id = QStringLiteral("601");
            classes->gLearnesList.set({a, other});
            classes->selectedLearner.set(other);
            backend.reply(w.action, w.reply);
            // The list read again would hold one learner. Finding two further down therefore shows
            // that no such answer has replaced the list.
            backend.reply("getAllLearners", ok(Json::array({Json{{"ID", "602"}}})));
            backend.hold(w.action); // answered only after the change, where there is one
            const int before = backend.count(w.action);
            // Noted before the write, to tell later whether the answer set off another read of the
            // learners.
            const int reads = backend.count("getAllLearners");
            toaster.shown.clear();
            w.start();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(w.action) == before + 1; }));
            if (then == SignedOut)
                signIn(QString());
            if (then == OtherSchool)
                signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            backend.release(w.action);
            ASSERT_TRUE(testutil::settle());
            const QString said = toastTexts().join(" | ");
            if (w.told) {
                EXPECT_EQ(!toastTexts().filter(QString::fromLatin1(w.told)).isEmpty(), then == Stays) << said.toStdString();
            }
            // After a change three things must hold: the list keeps its two learners, no new read
            // was sent on behalf of the next session, and the chosen learner is untouched.
            if (then != Stays) {
                EXPECT_EQ(classes->gLearnesList.get().size(), 2);
                EXPECT_EQ(backend.count("getAllLearners"), reads);
                EXPECT_EQ(classes->selectedLearner.get().id, "77");
            } else if (!w.told) {
                // The control for the sheet: with nothing changed, the tapped learner does replace
                // the one chosen before.
                EXPECT_EQ(classes->selectedLearner.get().id, "601");
            }
            backend.delay(w.action, 0);
        }
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// A learner added or removed at one school whose list is read again once another school is chosen
// (or another user signed in): that list is the last school's, so it is not handed on to be shown,
// and "Learner added successfully" or "Learner removed successfully" is not said there.
TEST_F(ClassAdminTest, TheListReadAgainAfterALearnerWriteIsNotTheNextSchools) {
    NewSchoolLearner l;
    l.name = QStringLiteral("Lerato");
    l.surname = QStringLiteral("Nkosi");
    l.admissionNumber = QStringLiteral("SHS2001");
    backend.reply("addLearner", Json{{"success", true}, {"desc", "Learner added"}, {"data", Json{{"ID", "901"}}}});
    backend.reply("deleteLearner", Json{{"success", true}, {"desc", "Learner deleted"}});
    backend.reply("getAllLearners", ok(Json::array({Json{{"ID", "602"}}})));
    // Token and school are changed one at a time. The same token with school 502, and another
    // token with school 501, must each be enough to make the list a stale one.
    const struct {
        const char *what;
        std::function<QCoro::Task<LearnerManagement::LearnerWrite>()> write;
        QString token, sid;
    } cases[] = {
        {"add, school", [l] { return LearnerManagement::addLearner(l); }, QString::fromLatin1(kToken), "502"},
        {"add, user", [l] { return LearnerManagement::addLearner(l); }, "another-session", "501"},
        {"remove, school", [] { return LearnerManagement::removeSelected("601"); }, QString::fromLatin1(kToken), "502"},
        {"remove, user", [] { return LearnerManagement::removeSelected("601"); }, "another-session", "501"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.hold("getAllLearners"); // answered only after the change
        toaster.shown.clear();
        const int reads = backend.count("getAllLearners");
        QCoro::Task<LearnerManagement::LearnerWrite> writing = c.write();
        // The read goes out after the write was answered, so once it is counted the write is known
        // to be through.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllLearners") == reads + 1; }));
        signIn(c.token, c.sid);
        backend.release("getAllLearners");
        const LearnerManagement::LearnerWrite out = await(std::move(writing));
        // done stays true, because the school did make the change. What is withheld is the list:
        // firstPage is empty, and a caller has to check it before showing anything.
        EXPECT_TRUE(out.done);
        EXPECT_FALSE(out.firstPage.has_value());
        EXPECT_TRUE(toastTexts().filter("successfully").isEmpty()) << toastTexts().join("|").toStdString();
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}
