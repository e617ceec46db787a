// The home panels' data: the item table and the items per role with the panel rules, going-home
// codes, the pickup countdown on the test clock, the parent's child options and their refusals,
// the medical-aid editor, the absence report, bus trips and issued books.
#include "parent_panel_fixture.h"
#include "recording_offline_queue.h"

#include <QBuffer>
#include <QImage>

#include "controllers/home/absence_report.h"
#include "controllers/home/home_panel_items.h"
#include "controllers/home/medical_aid_editor.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/home/parent_child_options.h"
#include "controllers/home/pickup_countdown.h"
#include "controllers/home/recent_actions_controller.h"
#include "core/clock.h"
#include "models/home/going_home_codes.h"
#include "models/home/panel_item_type.h"
#include "services/busmanagement/bus_tracking_service.h"
#include "services/home/parent_child_service.h"
#include "services/resources/books_service.h"
#include "services/signout/alternate_pickup_service.h"
#include "views/home/panel_config_page.h"

namespace home_panels_rules_test_detail {
// Encodes a small red image as real PNG bytes in memory, so the tests that need an acceptable
// picture get one without a file on disk. The buffer writes straight into bytes through the
// pointer.
QByteArray png() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
// Keeps the first half of each pair, the item name, in list order and drops the label. Comparing
// the result with a string list therefore checks both which items are there and where they stand.
QStringList names(const QList<PanelItemType::PanelItem> &items) {
    QStringList out;
    for (const auto &i : items)
        out.append(i.first);
    return out;
}
} // namespace home_panels_rules_test_detail

TEST(PanelItemTable, ValuesDisplayNamesAndPanelLists) {
    using namespace PanelItemType;
    // The loop below casts 0 to 22 to ItemType, so it needs the enum values to run from zero
    // without gaps. A new item changes this count, the loop bound and the display order further
    // down.
    EXPECT_EQ(names().size(), 23);
    // Every value has a name and a display name, and the name reads back as the value.
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(fromName(name(ItemType(i))), ItemType(i));
        EXPECT_FALSE(displayName(ItemType(i)).isEmpty());
    }
    // A text that names no item gives nullopt rather than some default item. Recent actions rely
    // on this, because their stored name may match nothing.
    EXPECT_EQ(fromName(QStringLiteral("Homework")), std::nullopt);
    // The display order other panels take entries from by position.
    QStringList order;
    for (const auto &[type, label] : itemTypeDisplayNames())
        order.append(label);
    // These are labels, not names, and the two can differ widely: KoshuisEtes is shown as "Meal
    // Booking" and PayFees as "School Fees". Inserting or moving an entry shifts what a panel gets
    // by position.
    EXPECT_EQ(order, QStringList({"Messages", "Books Out", "Daily Activities", "TimeTable", "Learner Notes", "Merits",
                                  "Sport TimeTable", "Marks", "Activity Scan", "Meal Booking", "Rapport", "Going Home",
                                  "Absent", "Calendar", "Learner Attendance", "Classes", "My Forms", "Elections",
                                  "Bus Trips", "Track Bus", "Signed Out Today", "School Fees", "Bookings"}));
    // Here the names are compared, in tile order. Marks stands at index 6 and PayFees at index 10,
    // numbers the position checks of the role test depend on.
    EXPECT_EQ(home_panels_rules_test_detail::names(parentsPanelItems()),
              QStringList({"ChatMessages", "BooksOut", "DailyActivities", "TimeTable", "LearnerNotes", "Merits", "Marks",
                           "Raport", "Attendance", "MyForms", "PayFees", "BusTrips", "TrackBus", "Bookings"}));
    const auto learners = learnersPanelItems();
    // Stops the test when the size is wrong, because the next lines read index 3 and index 17, the
    // last entry.
    ASSERT_EQ(learners.size(), 18);
    // The panel list carries a label of its own: the shared display names say "Rapport", while the
    // learners see "Report".
    EXPECT_EQ(learners[3], PanelItem("Raport", "Report"));
    EXPECT_EQ(learners[17], PanelItem("Bookings", "Bookings"));
}

TEST(PanelItemTable, TileColours) {
    using namespace PanelItemType;
    // One row is one call of tileLook: panel, item and selected state go in, and the icon with two
    // colours comes out. The same item may look different per panel, as TimeTable does, with
    // "schedule" for parents and "calendar_today" for learners. A selected tile keeps an icon of
    // its own but takes the same two blue values on both panels.
    struct Case {
        Panel panel;
        ItemType type;
        bool selected;
        TileLook look;
    } cases[] = {
        {Panel::Parents, ItemType::ChatMessages, false, {"chat_bubble", 0xFFE1F5FE, 0xFF0288D1}},
        {Panel::Parents, ItemType::TimeTable, false, {"schedule", 0xFFE8F5E9, 0xFF43A047}},
        {Panel::Parents, ItemType::Raport, false, {"assignment", 0xFFE8EAF6, 0xFF3949AB}},
        {Panel::Parents, ItemType::PayFees, false, {"circle", 0xFFFAFAFA, 0xFF757575}},
        {Panel::Parents, ItemType::GoingHome, false, {"error", 0xFFFAFAFA, 0xFF757575}}, // no look of its own: grey
        {Panel::Learners, ItemType::TimeTable, false, {"calendar_today", 0xffe8f5e9, 0xff43a047}},
        {Panel::Learners, ItemType::Merits, false, {"star", 0xfffff8e1, 0xffffa000}},
        {Panel::Learners, ItemType::Classes, false, {"error", 0xfffafafa, 0xff757575}},
        {Panel::Learners, ItemType::KoshuisEtes, true, {"restaurant", 0xFFBBDEFB, 0xFF3279B6}},
        {Panel::Parents, ItemType::Bookings, true, {"storefront", 0xFFBBDEFB, 0xFF3279B6}},
    };
    // The item name is added to the failure text, since the line number is the same for all rows.
    for (const Case &c : cases)
        EXPECT_EQ(tileLook(c.panel, c.type, c.selected), c.look) << name(c.type).toStdString();
}

