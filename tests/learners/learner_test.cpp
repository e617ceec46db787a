// The learner service and controller (with the offline copy of the school's learners), the
// learner photo address, the absence reasons and the timetable reads and writes.
#include "answers_util.h"
#include "learners_test_world.h"

#include <QUrl>

#include "controllers/home/miscellaneous_controller.h"
#include "controllers/learners/learner_photo.h"
#include "core/clock.h"
#include "services/learners/class_service.h"
#include "services/learners/learner_service.h"
#include "services/learners/sasams_service.h"
#include "services/learners/school_directory.h"
#include "services/learners/time_table_service.h"
#include "recording_offline_queue.h"
#include "stores/kv_store.h"
#include "utils/data_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "test_pictures.h"
#include "views/identity/edit_user.h"

namespace learner_test_detail {
Json threeLearners() {
    Json list = Json::array();
    for (const char *id : {"5001", "5002", "5003"})
        list.push_back(Json{{"ID", id}, {"Name", "L" + std::string(id)}, {"Graad", 12}, {"_isOnBus", true}});
    return list;
}

// The replies a list read whose refusal is the backend's word that there are none tells apart:
// `known` (an empty list) for a refusal, unknown for no reply, an error status or a body that is
// no JSON.
struct ListReply {
    const char *what;
    StandInReply reply;
    bool known;
};
std::vector<ListReply> noneListReplies(const Json &refusal) {
    StandInReply html;
    html.body = "<html>Fatal error</html>";
    html.contentType = "text/html";
    StandInReply brokenOff = StandInReply::json(Json{{"success", true}, {"data", Json::array()}});
    brokenOff.truncate = true;
    return {
        {"refused", StandInReply::json(refusal), true},
        {"refused without data", StandInReply::json(Json{{"success", false}, {"desc", "None"}}), true},
        {"no reply", brokenOff, false},
        {"server error", StandInReply::json(Json{{"message", "Server Error"}}, 500), false},
        {"not found", StandInReply::json(Json{{"message", "Not Found"}}, 404), false},
        {"not JSON", html, false},
    };
}
} // namespace learner_test_detail

using LearnerTest = LearnersTest;

TEST_F(LearnerTest, LearnerByUserIdTakesTheDataOrTheFirstItem) {
    struct Case {
        Json reply;
        std::optional<Json> expected;
    };
    const Case cases[] = {
        {Json{{"success", true}, {"data", nullptr}}, std::nullopt},
        {Json::array({Json{{"ID", "5"}}}), Json{{"ID", "5"}}},
        {Json{{"success", true}, {"data", Json{{"ID", "7"}}}}, Json{{"ID", "7"}}},
        {Json{{"success", false}, {"message", "Not linked"}}, std::nullopt},
    };
    for (const Case &c : cases) {
        backend.reply("getLearnerByUserId", c.reply);
        EXPECT_EQ(await(LearnerService::fetchLearnerByUserId(1001, 501)), c.expected) << dumpJsonText(c.reply).toStdString();
    }
    EXPECT_EQ(sent("getLearnerByUserId", "UID"), "1001");
    EXPECT_TRUE(consoleHas("📝 fetchLearnerByUserId called with userId: 1001, schoolId: 501"));
}

// Replies written to the console for a developer show their shape and ids, not the learner's
// details.
TEST_F(LearnerTest, RepliesInConsoleLinesKeepLearnersDetailsOut) {
    backend.reply("getLearnerByUserId", Json{{"success", true}, {"data", Json{{"ID", "7"}, {"Name", "Thandeka"}, {"Surname", "Mbeki-Vos"},
                                                                             {"IDNumber", "1203045009081"}, {"MedicalNotes", "asthma"}}}});
    await(LearnerService::fetchLearnerByUserId(1001, 501));
    backend.reply("getParentLearnerNotesV3", ok(Json::array({Json{{"id", "1"}, {"LID", "7"}, {"learner_name", "Thandeka"}, {"title", "Late"}}})));
    await(LearnerService::fetchParentLearnerNotes("", "", "7"));
    for (const char *detail : {"Thandeka", "Mbeki-Vos", "1203045009081", "asthma"})
        EXPECT_FALSE(consoleHasSecret(QString::fromLatin1(detail))) << detail << "\n" << capture->lines().join("\n").toStdString();
    EXPECT_TRUE(consoleHas("data: {ID: 7, Name: ***, Surname: ***, IDNumber: ***, MedicalNotes: ***}"));
    EXPECT_TRUE(consoleHas("📝 Received Parent Learner Notes JSON: [{id: 1, LID: 7, learner_name: ***, title: Late}]"));
}

