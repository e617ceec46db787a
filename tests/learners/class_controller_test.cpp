// The class controller's rosters, caches, roll call, absence form and school switch.
#include "learners_test_world.h"

#include "models/learners/classes_model.h"

namespace class_controller_test_detail {
Json learner(const char *id, const char *name) { return Json{{"ID", id}, {"Name", name}, {"Surname", "Nkosi"}}; }
} // namespace class_controller_test_detail

using class_controller_test_detail::learner;
using ClassControllerTest = LearnersTest;

TEST_F(ClassControllerTest, ClassLearnersReplaceTheListAndAFailedLoadEmptiesItUnlessItIsThatClasss) {
    backend.reply("getChildrenDetails", ok(Json::array({learner("5001", "Thabo"), learner("5002", "Lerato")})));
    const QList<LearnersModal> first = await(classes->getChildrenPerClass("406", 0));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(classes->gLearnesList.get(), first);
    // No class opened yet: the class type goes as "".
    EXPECT_EQ(sent("getChildrenDetails", "classType"), "");
    EXPECT_EQ(sent("getChildrenDetails", "KlasID"), "406");
    EXPECT_EQ(sent("getChildrenDetails", "pageSize"), "1000");

    // A failed load (here an error status) returns no learners and tells itself apart. The list
    // loaded for that same class stays (a screen may be showing it); another class's learners go,
    // so they never pass for the class asked for, and so does a list nobody loaded.
    backend.reply("getChildrenDetails", Json{{"message", "Server Error"}}, 500);
    // The 500 reply stays in force for the calls that follow, until the next backend.reply.
    // getChildrenPerClass turns a failure into an empty list, so its caller cannot tell failure
    // from an empty class; loadChildrenPerClass gives nullopt for the same failure.
    EXPECT_TRUE(await(classes->getChildrenPerClass("406", 0)).isEmpty());
    EXPECT_EQ(classes->gLearnesList.get(), first);
    EXPECT_EQ(await(classes->loadChildrenPerClass("406", 0)), std::nullopt);
    EXPECT_EQ(classes->gLearnesList.get(), first);
    // The list still holds the learners of 406 here, so a failed load for 411 must empty it. The
    // same failure two lines up, asked for 406, left it alone.
    EXPECT_EQ(await(classes->loadChildrenPerClass("411", 0)), std::nullopt);
    EXPECT_TRUE(classes->gLearnesList.get().isEmpty());
    // Setting the list by hand does not record which class it belongs to. The failed call for 406
    // that kept the list above therefore empties it now, although the learners are the same.
    classes->gLearnesList.set(first);
    EXPECT_TRUE(await(classes->getChildrenPerClass("406", 0)).isEmpty());
    EXPECT_TRUE(classes->gLearnesList.get().isEmpty());

    classes->gLearnesList.set(first);
    // The reply says success, but its one learner has an _isAbsent that cannot be read. The list
    // is set by hand first, so that finding it empty afterwards shows the load cleared it.
    backend.reply("getChildrenDetails", Json{{"success", true}, {"data", Json::array({Json{{"_isAbsent", "maybe"}}})}});
    EXPECT_TRUE(await(classes->getChildrenPerClass("406", 0)).isEmpty());
    EXPECT_TRUE(classes->gLearnesList.get().isEmpty());
    // The backend's refusal is its word that the class has none: a class without learners.
    classes->gLearnesList.set(first);
    backend.reply("getChildrenDetails", refusal("No learners"));
    // The expected value is an optional that holds an empty list. Comparing with that, and not
    // just checking for no learners, is what separates a refusal from the nullopt of a failed
    // load.
    EXPECT_EQ(await(classes->loadChildrenPerClass("406", 0)), std::optional<QList<LearnersModal>>(QList<LearnersModal>()));
    EXPECT_TRUE(classes->gLearnesList.get().isEmpty());
    // A reply with a learner that cannot be read is a failed load, not a class without learners.
    backend.reply("getChildrenDetails", ok(Json::array({learner("5001", "Thabo"), Json{{"ID", "5002"}, {"_isAbsent", "maybe"}}})));
    // One of the two learners is readable, yet the result is nullopt and not a list of one: a
    // partly read class would look like a complete one.
    EXPECT_EQ(await(classes->loadChildrenPerClass("406", 0)), std::nullopt);
    // A confirmed class without learners is no failure.
    backend.reply("getChildrenDetails", ok(Json::array()));
    EXPECT_EQ(await(classes->loadChildrenPerClass("406", 0)), std::optional<QList<LearnersModal>>(QList<LearnersModal>()));
    ClassesModel cls;
    cls.typeId = QStringLiteral("2");
    // The class type is taken from selectedClass when the call is made, not from an argument. With
    // typeId 2 chosen the request carries "2", where the first request of this test carried an
    // empty text. The learners returned do not matter here, just the fields sent.
    classes->selectedClass.set(cls);
    await(classes->getChildrenPerClass("411", 1));
    EXPECT_EQ(sent("getChildrenDetails", "classType"), "2");
    EXPECT_EQ(sent("getChildrenDetails", "pageIndex"), "1");
}