TEST_F(ParentPanelFixture, ItemListsPerRoleWithPanelRules) {
    using home_panels_rules_test_detail::names;
    // Roles 1 and 2, alone or together, give nullopt, which means no parents panel at all and is
    // not the same as a panel with an empty list. In the loop below, one other role in the
    // comma-separated text is enough, wherever it stands: "2,3" and "3,2" both give 14 items.
    EXPECT_EQ(HomePanelItems::parentsItems("1"), std::nullopt);
    EXPECT_EQ(HomePanelItems::parentsItems("1,2"), std::nullopt);
    // A parent with another role at the school (the home screen gives them this panel) gets the items.
    for (const char *role : {"3", "4", "5", "2,3", "3,2", "1,3"}) {
        const auto items = HomePanelItems::parentsItems(role);
        ASSERT_TRUE(items.has_value()) << role;
        EXPECT_EQ(items->size(), 14) << role;
    }
    EXPECT_EQ(HomePanelItems::learnersItems().size(), 18); // no rules controller: everything

    // From here on the item lists find a rules controller and filter by it, so the unfiltered
    // counts above have to be taken before this line.
    auto &config = Di::putPermanent<PanelConfigController>();
    // The rules mix text and numbers for role_id and is_visible, and both must be read. Role 3
    // hides PayFees, which leaves 14 - 1 = 13 parent items; the visible BooksOut rule removes
    // nothing. Role 4 hides ChatMessages and Elections, which leaves 18 - 2 = 16 learner items.
    config.configList.set({Json{{"role_id", "3"}, {"item_type", "PayFees"}, {"is_visible", "0"}},
                           Json{{"role_id", 3}, {"item_type", "BooksOut"}, {"is_visible", "1"}},
                           Json{{"role_id", "4"}, {"item_type", "ChatMessages"}, {"is_visible", "0"}},
                           Json{{"role_id", "4"}, {"item_type", "Elections"}, {"is_visible", 0}}});
    // Shown in each form the backend sends it; hidden in each of its own.
    const std::pair<Json, bool> forms[] = {{Json("1"), true}, {Json(1), true},   {Json(true), true}, {Json("true"), true},
                                           {Json("0"), false}, {Json(0), false}, {Json(false), false}, {Json(""), false}};
    // Two separate readers take the same rule here, the controller and the configuration page.
    // They must agree on each form, or the page would show a switch in another state than the
    // panel acts on.
    for (const auto &[flag, shown] : forms) {
        // A controller of its own, not the registered one, so the rules set above still hold for
        // the lists read after the loop.
        PanelConfigController one;
        one.configList.set({Json{{"role_id", "3"}, {"item_type", "Marks"}, {"is_visible", flag}}});
        EXPECT_EQ(one.isItemVisible(3, "Marks"), shown) << flag.dump();
        const QList<Json> rules{Json{{"role_id", "3"}, {"item_type", "Marks"}, {"is_visible", flag}}};
        EXPECT_EQ(PanelConfigPage::readVisibility(rules).value(3).value("Marks"), shown) << flag.dump();
    }
    // Role 4 is asked for, yet it is role 3's rule that hides PayFees, and role 4's own rule on
    // ChatMessages has no effect on this panel.
    const QStringList parents = names(*HomePanelItems::parentsItems("4")); // the parent rules apply whatever the role
    EXPECT_EQ(parents.size(), 13);
    EXPECT_FALSE(parents.contains("PayFees"));
    EXPECT_TRUE(parents.contains("BooksOut") && parents.contains("ChatMessages"));
    const QStringList learners = names(HomePanelItems::learnersItems());
    EXPECT_EQ(learners.size(), 16);
    EXPECT_EQ(learners.first(), "ActivityScan");
    EXPECT_FALSE(learners.contains("Elections"));

    // A recent action finds its item by name; a hidden or unknown item opens nothing.
    const auto items = *HomePanelItems::parentsItems("3");
    // The position is an index into the filtered list passed in, not into the full table. Marks
    // stays at 6 because the hidden PayFees came after it; TrackBus, behind PayFees, would move
    // from 12 to 11. Use the result with the same list it was looked up in.
    EXPECT_EQ(HomePanelItems::positionOf(HomePanelItems::recentAction("parents", ItemType::Marks, "Marks"), items), 6);
    EXPECT_EQ(HomePanelItems::positionOf(HomePanelItems::recentAction("parents", ItemType::PayFees, "School Fees"), items),
              std::nullopt);
    RecentActionModel unknown = HomePanelItems::recentAction("parents", ItemType::Marks, "x");
    // Changing iconName alone makes the lookup fail, although the action id still says Marks: the
    // item is found through iconName. The failure is reported in the console and comes back as
    // nullopt, not as an exception.
    unknown.iconName = "Homework";
    EXPECT_EQ(HomePanelItems::positionOf(unknown, items), std::nullopt);
    EXPECT_TRUE(consoleHas("Error handling recent action: "));

    const RecentActionModel a = HomePanelItems::recentAction("learner", ItemType::KoshuisEtes, "Meal Booking");
    // The id is the panel source and the item name joined by an underscore. iconName holds the
    // item name too, and the label "Meal Booking" appears in neither, so a changed label does not
    // break stored actions.
    EXPECT_EQ(a.actionId, "learner_KoshuisEtes");
    EXPECT_EQ(a.iconName, "KoshuisEtes");
    EXPECT_EQ(a.panelSource, "learner");
}

