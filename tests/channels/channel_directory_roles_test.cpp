// The school's directory look-ups, the role catalogue, special permissions and account linking.
#include "channels_fixture.h"

#include "core/clock.h"
#include "recording_offline_queue.h"
#include "services/channels/channel_services.h"
#include "utils/data_cache_manager.h"

namespace channel_directory_roles_test_detail {
// Any look-up's task as one kind, for a table of them.
template <class T>
QCoro::Task<> ended(QCoro::Task<T> task) {
    // The result is thrown away on purpose, since callers only need to know that the look-up has
    // finished. The task is a by-value parameter, so it lives in this coroutine's frame until the
    // await ends.
    co_await std::move(task);
}
// What a look-up answered, as a search field would say it.
const char *const kNotSearched = "<could not search>";
// An empty list becomes an empty text, which stays distinct from the marker the optional overloads
// give for a failed look-up.
QString told(const QStringList &names) { return names.join(QStringLiteral(", ")); }
// The three overloads keep "found nobody" and "could not search" apart: an empty list inside the
// optional gives "", while nullopt gives kNotSearched.
QString told(const std::optional<QStringList> &names) { return names ? told(*names) : QString::fromLatin1(kNotSearched); }
// Takes lists of learner or teacher models, anything with a fullName. For an optional QStringList
// the non-template overload above is preferred, which matters where QStringList is QList<QString>:
// this one would then ask a QString for fullName.
template <class T>
QString told(const std::optional<QList<T>> &people) {
    // The check must come before the loop, because dereferencing an empty optional is undefined.
    if (!people)
        return QString::fromLatin1(kNotSearched);
    QStringList names;
    for (const T &p : *people)
        names << p.fullName;
    return told(names);
}
// Turns look-ups with different result types into one QString task, so they can share a table. The
// overload of told is picked at compile time from what the task yields.
template <class T>
QCoro::Task<QString> toldBy(QCoro::Task<T> task) {
    co_return told(co_await std::move(task));
}
} // namespace channel_directory_roles_test_detail

// Fixture for look-ups made with one school already chosen. A test calls startAt first and then
// scripts the backend's replies; the look-ups read the school from the controller's
// selectedChannel, so that has to be set before any of them is asked.
class ChannelDirectoryTest : public ChannelsFixture {
protected:
    // Sets the school straight on selectedChannel instead of going through addSelectedChannel, so
    // a test starts without the requests and clearing that a real switch brings. The reference is
    // to the current controller: after Di::resetForTests it has to be fetched again by another
    // call.
    ChannelController &startAt(const char *sid) {
        auto &c = start();
        c.selectedChannel.set(ChannelsModel::fromJson(school(sid, "1")));
        return c;
    }
    // Title and surname are fixed, so the expected label follows from the name alone: teacher("1",
    // "Sipho") is shown as "Mr Sipho Dube".
    static Json teacher(const char *id, const char *name) {
        return Json{{"ID", id}, {"Title", "Mr"}, {"Name", name}, {"Surname", "Dube"}};
    }
};

// Walks one look-up through its sources in turn: the backend's reply, the stored copy when the
// read fails, nothing at all for a text with no copy, and the stored or held teachers when
// offline.
TEST_F(ChannelDirectoryTest, TeacherNamesComeFromTheBackendOnlineAndTheCacheOffline) {
    auto &channels = startAt("501");
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array({teacher("1", "Sipho"), teacher("2", "Musa")})}});
    EXPECT_EQ(await(channels.getTeacherList("")), QStringList({"Mr Sipho Dube", "Mr Musa Dube"}));
    const auto req = backend.last("getTeachersChannel");
    // An unpaged name search still asks for one page: the first, of ten teachers.
    EXPECT_EQ(req->field("pageSize"), "10");
    EXPECT_EQ(req->field("pageIndex"), "0");
    // The copy may be written after the look-up has answered, so the test waits for it. The failed
    // read below depends on this entry; going on too early would test an empty cache instead.
    ASSERT_TRUE(testutil::waitUntil([] { return DataCacheManager::getCachedData("teachers_list_501_all").has_value(); }));

    // A read that fails online answers from the stored copy and leaves it as it was.
    backend.dropConnection("getTeachersChannel");
    // Empties the held teachers so that the two names can only come from the stored copy.
    channels.channelTeachers.set({});
    EXPECT_EQ(await(channels.getTeacherList(""))->size(), 2);
    // Lets any write queued by the failed read run before the entry is examined; otherwise an
    // overwritten copy could go unnoticed.
    QCoreApplication::processEvents();
    const auto kept = DataCacheManager::getCachedData("teachers_list_501_all");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->data.size(), 2u);
    // With no stored copy and no teachers held, the failed read could not load them: it does not
    // say the school has no such teachers.
    channels.channelTeachers.set({});
    // "Nomsa" has a key of its own with nothing stored under it, and the held list was just
    // emptied, so there is no fallback left. The answer is nullopt and not an empty list.
    EXPECT_EQ(await(channels.getTeacherList("Nomsa")), std::nullopt);

    setOnline(false);
    // Resets the count so that the zero checked at the end covers the offline look-ups alone.
    backend.clearRequests();
    channels.channelTeachers.set({});
    EXPECT_EQ(await(channels.getTeacherList(""))->size(), 2);
    // A text never looked up answers with the teachers held from the last look-up.
    EXPECT_EQ(await(channels.getTeacherList("zz"))->size(), 2);
    EXPECT_EQ(backend.count("getTeachersChannel"), 0);
    setOnline(true);
}