TEST_F(ClassControllerTest, SchoolLearnersFailTheWholePageOnABadEntry) {
    // The second item is a bare text, not a map. The page comes back empty instead of with the one
    // good learner.
    backend.reply("getAllLearners", ok(Json::array({learner("1", "A"), "not a learner"})));
    EXPECT_TRUE(await(classes->getAllLearners(2, "Nk")).isEmpty());
    EXPECT_EQ(sent("getAllLearners", "pageIndex"), "2");
    EXPECT_EQ(sent("getAllLearners", "search"), "Nk");
    backend.reply("getAllLearners", ok(Json::array({learner("1", "A"), learner("2", "B")})));
    EXPECT_EQ(await(classes->getAllLearners(0)).size(), 2);
}

// A list with a record it cannot read (a parent whose relationship is no text) was not read: it is
// unknown, as a failed request is, never "no parents"; a readable list is read.
TEST_F(ClassControllerTest, AParentListWithARecordItCannotReadIsNotNoParents) {
    const Json lindiwe{{"ID", "3001"}, {"Name", "Lindiwe"}, {"relationship", "Mother"}};
    // The copy differs from the readable parent in its relationship alone, so that field must be
    // what makes the list unreadable.
    Json unreadable = lindiwe;
    unreadable["relationship"] = 2;
    backend.reply("getParent_v2", ok(Json::array({lindiwe, unreadable})));
    EXPECT_EQ(await(classes->loadParentsList("5001")), std::nullopt);
    backend.reply("getParent_v2", ok(Json::array({lindiwe})));
    const auto parents = await(classes->loadParentsList("5001"));
    // This has to stop the test when the read failed, because the next lines dereference the
    // optional.
    ASSERT_TRUE(parents);
    ASSERT_EQ(parents->size(), 1);
    EXPECT_EQ(parents->first().relationship, "Mother");
}

TEST_F(ClassControllerTest, ClassTypesAreCachedSortedAndNamelessOnesDropped) {
    backend.reply("getClassesTypes", ok(Json::array({Json{{"ID", "1"}, {"Name", "beta"}}, Json{{"ID", "2"}, {"Name", "Alpha"}},
                                                     Json{{"ID", "3"}}, Json{{"ID", "4"}, {"Name", "gamma"}}})));
    // The reply order is beta, Alpha, a type without a name, gamma. The type with ID 3 is dropped
    // and the other three come back sorted by name.
    const QList<ClassTypesModel> types = await(classes->fetchClassesTypes());
    QStringList names;
    for (const auto &t : types)
        names << t.name;
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(sent("getClassesTypes", "pageSize"), "100");
    EXPECT_EQ(await(classes->fetchClassesTypes()), types);
    EXPECT_EQ(backend.count("getClassesTypes"), 1); // the second answer came from the cache

    // classTypesList is itself the cache, so emptying it makes the next fetch go to the backend.
    // One request was made before this; the two fetches below each find the list empty and ask
    // again, which makes three.
    classes->classTypesList.set({});
    backend.reply("getClassesTypes", ok(Json::array()));
    await(classes->fetchClassesTypes());
    await(classes->fetchClassesTypes());
    EXPECT_EQ(backend.count("getClassesTypes"), 3); // an empty cache asks again
}