TEST(GoingHomeCodes, ThreeFormsAndTheChildren) {
    using namespace GoingHomeCodes;
    EXPECT_EQ(generateGoingHomeQrCode(1234, "88"), "LearnerID:1234,ParentID:88,Reason:Going Home");
    // An empty parent id leaves its field empty but in place, so the order of the fields stays the
    // same.
    EXPECT_EQ(generateGoingHomeQrCode(1234, ""), "LearnerID:1234,ParentID:,Reason:Going Home");
    // The learner ids are joined by the same comma that separates the fields, so whoever reads
    // this form has to take ids up to "ParentID:" and cannot simply split on commas.
    EXPECT_EQ(generateMultipleLearnersGoingHomeQrCode({5, 7, 9}, "88"), "AllLearners:5,7,9,ParentID:88,Reason:Going Home");
    // Spaces in the reason become underscores, the same sign that separates the parts, so "Coming
    // Back" takes up two pieces when the code is split. The last number does not fit in 32 bits
    // and must come out whole.
    EXPECT_EQ(learnerInfoCode("1234", "Coming Back", "42", 1735725600123LL), "P_1234_Coming_Back_42_1735725600123");
    EXPECT_EQ(learnerInfoCode("1234", reasons("af").first(), "42", 1), "P_1234_Gaan_Huis_Toe_42_1");
    EXPECT_EQ(reasons("zu").at(3), "Ukubuya");

    // Lists of different lengths: a missing name is "Unknown"; an id that is not a number is 0.
    ParentsDetailsModel p;
    // The ids decide how many children there are: three ids with two names give three children.
    // "12a" is read as 0 and not cut to 12.
    p.LIDs = QStringList{"1234", "12a", "99"};
    p.learnerNames = QStringList{"Anna", "Ben"};
    EXPECT_EQ(childrenOf(p), (QList<GoingHomeLearner>{{"Anna", 1234}, {"Ben", 0}, {"Unknown", 99}}));
    EXPECT_EQ(generateGoingHomeQrCode(childrenOf(p)[1].id, "88"), "LearnerID:0,ParentID:88,Reason:Going Home");
    EXPECT_EQ(currentLearnerName(p, 1234), "Anna");
    // Two different ways to "Unknown": 5 is not among the ids, while 99 is there in third place
    // but has no name beside it.
    EXPECT_EQ(currentLearnerName(p, 5), "Unknown");
    EXPECT_EQ(currentLearnerName(p, 99), "Unknown");
    EXPECT_TRUE(childrenOf(ParentsDetailsModel{}).isEmpty());
}

TEST(PickupCountdown, TextsLastMinuteAndExpiryOnTheTestClock) {
    // The manual clock is shared state, so the reset at the end of this test is needed or later
    // tests would run on a stopped clock. The checks in between are EXPECTs, which do not leave
    // the test early, so the reset is reached even when one fails.
    Clock::setManual(QDateTime(QDate(2025, 3, 3), QTime(14, 0)));
    PickupCountdown countdown;
    int expired = 0;
    QObject::connect(&countdown, &PickupCountdown::expired, [&expired] { ++expired; });
    countdown.startCountdown();
    EXPECT_EQ(countdown.timeText(), "10:00");
    EXPECT_DOUBLE_EQ(countdown.progress(), 1.0);
    EXPECT_EQ(countdown.hint(), "The teacher will be notified. Please proceed to the pickup area.");
    // The countdown runs 600 s. After 300 s half of it is left, so progress is the share
    // remaining, 300 / 600 = 0.5, and falls from 1 towards 0.
    Clock::advance(300 * 1000);
    EXPECT_EQ(countdown.timeText(), "05:00");
    EXPECT_DOUBLE_EQ(countdown.progress(), 0.5);
    Clock::advance(239 * 1000); // 61 s left
    EXPECT_EQ(countdown.timeText(), "01:01");
    EXPECT_FALSE(countdown.isLastMinute());
    // 60 s left already counts as the last minute and 61 s does not. The hint changes at the same
    // moment.
    Clock::advance(1000);
    EXPECT_EQ(countdown.timeText(), "01:00");
    EXPECT_TRUE(countdown.isLastMinute());
    EXPECT_EQ(countdown.hint(), "Hurry! Less than 1 minute remaining");
    Clock::advance(60 * 1000);
    EXPECT_EQ(countdown.timeText(), "00:00");
    EXPECT_EQ(expired, 0); // the warning comes one tick later
    // The signal comes 601 s after the start: 300 + 239 + 1 + 60 + 1. It also ends the run, and
    // the further 10 s below show that it is not sent again.
    Clock::advance(1000);
    EXPECT_EQ(expired, 1);
    EXPECT_FALSE(countdown.isRunning());
    Clock::advance(10000);
    EXPECT_EQ(expired, 1);

    // Closed at 05:00: no warning later.
    PickupCountdown closed;
    int late = 0;
    QObject::connect(&closed, &PickupCountdown::expired, [&late] { ++late; });
    closed.startCountdown();
    Clock::advance(300 * 1000);
    closed.stop();
    // 400 s is more than the 300 s that were left when it was stopped, so a countdown still
    // running would have expired by now.
    Clock::advance(400 * 1000);
    EXPECT_EQ(late, 0);
    // This form takes the seconds as an argument and needs no countdown object; minutes are padded
    // to two digits, even at zero.
    EXPECT_EQ(PickupCountdown::timeText(59), "00:59");
    Clock::reset();
}

TEST_F(ParentPanelFixture, PickupCallsSendTheAdmissionNumberAndCountOnlyConfirmedCalls) {
    backend.reply("parentCallLearner", ok());
    EXPECT_TRUE(await(ParentChildOptions::callLearner("2024015", "4001", "502")));
    // The admission number goes out under the key LID, not the learner id that other requests send
    // under that key. Mixing the two would call the wrong child or none.
    EXPECT_EQ(sent("parentCallLearner", "LID"), "2024015");
    EXPECT_EQ(sent("parentCallLearner", "PID"), "4001");
    EXPECT_EQ(sent("parentCallLearner", "SID"), "502");
    EXPECT_TRUE(consoleHas("[PARENT CALL DIRECT]"));

    backend.reply("parentCallLearner", refused("Learner already called"));
    EXPECT_FALSE(await(ParentChildOptions::callLearner("2024015", "4001", "502")));
    // Bad entries: nothing is sent.
    const int before = backend.count("parentCallLearner");
    EXPECT_FALSE(await(ParentChildOptions::callLearner("", "4001", "502")));
    EXPECT_FALSE(await(ParentChildOptions::callLearner("2024015", "40x1", "502")));
    EXPECT_FALSE(await(ParentChildOptions::callLearner("2024015", "4001", "")));
    EXPECT_EQ(backend.count("parentCallLearner"), before);

    // Three children, the second without an admission number: two calls, one refused.
    backend.replySequence("parentCallLearner", {StandInReply::json(ok()), StandInReply::json(refused("Not today"))});
    const QList<ParentChild> children{{0, "Anna", "A1", "1"}, {1, "Ben", "", "2"}, {2, "Cara", "C3", "3"}};
    const auto r = await(ParentChildOptions::callAll(children, "4001", "502"));
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(r.failures, 1);
    // The names are those a call was sent for, including Cara, whose call was refused. Ben is in
    // neither the successes, the failures nor the names.
    EXPECT_EQ(r.calledNames, QStringList({"Anna", "Cara"}));
    EXPECT_EQ(ParentChildOptions::partialSuccessText(r), "1 learner(s) called successfully, 1 failed");
    EXPECT_EQ(backend.count("parentCallLearner"), before + 2);
}

