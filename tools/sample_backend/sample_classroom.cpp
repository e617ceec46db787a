#include "sample_classroom.h"

#include <algorithm>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QUrlQuery>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_classroom_detail {
using SampleSupport::ok;
using SampleSupport::refused;
using SampleSupport::text;

// The class type the app reads as academic ("1" is sport, "3" the hostel): register and subject
// classes are of it, a register class marked by its "RegKlas" "1".
const char kAcademic[] = "2";
const char kSport[] = "1";

// Whether a record of class type `own` is answered to a read asking for type `asked`: the class
// type is asked for by its id, as the pages send it ("" for every type; a value that is no type's
// id is of no type). One of no type (a note written outside a class) is of every type.
bool ofType(const QString &own, const QString &asked) {
    return asked.isEmpty() || own.isEmpty() || own == asked;
}

Json *findById(Json &list, const QString &id, const char *key = "ID") {
    const QByteArray wanted = id.toUtf8();
    for (Json &item : list)
        if (SampleSupport::textIs(item, key, wanted))
            return &item;
    return nullptr;
}

bool matches(const Json &item, const QString &search, std::initializer_list<const char *> keys) {
    if (search.trimmed().isEmpty())
        return true;
    for (const char *k : keys)
        if (text(item.value(k, Json())).contains(search.trimmed(), Qt::CaseInsensitive))
            return true;
    // A person searched for by the name the lists show, first name and surname together.
    const bool named = std::find_if(keys.begin(), keys.end(), [](const char *k) { return qstrcmp(k, "Surname") == 0; }) != keys.end();
    return named && (text(item.value("Name", Json())) + QLatin1Char(' ') + text(item.value("Surname", Json())))
                        .contains(search.simplified(), Qt::CaseInsensitive);
}

// A learner's own fields, as the school's forms send them: the medical aid's, and with them the rest
// of the record. The account link ("UID"), the ids and the gateway's fields of a request are not
// among them.
const QStringList &medicalKeys() {
    static const QStringList keys = {"medical_aid_name",       "medical_aid_number",    "medical_aid_schema",
                                     "medical_aid_card_front", "medical_aid_card_back", "medical_aid_contact_number",
                                     "medical_aid_contact_name", "house_doctor_number"};
    return keys;
}
const QStringList &learnerKeys() {
    static const QStringList keys =
        QStringList{"Name",     "Surname",     "DOB",      "Geslag",   "IDNumber", "Graad",    "RegKlas",  "Toelatingsnommer",
                    "SamsNr",   "Ouderdom",    "Status",   "TPWD",     "Foto",     "Transport", "HomeLanguage", "Religion",
                    "Citizenship", "Address1", "Address2", "Address3", "AddressCode", "DrName", "DrTel", "MedicalConditions"} +
        medicalKeys();
    return keys;
}

// Whole years from `born` to `day`: one fewer while that year's birthday is still to come.
int ageOn(QDate born, QDate day) {
    const int years = day.year() - born.year();
    return day.month() < born.month() || (day.month() == born.month() && day.day() < born.day()) ? years - 1 : years;
}

// A stored learner's age is the one their birth date gives today, whatever age the form sent with
// it; a learner without a readable birth date (or one not yet born) keeps the age given.
void ageFromBirthDate(Json &learner) {
    const QDate born = QDate::fromString(text(learner.value("DOB", Json(""))).left(10), Qt::ISODate);
    const QDate today = SampleSupport::today();
    if (born.isValid() && born <= today)
        learner["Ouderdom"] = QString::number(ageOn(born, today));
}

Json page(const Json &list, int pageIndex, int pageSize) {
    Json out = Json::array();
    const int from = std::max(0, pageIndex) * std::max(1, pageSize);
    for (int i = from; i < int(list.size()) && i < from + pageSize; ++i)
        out.push_back(list[size_t(i)]);
    return out;
}

QString fullName(const Json &teacher) {
    return (text(teacher.value("Title", Json())) + QLatin1Char(' ') + text(teacher.value("Name", Json())) + QLatin1Char(' ') +
            text(teacher.value("Surname", Json())))
        .trimmed();
}

// A note as the list action answers it: its media text also split into the five lists.
Json withMediaLists(const Json &note) {
    Json out = note;
    Json images = Json::array(), pdfs = Json::array(), voice = Json::array(), links = Json::array(), videos = Json::array();
    for (const QString &piece : text(note.value("media", Json(""))).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString e = piece.trimmed();
        const QString lower = e.toLower();
        if (lower.contains(QLatin1String("youtube.com")) || lower.contains(QLatin1String("youtu.be")))
            links.push_back(e);
        else if (lower.endsWith(QLatin1String(".pdf")))
            pdfs.push_back(e);
        else if (lower.endsWith(QLatin1String(".wav")) || lower.endsWith(QLatin1String(".m4a")) || lower.endsWith(QLatin1String(".mp3")))
            voice.push_back(e);
        else if (lower.endsWith(QLatin1String(".mp4")) || lower.endsWith(QLatin1String(".mov")) || lower.endsWith(QLatin1String(".webm")))
            videos.push_back(e);
        else
            images.push_back(e);
    }
    out["images"] = images;
    out["pdfs"] = pdfs;
    out["voiceNotes"] = voice;
    out["youtubeUrls"] = links;
    out["videos"] = videos;
    return out;
}

// The sample class with today's mixed attendance (class 10A of the high school, 30 learners):
// present, absent with and without a reason, a running permission slip, signed out at the
// office, out of class, on the bus and not yet in a roll call, in a fixed pattern.
// `granter`: the staff member who let the learner out of class.
void mixStatus(Json &l, int i, const QString &granter) {
    const char *flags[] = {"_isAbsent", "_isPresent", "_isAbsentWithoutReason", "_isHasRollCall", "_isNotInClass",
                           "_isPermissionSlipOngoing", "_isSignedOutAtOffice", "_isOnBus"};
    for (const char *f : flags)
        l[f] = false;
    l["_isHasRollCall"] = true;
    switch (i % 10) {
    case 1: l["_isAbsent"] = true; l["absentReason"] = "Illness"; break;
    case 2: l["_isAbsentWithoutReason"] = true; l["absentReason"] = "Absent without reason"; break;
    case 3:
        l["_isPermissionSlipOngoing"] = true;
        l["_isNotInClass"] = true;
        l["description"] = "Sick bay";
        l["assignedTeacher"] = granter;
        l["startTime"] = SampleSupport::today().toString(Qt::ISODate) + " 09:40:00";
        break;
    case 4: l["_isSignedOutAtOffice"] = true; l["_isNotInClass"] = true; l["absentReason"] = "Signed out at office: Dentist"; break;
    case 5: l["_isNotInClass"] = true; break;
    case 6: l["_isOnBus"] = true; break;
    case 7: l["_isHasRollCall"] = false; break;
    default: l["_isPresent"] = true; break;
    }
    // The learner's own user account (a chat with the learner is with it): user ids of their own,
    // apart from the learner ids (the primary school's run from 7001).
    l["UID"] = QString::number(1500 + i);
}

// Every action the classroom answers.
const QStringList &actions() {
    static const QStringList list = {
        "getChildrenDetails", "getAllLearners", "getClassesTypes", "getClassesTeacher", "getClassLokaal", "getParent_v2",
        "getClasses", "getChildStatus", "getAllDiscipline", "getDailyActivitiesRange", "addLearnersRollCall",
        "addClassActivities", "addClassesV2", "updateClasses", "deleteClassesV2", "mergeClasses", "addLearnerToClass",
        "deleteLearnerFromClass", "addLearner", "deleteLearner", "addDiscipline", "addLearnerNotesV3", "addDailyActivity",
        "backAtSchool", "getChannelLearners", "getLearnerByUserId", "getLearnerClasses", "getLearnerFullDetails_v2",
        "updateLearnerFull_v2", "updateLearner", "updateLearnerMedical", "getLearnerNotesV3", "updateLearnerNotesV3",
        "getParentLearnerNotesV3", "getLearnerMerits", "SAMS_getAbsentReasonsDropdown", "getLearnersTimeTable",
        "addTimeTableClassAllocated", "deleteTimeTableClassAllocated", "getAdminPanelDetails", "getTeacherDetails",
        "getTeachersChannel", "getLearnersChannel", "getLeerdersSpecific", "getLearnerDetails", "addTeacher", "updateTeacher"};
    return list;
}

// Who may make an action, in a session: the school's administrators, its staff (administrators and
// teachers), its staff and the learner's family (the learner's parents and the learner), the
// teacher the request names and the school's administrators, or anyone who belongs to the school
// (a guest too).
enum class Who { Admins, Staff, StaffOrFamily, TeacherOrAdmins, Members };
struct Access {
    Who who;
    const char *refusal;
};
// The actions with a rule; the others are the writes that check for themselves.
const QHash<QString, Access> &accessRules() {
    static const QHash<QString, Access> rules = [] {
        QHash<QString, Access> t;
        const auto put = [&t](std::initializer_list<const char *> names, Who who, const char *refusal) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), Access{who, refusal});
        };
        // The learners' records: ID numbers, addresses, medical aids, parents' contacts.
        put({"getChildrenDetails", "getAllLearners", "getLearnersChannel", "getChannelLearners", "getLeerdersSpecific"}, Who::Staff,
            "Only the school's administrators and teachers can read its learners");
        put({"getLearnerDetails", "getChildStatus", "getLearnerFullDetails_v2", "getLearnerByUserId", "getLearnerClasses", "getLearnerMerits",
             "getParent_v2", "getLearnerNotesV3"},
            Who::StaffOrFamily, "Only the learner's parents and the school's administrators and teachers can read the learner's records");
        // A learner's whereabouts through the day (sick bay, signed out, absent) are also read by the
        // coaches of the learner's teams, who take the players to practice and matches.
        put({"getDailyActivitiesRange"}, Who::StaffOrFamily,
            "Only the learner's parents, the learner's coaches and the school's administrators and teachers can read the learner's activities");
        put({"addClassesV2", "updateClasses", "deleteClassesV2", "mergeClasses", "addLearnerToClass", "deleteLearnerFromClass"},
            Who::Staff, "Only the school's administrators and teachers can change its classes");
        put({"addLearnerNotesV3", "updateLearnerNotesV3"}, Who::Staff, "Only the school's administrators and teachers can write learner notes");
        put({"addDiscipline"}, Who::Staff, "Only the school's administrators and teachers can capture merits and demerits");
        put({"addLearnersRollCall", "addClassActivities", "backAtSchool"}, Who::Staff, "Only the school's administrators and teachers can record attendance");
        put({"addDailyActivity"}, Who::StaffOrFamily, "Only the learner's parents and the school's administrators and teachers can report the learner's absence");
        put({"addTimeTableClassAllocated", "deleteTimeTableClassAllocated"}, Who::Staff,
            "Only the school's administrators and teachers can change the timetable");
        // A learner's timetable is read as the learner's other records are; a teacher's by the staff.
        put({"getLearnersTimeTable"}, Who::StaffOrFamily, "Only a learner's family and the school's administrators and teachers can read its timetables");
        // A teacher's classes ("TID": the teacher's staff record) are the teacher's own.
        put({"getClassesTeacher"}, Who::TeacherOrAdmins, "Only the teacher and the school's administrators can read the teacher's classes");
        put({"addTeacher", "updateTeacher"}, Who::Admins, "Only the school's administrators can change its teachers");
        // The teachers' records: e-mail addresses and cell numbers.
        put({"getTeachersChannel", "getTeacherDetails"}, Who::Staff, "Only the school's administrators and teachers can read its teachers");
        // The school's classes, and its settings (the timetable's days, periods and breaks, the
        // media return days, the senior grade cut-off), which its members' pages read.
        put({"getClasses"}, Who::Members, "Only the school's members can read its classes");
        put({"getAdminPanelDetails"}, Who::Members, "Only the school's members can read its settings");
        // The school's own lists (its class types, rooms, merit and demerit types and absence
        // reasons), and a parent's notes, which are of the parent's own children there.
        put({"getClassesTypes", "getClassLokaal", "getAllDiscipline", "SAMS_getAbsentReasonsDropdown"}, Who::Members,
            "Only the school's members can read its lists");
        put({"getParentLearnerNotesV3"}, Who::Members, "Only the school's members can read its learner notes");
        return t;
    }();
    return rules;
}

} // namespace sample_classroom_detail