// A look-up that failed, was refused or came back of another shape (one map, numbers, a text, a
// teacher without its ID) is no directory: the stored teachers and learners stay and answer.
TEST_F(ChannelDirectoryTest, AFailedRefusedOrUnreadableLookUpKeepsTheStoredCopyAndAnswersFromIt) {
    // Stores a good copy of both directories first, then plays one bad reply after another against
    // it and checks each time that the answer, the held list and the stored copy are what they
    // were.
    auto &channels = startAt("501");
    backend.reply("getLearnersChannel",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"ID", "11"}, {"Name", "Ayanda"}, {"Surname", "Khumalo"}, {"Toelatingsnommer", "A100"}},
                                             Json{{"ID", "12"}, {"Name", "Lerato"}, {"Surname", "Nkosi"}}})}});
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array({teacher("1", "Sipho"), teacher("2", "Musa")})}});
    const QStringList learners = await(channels.getLearnersList(""));
    // A failed look-up becomes an empty list here, so the size check below stops the test cleanly
    // instead of an empty optional being dereferenced.
    const QStringList teachers = await(channels.getTeacherList("")).value_or(QStringList{});
    ASSERT_EQ(learners.size(), 2);
    ASSERT_EQ(teachers.size(), 2);
    // Returns the number of stored entries, or -1 when the key is missing or does not hold a list.
    // That keeps a lost or misshapen copy distinct from an empty one, which gives 0.
    auto held = [](const char *key) {
        const auto cached = DataCacheManager::getCachedData(QString::fromLatin1(key));
        return cached && cached->data.is_array() ? int(cached->data.size()) : -1;
    };
    // Both copies must be in place before the first bad reply, since every case is judged by
    // whether it falls back on them.
    ASSERT_TRUE(testutil::waitUntil([&] { return held("learners_list_501_all") == 2 && held("teachers_list_501_all") == 2; }));

    // The body is a well-formed success with an empty list, then cut short. Were the break
    // ignored, this would read as a school without teachers instead of a failed look-up.
    StandInReply broken = StandInReply::json(Json{{"success", true}, {"data", Json::array()}});
    broken.truncate = true;
    const struct Case {
        const char *name;
        StandInReply reply;
        bool learnersToo; // else only the teachers' reply is scripted so
    } cases[] = {
        {"the connection breaks", broken, true},
        {"refused (the session expired)", StandInReply::json(Json{{"success", false}, {"desc", "Session expired"}}), true},
        {"one teacher unreadable",
         StandInReply::json(Json{{"success", true}, {"data", Json::array({teacher("1", "Sipho"), Json{{"ID", "3"}, {"BooksAllocated", "many"}}})}}),
         false},
        {"one teacher's map", StandInReply::json(Json{{"success", true}, {"data", teacher("1", "Sipho")}}), false},
        {"a list of numbers", StandInReply::json(Json{{"success", true}, {"data", Json::array({1, 2})}}), true},
        {"a text", StandInReply::json(Json{{"success", true}, {"data", "Query failed"}}), true},
        {"a teacher without its ID",
         StandInReply::json(Json{{"success", true}, {"data", Json::array({teacher("1", "Sipho"), Json{{"Name", "Musa"}}})}}), false},
    };
    // A bad entry spoils the whole reply, not just itself. In "one teacher unreadable" Sipho's row
    // is fine, yet the expected answer is still both stored names; keeping the readable row would
    // give Sipho alone and lose Musa from the copy.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replySequence("getTeachersChannel", {c.reply});
        // With the held teachers gone, an answer equal to the earlier one has to come from the
        // stored copy. The learners are emptied below for the same reason.
        channels.channelTeachers.set({});
        EXPECT_EQ(await(channels.getTeacherList("")), teachers);
        if (c.learnersToo) {
            backend.replySequence("getLearnersChannel", {c.reply});
            channels.channelLearners.set({});
            EXPECT_EQ(await(channels.getLearnersList("")), learners);
            // The fallback also refills the held list, not only the returned labels, so later
            // steps that search the held learners still find both.
            EXPECT_EQ(channels.channelLearners.get().size(), 2);
        }
        // Gives a pending write the chance to run first, so that a bad reply stored late would
        // show in the two counts.
        QCoreApplication::processEvents();
        EXPECT_EQ(held("learners_list_501_all"), 2);
        EXPECT_EQ(held("teachers_list_501_all"), 2);
    }
    // The learner pickers keep what they held too, and learn that the search failed.
    EXPECT_FALSE(await(channels.fetchLearnersForAutocomplete("")).has_value());
    // These are the two learners that the loop's last learner look-up put back from the stored
    // copy; a failed picker search must not empty them.
    EXPECT_EQ(channels.channelLearners.get().size(), 2);
}

// The whole school's teachers read at once: a refusal or a reply of another shape is no directory,
// not a school without teachers; no teachers at all is still none.
TEST_F(ChannelDirectoryTest, AllTeachersOfAnotherShapeAreNotRead) {
    // The controller itself is not used: the service call below is given the school's ID directly,
    // and it reports the result without any stored copy to fall back on.
    startAt("501");
    const struct {
        const char *name;
        Json data;
        // nullopt means the read counts as failed, while 0 is a valid answer. "An empty list" and
        // "no data" both expect 0, so a success without data is a school with no teachers.
        std::optional<qsizetype> read;
        bool refused = false;
    } cases[] = {
        {"refused", Json(), std::nullopt, true},
        {"one teacher's map", teacher("1", "Sipho"), std::nullopt},
        {"a list of numbers", Json::array({1, 2}), std::nullopt},
        {"a teacher without its ID", Json::array({teacher("1", "Sipho"), Json{{"Name", "Musa"}}}), std::nullopt},
        {"a text", Json("Query failed"), std::nullopt},
        {"an empty list", Json::array(), 0},
        {"no data", Json(), 0},
        {"two teachers", Json::array({teacher("1", "Sipho"), teacher("2", "Musa")}), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getTeachersChannel", c.refused ? Json{{"success", false}, {"desc", "No access"}}
                                                      : Json{{"success", true}, {"data", c.data}});
        const std::optional<QList<TeachersModel>> got = await(ChannelServices::fetchAllTeachersChannel("501"));
        // Reduces the result to its size but keeps the missing state, so a failure and an empty
        // directory compare as different values.
        EXPECT_EQ(got ? std::optional(got->size()) : std::nullopt, c.read);
    }
    // Checks the request of the last case. The flag is what sets this read apart from the paged
    // name search, which asks for ten teachers at a time.
    EXPECT_EQ(backend.last("getTeachersChannel")->field("loadAll"), "1");
}

// A school ID of "", "0" or the text "null" all mean that no school is chosen. The look-ups must
// stop before sending anything and still report success with nobody found, so the caller does not
// show an error.
TEST_F(ChannelDirectoryTest, NoSchoolSelectedAnswersEmptyWithoutARequest) {
    for (const char *sid : {"", "0", "null"}) {
        SCOPED_TRACE(sid);
        // A fresh set of controllers for each ID, so that nothing held in the previous round can
        // influence this one.
        Di::resetForTests();
        auto &channels = startAt(sid);
        const auto teachers = await(channels.getTeacherList("a"));
        ASSERT_TRUE(teachers.has_value()); // no school: nobody to find, not a failure
        EXPECT_TRUE(teachers->isEmpty());
        EXPECT_TRUE(await(channels.getLearnersList("a")).isEmpty());
        const auto none = await(channels.fetchLearnersForAutocomplete("a"));
        ASSERT_TRUE(none.has_value()); // no school: nothing to find, not a failure
        EXPECT_TRUE(none->isEmpty());
    }
    // One check after the loop covers all three IDs and all three look-ups, because the counts add
    // up over the rounds.
    EXPECT_EQ(backend.count("getTeachersChannel") + backend.count("getLearnersChannel"), 0);
}

