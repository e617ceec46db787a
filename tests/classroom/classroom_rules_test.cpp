// The classroom's rules without screens: the attendance status (priority, badge colours, the
// optimistic update with its snapshot and rollback, the reload flag), the learner management
// texts, the class cards' derived texts, contacting a parent and one merit award.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "classroom_world.h"
#include "controllers/classroom/class_card_rules.h"
#include "controllers/classroom/class_roster.h"
#include "controllers/classroom/contact_links.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/classroom/merit_award.h"
#include "controllers/classroom/presence_controller.h"
#include "core/async.h"
#include "models/learners/time_table_model.h"
#include "models/notes/merit_category_model.h"
#include "recording_offline_queue.h"
#include "services/learners/class_service.h"

class ClassroomRulesTest : public ClassroomWorld {};

namespace classroom_rules_test_detail {
// Builds the learner through fromJson, so the parsing of the flag keys is exercised along with the
// rule. Flags that are not listed stay missing from the JSON instead of being false. rollCall
// defaults to true because a learner without a roll call reads as "Not Signed In Today" even when
// marked present.
LearnersModal flags(std::initializer_list<const char *> on, bool rollCall = true) {
    Json j{{"ID", "1"}, {"_isHasRollCall", rollCall}};
    for (const char *k : on)
        j[k] = true;
    return LearnersModal::fromJson(j);
}
} // namespace classroom_rules_test_detail

TEST_F(ClassroomRulesTest, StatusTextAndBadgeFollowTheFlagPriority) {
    using classroom_rules_test_detail::flags;
    // Where a row sets two flags, the expected text belongs to the one that must win: on the bus
    // beats absent, absent beats absent without reason, not in class beats present. Reordering the
    // checks in the status rule shows up here as the wrong text for such a row.
    struct Case {
        LearnersModal learner;
        const char *text;
        quint32 badge;
    } cases[] = {
        {flags({"_isOnBus", "_isAbsent"}), "On Bus", 0xFF607D8B},
        {flags({"_isAbsent", "_isAbsentWithoutReason"}), "Absent", 0xFFEEAD4D},
        {flags({"_isAbsentWithoutReason"}), "Absent Without Reason", 0xFFA51A10},
        {flags({"_isPermissionSlipOngoing", "_isNotInClass"}), "Permission Slip On Going", 0xFF4CAF50},
        {flags({"_isSignedOutAtOffice", "_isNotInClass"}), "Signed Out At Office", 0xFFFF5722},
        {flags({"_isNotInClass", "_isPresent"}), "Not In Class", 0xFF57607A},
        {flags({"_isPresent"}, false), "Not Signed In Today", 0xFF000000},
        {flags({"_isPresent"}), "Present", 0xFF3279B6},
        {flags({}), "Not Sure", 0x8A000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LearnerStatusOps::getLearnerStatusText(c.learner), c.text);
        EXPECT_EQ(LearnerStatusOps::badgeColor(c.learner), c.badge) << c.text;
    }
    // Null and missing flags read as false; a hand-built record with unset flags too.
    EXPECT_EQ(LearnerStatusOps::getLearnerStatusText(LearnersModal::fromJson(Json{{"ID", "1"}, {"_isAbsent", nullptr}})),
              "Not Signed In Today");
    // An unset roll call counts as no roll call, so an empty record gives "Not Signed In Today".
    // "Not Sure" needs a roll call that was held and no other flag set, as in the last row of the
    // table.
    EXPECT_EQ(LearnerStatusOps::getLearnerStatusText(LearnersModal{}), "Not Signed In Today");
    // statusName gives the enum's qualified name, which differs from the display text "Permission
    // Slip On Going" for the same status.
    EXPECT_EQ(LearnerStatusOps::statusName(LearnerStatus::PermissionSlipOngoing), "LearnerStatus.PermissionSlipOngoing");
}

TEST_F(ClassroomRulesTest, TwoUpdatesInARowRollBackToTheValuesBeforeTheFirst) {
    // Both spies are attached before the update, and their counts are read before the second one,
    // because a spy keeps adding up. One update must notify the list's listeners once and the
    // controller's listeners once.
    QSignalSpy listChanges(&classes->gLearnesList, &Notifier::changed);
    QSignalSpy controllerChanges(classes, &Notifier::changed);
    // The returned snapshot holds the learner's values from before this change. The caller has to
    // keep it, since it is what a later rollback restores.
    const StatusSnapshot first = LearnerStatusOps::optimisticallyUpdateLearnerStatus("12", StatusChange::absentWithReason("Sick"));
    EXPECT_TRUE(first.found);
    EXPECT_EQ(inList("12").isAbsent, true);
    EXPECT_EQ(inList("12").isPresent, false);
    EXPECT_EQ(inList("12").absentReason, "Sick");
    EXPECT_EQ(listChanges.count(), 1);
    EXPECT_EQ(controllerChanges.count(), 1);

    // This snapshot is taken on top of the first update, so it records absent and "Sick", not the
    // learner's original state. Rolling back to it would leave the learner absent.
    const StatusSnapshot second = LearnerStatusOps::optimisticallyUpdateLearnerStatus("12", StatusChange::permissionSlip("Office"));
    EXPECT_EQ(second.isAbsent, true); // the first update's optimistic values
    EXPECT_EQ(second.absentReason, "Sick");

    // The first request fails: everything from before the first update comes back, reason none.
    EXPECT_FALSE(classes->refreshRequested.get());
    // Restoring the first snapshot skips over the second update as well: present goes back to
    // true, and the absence, the slip and the not-in-class flag are all cleared.
    LearnerStatusOps::rollbackLearnerStatus("12", first);
    const LearnersModal &l = inList("12");
    EXPECT_EQ(l.isAbsent, false);
    EXPECT_EQ(l.isPresent, true);
    EXPECT_EQ(l.isNotInClass, false);
    EXPECT_EQ(l.isPermissionSlipOngoing, false);
    EXPECT_TRUE(l.absentReason.isEmpty());
    // The flag was checked to be false just before the rollback, so it is the rollback that asks
    // for a refresh of the list.
    EXPECT_TRUE(classes->refreshRequested.get());
    // The other learners were not touched.
    EXPECT_EQ(inList("11").isPresent, true);
}