TEST_F(ParentPanelFixture, PickupCallsAuthorisationsAndPhotosAreNeverKeptForLater) {
    // Seen as offline, each is asked for at once and answered there: a call replayed the next day
    // sends a child to the gate, and a stand-in answer would read as done.
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.reply("parentCallLearner", refused("Not reachable"));
    backend.reply("createAlternatePickupAuth", refused("Not reachable"));
    backend.reply("UPLOAD_IMAGE", refused("Not reachable"));
    EXPECT_FALSE(await(ParentChildOptions::callLearner("2024015", "4001", "502")));
    AlternatePickupRequest q{"2024015", "4001", "Sarah Nkosi", "8001015009087", "", "0825550000", "", QDate(2025, 3, 4)};
    EXPECT_FALSE(await(AlternatePickupService::createAuthorization(q)).success);
    EXPECT_FALSE(await(ParentChildService::uploadLearnerPhoto(QByteArray("png"), "502", "2024015")));
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    setOnline(true);
}

// A sick note and a medical-aid save may wait offline, but the school does not have them yet: each
// says it was kept to be sent, never that it was submitted or updated.
TEST_F(ParentPanelFixture, ASickNoteAndAMedicalAidSaveKeptOfflineSayTheyWaitToBeSent) {
    backend.reply("SAMS_getAbsentReasonsDropdown", refused("No SA-SAMS"));
    AbsenceReport report(7002);
    // The reasons are loaded while still online. The refusal gives the usual list with its first
    // entry chosen, so the report has a reason when it is submitted.
    await(report.loadReasons());
    MedicalAidEditor ben(parents->parentRecord.get(), 1);
    ben.values.name = "Bonitas";

    RecordingOfflineQueue queue;
    setOnline(false);
    // True covers both outcomes, sent and kept. The caller has to ask lastSubmitKeptOffline()
    // before choosing its words, just as keptOffline stands beside ok in the outcome of the
    // editor.
    EXPECT_TRUE(await(report.submit()));
    EXPECT_TRUE(report.lastSubmitKeptOffline());
    const MedicalAidEditor::Outcome kept = await(ben.save());
    EXPECT_TRUE(kept.ok);
    EXPECT_TRUE(kept.keptOffline);
    EXPECT_EQ(kept.message, "The medical aid information will be sent once you are back online.");
    EXPECT_EQ(queue.endpoints, (QStringList{"addDailyActivity", "updateLearnerMedical"}));
    setOnline(true);

    backend.reply("addDailyActivity", ok());
    backend.reply("updateLearnerMedical", ok());
    // The same report is submitted again, and the flag has to go back to false: it describes the
    // latest submit and must not stick from the earlier one.
    EXPECT_TRUE(await(report.submit()));
    EXPECT_FALSE(report.lastSubmitKeptOffline());
    // This local hides the fixture's sent() for the rest of the test, so request fields cannot be
    // looked up by that name below this line.
    const MedicalAidEditor::Outcome sent = await(ben.save());
    EXPECT_FALSE(sent.keptOffline);
    EXPECT_EQ(sent.message, "Medical aid information updated successfully");
}

TEST_F(ParentPanelFixture, ChildValuesAndTheAlternatePickupRecord) {
    ParentsDetailsModel r = parents->parentRecord.get();
    r.Toelatingsnommers = QStringList{"2024015"}; // shorter than the names
    // The count does not follow the shortened list of admission numbers. Ben stays a child with a
    // name and learner id 7002, and just the missing value is empty.
    EXPECT_EQ(ParentChildOptions::childCount(r), 2);
    const ParentChild ben = ParentChildOptions::childAt(r, 1);
    EXPECT_EQ(ben.name, "Ben Botha");
    EXPECT_TRUE(ben.admissionNumber.isEmpty());
    EXPECT_EQ(ben.learnerId, "7002");
    // An index past the end gives an empty child instead of an access outside the lists.
    EXPECT_TRUE(ParentChildOptions::childAt(r, 7).name.isEmpty());
    EXPECT_EQ(ParentChildOptions::parentRecordId(), "4001");
    EXPECT_EQ(ParentChildOptions::linkedParentId(), "4001");

    // The full name is cut at the first space: "Anna Marie Botha" gives "Anna" and "Marie Botha",
    // so a middle name ends up in the surname. A single word leaves the surname empty, and
    // fullName keeps the whole text.
    struct Case {
        const char *name, *first, *rest;
    } cases[] = {{"Anna", "Anna", ""}, {"Anna Marie Botha", "Anna", "Marie Botha"}, {"Ben Botha", "Ben", "Botha"}};
    for (const Case &c : cases) {
        const LearnersModal l = ParentChildOptions::alternatePickupRecord({0, c.name, "2024015", "7001"});
        EXPECT_EQ(l.name, c.first);
        EXPECT_EQ(l.surname, c.rest);
        EXPECT_EQ(l.fullName, c.name);
        EXPECT_EQ(l.toelatingsnommer, "2024015");
    }
}

