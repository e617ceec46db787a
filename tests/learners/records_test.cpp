// The class, timetable, learner-class and absence-reason records: what they read from loose
// replies (numbers as text, missing keys, wrong kinds) and what they write back.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "models/learners/classes_model.h"
#include "models/learners/learner_class_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/sasams_absent_reasons_model.h"
#include "models/learners/time_table_model.h"
#include "models/notes/learner_notes_model.h"
#include "models/record_fields.h"
#include "test_util.h"

namespace records_test_detail {
// The text is measured up to its terminating zero, so it must be a plain C string.
Json parse(const char *text) { return parseJson(QByteArray(text)); }
} // namespace records_test_detail

using records_test_detail::parse;

TEST(ClassRecords, ClassesReadEveryValueAsTextAndWriteTheScreensKeys) {
    const ClassesModel empty = ClassesModel::fromJson(Json::object());
    EXPECT_EQ(empty.id, "");
    // A null QString also equals "", so only this check tells a key read as empty text from a
    // field left unset.
    EXPECT_FALSE(empty.id.isNull());
    EXPECT_EQ(empty.regKlas, "0");
    EXPECT_EQ(empty.vakPrefix, "");

    // Mixes numbers, text and an explicit null: the null RegKlas takes the same "0" as a missing
    // one.
    const ClassesModel c = ClassesModel::fromJson(parse(R"({"ID":12,"SID":501,"TID":"7","VakPrefix":"grade 7a",
        "TypeID":2,"RegKlas":null,"Subject_ID":"3,4","Datum":"2025-01-15"})"));
    EXPECT_EQ(c.id, "12");
    EXPECT_EQ(c.typeId, "2");
    EXPECT_EQ(c.regKlas, "0");
    // Comparing the text pins the key order too. Several names differ between reading and writing:
    // TID is written as Teacher, VakPrefix as Vak, TypeID as classType and Subject_ID as Subjects.
    EXPECT_EQ(dumpJsonText(c.toJson()),
              R"({"ID":"12","SkooliD":"501","Teacher":"7","Vak":"grade 7a","classType":"2","Datum":"2025-01-15","RegKlas":"0","Subjects":"3,4"})");
    // A record that never went through fromJson has null strings, and these are written as JSON
    // null instead of "" or "0".
    EXPECT_EQ(dumpJsonText(ClassesModel{}.toJson()),
              R"({"ID":null,"SkooliD":null,"Teacher":null,"Vak":null,"classType":null,"Datum":null,"RegKlas":null,"Subjects":null})");
}

TEST(ClassRecords, DisplayNameUpperCasesTheFirstCharacterOnly) {
    struct Case {
        QString name, shown;
    };
    // The null and the empty name guard against reading a first character that isn't there; "7b"
    // starts with a digit, which has no upper case, so it stays as it is.
    for (const Case &c : {Case{QString(), ""}, Case{"", ""}, Case{"a", "A"}, Case{"abc", "Abc"}, Case{"grade 7a", "Grade 7a"},
                          Case{"7b", "7b"}}) {
        ClassesModel m;
        m.vakPrefix = c.name;
        EXPECT_EQ(m.displayName(), c.shown) << c.name.toStdString();
    }
}

TEST(ClassRecords, TypesAndRoomsLeaveMissingValuesUnset) {
    const ClassTypesModel t = ClassTypesModel::fromJson(parse(R"({"Name":"Register Class"})"));
    // Unlike ClassesModel, where a missing ID becomes empty text, the id stays null here and is
    // therefore written back as null.
    EXPECT_TRUE(t.id.isNull());
    EXPECT_EQ(dumpJsonText(t.toJson()), R"({"ID":null,"Name":"Register Class"})");
    const ClassLokaal r = ClassLokaal::fromJson(parse(R"({"ID":31,"Lokaal":"A01"})"));
    EXPECT_EQ(r.id, "31");
    EXPECT_EQ(dumpJsonText(r.toJson()), R"({"ID":"31","Lokaal":"A01"})");
}