TEST_F(LearnerTest, LearnerClassesSkipWhatCannotBeRead) {
    backend.reply("getLearnerClasses", Json{{"success", true}});
    EXPECT_TRUE(await(LearnerService::fetchLearnerClasses("5001", "501")).isEmpty());
    // A class without its class_id is skipped too: read, it is a class of id 0.
    backend.reply("getLearnerClasses", Json{{"success", true},
                                            {"classes", Json::array({Json{{"class_id", 1}}, "x", Json{{"class_name", "8A"}}, Json{{"class_id", 3}}})}});
    const auto classes = await(LearnerService::fetchLearnerClasses("5001", "501"));
    ASSERT_EQ(classes.size(), 2);
    EXPECT_EQ(classes[0].classId, 1);
    EXPECT_EQ(classes[1].classId, 3);
    EXPECT_EQ(sent("getLearnerClasses", "lid"), "5001");
    // A refusal or a failed request is not "no classes".
    backend.reply("getLearnerClasses", Json{{"success", false}, {"desc", "No access"}});
    EXPECT_EQ(await(LearnerService::loadLearnerClasses("5001", "501")), std::nullopt);
    backend.reply("getLearnerClasses", Json{{"success", false}}, 500);
    EXPECT_EQ(await(LearnerService::loadLearnerClasses("5001", "501")), std::nullopt);
    backend.reply("getLearnerClasses", Json{{"success", true}, {"classes", Json::array()}});
    EXPECT_EQ(await(LearnerService::loadLearnerClasses("5001", "501")), std::optional<QList<LearnerClassModel>>(QList<LearnerClassModel>{}));
    // Nor are classes of another shape than a list, or a list with no class in it.
    for (const Json &classes : {Json("8A"), Json(3), Json{{"class_id", 1}}, Json::array({301, 302}), Json::array({"8A"}),
                                Json::array({Json{{"class_name", "8A"}}, Json{{"class_id", nullptr}, {"class_name", "8B"}}})}) {
        backend.reply("getLearnerClasses", Json{{"success", true}, {"classes", classes}});
        EXPECT_EQ(await(LearnerService::loadLearnerClasses("5001", "501")), std::nullopt) << dumpJson(classes).toStdString();
    }
}

TEST_F(LearnerTest, AFullUpdateReportsRefusalsWithTheBackendsReason) {
    struct Case {
        Json reply;
        bool success;
        QString desc;
    };
    const Case cases[] = {
        {Json{{"success", true}}, true, "Updated Successfully"},
        {Json{{"success", true}, {"desc", "Saved"}}, true, "Saved"},
        {Json{{"success", false}, {"desc", "ID number already used"}}, false, "ID number already used"},
        {Json{{"success", false}}, false, "Update failed"},
    };
    for (const Case &c : cases) {
        backend.reply("updateLearnerFull_v2", c.reply);
        const LearnerUpdateResult r = await(LearnerService::updateLearnerFull(Json{{"ID", "5001"}, {"Name", "Thabo"}}));
        EXPECT_EQ(r.success, c.success) << dumpJsonText(c.reply).toStdString();
        EXPECT_EQ(r.desc, c.desc) << dumpJsonText(c.reply).toStdString();
    }
    // An empty body says nothing was answered, not that the update failed.
    for (const char *body : {"", "null"}) {
        backend.replyRaw("updateLearnerFull_v2", 200, body, "application/json");
        const LearnerUpdateResult none = await(LearnerService::updateLearnerFull(Json{{"ID", "5001"}}));
        EXPECT_FALSE(none.success) << body;
        EXPECT_EQ(none.desc, "No response from server") << body;
    }
    backend.dropConnection("updateLearnerFull_v2");
    const LearnerUpdateResult failed = await(LearnerService::updateLearnerFull(Json{{"ID", "5001"}}));
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.desc.isEmpty());
}

TEST_F(LearnerTest, MedicalAidGoesUnderItsOwnKeysAndLeavesTheDoctorAlone) {
    backend.reply("updateLearnerMedical", ok(true));
    LearnerMedicalAid aid;
    aid.learnerId = QStringLiteral("5001");
    aid.name = QStringLiteral("Discovery Health");
    aid.number = QStringLiteral("31005001");
    aid.schema = QStringLiteral("Classic");
    EXPECT_TRUE(await(LearnerService::updateLearnerMedical(aid)));
    EXPECT_EQ(sent("updateLearnerMedical", "medical_aid_name"), "Discovery Health");
    EXPECT_EQ(sent("updateLearnerMedical", "medical_aid_number"), "31005001");
    EXPECT_EQ(sent("updateLearnerMedical", "LID"), "5001");
    EXPECT_FALSE(sentField("updateLearnerMedical", "house_doctor_number"));
    aid.houseDoctorNumber = QStringLiteral("011 555 1234");
    backend.reply("updateLearnerMedical", refusal("Scheme unknown"));
    EXPECT_FALSE(await(LearnerService::updateLearnerMedical(aid)));
    EXPECT_EQ(sent("updateLearnerMedical", "house_doctor_number"), "011 555 1234");
}