// Follows learner labels from the reply to the held list, then uses that list for scanned codes
// offline, and ends with the page of teachers that comes back empty.
TEST_F(ChannelDirectoryTest, LearnerLabelsLookUpsAndTheBlankTeacherRow) {
    auto &channels = startAt("501");
    Json a{{"ID", "11"}, {"Name", "Ayanda"}, {"Surname", "Khumalo"}, {"Toelatingsnommer", "A100"}};
    Json b{{"ID", "12"}, {"Name", "Lerato"}, {"Surname", "Nkosi"}};
    // The stray 5 is skipped and the two readable learners remain, so three entries give two
    // labels. This is milder than a list of nothing but numbers, which counts as a failed look-up.
    backend.reply("getLearnersChannel", Json{{"success", true}, {"data", Json::array({a, b, 5})}});
    const QStringList labels = await(channels.getLearnersList(""));
    ASSERT_EQ(labels.size(), 2);
    // The admission number goes in brackets at the end of the label. The second learner has none,
    // so no empty pair of brackets may appear there.
    EXPECT_TRUE(labels[0].endsWith(" (A100)")) << labels[0].toStdString();
    EXPECT_FALSE(labels[1].contains('(')) << labels[1].toStdString();
    // Learners are asked for a hundred at a time, unlike the teacher names with their pages of
    // ten.
    EXPECT_EQ(backend.last("getLearnersChannel")->field("pageSize"), "100");
    // Two learners of one name and no admission number are told apart by their class.
    Json b2{{"ID", "13"}, {"Name", "Lerato"}, {"Surname", "Nkosi"}, {"RegKlas", "6B"}};
    // Both Leratos now have the same name and no admission number, so the class is added: "5A" for
    // the learner with ID 12 and "6B" for the one with ID 13.
    b["RegKlas"] = "5A";
    backend.reply("getLearnersChannel", Json{{"success", true}, {"data", Json::array({a, b, b2})}});
    const QStringList apart = await(channels.getLearnersList(""));
    ASSERT_EQ(apart.size(), 3);
    EXPECT_TRUE(apart[1].endsWith(" · 5A")) << apart[1].toStdString();
    EXPECT_TRUE(apart[2].endsWith(" · 6B")) << apart[2].toStdString();
    // Working the labels out again from the held learners must give the same texts in the same
    // order; otherwise a label picked from the list could not be matched back to its learner.
    EXPECT_EQ(ChannelController::learnerLabels(channels.channelLearners.get()), apart);
    backend.reply("getLearnersChannel", Json{{"success", true}, {"data", Json::array({a, b})}});

    // Offline, a scanned code is found by admission number or by ID in the held list.
    setOnline(false);
    EXPECT_EQ(await(channels.fetchLeerdersSpecific("A100"))->id, "11");
    EXPECT_EQ(await(channels.fetchLeerdersSpecific("12"))->id, "12");
    // A code that matches nobody gives a learner with an empty ID, not nullopt: the search did
    // take place.
    EXPECT_TRUE(await(channels.fetchLeerdersSpecific("nope"))->id.isEmpty());
    // The miss on "nope" has not cleared the choice made by the scan of "12" before it.
    EXPECT_EQ(channels.selectedLearner.get().id, "12");
    setOnline(true);
    // The backend answers properly but with no learner, which again is an empty learner and not a
    // failure. Compare the 500 reply below, which gives nullopt.
    backend.reply("getLeerdersSpecific", Json{{"success", true}, {"data", Json::array()}});
    EXPECT_TRUE(await(channels.fetchLeerdersSpecific("A100"))->id.isEmpty());
    EXPECT_EQ(backend.last("getLeerdersSpecific")->field("Toelatingsnommer"), "A100");
    // The scan also marks the "Allocate Books" page to be refreshed.
    EXPECT_TRUE(Di::find<MiscellaneousController>().pagesToRefresh.get().contains("Allocate Books"));
    // No answer is not "no such learner": nothing is chosen and the caller can tell.
    channels.selectedLearner.set(LearnersModal::fromJson(b));
    // The body claims success, but the status of 500 decides: the scan counts as unanswered.
    backend.reply("getLeerdersSpecific", Json{{"success", true}}, 500);
    EXPECT_EQ(await(channels.fetchLeerdersSpecific("A100")), std::nullopt);
    EXPECT_EQ(channels.selectedLearner.get().id, "12");

    // An empty page of teachers is not returned as an empty list. It comes back with one row whose
    // ID is empty, and the same row is held in channelTeachers, so code that reads either must
    // expect a teacher without an ID.
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array()}});
    const auto page = await(channels.fetchTeachersChannels(3, "x"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1);
    EXPECT_TRUE(page->first().id.isEmpty());
    EXPECT_EQ(channels.channelTeachers.get().size(), 1);
}