TEST(ClassRecords, SubjectsCheckTheKindOfEveryKnownKey) {
    // Selected and IsCustom both arrive as the text "1" but follow different rules: the text sets
    // isCustom and leaves selected false.
    const SubjectModal s = SubjectModal::fromJson(parse(R"({"Id":3,"Subject_ID":7,"Name":"Maths","Selected":"1","IsCustom":"1",
        "SubjectGrade":10,"Code":"MAT","PrintOrder":2})"));
    EXPECT_EQ(s.id, 3);
    EXPECT_EQ(s.subjectId, 7);
    EXPECT_FALSE(s.selected); // only the number 1 selects
    EXPECT_TRUE(s.isCustom);
    EXPECT_TRUE(SubjectModal::fromJson(parse(R"({"Selected":1})")).selected);
    // A known key of the wrong kind refuses the whole record instead of taking a default. The
    // fractional SID shows that 1.5 is not cut down to 1.
    for (const char *bad : {R"({"Id":"3"})", R"({"Name":5})", R"({"Code":1})", R"({"PrintOrder":"2"})", R"({"SID":1.5})"})
        EXPECT_THROW(SubjectModal::fromJson(parse(bad)), RecordError) << bad;
}

TEST(LearnerClassRecord, ReadsLooselyWithItsDefaults) {
    // A class_id that is no number falls back to 0 and does not throw, so this record is read
    // leniently where SubjectModal is strict.
    const LearnerClassModel none = LearnerClassModel::fromJson(parse(R"({"class_id":"abc"})"));
    EXPECT_EQ(none.classId, 0);
    EXPECT_EQ(none.className, "Unknown Class");
    EXPECT_EQ(none.teacherName, "No teacher assigned");
    EXPECT_FALSE(none.chatIsActive);
    EXPECT_EQ(none.toString(), "LearnerClassModel(classId: 0, className: Unknown Class, teacherName: No teacher assigned, chatRoomId: null)");
    struct Case {
        const char *json;
        bool active;
    };
    // True, 1 and their texts switch the chat on; other text such as "yes" counts as off and
    // raises no error.
    for (const Case &c : {Case{R"({"chat_is_active":true})", true}, Case{R"({"chat_is_active":"true"})", true},
                          Case{R"({"chat_is_active":1})", true}, Case{R"({"chat_is_active":"1"})", true},
                          Case{R"({"chat_is_active":"0"})", false}, Case{R"({"chat_is_active":"yes"})", false}})
        EXPECT_EQ(LearnerClassModel::fromJson(parse(c.json)).chatIsActive, c.active) << c.json;
    // Ids sent as text become numbers, "406" giving 406. The unreadable teacher_id "x" becomes
    // unset, not 0 as class_id does, and is written as null; grade goes the other way, from the
    // number 12 to the text "12".
    const LearnerClassModel m = LearnerClassModel::fromJson(parse(R"({"class_id":"406","teacher_id":"x","chat_room_id":"9406",
        "chat_room_name":"12A chat","grade":12})"));
    EXPECT_EQ(m.classId, 406);
    EXPECT_EQ(m.teacherId, std::nullopt);
    EXPECT_EQ(m.chatRoomId, 9406);
    EXPECT_EQ(dumpJsonText(m.toJson()),
              R"({"class_id":406,"class_name":"Unknown Class","grade":"12","teacher_id":null,"teacher_name":"No teacher assigned","chat_room_id":9406,"chat_room_name":"12A chat","chat_is_active":false})");
}