TEST_F(ParentPanelFixture, AlternatePickupRequestAndRefusal) {
    EXPECT_TRUE(AlternatePickupService::validateSAIdNumber("8001015009087"));
    // Spaces and hyphens are ignored. The last digit is a Luhn check digit: the digits of
    // 8001015009087 add up to 40, a multiple of ten, while an 8 at the end makes 41 and is
    // refused. The fourth number has 12 digits instead of 13.
    EXPECT_TRUE(AlternatePickupService::validateSAIdNumber("800101-5009 087"));
    EXPECT_FALSE(AlternatePickupService::validateSAIdNumber("8001015009088"));
    EXPECT_FALSE(AlternatePickupService::validateSAIdNumber("800101500908"));
    EXPECT_EQ(AlternatePickupService::relationshipOptions().size(), 9);

    // The fields are filled by position. The two empty texts are the relationship and the note,
    // and the request below leaves them out altogether instead of sending them empty.
    AlternatePickupRequest q{"2024015", "4001", "Sarah Nkosi", "8001015009087", "", "0825550000", "", QDate(2025, 3, 4)};
    // The id arrives as a number and is handed on as the text "55".
    backend.reply("createAlternatePickupAuth", Json{{"success", true}, {"message", "Created"}, {"data", Json{{"auth_id", 55}}}});
    const auto made = await(AlternatePickupService::createAuthorization(q));
    EXPECT_TRUE(made.success);
    EXPECT_EQ(made.authId, "55");
    const auto req = backend.last("createAlternatePickupAuth");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("expires_at"), "2025-03-04");
    EXPECT_EQ(req->field("alternate_cell"), "0825550000");
    EXPECT_FALSE(req->hasField("alternate_relationship"));
    EXPECT_FALSE(req->hasField("note"));

    backend.reply("createAlternatePickupAuth", refused("Learner not linked"));
    const auto no = await(AlternatePickupService::createAuthorization(q));
    EXPECT_FALSE(no.success);
    EXPECT_EQ(no.message, "Learner not linked");
    // A call that did not get through carries no text: the dialog says it in its own words.
    backend.replyRaw("createAlternatePickupAuth", 403, "<html><title>403 Forbidden</title></html>", "text/html");
    const auto blocked = await(AlternatePickupService::createAuthorization(q));
    EXPECT_FALSE(blocked.success);
    EXPECT_TRUE(blocked.message.isEmpty()) << blocked.message.toStdString();
}

// A session token that cannot be read is a failed call: the gateway says so in the console with
// the token masked (also when the token's own read is what failed), the service answers a plain
// failure without the error's words, and nothing is sent.
TEST_F(ParentPanelFixture, AlternatePickupWithAnUnreadableSessionIsAFailedCall) {
    AlternatePickupRequest q{"2024015", "4001", "Sarah Nkosi", "8001015009087", "", "0825550000", "", QDate(2025, 3, 4)};
    auto &hooks = HttpService::instance().hooks();
    // The counter is held by shared pointer because the hook stores the lambda and may copy it;
    // all copies then count the same reads.
    auto reads = std::make_shared<int>(0);
    // The first read throws an error that contains the token itself, and later reads return it.
    // The gateway needs such a later read to know what to mask, which gives "session ***" in the
    // console.
    hooks.token = [reads]() -> QString {
        if ((*reads)++ == 0)
            throw std::runtime_error("session " + std::string(kToken) + " could not be read");
        return QString::fromLatin1(kToken);
    };
    const auto stopped = await(AlternatePickupService::createAuthorization(q));
    EXPECT_FALSE(stopped.success);
    EXPECT_TRUE(stopped.message.isEmpty()) << stopped.message.toStdString();
    // noReply stays false: the call was stopped before it left, which is something else than a
    // request that got no answer.
    EXPECT_FALSE(stopped.noReply);
    EXPECT_TRUE(consoleHas("url => session *** could not be read"));
    EXPECT_FALSE(consoleHasSecret());

    // Now the read fails each time, so the token cannot be fetched for masking either. That second
    // failure must not escape the gateway, and the error text still has to reach the console.
    hooks.token = []() -> QString { throw std::runtime_error("secret store locked"); };
    // Starts as a success with a text, so the checks below pass only when the call really returned
    // and replaced both values.
    AlternatePickupOutcome locked{.success = true, .message = "x"};
    EXPECT_NO_THROW(locked = await(AlternatePickupService::createAuthorization(q)));
    EXPECT_FALSE(locked.success);
    EXPECT_TRUE(locked.message.isEmpty()) << locked.message.toStdString();
    EXPECT_TRUE(consoleHas("url => secret store locked"));
    EXPECT_FALSE(consoleHas("AlternatePickupService.createAuthorization Exception"));
    // Covers both attempts of this test: neither the first nor the second reached the backend.
    EXPECT_TRUE(backend.requests("createAlternatePickupAuth").isEmpty());
}

TEST_F(ParentPanelFixture, PhotoReplacementAndUnlinkingAreFailuresUnlessConfirmed) {
    using home_panels_rules_test_detail::png;
    const QByteArray picture = png();
    backend.reply("UPLOAD_IMAGE", ok(Json{{"filename", "2024015.png"}}));
    // The spaces around the admission number are trimmed before it is sent, and the picture
    // travels as base64 text.
    EXPECT_TRUE(await(ParentChildService::uploadLearnerPhoto(picture, "502", " 2024015 ")));
    EXPECT_EQ(sent("UPLOAD_IMAGE", "userSpesificID"), "2024015");
    EXPECT_EQ(sent("UPLOAD_IMAGE", "imageBytes"), QString::fromLatin1(picture.toBase64()));
    backend.reply("UPLOAD_IMAGE", refused("Too large"));
    EXPECT_FALSE(await(ParentChildService::uploadLearnerPhoto(picture, "502", "2024015")));

    // Pictures are checked before anything is sent.
    EXPECT_EQ(ParentChildService::pictureProblem(QByteArray("%PDF-1.7 not a picture")), "The file is not a picture.");
    // These bytes are no picture either, yet the answer is about the size, so the size is checked
    // before the content. An empty text, as for the real PNG below, means there is no problem.
    EXPECT_EQ(ParentChildService::pictureProblem(QByteArray(50 * 1024 * 1024, 'x')), "The picture is too large (at most 10 MB).");
    EXPECT_TRUE(ParentChildService::pictureProblem(picture).isEmpty());

    // The backend's message is passed on in both cases, so success has to be read from the flag
    // and not from there being a text.
    backend.reply("removeLearnerFromParent", Json{{"success", true}, {"message", "Learner unlinked"}});
    auto removed = await(ParentChildService::removeLearnerFromParent("7002", "4001"));
    EXPECT_TRUE(removed.success);
    EXPECT_EQ(removed.message, "Learner unlinked");
    EXPECT_EQ(sent("removeLearnerFromParent", "LID"), "7002");
    backend.reply("removeLearnerFromParent", Json{{"success", false}, {"message", "Not your learner"}});
    removed = await(ParentChildService::removeLearnerFromParent("7002", "4001"));
    EXPECT_FALSE(removed.success);
    EXPECT_EQ(removed.message, "Not your learner");
}