// Admission numbers and learner ids are both plain numbers: offline, a scanned code names the
// learner with that admission number, held or stored, before one with that id (as online).
TEST_F(ChannelDirectoryTest, OfflineAScannedCodeIsAnAdmissionNumberBeforeAnId) {
    // The number 20417 is both Sipho's ID and Lerato's admission number, so the result shows which
    // of the two was tried first.
    auto &channels = startAt("501");
    const Json sipho{{"ID", "20417"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Toelatingsnommer", "A1"}};
    const Json lerato{{"ID", "31"}, {"Name", "Lerato"}, {"Surname", "Nkosi"}, {"Toelatingsnommer", "20417"}};
    backend.reply("getLearnersChannel", Json{{"success", true}, {"data", Json::array({sipho, lerato})}});
    await(channels.getLearnersList(""));
    // The second case needs the stored list to find Lerato, so it has to be there before going
    // offline.
    ASSERT_TRUE(testutil::waitUntil([] { return DataCacheManager::getCachedData("learners_list_501_all").has_value(); }));
    const QList<LearnersModal> both = channels.channelLearners.get();
    // In the second row only Sipho is held. Matching the ID there would give 20417 at once; the
    // expected 31 means the stored list is searched for the admission number before an ID match is
    // accepted. Code 31 is no admission number, so there the ID does count, and 99 matches nothing
    // and expects an empty ID.
    const struct {
        const char *name;
        QList<LearnersModal> held;
        const char *code, *found;
    } cases[] = {
        {"both held", both, "20417", "31"},
        {"only the id's learner held; the stored list has the admission number", {both.first()}, "20417", "31"},
        {"an id matching no admission number", both, "31", "31"},
        {"none", both, "99", ""},
    };
    setOnline(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew in each round, so that a case does not depend on what the scan before it left
        // held.
        channels.channelLearners.set(c.held);
        EXPECT_EQ(await(channels.fetchLeerdersSpecific(QString::fromLatin1(c.code)))->id, c.found);
    }
    EXPECT_EQ(backend.count("getLeerdersSpecific"), 0);
    setOnline(true);
}

// A search for the text "all" would share the whole-school list's key: it is not stored, so
// offline the empty search and a scanned code still see the whole school.
TEST_F(ChannelDirectoryTest, ASearchForAllLeavesTheWholeSchoolListStored) {
    // Each directory gets two replies in order: first the whole school with two people, then the
    // one person matching "all". The sizes 2 and 1 therefore tell which of the two answers ended
    // up under the shared key.
    auto &channels = startAt("501");
    const Json learners = Json::array({Json{{"ID", "11"}, {"Name", "Allison"}, {"Surname", "Khumalo"}, {"Toelatingsnommer", "A100"}},
                                       Json{{"ID", "12"}, {"Name", "Lerato"}, {"Surname", "Nkosi"}, {"Toelatingsnommer", "A200"}}});
    backend.replySequence("getLearnersChannel", {StandInReply::json(Json{{"success", true}, {"data", learners}}),
                                                 StandInReply::json(Json{{"success", true}, {"data", Json::array({learners[0]})}})});
    backend.replySequence("getTeachersChannel",
                          {StandInReply::json(Json{{"success", true}, {"data", Json::array({teacher("1", "Sipho"), teacher("2", "Marshall")})}}),
                           StandInReply::json(Json{{"success", true}, {"data", Json::array({teacher("2", "Marshall")})}})});
    ASSERT_EQ(await(channels.getLearnersList("")).size(), 2);
    ASSERT_EQ(await(channels.getTeacherList(""))->size(), 2);
    // The whole-school lists must be stored before "all" is searched; if they were written
    // afterwards they would hide an overwrite.
    ASSERT_TRUE(testutil::waitUntil([] { return DataCacheManager::getCachedData("learners_list_501_all").has_value() &&
                                                DataCacheManager::getCachedData("teachers_list_501_all").has_value(); }));
    EXPECT_EQ(await(channels.getLearnersList("all")).size(), 1);
    EXPECT_EQ(await(channels.getTeacherList("all"))->size(), 1);
    // The check is that something is not written, which cannot be waited for, so a wrong write is
    // given a fixed time to land.
    settle(200);
    EXPECT_EQ(DataCacheManager::getCachedData("learners_list_501_all")->data.size(), 2u);
    EXPECT_EQ(DataCacheManager::getCachedData("teachers_list_501_all")->data.size(), 2u);

    setOnline(false);
    // Lerato was not in the last online answer, which held only Allison, so A200 can only be
    // resolved from the stored whole-school list.
    EXPECT_EQ(await(channels.fetchLeerdersSpecific("A200"))->id, "12");
    EXPECT_EQ(await(channels.getLearnersList("")).size(), 2);
    EXPECT_EQ(await(channels.getTeacherList(""))->size(), 2);
    setOnline(true);
}

TEST_F(ChannelDirectoryTest, AnEarlierSearchAnsweredLateDoesNotReplaceTheNewerOnesLearners) {
    // "Jo" is typed, then "Johnson"; the broader search is answered last and holds no Johnson.
    auto &channels = startAt("501");
    StandInReply broad = StandInReply::json(Json{{"success", true},
                                                 {"data", Json::array({Json{{"ID", "11"}, {"Name", "Joseph"}, {"Surname", "Mabena"}},
                                                                       Json{{"ID", "12"}, {"Name", "Joanna"}, {"Surname", "Zulu"}}})}});
    // The delay makes the first request the last to be answered: "Johnson" is asked and answered
    // while this reply is still on its way.
    broad.delayMs = 400;
    backend.replySequence("getLearnersChannel",
                          {broad, StandInReply::json(Json{{"success", true},
                                                          {"data", Json::array({Json{{"ID", "13"}, {"Name", "Lwazi"}, {"Surname", "Johnson"},
                                                                                     {"Toelatingsnommer", "A300"}}})}})});
    auto jo = channels.getLearnersList("Jo");
    // The replies are handed out in the order of the requests, so "Jo" must have reached the
    // backend before "Johnson" is asked, or the two would swap answers.
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getLearnersChannel") == 1; }));
    const QStringList suggestions = await(channels.getLearnersList("Johnson"));
    // The late answer still goes to whoever asked for it, with its own two learners. It is only
    // kept from replacing the shared held list.
    EXPECT_EQ(await(std::move(jo)).size(), 2);
    // The suggestion shown for "Johnson" is found among the held learners.
    ASSERT_EQ(suggestions.size(), 1);
    ASSERT_EQ(channels.channelLearners.get().size(), 1);
    // Compares the suggestion with the label of the one held learner, which is how a chosen text
    // is traced back to a person.
    EXPECT_EQ(ChannelController::learnerLabel(channels.channelLearners.get().first()), suggestions.first());
}

// Each case sends a look-up, holds its reply, changes the session underneath it and then lets the
// reply in. Afterwards nothing from that reply may be held, selected or stored.
TEST_F(ChannelDirectoryTest, ALookUpAnsweredAfterASignOutOrASwitchKeepsAndStoresNothing) {
    using channel_directory_roles_test_detail::ended;
    auto &channels = startAt("501");
    auto &users = Di::find<UserController>();
    const Json learner{{"ID", "11"}, {"Name", "Ayanda"}, {"Surname", "Khumalo"}, {"Toelatingsnommer", "A100"}};
    backend.reply("getLearnersChannel", Json{{"success", true}, {"data", Json::array({learner})}});
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array({teacher("1", "Sipho")})}});
    backend.reply("getAllUsers", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1002"}, {"Name", "Sipho"}}})}});
    backend.reply("getLeerdersSpecific", Json{{"success", true}, {"data", learner}});
    struct Case {
        const char *name;
        const char *action;
        // A function and not a ready task, because a look-up starts as soon as it is called; the
        // reply has to be put on hold first.
        std::function<QCoro::Task<>()> lookUp;
        bool bySwitch; // else by sign-out
    };
    const Case cases[] = {
        {"learner search", "getLearnersChannel", [&channels] { return ended(channels.getLearnersList("Jo")); }, false},
        {"learner picker", "getLearnersChannel", [&channels] { return ended(channels.fetchLearnersForAutocomplete("Jo")); }, false},
        {"teacher names", "getTeachersChannel", [&channels] { return ended(channels.getTeacherList("Jo")); }, false},
        {"teacher page", "getTeachersChannel", [&channels] { return ended(channels.fetchTeachersChannels(0, "Jo")); }, false},
        {"user page", "getAllUsers", [&channels] { return ended(channels.fetchUsersChannels(10, 0, "Jo")); }, false},
        {"scanned code", "getLeerdersSpecific", [&channels] { return ended(channels.fetchLeerdersSpecific("A100")); }, false},
        {"learner picker, school switched", "getLearnersChannel",
         [&channels] { return ended(channels.fetchLearnersForAutocomplete("Jo")); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases end in a sign-out, so the token and the signed-in flag are put back for
        // each one. Without them the look-up would not start from a signed-in session.
        KvStore::instance().setString("TOKEN", kToken);
        users.isLoggedIn.set(true);
        // The backend counts requests over the whole test and several cases share an action, so
        // each case compares with its own starting count.
        const int before = backend.count(c.action);
        backend.hold(c.action); // answered only once the school has changed or the user signed out
        auto late = c.lookUp();
        // The request must be on its way before the sign-out or switch; otherwise the look-up
        // would start in the new state and the late reply would not be tested.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) > before; }));
        if (c.bySwitch) {
            QCoro::Task<> switching = channels.addSelectedChannel(ChannelsModel::fromJson(school("502", "1")));
            backend.release(c.action); // the school is switched before the switch's first read
            await(std::move(switching));
        } else {
            users.clearLoginData();
        }
        // This is the release that matters after a sign-out; in the switch case the reply was
        // already let go above.
        backend.release(c.action);
        await(std::move(late));
        // Leaves time for a late write to the store, so that the checks on what must be absent do
        // not pass merely by being early.
        settle(50);
        EXPECT_TRUE(channels.channelLearners.get().isEmpty());
        EXPECT_TRUE(channels.channelTeachers.get().isEmpty());
        EXPECT_TRUE(channels.channelUsers.get().isEmpty());
        EXPECT_TRUE(channels.selectedLearner.get().id.isEmpty());
        // The searched text is the last part of a stored look-up's key, so a kept answer would
        // appear as, for instance, "learners_list_501_Jo".
        for (const QString &key : KvStore::instance().keys())
            EXPECT_FALSE(key.endsWith(QLatin1String("_Jo"))) << key.toStdString();
    }
}

// A search asked as another school is being entered (its profile still out), and answered after
// that school's directory has taken the last one's place, was cut and said nobody was found; one
// asked at the school left said the same. The first is made again and finds the school's people,
// the other (and a cut page of a list, which reads again from its start) could not search.
TEST_F(ChannelDirectoryTest, ALookUpCutByASchoolSwitchSearchesAgainOrSaysItCouldNot) {
    using channel_directory_roles_test_detail::toldBy;
    auto &channels = startAt("501");
    // Answers according to the school in the request: Ayanda for 501, Lindiwe for any other. The
    // name in the result thus shows which school's reply was used, even though the searched text
    // is the same.
    const auto person = [](const StandInRequest &r) {
        const bool first = r.field("SID") == "501";
        return StandInReply::json(Json{{"success", true},
                                       {"data", Json::array({Json{{"ID", first ? "11" : "12"}, {"Title", "Mr"},
                                                                  {"Name", first ? "Ayanda" : "Lindiwe"}, {"Surname", "Zulu"},
                                                                  {"FullName", first ? "Ayanda Zulu" : "Lindiwe Zulu"}}})}});
    };
    backend.replyWith("getLearnersChannel", person);
    backend.replyWith("getTeachersChannel", person);
    struct Case {
        const char *name;
        const char *action;
        std::function<QCoro::Task<QString>()> lookUp;
        const char *enteredSays; // asked at the school being entered
        const char *leftSays;    // asked at the school left
    };
    const Case cases[] = {
        {"learner picker", "getLearnersChannel", [&channels] { return toldBy(channels.fetchLearnersForAutocomplete("Zu")); },
         "Lindiwe Zulu", channel_directory_roles_test_detail::kNotSearched},
        {"learner search", "getLearnersChannel", [&channels] { return toldBy(channels.searchLearnersList("Zu")); }, "Lindiwe Zulu",
         channel_directory_roles_test_detail::kNotSearched},
        {"teacher names", "getTeachersChannel", [&channels] { return toldBy(channels.getTeacherList("Zu")); }, "Mr Lindiwe Zulu",
         channel_directory_roles_test_detail::kNotSearched},
        {"teacher page", "getTeachersChannel", [&channels] { return toldBy(channels.fetchTeachersChannels(0, "Zu")); },
         channel_directory_roles_test_detail::kNotSearched, channel_directory_roles_test_detail::kNotSearched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are tried for every look-up: asked after the switch to 502 has begun, and
        // asked at 501 just before it begins.
        for (const bool entered : {true, false}) {
            SCOPED_TRACE(entered ? "asked at the school being entered" : "asked at the school left");
            // A full switch back to 501, made before the delays are set, gives each round the same
            // starting point.
            await(channels.addSelectedChannel(ChannelsModel::fromJson(school("501", "1"))));
            const int before = backend.count(c.action);
            // When the look-up is asked during the switch, the profile takes 300 ms and the
            // look-up 600 ms, so the switch completes first and the reply arrives after the
            // directory has been changed.
            backend.delay("getChannelInfo", entered ? 300 : 0);
            backend.delay(c.action, 600);
            // The switch has to start before the look-up in one order and after it in the other,
            // so the task is created empty and filled at the right point.
            std::optional<QCoro::Task<>> switching;
            if (entered)
                switching.emplace(channels.addSelectedChannel(ChannelsModel::fromJson(school("502", "1"))));
            auto found = c.lookUp();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == before + 1; }));
            // Confirms the setup: during the switch the request already carries the new school,
            // 502, although its profile is still on its way.
            EXPECT_EQ(backend.last(c.action)->field("SID"), entered ? "502" : "501");
            if (!entered)
                switching.emplace(channels.addSelectedChannel(ChannelsModel::fromJson(school("502", "1"))));
            // The switch is finished first, while the look-up's reply is still delayed; that is
            // what cuts the look-up.
            await(std::move(*switching));
            // Removed before the look-up is awaited, so that a repeated request does not have to
            // wait the 600 ms as well.
            backend.delay(c.action, 0);
            EXPECT_EQ(await(std::move(found)), QString::fromLatin1(entered ? c.enteredSays : c.leftSays));
            // A repeat is expected only when asked at the school being entered, and not for the
            // teacher page, whose expected text there is the marker for a failed search.
            const bool askedAgain = entered && QString::fromLatin1(c.enteredSays) != QLatin1String(channel_directory_roles_test_detail::kNotSearched);
            // Two requests when the look-up is made again, one when it gives up; a further retry
            // would fail here.
            EXPECT_EQ(backend.count(c.action), before + (askedAgain ? 2 : 1));
            if (askedAgain) {
                EXPECT_EQ(backend.last(c.action)->field("SID"), "502");
            }
            // The next round begins with a switch of its own, which must not be slowed by this
            // delay.
            backend.delay("getChannelInfo", 0);
        }
    }
}