TEST_F(ClassControllerTest, TeacherClassesAndRoomsGiveTheirNamesInReplyOrder) {
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}}, Json{{"ID", "413"}}})));
    // Class 413 has no VakPrefix and yields an empty name instead of being skipped, so the names
    // keep the same positions as the entries of classesList.
    EXPECT_EQ(await(classes->getClassPerTeacherList("2001", "2")), (QStringList{"Maths 10A", ""}));
    EXPECT_EQ(sent("getClassesTeacher", "TID"), "2001");
    EXPECT_EQ(sent("getClassesTeacher", "classType"), "2");
    EXPECT_EQ(classes->classesList.get().size(), 2);
    // A read again that fails (after a rename, say) leaves that teacher's classes as shown; those
    // of another teacher or class type never pass for the ones asked for.
    backend.reply("getClassesTeacher", Json{{"message", "Server Error"}}, 500);
    EXPECT_EQ(await(classes->loadTeacherClasses("2001", "2")), std::nullopt);
    EXPECT_EQ(classes->classesList.get().size(), 2);
    // The teacher is the same but the class type is 1, not 2. Both have to match the last good
    // load for the list to survive a failure.
    EXPECT_EQ(await(classes->loadTeacherClasses("2001", "1")), std::nullopt);
    EXPECT_TRUE(classes->classesList.get().isEmpty());
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}}})));
    // Fills the list again for teacher 2001 and type 2. Without this good load the list would
    // already be empty, and the check for teacher 2002 would prove nothing.
    await(classes->loadTeacherClasses("2001", "2"));
    backend.reply("getClassesTeacher", Json{{"message", "Server Error"}}, 500);
    EXPECT_EQ(await(classes->loadTeacherClasses("2002", "2")), std::nullopt);
    EXPECT_TRUE(classes->classesList.get().isEmpty());

    Json rooms = Json::array();
    for (int i = 0; i < 12; ++i)
        rooms.push_back(Json{{"ID", i}, {"Lokaal", "R" + std::to_string(i)}});
    backend.reply("getClassLokaal", ok(rooms));
    EXPECT_EQ(await(classes->getClassLokaalList("")).size(), 10);
    EXPECT_EQ(classes->classLokaalList.get().size(), 10);
    EXPECT_EQ(sent("getClassLokaal", "pageSize"), "10");
}

TEST_F(ClassControllerTest, TheAbsenceFormButtonFollowsItsThreeFields) {
    EXPECT_FALSE(classes->isAddButtonEnabled.get());
    classes->startDateController.setText("2026-03-02");
    classes->endDateController.setText("2026-03-03");
    // Two of the three fields are filled, which is not enough. No method is called to refresh the
    // button; setting or clearing a field's text is what updates it.
    EXPECT_FALSE(classes->isAddButtonEnabled.get());
    classes->reasonController.setText("Illness");
    EXPECT_TRUE(classes->isAddButtonEnabled.get());
    classes->endDateController.clear();
    EXPECT_FALSE(classes->isAddButtonEnabled.get());
    EXPECT_TRUE(consoleHas("Update Button State: isEnabled = false"));
}