TEST_F(ParentPanelFixture, MedicalAidRecordChangesOnlyAfterAConfirmedSave) {
    using home_panels_rules_test_detail::png;
    // Taken before any change and used two ways: as the yardstick that the record was left alone,
    // and as the source for editors that must not see Ben's later save.
    const ParentsDetailsModel original = parents->parentRecord.get();
    MedicalAidEditor anna(original, 0);
    EXPECT_FALSE(anna.isNewInfo());
    EXPECT_EQ(anna.title("Anna"), "Edit Medical Aid Information for Anna");
    MedicalAidEditor ben(original, 1);
    EXPECT_TRUE(ben.isNewInfo());
    EXPECT_EQ(ben.title("Ben"), "Add Medical Aid Information for Ben");

    // Picking a card picture uploads it; the stored value is the returned address, not a path.
    backend.reply("universalUpload", Json{{"success", true}, {"data", Json{{"fileName", "card_front.png"}}}});
    auto up = await(ben.uploadCard(MedicalAidEditor::Side::Front, png(), "/home/parent/Pictures/card.png"));
    EXPECT_TRUE(up.ok) << up.message.toStdString();
    EXPECT_TRUE(ben.values.cardFront.endsWith("/media/502/MedicalAid/card_front.png")) << ben.values.cardFront.toStdString();
    EXPECT_FALSE(ben.values.cardFront.contains("/home/parent"));
    EXPECT_EQ(parents->parentRecord.get(), original); // "Cancel" now leaves the record as it was
    const int uploads = backend.count("universalUpload");
    EXPECT_EQ(await(ben.uploadCard(MedicalAidEditor::Side::Back, QByteArray("plain text"), "notes.txt")).message,
              "The file is not a picture.");
    // The refused text file has caused no upload request, so the check runs before sending.
    EXPECT_EQ(backend.count("universalUpload"), uploads);

    // A refused save changes nothing.
    ben.values.name = "Bonitas";
    ben.values.schema = "BonComprehensive";
    backend.reply("updateLearnerMedical", refused("Invalid learner"));
    EXPECT_FALSE(await(ben.save()).ok);
    EXPECT_EQ(parents->parentRecord.get(), original);
    auto req = backend.last("updateLearnerMedical");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("medical_aid_name"), "Bonitas");
    EXPECT_EQ(req->field("medical_aid_number"), ""); // Ben has no stored number
    EXPECT_EQ(req->field("LID"), "7002");
    EXPECT_FALSE(req->hasField("house_doctor_number")); // never wiped by this dialog

    // A confirmed save writes the values back, padding the lists up to the child.
    backend.reply("updateLearnerMedical", ok());
    EXPECT_TRUE(await(ben.save()).ok);
    const ParentsDetailsModel after = parents->parentRecord.get();
    // Ben is at position 1. The names already had Anna's entry, so his is added after it; the
    // schemas had none, so an empty one is put in for Anna first. The numbers stay at one entry.
    EXPECT_EQ(after.medical_aid_names, QStringList({"Discovery", "Bonitas"}));
    EXPECT_EQ(after.medical_aid_schemas, QStringList({"", "BonComprehensive"}));
    EXPECT_EQ(after.medical_aid_card_fronts->at(1), ben.values.cardFront);
    EXPECT_EQ(after.medical_aid_numbers, QStringList({"DH123456"}));

    // Anna keeps her number under its own key.
    MedicalAidEditor annaAgain(original, 0);
    EXPECT_TRUE(await(annaAgain.save()).ok);
    EXPECT_EQ(sent("updateLearnerMedical", "medical_aid_number"), "DH123456");
    EXPECT_EQ(sent("updateLearnerMedical", "medical_aid_name"), "Discovery");

    // A child beyond the lists has no learner id: nothing is sent.
    MedicalAidEditor beyond(original, 5);
    EXPECT_TRUE(beyond.isNewInfo());
    EXPECT_FALSE(await(beyond.save()).ok);
    // The three requests are Ben's refused save, his confirmed one and Anna's. The editor at
    // position 5 added none.
    EXPECT_EQ(backend.count("updateLearnerMedical"), 3);
    ParentsDetailsModel three = original;
    // writeBack changes the record it is given, here a local copy. With one name present and index
    // 2 to fill, it adds an empty entry at 1 first, which keeps each value at the index of its
    // learner.
    MedicalAidEditor::writeBack(three, 2, MedicalAidEditor::Values{"Momentum", "", "", "", "", ""});
    EXPECT_EQ(three.medical_aid_names, QStringList({"Discovery", "", "Momentum"}));
}

// The record may be reloaded while a save is under way: the values go to the learner's position
// in the record held then, and nowhere when the learner is no longer in it.
TEST_F(ParentPanelFixture, MedicalAidSaveWritesBackAtTheLearnersCurrentPosition) {
    MedicalAidEditor ben(parents->parentRecord.get(), 1);
    ben.values.name = "Bonitas";
    backend.reply("updateLearnerMedical", ok());
    // Holds the answer back, so the record can be replaced while the save is still waiting for it.
    backend.delay("updateLearnerMedical", 300);
    Json reloaded = parentJson();
    // The reloaded record swaps the children: Ben moves from 1 to 0 and Anna from 0 to 1. The
    // medical aid names start with an empty entry that belongs to Ben.
    reloaded["learnerNames"] = "Ben Botha,Anna Botha";
    reloaded["Toelatingsnommers"] = "2022031,2024015";
    reloaded["LIDs"] = "7002,7001";
    reloaded["medical_aid_names"] = ",Discovery";
    auto saving = ben.save();
    parents->parentRecord.set(ParentsDetailsModel::fromJson(reloaded));
    EXPECT_TRUE(await(std::move(saving)).ok);
    // Ben is found again by his learner id and written at 0. Writing at the position the editor
    // was opened with would have replaced Anna's Discovery.
    EXPECT_EQ(parents->parentRecord.get().medical_aid_names, QStringList({"Bonitas", "Discovery"}));

    // Position 0 is now Ben, and the record that arrives during this save holds Anna alone. The
    // backend has confirmed the save, so it is still ok, but Momentum must not land on Anna, who
    // now stands at 0.
    MedicalAidEditor gone(parents->parentRecord.get(), 0);
    gone.values.name = "Momentum";
    auto again = gone.save();
    Json without = parentJson();
    without["learnerNames"] = "Anna Botha";
    without["Toelatingsnommers"] = "2024015";
    without["LIDs"] = "7001";
    parents->parentRecord.set(ParentsDetailsModel::fromJson(without));
    EXPECT_TRUE(await(std::move(again)).ok);
    EXPECT_EQ(parents->parentRecord.get().medical_aid_names, QStringList({"Discovery"}));
}