TEST(LearnerRecord, StatusFlagsReadTruthValuesOneZeroAndTheirTexts) {
    struct Case {
        const char *flag;
        std::optional<bool> read; // none: the record is refused
    };
    // Each flag is raw JSON, so 1 is a number and R"("1")" is text. Letter case is ignored in the
    // texts, but nothing is trimmed, so " 1" is refused, and so is 1.0, a floating-point number in
    // JSON.
    const Case cases[] = {
        {"true", true},   {"false", false}, {"1", true},      {"0", false},    {R"("1")", true},
        {R"("0")", false}, {R"("true")", true}, {R"("FALSE")", false}, {R"("True")", true},
        {"2", std::nullopt}, {"-1", std::nullopt}, {"1.0", std::nullopt}, {R"("yes")", std::nullopt},
        {R"("")", std::nullopt}, {R"(" 1")", std::nullopt}, {"[]", std::nullopt},
    };
    for (const Case &c : cases) {
        // The same flag goes into both keys, so one row checks that absence and bus status follow
        // the same rule.
        const Json j = parse((std::string(R"({"ID":"7","_isAbsent":)") + c.flag + R"(,"_isOnBus":)" + c.flag + "}").c_str());
        if (!c.read) {
            EXPECT_THROW(LearnersModal::fromJson(j), RecordError) << c.flag;
            continue;
        }
        const LearnersModal l = LearnersModal::fromJson(j);
        EXPECT_EQ(l.isAbsent, c.read) << c.flag;
        EXPECT_EQ(l.isOnBus, c.read) << c.flag;
        // Whatever form was read, a JSON boolean is written: the text "1" comes back as true.
        EXPECT_EQ(l.toJson()["_isAbsent"], Json(*c.read)) << c.flag;
    }
    // The other checks stay: a start time that is no date-time still refuses the record.
    EXPECT_THROW(LearnersModal::fromJson(parse(R"({"_isAbsent":"1","startTime":"yesterday"})")), RecordError);
}

// The defaults of missing keys are shared by every record read; reading one record must not
// change what the next one gets.
TEST(LearnerRecord, MissingKeysTakeTheirDefaultsRecordAfterRecord) {
    // The empty object comes again after the Surname record, so a default altered by that read
    // would show in the third round. The last text checks that an explicit null counts as a
    // missing key.
    for (const char *text : {R"({})", R"({"Surname":"Dlamini"})", R"({})", R"({"Name":null,"_isAbsent":null})"}) {
        const LearnersModal l = LearnersModal::fromJson(parse(text));
        EXPECT_EQ(l.id, "") << text;
        EXPECT_FALSE(l.id.isNull()) << text;
        EXPECT_EQ(l.name, "") << text;
        EXPECT_FALSE(l.fullName.isNull()) << text;
        EXPECT_EQ(l.regKlas, "None") << text;
        EXPECT_EQ(l.absent, "0") << text;
        EXPECT_TRUE(l.status.isNull()) << text; // no default: stays unset
        EXPECT_EQ(l.isAbsent, false) << text;
        EXPECT_EQ(l.isOnBus, false) << text;
    }
    // The exception is caught by hand because its message is checked as well: it must name the
    // record and the key at fault.
    try {
        LearnersModal::fromJson(parse(R"({"_isPresent":"maybe"})"));
        ADD_FAILURE() << "a flag that is no truth value refuses the record";
    } catch (const RecordError &e) {
        EXPECT_STREQ(e.what(), R"(LearnersModal: "_isPresent" is not a truth value)");
    }
}

TEST(AbsenceReasonRecord, ReadsNumbersAsTextAndKeepsTheIdUnsetWhenMissing) {
    const auto r = SasamsAbsentReasonsModel::fromJson(parse(R"({"ID":4,"ReasonID":11,"Reason":"Doctor Appointment"})"));
    EXPECT_EQ(r.id, "4");
    EXPECT_EQ(r.reasonId, "11");
    EXPECT_EQ(r.reasonAfr, "");
    EXPECT_EQ(r.status, "");
    // Only the ID is written as null when missing; the other absent texts become "".
    EXPECT_EQ(dumpJsonText(SasamsAbsentReasonsModel::fromJson(parse(R"({"Reason":"Illness"})")).toJson()),
              R"({"ID":null,"ReasonID":"","Reason":"Illness","ReasonAfr":"","Status":""})");
}