TEST_F(LearnerTest, NotesComeNewestFirstAndTheClassTypeOnlyWhenKnown) {
    backend.reply("getLearnerNotesV3", ok(Json::array({Json{{"id", 1}, {"dueDate", "2026-03-01"}}, Json{{"id", 2}, {"dueDate", "2026-03-03"}},
                                                       Json{{"id", 3}, {"dueDate", "2026-03-02"}}})));
    const auto notes = await(learners->fetchLearnerNotesModel("5001", ""));
    QStringList order;
    for (const auto &n : notes)
        order << n.id;
    EXPECT_EQ(order, (QStringList{"2", "3", "1"}));
    EXPECT_EQ(learners->learnerNotes.get().size(), 3);
    EXPECT_FALSE(sentField("getLearnerNotesV3", "classType"));
    EXPECT_FALSE(sentField("getLearnerNotesV3", "TID"));
    EXPECT_TRUE(consoleHas("Warning: Could not get class type"));

    // The tab is the class type chosen on My Classes (0 Academic, 1 Sport, 2 Admin), sent by its
    // id; not a place in the school's types, which are listed by name (Akademies, Koshuis, Sport).
    auto &misc = Di::put<MiscellaneousController>();
    classes->classTypesList.set({ClassTypesModel::fromJson(Json{{"ID", "2"}, {"Name", "Akademies"}}),
                                 ClassTypesModel::fromJson(Json{{"ID", "3"}, {"Name", "Koshuis"}}),
                                 ClassTypesModel::fromJson(Json{{"ID", "1"}, {"Name", "Sport"}})});
    backend.reply("getLearnerMerits", ok(Json::array({Json{{"ID", "9"}, {"Punte", "2"}, {"Beskrywing", "Helping"}}})));
    const std::pair<int, const char *> tabs[] = {{0, "2"}, {1, "1"}, {2, "3"}, {-1, nullptr}, {3, nullptr}};
    for (const auto &[tab, type] : tabs) {
        SCOPED_TRACE(tab);
        misc.selectedTab.set(tab);
        EXPECT_EQ(await(learners->fetchLearnerMerits("5001")).size(), 1);
        await(learners->fetchLearnerNotesModel("5001", ""));
        for (const char *action : {"getLearnerMerits", "getLearnerNotesV3"}) {
            if (type)
                EXPECT_EQ(sent(action, "classType"), type) << action;
            else
                EXPECT_FALSE(sentField(action, "classType")) << action;
        }
    }
    EXPECT_EQ(sent("getLearnerMerits", "pageSize"), "200");
}

TEST_F(LearnerTest, ParentNotesAskForOneChildOnlyWithARealId) {
    backend.reply("getParentLearnerNotesV3", ok(Json::array()));
    await(LearnerService::fetchParentLearnerNotes("", "", "0"));
    EXPECT_FALSE(sentField("getParentLearnerNotesV3", "LID"));
    EXPECT_FALSE(sentField("getParentLearnerNotesV3", "date_from"));
    await(LearnerService::fetchParentLearnerNotes("2026-03-01", "", "5001"));
    EXPECT_EQ(sent("getParentLearnerNotesV3", "LID"), "5001");
    EXPECT_EQ(sent("getParentLearnerNotesV3", "date_from"), "2026-03-01");
    EXPECT_FALSE(sentField("getParentLearnerNotesV3", "date_to"));
}

TEST_F(LearnerTest, RenamingAndNoteUpdatesAreFalseWhenRefused) {
    backend.reply("updateLearner", Json{{"success", true}});
    EXPECT_EQ(await(learners->updateLearner("5001", "", "Nkosi")), LearnerController::LearnerUpdate::Saved);
    EXPECT_FALSE(sentField("updateLearner", "Name"));
    EXPECT_EQ(sent("updateLearner", "Surname"), "Nkosi");
    backend.reply("updateLearnerNotesV3", refusal("Note locked"));
    EXPECT_FALSE(await(learners->updateLearnerNotesModel("17", "Well done")));
    EXPECT_FALSE(sentField("updateLearnerNotesV3", "notesTID"));
    backend.reply("updateLearnerNotesV3", ok(true));
    EXPECT_TRUE(await(learners->updateLearnerNotesModel("17", "Well done", QStringLiteral("2001"))));
    EXPECT_EQ(sent("updateLearnerNotesV3", "notesTID"), "2001");
}

TEST_F(LearnerTest, TheSchoolsLearnersAreKeptForOfflineUse) {
    using learner_test_detail::threeLearners;
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    setOnline(true);
    backend.reply("getChannelLearners", ok(threeLearners()));
    await(learners->fetchLearners());
    EXPECT_EQ(learners->channelLearners.get().size(), 3);
    EXPECT_EQ(learners->offlineMessage.get(), std::nullopt);
    EXPECT_FALSE(learners->isLoading.get());
    EXPECT_EQ(sent("getChannelLearners", "channelId"), "501");
    const auto cached = DataCacheManager::getCachedData("learners_501");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->data, threeLearners()); // the items as received, "_isOnBus" included
    EXPECT_EQ(cached->ttlMinutes, 120);

    // A refusal, a list with an item that cannot be read, or learners that are no list at all (one
    // map, a text) is a failed load: the offline copy stays and is shown, with its age when it is
    // past its time.
    Json unreadable = threeLearners();
    unreadable.push_back("5004");
    for (const Json &reply : {refusal("Try again later"), ok(unreadable), ok(threeLearners().front()), ok("No learners")}) {
        Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
        backend.reply("getChannelLearners", reply);
        await(learners->fetchLearners());
        EXPECT_EQ(learners->channelLearners.get().size(), 3) << reply.dump();
        EXPECT_EQ(learners->offlineMessage.get(), QStringLiteral("This data has expired (cached 2 hours ago)")) << reply.dump();
        EXPECT_EQ(DataCacheManager::getCachedData("learners_501")->data, threeLearners());
    }

    setOnline(false);
    struct Case {
        qint64 minutes;
        std::optional<QString> message;
    };
    for (const Case &c : {Case{30, std::nullopt}, Case{90, "This data may be outdated (cached 1 hour ago)"},
                          Case{4320, "This data has expired (cached 3 days ago)"}}) {
        Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addSecs(c.minutes * 60));
        learners->channelLearners.set({});
        await(learners->fetchLearners());
        EXPECT_EQ(learners->channelLearners.get().size(), 3) << c.minutes;
        EXPECT_EQ(learners->offlineMessage.get(), c.message) << c.minutes;
    }
    KvStore::instance().remove("learners_501");
    await(learners->fetchLearners());
    EXPECT_TRUE(learners->channelLearners.get().isEmpty());
    EXPECT_EQ(learners->offlineMessage.get(), QStringLiteral("No learner data available offline"));
    EXPECT_EQ(backend.count("getChannelLearners"), 5);
    Clock::reset();
}