TEST_F(ClassroomRulesTest, StatusChangesOfTheActions) {
    // The six booleans are the learner's flags expected after the change, from a start where slip,
    // signed out and absent are all true. The last two columns therefore show what a change leaves
    // alone: absentWithoutReason keeps both, backInClass clears only the slip, and allCleared
    // clears both.
    struct Case {
        const char *name;
        StatusChange change;
        bool present, absent, withoutReason, notInClass, slip, signedOut;
    } cases[] = {
        {"absent without reason", StatusChange::absentWithoutReason(), false, false, true, false, true, true},
        {"absent with reason", StatusChange::absentWithReason("Flu"), false, true, false, false, true, true},
        // The slip rule wins over what the caller passes.
        {"permission slip", [] { StatusChange c = StatusChange::permissionSlip("Sick bay"); c.isNotInClass = false; c.isPresent = true; return c; }(),
         false, false, false, true, true, true},
        {"back in class", StatusChange::backInClass(), true, false, false, false, false, true},
        {"late, all cleared", StatusChange::allCleared(), true, false, false, false, false, false},
        {"at school", StatusChange::atSchool(), true, false, false, false, true, true},
    };
    for (const Case &c : cases) {
        // The start state is set again for each row because the list keeps the previous row's
        // result. Element 0 is learner 11, the one updated below.
        classes->gLearnesList.mutate([](QList<LearnersModal> &list) {
            list[0].isPermissionSlipOngoing = true;
            list[0].isSignedOutAtOffice = true;
            list[0].isAbsent = true;
        });
        LearnerStatusOps::optimisticallyUpdateLearnerStatus("11", c.change);
        const LearnersModal &l = inList("11");
        EXPECT_EQ(l.isPresent, c.present) << c.name;
        EXPECT_EQ(l.isAbsent, c.absent) << c.name;
        EXPECT_EQ(l.isAbsentWithoutReason, c.withoutReason) << c.name;
        EXPECT_EQ(l.isNotInClass, c.notInClass) << c.name;
        EXPECT_EQ(l.isPermissionSlipOngoing, c.slip) << c.name;
        EXPECT_EQ(l.isSignedOutAtOffice, c.signedOut) << c.name;
    }
}

TEST_F(ClassroomRulesTest, AnUnknownLearnerGivesAnEmptySnapshotThatChangesNothing) {
    // Held as a value, not a reference: the final comparison needs a list that later edits cannot
    // change.
    const QList<LearnersModal> before = classes->gLearnesList.get();
    // An unknown id changes nothing and returns an empty snapshot. The ids that the list does hold
    // are written to the console, which is what the message below checks.
    const StatusSnapshot s = LearnerStatusOps::optimisticallyUpdateLearnerStatus("999", StatusChange::absentWithoutReason());
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(consoleHas("⚠️ The list holds: 11, 12, 13"));
    // The id passed here does exist, so it is the emptiness of the snapshot, not a failed lookup,
    // that has to stop the rollback from writing to learner 11.
    LearnerStatusOps::rollbackLearnerStatus("11", s);
    EXPECT_EQ(classes->gLearnesList.get(), before);
    // The roll call's own update writes the four flags and leaves the slip alone.
    LearnerStatusOps::rollcallOptimisticallyUpdateLearnerStatus("13", true, false, false, false, QStringLiteral("Ill"));
    EXPECT_EQ(inList("13").isAbsent, true);
    EXPECT_EQ(inList("13").absentReason, "Ill");
}

TEST_F(ClassroomRulesTest, ReloadRequestAlwaysReachesListenersAndEmptiesTheSelection) {
    classes->selectedLearners.set({inList("11")});
    // The flag starts out raised, the case in which a listener could miss a further request. The
    // reload has to lower it and raise it again, so listeners see false and then true.
    classes->refreshRequested.set(true);
    QList<bool> seen;
    // Reads the flag inside the notification, so the list holds the value at each signal and not
    // just the final one.
    QObject::connect(&classes->refreshRequested, &Notifier::changed, classes,
                     [&] { seen << classes->refreshRequested.get(); });
    LearnerStatusOps::reloadClassManagement();
    EXPECT_EQ(seen, (QList<bool>{false, true}));
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
}

// A card tap picks a learner and a second tap drops it; a learner without an id cannot be picked
// (it was added again at every tap and could never be dropped).
TEST_F(ClassroomRulesTest, ATapTogglesALearnerAndOneWithoutAnIdIsNeverPicked) {
    LearnersModal noId = learner("", "No", "Id", "1190");
    // An odd number of taps, so a plain toggle would leave the learner picked after the third one,
    // and an append without a match would leave three entries. Only refusing the learner gives an
    // empty selection.
    for (int tap = 0; tap < 3; ++tap)
        ClassRoster::toggleSelection(noId);
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
    EXPECT_FALSE(ClassRoster::isLearnerSelected(noId));
    ClassRoster::toggleSelection(inList("12"));
    ASSERT_EQ(classes->selectedLearners.get().size(), 1);
    EXPECT_TRUE(ClassRoster::isLearnerSelected(inList("12")));
    ClassRoster::toggleSelection(inList("12"));
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
}