TEST(TimeTableRecord, ReadsDaysPeriodsAndBreaksByItsRules) {
    // A record without a Year takes it from the clock, so the clock is fixed to make "2026"
    // certain, and reset at the end for the tests that follow.
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    struct Case {
        const char *json;
        std::optional<int> dae, periode, breakTime;
        const char *vak, *start;
    };
    // A missing or null Dae gives 1, but one that is there and unreadable, "abc", gives -1. Spaces
    // around a number are accepted: " 4 " reads as 4.
    const Case cases[] = {
        {R"({})", 1, 1, -1, "None", "-1"},
        {R"({"Dae":"abc","Periode":"3"})", -1, 3, -1, "None", "-1"},
        {R"({"Dae":2,"Periode":" 4 ","breakTime":1,"VakPrefix":"Break","PeriodeStart":"10:00"})", 2, 4, 1, "Break", "10:00"},
        {R"({"Dae":null,"breakTime":null})", 1, 1, -1, "None", "-1"},
    };
    for (const Case &c : cases) {
        const TimeTableModel m = TimeTableModel::fromJson(parse(c.json));
        EXPECT_EQ(m.dae, c.dae) << c.json;
        EXPECT_EQ(m.periode, c.periode) << c.json;
        EXPECT_EQ(m.breakTime, c.breakTime) << c.json;
        EXPECT_EQ(m.vakPrefix, c.vak) << c.json;
        EXPECT_EQ(m.periodeStart, c.start) << c.json;
        EXPECT_EQ(m.year, "2026") << c.json;
    }
    // breakTime is stricter than Dae and Periode: it refuses text and 1.0. A list in place of an
    // object is refused too.
    for (const char *bad : {R"({"breakTime":"1"})", R"({"breakTime":1.0})", R"([])"})
        EXPECT_THROW(TimeTableModel::fromJson(parse(bad)), RecordError) << bad;
    // A Year in the reply wins over the clock's 2026. Dae and Periode turn from text into numbers,
    // KlasID from a number into text.
    const TimeTableModel m = TimeTableModel::fromJson(parse(R"({"ID":5,"Dae":"2","Periode":"3","KlasID":411,"Year":"2025"})"));
    EXPECT_EQ(dumpJsonText(m.toJson()),
              R"({"ID":"5","SID":null,"Year":"2025","Dae":2,"Periode":3,"KlasID":"411","VakPrefix":"None","PeriodeStart":"-1","PeriodeEnd":"-1","KlasLokaalID":"","TeacherFullName":"","TeacherID":"","breakTime":-1})");
    EXPECT_EQ(TimeTableModel{}.dae, std::nullopt); // the "nothing found" record
    Clock::reset();
}

TEST(TimeTableGrid, BreakPeriodsAndLabels) {
    QList<TimeTableModel> entries;
    // Period 3 is marked as a break twice and must be listed once; period 1 has no breakTime,
    // reads as -1 and is no break.
    for (const char *j : {R"({"Periode":3,"breakTime":1})", R"({"Periode":1})", R"({"Periode":3,"breakTime":1})",
                          R"({"Periode":6,"breakTime":1})"})
        entries << TimeTableModel::fromJson(parse(j));
    const QList<int> breaks = TimeTableGrid::breakPeriods(entries);
    EXPECT_EQ(breaks, (QList<int>{3, 6}));
    // A break takes up a row but no number: with period 3 as the break, row 4 is labelled "P3", so
    // five rows end at "P4".
    EXPECT_EQ(TimeTableGrid::periodLabels(5, {3}), (QStringList{"P1", "P2", "Break", "P3", "P4"}));
    EXPECT_EQ(TimeTableGrid::periodLabels(8, {3}), (QStringList{"P1", "P2", "Break", "P3", "P4", "P5", "P6", "P7"}));
    QStringList weekdays, numbers;
    // Weekday names run out after day 7, so days 8 and 9 get empty labels, while numbered days go
    // on to "Day 9".
    for (int d = 1; d <= 9; ++d) {
        weekdays << TimeTableGrid::dayLabel(d, true, 9);
        numbers << TimeTableGrid::dayLabel(d, false, 9);
    }
    EXPECT_EQ(weekdays, (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "", ""}));
    EXPECT_EQ(numbers.first(), "Day 1");
    EXPECT_EQ(numbers.last(), "Day 9");
}