// An offline copy holding a learner that no longer reads (an older version's record, a damaged
// item) still shows the learners that do.
TEST_F(LearnerTest, AnOfflineCopyWithAnUnreadableLearnerShowsTheOthers) {
    Json kept = learner_test_detail::threeLearners();
    kept.insert(kept.begin() + 1, "5004");
    await(DataCacheManager::cacheData(kept, "learners_501", "501", 120));
    setOnline(false);
    await(learners->fetchLearners());
    ASSERT_EQ(learners->channelLearners.get().size(), 3);
    EXPECT_EQ(learners->channelLearners.get().at(1).id, LearnersModal::fromJson(kept[2]).id);
    EXPECT_EQ(learners->offlineMessage.get(), std::nullopt);
    EXPECT_EQ(DataCacheManager::getCachedData("learners_501")->data, kept); // the copy is kept as it is
}

// A school's worth of learners is read off the window's thread; the list is there when the load
// ends, and its offline copy, written after it, holds every item as received.
TEST_F(LearnerTest, ALargeSchoolIsShownBeforeItsOfflineCopyIsWritten) {
    setOnline(true);
    Json list = Json::array();
    for (int i = 0; i < 1200; ++i)
        list.push_back(Json{{"ID", std::to_string(6000 + i)}, {"Name", "Learner"}, {"Graad", 8 + i % 5}});
    backend.reply("getChannelLearners", ok(list));
    await(learners->fetchLearners());
    ASSERT_EQ(learners->channelLearners.get().size(), 1200);
    EXPECT_EQ(learners->channelLearners.get().last().id, QStringLiteral("7199"));
    EXPECT_FALSE(learners->isLoading.get());
    ASSERT_TRUE(testutil::waitUntil([] { return DataCacheManager::getCachedData("learners_501").has_value(); }));
    EXPECT_EQ(DataCacheManager::getCachedData("learners_501")->data, list);
}

TEST_F(LearnerTest, TheOfflineCopyIsShownOnlyToTheUserWhoseItIs) {
    setOnline(true);
    users->isLoggedIn.set(true);
    users->sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}}));
    backend.reply("getChannelLearners", ok(learner_test_detail::threeLearners()));
    await(learners->fetchLearners());
    ASSERT_EQ(DataCacheManager::getCachedData("learners_501")->userId, QStringLiteral("1001"));

    // Another user whom the backend refuses (or who is offline) is not shown the first one's copy.
    users->sessionUser.set(UserModel::fromJson(Json{{"ID", "1002"}}));
    backend.reply("getChannelLearners", refusal("Not allowed"));
    await(learners->fetchLearners());
    EXPECT_TRUE(learners->channelLearners.get().isEmpty());
    EXPECT_EQ(learners->offlineMessage.get(), QStringLiteral("No learner data available offline"));

    users->sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}}));
    await(learners->fetchLearners());
    EXPECT_EQ(learners->channelLearners.get().size(), 3);
}

TEST_F(LearnerTest, LearnersOfTheLastSchoolOrUserAreNeitherKeptNorLoadedLate) {
    using learner_test_detail::threeLearners;
    setOnline(true);
    learners->channelLearners.set({LearnersModal::fromJson(Json{{"ID", "1"}})});
    learners->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "1"}}));
    learners->learnerNotes.set({LearnerNotesModel{}});
    users->clearLoginData();
    EXPECT_TRUE(learners->channelLearners.get().isEmpty());
    EXPECT_TRUE(learners->selectedLearner.get().id.isEmpty());
    EXPECT_TRUE(learners->learnerNotes.get().isEmpty());

    // A load for school 501 answered after the user switched to 502, or signed out.
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"school switched", [this] { signIn(QString::fromLatin1(kToken), QStringLiteral("502")); }},
        {"signed out", [this] { users->clearLoginData(); }},
    };
    StandInReply slow = StandInReply::json(ok(threeLearners()));
    slow.delayMs = 300;
    backend.replySequence("getChannelLearners", {slow});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        const int before = backend.count("getChannelLearners");
        auto late = learners->fetchLearners();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChannelLearners") > before; }));
        c.meanwhile();
        await(std::move(late));
        EXPECT_TRUE(learners->channelLearners.get().isEmpty());
        EXPECT_FALSE(DataCacheManager::getCachedData("learners_501").has_value());
    }
}