TEST_F(ClassControllerTest, ASchoolSwitchForgetsTheClassLists) {
    ClassesModel cls;
    // The id is what makes the last check of this test mean something: selectedClass is a plain
    // value, not an optional, so a forgotten class shows as one with an empty id.
    cls.id = QStringLiteral("406");
    classes->classesList.set({cls});
    classes->gLearnesList.set({LearnersModal::fromJson(learner("1", "A"))});
    classes->selectedLearners.set({LearnersModal::fromJson(learner("1", "A"))});
    classes->classTypesList.set({ClassTypesModel::fromJson(Json{{"Name", "Register Class"}})});
    classes->selectedClass.set(cls);
    classes->schoolSubjects.set({SubjectModal::fromJson(Json{{"ID", "7"}, {"Name", "Mathematics"}})});
    classes->subjectsGrade = 10;
    classes->forgetSchool();
    EXPECT_TRUE(classes->classesList.get().isEmpty());
    EXPECT_TRUE(classes->schoolSubjects.get().isEmpty());
    // The grade is cleared to no value, not to 0, so no grade is left that could pass for the one
    // the emptied subjects were loaded for.
    EXPECT_FALSE(classes->subjectsGrade.has_value());
    EXPECT_TRUE(classes->gLearnesList.get().isEmpty());
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
    // The class chosen and the class types are the school's own too.
    EXPECT_TRUE(classes->classTypesList.get().isEmpty());
    EXPECT_TRUE(classes->selectedClass.get().id.isEmpty());
}

TEST_F(ClassControllerTest, RollCallReloadsTheClassOnlyWhenTheBackendTookIt) {
    ClassesModel cls;
    cls.id = QStringLiteral("406");
    classes->selectedClass.set(cls);
    backend.reply("getChildrenDetails", ok(Json::array({learner("5001", "Thabo")})));
    backend.reply("addLearnersRollCall", ok(true, "Roll call saved"));
    // Neither the teacher nor the class is an argument. KID comes from selectedClass, which must
    // be set before the call, and TID from state the fixture already holds.
    EXPECT_TRUE(await(classes->addLearnersRollCall("5001,5002", "3", "2")));
    EXPECT_EQ(sent("addLearnersRollCall", "LIDs"), "5001,5002");
    EXPECT_EQ(sent("addLearnersRollCall", "TID"), "2001");
    EXPECT_EQ(sent("addLearnersRollCall", "KID"), "406");
    EXPECT_EQ(sent("addLearnersRollCall", "Periode"), "3");
    EXPECT_EQ(backend.count("getChildrenDetails"), 1);

    // A refused roll call is not saved: false, and the class is not reloaded.
    backend.reply("addLearnersRollCall", refusal("Roll call closed for today"));
    EXPECT_FALSE(await(classes->addLearnersRollCall("5001", "3", "2")));
    // The count is still the 1 from the accepted roll call. A reload after the refusal would make
    // it 2.
    EXPECT_EQ(backend.count("getChildrenDetails"), 1);
}

TEST_F(ClassControllerTest, ClassActivitiesNeedTheTeacherRecord) {
    backend.reply("addClassActivities", ok(true));
    EXPECT_TRUE(await(classes->addClassActivities("406")));
    EXPECT_EQ(sent("addClassActivities", "Description"), "Roll Call Done");
    EXPECT_TRUE(toastTexts().contains("Success: Class activities added successfully"));

    users->teacherRecord.set(TeachersModel{});
    // The backend would still accept this call, as its reply has not changed. The false therefore
    // comes from the empty teacher record, and the count of 1 below shows that no second request
    // was sent.
    EXPECT_FALSE(await(classes->addClassActivities("406")));
    EXPECT_EQ(backend.count("addClassActivities"), 1);
}