TEST_F(ClassroomRulesTest, LearnerManagementTextsAndDisplayNames) {
    LearnersModal l;
    l.isAbsent = true;
    // Working out the text also fills in the record it is given, so this call has to come before
    // the two checks below, which read flags nobody set here.
    EXPECT_EQ(LearnerManagementStatusOps::getLearnerManagementStatusText(l), "Absent");
    EXPECT_EQ(l.isOnBus, false); // unset flags became false in the record itself
    EXPECT_EQ(l.isHasRollCall, false);
    // The management texts have their own wording: here it is "Signed out at Office", while the
    // status text for the same situation is "Signed Out At Office".
    EXPECT_EQ(LearnerManagementStatusOps::text(LearnerManagementStatus::SignedOutAtOffice), "Signed out at Office");
    // The full name wins once trimmed, even over a different name and surname. If it is empty,
    // name and surname are joined, and a missing part leaves no stray space: an empty name with
    // "Steyn" gives "Steyn". With nothing at all the fallback text is shown.
    struct Case {
        const char *full, *name, *surname, *shown;
    } cases[] = {{" Zoe Steyn ", "x", "y", "Zoe Steyn"}, {"", "Zoe", "Steyn", "Zoe Steyn"},
                 {"", "", "Steyn", "Steyn"},             {"", "", "", "Unknown Learner"}};
    for (const Case &c : cases) {
        LearnersModal m;
        m.fullName = QString::fromUtf8(c.full);
        m.name = QString::fromUtf8(c.name);
        m.surname = QString::fromUtf8(c.surname);
        EXPECT_EQ(LearnerManagementStatusOps::learnerDisplayName(m), c.shown);
    }
}

TEST_F(ClassroomRulesTest, ClassCardTexts) {
    // The values fit a running hash that multiplies by 31 and adds the next character: for "abc",
    // 97 * 31 = 3007, plus 98 is 3105, times 31 is 96255, plus 99 is 96354. The accents follow
    // from the text, so a change to the hash would recolour existing cards.
    EXPECT_EQ(ClassCardRules::stableHash("abc"), 96354);
    EXPECT_EQ(ClassCardRules::stableHash("Maths"), 74115659);
    EXPECT_EQ(ClassCardRules::stableHash(""), 0);
    // The accent depends on the case of the text: "abc" gives this colour, while the card named
    // "abc" is shown as "Abc" and gets 0xFF059669 in the table below.
    EXPECT_EQ(ClassCardRules::subjectAccent("abc"), 0xFFD97706u);
    EXPECT_EQ(ClassCardRules::subjectAccent("Maths"), 0xFF1D4ED8u);
    // A grade found in the name wins over the type: "Grade 11" has type 3 yet reads "Gr 11", while
    // "Hostel Block A" with the same type reads "Koshuis". The grade is taken out of the subject,
    // so "grade 7b english" leaves "english", but a name that is nothing but a grade is kept
    // whole.
    struct Case {
        const char *name, *type, *reg, *subject, *grade;
        quint32 accent;
        ClassCardStatus dot;
    } cases[] = {
        {"abc", "2", "0", "Abc", "Akademies", 0xFF059669, ClassCardStatus::Grey},
        {"", "", "1", "Untitled class", "Class", 0xFF65A30D, ClassCardStatus::Green},
        {"grade 7b english", "4", "0", "english", "Gr 7b", 0, ClassCardStatus::Grey},
        {"Grade 11", "3", "0", "Grade 11", "Gr 11", 0, ClassCardStatus::Grey},
        {"Hostel Block A", "3", "0", "Hostel Block A", "Koshuis", 0, ClassCardStatus::Grey},
    };
    for (const Case &c : cases) {
        ClassesModel m;
        m.id = QStringLiteral("abc");
        m.vakPrefix = QString::fromUtf8(c.name);
        m.typeId = QString::fromUtf8(c.type);
        m.regKlas = QString::fromUtf8(c.reg);
        EXPECT_EQ(ClassCardRules::subjectName(m), c.subject);
        EXPECT_EQ(ClassCardRules::gradeLabel(m), c.grade) << c.name;
        // An accent of 0 in a row means that the colour is not checked for it.
        if (c.accent) {
            EXPECT_EQ(ClassCardRules::subjectAccent(ClassCardRules::subjectName(m)), c.accent) << c.name;
        }
        // The dot is never amber: only a register class is green.
        EXPECT_EQ(ClassCardRules::statusForClass(m), c.dot) << c.name;
    }
    // Without learners, the four avatars pair the subject's first letter with each of the next
    // four: M with A, T, H and E.
    EXPECT_EQ(ClassCardRules::avatarInitials({}, "Mathematics"), (QStringList{"MA", "MT", "MH", "ME"}));
    // Learners come first and the list is filled up to four. The second learner has no name, so
    // that place takes the fallback, and the one-letter subject "X" is doubled to "XX".
    EXPECT_EQ(ClassCardRules::avatarInitials({learner("1", "zoe", "steyn", ""), learner("2", "", "", "")}, "X"),
              (QStringList{"ZS", "XX", "XX", "XX"}));
    // A text without letters has nothing to take initials from and gives "CL".
    EXPECT_EQ(ClassCardRules::fallbackInitials("42", 0), "CL");
    // The current day is passed in, so the results don't depend on the clock. It also serves as
    // the fallback for an empty or unreadable date: 20 May 2026 gives term 2 and year 2026.
    const QDate today(2026, 5, 20);
    EXPECT_EQ(ClassCardRules::termNumber("2024-11-03", today), 4);
    EXPECT_EQ(ClassCardRules::yearLabel("2024-11-03", today), 2024);
    EXPECT_EQ(ClassCardRules::termNumber("not a date", today), 2);
    EXPECT_EQ(ClassCardRules::yearLabel("", today), 2026);
    {
        // A moment the backend gives in UTC late in the evening is the next day here.
        const testutil::LocalZone zone("Africa/Johannesburg");
        // Johannesburg is two hours ahead of UTC, so 23:00Z on 31 December is 01:00 on 1 January
        // 2027. The same time without the Z is taken as local and stays in 2026. In the same way
        // 22:30Z on 31 March is 00:30 on 1 April, which moves it from term 1 to term 2.
        EXPECT_EQ(ClassCardRules::yearLabel("2026-12-31T23:00:00Z", today), 2027);
        EXPECT_EQ(ClassCardRules::yearLabel("2026-12-31 23:00:00", today), 2026);
        EXPECT_EQ(ClassCardRules::termNumber("2027-03-31T22:30:00Z", today), 2);
    }
}