// Each text looked up is a key of its own: the school's look-ups past their hour go when the next
// one is stored, and a sign-out takes all of them.
TEST_F(ChannelDirectoryTest, DirectoryLookUpsArePrunedWhenStaleAndGoAtSignOut) {
    // Fixes the time at 09:00 on 2 March 2026, so that the ages of the stored look-ups are exact
    // and the test need not wait an hour.
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    auto &channels = startAt("501");
    backend.reply("getLearnersChannel", Json{{"success", true}, {"data", Json::array({Json{{"ID", "11"}, {"Name", "Ayanda"}}})}});
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array({teacher("1", "Sipho")})}});
    KvStore &store = KvStore::instance();
    // Sorted, so that the comparisons do not depend on the order in which the store lists its
    // keys.
    auto stored = [&store](const char *prefix) {
        QStringList out;
        for (const QString &k : store.keys())
            if (k.startsWith(QLatin1String(prefix)))
                out << k;
        out.sort();
        return out;
    };
    auto search = [this, &channels](const char *text) {
        await(channels.getLearnersList(text));
        await(channels.getTeacherList(text));
    };
    // Another school's look-up is not this school's to prune.
    store.setString("learners_list_502_a", dumpJsonText(Json{{"data", Json::array()},
                                                             {"cached_at", "2026-03-01T08:00:00.000"},
                                                             {"ttl_minutes", 60}, {"school_id", "502"}, {"user_id", nullptr}}));
    for (const char *text : {"a", "ab"})
        search(text);
    // It is now 09:30: "a" and "ab" are 30 minutes old, within their hour, so storing "abc"
    // removes nothing.
    Clock::advance(30 * 60 * 1000);
    search("abc");
    EXPECT_EQ(stored("learners_list_501_"), QStringList({"learners_list_501_a", "learners_list_501_ab", "learners_list_501_abc"}));
    // It is now 10:01, which makes "a" and "ab" 61 minutes old and "abc" 31. They go when "b" is
    // stored, since pruning takes place on a write.
    Clock::advance(31 * 60 * 1000); // "a" and "ab" are past their hour, "abc" is not
    search("b");
    EXPECT_EQ(stored("learners_list_501_"), QStringList({"learners_list_501_abc", "learners_list_501_b"}));
    EXPECT_EQ(stored("teachers_list_501_"), QStringList({"teachers_list_501_abc", "teachers_list_501_b"}));
    EXPECT_EQ(stored("learners_list_502_"), QStringList{"learners_list_502_a"});

    await(Di::find<UserController>().logOutUser());
    // The prefix here leaves out the school, so this also covers the entry of school 502 that
    // pruning had left in place.
    EXPECT_EQ(stored("learners_list_"), QStringList{});
    EXPECT_EQ(stored("teachers_list_"), QStringList{});
}