TEST_F(ClassControllerTest, AnEarlierLookUpAnsweredLateDoesNotReplaceTheNewerOnesList) {
    // Each list is asked for twice; the first call is answered last. The second call's reply stays,
    // and the first still returns what it got.
    auto late = [](const Json &body) {
        StandInReply r = StandInReply::json(body);
        r.delayMs = 400;
        return r;
    };
    // Waits until the backend has received the request. A reply sequence is handed out in order of
    // arrival, so the first call must be in before the second is made, or the late reply could go
    // to the wrong one. The count runs over the whole test and is compared exactly.
    auto asked = [this](const char *action, int times = 1) {
        return testutil::waitUntil([this, action, times] { return backend.count(action) == times; }, 5000);
    };

    // A teacher's classes: Academic asked first, Sport next.
    backend.replySequence("getClassesTeacher", {late(ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}}}))),
                                                StandInReply::json(ok(Json::array({Json{{"ID", "520"}, {"VakPrefix", "Rugby U14"}}})))});
    auto academic = classes->getClassPerTeacherList("2001", "2");
    ASSERT_TRUE(asked("getClassesTeacher"));
    EXPECT_EQ(await(classes->getClassPerTeacherList("2001", "1")), QStringList{"Rugby U14"});
    // Awaiting the first call here makes sure its late reply has been handled before the list is
    // checked. It returns Maths 10A to its caller while the list keeps class 520.
    EXPECT_EQ(await(std::move(academic)), QStringList{"Maths 10A"});
    ASSERT_EQ(classes->classesList.get().size(), 1);
    EXPECT_EQ(classes->classesList.get().first().id, "520");
    // Nor does a reply asked for at the school the user has since left.
    backend.replySequence("getClassesTeacher", {late(ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}}})))});
    auto previousSchool = classes->getClassPerTeacherList("2001", "2");
    // Two requests for teacher classes were made above, so this one is the third.
    ASSERT_TRUE(asked("getClassesTeacher", 3));
    classes->forgetSchool();
    // The list is already empty after forgetSchool. The check below proves something only once the
    // late reply has come in, so the call must be awaited first.
    await(std::move(previousSchool));
    EXPECT_TRUE(classes->classesList.get().isEmpty());

    // Merit types: "Ne" typed first, "Neat" next.
    backend.replySequence("getAllDiscipline", {late(ok(Json::array({Json{{"ID", "1"}, {"Beskrywing", "Helpful"}},
                                                                     Json{{"ID", "2"}, {"Beskrywing", "Neat work"}}}))),
                                               StandInReply::json(ok(Json::array({Json{{"ID", "2"}, {"Beskrywing", "Neat work"}}})))});
    auto broad = classes->getDiscipline(true, "Ne");
    ASSERT_TRUE(asked("getAllDiscipline"));
    EXPECT_EQ(await(classes->getDiscipline(true, "Neat")).size(), 1);
    EXPECT_EQ(await(std::move(broad)).size(), 2);
    // The broad search returned two types to its caller, but the list must still hold the single
    // one of the narrower search. An overwrite would show here as a size of 2.
    ASSERT_EQ(classes->disciplineList.get().size(), 1);
    EXPECT_EQ(classes->disciplineList.get().first().id, "2");

    // A learner's activities: the year so far asked first, a later start date next.
    backend.replySequence("getDailyActivitiesRange",
                          {late(ok(Json::array({Json{{"description", "Doctor"}, {"startTime", "2026-01-12 08:00:00"}},
                                                Json{{"description", "Signed out"}, {"startTime", "2026-03-03 11:00:00"}}}))),
                           StandInReply::json(ok(Json::array({Json{{"description", "Signed out"}, {"startTime", "2026-03-03 11:00:00"}}})))});
    auto yearSoFar = classes->fetchDailyActivitiesRange("5001", "2026-01-01", "2026-03-07");
    ASSERT_TRUE(asked("getDailyActivitiesRange"));
    EXPECT_EQ(await(classes->fetchDailyActivitiesRange("5001", "2026-03-01", "2026-03-07")).size(), 1);
    EXPECT_EQ(await(std::move(yearSoFar)).size(), 2);
    EXPECT_EQ(classes->dailyActivitiesList.get().size(), 1);
    // A fetch fills both dailyActivitiesList and calendarEntries, so both are checked: guarding
    // one of them alone would let the calendar show the older range beside the newer activities.
    ASSERT_EQ(classes->calendarEntries.get().size(), 1);
    EXPECT_EQ(classes->calendarEntries.get().first().eventName, "Signed out");
}