TEST_F(ClassroomRulesTest, NextLessonComesOnlyFromALoadedTimetable) {
    ClassesModel c;
    c.id = QStringLiteral("401");
    // 11 March 2026 is a Wednesday, which is day 3 when Monday counts as 1. The expected texts
    // below all hang on this day and on the time of 9:00.
    const QDateTime wednesdayMorning(QDate(2026, 3, 11), QTime(9, 0));
    auto slot = [](const char *klas, int day, const char *start) {
        return TimeTableModel::fromJson(Json{{"KlasID", klas}, {"Dae", day}, {"Periode", 1}, {"PeriodeStart", start}});
    };
    // Builds the timetable's data by hand: five days in weekday form, or a cycle of ten numbered
    // days when weekdays is false.
    auto week = [](QList<TimeTableModel> entries, bool weekdays = true) {
        TimeTableGrid::Meta m;
        m.weekdayFormat = weekdays;
        m.days = weekdays ? 5 : 10;
        m.entries = std::move(entries);
        return m;
    };
    TimeTableGrid::Meta w = week({});
    EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), std::nullopt);
    // The 08:00 lesson has already started by 9:00 and the 09:30 one belongs to class 402, so
    // 10:30 is the next one for class 401.
    w = week({slot("401", 3, "08:00"), slot("401", 3, "10:30"), slot("402", 3, "09:30")});
    EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), QStringLiteral("Today 10:30"));
    // Day 4 is the day after, so it is called "Tomorrow". The hour loses its leading zero in the
    // text.
    w = week({slot("401", 4, "08:00")});
    EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), QStringLiteral("Tomorrow 8:00"));
    // Monday has already passed this week, so the search has to go round into the next week. A
    // lesson further off than tomorrow is labelled with its short day name.
    w = week({slot("401", 1, "07:45")});
    EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), QStringLiteral("Mon 7:45"));
    // A start that is no time of day counts as no lesson, even though its day matches.
    w = week({slot("401", 3, "-1")});
    EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), std::nullopt);

    // Without a whole week in weekday form there is no next lesson: no timetable, or a cycle of
    // numbered days (day 6 is no Saturday, day 8 no day of the week).
    EXPECT_EQ(ClassCardRules::nextLesson(c, nullptr, wednesdayMorning), std::nullopt);
    // Each round also holds a day 3 lesson at 10:30, which would read "Today 10:30" in weekday
    // form. An empty answer therefore shows that the format is what rules it out, not the lack of
    // a matching slot.
    for (int day : {3, 4, 6, 8}) {
        w = week({slot("401", day, "08:00"), slot("401", 3, "10:30")}, false);
        EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), std::nullopt) << day;
    }
    // The whole reply of a teacher's timetable, read as the editors read it.
    w = TimeTableGrid::readMeta(Json{{"timetableDayFormat", "numbers"}, {"data", Json::array({slot("401", 3, "10:30").toJson()})}});
    EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), std::nullopt);
    // The entry is the same as in the reply before; only timetableDayFormat differs, so that field
    // alone turns the answer from nothing into a lesson.
    w = TimeTableGrid::readMeta(Json{{"timetableDayFormat", "weekdays"}, {"data", Json::array({slot("401", 3, "10:30").toJson()})}});
    EXPECT_EQ(ClassCardRules::nextLesson(c, &w, wednesdayMorning), QStringLiteral("Today 10:30"));
}

TEST_F(ClassroomRulesTest, CardsAndFilters) {
    auto cls = [](const char *id, const char *tid, const char *reg) {
        ClassesModel c;
        c.id = QString::fromUtf8(id);
        c.tid = QString::fromUtf8(tid);
        c.regKlas = QString::fromUtf8(reg);
        c.vakPrefix = QStringLiteral("Class ") + c.id;
        return c;
    };
    const ClassesModel selected = cls("5", "9", "0");
    // With no classes loaded, the selected one still gets its card.
    EXPECT_EQ(ClassCardRules::classesForCards({}, selected), QList<ClassesModel>{selected});
    // The middle class has no id and must get no card. The selected class 5 is not in this list,
    // so it is put in front: 5, 1 and 2 make the three cards.
    const QList<ClassesModel> list{cls("1", "2001", "1"), cls("", "2001", "1"), cls("2", "3", "0")};
    const QList<ClassesModel> cards = ClassCardRules::classesForCards(list, selected);
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].id, "5");
    // A selected class that is already in the list is not added a second time, which leaves 1 and
    // 2.
    EXPECT_EQ(ClassCardRules::classesForCards(list, cls("2", "3", "0")).size(), 2);
    auto ids = [](const QList<ClassesModel> &l) {
        QStringList out;
        for (const ClassesModel &c : l)
            out << c.id;
        return out;
    };
    // The selected class stays under all three filters, although its tid of 9 matches neither of
    // the ids passed in. Class 2, with tid 3 and no register, drops out of Active and Mine.
    EXPECT_EQ(ids(ClassCardRules::filteredClasses(cards, ClassFilter::Active, selected, "", "1001")), (QStringList{"5", "1"}));
    EXPECT_EQ(ids(ClassCardRules::filteredClasses(cards, ClassFilter::Mine, selected, "2001", "1001")), (QStringList{"5", "1"}));
    EXPECT_EQ(ids(ClassCardRules::filteredClasses(cards, ClassFilter::All, selected, "", "")), (QStringList{"5", "1", "2"}));
}