// Tells the once-only load from the plain one: fetchAllRolesOnce skips the request after a
// completed load, while fetchAllRoles asks every time. Only a load that succeeds counts as
// completed.
TEST_F(ChannelDirectoryTest, RoleCatalogueLoadsOnceUntilALoadCompletes) {
    auto &channels = startAt("501");
    backend.reply("getPermCategories", Json{{"success", true}, {"data", Json::array({Json{{"ID", "7"}, {"RolDesc", "Parent"}, {"RoleID", "3"}}})}});
    await(channels.fetchAllRolesOnce());
    await(channels.fetchAllRolesOnce());
    EXPECT_EQ(backend.count("getPermCategories"), 1);
    ASSERT_EQ(channels.gAllRoles.get().size(), 1);
    EXPECT_EQ(channels.gAllRoles.get().first().RoleID, "3");
    // The reply has no UID, and the missing field is read as a null string.
    EXPECT_TRUE(channels.gAllRoles.get().first().UID.isNull());
    EXPECT_TRUE(consoleHas("📋 Fetched 1 roles from API"));
    // A reload that is refused or gets no answer keeps the roles read before.
    backend.reply("getPermCategories", Json{{"success", false}, {"desc", "No access"}});
    await(channels.fetchAllRoles());
    ASSERT_EQ(channels.roleCatalogue.get().size(), 1);
    EXPECT_EQ(channels.roleCatalogue.get().first().RoleID, "3");
    // An empty list in a body that claims success, but sent with status 500: taking the body at
    // its word would wipe the roles.
    backend.reply("getPermCategories", Json{{"success", true}, {"data", Json::array()}}, 500);
    await(channels.fetchAllRoles());
    EXPECT_EQ(channels.roleCatalogue.get().size(), 1);
    ASSERT_EQ(channels.gAllRoles.get().size(), 1);
    EXPECT_EQ(channels.gAllRoles.get().first().RolDesc, "Parent");

    // A load that fails does not count as done: the next once-only load asks again.
    Di::resetForTests();
    auto &again = startAt("501");
    // The 500 reply is still the scripted one, so this first load of the new controller fails.
    await(again.fetchAllRolesOnce());
    EXPECT_FALSE(again.rolesLoaded.get());
    backend.reply("getPermCategories", Json{{"success", true}, {"data", Json::array({Json{{"ID", "7"}, {"RolDesc", "Parent"}, {"RoleID", "3"}}})}});
    await(again.fetchAllRolesOnce());
    EXPECT_TRUE(again.rolesLoaded.get());
    EXPECT_EQ(again.gAllRoles.get().size(), 1);

    // A catalogue answered after a school switch is the last school's: it is not kept.
    backend.hold("getPermCategories"); // answered only once the school has changed
    auto late = again.fetchAllRoles();
    // The count runs on across both controllers: one once-only load, two failed reloads, the new
    // controller's failed and successful loads, and this held one make six.
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getPermCategories") == 6; }));
    QCoro::Task<> switching = again.addSelectedChannel(ChannelsModel::fromJson(school("502", "1")));
    backend.release("getPermCategories"); // the school is switched before the switch's first read
    await(std::move(switching));
    await(std::move(late));
    EXPECT_TRUE(again.gAllRoles.get().isEmpty());
    // With the flag cleared, the next once-only load at school 502 asks for that school's own
    // roles.
    EXPECT_FALSE(again.rolesLoaded.get());
}

// Each case grants the same menus to a role, to a user or to nobody, and checks which request goes
// out, what is shown, where the user is taken and whether the chosen role is cleared.
TEST_F(ChannelDirectoryTest, SpecialPermissionIsConfirmedOnlyAfterTheBackendGrantedIt) {
    struct Case {
        const char *name;
        const char *role, *uid;
        Json reply;
        const char *action;     // the request sent, or none
        QStringList toasts;
        QStringList routes;
        bool cleared;
    };
    // The first case gives both a role and a user and expects the role's request alone. In the
    // second the refusal has to leave the chosen role in place, so the administrator can try again
    // without choosing anew.
    const Case cases[] = {
        {"role wins over user", "2", "1002", Json{{"success", true}}, "addGroupPerm", {"Success: Successfully added!"},
         {"replace /home", "push /chooseAssignGroup"}, true},
        {"user grant refused", "", "1002", Json{{"success", false}, {"desc", "Denied"}}, "addSpecialPerm",
         {"Denied", "Error: The permissions were not saved. Please try again."}, {}, false},
        {"nothing chosen: nothing sent or shown", "", "", Json{{"success", true}}, nullptr, {}, {}, false},
    };
    auto &channels = startAt("501");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        toaster.shown.clear();
        routes.clear();
        RolesModel role;
        role.RoleID = "2";
        channels.selectedRole.set(role);
        // Both actions get the same reply, so a grant sent to the wrong one would also be answered
        // and is caught by the request checks and not by a missing reply.
        backend.reply("addGroupPerm", c.reply);
        backend.reply("addSpecialPerm", c.reply);
        await(channels.addSpecialPermToUser("4,7,", c.role, c.uid));
        // Counts the two actions together: one request in all, so a grant to both the role and the
        // user would fail.
        EXPECT_EQ(backend.count("addGroupPerm") + backend.count("addSpecialPerm"), c.action ? 1 : 0);
        if (c.action) {
            const auto req = backend.last(c.action);
            ASSERT_TRUE(req);
            // The list of menu IDs is passed on as it was given, trailing comma included.
            EXPECT_EQ(req->field("Granted"), "4,7,");
            EXPECT_EQ(req->field("SID"), "501");
            EXPECT_EQ(req->field("forAdminPortal"), "0");
        }
        // Looks for each expected text anywhere in the joined toasts, so extra toasts do not fail
        // this check; only an empty list demands that nothing was shown.
        for (const QString &t : c.toasts)
            EXPECT_TRUE(toastTexts().join("|").contains(t)) << toastTexts().join(" | ").toStdString();
        if (c.toasts.isEmpty()) {
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join(" | ").toStdString();
        }
        EXPECT_EQ(routes, c.routes);
        // A successful grant resets the role to one whose RoleID is null, which differs from an
        // empty text.
        EXPECT_EQ(channels.selectedRole.get().RoleID.isNull(), c.cleared);
    }
}