// A learner reports their own absence from the learners panel: no parent record names them, their
// own record does; a learner record of someone else (or without an id) names no one.
TEST_F(ParentPanelFixture, ALearnersOwnAbsenceReportNamesTheLearner) {
    auto &users = Di::find<UserController>();
    struct Case {
        const char *recordId, *fullName;
        qint64 reported;
        const char *shown;
    };
    // A row gives the learner record's id and name, the id reported absent and the name expected.
    // In the third row the empty record id must not match the reported 0, as it would if it were
    // simply read as a number. In the fourth a name of spaces counts as no name. In the last both
    // records know the id, and the parent record goes first.
    const Case cases[] = {
        {"7003", "Zoe Steyn", 7003, "Zoe Steyn"},
        {"7003", "Zoe Steyn", 7050, "Unknown"},
        {"", "Zoe Steyn", 0, "Unknown"},
        {"7003", "  ", 7003, "Unknown"},
        {"7002", "Someone Else", 7002, "Ben Botha"}, // the parent record's name stands
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        LearnersModal me;
        me.id = QString::fromLatin1(c.recordId);
        me.fullName = QString::fromLatin1(c.fullName);
        users.learnerRecord.set(me);
        EXPECT_EQ(AbsenceReport(c.reported).learnerName(), QString::fromLatin1(c.shown));
    }
}

TEST_F(ParentPanelFixture, AbsenceReportFieldsAndDefaultReasons) {
    // The school's refusal is its word that it has no reasons of its own: the usual ones, no failure.
    backend.reply("SAMS_getAbsentReasonsDropdown", Json{{"success", false}, {"desc", "No SA-SAMS link"}});
    {
        // This local hides the refused() helper that is called further down, so it has to stay
        // inside its own braces.
        AbsenceReport refused(7002);
        await(refused.loadReasons());
        EXPECT_FALSE(refused.loadFailed());
        EXPECT_EQ(refused.reasons().size(), 3);
    }
    backend.reply("SAMS_getAbsentReasonsDropdown", Json{{"message", "Server Error"}}, 500);
    AbsenceReport report(7002);
    EXPECT_EQ(report.learnerName(), "Ben Botha");
    EXPECT_EQ(AbsenceReport(9999).learnerName(), "Unknown");
    await(report.loadReasons());
    // A server error sets the failed flag, unlike the refusal above, but the three usual reasons
    // are filled in all the same and a report can still be made.
    EXPECT_TRUE(report.loadFailed());
    ASSERT_EQ(report.reasons().size(), 3);
    EXPECT_EQ(report.reason(), "Sick");
    EXPECT_EQ(report.reasonId(), "1");
    // The id follows from the chosen text: "Sick", the first and preselected reason, has id 1 and
    // "Family Emergency" has 3.
    report.chooseReason("Family Emergency");
    EXPECT_EQ(report.reasonId(), "3");
    report.setNote("   ");

    // The time is passed in, not read from the clock, so start and end can be compared to the
    // millisecond. The end is the same time one day later.
    const QDateTime now(QDate(2025, 3, 3), QTime(8, 15, 30, 250));
    Json m = report.requestMap(now);
    QStringList keys;
    // The keys come out in the order they were put in, not sorted by name, so this check also
    // fixes the order of the fields.
    for (auto it = m.begin(); it != m.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, QStringList({"LID", "reason", "reasonId", "notes", "absent", "absentReason", "startTime", "endTime", "TID",
                                 "notifyParents"}));
    EXPECT_EQ(m["LID"], "7002");
    EXPECT_EQ(m["notes"], "");
    EXPECT_EQ(m["absent"], "1");
    EXPECT_EQ(m["notifyParents"], "0");
    EXPECT_EQ(m["TID"], "4001");
    EXPECT_EQ(m["startTime"], "2025-03-03T08:15:30.250");
    EXPECT_EQ(m["endTime"], "2025-03-04T08:15:30.250");

    EXPECT_EQ(report.attach(QByteArray("not a picture"), "x.txt"), "The file is not a picture.");
    // An empty result means the picture was accepted. The file name is empty too, so the default
    // sick_note.jpg is used. An attachment adds two fields, 10 + 2 = 12, and clearing it removes
    // both.
    EXPECT_TRUE(report.attach(home_panels_rules_test_detail::png(), "").isEmpty());
    m = report.requestMap(now);
    EXPECT_EQ(m.size(), 12u);
    EXPECT_EQ(m["sickNoteImageName"], "sick_note.jpg");
    report.clearAttachment();
    EXPECT_EQ(report.requestMap(now).size(), 10u);

    // A refused report is a failure; a confirmed one is sent as built.
    backend.reply("addDailyActivity", refused("Closed"));
    EXPECT_FALSE(await(report.submit()));
    backend.reply("addDailyActivity", ok());
    EXPECT_TRUE(await(report.submit()));
    EXPECT_EQ(sent("addDailyActivity", "reason"), "Family Emergency");
    EXPECT_EQ(sent("addDailyActivity", "reasonId"), "3");

    // The school's own reasons, when it has some; the first is chosen.
    backend.reply("SAMS_getAbsentReasonsDropdown",
                  ok(Json::array({Json{{"ID", "9"}, {"ReasonID", "14"}, {"Reason", "Illness"}, {"ReasonAfr", "Siekte"}}})));
    AbsenceReport school(7001);
    await(school.loadReasons());
    EXPECT_FALSE(school.loadFailed());
    EXPECT_EQ(school.reason(), "Illness");
    EXPECT_EQ(school.reasonId(), "14");
}