TEST_F(LearnerTest, WithoutASchoolNothingLoads) {
    signIn(QString::fromLatin1(kToken), QString());
    learners->channelLearners.set({LearnersModal::fromJson(Json{{"ID", "1"}})});
    await(learners->fetchLearners());
    EXPECT_EQ(learners->channelLearners.get().size(), 1);
    EXPECT_FALSE(learners->isLoading.get());
    EXPECT_EQ(backend.count("getChannelLearners"), 0);
}

TEST_F(LearnerTest, ThePhotoAddressCarriesTheTokenButNoCacheKeyDoes) {
    KvStore::instance().setString("TOKEN", "ab/c=d+e");
    const QString url = getLearnerImage("12 34");
    EXPECT_EQ(url, backend.origin() + "/api_web/services/proxy/learnerPhoto.php?sid=501&id=12%2034&token=ab%2Fc%3Dd%2Be");
    EXPECT_FALSE(DiskImageCache::cacheKeyFor(QUrl(url)).contains("ab%2F"));
    EXPECT_FALSE(DiskImageCache::cacheKeyFor(QUrl(url)).contains("token"));
    EXPECT_TRUE(DiskImageCache::cacheKeyFor(QUrl(url)).contains("id=12"));
    EXPECT_EQ(getLearnerImage(""), "");
    classes->photoVersion.set(5);
    EXPECT_TRUE(getLearnerImage("7").endsWith("&v=5"));
    KvStore::instance().remove("TOKEN");
    EXPECT_TRUE(getLearnerImage("7").endsWith("&token=&v=5"));
    signIn(QString::fromLatin1(kToken), QString());
    EXPECT_EQ(getLearnerImage("7"), "");
}

// The class lists whose refusal is the backend's word that there are none read a refusal as an
// empty list; only no reply, an error status or a body that is no JSON leaves the list unknown.
TEST_F(LearnerTest, ClassListsReadARefusalAsNoneAndOnlyAFailedReadAsUnknown) {
    using Size = std::optional<qsizetype>;
    const auto size = [](const auto &list) { return list ? Size(list->size()) : std::nullopt; };
    const struct {
        const char *action;
        std::function<Size()> read;
    } lists[] = {
        {"getChildrenDetails", [this, size] { return size(await(ClassService::fetchChildrenPerClass("406", 0, ""))); }},
        {"getAllLearners", [this, size] { return size(await(ClassService::fetchAllLearners("0", ""))); }},
        {"getClassesTypes", [this, size] { return size(await(ClassService::fetchClassesTypes(Json::object()))); }},
        {"getClassesTeacher", [this, size] { return size(await(ClassService::fetchClassPerTeacherList("2001", ""))); }},
        {"getAllDiscipline", [this, size] { return size(await(ClassService::fetchDiscipline(true, "", ""))); }},
    };
    for (const auto &list : lists)
        for (const auto &reply : learner_test_detail::noneListReplies(refusal("No records"))) {
            SCOPED_TRACE(std::string(list.action) + ": " + reply.what);
            backend.replySequence(list.action, {reply.reply});
            const Size got = list.read();
            EXPECT_EQ(got.has_value(), reply.known);
            if (got) {
                EXPECT_EQ(*got, 0);
            }
        }
    // A list of another action keeps reading a refusal as a failed read.
    backend.reply("getClasses", refusal("No access"));
    EXPECT_EQ(await(ClassService::fetchRegClass()), std::nullopt);
}

// Class lists of another shape (a map where the list goes, a list of numbers, a record without
// its ID) are not read: blank learners or classes would stand in for the list. An empty list is none.
TEST_F(LearnerTest, ClassListsOfAnotherShapeAreUnknown) {
    using Size = std::optional<qsizetype>;
    const auto size = [](const auto &list) { return list ? Size(list->size()) : std::nullopt; };
    const struct {
        const char *action;
        std::function<Size()> read;
        Json good;
    } lists[] = {
        {"getChildrenDetails", [this, size] { return size(await(ClassService::fetchChildrenPerClass("406", 0, ""))); },
         Json{{"ID", "5001"}, {"Name", "Thabo"}}},
        {"getClassesTeacher", [this, size] { return size(await(ClassService::fetchClassPerTeacherList("2001", ""))); },
         Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}}},
        {"getClasses", [this, size] { return size(await(ClassService::fetchRegClass())); }, Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}}},
    };
    for (const auto &list : lists) {
        Json keyless = list.good;
        keyless.erase("ID");
        const std::pair<Json, Size> cases[] = {
            {ok(Json{{"learners", Json::array({list.good})}}), std::nullopt},
            {ok(Json::array({5001, 5002})), std::nullopt},
            {ok(Json::array({list.good, keyless})), std::nullopt},
            {ok(Json::array({list.good, Json()})), Size(1)},
            {ok(Json::array()), Size(0)},
        };
        for (const auto &[reply, expected] : cases) {
            SCOPED_TRACE(std::string(list.action) + ": " + dumpJsonText(reply).toStdString());
            backend.reply(list.action, reply);
            EXPECT_EQ(list.read(), expected);
        }
    }
}