TEST_F(ClassroomRulesTest, ContactAddressesAndTheRoadsThatCannotOpen) {
    ParentsDetailsModel p;
    p.title = QStringLiteral("Mrs");
    p.name = QStringLiteral("Lerato");
    p.surname = QStringLiteral("Steyn");
    p.cell = QStringLiteral("082 555 0101");
    p.email = QStringLiteral("lerato@example.org");
    EXPECT_EQ(ContactLinks::relationshipText(p), "Female");
    // The leading 0 is replaced by +27 and the spaces are kept, so "082 555 0101" becomes "+2782
    // 555 0101".
    EXPECT_EQ(ContactLinks::address(ContactKind::Call, p)->toString(), "tel:+2782 555 0101");
    EXPECT_EQ(ContactLinks::address(ContactKind::Sms, p)->toString(), "sms:+2782 555 0101");
    // The WhatsApp address takes digits only, without the plus and the spaces that the tel and sms
    // addresses keep.
    EXPECT_EQ(ContactLinks::address(ContactKind::WhatsApp, p)->toString(), "https://wa.me/27825550101");
    EXPECT_EQ(ContactLinks::address(ContactKind::Email, p)->toString(), "mailto:lerato@example.org");
    // A number that already starts with +27 is not prefixed again. whatsAppNumber removes the
    // spaces but keeps the plus; the address above is without it.
    EXPECT_EQ(ContactLinks::dialNumber("+27 82 1"), "+27 82 1");
    EXPECT_EQ(ContactLinks::whatsAppNumber("+27 82 1"), "+27821");

    // The desktop has no handler for calls and SMS: the Part's messages, nothing opened.
    launcher->refusedSchemes = {"tel", "sms"};
    EXPECT_FALSE(await(ContactLinks::contact(ContactKind::Call, p)));
    EXPECT_FALSE(await(ContactLinks::contact(ContactKind::Sms, p)));
    EXPECT_TRUE(await(ContactLinks::contact(ContactKind::WhatsApp, p)));
    EXPECT_TRUE(await(ContactLinks::contact(ContactKind::Email, p)));
    // An address with a refused scheme is not recorded as launched, so only the last two contacts
    // appear.
    EXPECT_EQ(launcher->launched, (QStringList{"https://wa.me/27825550101", "mailto:lerato@example.org"}));
    p.cell.clear();
    p.email.clear();
    EXPECT_FALSE(await(ContactLinks::contact(ContactKind::WhatsApp, p)));
    EXPECT_FALSE(await(ContactLinks::contact(ContactKind::Email, p)));
    // The toasts are listed in the order of the calls. They carry no title, which is why each text
    // starts with the colon.
    EXPECT_EQ(toastTexts(), (QStringList{": Unable to launch phone call", ": Unable to launch SMS",
                                         ": No phone number available for WhatsApp", ": No email address available"}));
}

TEST_F(ClassroomRulesTest, AStoredEmailIsOnlyEverTheAddressOfTheMessage) {
    // The first two rows are accepted, with outer spaces trimmed and dots and the plus kept. The
    // others contain a character that would end the address or add to it: in a mailto address a
    // question mark starts header fields such as bcc and a comma separates recipients. Such a text
    // is refused whole, not cut down to its first part.
    struct Case {
        const char *email;
        const char *url; // "" when refused
    } cases[] = {
        {"lerato@example.org", "mailto:lerato@example.org"},
        {"  o.brien+school@example.co.za ", "mailto:o.brien+school@example.co.za"},
        {"p@x.co.za?bcc=other@evil.example&body=Hi", ""},
        {"p@x.co.za?attach=/etc/passwd", ""},
        {"a@x.com,b@evil.example", ""},
        {"a@x.com;b@evil.example", ""},
        {"p@x.co.za#frag", ""},
        {"p@x.co.za%3Fbcc=e@evil.example", ""},
        {"p@x.co.za&subject=Hi", ""},
        {"p @x.co.za", ""},
        {"p@x.co.za\nbcc: e@evil.example", ""},
    };
    ParentsDetailsModel p;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        p.email = QString::fromUtf8(c.email);
        const std::optional<QUrl> url = ContactLinks::address(ContactKind::Email, p);
        // A refused address still comes back as a value, holding an empty URL. Code that only
        // tests whether the optional is set would take a refused address for a usable one.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(), c.url);
    }
    // A refused address never reaches the launcher and says it cannot be opened.
    p.email = QStringLiteral("p@x.co.za?bcc=other@evil.example");
    EXPECT_FALSE(await(ContactLinks::contact(ContactKind::Email, p)));
    EXPECT_TRUE(launcher->launched.isEmpty());
    // A refused address has its own message; "No email address available" is the one shown when
    // the field is empty.
    EXPECT_EQ(toastTexts(), QStringList{": Unable to launch email"});
}

TEST_F(ClassroomRulesTest, AStoredNumberIsOnlyEverTheNumberCalledOrTexted) {
    // Spaces, brackets, hyphens and a leading plus may appear in a number and are passed on as
    // they are. Letters and characters that separate or extend an address lead to refusal, and "-
    // -" is refused although its characters are allowed, because it has no digit.
    struct Case {
        const char *cell;
        const char *call, *sms; // "" when refused
    } cases[] = {
        {"082 555 0101", "tel:+2782 555 0101", "sms:+2782 555 0101"},
        {"+27 (82) 555-0101", "tel:+27 (82) 555-0101", "sms:+27 (82) 555-0101"},
        {"0825550101?body=Pay the fees to 123456", "", ""},
        {"0825550101,0831112222", "", ""},
        {"0825550101;ext=9", "", ""},
        {"0825550101&body=Hi", "", ""},
        {"0825550101#", "", ""},
        {"0825550101%3Fbody=Hi", "", ""},
        {"0825550101\n0831112222", "", ""},
        {"//evil.example/x", "", ""},
        {"call me", "", ""},
        {"- -", "", ""},
    };
    ParentsDetailsModel p;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        p.cell = QString::fromUtf8(c.cell);
        const std::optional<QUrl> call = ContactLinks::address(ContactKind::Call, p);
        const std::optional<QUrl> sms = ContactLinks::address(ContactKind::Sms, p);
        // As with email, a refusal is an empty URL inside a set optional, so both must be present
        // before their texts are compared.
        ASSERT_TRUE(call && sms);
        EXPECT_EQ(call->toString(), c.call);
        EXPECT_EQ(sms->toString(), c.sms);
    }
    // A refused number never reaches the launcher and says it cannot be opened.
    p.cell = QStringLiteral("0825550101?body=Pay the fees to 123456");
    EXPECT_FALSE(await(ContactLinks::contact(ContactKind::Sms, p)));
    EXPECT_FALSE(await(ContactLinks::contact(ContactKind::Call, p)));
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_EQ(toastTexts(), (QStringList{": Unable to launch SMS", ": Unable to launch phone call"}));
}