TEST_F(ParentPanelFixture, BusTripsAndIssuedBooks) {
    // The rows mix numbers and texts, and both are read. The first has no bus name or driver, so
    // its title falls back to "Bus 12" and the driver to "Unknown driver". The second shows that a
    // given name takes the place of the number.
    backend.reply("bus_getCurrentTrips",
                  ok(Json::array({Json{{"id", 31}, {"bus_id", 12}, {"checked_in_count", 3}, {"total_learners", "20"}},
                                  Json{{"id", "32"}, {"bus_id", 4}, {"bus_name", "Route B"}, {"driver_name", "Mr Dube"}}})));
    const auto read = await(BusTrackingService::getCurrentTrips(502, 7001));
    // The read has three outcomes: nullopt for a failed read, an empty list for none, and a list
    // with rows. The test must stop on nullopt, because the next line refers into the value and
    // read has to live as long as trips is used.
    ASSERT_TRUE(read);
    const QList<BusTripModel> &trips = *read;
    ASSERT_EQ(trips.size(), 2);
    EXPECT_EQ(trips[0].title(), "Bus 12");
    EXPECT_EQ(trips[0].subtitle(), "Unknown driver - 3/20 on board");
    EXPECT_EQ(trips[1].title(), "Route B");
    EXPECT_EQ(sent("bus_getCurrentTrips", "learner_id"), "7001");
    // Learner id 0 stands for no particular learner: the field is left out and not sent as 0. The
    // calls below that omit the argument are accepted too.
    await(BusTrackingService::getCurrentTrips(502, 0));
    EXPECT_FALSE(backend.last("bus_getCurrentTrips")->hasField("learner_id"));
    // A refusal is an answer, so it gives an empty list. The dropped connection and the 500 below
    // give nullopt.
    backend.reply("bus_getCurrentTrips", refused("No buses"));
    const auto none = await(BusTrackingService::getCurrentTrips(502));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    // No answer is not "no buses running".
    backend.dropConnection("bus_getCurrentTrips");
    EXPECT_EQ(await(BusTrackingService::getCurrentTrips(502)), std::nullopt);
    backend.reply("bus_getCurrentTrips", Json(), 500);
    EXPECT_EQ(await(BusTrackingService::getCurrentTrips(502)), std::nullopt);

    backend.reply("getSpecificUserBooks", ok(Json::array({Json{{"Bname", "Maths Grade 7"}, {"Department", "Maths"}, {"Grade", 7},
                                                                    {"ISBN", "978-0-00-000000-1"}}})));
    const auto issued = await(BooksService::fetchSpecificUserBooksAsync(100, 0, "7001"));
    ASSERT_TRUE(issued);
    const QList<BooksModel> &books = *issued;
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].Grade, "7");
    EXPECT_EQ(sent("getSpecificUserBooks", "pageSize"), "100");
    EXPECT_EQ(sent("getSpecificUserBooks", "LID"), "7001");
    // Books follow the same split as trips: a refusal is an empty list, a server error is nullopt.
    backend.reply("getSpecificUserBooks", refused("No"));
    const auto noBooks = await(BooksService::fetchSpecificUserBooksAsync(100, 0, "7001"));
    ASSERT_TRUE(noBooks);
    EXPECT_TRUE(noBooks->isEmpty());
    backend.reply("getSpecificUserBooks", Json(), 500);
    EXPECT_EQ(await(BooksService::fetchSpecificUserBooksAsync(100, 0, "7001")), std::nullopt);
}

// Trips or books of another shape than a list, or a list of which no row is a record (numbers,
// texts), cannot be read: a failed read (said with Retry), never "no buses running" or "no books
// issued". No data at all, or an empty list, is still none.
TEST_F(ParentPanelFixture, BusTripsAndIssuedBooksOfAnotherShapeAreAFailedRead) {
    // All of these come inside a successful answer, so success alone does not make the data
    // readable. The third is a single book record that is not wrapped in a list; it must not be
    // taken for one book or for none.
    const Json shapes[] = {Json("<b>none</b>"), Json(42), Json{{"Bname", "Maths"}}, Json(true), Json::array({7, 8}),
                           Json::array({"Maths", "Science"})};
    for (const Json &data : shapes) {
        // Adds the shape under test to a failure, since all six go through the same lines.
        SCOPED_TRACE(dumpJson(data).toStdString());
        backend.reply("bus_getCurrentTrips", ok(data));
        EXPECT_EQ(await(BusTrackingService::getCurrentTrips(502, 7001)), std::nullopt);
        backend.reply("getSpecificUserBooks", ok(data));
        EXPECT_EQ(await(BooksService::fetchSpecificUserBooksAsync(100, 0, "7001")), std::nullopt);
    }
    // Success without any data field is read as none, not as a failed read, and the empty lists
    // further down have to give the same result.
    backend.reply("bus_getCurrentTrips", Json{{"success", true}, {"code", 200}});
    const auto noTrips = await(BusTrackingService::getCurrentTrips(502, 7001));
    ASSERT_TRUE(noTrips);
    EXPECT_TRUE(noTrips->isEmpty());
    backend.reply("getSpecificUserBooks", Json{{"success", true}, {"code", 200}});
    const auto noBooks = await(BooksService::fetchSpecificUserBooksAsync(100, 0, "7001"));
    ASSERT_TRUE(noBooks);
    EXPECT_TRUE(noBooks->isEmpty());
    backend.reply("bus_getCurrentTrips", ok(Json::array()));
    const auto emptyTrips = await(BusTrackingService::getCurrentTrips(502, 7001));
    ASSERT_TRUE(emptyTrips);
    EXPECT_TRUE(emptyTrips->isEmpty());
    backend.reply("getSpecificUserBooks", ok(Json::array()));
    const auto emptyBooks = await(BooksService::fetchSpecificUserBooksAsync(100, 0, "7001"));
    ASSERT_TRUE(emptyBooks);
    EXPECT_TRUE(emptyBooks->isEmpty());
}