// A learner's merits or the school's teachers with a record that cannot be read were not read:
// not "no merits" or "no teachers", as for a failed request; a readable list is read.
TEST_F(LearnerTest, MeritsAndTeachersWithARecordItCannotReadAreNotNone) {
    Json merit{{"Punte", "5"}, {"Beskrywing", "Helpful"}, {"TFullName", "Mr Dube"}};
    Json teacher{{"ID", "2001"}, {"Name", "Thandi"}, {"BooksAllocated", 3}};
    struct Case {
        const char *action;
        Json good;
        const char *key;
        Json unreadable;
        std::function<std::optional<qsizetype>()> read;
    };
    const Case cases[] = {
        {"getLearnerMerits", merit, "TFullName", 7,
         [this] {
             const auto m = await(learners->loadLearnerMerits("5001"));
             return m ? std::optional<qsizetype>(m->size()) : std::nullopt;
         }},
        {"getTeachersChannel", teacher, "BooksAllocated", "3",
         [this] {
             const auto t = await(SchoolDirectory::requestTeachers("501", 20, 0, ""));
             return t ? std::optional<qsizetype>(t->size()) : std::nullopt;
         }},
    };
    for (const Case &c : cases) {
        Json bad = c.good;
        bad[c.key] = c.unreadable;
        backend.reply(c.action, ok(Json::array({c.good, bad})));
        EXPECT_EQ(c.read(), std::nullopt) << c.action;
        backend.reply(c.action, ok(Json::array({c.good})));
        EXPECT_EQ(c.read(), 1) << c.action;
    }

    // Notes (a learner's, a class's, a parent's children's): a note that is no record, or notes
    // that are no list, were not read; no notes at all are none.
    using Read = std::function<std::optional<QList<LearnerNotesModel>>()>;
    const std::pair<const char *, Read> notes[] = {
        {"getLearnerNotesV3", [this] { return await(learners->loadLearnerNotesModel("5001", "")); }},
        {"getParentLearnerNotesV3", [this] { return await(LearnerService::fetchParentLearnerNotes("", "", "5001")); }},
    };
    const Json note{{"id", "1"}, {"LID", "5001"}, {"title", "Late"}};
    for (const auto &[action, read] : notes) {
        for (const Json &unread : {Json::array({note, "Late again"}), Json("No notes"), note}) {
            backend.reply(action, ok(unread));
            EXPECT_EQ(read(), std::nullopt) << action << " " << unread.dump();
        }
        backend.reply(action, Json{{"success", true}});
        EXPECT_EQ(read(), QList<LearnerNotesModel>()) << action;
        backend.reply(action, ok(Json::array({note})));
        EXPECT_EQ(read().value_or(QList<LearnerNotesModel>()).size(), 1) << action;
    }
    EXPECT_EQ(learners->learnerNotes.get().size(), 1); // the last good read; a failed one left it
    // So with merits: a read that failed returns none and leaves the merits of the last good one.
    backend.reply("getLearnerMerits", refusal("Try again later"));
    EXPECT_EQ(await(learners->loadLearnerMerits("5001")), std::nullopt);
    EXPECT_TRUE(await(learners->fetchLearnerMerits("5001")).isEmpty());
    EXPECT_EQ(learners->learnerMerits.get().size(), 1);
}

TEST_F(LearnerTest, AbsenceReasonsReplaceTheListAndLeaveTheChoiceAlone) {
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", 4}, {"ReasonID", 11}, {"Reason", "Doctor Appointment"}}})));
    await(reasons->fetchSasamsAbsentReasonsDropdown());
    ASSERT_EQ(reasons->absentReasons.get().size(), 1);
    EXPECT_EQ(reasons->absentReasons.get()[0].reasonId, "11");
    EXPECT_EQ(reasons->selectedReason.get(), std::nullopt);
    reasons->setSelectedReason(reasons->absentReasons.get()[0]);
    backend.reply("SAMS_getAbsentReasonsDropdown", refusal("No SA-SAMS link"));
    await(reasons->fetchSasamsAbsentReasonsDropdown());
    EXPECT_TRUE(reasons->absentReasons.get().isEmpty());
    EXPECT_TRUE(reasons->selectedReason.get().has_value());
}

// The school's absence reasons: its refusal is its word that it has none of its own.
TEST_F(LearnerTest, AbsenceReasonsReadARefusalAsNoneAndOnlyAFailedReadAsUnknown) {
    for (const auto &reply : learner_test_detail::noneListReplies(refusal("No SA-SAMS link"))) {
        SCOPED_TRACE(reply.what);
        backend.replySequence("SAMS_getAbsentReasonsDropdown", {reply.reply});
        const auto got = await(SasamsService::tryFetchSasamsAbsentReasonsDropdown());
        EXPECT_EQ(got.has_value(), reply.known);
        if (got) {
            EXPECT_TRUE(got->isEmpty());
        }
    }
    // Reasons of another shape are unknown too, not none (nor blank reasons).
    for (const Json &data : {Json{{"Reason", "Sick"}, {"ReasonID", 1}}, Json::array({1, 2}), Json("Query failed")}) {
        backend.reply("SAMS_getAbsentReasonsDropdown", ok(data));
        EXPECT_EQ(await(SasamsService::tryFetchSasamsAbsentReasonsDropdown()), std::nullopt) << dumpJsonText(data).toStdString();
    }
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array()));
    EXPECT_EQ(await(SasamsService::tryFetchSasamsAbsentReasonsDropdown()), std::optional(QList<SasamsAbsentReasonsModel>()));
}