TEST(TimeTableGrid, SlotParamsAreOneRecordAsJsonText) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    TimeTableGrid::Slot add;
    add.klasId = "411";
    add.dae = 2;
    add.periode = 5;
    add.klasLokaalId = "0";
    add.channelId = "501";
    add.teacherFullName = "Mrs Thandi Mokoena";
    const Json params = TimeTableGrid::slotParams(add, true);
    EXPECT_EQ(params["force"], "1");
    // The params value is itself JSON text, a list holding one slot with its numbers as text. The
    // channel id fills both ChannelID and SID, Year comes from the fixed clock, and no ID is
    // written because the slot has none.
    EXPECT_EQ(params["params"].get<std::string>(),
              R"([{"KlasID":"411","Dae":"2","Periode":"5","KlasLokaalID":"0","ChannelID":"501","SID":"501","Year":"2026","VakPrefix":"","TeacherFullName":"Mrs Thandi Mokoena"}])");
    TimeTableGrid::Slot remove = add;
    remove.id = "77";
    const Json removed = parseJson(QByteArray::fromStdString(TimeTableGrid::slotParams(remove)["params"].get<std::string>()));
    // ID must be the first key, which the check can see only because Json keeps keys in the order
    // they were added.
    EXPECT_EQ(removed[0].begin().key(), "ID");
    EXPECT_FALSE(TimeTableGrid::slotParams(remove).contains("force"));
    Clock::reset();
}

TEST(LearnerNoteRecord, DueDatesReadLenientlyElseNow) {
    // With the clock fixed, a due date that falls back to now can be compared exactly.
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    const LearnerNotesModel n = LearnerNotesModel::fromJson(parse(R"({"id":17,"dueDate":"2026-03-05 14:00:00","images":["a.png","b.png"],
        "pdfs":"one.pdf","TFullName":"Mr X"})"));
    EXPECT_EQ(n.id, "17");
    EXPECT_EQ(n.dueDate, QDateTime(QDate(2026, 3, 5), QTime(14, 0)));
    EXPECT_TRUE(n.dueDateRead);
    EXPECT_EQ(n.images, (QStringList{"a.png", "b.png"}));
    // A lone text is not taken as a list of one: pdfs stays unset.
    EXPECT_EQ(n.pdfs, std::nullopt);
    const Json written = n.toJson();
    EXPECT_EQ(written["dueDate"], "2026-03-05T14:00:00.000");
    // The images and the teacher's name are read from a reply but never sent back.
    EXPECT_FALSE(written.contains("images"));
    EXPECT_FALSE(written.contains("TFullName"));
    // Each of these falls back to the present time, the all-zero date included, since it names no
    // real day. dueDateRead is what tells such a fallback from a date the reply really gave.
    for (const char *j : {R"({"dueDate":"soon"})", R"({})", R"({"dueDate":5})", R"({"dueDate":"0000-00-00 00:00:00"})"}) {
        EXPECT_EQ(LearnerNotesModel::fromJson(parse(j)).dueDate, Clock::now()) << j;
        EXPECT_FALSE(LearnerNotesModel::fromJson(parse(j)).dueDateRead) << j;
    }
    Clock::reset();
}