TEST_F(ClassroomRulesTest, MeritAwardTextsAndChecks) {
    LearnersModal noId = learner("", "No", "Id", "1000");
    LearnersModal noNumber = learner("14", "Thabo", "Nkosi", "");
    LearnersModal again = learner("11", "Zoe", "Steyn-Smit", "1203");
    // Five learners go in and three remain. The one without an id is dropped, and learner 11
    // appears twice: it keeps its first place but takes the later details, hence "Zoe Steyn-Smit"
    // at the front. The learner without an admission number stays among the awarded.
    MeritAward award("Merit", {learner("11", "Zoe", "Steyn", "1203"), noId, learner("12", "Kagiso", "Radebe", "1207"), again, noNumber},
                     "No QR code at rollcall");
    ASSERT_EQ(award.awardedLearners().size(), 3);
    EXPECT_EQ(award.signerNames(), (QStringList{"Zoe Steyn-Smit", "Kagiso Radebe", "Thabo Nkosi"}));
    EXPECT_EQ(award.notes, "No QR code at rollcall");
    // Both messages appear at the start, since nothing is chosen and nobody has signed. Each one
    // goes away by itself once its part is done.
    EXPECT_EQ(award.validationMessages(), (QStringList{"Please select Merit", "Please add all signatures"}));
    EXPECT_EQ(award.signatureHeading(), "Signature needed to assign () ");
    // Choosing a name that is not among the given types returns false.
    EXPECT_FALSE(award.choose("Missing", {}));
    const QList<DisciplineModel> types{DisciplineModel::fromJson(Json{{"ID", 12}, {"Beskrywing", "Helpful"}})};
    EXPECT_TRUE(award.choose("Helpful", types));
    EXPECT_EQ(award.validationMessages(), QStringList{"Please add all signatures"});
    // The three lists run parallel, one entry per awarded learner in order. The second learner has
    // no signature but is marked 1 in both other lists, and this counts as complete.
    award.setSignatures({"AAA", "", "CCC"}, {0, 1, 0}, {0, 1, 0});
    EXPECT_TRUE(award.validationMessages().isEmpty());
    // Each number is followed by a comma, including the last. The third learner has no number and
    // adds nothing here, while the signature, refuse and witness texts still have three entries.
    EXPECT_EQ(award.admissionNumbersText(), "1203,1207,");
    // Each signature is followed by the separator ",;,". The empty second one leaves two
    // separators in a row, which keeps its place in the sequence.
    EXPECT_EQ(award.signaturesText(), "AAA,;,,;,CCC,;,");
    EXPECT_EQ(award.refuseText(), "0,1,0,");
    EXPECT_EQ(award.witnessText(), "0,1,0,");
}

// A duplicate in each form the backend sends it is not an award given.
TEST_F(ClassroomRulesTest, ADuplicateInAnyFormIsNotAnAwardGiven) {
    const std::pair<Json, const char *> forms[] = {{Json(true), "duplicate"}, {Json(1), "duplicate"},  {Json("1"), "duplicate"},
                                                   {Json("true"), "duplicate"}, {Json(false), "success"}, {Json(0), "success"},
                                                   {Json("0"), "success"},      {Json(), "success"}};
    // Every reply reports success, so isDuplicate alone decides the outcome. The text "0" has to
    // read as false although it is not empty, and a null entry stands for a reply in which the key
    // is missing.
    for (const auto &[flag, outcome] : forms) {
        Json data = Json::object();
        if (!flag.is_null())
            data["isDuplicate"] = flag;
        backend.reply("addDiscipline", Json{{"success", true}, {"data", data}});
        EXPECT_EQ(await(ClassService::processSingleDemerit("1101", DisciplineAward{})), outcome) << flag.dump();
    }
}

TEST_F(ClassroomRulesTest, MeritAwardSendsOnePerLearnerAndNamesTheFailures) {
    // The reply depends on the admission number, which gives one learner of each outcome: 1101 is
    // added, 1102 is a duplicate and the remaining one is refused.
    backend.replyWith("addDiscipline", [](const StandInRequest &r) {
        const QString n = r.field("AdminNr");
        if (n == "1101")
            return StandInReply::json(Json{{"success", true}, {"data", Json{{"isDuplicate", false}}}});
        if (n == "1102")
            return StandInReply::json(Json{{"success", true}, {"data", Json{{"isDuplicate", true}}}});
        return StandInReply::json(Json{{"success", false}, {"desc", "Learner left"}});
    });
    MeritAward award("Demerit", classes->gLearnesList.get());
    award.choose("Late", {DisciplineModel::fromJson(Json{{"ID", "7"}, {"Beskrywing", "Late"}})});
    award.setSignatures({"S1", "S2", "S3"}, {0, 0, 0}, {0, 0, 0});
    const MeritAwardOutcome out = await(award.submit("401", "2001", false));
    // One learner reached is enough for the whole submission to count as ok, even with a duplicate
    // and a failure beside it.
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(backend.count("addDiscipline"), 3);
    const StandInRequest sent = *backend.last("addDiscipline");
    EXPECT_EQ(sent.field("KlasID"), "401");
    EXPECT_EQ(sent.field("Onderwyser"), "2001");
    EXPECT_EQ(sent.field("DID"), "7");
    // Each request carries the signatures of the whole group and not just those of its own
    // learner; only the admission number tells the requests apart here.
    EXPECT_EQ(sent.field("signatureEncoded"), "S1,;,S2,;,S3,;,");
    EXPECT_EQ(sent.field("signatureRefuse"), "0,0,0,");
    // Only the refused learner is listed as failed. The duplicate is counted separately in the
    // message.
    EXPECT_EQ(out.failed, QStringList{"Anele Mthembu"});
    EXPECT_TRUE(toasted("Partially Added: Demerit added for 1 learner. 1 already received this demerit in the last 5 minutes. "
                        "Not added for: Anele Mthembu."));

    // Nobody succeeded: an error that names them, and a failure.
    backend.reply("addDiscipline", refused("Closed"));
    // Cleared so that the check below can only find the message of the second submission.
    toaster.shown.clear();
    // The same award is submitted again and goes to all three, so the learner who was added the
    // first time is now named among the failures too.
    const MeritAwardOutcome none = await(award.submit("401", "2001", false));
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(toasted("Error: The demerit was not added. Not added for: Zoe Steyn, Kagiso Radebe, Anele Mthembu."));

    // A learner without an admission number cannot be sent: not awarded, and named, never "added".
    LearnersModal nameless = classes->gLearnesList.get().first();
    nameless.toelatingsnommer.clear();
    MeritAward unsent("Demerit", {nameless});
    unsent.choose("Late", {DisciplineModel::fromJson(Json{{"ID", "7"}, {"Beskrywing", "Late"}})});
    unsent.setSignatures({"S1"}, {0}, {0});
    // The count covers the whole test, so it is compared with its value before the submission to
    // show that no request went out.
    const int before = backend.count("addDiscipline");
    toaster.shown.clear();
    const MeritAwardOutcome never = await(unsent.submit("401", "2001", false));
    EXPECT_FALSE(never.ok);
    EXPECT_EQ(never.failed, QStringList{nameless.fullName.trimmed()});
    EXPECT_EQ(backend.count("addDiscipline"), before);
}