// A grant answered after a sign-out or a move to another school is not announced there, nor does it
// open the grant pages or drop the choice made since at the other school.
TEST_F(ChannelDirectoryTest, AGrantAnsweredAfterASignOutOrASwitchIsNotToldThere) {
    auto &channels = startAt("501");
    auto &users = Di::find<UserController>();
    // The gateway's school, as the first controller of a run wires it (the hooks are reset per test).
    HttpService::instance().hooks().schoolId = [&channels] { return channels.selectedChannel.get().ChannelID; };
    const struct Case {
        const char *name;
        bool signOut;
    } cases[] = {{"signed out meanwhile", true}, {"another school chosen meanwhile", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KvStore::instance().setString("TOKEN", kToken);
        // The second case ends at school 502, so each round is set back to 501 before the grant is
        // asked.
        channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
        toaster.shown.clear();
        routes.clear();
        backend.reply("addSpecialPerm", Json{{"success", true}});
        backend.delay("addSpecialPerm", 300);
        const int asked = backend.count("addSpecialPerm");
        auto granting = channels.addSpecialPermToUser("4,7,", "", "1002");
        // The grant has to be out before the session changes; its 300 ms delay leaves the time to
        // change it.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addSpecialPerm") > asked; }));
        RolesModel chosen;
        chosen.RoleID = "5";
        if (c.signOut) {
            users.clearLoginData();
        } else {
            channels.selectedChannel.set(ChannelsModel::fromJson(school("502", "1")));
            channels.selectedRole.set(chosen);
        }
        // The caller still learns the true result, because the backend did save the grant. Only
        // the toasts, the page changes and the clearing of the chosen role are held back.
        EXPECT_TRUE(await(std::move(granting))); // granted all the same
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join(" | ").toStdString();
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
        if (!c.signOut) {
            // After a successful grant at the same school the chosen role is cleared; here role 5
            // was chosen later, at school 502, and must survive.
            EXPECT_EQ(channels.selectedRole.get().RoleID, "5");
        }
    }
    backend.delay("addSpecialPerm", 0);
}

TEST_F(ChannelDirectoryTest, OfflinePermissionGrantsFailAndAreNeverKeptForLater) {
    // A grant reported as not saved must not be replayed later over the one the administrator
    // saved instead.
    auto &channels = startAt("501");
    // Kept in scope for both grants, so that anything handed to the offline queue would be listed
    // in its endpoints at the end.
    RecordingOfflineQueue queue;
    setOnline(false);
    const struct Case {
        const char *name;
        const char *role, *uid, *action;
    } cases[] = {{"a role's grant", "2", "", "addGroupPerm"}, {"a user's grant", "", "1002", "addSpecialPerm"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        routes.clear();
        // Refused rather than dropped: a grant whose connection closed after it went out may have
        // been saved, which says so instead.
        backend.reply(c.action, Json{{"success", false}, {"desc", "Not reachable"}});
        // Being offline does not turn the grant into a success to be finished later: the caller
        // gets false at once, along with the error toast.
        EXPECT_FALSE(await(channels.addSpecialPermToUser("4,7,", c.role, c.uid)));
        EXPECT_TRUE(toastTexts().contains("Error: The permissions were not saved. Please try again."))
            << toastTexts().join(" | ").toStdString();
        EXPECT_TRUE(routes.isEmpty());
    }
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    setOnline(true);
}

TEST_F(ChannelDirectoryTest, LinkingSendsItsFieldsAndAVerifiedLinkReloadsTheSchools) {
    // Covers three steps that build on each other: linking a parent to learners, asking for an
    // account code, and verifying it, after which the list of schools is read again.
    auto &channels = startAt("501");
    backend.reply("linkParentWithLearnersMultiple", Json{{"success", true}, {"message", "Linked 3"}});
    const Json answer = await(channels.linkParentWithLearners({"id1", "id2", "id3"}, "082", "p@x", "", "Zodwa", "", ""));
    EXPECT_EQ(answer.value("message", ""), "Linked 3");
    const auto link = backend.last("linkParentWithLearnersMultiple");
    // The learners' ID numbers travel in one field, joined by commas.
    EXPECT_EQ(link->field("LearnerIDNums"), "id1,id2,id3");
    EXPECT_EQ(link->field("UID"), "1001");
    EXPECT_EQ(link->field("SID"), "501");
    // Arguments left empty are not sent at all, instead of being sent blank: the name "Zodwa" is
    // there, while the empty relationship and surname have no field.
    EXPECT_TRUE(link->hasField("ParentName"));
    EXPECT_FALSE(link->hasField("Relationship"));
    EXPECT_FALSE(link->hasField("ParentSurname"));
    {
        // Offline the link is asked for at once and fails there: never kept for later behind the
        // queue's stand-in answer, which read as linked.
        RecordingOfflineQueue queue;
        setOnline(false);
        backend.dropConnection("linkParentWithLearnersMultiple");
        const Json offline = await(channels.linkParentWithLearners({"id1"}, "082", "p@x", "", "Zodwa", "", ""));
        // The default is true, so an answer without a success field fails this check too; the
        // failure has to be stated explicitly.
        EXPECT_EQ(offline.value("success", true), false);
        EXPECT_EQ(offline.value("message", ""), "Could not reach the server. Please check your connection and try again.");
        EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
        setOnline(true);
    }

    using CodeSend = ChannelServices::CodeSend;
    // With "teacher" in place of a numeric role no code is sent and no request is made. The same
    // call with "2" goes through further down.
    EXPECT_EQ(await(channels.linkAccSend("a@b.c", "teacher")), CodeSend::NotSent);
    EXPECT_EQ(backend.count("linkAccSend"), 0);
    {
        // Offline no code can be sent: the request fails, and is not queued to send one later.
        RecordingOfflineQueue queue;
        setOnline(false);
        EXPECT_EQ(await(channels.linkAccSend("a@b.c", "2")), CodeSend::NotSent);
        EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
        setOnline(true);
        backend.reply("linkAccSend", Json{{"success", true}});
        // Back online the same arguments succeed, which shows that the earlier NotSent came from
        // being offline and not from the input.
        EXPECT_EQ(await(channels.linkAccSend("a@b.c", "2")), CodeSend::Sent);
    }

    backend.reply("linkAccVerify", Json{{"success", false}, {"desc", "Wrong code"}});
    EXPECT_FALSE(await(channels.linkAccVerify("a@b.c", "123456", "2")));
    // A wrong code must not reload the schools, since nothing has been linked.
    EXPECT_EQ(backend.count("getUserChannelV2"), 0);
    backend.reply("linkAccVerify", Json{{"success", true}});
    EXPECT_TRUE(await(channels.linkAccVerify("a@b.c", "123456", "2")));
    // One reload after the verified link and none from the refused attempt before it.
    EXPECT_EQ(backend.count("getUserChannelV2"), 1);
    const auto verify = backend.last("linkAccVerify");
    EXPECT_EQ(verify->field("RID"), "2");
    EXPECT_EQ(verify->field("Code"), "123456");
    EXPECT_EQ(verify->field("UID"), "1001");
}

TEST_F(ChannelDirectoryTest, MenuCatalogueAsksForTheChosenRoleOrTheChosenUser) {
    auto &channels = startAt("501");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"Naam", "Home"}}})}});
    RolesModel role;
    role.RoleID = "3";
    channels.selectedRole.set(role);
    // Set to true beforehand, so that finding it false afterwards shows that loading a catalogue
    // resets it.
    channels.menuSelectionApplied.set(true);
    await(channels.fetchAllMenu(true));
    auto req = backend.last("getAllMenus");
    // The chosen role and the chosen user exclude each other in the request; the one not used is
    // sent as "0".
    EXPECT_EQ(req->field("UserPerms"), "3");
    EXPECT_EQ(req->field("UID"), "0");
    EXPECT_EQ(req->field("adminPortal"), "1");
    // The argument true asks for the admin portal's menus and fills allAdminPortalMenus. The call
    // without it, further down, fills allMenus instead.
    EXPECT_EQ(channels.allAdminPortalMenus.get().size(), 1);
    EXPECT_FALSE(channels.menuSelectionApplied.get());

    // An empty role has to be set first, so that the request falls to the chosen user.
    channels.selectedRole.set(RolesModel{});
    UserModel u;
    u.id = "1002";
    channels.selectedUser.set(u);
    await(channels.fetchAllMenu());
    req = backend.last("getAllMenus");
    EXPECT_EQ(req->field("UserPerms"), "0");
    EXPECT_EQ(req->field("UID"), "1002");
    EXPECT_EQ(req->field("adminPortal"), "0");
    EXPECT_EQ(channels.allMenus.get().size(), 1);
}