bool SampleClassroom::load(const QString &fixturesDir, QString *error) {
    using namespace sample_classroom_detail;
    const QString path = QDir(fixturesDir).filePath(QStringLiteral("classroom/classroom.json"));
    const std::optional<Json> seed = SampleSupport::readSeed(path, error);
    if (!seed)
        return false;
    if (seed->is_null())
        return true; // a fixture folder without classes
    m_shared = *seed;
    const QStringList languages = {"English", "Afrikaans", "isiZulu", "Sesotho", "isiXhosa", "Setswana"};
    const QStringList aids = {"Discovery Health", "Bonitas", "Momentum Health", "Medshield"};
    // Today's whereabouts (on the bus, 10A's roll call and its absences) are a school day's: on a
    // day the schools are closed no bus runs and no register is taken.
    const bool open = SampleSupport::isSchoolDay(SampleSupport::today());
    for (auto it = (*seed)["schools"].begin(); it != (*seed)["schools"].end(); ++it) {
        School s;
        s.sid = QString::fromStdString(it.key());
        const Json &src = it.value();
        s.settings = src.value("settings", Json::object());
        s.dayFormat = text(src.value("dayFormat", Json("weekdays")));
        s.teachers = src["teachers"];
        s.rooms = src["rooms"];
        const QString code = text(src["code"]);
        int nextLearner = src.value("firstLearnerId", 5000);
        int n = 0;
        // A school with names of its own gives its learners those: each school counts its learners
        // from the first, so with the shared lists its first class bore the other school's first
        // class's names.
        const Json &schoolNames = src.contains("names") ? src["names"] : (*seed)["names"];
        const Json &first = schoolNames["first"];
        const Json &surnames = schoolNames["surnames"];
        for (Json c : src["classes"]) {
            const QString classId = text(c["ID"]);
            const QString teacherId = text(c["TID"]);
            Json cls{{"ID", classId},       {"SID", s.sid},        {"TID", teacherId},
                     {"VakPrefix", c["VakPrefix"]}, {"Datum", QDate(SampleSupport::schoolYear(SampleSupport::today()), 1, 15).toString(Qt::ISODate)}, {"RegKlas", text(c.value("RegKlas", Json("0")))},
                     {"TypeID", c["TypeID"]}, {"Subject_ID", c.value("Subject_ID", Json(""))},
                     {"Grade", c.value("Grade", Json(""))}, {"Register", c.value("Register", Json(""))}};
            s.classes.push_back(cls);
            // A hostel's boarders and a team's players are learners of the register classes, named
            // by their ids.
            for (const Json &boarder : c.value("Members", Json::array()))
                s.members[classId] << text(boarder);
            // Register classes get their learners; subject classes take those of their register class.
            for (int i = 0; i < c.value("Size", 0); ++i, ++n) {
                const int id = nextLearner++;
                // A learner the other records name (a parent's child) has that name; the rest are made up.
                const Json named = src.value("namedLearners", Json::object()).value(std::to_string(id), Json::array());
                const bool isNamed = named.size() == 3;
                const QString name = isNamed ? text(named[0]) : text(first[size_t((n * 7 + 3) % first.size())]);
                const QString surname = isNamed ? text(named[1]) : text(surnames[size_t((n * 11 + 5) % surnames.size())]);
                // A learner turns grade + 6 in the calendar year of their school year (Grade 1 at
                // 7), and is as old today as that birthday makes them.
                const int grade = text(c["Grade"]).toInt();
                const QDate dob(SampleSupport::schoolYear(SampleSupport::today()) - grade - 6, 1 + n % 12, 1 + (n * 3) % 28);
                Json l{{"ID", QString::number(id)},
                       {"UID", ""},
                       {"Name", name},
                       {"Surname", surname},
                       {"RegKlas", c["VakPrefix"]},
                       {"Ouderdom", QString::number(ageOn(dob, SampleSupport::today()))},
                       {"Geslag", isNamed ? text(named[2]) : QString::fromLatin1(n % 2 ? "F" : "M")},
                       {"Graad", c["Grade"]},
                       {"Toelatingsnommer", code + QString::number(id)},
                       {"TPWD", ""},
                       {"Status", "Active"},
                       {"Foto", ""},
                       {"FullName", name + QLatin1Char(' ') + surname},
                       {"absentReason", ""},
                       {"_isAbsent", false},
                       {"_isPresent", false},
                       {"_isAbsentWithoutReason", false},
                       {"_isHasRollCall", false},
                       {"_isNotInClass", false},
                       {"_isPermissionSlipOngoing", false},
                       {"_isSignedOutAtOffice", false},
                       {"_isOnBus", open && n % 9 == 0},
                       {"assignedTeacher", ""},
                       {"TID", teacherId},
                       {"SamsNr", QString::number(880000 + id)},
                       {"absent", "0"},
                       {"DOB", dob.toString(Qt::ISODate)},
                       {"IDNumber", dob.toString(QStringLiteral("yyMMdd")) + QString::number(5000 + (id % 5000)) + "08" + QString::number(id % 10)},
                       {"medical_aid_name", n % 3 ? Json(aids[n % aids.size()]) : Json()},
                       {"medical_aid_number", n % 3 ? Json(QString::number(31000000 + id)) : Json()},
                       {"house_doctor_number", n % 4 ? Json("011 555 " + QString::number(1000 + n)) : Json()},
                       {"HomeLanguage", languages[n % languages.size()]},
                       {"Citizenship", "South Africa"},
                       {"Transport", n % 5 ? "Parent" : "School bus"},
                       {"Address1", QString::number(10 + n % 90) + " Jacaranda Street"},
                       {"Address2", "Sample Town"},
                       {"AddressCode", "0181"},
                       {"Parents", "Mr and Mrs " + surname}};
                if (classId == QLatin1String("404") && open) {
                    const Json *teacher = findById(s.teachers, teacherId);
                    mixStatus(l, i, teacher ? fullName(*teacher) : QString());
                }
                // A learner who signs in with an account of their own (the learner sample account).
                const Json account = src.value("learnerAccounts", Json::object()).value(std::to_string(id), Json());
                if (!account.is_null())
                    l["UID"] = text(account);
                s.learners.push_back(l);
                s.members[classId] << QString::number(id);
            }
        }
        // A few learner notes, with pictures, a PDF and a voice note of the news media folder and rich
        // text in its stored form.
        struct NoteSeed {
            const char *title, *category, *text, *media;
            int dueInDays; // school days from today: a note is due on a day the schools are open
            bool onEventDay = false; // due on the seeded school event that many school days on
        };
        // The sports day is seeded 13 school days on (the primary school's Sports Day activity and
        // its news): the kit note is due that day.
        const int sportsDay = 13;
        const NoteSeed noteSeeds[] = {
            {"Reading: chapter 4", "Homework", R"([{"insert":"Read chapter 4 and answer "},{"insert":"questions 1 to 5","attributes":{"b":true}},{"insert":"\\n"},{"insert":"Use full sentences.","attributes":{"i":true}},{"insert":"\\n"}])", "reading.png,welcome.wav", 3},
            {"Fractions test", "Class Test", R"([{"insert":"Test on fractions and decimals. Bring a calculator.\\n"}])", "fractions.png", 6},
            {"Sports day kit", "General", R"([{"insert":"Bring your house colours for sports day.\\n"}])", "sports_day.png,house_colours.png,https://www.youtube.com/watch?v=dQw4w9WgXcQ", sportsDay, true},
            {"Exam timetable", "Exam", R"([{"insert":"The timetable is attached.\\n"}])", "exam_timetable.pdf", 20},
        };
        // A subject class's own notes name it ("Maths 10A: homework"): its learners have the notes
        // of their register class as well, which would otherwise read twice alike on their pages.
        const NoteSeed subjectNoteSeeds[] = {
            {": homework", "Homework", R"([{"insert":"Finish the exercise we started in class.\\n"}])", "", 2},
            {": class test", "Class Test", R"([{"insert":"A short test on this week's work.\\n"}])", "", 8},
        };
        const auto dueOn = [](const NoteSeed &seed) {
            const QDate today = SampleSupport::today();
            if (seed.onEventDay)
                return SampleSupport::seededSchoolDay(today, seed.dueInDays);
            return seed.dueInDays < 0 ? SampleSupport::schoolDaysBefore(today, -seed.dueInDays)
                                      : SampleSupport::schoolDaysAfter(today, seed.dueInDays);
        };
        // The learners the other records name (the sample families' children) have notes and merits
        // wherever they sit, as the first learners of a class do.
        QStringList namedLearners;
        const Json named = src.value("namedLearners", Json::object());
        for (auto it = named.begin(); it != named.end(); ++it)
            namedLearners << QString::fromStdString(it.key());
        // Every class a teacher of the school gives has its notes: a note is a learner's own (a
        // teacher adds one for each learner chosen), so each copy names its learner. They go to the
        // class's first three learners and its named ones; a subject class's learners are those of
        // its register class, which it takes from it below.
        for (const Json &cls : s.classes) {
            const QString classId = text(cls["ID"]);
            const Json *teacher = findById(s.teachers, text(cls["TID"]));
            if (!teacher || text(cls["TypeID"]) != kAcademic)
                continue;
            QStringList members = s.members.value(classId);
            if (members.isEmpty() && text(cls["RegKlas"]) != QLatin1String("1"))
                for (const Json &reg : s.classes)
                    if (text(reg["RegKlas"]) == "1" && text(reg["VakPrefix"]) == text(cls["Register"]))
                        members = s.members.value(text(reg["ID"]));
            QStringList given = members.mid(0, 3);
            for (const QString &lid : std::as_const(namedLearners))
                if (members.contains(lid) && !given.contains(lid))
                    given << lid;
            const bool ofRegister = text(cls["RegKlas"]) == QLatin1String("1");
            const std::vector<NoteSeed> seeds = ofRegister ? std::vector<NoteSeed>(std::begin(noteSeeds), std::end(noteSeeds))
                                                           : std::vector<NoteSeed>(std::begin(subjectNoteSeeds), std::end(subjectNoteSeeds));
            for (const QString &lid : std::as_const(given)) {
                const Json *learner = findById(s.learners, lid);
                for (const NoteSeed &seed : seeds)
                    s.notes.push_back(Json{{"id", QString::number(s.nextId++)},
                                           {"title", ofRegister ? QString::fromUtf8(seed.title) : text(cls["VakPrefix"]) + QString::fromUtf8(seed.title)},
                                           {"description", ""},
                                           {"descriptionJSON", seed.text}, {"notes", ""}, {"notesAuthor", nullptr},
                                           {"dueDate", dueOn(seed).toString(Qt::ISODate)},
                                           {"status", "1"}, {"category", seed.category}, {"LID", lid}, {"TID", cls["TID"]},
                                           {"KID", classId}, {"SID", s.sid}, {"TFullName", fullName(*teacher)},
                                           {"media", seed.media}, {"learnerName", learner ? (*learner)["Name"] : Json("")}});
            }
        }
        // A few merits and demerits of the sample class's first learners, and of the school's first
        // class (where the sample parent's child sits).
        QStringList sampleClass = s.members.value(QStringLiteral("404")).mid(0, 4);
        if (!s.classes.empty())
            for (const QString &lid : s.members.value(text(s.classes.front()["ID"])).mid(0, 4))
                if (!sampleClass.contains(lid))
                    sampleClass << lid;
        // The merit and demerit types of the classroom, the records being given in the register class.
        Json types = Json::array();
        for (const Json &d : (*seed)["discipline"])
            if (text(d.value("KlasTypeID", Json(kAcademic))) == kAcademic)
                types.push_back(d);
        // Each record is given by the learner's register teacher, one of the school's staff.
        const auto registerTeacher = [&s](const QString &lid) {
            for (const Json &c : s.classes)
                if (text(c["RegKlas"]) == "1" && s.members.value(text(c["ID"])).contains(lid))
                    if (const Json *t = findById(s.teachers, text(c["TID"])))
                        return fullName(*t);
            return QString();
        };
        // The named learners have theirs too (a parent switching to their second child finds records).
        QStringList withMerits = sampleClass;
        for (const QString &lid : std::as_const(namedLearners))
            if (!withMerits.contains(lid))
                withMerits << lid;
        for (int m = 0; m < withMerits.size() * 3 && !types.empty(); ++m) {
            const Json &type = types[size_t(m % types.size())];
            const Json *learner = findById(s.learners, withMerits[m / 3]);
            s.merits.push_back(Json{{"ID", QString::number(s.nextId++)}, {"LID", withMerits[m / 3]},
                                    {"AdminNr", learner ? (*learner)["Toelatingsnommer"] : Json("")}, {"DID", type["ID"]},
                                    {"Punte", type["Punte"]}, {"Beskrywing", type["Beskrywing"]}, {"KlasTypeID", kAcademic},
                                    {"Notas", ""}, {"Signature", ""}, {"Refuse", "0"}, {"Witness", "0"},
                                    {"TFullName", registerTeacher(withMerits[m / 3])}, {"LFullName", learner ? (*learner)["FullName"] : Json("")},
                                    {"Datum", SampleSupport::schoolDaysBefore(SampleSupport::today(), m).toString(Qt::ISODate)}});
        }
        // Past daily activities (sick bay, an early sign-out, the library) of the same learners, the
        // named ones too: a parent switching to their second child finds that child's day as well.
        if (!s.classes.empty()) {
            // Each is taken by the learner's register teacher, in the register class.
            const auto registerClassOf = [&s](const QString &lid) -> const Json & {
                for (const Json &c : s.classes)
                    if (text(c["RegKlas"]) == "1" && s.members.value(text(c["ID"])).contains(lid))
                        return c;
                return s.classes.front();
            };
            struct Seed {
                const char *absent, *where, *why;
                int daysAgo;
                QTime start, end;
            };
            const Seed seeds[] = {{"0", "Sick bay", "Headache", 3, QTime(10, 15), QTime(10, 40)},
                                  {"3", "", "Dentist appointment", 8, QTime(11, 30), QTime()},
                                  {"0", "Library", "Project research", 1, QTime(13, 0), QTime(13, 45)}};
            // A past one on the school day that many school days back (0: the last school day,
            // today when the schools are open).
            const auto at = [](int daysAgo, QTime t) {
                const QDate day = SampleSupport::schoolDaysBefore(SampleSupport::today(), daysAgo);
                return t.isValid() ? QDateTime(day, t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
            };
            // Every other learner also went to the library before school on the last school day, so
            // on a school day the page's default range (today) has records too.
            const Seed today{"0", "Library", "Returned library books", 0, QTime(7, 40), QTime(7, 50)};
            for (int i = 0; i < withMerits.size(); ++i)
                for (int k = 0; k <= i % 3 + (i % 2 == 0 ? 1 : 0); ++k) {
                    const auto &a = k > i % 3 ? today : seeds[(i + k) % 3];
                    const Json &cls = registerClassOf(withMerits[i]);
                    const Json *teacher = findById(s.teachers, text(cls["TID"]));
                    s.activities.push_back(Json{{"ID", QString::number(s.nextId++)}, {"LID", withMerits[i]},
                                                {"TID", cls["TID"]}, {"KID", cls["ID"]}, {"description", a.why}, {"Title", a.where},
                                                {"startTime", at(a.daysAgo, a.start)}, {"endTime", at(a.daysAgo, a.end)},
                                                {"absent", a.absent}, {"TeacherName", teacher ? (*teacher)["Name"] : Json("")},
                                                {"TeacherSurname", teacher ? (*teacher)["Surname"] : Json("")},
                                                {"duration", a.end.isValid() ? QString::number(a.start.secsTo(a.end) / 60) + " min" : QString()}});
                }
        }
        // Subject classes (academic, not a register class) hold the learners of their register class.
        for (const Json &c : s.classes) {
            if (text(c["TypeID"]) != kAcademic || text(c["RegKlas"]) == "1")
                continue;
            for (const Json &reg : s.classes)
                if (text(reg["RegKlas"]) == "1" && text(reg["VakPrefix"]) == text(c["Register"]))
                    s.members[text(c["ID"])] = s.members[text(reg["ID"])];
        }
        const Json &periods = (*seed)["periods"];
        int entryId = 1;
        // A row is a class's lesson: a subject class's own, or a register class's in the subject
        // the row names. A class's subject has one teacher, the one the school's subject teachers
        // name for it (the Afrikaans teacher gives every Afrikaans lesson of 4A), else the class's.
        const Json &subjectTeachers = src.contains("subjectTeachers") ? src["subjectTeachers"] : Json::object();
        for (const Json &row : src["timetable"]) {
            const QString classId = text(row[2]);
            const Json *cls = findById(s.classes, classId);
            const QString subject = row.size() > 4 ? text(row[4]) : QString();
            const QString className = cls ? text((*cls)["VakPrefix"]) : QString();
            const Json &named = subjectTeachers.value(classId.toStdString(), Json::object());
            const Json teacherId = !subject.isEmpty() && named.contains(subject.toStdString()) ? named[subject.toStdString()]
                                   : cls                                                        ? (*cls)["TID"]
                                                                                                : Json("");
            const Json *teacher = findById(s.teachers, text(teacherId));
            const int period = row[1].get<int>();
            s.timetable.push_back(Json{{"ID", QString::number(entryId++)},
                                       {"SID", s.sid},
                                       // The school year the lessons are of: the year just ended until the
                                       // schools open in mid-January, as the marks and fees have it.
                                       {"Year", QString::number(SampleSupport::schoolYear(SampleSupport::today()))},
                                       {"Dae", QString::number(row[0].get<int>())},
                                       {"Periode", QString::number(period)},
                                       {"KlasID", classId},
                                       // A register class's lesson names its subject ("English 4A").
                                       {"VakPrefix", subject.isEmpty() ? className : subject + QLatin1Char(' ') + className},
                                       {"KlasLokaalID", row[3]},
                                       {"TeacherFullName", teacher ? fullName(*teacher) : QString()},
                                       {"PeriodeStart", periods[size_t(period - 1)]["start"]},
                                       {"PeriodeEnd", periods[size_t(period - 1)]["end"]},
                                       {"breakTime", 0},
                                       {"TeacherID", teacherId}});
        }
        m_schools.insert(s.sid, s);
    }
    return true;
}

SampleClassroom::School *SampleClassroom::schoolOf(const StandInRequest &r) {
    QString sid = r.field(QStringLiteral("SID"));
    if (!m_schools.contains(sid))
        sid = r.field(QStringLiteral("school_id"));
    if (!m_schools.contains(sid))
        sid = r.field(QStringLiteral("channelId"));
    auto it = m_schools.find(sid);
    return it == m_schools.end() ? nullptr : &*it;
}

std::optional<StandInReply> SampleClassroom::answer(const StandInRequest &r) {
    using namespace sample_classroom_detail;
    if (r.path == QLatin1String("/api_web/services/proxy/learnerPhoto.php")) {
        // Every other one of the sample class's first twelve learners has a photo; nobody else.
        const auto school = m_schools.find(r.field(QStringLiteral("sid")));
        const QString number = r.field(QStringLiteral("id"));
        if (std::optional<StandInReply> refusal = portraitRefusal(r, r.field(QStringLiteral("sid")), number))
            return refusal;
        if (const std::optional<QByteArray> kept = keptPhoto(r.field(QStringLiteral("sid")), number))
            return SampleSupport::picture(*kept);
        if (school != m_schools.end() && !number.isEmpty()) {
            const QStringList sampleClass = school->members.value(QStringLiteral("404")).mid(0, 12);
            for (int i = 0; i < sampleClass.size(); i += 2) {
                const Json *l = findById(school->learners, sampleClass[i]);
                if (l && text((*l)["Toelatingsnommer"]) == number) {
                    StandInReply photo;
                    photo.body = SampleSupport::portraitPng(sampleClass[i].toInt());
                    photo.contentType = "image/png";
                    return photo;
                }
            }
        }
        return SampleSupport::notFound("no photo");
    }
    if (!actions().contains(r.action) || m_schools.isEmpty())
        return std::nullopt;
    School *s = schoolOf(r);
    if (!s)
        return StandInReply::json(refused(QStringLiteral("Unknown school")));
    if (const std::optional<QString> refusal = refusalOf(r, *s))
        return StandInReply::json(refused(*refusal));
    return reply(r, *s);
}

std::optional<Json> SampleClassroom::schoolRead(const QString &action, const QList<QPair<QString, QString>> &fields) {
    using namespace sample_classroom_detail;
    StandInRequest read;
    read.action = action;
    read.fields = fields;
    School *s = actions().contains(action) ? schoolOf(read) : nullptr;
    if (!s)
        return std::nullopt;
    const std::optional<Json> body = tryParseJson(reply(read, *s).body);
    return body && body->is_object() ? body->value("data", Json()) : Json();
}

std::optional<QString> SampleClassroom::refusalToRead(const StandInRequest &r, const QString &sid, const QString &lid) const {
    const QString uid = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (uid.isEmpty())
        return QStringLiteral("Please sign in again");
    const auto school = m_schools.constFind(sid.trimmed());
    if (school != m_schools.cend() && (isStaff(uid, school->sid) || ownLearners(r, *school).contains(lid.trimmed())))
        return std::nullopt;
    return QStringLiteral("Only the learner's parents and the school's administrators and teachers can read the learner's records");
}

QString SampleClassroom::learnerNamed(const QString &sid, const QString &number) const {
    using namespace sample_classroom_detail;
    QString lid;
    if (const auto school = m_schools.constFind(sid.trimmed()); school != m_schools.cend() && !number.trimmed().isEmpty()) {
        for (const Json &l : school->learners)
            if (text(l.value("Toelatingsnommer", Json())) == number.trimmed())
                lid = text(l.value("ID", Json()));
        for (const Json &l : school->learners)
            if (lid.isEmpty() && text(l.value("ID", Json())) == number.trimmed())
                lid = text(l.value("ID", Json()));
    }
    return lid;
}

bool SampleClassroom::keepPhoto(const QString &sid, const QString &number, const QByteArray &picture) {
    const QString lid = learnerNamed(sid, number);
    if (lid.isEmpty() || picture.isEmpty())
        return false;
    m_photos.insert(sid.trimmed() + QLatin1Char('/') + lid, picture);
    return true;
}

std::optional<QByteArray> SampleClassroom::keptPhoto(const QString &sid, const QString &number) const {
    const QString lid = learnerNamed(sid, number);
    const auto kept = m_photos.constFind(sid.trimmed() + QLatin1Char('/') + lid);
    if (lid.isEmpty() || kept == m_photos.cend())
        return std::nullopt;
    return *kept;
}

std::optional<StandInReply> SampleClassroom::portraitRefusal(const StandInRequest &r, const QString &sid, const QString &number) const {
    const std::optional<QString> refusal = refusalToRead(r, sid, learnerNamed(sid, number));
    if (!refusal)
        return std::nullopt;
    StandInReply denied;
    denied.status = SampleSupport::sessionUserOf(r, m_userOfToken).isEmpty() ? 401 : 403;
    denied.body = refusal->toUtf8();
    denied.contentType = "text/plain";
    return denied;
}

std::optional<QString> SampleClassroom::refusalOf(const StandInRequest &r, const School &s) const {
    using namespace sample_classroom_detail;
    const auto rule = accessRules().constFind(r.action);
    if (rule == accessRules().cend())
        return std::nullopt; // the writes that check for themselves
    const QString uid = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (uid.isEmpty())
        return QStringLiteral("Please sign in again");
    const bool admin = SampleSupport::holdsAnyRole(m_roleHeld, uid, s.sid, {"1"});
    // The teacher a request names by staff record, when that record is the signed-in teacher's own.
    const auto namedTeacher = [&] {
        const QString own = staffRecordOf(uid, s);
        return !own.isEmpty() && own == r.field(QStringLiteral("TID")).trimmed() &&
               SampleSupport::holdsAnyRole(m_roleHeld, uid, s.sid, {"2"});
    };
    const bool may = rule->who == Who::Admins            ? admin
                     : rule->who == Who::Members         ? SampleSupport::belongsTo(m_roleHeld, uid, s.sid)
                     : rule->who == Who::TeacherOrAdmins ? admin || namedTeacher()
                                                         : isStaff(uid, s.sid);
    if (may)
        return std::nullopt;
    if (rule->who == Who::StaffOrFamily) {
        const auto field = [&r](const char *name) { return r.field(QString::fromLatin1(name)).trimmed(); };
        QString lid;
        if (r.action == QLatin1String("getLearnerByUserId")) {
            // The learner linked to the signed-in user's own account.
            if (field("UID") == uid)
                return std::nullopt;
        } else if (r.action == QLatin1String("addDailyActivity")) {
            // A parent's (or the learner's own) absence report names its one learner.
            if (!r.hasField(QStringLiteral("LIDs")) && field("absent") == QLatin1String("1"))
                lid = field("LID");
        } else if (r.action == QLatin1String("getLearnerClasses")) {
            lid = field("lid");
        } else if (r.action == QLatin1String("getLearnersTimeTable")) {
            // "LID" names a teacher when the case is "teachers": that timetable is the staff's.
            if (field("case") != QLatin1String("teachers"))
                lid = field("LID");
        } else if (r.action == QLatin1String("getLearnerDetails") && field("LID").isEmpty()) {
            for (const Json &l : s.learners)
                if (!field("toelatingsNommer").isEmpty() && text(l.value("Toelatingsnommer", Json())) == field("toelatingsNommer"))
                    lid = text(l.value("ID", Json()));
        } else {
            lid = field("LID");
        }
        if (!lid.isEmpty() && ownLearners(r, s).contains(lid))
            return std::nullopt;
        if (r.action == QLatin1String("getDailyActivitiesRange") && !lid.isEmpty() && coaches(uid, s, lid))
            return std::nullopt;
    }
    return QString::fromUtf8(rule->refusal);
}

QString SampleClassroom::className(const QString &sid, const QString &classId) const {
    using namespace sample_classroom_detail;
    const auto school = m_schools.constFind(sid.trimmed());
    if (school != m_schools.cend())
        for (const Json &c : school->classes)
            if (text(c.value("ID", Json())) == classId.trimmed())
                return text(c.value("VakPrefix", Json()));
    return QString();
}

std::optional<QString> SampleClassroom::classTeacherAccount(const QString &sid, const QString &classId) const {
    using namespace sample_classroom_detail;
    const auto school = m_schools.constFind(sid.trimmed());
    if (school == m_schools.cend())
        return std::nullopt;
    for (const Json &c : school->classes) {
        if (text(c.value("ID", Json())) != classId.trimmed())
            continue;
        for (const Json &t : school->teachers)
            if (text(t.value("ID", Json())) == text(c.value("TID", Json())))
                return text(t.value("UID", Json()));
        return QString();
    }
    return std::nullopt;
}

std::optional<QString> SampleClassroom::familyClassTeacherAccount(const QString &uid, const QString &sid,
                                                                 const QString &tid) const {
    using namespace sample_classroom_detail;
    const auto school = m_schools.constFind(sid.trimmed());
    if (school == m_schools.cend() || uid.trimmed().isEmpty() || tid.trimmed().isEmpty())
        return std::nullopt;
    QStringList family = m_childrenOf ? m_childrenOf(uid.trimmed(), school->sid) : QStringList();
    for (const Json &l : school->learners)
        if (text(l.value("UID", Json())) == uid.trimmed())
            family << text(l["ID"]);
    for (const Json &c : school->classes) {
        if (text(c.value("TID", Json())) != tid.trimmed())
            continue;
        const QStringList members = school->members.value(text(c["ID"]));
        if (std::none_of(family.cbegin(), family.cend(), [&members](const QString &lid) { return members.contains(lid); }))
            continue;
        for (const Json &t : school->teachers)
            if (text(t.value("ID", Json())) == tid.trimmed())
                return text(t.value("UID", Json()));
        return QString();
    }
    return std::nullopt;
}

QStringList SampleClassroom::ownLearners(const StandInRequest &r, const School &s) const {
    using namespace sample_classroom_detail;
    const QString uid = m_userOfToken ? m_userOfToken(r.field(QStringLiteral("token"))) : QString();
    if (uid.isEmpty())
        return {};
    QStringList out = m_childrenOf ? m_childrenOf(uid, s.sid) : QStringList();
    for (const Json &l : s.learners)
        if (text(l.value("UID", Json())) == uid && !out.contains(text(l["ID"])))
            out << text(l["ID"]);
    return out;
}

QString SampleClassroom::actingTeacher(const StandInRequest &r, const School &s, const char *key) const {
    if (r.field(QString::fromLatin1(key)).trimmed().isEmpty())
        return {};
    return staffRecordOf(SampleSupport::sessionUserOf(r, m_userOfToken), s);
}

QString SampleClassroom::staffRecordOf(const QString &uid, const School &s) const {
    using namespace sample_classroom_detail;
    for (const Json &t : s.teachers)
        if (!uid.isEmpty() && text(t.value("UID", Json())) == uid)
            return text(t.value("ID", Json()));
    return {};
}

bool SampleClassroom::coaches(const QString &uid, const School &s, const QString &lid) const {
    using namespace sample_classroom_detail;
    const QString own = staffRecordOf(uid, s);
    if (own.isEmpty() || !SampleSupport::belongsTo(m_roleHeld, uid, s.sid))
        return false;
    for (const Json &c : s.classes)
        if (text(c["TypeID"]) == kSport && text(c["TID"]) == own && s.members.value(text(c["ID"])).contains(lid))
            return true;
    return false;
}

bool SampleClassroom::isStaff(const QString &uid, const QString &sid) const {
    for (const char *staff : {"1", "2"})
        if (!uid.isEmpty() && m_roleHeld && m_roleHeld(uid, sid, QString::fromLatin1(staff)))
            return true;
    return false;
}

StandInReply SampleClassroom::reply(const StandInRequest &r, School &s) {
    using namespace sample_classroom_detail;
    const QString a = r.action;
    auto field = [&r](const char *name) { return r.field(QString::fromLatin1(name)); };
    auto json = [](const Json &body) { return StandInReply::json(body); };
    auto learnerById = [&s](const QString &id) { return findById(s.learners, id); };
    auto classLearners = [&s](const QString &classId) {
        Json out = Json::array();
        for (const QString &id : s.members.value(classId))
            if (const Json *l = findById(s.learners, id))
                out.push_back(*l);
        return out;
    };

    // ---- reads -----------------------------------------------------------------------------
    if (a == "getClassesTypes")
        return json(ok(m_shared["classTypes"]));
    if (a == "SAMS_getAbsentReasonsDropdown")
        return json(ok(m_shared["absentReasons"]));
    if (a == "getAdminPanelDetails")
        return json(ok(s.settings));
    if (a == "getTeacherDetails") {
        const Json *t = findById(s.teachers, field("TID"));
        return json(t ? ok(*t) : refused(QStringLiteral("Teacher not found")));
    }
    if (a == "getTeachersChannel") {
        Json out = Json::array();
        for (const Json &t : s.teachers)
            if (matches(t, field("search"), {"Name", "Surname", "Afkorting"}))
                out.push_back(t);
        if (field("loadAll") == QLatin1String("1")) // every teacher at once, unpaged
            return json(ok(out));
        return json(ok(page(out, field("pageIndex").toInt(), std::max(1, field("pageSize").toInt()))));
    }
    if (a == "getClassesTeacher" || a == "getClasses") {
        const QString type = field("classType");
        Json out = Json::array();
        // A teacher's classes are those they are the teacher of and those whose lessons they give.
        const auto teaches = [&s](const Json &c, const QString &tid) {
            return text(c["TID"]) == tid || std::any_of(s.timetable.cbegin(), s.timetable.cend(), [&](const Json &e) {
                       return text(e["KlasID"]) == text(c["ID"]) && text(e["TeacherID"]) == tid;
                   });
        };
        for (const Json &c : s.classes) {
            if (a == "getClassesTeacher" && !teaches(c, field("TID")))
                continue;
            if (!type.isEmpty() && text(c["TypeID"]) != type)
                continue;
            if (matches(c, field("search"), {"VakPrefix"}))
                out.push_back(c);
        }
        return json(ok(out));
    }
    if (a == "getClassLokaal") {
        Json out = Json::array();
        for (const Json &room : s.rooms)
            if (matches(room, field("search"), {"Lokaal"}))
                out.push_back(room);
        return json(ok(page(out, field("pageIndex").toInt(), std::max(1, field("pageSize").toInt()))));
    }
    if (a == "getChildrenDetails") {
        const Json all = classLearners(field("KlasID"));
        return json(ok(page(all, field("pageIndex").toInt(), std::max(1, field("pageSize").toInt()))));
    }
    if (a == "getLearnerDetails") {
        // One learner's record, by ID or else by admission number.
        for (const Json &l : s.learners)
            if ((!field("LID").isEmpty() && text(l["ID"]) == field("LID")) ||
                (field("LID").isEmpty() && !field("toelatingsNommer").isEmpty() && text(l["Toelatingsnommer"]) == field("toelatingsNommer")))
                return json(ok(l));
        return json(refused(QStringLiteral("Learner not found")));
    }
    if (a == "getLeerdersSpecific") {
        // A scanned card: the learner with that admission number, an empty record when none.
        for (const Json &l : s.learners)
            if (text(l["Toelatingsnommer"]) == field("Toelatingsnommer"))
                return json(ok(l));
        return json(ok(Json::object()));
    }
    if (a == "getAllLearners" || a == "getLearnersChannel") {
        Json out = Json::array();
        for (const Json &l : s.learners)
            if (matches(l, field("search"), {"Name", "Surname", "Toelatingsnommer", "RegKlas"}))
                out.push_back(l);
        const int size = a == "getAllLearners" ? 50 : std::max(1, field("pageSize").toInt());
        return json(ok(page(out, field("pageIndex").toInt(), size)));
    }
    if (a == "getChannelLearners")
        return json(ok(s.learners));
    if (a == "getChildStatus" || a == "getLearnerFullDetails_v2") {
        const Json *l = learnerById(field("LID"));
        if (a == "getChildStatus")
            return json(ok(l ? Json::array({*l}) : Json::array()));
        return json(l ? ok(*l) : refused(QStringLiteral("Learner not found")));
    }
    if (a == "getLearnerByUserId") {
        // The classroom record with the linked learner's admission number, name and grade under
        // the keys the check-in pages read (without them the scanner fell back to the user id).
        for (const Json &l : s.learners)
            if (!field("UID").isEmpty() && text(l.value("UID", Json())) == field("UID")) {
                Json linked = l;
                linked["admission_number"] = l["Toelatingsnommer"];
                linked["full_name"] = l["FullName"];
                linked["grade"] = l["Graad"];
                return json(ok(linked));
            }
        return json(Json{{"success", false}, {"message", "No learner is linked to this account"}});
    }
    if (a == "getLearnerClasses") {
        Json classes = Json::array();
        for (const Json &c : s.classes) {
            if (!s.members.value(text(c["ID"])).contains(field("lid")))
                continue;
            const Json *t = findById(s.teachers, text(c["TID"]));
            Json one{{"class_id", c["ID"]}, {"class_name", c["VakPrefix"]}, {"grade", c["Grade"]},
                     {"teacher_id", c["TID"]}, {"teacher_name", t ? fullName(*t) : QString()}};
            // The class's chat as the school's chats hold it: a made-up room id for every class
            // read "Class chat active" for a class with no chat (U10 Soccer), and joining it failed.
            if (const std::optional<Json> room = m_classChat ? m_classChat(s.sid, text(c["ID"])) : std::nullopt) {
                one["chat_room_id"] = text((*room)["room_id"]);
                one["chat_room_name"] = (*room)["room_name"];
                one["chat_is_active"] = "1";
            }
            classes.push_back(std::move(one));
        }
        return json(Json{{"success", true}, {"classes", classes}});
    }
    if (a == "getParent_v2") {
        const Json *l = learnerById(field("LID"));
        if (!l)
            return json(ok(Json::array()));
        // The parents the school keeps for the learner, as their own records give them; none for a
        // learner it keeps none for (the page then says no parents are linked).
        const Json kept = m_parentsOf ? m_parentsOf(s.sid, text((*l)["ID"])) : Json();
        return json(ok(kept.is_array() ? kept : Json::array()));
    }
    if (a == "getAllDiscipline") {
        Json out = Json::array();
        // The merit and demerit types of the class's type.
        const QString type = field("classType");
        for (const Json &d : m_shared["discipline"])
            if (text(d["Tipe"]) == field("Positive") && ofType(text(d.value("KlasTypeID", Json(""))), type) &&
                matches(d, field("search"), {"Beskrywing"}))
                out.push_back(d);
        return json(ok(out));
    }
    if (a == "getDailyActivitiesRange") {
        // The learner's activities that fall on a day of the range (both ends included); one with
        // no end lies on its start day. Either end left out leaves that side open.
        const QString from = field("startDate").left(10), to = field("endDate").left(10);
        Json out = Json::array();
        for (const Json &act : s.activities) {
            if (text(act["LID"]) != field("LID"))
                continue;
            const QString start = text(act.value("startTime", Json(""))).left(10);
            const QString end = text(act.value("endTime", Json(""))).left(10);
            const QString last = end.isEmpty() ? start : end;
            if ((!to.isEmpty() && !start.isEmpty() && start > to) || (!from.isEmpty() && !last.isEmpty() && last < from))
                continue;
            out.push_back(act);
        }
        return json(ok(out));
    }
    if (a == "getLearnerNotesV3" || a == "getParentLearnerNotesV3") {
        // A parent's read is of their own children only, one of them when a learner is named.
        const bool parents = a == "getParentLearnerNotesV3";
        const QStringList own = parents ? ownLearners(r, s) : QStringList();
        // A note is of its class's type.
        const QString type = field("classType");
        const auto typeOf = [&s](const Json &n) {
            const Json *c = findById(s.classes, text(n.value("KID", Json(""))));
            return c ? text((*c)["TypeID"]) : QString();
        };
        Json out = Json::array();
        for (const Json &n : s.notes)
            if ((field("LID").isEmpty() || text(n["LID"]) == field("LID")) && (field("TID").isEmpty() || text(n["TID"]) == field("TID")) &&
                (field("KID").isEmpty() || text(n.value("KID", Json(""))) == field("KID")) && (!parents || own.contains(text(n["LID"]))) &&
                ofType(typeOf(n), type))
                out.push_back(withMediaLists(n));
        return json(ok(out));
    }
    if (a == "getLearnerMerits") {
        Json out = Json::array();
        const QString type = field("classType");
        for (const Json &m : s.merits)
            if (text(m["LID"]) == field("LID") && ofType(text(m.value("KlasTypeID", Json(""))), type))
                out.push_back(m);
        return json(ok(out));
    }
    if (a == "getLearnersTimeTable") {
        const QString lid = field("LID");
        const bool teachers = field("case") == QLatin1String("teachers");
        const QString day = field("selectedDay");
        QString register_;
        if (!teachers)
            if (const Json *l = learnerById(lid))
                register_ = text((*l)["RegKlas"]);
        Json out = Json::array();
        QStringList slotsTaken; // one entry per day and period
        for (const Json &e : s.timetable) {
            if (!day.isEmpty() && text(e["Dae"]) != day)
                continue;
            const Json *cls = findById(s.classes, text(e["KlasID"]));
            // A learner without a register class (one just added) has no lessons, not those of
            // every class without one (the sports teams).
            const bool mine = teachers ? text(e["TeacherID"]) == lid
                                       : cls && !register_.isEmpty() && text((*cls)["Register"]) == register_;
            const QString slot = text(e["Dae"]) + QLatin1Char('/') + text(e["Periode"]);
            // The editors' whole week shows every entry; a day shows one entry per slot.
            const bool wholeWeek = teachers && day.isEmpty();
            if (mine && (wholeWeek || !slotsTaken.contains(slot))) {
                out.push_back(e);
                slotsTaken << slot;
            }
        }
        // Break periods, on the day pages and the editors alike.
        for (const Json &b : m_shared["breakPeriods"]) {
            const int p = b.get<int>();
            out.push_back(Json{{"ID", "b" + QString::number(p)}, {"SID", s.sid}, {"Dae", day.isEmpty() ? "1" : day},
                               {"Periode", QString::number(p)}, {"KlasID", ""}, {"VakPrefix", "Break"}, {"KlasLokaalID", ""},
                               {"TeacherFullName", ""}, {"PeriodeStart", m_shared["periods"][size_t(p - 1)]["start"]},
                               {"PeriodeEnd", m_shared["periods"][size_t(p - 1)]["end"]}, {"breakTime", 1}, {"TeacherID", ""}});
        }
        if (!day.isEmpty())
            std::sort(out.begin(), out.end(), [](const Json &x, const Json &y) {
                return text(x["Periode"]).toInt() < text(y["Periode"]).toInt();
            });
        Json reply = ok(out);
        reply["timetableDayFormat"] = s.dayFormat;
        reply["timeTableDays"] = s.settings.value("timeTableDays", Json("5"));
        reply["timeTablePeriods"] = s.settings.value("timeTablePeriods", Json("8"));
        return json(reply);
    }

    // ---- writes ----------------------------------------------------------------------------
    if (a == "addTeacher" || a == "updateTeacher") {
        // The staff form: a new teacher takes the school's next staff number and has no account
        // yet; an edit changes the fields the form sends. The email is how the teacher signs in,
        // so two teachers of a school cannot share one.
        Json *t = nullptr;
        if (a == "updateTeacher") {
            if (field("ID").trimmed().isEmpty())
                return json(refused(QStringLiteral("No teacher given")));
            t = findById(s.teachers, field("ID").trimmed());
            if (!t)
                return json(refused(QStringLiteral("Teacher not found")));
        }
        static const char *const keys[] = {"Title", "Email", "Name", "Surname", "Afkorting", "RegKlas"};
        QHash<QString, QString> value;
        for (const char *k : keys) {
            const bool sent = r.hasField(QString::fromLatin1(k));
            value.insert(QString::fromLatin1(k), sent || !t ? field(k).trimmed() : text(t->value(k, Json())));
        }
        if (value["Email"].isEmpty() || value["Name"].isEmpty() || value["Surname"].isEmpty())
            return json(refused(QStringLiteral("The teacher's email, name and surname are required")));
        for (const Json &other : s.teachers)
            if (&other != t && text(other.value("Email", Json())).compare(value["Email"], Qt::CaseInsensitive) == 0)
                return json(refused(QStringLiteral("Another teacher of the school already uses ") + value["Email"]));
        if (!t) {
            int last = 0;
            for (const Json &other : s.teachers)
                last = std::max(last, text(other["ID"]).toInt());
            s.teachers.push_back(Json{{"ID", QString::number(last + 1)}, {"Status", "1"}, {"UID", ""}, {"Department", ""}});
            t = &s.teachers.back();
        }
        for (const char *k : keys)
            (*t)[k] = value[QString::fromLatin1(k)];
        return json(ok(Json{{"ID", (*t)["ID"]}}, a == "addTeacher" ? QStringLiteral("Teacher added") : QStringLiteral("Teacher updated")));
    }
    if (a == "addTimeTableClassAllocated" || a == "deleteTimeTableClassAllocated") {
        const std::optional<Json> list = tryParseJson(field("params").toUtf8());
        if (!list || !list->is_array() || list->empty() || !list->front().is_object())
            return json(refused(QStringLiteral("No timetable slot given")));
        const Json slot = list->front();
        if (a == "deleteTimeTableClassAllocated") {
            const QString id = text(slot.value("ID", Json()));
            for (auto it = s.timetable.begin(); it != s.timetable.end(); ++it)
                if (text((*it)["ID"]) == id) {
                    s.timetable.erase(it);
                    return json(ok(true, QStringLiteral("Timetable slot removed")));
                }
            return json(refused(QStringLiteral("That slot is no longer on the timetable")));
        }
        const Json *cls = findById(s.classes, text(slot.value("KlasID", Json())));
        if (!cls)
            return json(refused(QStringLiteral("Unknown class")));
        const QString day = text(slot["Dae"]), period = text(slot["Periode"]), room = text(slot.value("KlasLokaalID", Json()));
        const QString teacherId = text((*cls)["TID"]);
        Json conflicts = Json::array();
        for (const Json &e : s.timetable) {
            if (text(e["Dae"]) != day || text(e["Periode"]) != period)
                continue;
            if (text(e["TeacherID"]) == teacherId)
                conflicts.push_back(Json{{"message", "You already teach " + text(e["VakPrefix"]) + " in this slot"}});
            else if (!room.isEmpty() && room != "0" && text(e["KlasLokaalID"]) == room)
                conflicts.push_back(Json{{"message", "The room is taken by " + text(e["VakPrefix"]) + " (" +
                                                         text(e["TeacherFullName"]) + ")"}});
        }
        if (!conflicts.empty() && field("force") != "1")
            return json(Json{{"success", false}, {"type", "conflict"}, {"conflicts", conflicts}, {"desc", "Scheduling conflict"}});
        const Json *teacher = findById(s.teachers, teacherId);
        const int p = period.toInt();
        const Json &periods = m_shared["periods"];
        s.timetable.push_back(Json{{"ID", QString::number(s.nextId++)}, {"SID", s.sid}, {"Year", slot.value("Year", Json(""))},
                                   {"Dae", day}, {"Periode", period}, {"KlasID", (*cls)["ID"]}, {"VakPrefix", (*cls)["VakPrefix"]},
                                   {"KlasLokaalID", room == "0" ? QString() : room},
                                   {"TeacherFullName", teacher ? fullName(*teacher) : text(slot.value("TeacherFullName", Json()))},
                                   {"PeriodeStart", p >= 1 && p <= int(periods.size()) ? periods[size_t(p - 1)]["start"] : Json("")},
                                   {"PeriodeEnd", p >= 1 && p <= int(periods.size()) ? periods[size_t(p - 1)]["end"] : Json("")},
                                   {"breakTime", 0}, {"TeacherID", teacherId}});
        return json(ok(true, QStringLiteral("Timetable slot added")));
    }
    if (a == "addLearnersRollCall") {
        const QString at = SampleSupport::now();
        for (const QString &id : field("LIDs").split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (Json *l = learnerById(id.trimmed())) {
                (*l)["_isPresent"] = true;
                (*l)["_isHasRollCall"] = true;
                (*l)["_isAbsent"] = false;
                (*l)["_isAbsentWithoutReason"] = false;
                s.rollCalls.push_back(Json{{"LID", (*l)["ID"]}, {"TID", actingTeacher(r, s, "TID")}, {"KID", field("KID")},
                                           {"Periode", field("Periode")}, {"Day", field("Day")}, {"at", at}});
                s.attendanceWritten.insert(text((*l)["ID"]), at);
            }
        return json(ok(true, QStringLiteral("Roll call saved")));
    }
    if (a == "addClassActivities")
        return json(ok(true, QStringLiteral("Class activity recorded")));
    if (a == "addClassesV2") {
        const QString name = field("Vak").trimmed();
        if (name.isEmpty())
            return json(refused(QStringLiteral("A class needs a name")));
        for (const Json &c : s.classes)
            if (text(c["VakPrefix"]).compare(name, Qt::CaseInsensitive) == 0 && text(c["TID"]) == field("TID"))
                return json(Json{{"success", false}, {"duplicate", true}, {"desc", "This teacher already has a class named " + name}});
        const QString id = QString::number(s.nextId++);
        s.classes.push_back(Json{{"ID", id}, {"SID", s.sid}, {"TID", field("TID")}, {"VakPrefix", name}, {"Datum", SampleSupport::now().left(10)},
                                 {"RegKlas", "0"}, {"TypeID", field("TypeID")}, {"Subject_ID", ""},
                                 {"Grade", ""}, {"Register", ""}});
        if (!field("duplicateClassId").isEmpty())
            s.members[id] = s.members.value(field("duplicateClassId"));
        return json(Json{{"success", true}, {"desc", "Class added"}, {"data", Json{{"ID", id}}}});
    }
    if (a == "updateClasses") {
        Json *c = findById(s.classes, field("ID"));
        if (!c)
            return json(refused(QStringLiteral("Class not found")));
        const QString before = text((*c)["TID"]), oldName = text((*c)["VakPrefix"]);
        (*c)["VakPrefix"] = field("Vak");
        if (field("TID") != "0")
            (*c)["TID"] = field("TID");
        if (field("TypeID") != "0")
            (*c)["TypeID"] = field("TypeID");
        // The class's lessons carry its name and teacher: the timetables show the class as it is now.
        // A lesson named by its subject ("English 4A") keeps the subject; lessons another teacher
        // gives the class stay theirs.
        const Json *teacher = findById(s.teachers, text((*c)["TID"]));
        const QString suffix = QLatin1Char(' ') + oldName;
        for (Json &e : s.timetable)
            if (text(e["KlasID"]) == text((*c)["ID"])) {
                const QString lesson = text(e["VakPrefix"]);
                e["VakPrefix"] = !oldName.isEmpty() && lesson.endsWith(suffix) ? lesson.chopped(suffix.size()) + QLatin1Char(' ') + field("Vak")
                                                                              : field("Vak");
                if (text(e["TeacherID"]) != before)
                    continue;
                e["TeacherID"] = (*c)["TID"];
                if (teacher)
                    e["TeacherFullName"] = fullName(*teacher);
            }
        return json(Json{{"success", true}, {"desc", "Class renamed"}, {"data", true}});
    }
    if (a == "deleteClassesV2" || a == "mergeClasses") {
        const QString source = a == "deleteClassesV2" ? field("ID") : field("sourceClassId");
        Json *c = findById(s.classes, source);
        if (!c)
            return json(Json{{"success", false}, {"message", "Class not found"}});
        int moved = 0;
        if (a == "mergeClasses") {
            // The source class is deleted below: its learners need a class of the school to go to.
            const QString targetId = field("targetClassId").trimmed();
            if (targetId == source.trimmed())
                return json(Json{{"success", false}, {"message", "A class cannot be merged into itself"}});
            if (targetId.isEmpty() || !findById(s.classes, targetId))
                return json(Json{{"success", false}, {"message", "Target class not found"}});
            QStringList &target = s.members[targetId];
            for (const QString &id : s.members.value(source))
                if (!target.contains(id)) {
                    target << id;
                    ++moved;
                }
        }
        for (auto it = s.classes.begin(); it != s.classes.end(); ++it)
            if (text((*it)["ID"]) == source) {
                s.classes.erase(it);
                break;
            }
        s.members.remove(source);
        // Its lessons go with it: a class that is gone is on no one's timetable.
        s.timetable.erase(std::remove_if(s.timetable.begin(), s.timetable.end(),
                                         [&source](const Json &e) { return text(e["KlasID"]) == source; }),
                          s.timetable.end());
        if (a == "deleteClassesV2")
            return json(Json{{"success", true}, {"message", "Class deleted"}});
        return json(Json{{"success", true}, {"message", "Classes merged"}, {"learnersMoved", moved}});
    }
    if (a == "addLearnerToClass" || a == "deleteLearnerFromClass") {
        const QString classId = field("KlasID");
        const Json *klas = findById(s.classes, classId);
        if (!klas)
            return json(refused(QStringLiteral("Class not found")));
        // A register class is the learner's own: the learner's record names it (the lists show
        // it, the timetable follows it) from the learner's joining it until the learner leaves it,
        // and the learner is in no other register class meanwhile.
        const bool register_ = text((*klas)["RegKlas"]) == QLatin1String("1");
        const QString registerName = text((*klas)["VakPrefix"]);
        const QString numbers = a == "addLearnerToClass" ? field("Toelatingsnommers") : field("Toelatingsnommer");
        int changed = 0;
        for (const QString &n : numbers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (Json &l : s.learners)
                if (text(l["Toelatingsnommer"]) == n.trimmed()) {
                    QStringList &m = s.members[classId];
                    const QString id = text(l["ID"]);
                    if (a == "addLearnerToClass" && !m.contains(id))
                        m << id;
                    else if (a == "deleteLearnerFromClass")
                        m.removeAll(id);
                    if (register_ && a == "addLearnerToClass") {
                        // A learner has one register class: joining another leaves the old one,
                        // and its subject classes, for those of the new one.
                        QStringList left;
                        for (const Json &other : s.classes)
                            if (text(other["RegKlas"]) == QLatin1String("1") && text(other["ID"]) != classId)
                                if (auto held = s.members.find(text(other["ID"])); held != s.members.end() && held->removeAll(id) > 0)
                                    left << text(other["VakPrefix"]);
                        for (const Json &subject : s.classes) {
                            if (text(subject["TypeID"]) != kAcademic || text(subject["RegKlas"]) == QLatin1String("1"))
                                continue;
                            const QString of = text(subject.value("Register", Json("")));
                            QStringList &held = s.members[text(subject["ID"])];
                            if (left.contains(of))
                                held.removeAll(id);
                            else if (of == registerName && !held.contains(id))
                                held << id;
                        }
                        l["RegKlas"] = registerName;
                        if (const QString grade = text((*klas)["Grade"]); !grade.isEmpty())
                            l["Graad"] = grade;
                    } else if (register_ && a == "deleteLearnerFromClass" && text(l.value("RegKlas", Json(""))) == registerName) {
                        l["RegKlas"] = "";
                    }
                    ++changed;
                }
        if (changed == 0)
            return json(refused(QStringLiteral("No learner with that admission number")));
        return json(ok(true, a == "addLearnerToClass" ? QStringLiteral("Learner added") : QStringLiteral("Learner removed")));
    }
    if (a == "addLearner" || a == "deleteLearner") {
        // Learners are added and deleted by the school's administrators and teachers.
        const QString changer = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (changer.isEmpty())
            return json(refused(QStringLiteral("Please sign in again")));
        if (!isStaff(changer, s.sid))
            return json(refused(QStringLiteral("Only the school's administrators and teachers can change a learner")));
        if (a == "deleteLearner") {
            for (auto it = s.learners.begin(); it != s.learners.end(); ++it)
                if (text((*it)["ID"]) == field("ID")) {
                    s.learners.erase(it);
                    return json(Json{{"success", true}, {"desc", "Learner deleted"}});
                }
            return json(refused(QStringLiteral("Learner not found")));
        }
        // An admission number names one learner of the school: the class, merit and photo look-ups
        // go by it. One already in use is refused, as the school does (none at all is allowed).
        const QString number = field("Toelatingsnommer").trimmed();
        if (!number.isEmpty())
            for (const Json &other : s.learners)
                if (text(other.value("Toelatingsnommer", Json(""))).trimmed().compare(number, Qt::CaseInsensitive) == 0)
                    return json(refused(QStringLiteral("Admission number in use")));
        const QString id = QString::number(s.nextId++);
        // A new learner has no account yet: the link is made when the learner's account is linked.
        Json l{{"UID", ""}};
        for (const QString &k : learnerKeys())
            if (r.hasField(k))
                l[k.toStdString()] = r.field(k);
        l["ID"] = id;
        ageFromBirthDate(l);
        l["FullName"] = field("Name") + QLatin1Char(' ') + field("Surname");
        // The other actions read these of every learner: a request without them stores them empty.
        for (const char *key : {"Name", "Surname", "Toelatingsnommer", "RegKlas"})
            if (!l.contains(key))
                l[key] = "";
        s.learners.push_back(l);
        return json(Json{{"success", true}, {"desc", "Learner added"}, {"data", Json{{"ID", id}}}});
    }
    if (a == "updateLearnerFull_v2" || a == "updateLearner" || a == "updateLearnerMedical") {
        // A learner is changed by the school's administrators and teachers, the medical aid by the
        // learner's parents too, and only in the learner's own fields.
        const bool medical = a == "updateLearnerMedical";
        const QString changer = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (changer.isEmpty())
            return json(refused(QStringLiteral("Please sign in again")));
        const QString id = medical ? field("LID") : (field("ID").isEmpty() ? field("LID") : field("ID"));
        Json *l = learnerById(id);
        if (!l)
            return json(refused(QStringLiteral("Learner not found")));
        // The parents' own children: a learner's own record is not theirs to change.
        const bool parentOf = medical && m_childrenOf && m_childrenOf(changer, s.sid).contains(id);
        if (!isStaff(changer, s.sid) && !parentOf)
            return json(refused(medical ? QStringLiteral("Only the learner's parents and the school's administrators and teachers can change the medical aid")
                                        : QStringLiteral("Only the school's administrators and teachers can change a learner")));
        // The admission number names one learner of the school, as on adding one.
        if (const QString number = field("Toelatingsnommer").trimmed(); !medical && !number.isEmpty())
            for (const Json &other : s.learners)
                if (&other != l && text(other.value("Toelatingsnommer", Json(""))).trimmed().compare(number, Qt::CaseInsensitive) == 0)
                    return json(refused(QStringLiteral("Admission number in use")));
        for (const QString &k : medical ? medicalKeys() : learnerKeys())
            if (r.hasField(k))
                (*l)[k.toStdString()] = r.field(k);
        if (!medical)
            ageFromBirthDate(*l);
        // The lists show the full name: a renamed learner is listed under the new one.
        if (r.hasField(QStringLiteral("Name")) || r.hasField(QStringLiteral("Surname")))
            (*l)["FullName"] = text((*l)["Name"]) + QLatin1Char(' ') + text((*l)["Surname"]);
        return json(Json{{"success", true}, {"desc", "Learner updated"}, {"data", true}});
    }
    if (a == "addDiscipline") {
        const QString number = field("AdminNr");
        const Json *learner = nullptr;
        for (const Json &l : s.learners)
            if (text(l["Toelatingsnommer"]) == number)
                learner = &l;
        if (!learner)
            return json(refused(QStringLiteral("No learner with admission number ") + number));
        const QDateTime now = SampleSupport::currentDateTime();
        // The same merit for the learner captured in the last five minutes is one capture sent
        // twice; a record dated by its day only (the seeded ones) has no such time.
        for (const Json &m : s.merits) {
            const QDateTime at = QDateTime::fromString(text(m["Datum"]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (text(m["AdminNr"]) == number && text(m["DID"]) == field("DID") && at.isValid() && at.secsTo(now) < 300)
                return json(ok(Json{{"isDuplicate", true}}, QStringLiteral("Already captured")));
        }
        const Json *type = findById(m_shared["discipline"], field("DID"));
        const Json *teacher = findById(s.teachers, actingTeacher(r, s, "Onderwyser"));
        // The record is of the type of the class it was given in.
        const Json *klas = findById(s.classes, field("KlasID"));
        s.merits.push_back(Json{{"ID", QString::number(s.nextId++)}, {"LID", (*learner)["ID"]}, {"AdminNr", number},
                                {"DID", field("DID")}, {"Punte", type ? (*type)["Punte"] : Json("0")},
                                {"Beskrywing", type ? (*type)["Beskrywing"] : Json("")}, {"KlasTypeID", klas ? text((*klas)["TypeID"]) : QString()},
                                {"Notas", field("Notas")}, {"Signature", field("signatureEncoded")},
                                {"Refuse", field("signatureRefuse")}, {"Witness", field("signatureWitness")},
                                {"TFullName", teacher ? fullName(*teacher) : QString()}, {"LFullName", (*learner)["FullName"]},
                                {"Datum", SampleSupport::now()}});
        return json(ok(Json{{"isDuplicate", false}}, QStringLiteral("Captured")));
    }
    if (a == "addLearnerNotesV3") {
        const QString author = actingTeacher(r, s, "TID");
        for (const QString &lid : field("LIDs").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const Json *teacher = findById(s.teachers, author);
            s.notes.push_back(Json{{"id", QString::number(s.nextId++)}, {"KID", field("KID")}, {"title", field("title")}, {"description", field("description")},
                                   {"descriptionJSON", SampleSupport::storedWithSlashes(field("descriptionJSON"))}, {"notes", ""}, {"dueDate", field("dueDate")},
                                   {"status", "1"}, {"category", field("category")}, {"LID", lid.trimmed()}, {"TID", author},
                                   {"SID", s.sid}, {"TFullName", teacher ? fullName(*teacher) : QString()}, {"media", field("media")}});
        }
        return json(ok(true, QStringLiteral("Notes added")));
    }
    if (a == "updateLearnerNotesV3") {
        // A personalised note ("ID", "notes") or the whole note from the editor ("id" and its fields).
        const bool whole = r.hasField(QStringLiteral("title"));
        Json *n = findById(s.notes, whole ? field("id") : field("ID"), "id");
        if (!n)
            return json(refused(QStringLiteral("Note not found")));
        if (whole) {
            for (const char *k : {"title", "description", "category", "media"})
                (*n)[k] = field(k);
            // The editor leaves the due date out when it could not read one: keep the stored one.
            if (r.hasField(QStringLiteral("dueDate")))
                (*n)["dueDate"] = field("dueDate");
            (*n)["descriptionJSON"] = SampleSupport::storedWithSlashes(field("descriptionJSON"));
            return json(ok(true, QStringLiteral("Note updated")));
        }
        (*n)["notes"] = field("notes");
        if (const Json *t = findById(s.teachers, actingTeacher(r, s, "notesTID")))
            (*n)["notesAuthor"] = fullName(*t);
        return json(ok(true, QStringLiteral("Note saved")));
    }
    if (a == "addDailyActivity" || a == "backAtSchool") {
        // The class pages send their learners as "LIDs"; a parent's absence report sends its one
        // learner as "LID", with its reason as "reason".
        const QString learners = r.hasField(QStringLiteral("LIDs")) ? field("LIDs") : field("LID");
        const QString reason = r.hasField(QStringLiteral("Reason")) ? field("Reason") : field("reason");
        const QString recorder = actingTeacher(r, s, "TID");
        bool known = false;
        for (const QString &lid : learners.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            Json *l = learnerById(lid.trimmed());
            if (!l)
                continue;
            known = true;
            const int written = field("absent").toInt();
            if (a == "backAtSchool" || written == 1 || written == 2 || written == 3)
                s.attendanceWritten.insert(text((*l)["ID"]), SampleSupport::now());
            if (a == "backAtSchool") {
                (*l)["_isAbsent"] = false;
                (*l)["_isAbsentWithoutReason"] = false;
                (*l)["_isPresent"] = true;
                (*l)["_isNotInClass"] = false;
                (*l)["_isPermissionSlipOngoing"] = false;
                (*l)["_isSignedOutAtOffice"] = false;
                // The return (back in class or at school, late for class) is a record of the
                // learner's day too, and it ends the time out that the day's open records began.
                const QString back = field("endTime").isEmpty() ? SampleSupport::now() : field("endTime");
                // Times as "yyyy-MM-dd HH:mm:ss", whether sent with a blank or a "T".
                const auto plain = [](const QString &t) { return t.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')); };
                const QDateTime backAt = QDateTime::fromString(plain(back), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                for (Json &act : s.activities) {
                    const QString start = plain(text(act.value("startTime", Json(""))));
                    if (text(act["LID"]) != lid.trimmed() || !text(act.value("endTime", Json(""))).isEmpty() || start.left(10) != plain(back).left(10) ||
                        start > plain(back))
                        continue;
                    act["endTime"] = back;
                    const QDateTime from = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    if (from.isValid() && backAt.isValid())
                        act["duration"] = QString::number(from.secsTo(backAt) / 60) + QStringLiteral(" min");
                }
                const QString said = !field("descriptionEnd").trimmed().isEmpty() ? field("descriptionEnd")
                                     : !reason.trimmed().isEmpty()                 ? reason
                                                                                   : QStringLiteral("Back at school");
                const Json *by = findById(s.teachers, actingTeacher(r, s, "TID2"));
                s.activities.push_back(Json{{"ID", QString::number(s.nextId++)}, {"LID", lid.trimmed()}, {"TID", by ? (*by)["ID"] : Json("")},
                                            {"description", said}, {"Title", ""}, {"startTime", back}, {"endTime", back}, {"absent", "0"},
                                            {"TeacherName", by ? (*by)["Name"] : Json("")},
                                            {"TeacherSurname", by ? (*by)["Surname"] : Json("")}, {"duration", ""}});
                continue;
            }
            const int code = field("absent").toInt();
            if (code == 0 && !field("Where").isEmpty()) {
                // A permission slip: out of class until back.
                (*l)["_isPermissionSlipOngoing"] = true;
                (*l)["_isPresent"] = false;
                (*l)["description"] = reason;
                (*l)["startTime"] = field("startTime").left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
                if (const Json *t = findById(s.teachers, recorder))
                    (*l)["assignedTeacher"] = fullName(*t);
            }
            // Code 1 is an absence with a reason or without one; an empty reason makes it the latter.
            const bool withoutReason = code == 2 || (code == 1 && field("absentReason").trimmed().isEmpty());
            (*l)["_isAbsent"] = code == 1 && !withoutReason;
            (*l)["_isAbsentWithoutReason"] = withoutReason;
            (*l)["_isSignedOutAtOffice"] = code == 3;
            (*l)["_isNotInClass"] = code == 3 || code == 4 || code == 5 || (code == 0 && !field("Where").isEmpty());
            (*l)["absentReason"] = field("absentReason");
            const Json *teacher = findById(s.teachers, recorder);
            // The class it was recorded in ("0" or none: no class), as the seeded records have it.
            const QString kid = field("KID").trimmed();
            s.activities.push_back(Json{{"ID", QString::number(s.nextId++)}, {"LID", lid.trimmed()}, {"TID", recorder},
                                        {"KID", findById(s.classes, kid) ? kid : QString()}, {"Periode", field("periode")}, {"Day", field("day")},
                                        {"description", reason.isEmpty() ? field("absentReason") : reason},
                                        {"Title", field("Where")},
                                        {"startTime", field("startTime").isEmpty() ? SampleSupport::now() : field("startTime")},
                                        {"endTime", field("endTime")}, {"absent", field("absent")},
                                        {"TeacherName", teacher ? (*teacher)["Name"] : Json("")},
                                        {"TeacherSurname", teacher ? (*teacher)["Surname"] : Json("")}, {"duration", ""}});
        }
        if (!known)
            return json(refused(QStringLiteral("No such learner at this school")));
        return json(ok(true, a == "backAtSchool" ? QStringLiteral("Learners are back") : QStringLiteral("Activity recorded")));
    }
    return json(refused(QStringLiteral("The sample backend does not save changes.")));
}

QString SampleClassroom::learnerName(const QString &sid, const QString &lid) const {
    using namespace sample_classroom_detail;
    const auto it = m_schools.constFind(sid);
    if (it == m_schools.cend())
        return {};
    for (const Json &l : it->learners)
        if (text(l.value("ID", Json())) == lid)
            return text(l.value("Name", Json())) + QLatin1Char(' ') + text(l.value("Surname", Json()));
    return {};
}

Json SampleClassroom::learner(const QString &sid, const QString &lid) const {
    const Json *l = findLearner(sid, lid);
    return l ? *l : Json();
}

const Json *SampleClassroom::findLearner(const QString &sid, const QString &lid) const {
    const auto it = m_schools.constFind(sid);
    const QByteArray wanted = lid.toUtf8();
    if (it != m_schools.cend())
        for (const Json &l : it->learners)
            if (SampleSupport::textIs(l, "ID", wanted))
                return &l;
    return nullptr;
}

QString SampleClassroom::teacherName(const QString &sid, const QString &tid) const {
    using namespace sample_classroom_detail;
    const auto it = m_schools.constFind(sid);
    if (it != m_schools.cend())
        for (const Json &t : it->teachers)
            if (SampleSupport::textIs(t, "ID", tid.toUtf8()))
                return text(t.value("Title", Json())) + QLatin1Char(' ') + text(t.value("Surname", Json()));
    return {};
}

Json SampleClassroom::periods() const {
    const auto it = m_shared.find("periods");
    return it != m_shared.end() && it->is_array() ? *it : Json::array();
}

Json SampleClassroom::lessonsOf(const QString &sid, const QString &lid) const {
    using namespace sample_classroom_detail;
    const auto it = m_schools.constFind(sid);
    if (it == m_schools.cend())
        return Json::array();
    const School &s = *it;
    QString reg;
    for (const Json &l : s.learners)
        if (text(l.value("ID", Json())) == lid)
            reg = text(l.value("RegKlas", Json()));
    const auto lesson = [&s](const Json &c) {
        const Json *t = nullptr;
        for (const Json &row : s.teachers)
            if (text(row.value("ID", Json())) == text(c.value("TID", Json())))
                t = &row;
        return Json{{"KID", text(c.value("ID", Json()))}, {"ClassName", c.value("VakPrefix", Json(""))},
                    {"TID", text(c.value("TID", Json()))}, {"TeacherName", t ? fullName(*t) : QString()}};
    };
    Json out = Json::array();
    for (int pass = 0; pass < 2 && out.empty(); ++pass)
        for (const Json &c : s.classes)
            if (text(c.value("RegKlas", Json())) == QLatin1String("1") && out.empty() && (pass == 1 || text(c.value("VakPrefix", Json())) == reg))
                out.push_back(lesson(c));
    if (!out.empty())
        reg = text(out.front()["ClassName"]);
    for (const Json &c : s.classes)
        if (text(c.value("TypeID", Json())) == kAcademic && text(c.value("RegKlas", Json())) != QLatin1String("1") &&
            text(c.value("Register", Json())) == reg)
            out.push_back(lesson(c));
    return out;
}

Json SampleClassroom::attendanceOf(const QString &sid, const QString &lid) const {
    using namespace sample_classroom_detail;
    const auto it = m_schools.constFind(sid);
    if (it == m_schools.cend())
        return Json::array();
    const School &s = *it;
    const Json *l = nullptr;
    for (const Json &row : s.learners)
        if (text(row.value("ID", Json())) == lid)
            l = &row;
    if (!l)
        return Json::array();
    const auto teacherOf = [&s](const Json &tid) {
        for (const Json &t : s.teachers)
            if (text(t.value("ID", Json())) == text(tid))
                return fullName(t);
        return QString();
    };
    const auto classOf = [&s](const Json &kid) {
        for (const Json &c : s.classes)
            if (text(c.value("ID", Json())) == text(kid))
                return text(c.value("VakPrefix", Json()));
        return QString();
    };
    // "yyyy-MM-dd HH:mm:ss" (or with a "T") -> its date and its "HH:mm".
    const auto row = [&](const QString &at, const Json &tid, const Json &kid, const char *source) {
        const QString when = QString(at).replace(QLatin1Char('T'), QLatin1Char(' '));
        return Json{{"Date", when.left(10)},
                    {"Time", when.mid(11, 5)},
                    {"TID", tid},
                    {"KID", kid},
                    {"TeacherName", teacherOf(tid)},
                    {"ClassName", classOf(kid)},
                    {"Name", l->value("Name", Json(""))},
                    {"Surname", l->value("Surname", Json(""))},
                    {"Periode", ""},
                    {"Day", ""},
                    {"SourceTable", source}};
    };
    QList<QPair<QString, Json>> rows;
    for (const Json &r : s.rollCalls) {
        if (text(r.value("LID", Json())) != lid)
            continue;
        Json out = row(text(r["at"]), r["TID"], r["KID"], "rollcall");
        out["Periode"] = r["Periode"];
        out["Day"] = r["Day"];
        rows.append({text(r["at"]), out});
    }
    for (const Json &act : s.activities) {
        if (text(act.value("LID", Json())) != lid)
            continue;
        const QString at = text(act.value("startTime", Json("")));
        if (at.left(10).isEmpty())
            continue;
        // Codes 1 and 2 are absences (with a reason or without one); the others a learner out of class.
        const int code = text(act.value("absent", Json(""))).toInt();
        Json out = row(at, act.value("TID", Json("")), act.value("KID", Json("")), "activities");
        out["Periode"] = act.value("Periode", Json(""));
        out["Day"] = act.value("Day", Json(""));
        out["Status"] = code == 1 || code == 2 ? "1" : "0";
        out["Description"] = act.value("description", Json(""));
        out["Reason"] = code == 1 || code == 2 ? act.value("description", Json("")) : Json("");
        rows.append({QString(at).replace(QLatin1Char('T'), QLatin1Char(' ')), out});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    Json out = Json::array();
    for (const auto &r : rows)
        out.push_back(r.second);
    return out;
}

Json SampleClassroom::attendanceWrittenOn(const QString &sid, QDate day) const {
    using namespace sample_classroom_detail;
    Json out = Json::array();
    const auto it = m_schools.constFind(sid);
    if (it == m_schools.cend())
        return out;
    const QString date = day.toString(Qt::ISODate);
    for (const Json &l : it->learners) {
        const QString at = it->attendanceWritten.value(text(l.value("ID", Json())));
        if (at.left(10) != date)
            continue;
        Json row = l;
        row["_writtenAt"] = at;
        out.push_back(std::move(row));
    }
    return out;
}

Json SampleClassroom::learners(const QString &sid) const {
    return learnerList(sid);
}

Json SampleClassroom::classes(const QString &sid) const {
    return classList(sid);
}

const Json &SampleClassroom::learnerList(const QString &sid) const {
    static const Json none = Json::array();
    const auto it = m_schools.constFind(sid);
    return it == m_schools.cend() ? none : it->learners;
}

const Json &SampleClassroom::classList(const QString &sid) const {
    static const Json none = Json::array();
    const auto it = m_schools.constFind(sid);
    return it == m_schools.cend() ? none : it->classes;
}

Json SampleClassroom::teachers(const QString &sid) const {
    return teacherList(sid);
}

const Json &SampleClassroom::teacherList(const QString &sid) const {
    static const Json none = Json::array();
    const auto it = m_schools.constFind(sid);
    return it == m_schools.cend() ? none : it->teachers;
}