// Offline, the awards are kept to be sent later: said as saved offline, never as added, counted
// as reached (a kept award is not sent to them again); beside another outcome it names whose
// award waits.
TEST_F(ClassroomRulesTest, MeritAwardKeptOfflineIsNotSaidAsAdded) {
    // Records the requests that are put aside while offline, so it has to exist before the award
    // is submitted.
    RecordingOfflineQueue queue;
    setOnline(false);
    MeritAward award("Merit", classes->gLearnesList.get());
    award.choose("Helpful", {DisciplineModel::fromJson(Json{{"ID", "12"}, {"Beskrywing", "Helpful"}})});
    award.setSignatures({"S1", "S2", "S3"}, {0, 0, 0}, {0, 0, 0});
    const MeritAwardOutcome out = await(award.submit("401", "2001", true));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(queue.endpoints, (QStringList{"addDiscipline", "addDiscipline", "addDiscipline"}));
    // A queued award counts as reached, so ok is true, but succeeded stays empty: that list is for
    // awards the backend has confirmed.
    EXPECT_EQ(out.reachedIds, (QStringList{"11", "12", "13"}));
    EXPECT_TRUE(out.succeeded.isEmpty());
    // One toast speaks for all three queued awards, without names, because nobody had a different
    // outcome.
    EXPECT_EQ(toastTexts(), QStringList{"Saved offline: The merit will be sent once you are back online."});
    setOnline(true);

    struct Case {
        const char *name;
        MeritAwardOutcome o;
        const char *text;
    };
    // outcomeMessage works from the lists of names alone, so mixed outcomes can be filled in by
    // hand without sending anything.
    MeritAwardOutcome withFailure;
    withFailure.queued = QStringList{"Zoe Steyn"};
    withFailure.failed = QStringList{"Anele Mthembu"};
    MeritAwardOutcome withNoReply;
    withNoReply.queued = QStringList{"Zoe Steyn"};
    withNoReply.noReply = QStringList{"Kagiso Radebe"};
    const Case cases[] = {
        {"a failure beside", withFailure,
         "Not added for: Anele Mthembu. The demerit for Zoe Steyn will be sent once you are back online."},
        {"no reply beside", withNoReply,
         "The demerit for Zoe Steyn will be sent once you are back online. No reply came in time: the demerit may have been "
         "added for Kagiso Radebe. Please check their merits before adding it again."},
    };
    for (const Case &c : cases) {
        // The false selects the wording for a demerit, as it does in submit.
        const auto m = MeritAward::outcomeMessage(c.o, false);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->text, c.text) << c.name;
        // With a failure or a missing reply beside the queued award, the message may not look like
        // a success, whatever other kind it has.
        EXPECT_NE(m->kind, MeritAward::Message::Kind::Success) << c.name;
    }
}

TEST_F(ClassroomRulesTest, MeritTotalsAndCategories) {
    auto merit = [](Json punte) { return LearnerMeritsModel::fromJson(Json{{"Punte", std::move(punte)}}); };
    // Points may be numbers or text. Positive ones add up to merits and negative ones to demerits,
    // which keep their sign: 5 and "-3" give 5 and -3. The unreadable "abc" and the zero add to
    // neither.
    const MeritTotals t = MeritTotals::of({merit(5), merit("-3"), merit("abc"), merit("0")});
    EXPECT_EQ(t.merits, 5);
    EXPECT_EQ(t.demerits, -3);
    EXPECT_EQ(MeritTotals::of({merit(-2)}).merits, 0);

    // No points are given here, and they read as the text "0". The status arrives as the number 1
    // but is written back as the text "1".
    const MeritCategoryModel c = MeritCategoryModel::fromJson(Json{{"ID", 3}, {"Status", 1}});
    EXPECT_EQ(c.punte, "0");
    EXPECT_TRUE(c.active);
    EXPECT_TRUE(MeritCategoryModel::fromJson(Json{{"Status", "1"}}).active);
    // Any other status tried here, including a word such as "yes" and null, makes the category
    // inactive.
    for (const Json &off : {Json("0"), Json("yes"), Json()})
        EXPECT_FALSE(MeritCategoryModel::fromJson(Json{{"Status", off}}).active);
    EXPECT_EQ(c.toJson()["Status"], "1");
    EXPECT_EQ(c.toJson().begin().key(), "ID");
}