TEST_F(ChannelDirectoryTest, AMenuCatalogueAnsweredAfterASchoolSwitchIsNotTheNewSchools) {
    auto &channels = startAt("501");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"Naam", "Home"}}})}});
    backend.delay("getAllMenus", 200);
    RolesModel role;
    role.RoleID = "3";
    channels.selectedRole.set(role);
    QCoro::Task<> asked = channels.fetchAllMenu(true);
    // Waits until the request for school 501 is out, so the change of school falls within the 200
    // ms before its answer.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllMenus") == 1; }));
    // A copy that differs only in its ChannelID, so the changed ID alone is enough for the late
    // answer to be dropped.
    ChannelsModel other = channels.selectedChannel.get();
    other.ChannelID = QStringLiteral("502");
    channels.selectedChannel.set(other);
    await(std::move(asked));
    EXPECT_TRUE(channels.allAdminPortalMenus.get().isEmpty());
    // Nothing was loaded for school 502, so the state must not say so; an empty list marked as
    // loaded would pass for a school without menus.
    EXPECT_NE(channels.adminPortalMenusLoad.get(), ChannelController::MenuLoad::Loaded);
}

// Each reply is tried twice, first on the service, which gives nullopt for a failure, and then on
// the controller, which turns that into its load state.
TEST_F(ChannelDirectoryTest, ARefusedMenuCatalogueIsAFailedLoadNotAnEmptyOne) {
    auto &c = startAt("501");
    struct Case {
        const char *name;
        Json reply;
        std::optional<qsizetype> entries; // none: a failed load
    };
    const Json menu = Json::array({Json{{"ID", "1"}, {"Naam", "Home"}}, Json{{"ID", "2"}, {"Naam", "Help"}}});
    // A bare list without the success wrapper is accepted as well. A missing ID is looked for
    // below the top level too: in the last case Home is complete, but its child News is not, and
    // the whole catalogue is refused.
    const QList<Case> cases{{"confirmed", Json{{"success", true}, {"data", menu}}, 2},
                            {"confirmed empty", Json{{"success", true}, {"data", Json::array()}}, 0},
                            {"bare list", menu, 2},
                            {"refused", Json{{"success", false}, {"desc", "No access"}}, std::nullopt},
                            // An entry that cannot be read: the grants saved from an empty
                            // catalogue would take every menu from the assignee.
                            {"unreadable entry",
                             Json{{"success", true}, {"data", Json::array({menu[0], Json{{"ID", "3"}, {"displayMenu", "none"}}})}},
                             std::nullopt},
                            // Nor is a catalogue of another shape: entries without their ID would
                            // be granted as nothing.
                            {"a map", Json{{"data", Json{{"message", "Query failed"}}}}, std::nullopt},
                            {"numbers", Json{{"success", true}, {"data", Json::array({1, 2})}}, std::nullopt},
                            {"entry without its ID", Json{{"success", true}, {"data", Json::array({menu[0], Json{{"Naam", "Help"}}})}},
                             std::nullopt},
                            {"child without its ID",
                             Json{{"success", true},
                                  {"data", Json::array({Json{{"ID", "1"}, {"Naam", "Home"}, {"displayMenu", Json::array({Json{{"Naam", "News"}}})}}})}},
                             std::nullopt}};
    for (const Case &k : cases) {
        backend.reply("getAllMenus", k.reply);
        Json params{{"adminPortal", "1"}, {"UserPerms", "2"}, {"UID", "0"}};
        const auto got = await(ChannelServices::fetchAllMenus(std::move(params)));
        // Stops the test on a mismatch, so that the size below is compared only when both sides
        // have a value.
        ASSERT_EQ(got.has_value(), k.entries.has_value()) << k.name;
        if (got) {
            EXPECT_EQ(got->size(), *k.entries) << k.name;
        }
        await(c.fetchAllMenu(true));
        // The condition asks whether a count is expected, not whether it is above zero: "confirmed
        // empty" expects 0 entries and still has to end as Loaded.
        EXPECT_EQ(c.adminPortalMenusLoad.get(), k.entries ? ChannelController::MenuLoad::Loaded : ChannelController::MenuLoad::Failed)
            << k.name;
    }
}