// Both timetable reads: a refusal is a timetable without entries, only a failed read is unknown
// (a body that is no JSON said nothing, yet was taken for a timetable without entries).
TEST_F(LearnerTest, TimetableReadsTakeARefusalAsNoneAndOnlyAFailedReadAsUnknown) {
    for (const auto &reply : learner_test_detail::noneListReplies(refusal("No timetable"))) {
        SCOPED_TRACE(reply.what);
        backend.replySequence("getLearnersTimeTable", {reply.reply});
        const std::optional<Json> meta = await(TimeTableService::loadTimetableWithMeta("2001"));
        EXPECT_EQ(meta.has_value(), reply.known);
        if (meta) {
            EXPECT_EQ(*meta, Json::object());
        }
        const auto day = await(TimeTableService::loadLearnerTimeTable("5001", "1", "learners"));
        EXPECT_EQ(day.has_value(), reply.known);
        if (day) {
            EXPECT_TRUE(day->isEmpty());
        }
    }
}

TEST_F(LearnerTest, TimetableReadsAnswerEmptyOnFailure) {
    backend.reply("getLearnersTimeTable", refusal("No timetable"));
    EXPECT_EQ(await(TimeTableService::fetchTimetableWithMeta("2001")), Json::object());
    EXPECT_TRUE(await(timetables->fetchLearnerTimeTable("5001", "1", "Learners")).isEmpty());
    EXPECT_EQ(sent("getLearnersTimeTable", "case"), "learners");

    const Json reply{{"success", true}, {"timeTableDays", "6"}, {"data", Json::array({Json{{"Dae", "1"}, {"Periode", "2"}}})}};
    backend.reply("getLearnersTimeTable", reply);
    EXPECT_EQ(await(TimeTableService::fetchTimetableWithMeta("2001")), reply);
    EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), "");
    EXPECT_EQ(sent("getLearnersTimeTable", "case"), "teachers");
    EXPECT_EQ(await(timetables->fetchLearnerTimeTable("2001", "1", "teachers")).size(), 1);
    EXPECT_EQ(timetables->entries.get().size(), 1);
    // One unreadable entry: no entries at all.
    backend.reply("getLearnersTimeTable", ok(Json::array({Json{{"Dae", "1"}}, Json{{"breakTime", "1"}}})));
    EXPECT_TRUE(await(timetables->fetchLearnerTimeTable("2001", "1", "teachers")).isEmpty());
}

// A slot's add needs the school's answer at once (a clash is asked about before it is stored): it
// is never kept offline to be sent later, where a clash would drop it with no one told. A removal
// may wait.
TEST_F(LearnerTest, ATimetableAddIsNeverKeptOffline) {
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.reply("addTimeTableClassAllocated", Json{{"success", true}});
    backend.reply("deleteTimeTableClassAllocated", Json{{"success", true}});
    EXPECT_EQ(await(ClassService::addTimeTableClassAllocatedRaw(Json{{"params", "[]"}})), (Json{{"success", true}}));
    EXPECT_TRUE(await(ClassService::sendTimeTableClassAllocated(Json{{"params", "[]"}})).ok);
    EXPECT_EQ(backend.count("addTimeTableClassAllocated"), 2);
    EXPECT_TRUE(await(ClassService::removeTimeTableClassAllocatedService(Json{{"params", "[]"}})).ok);
    EXPECT_EQ(queue.endpoints, QStringList{"deleteTimeTableClassAllocated"});
    setOnline(true);
}