// A teacher's presence answered once another school was chosen (or after a sign-out): nobody is
// told there that "your presence was not recorded" (or sent home), and a presence the school took
// is kept for the school it was signed at, not read as the one now chosen.
TEST_F(ClassroomRulesTest, APresenceAnsweredAfterASchoolSwitchOrASignOutIsNotToldThere) {
    followSessionAndSchool();
    PresenceController &presence = PresenceController::ensure();
    PresenceController::Pending pending;
    pending.teacherId = QStringLiteral("2001");
    pending.reason = PresenceReason::isPresent;
    pending.date = QStringLiteral("2026-03-11");
    pending.time = QStringLiteral("07:30:00");
    // Each way of leaving is tried with both answers, because a refusal tests that nothing is told
    // and an accepted presence also tests which school is stored.
    for (const bool refusedIt : {true, false})
        for (const Leave &leave : leavings()) {
            SCOPED_TRACE(std::string(leave.name) + (refusedIt ? ", refused" : ", taken"));
            // Each round signs in again and chooses school 77, since the round before ended by
            // leaving one of them.
            KvStore::instance().setString("TOKEN", kToken);
            Di::find<UserController>().isLoggedIn.set(true);
            Di::find<UserController>().sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Sipho"}}));
            chooseSchool(QStringLiteral("77"));
            backend.reply("teacherPresent", refusedIt ? refused("Not in range") : ok());
            backend.hold("teacherPresent"); // answered only once the school or session is left
            bool done = false;
            PresenceController::Signature signature;
            signature.images = {QStringLiteral("iVBOR")};
            signature.refused = {0};
            signature.witnessed = {0};
            // Started without awaiting, because its reply is held until the release further down
            // and awaiting here would never get there. What the coroutine needs is passed as
            // parameters, which live in its frame; captures would belong to the lambda object,
            // which is gone once this statement ends. done is only pointed to, so the round has to
            // wait for it before it goes out of scope.
            fireAndForget([](PresenceController *p, PresenceController::Pending pend, PresenceController::Signature sig, bool *d) -> QCoro::Task<> {
                co_await p->completePresence(std::move(pend), std::move(sig));
                *d = true;
            }(&presence, pending, signature, &done), "presence");
            // The request must be on its way before the school or session is left; otherwise the
            // answer would not be a late one.
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("teacherPresent") > 0; }));
            leave.go();
            // Leaving may show toasts of its own. Clearing after it and before the release means
            // that the check sees only what the late answer causes.
            toaster.shown.clear();
            backend.release("teacherPresent");
            ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
            EXPECT_FALSE(toastTexts().join(" | ").contains("presence")) << toastTexts().join(" | ").toStdString();
            if (!refusedIt) {
                // The stored school is the one the presence was signed at, even when another one
                // has been chosen by the time the answer arrives.
                EXPECT_EQ(KvStore::instance().getString(PresenceController::kSchoolKey), "77");
            }
            // The wait above looks for a count greater than zero, so a request left over from this
            // round would end the next round's wait too early.
            backend.clearRequests();
        }
}

// The class's first load or its next page answered once another school is chosen (or another user
// signed in) is the last one's: neither is added to the list held now, and no further page is asked.
TEST_F(ClassroomRulesTest, ARosterReadAnsweredAfterASwitchIsNotAdded) {
    const auto learners = [](int from, int count) {
        Json out = Json::array();
        for (int i = from; i < from + count; ++i)
            out.push_back(Json{{"ID", QString::number(i)}, {"FullName", "Learner " + QString::number(i)}});
        return out;
    };
    // Each case changes just one of the two, the school id or the session token, so either change
    // alone must be enough to discard the late reply.
    const struct {
        const char *name;
        bool firstLoad; // else the next page
        QString token, sid;
    } cases[] = {
        {"first load, school", true, QString::fromLatin1(kToken), "78"},
        {"first load, user", true, "another-session", "77"},
        {"next page, school", false, QString::fromLatin1(kToken), "78"},
        {"next page, user", false, "another-session", "77"},
    };
    // Kept as a copy because forgetSchool clears the selection, and each round has to begin with
    // the same class.
    const ClassesModel cls = classes->selectedClass.get();
    ASSERT_FALSE(cls.id.isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        classes->selectedClass.set(cls); // the last case's switch forgot it
            backend.reply("getChildrenDetails", ok(learners(1, ClassRoster::kPageSize)));
        ClassRoster roster;
        await(roster.firstLoad(false));
        // A full page is needed here: hasMore has to be true, or loadMore would send no request
        // and the next-page cases would test nothing.
        ASSERT_EQ(classes->gLearnesList.get().size(), ClassRoster::kPageSize);
        ASSERT_TRUE(roster.hasMore());
        // The late reply uses ids from 900 upwards, apart from the first page's ids that start at
        // 1, so any of its learners in the list can be recognised.
        backend.reply("getChildrenDetails", ok(learners(900, ClassRoster::kPageSize)));
        backend.hold("getChildrenDetails"); // answered only after the sign-in below
        const int asked = backend.count("getChildrenDetails");
        // The task begins running when it is called, so the request goes out now, and it is kept
        // to be awaited after the switch. The count is checked next to be sure that the request
        // was sent under the old sign-in.
        QCoro::Task<> late = c.firstLoad ? roster.firstLoad(false) : roster.loadMore();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == asked + 1; }));
        signIn(c.token, c.sid);
        // Only the first-load cases empty the class state. In the next-page cases the first page
        // stays in the list, so an append of the late page would show.
        if (c.firstLoad)
            classes->forgetSchool(); // as the switch does: the class controller keeps none of it
        backend.release("getChildrenDetails");
        // Awaited before the checks, so the late reply has been fully handled by then. The task is
        // moved in because it cannot be copied.
        await(std::move(late));
        for (const LearnersModal &l : classes->gLearnesList.get())
            EXPECT_LT(l.id.toInt(), 900) << l.id.toStdString();
        // Discarding the reply must also leave the roster at rest: no loading flag stuck, no
        // failure reported, the page index back at 0 and nothing more to fetch.
        EXPECT_FALSE(roster.hasMore());
        EXPECT_FALSE(roster.loading());
        EXPECT_FALSE(roster.loadingMore());
        EXPECT_FALSE(roster.failed());
        EXPECT_EQ(roster.pageIndex(), 0);
        EXPECT_EQ(backend.count("getChildrenDetails"), asked + 1);
        await(roster.loadMore()); // nothing further of the last school's class is asked for
        EXPECT_EQ(backend.count("getChildrenDetails"), asked + 1);
    }
    backend.delay("getChildrenDetails", 0);
}