TEST_F(ClassControllerTest, AClassAskedForEarlierAndAnsweredLateDoesNotReplaceTheLearnersShown) {
    // Class 406 is answered last, after whatever came next; the list shows the newer load, and the
    // late call still returns its own learners.
    backend.replyWith("getChildrenDetails", [](const StandInRequest &r) {
        // The reply depends on the class asked for and not on the order of requests, so the same
        // handler serves every round of the loop: 406 answers with 5001 after 400 ms, another
        // class with 5101 at once.
        const bool late = r.field("KlasID") == "406";
        StandInReply reply = StandInReply::json(ok(Json::array({late ? learner("5001", "Thabo") : learner("5101", "Ayanda")})));
        reply.delayMs = late ? 400 : 0;
        return reply;
    });
    backend.reply("getAllLearners", ok(Json::array({learner("9001", "Zanele"), learner("9002", "Sizwe")})));
    // Each case gives what happens while class 406 is still unanswered and the learner ids the
    // list must show afterwards. A page of the school writes to the same list as a class does,
    // while a school switch or a sign-out must leave it empty.
    struct Case {
        const char *name;
        std::function<void()> next;
        QStringList shown;
    } cases[] = {{"another class", [this] { await(classes->getChildrenPerClass("411", 0)); }, {"5101"}},
                 {"a page of the school", [this] { await(classes->getAllLearners(0)); }, {"9001", "9002"}},
                 {"a school switch", [this] { classes->forgetSchool(); }, {}},
                 {"a sign-out", [this] { users->clearLoginData(); }, {}}};
    for (const Case &c : cases) {
        // Starts the count again for each case. The first case alone sends two getChildrenDetails
        // requests, so without this the wait for exactly one would fail in the next round.
        backend.clearRequests();
        auto earlier = classes->getChildrenPerClass("406", 0);
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getChildrenDetails") == 1; }, testutil::scaledWaitMs(5000))) << c.name;
        c.next();
        const QList<LearnersModal> late = await(std::move(earlier));
        ASSERT_EQ(late.size(), 1) << c.name;
        EXPECT_EQ(late.first().id, "5001") << c.name;
        QStringList shown;
        for (const LearnersModal &l : classes->gLearnesList.get())
            shown << l.id;
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST_F(ClassControllerTest, SignOutForgetsTheLastUsersClassesAndALateReplyOfTheirsIsNotKept) {
    ClassesModel cls;
    cls.id = QStringLiteral("406");
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    const LearnersModal thabo = LearnersModal::fromJson(learner("5001", "Thabo"));
    classes->classesList.set({cls});
    classes->selectedClass.set(cls);
    classes->selectedTeacher.set(teacher);
    classes->selectedLearner.set(thabo);
    classes->gLearnesList.set({thabo});
    classes->selectedLearners.set({thabo});
    classes->disciplineList.set({DisciplineModel::fromJson(Json{{"ID", "2"}, {"Beskrywing", "Neat work"}})});
    classes->reasonController.setText(QStringLiteral("Doctor"));
    backend.reply("getParent_v2", ok(Json::array({Json{{"ID", "3001"}, {"Name", "Lindiwe"}}})));
    // The delay keeps the parents' reply on its way while the sign-out runs. The wait below makes
    // sure the request has really gone out by then.
    backend.delay("getParent_v2", 300);
    auto parents = classes->fetchParentsList("5001");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getParent_v2") == 1; }, testutil::scaledWaitMs(5000)));

    // The sign-out is made on the users object alone; the test never tells the class controller,
    // which has to clear its lists, its choices and the text of the absence form in response.
    users->clearLoginData();
    EXPECT_TRUE(classes->classesList.get().isEmpty());
    EXPECT_TRUE(classes->selectedClass.get().id.isEmpty());
    EXPECT_TRUE(classes->selectedTeacher.get().id.isEmpty());
    EXPECT_TRUE(classes->selectedLearner.get().id.isEmpty());
    EXPECT_TRUE(classes->gLearnesList.get().isEmpty());
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
    EXPECT_TRUE(classes->disciplineList.get().isEmpty());
    EXPECT_TRUE(classes->reasonController.text().isEmpty());
    EXPECT_EQ(await(std::move(parents)).size(), 1); // the caller still gets its reply
    // Nothing in this test set parentsList, so a parent found here could only have come from the
    // late reply. The check must follow the await above, when that reply has been handled.
    EXPECT_TRUE(classes->parentsList.get().isEmpty());
}