TEST_F(LearnerTest, TimetableWritesTreatARefusalAsAFailure) {
    backend.reply("addTimeTableClassAllocated", Json{{"success", false}, {"type", "conflict"},
                                                     {"conflicts", Json::array({Json{{"message", "Room taken"}}})}});
    const auto raw = await(ClassService::addTimeTableClassAllocatedRaw(Json{{"params", "[]"}}));
    ASSERT_TRUE(raw);
    EXPECT_EQ((*raw)["type"], "conflict");
    const WriteOutcome added = await(ClassService::addTimeTableClassAllocatedService(Json{{"params", "[]"}}));
    EXPECT_FALSE(added.ok);
    // A reply that is no map confirms nothing: an empty text body or a bare list is no success.
    const std::vector<std::pair<QByteArray, QByteArray>> unconfirmed{{"", "text/plain"}, {"[]", "application/json"},
                                                                     {"[1]", "application/json"}};
    for (const auto &[body, type] : unconfirmed) {
        backend.replyRaw("addTimeTableClassAllocated", 200, body, type);
        EXPECT_EQ(await(ClassService::addTimeTableClassAllocatedRaw(Json{{"params", "[]"}})), (Json{{"success", false}}))
            << body.toStdString();
    }
    // Nor is a delete answered with an empty body or an error map at status 200 done.
    for (const QByteArray &body : {QByteArray(""), QByteArray(R"({"error":"Database error"})")}) {
        backend.replyRaw("deleteTimeTableClassAllocated", 200, body, "application/json");
        EXPECT_FALSE(await(ClassService::removeTimeTableClassAllocatedService(Json{{"params", "[]"}})).ok) << body.toStdString();
    }
    backend.reply("deleteTimeTableClassAllocated", refusal("Slot not found"));
    const WriteOutcome removed = await(ClassService::removeTimeTableClassAllocatedService(Json{{"params", "[]"}}));
    EXPECT_FALSE(removed.ok);
    EXPECT_EQ(removed.message, "Slot not found");
    EXPECT_TRUE(toaster.shown.isEmpty()); // the screens say it, once
    // An error status was not taken; out but unanswered, it may be stored.
    backend.reply("addTimeTableClassAllocated", Json::object(), 500);
    EXPECT_EQ(await(ClassService::addTimeTableClassAllocatedRaw(Json{{"params", "[]"}})), std::nullopt);
    backend.dropConnection("addTimeTableClassAllocated");
    EXPECT_EQ(await(ClassService::addTimeTableClassAllocatedRaw(Json{{"params", "[]"}})),
              (Json{{"success", false}, {"outcomeUnknown", true}}));
}

// Edit Learner, a name or a photo saved and answered late: after Back, what became of it is still
// said (a refusal left unsaid passed for saved) and a stored photo still renews the class lists'
// photos; after another school was chosen, or another user signed in, nothing of it is said there.
TEST_F(LearnerTest, ALearnerEditAnsweredLateIsToldOnlyToWhomItWasSentFor) {
    QWidget window;
    showNavigatorOn(window, 800, 600);
    Di::put<MiscellaneousController>();
    const QString failed = QStringLiteral("Update Failed: Failed to update learner information. Please try again.");
    const QString saved = QStringLiteral("Success: Learner information updated successfully!");
    const QString photoFailed = QStringLiteral("Upload Failed: Failed to upload photo. Please try again.");
    const QString photoSaved = QStringLiteral("Success: Photo uploaded successfully!");
    const Json refused{{"success", false}};
    const Json accepted{{"success", true}, {"data", true}};
    const Json stored{{"success", true}, {"data", Json{{"filename", "SHS5001.jpg"}}}};
    enum class Meanwhile { Back, OtherSchool, OtherUser };
    const struct {
        const char *name;
        bool photo;
        Meanwhile meanwhile;
        Json reply;
        QString told; // said once the answer came; empty: nothing of the edit is said
        QString notTold;
    } cases[] = {
        {"Back, refused", false, Meanwhile::Back, refused, failed, saved},
        {"Back, saved", false, Meanwhile::Back, accepted, saved, failed},
        {"another school, saved", false, Meanwhile::OtherSchool, accepted, QString(), saved},
        {"another user, refused", false, Meanwhile::OtherUser, refused, QString(), failed},
        {"photo, Back, refused", true, Meanwhile::Back, refused, photoFailed, photoSaved},
        {"photo, Back, stored", true, Meanwhile::Back, stored, photoSaved, photoFailed},
        {"photo, another school, stored", true, Meanwhile::OtherSchool, stored, QString(), photoSaved},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        classes->refreshRequested.set(false);
        classes->photoVersion.set(0);
        const LearnersModal learner =
            LearnersModal::fromJson(Json{{"ID", "5001"}, {"Name", "Lebo"}, {"Surname", "Khumalo"}, {"Toelatingsnommer", "SHS5001"}});
        auto page = std::make_unique<EditLearner>(&learner);
        page->surname()->setText(QStringLiteral("Khumalo-Dube"));
        const QString action = c.photo ? QStringLiteral("UPLOAD_IMAGE") : QStringLiteral("updateLearner");
        const Json reply = c.reply;
        backend.replyWith(action, [reply](const StandInRequest &) {
            StandInReply r = StandInReply::json(reply);
            r.delayMs = 300;
            return r;
        });
        const int sent = backend.count(action);
        toaster.shown.clear();
        if (c.photo)
            fireAndForget(page->processSelectedImage(testutil::pictureBytes(Qt::darkCyan, QSize(40, 30)), "portrait.jpg"), "photo");
        else
            fireAndForget(page->save(), "save");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
        if (c.meanwhile == Meanwhile::Back)
            page.reset();
        else if (c.meanwhile == Meanwhile::OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        else
            signIn(QStringLiteral("tok-OTHER-0815"), QStringLiteral("501"));
        if (!c.told.isEmpty()) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.told); })) << toastTexts().join(" | ").toStdString();
        } else {
            EXPECT_TRUE(testutil::waitForAnswers()); // the answer comes and goes
            EXPECT_FALSE(classes->refreshRequested.get());
        }
        EXPECT_FALSE(toastTexts().contains(c.notTold)) << toastTexts().join(" | ").toStdString();
        if (c.photo) {
            EXPECT_EQ(classes->photoVersion.get() > 0, c.reply == stored && c.meanwhile == Meanwhile::Back);
        }
    }
}
