/*
 * Reads and changes the classes, learners, rooms, parents, discipline types and daily activities
 * of the selected school through ClassService, and holds what was read in observable lists for the
 * pages. Many reads come in two forms: one returns an optional whose nullopt means the read
 * failed, the other wraps it and turns failure into an empty list. Because the controller, the
 * school or the user's choice can change during a co_await, a read copies a counter before it and
 * compares afterwards; a late reply still goes back to its caller but is kept out of the shared
 * lists. forgetSchool moves those counters on and empties the lists, at a school switch and at
 * sign-out.
 */
#include "controllers/learners/class_controller.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/secret_mask.h"
#include "services/learners/class_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"

namespace class_controller_detail {
// The class controller's part of a school switch.
QCoro::Task<> forgetSchool(ChannelsModel) {
    // Looked up without building it: when no class controller exists, a school switch has nothing
    // here to forget.
    if (auto *c = Di::tryFind<ClassController>())
        c->forgetSchool();
    // There is no co_await in this function, so this co_return is what makes it a coroutine that
    // can hand back the task the switch step expects.
    co_return;
}

// A null QString and an empty one compare equal but differ in isNull(); this makes them one and
// the same before a value goes into a request or a list of names.
QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }
} // namespace class_controller_detail

void ClassController::onInit() {
    // The add button depends on these three fields alone, so a change in any of them recomputes
    // it. onClose has to name the same three to undo the links.
    for (KTextController *field : {&startDateController, &endDateController, &reasonController})
        connect(field, &KTextController::textChanged, this, &ClassController::updateAddButtonState);
    if (auto *channels = Di::tryFind<ChannelController>())
        channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::Classes, this,
                                      &class_controller_detail::forgetSchool);
    // The user controller may not exist yet at this point. The lists named here are then watched,
    // and the first change of one of them after it exists makes the sign-out link, so data of a
    // user does not arrive without the means to clear it.
    UserController::clearOnSignOut(this, &ClassController::clearForSignOut,
                                   {&selectedClass, &selectedTeacher, &selectedLearner, &gLearnesList, &classesList,
                                    &parentsList, &disciplineList, &dailyActivitiesList});
}

void ClassController::onClose() {
    for (KTextController *field : {&startDateController, &endDateController, &reasonController})
        disconnect(field, &KTextController::textChanged, this, &ClassController::updateAddButtonState);
}

// Nothing in here suspends, so no reply can land between moving the counters on and emptying the
// lists. A new list or choice that belongs to a school has to be cleared here too, and a new
// request counter moved on; sign-out relies on the same method.
void ClassController::forgetSchool() {
    ++m_schoolsLeft;   // a reply asked for at the previous school is not kept
    ++m_classesAsked;  // nor a teacher's classes
    m_classesOf.clear();
    ++m_learnersAsked; // nor its learners
    ++m_disciplineAsked;
    ++m_activitiesAsked;
    classesList.set({});
    gLearnesList.set({});
    m_learnersOfClass.clear();
    // Unset means that gLearnesList is not known to hold the school's learners. A set value, the
    // empty text included, is the search the list answers. loadLearnersShown decides by this
    // whether it may replace or merge.
    m_learnersSearch.reset();
    selectedLearners.set({});
    // The class, teacher and learner chosen, and the lists below, are the previous school's: a
    // roll call or timetable entry would go out with its ids under the new school.
    selectedClass.set(ClassesModel());
    selectedTeacher.set(TeachersModel());
    selectedLearner.set(LearnersModal());
    classSubjects.set({});
    schoolSubjects.set({}); // a grade's subjects, and how they were found, are the school's
    subjectsAutoDetected = false;
    subjectsGrade.reset();
    classTypesList.set({});
    classLokaalList.set({});
    disciplineList.set({});
    dailyActivitiesList.set({});
    calendarEntries.set({});
    parentsList.set({});
    // The timetable day chosen may be past the next school's day count: its pages open on day 1.
    selectedTimetableDay = 0;
    // The marks terms are the school's own: until the next school's load, the defaults hold.
    customMarksEnabled.reset();
    marksTerms.reset();
    marksTermNames.reset();
}

void ClassController::clearForSignOut() {
    forgetSchool();
    // Typed text is dropped at sign-out but left alone by a plain school switch, which is why
    // these fields are not cleared in forgetSchool.
    for (KTextController *field : {&startDateController, &endDateController, &reasonController, &rangeStartController,
                                   &rangeEndController})
        field->clear();
}

void ClassController::updateAddButtonState() {
    // Tests for emptiness and nothing else: the dates are not parsed or compared here, so a start
    // after the end still enables the button.
    const bool enabled = !startDateController.text().isEmpty() && !endDateController.text().isEmpty() &&
                         !reasonController.text().isEmpty();
    isAddButtonEnabled.set(enabled);
    Console::line(QStringLiteral("Update Button State: isEnabled = ") + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

QString ClassController::signedInTeacherId() const {
    auto *user = Di::tryFind<UserController>();
    // Gives a null string when there is no user controller, and whatever id the record holds
    // otherwise, which is blank before a teacher record was loaded. Callers that need a teacher
    // test it with isEmpty().
    return user ? user->teacherRecord.get().id : QString();
}

QString ClassController::selectedClassTypeId() const { return class_controller_detail::orEmpty(selectedClass.get().typeId); }

// ---- rosters and lookups -------------------------------------------------------------------

QCoro::Task<QList<LearnersModal>> ClassController::getChildrenPerClass(QString classId, int pageIndex) {
    QPointer<ClassController> alive(this);
    const std::optional<QList<LearnersModal>> list = co_await loadChildrenPerClass(std::move(classId), pageIndex);
    // A failed read and a class without learners look the same from here on; a caller that must
    // tell them apart uses loadChildrenPerClass.
    co_return list.value_or(QList<LearnersModal>());
}

QCoro::Task<std::optional<QList<LearnersModal>>> ClassController::loadChildrenPerClass(QString classId, int pageIndex) {
    QPointer<ClassController> alive(this);
    // Taken before the await, since another class may be selected while the request is out.
    const QString classType = selectedClassTypeId();
    // Shared with loadAllLearners, because both fill gLearnesList and the newest request of either
    // kind must win. If a class is asked for as 1 and the school's list as 2, the class's reply
    // finds 1 != 2: its caller gets it, the list does not.
    const quint64 asked = ++m_learnersAsked;
    std::optional<QList<LearnersModal>> list = co_await ClassService::fetchChildrenPerClass(classId, pageIndex, classType);
    if (!alive || asked != m_learnersAsked) // a newer load (another class, say) was asked for: its reply decides
        co_return list;
    // A failed reload of the class already held keeps its learners on show. An empty classId does
    // not count as held, because an empty m_learnersOfClass means that the list belongs to no
    // class.
    if (list) {
        // The reply replaces the list whatever pageIndex was asked for; pages are not appended
        // here.
        gLearnesList.set(*list);
        m_learnersOfClass = classId;
        m_learnersSearch.reset();
    } else if (classId.isEmpty() || classId != m_learnersOfClass) {
        // The list holds another class's learners (or none): they must not pass for this class's.
        gLearnesList.set({});
        m_learnersOfClass.clear();
        m_learnersSearch.reset();
    }
    co_return list;
}

QCoro::Task<QList<LearnersModal>> ClassController::getAllLearners(int pageIndex, QString searchVal) {
    QPointer<ClassController> alive(this);
    const std::optional<QList<LearnersModal>> list = co_await loadAllLearners(pageIndex, std::move(searchVal));
    co_return list.value_or(QList<LearnersModal>());
}

QCoro::Task<std::optional<QList<LearnersModal>>> ClassController::loadAllLearners(int pageIndex, QString searchVal) {
    QPointer<ClassController> alive(this);
    // Moving the shared counter on also makes a class roster still on its way too late for
    // gLearnesList.
    const quint64 asked = ++m_learnersAsked;
    const std::optional<QList<LearnersModal>> list = co_await ClassService::fetchAllLearners(QString::number(pageIndex), searchVal);
    if (!alive || asked != m_learnersAsked)
        co_return list;
    // A page that could not be read (the first one too: the reload after a write, say), or a further
    // page that holds none (the end of the list), leaves the school's learners held as they were
    // (learner management still shows them, and the sheet counts a learner's place among them),
    // not an empty list. A class's learners held go: they must not pass for the school's.
    const bool keepsHeld = (!list || (pageIndex > 0 && list->isEmpty())) && m_learnersOfClass.isEmpty();
    // With the school's learners held, a failed page 0 or an empty page 3 stops here. An empty
    // page 0 goes on and empties the list, because it is a real answer: nothing matches the
    // search.
    if (keepsHeld)
        co_return list;
    gLearnesList.set(list.value_or(QList<LearnersModal>()));
    m_learnersOfClass.clear();
    if (!list) {
        // After a failed read the list has just been emptied and answers no search; leaving the
        // old one set would let loadLearnersShown merge into it.
        m_learnersSearch.reset();
    } else {
        m_learnersSearch = searchVal.isNull() ? QStringLiteral("") : searchVal;
        // The index in gLearnesList at which learners of further pages begin. loadLearnersShown
        // cuts there, so a further page must not change it.
        if (pageIndex == 0)
            m_firstPageSize = list->size();
    }
    co_return list;
}

QCoro::Task<std::optional<QList<LearnersModal>>> ClassController::loadLearnersShown() {
    QPointer<ClassController> alive(this);
    // Not a new read of the list: a page of it on its way for learner management still lands.
    const quint64 asked = m_learnersAsked;
    const QString noSearch = QStringLiteral("");
    const std::optional<QList<LearnersModal>> first = co_await ClassService::fetchAllLearners(QStringLiteral("0"), noSearch);
    // The counter is compared but was not moved on. If any other learner read or a school switch
    // came in between, this reply goes to the caller and the list is left to the newer one.
    if (!alive || !first || asked != m_learnersAsked)
        co_return first;
    // The list holds a class's learners, or nothing after a failed read or a school switch, so
    // there are no further pages to save and the first page replaces it whole.
    if (!m_learnersSearch) {
        gLearnesList.set(*first);
        m_learnersOfClass.clear();
        m_learnersSearch = noSearch;
        m_firstPageSize = first->size();
        co_return first;
    }
    // The list on show answers a search; an unfiltered first page must not be mixed into it.
    if (*m_learnersSearch != noSearch)
        co_return first;
    // The first page as read now, then the learners of the further pages held, less any the first
    // page gives now.
    QSet<QString> onFirst;
    for (const LearnersModal &l : *first)
        onFirst.insert(l.id);
    const QList<LearnersModal> held = gLearnesList.get();
    QList<LearnersModal> shown = *first;
    // Starts at the old first page's size. With A, B, C as the old first page and D, E held after
    // it, deleting B makes the new first page A, C, D; the loop skips D, which is there already,
    // and adds E. Learners without an id cannot be matched and are kept.
    for (qsizetype i = m_firstPageSize; i < held.size(); ++i)
        if (held[i].id.isEmpty() || !onFirst.contains(held[i].id))
            shown << held[i];
    // Changed after the loop, which still needs the old size to find where the further pages
    // began.
    m_firstPageSize = first->size();
    gLearnesList.set(shown);
    co_return shown;
}

QCoro::Task<QList<ClassTypesModel>> ClassController::fetchClassesTypes() {
    QPointer<ClassController> alive(this);
    // A list that holds something is served without a request. An empty one is asked for again, so
    // a failed read is not remembered, and forgetSchool makes the next call read the new school's
    // types.
    if (!classTypesList.get().isEmpty()) {
        update();
        QList<ClassTypesModel> cached = classTypesList.get();
        co_return cached;
    }
    Json params = Json::object();
    const quint64 left = m_schoolsLeft;
    const auto reply = co_await ClassService::fetchClassesTypes(std::move(params));
    QList<ClassTypesModel> types;
    // A failed read runs through as an empty list. Types without a name are left out, since the
    // sort below and the pages that show them go by name.
    for (const ClassTypesModel &t : reply.value_or(QList<ClassTypesModel>()))
        if (!t.name.isNull())
            types.append(t);
    // The order ignores case, and being stable it leaves names that differ in case alone, such as
    // "Sport" and "sport", in the order of the reply.
    std::stable_sort(types.begin(), types.end(),
                     [](const ClassTypesModel &a, const ClassTypesModel &b) { return a.name.toLower() < b.name.toLower(); });
    if (!alive || left != m_schoolsLeft)
        co_return types; // the previous school's types
    classTypesList.set(types);
    update();
    co_return types;
}

QCoro::Task<QList<ClassesModel>> ClassController::fetchTeacherClasses(QString teacherId, QString classType) {
    QPointer<ClassController> alive(this);
    const std::optional<QList<ClassesModel>> classes = co_await loadTeacherClasses(std::move(teacherId), std::move(classType));
    co_return classes.value_or(QList<ClassesModel>());
}

QCoro::Task<std::optional<QList<ClassesModel>>> ClassController::loadTeacherClasses(QString teacherId, QString classType) {
    QPointer<ClassController> alive(this);
    // Taken for each call, so that after quick changes of teacher or type the last one asked for
    // decides, not the last one answered. forgetSchool moves it on as well.
    const quint64 asked = ++m_classesAsked;
    const auto reply = co_await ClassService::fetchClassPerTeacherList(teacherId, classType);
    if (!alive || asked != m_classesAsked)
        co_return reply; // a newer teacher or type was asked for meanwhile: its reply decides
    // A read that fails leaves the classes shown when they are this teacher's of this type (a
    // class page open over them); another teacher's or type's go, never passing for these.
    const QString whose = teacherId + QLatin1Char('|') + classType;
    // With teacher 12 and type 3 the key is "12|3". A failed read for "12|3" leaves the list alone
    // if it holds that key, while a failed read for "12|4" empties it. A successful empty reply is
    // stored like any other.
    if (reply) {
        classesList.set(*reply);
        m_classesOf = whose;
    } else if (whose != m_classesOf) {
        classesList.set({});
        // Empty matches no later key, since a key has at least the '|' in it.
        m_classesOf.clear();
    }
    co_return reply;
}

QCoro::Task<QStringList> ClassController::getClassPerTeacherList(QString teacherId, QString classType) {
    QPointer<ClassController> alive(this);
    const QList<ClassesModel> classes = co_await fetchTeacherClasses(teacherId, classType);
    QStringList names;
    // One name per class, a missing prefix as an empty text, so that a position in the names is
    // the same position in the classes read.
    for (const ClassesModel &c : classes)
        names << class_controller_detail::orEmpty(c.vakPrefix);
    co_return names;
}

QCoro::Task<QStringList> ClassController::getClassLokaalList(QString search) {
    QPointer<ClassController> alive(this);
    const std::optional<QList<ClassLokaal>> rooms = co_await loadClassLokaalList(std::move(search));
    QStringList names;
    for (const ClassLokaal &r : rooms.value_or(QList<ClassLokaal>()))
        names << class_controller_detail::orEmpty(r.lokaal);
    co_return names;
}

QCoro::Task<std::optional<QList<ClassLokaal>>> ClassController::loadClassLokaalList(QString search) {
    QPointer<ClassController> alive(this);
    const quint64 left = m_schoolsLeft;
    const auto reply = co_await ClassService::fetchLokaalClass(search);
    // Keeps the first ten rooms at most, for a search field's suggestions; loadAllClassLokaal
    // reads the pages beyond them.
    const QList<ClassLokaal> rooms = reply.value_or(QList<ClassLokaal>()).mid(0, 10);
    if (alive && left == m_schoolsLeft)
        classLokaalList.set(rooms);
    // The list was emptied just above on a failed read; nullopt tells the caller that this was a
    // failure and not a search without matches.
    if (!reply)
        co_return std::nullopt;
    co_return rooms;
}

QCoro::Task<std::optional<QList<ClassLokaal>>> ClassController::loadAllClassLokaal(QString search) {
    QPointer<ClassController> alive(this);
    const quint64 left = m_schoolsLeft;
    // A page with fewer rooms than this counts as the last, so the value has to agree with the
    // size of the service's pages: a larger one would end the loop after the first page. With
    // pages of 10 and the cap below, reading stops at 2000 rooms.
    constexpr int kPageSize = 10;
    constexpr int kMostPages = 200; // a backend that never ends its pages stops here
    QList<ClassLokaal> rooms;
    QSet<QString> seen;
    bool failed = false;
    for (int pageIndex = 0; pageIndex < kMostPages; ++pageIndex) {
        const std::optional<QList<ClassLokaal>> page = co_await ClassService::fetchLokaalClassPage(search, pageIndex);
        // Checked on every round, because the controller can go during any of the requests. A
        // school switch is tested after the loop, since it bars the shared list but not the result
        // for the caller.
        if (!alive)
            co_return std::nullopt;
        if (!page) {
            failed = true;
            break;
        }
        int added = 0;
        for (const ClassLokaal &room : *page) {
            // A backend that ignores the page asked for answers the same rooms again: not kept twice.
            const QString key = room.id.isNull() ? QStringLiteral("#") + QString::number(rooms.size()) : room.id;
            // A room without an id gets a key from the number kept so far, "#4" for the fifth, so
            // that several such rooms are not folded into one.
            if (seen.contains(key))
                continue;
            seen.insert(key);
            rooms << room;
            ++added;
        }
        // The second test ends the loop when a full page brought nothing new. If the same ten
        // rooms come back for page 1 as for page 0, the loop stops after two requests.
        if (page->size() < kPageSize || added == 0)
            break;
    }
    // A failure on any page throws away the rooms already read: a partial list could not be told
    // from a complete one.
    if (left == m_schoolsLeft)
        classLokaalList.set(failed ? QList<ClassLokaal>() : rooms);
    if (failed)
        co_return std::nullopt;
    co_return rooms;
}

QCoro::Task<QList<ParentsDetailsModel>> ClassController::fetchParentsList(QString learnerId) {
    QPointer<ClassController> alive(this);
    const auto parents = co_await loadParentsList(std::move(learnerId));
    co_return parents.value_or(QList<ParentsDetailsModel>());
}

QCoro::Task<std::optional<QList<ParentsDetailsModel>>> ClassController::loadParentsList(QString learnerId) {
    QPointer<ClassController> alive(this);
    const quint64 left = m_schoolsLeft;
    const auto reply = co_await ClassService::fetchParentsOfLearner(learnerId);
    // A failed read empties the list too, so that the parents of the learner looked at before are
    // not taken for this one's.
    if (alive && left == m_schoolsLeft)
        parentsList.set(reply.value_or(QList<ParentsDetailsModel>()));
    co_return reply;
}

// ---- roll call -----------------------------------------------------------------------------

QCoro::Task<bool> ClassController::addLearnersRollCall(QString learnerIds, QString periode, QString day) {
    QPointer<ClassController> alive(this);
    const ClassService::Sent sent = co_await sendLearnersRollCall(std::move(learnerIds), std::move(periode), std::move(day));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassController::sendLearnersRollCall(QString learnerIds, QString periode, QString day) {
    QPointer<ClassController> alive(this);
    // Teacher and class are read before the await, so the roll call goes out with those in force
    // when it was sent. A missing id travels as an empty text; it is not refused here.
    const QString teacherId = class_controller_detail::orEmpty(signedInTeacherId());
    const QString classId = class_controller_detail::orEmpty(selectedClass.get().id);
    Console::line(QStringLiteral("addLearnersRollCall\n  learners: ") + learnerIds + QStringLiteral("\n  teacher: ") + teacherId +
                  QStringLiteral("\n  period: ") + periode + QStringLiteral("\n  day: ") + day + QStringLiteral("\n  class: ") + classId);
    Json params{{"LIDs", learnerIds}, {"TID", teacherId}, {"KID", classId}, {"Day", day}, {"Periode", periode}};
    const quint64 left = m_schoolsLeft;
    const ClassService::Sent sent = co_await ClassService::sendLearnersRollCall(std::move(params));
    if (sent.ok && alive && left == m_schoolsLeft) { // after a sign-out the class is no one's to reload
        // Reads the selection again on purpose of the reload: the roster refreshed is the one of
        // the class selected now, which may differ from the class the roll call was sent for. A
        // failed reload does not change the result returned.
        const QString reloadId = class_controller_detail::orEmpty(selectedClass.get().id);
        co_await getChildrenPerClass(reloadId, 0);
    }
    co_return sent;
}

QCoro::Task<bool> ClassController::addClassActivities(QString classId, QString teacherId, QString schoolId) {
    const QString signedIn = signedInTeacherId();
    // The signed-in user must have a teacher record even when teacherId is given; the record's id
    // also stands in when teacherId is empty.
    if (signedIn.isEmpty()) {
        Console::line(QStringLiteral("addClassActivities: no teacher record of the signed-in user"));
        co_return false;
    }
    Json params{{"TID", teacherId.isEmpty() ? signedIn : teacherId}, {"Description", "Roll Call Done"}, {"KlasID", classId}};
    // Without a school both fields are left out altogether, not sent empty; with one they carry
    // the same id.
    if (!schoolId.isEmpty()) {
        params["SID"] = schoolId;
        params["school_id"] = schoolId;
    }
    co_return co_await ClassService::addClassActivities(std::move(params));
}

// ---- class administration ------------------------------------------------------------------

QCoro::Task<bool> ClassController::addClasses(QString name, QString typeId, QString duplicateClassId) {
    QPointer<ClassController> alive(this);
    const ClassService::ClassAdded added = co_await addClass(std::move(name), std::move(typeId), std::move(duplicateClassId));
    // False also covers a class that was created without its learners, so false does not prove
    // that no class exists. addClass returns the outcomes apart.
    co_return added == ClassService::ClassAdded::Created;
}

QCoro::Task<ClassService::ClassAdded> ClassController::addClass(QString name, QString typeId, QString duplicateClassId) {
    QPointer<ClassController> alive(this);
    // The checks run in order and the first that fails is the one shown; nothing has been sent by
    // then. The teacher is the selected one, not a parameter, so a caller has to set
    // selectedTeacher first.
    if (name.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Please enter a class name"));
        co_return ClassService::ClassAdded::NotCreated;
    }
    const QString teacherId = selectedTeacher.get().id;
    if (teacherId.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Please select a teacher"));
        co_return ClassService::ClassAdded::NotCreated;
    }
    if (typeId.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Please select a class type"));
        co_return ClassService::ClassAdded::NotCreated;
    }
    Json params{{"VakPrefix", name}, {"TID", teacherId}, {"TypeID", typeId}, {"duplicateClassId", class_controller_detail::orEmpty(duplicateClassId)}};
    const SentFor sentFor = SentFor::now();
    const ClassService::ClassAdded added = co_await ClassService::addClass(std::move(params));
    // The caller still gets the outcome; just the message is held back. Nothing below touches a
    // member, so the controller may be gone by now. classesList is not changed here even when the
    // class was created.
    if (!sentFor.stillHere()) // not the next user's or school's to hear
        co_return added;
    switch (added) {
    case ClassService::ClassAdded::Created:
        TopSnackBar::success(QStringLiteral("Success"), duplicateClassId.isEmpty() ? QStringLiteral("Class added successfully")
                                                                                   : QStringLiteral("Class duplicated successfully"));
        break;
    case ClassService::ClassAdded::CreatedWithoutLearners:
        TopSnackBar::warning(QStringLiteral("Warning"), QStringLiteral("Class created but failed to add learners"));
        break;
    case ClassService::ClassAdded::NotCreated:
    case ClassService::ClassAdded::NoReply:
        break; // the service has said why
    }
    co_return added;
}

QCoro::Task<bool> ClassController::deleteClassV2(QString classId) {
    QPointer<ClassController> alive(this);
    const SentFor sentFor = SentFor::now();
    const Json result = co_await ClassService::deleteClassV2(classId);
    // Written for every answer that finds the controller alive, before success is looked at, so it
    // describes the latest delete or merge and not an older one. mergeClasses sets the same flag.
    if (alive)
        m_classChangeNoReply = TypeUtil::field(result, "outcomeUnknown") == Json(true);
    // Answered after a sign-out or a change of school: the list and the words are another's.
    const bool here = sentFor.stillHere();
    const Json &message = TypeUtil::field(result, "message");
    // Compared with the JSON value true itself: a text "true" or a number 1 counts as failure.
    if (TypeUtil::field(result, "success") == Json(true)) {
        if (!here)
            co_return true;
        // The class is taken out of the list held instead of reading the list again. An id that is
        // not in it changes nothing.
        if (alive)
            classesList.mutate([&](QList<ClassesModel> &l) { l.removeIf([&](const ClassesModel &c) { return c.id == classId; }); });
        TopSnackBar::success(QStringLiteral("Success"),
                             message.is_null() ? QStringLiteral("Class deleted successfully") : TypeUtil::textForm(message));
        co_return true;
    }
    if (here)
        TopSnackBar::error(QStringLiteral("Error"),
                           message.is_null() ? QStringLiteral("Failed to delete class") : TypeUtil::textForm(message));
    co_return false;
}

QCoro::Task<bool> ClassController::mergeClasses(QString sourceClassId, QString targetClassId) {
    QPointer<ClassController> alive(this);
    const SentFor sentFor = SentFor::now();
    const Json result = co_await ClassService::mergeClasses(sourceClassId, targetClassId);
    if (alive)
        m_classChangeNoReply = TypeUtil::field(result, "outcomeUnknown") == Json(true);
    const bool here = sentFor.stillHere(); // else the list and the words are another's
    if (TypeUtil::field(result, "success") == Json(true)) {
        if (!here)
            co_return true;
        // Just the source class leaves the list; the target's entry stays as it was read before
        // the merge.
        if (alive)
            classesList.mutate(
                [&](QList<ClassesModel> &l) { l.removeIf([&](const ClassesModel &c) { return c.id == sourceClassId; }); });
        // The count is looked for at the top of the reply, then inside "data". A reply with 12
        // there gives "Classes merged. 12 learner(s) moved."; with neither, the message says 0.
        Json moved = TypeUtil::field(result, "learnersMoved");
        if (moved.is_null())
            moved = TypeUtil::field(TypeUtil::field(result, "data"), "learnersMoved");
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Classes merged. ") +
                                                            (moved.is_null() ? QStringLiteral("0") : TypeUtil::textForm(moved)) +
                                                            QStringLiteral(" learner(s) moved."));
        co_return true;
    }
    const Json &message = TypeUtil::field(result, "message");
    if (here)
        TopSnackBar::error(QStringLiteral("Error"),
                           message.is_null() ? QStringLiteral("Failed to merge classes") : TypeUtil::textForm(message));
    co_return false;
}

QCoro::Task<bool> ClassController::addLearnerToClass(QString admissionNumbers, QString classId) {
    QPointer<ClassController> alive(this);
    const ClassService::Sent sent = co_await sendAddLearnerToClass(std::move(admissionNumbers), std::move(classId));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassController::sendAddLearnerToClass(QString admissionNumbers, QString classId) {
    QPointer<ClassController> alive(this);
    // The admission numbers go out as the one text given, under the plural field name. The
    // learners held are not changed or read again here, so that is left to the caller.
    Json params{{"Toelatingsnommers", admissionNumbers}, {"KlasID", classId}};
    co_return co_await ClassService::sendAddLearnerToClass(std::move(params));
}

QCoro::Task<bool> ClassController::deleteLearnerFromClass(QString admissionNumber, QString classId) {
    QPointer<ClassController> alive(this);
    const ClassService::Sent sent = co_await sendDeleteLearnerFromClass(std::move(admissionNumber), std::move(classId));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassController::sendDeleteLearnerFromClass(QString admissionNumber, QString classId) {
    // The field name is the singular one here, unlike the plural in sendAddLearnerToClass: one
    // learner is removed per call.
    Json params{{"Toelatingsnommer", admissionNumber}, {"KlasID", classId}};
    co_return co_await ClassService::sendDeleteLearnerFromClass(std::move(params));
}

// ---- discipline ----------------------------------------------------------------------------

QCoro::Task<QList<DisciplineModel>> ClassController::getDiscipline(bool positive, QString search) {
    QPointer<ClassController> alive(this);
    const auto reply = co_await fetchDisciplineTypes(positive, std::move(search));
    co_return reply.value_or(QList<DisciplineModel>());
}

QCoro::Task<std::optional<QList<DisciplineModel>>> ClassController::fetchDisciplineTypes(bool positive, QString search) {
    QPointer<ClassController> alive(this);
    const QString classType = selectedClassTypeId();
    const quint64 asked = ++m_disciplineAsked;
    const auto reply = co_await ClassService::fetchDiscipline(positive, search, classType);
    // A failed search empties the list, and the nullopt returned tells the caller why it is empty.
    if (alive && asked == m_disciplineAsked) // else a newer search was made meanwhile: its reply decides
        disciplineList.set(reply.value_or(QList<DisciplineModel>()));
    co_return reply;
}

QCoro::Task<std::optional<QStringList>> ClassController::searchDisciplineList(QString search) {
    QPointer<ClassController> alive(this);
    // Whether merits or demerits are searched follows isMerit at the moment of the call.
    const auto types = co_await fetchDisciplineTypes(isMerit.get(), std::move(search));
    // Keeps a failed read apart from a search without matches, which getDisciplineList reports
    // alike as an empty list.
    if (!types)
        co_return std::nullopt;
    QStringList out;
    for (const DisciplineModel &t : *types)
        out << t.beskrywing;
    co_return out;
}

QCoro::Task<QStringList> ClassController::getDisciplineList(QString search) {
    QPointer<ClassController> alive(this);
    const QList<DisciplineModel> types = co_await getDiscipline(isMerit.get(), search);
    QStringList out;
    for (const DisciplineModel &t : types)
        out << t.beskrywing;
    co_return out;
}

QCoro::Task<bool> ClassController::addDiscipline(QString admissionNumbers, QString disciplineId, QString notes,
                                                 QString signatureEncoded, QString signatureRefuse, QString signatureWitness) {
    // Everything the award takes from the controller (class, teacher, merit or not) is copied
    // before the await, so a later change of selection does not reach it. Missing ids are passed
    // on unchecked.
    DisciplineAward award;
    award.admissionNumbers = admissionNumbers;
    award.classId = selectedClass.get().id;
    award.teacherId = signedInTeacherId();
    award.disciplineId = disciplineId;
    award.notes = notes;
    award.signatureEncoded = signatureEncoded;
    award.signatureRefuse = signatureRefuse;
    award.signatureWitness = signatureWitness;
    award.isMerit = isMerit.get();
    co_return co_await ClassService::addDiscipline(std::move(award));
}

// ---- notes and daily activities ------------------------------------------------------------

Json ClassController::noteMap(QString title, QString description, QString dueDate, QString learnerIds, QString teacherId,
                              QString category, QString descriptionJSON, const std::optional<QString> &media) const {
    using class_controller_detail::orEmpty;
    const QString classId = selectedClass.get().id;
    // Texts that are null go out as empty ones. Without a class "KID" is "0", but that holds for a
    // null id alone: an id that is empty and not null is sent as it is.
    Json note{{"title", orEmpty(title)},
              {"description", orEmpty(description)},
              {"notes", ""},
              {"dueDate", orEmpty(dueDate)},
              {"LIDs", orEmpty(learnerIds)},
              {"TID", orEmpty(teacherId)},
              {"category", orEmpty(category)},
              {"descriptionJSON", orEmpty(descriptionJSON)},
              {"KID", classId.isNull() ? QStringLiteral("0") : classId}};
    // The field is left out when there is no attachment, whether media is unset or empty.
    if (media && !media->isEmpty())
        note["media"] = *media;
    return note;
}

QCoro::Task<ClassService::Sent> ClassController::addLearnersNotes(QString title, QString description, QString dueDate,
                                                                 QString learnerIds, QString teacherId, QString category,
                                                                 QString descriptionJSON, std::optional<QString> media) {
    QPointer<ClassController> alive(this);
    Json note = noteMap(title, description, dueDate, learnerIds, teacherId, category, descriptionJSON, media);
    const ClassService::Sent sent = co_await ClassService::sendLearnersNotes(std::move(note));
    // The note page says how it went, once, and closes itself: by now the user may have left it,
    // and closing the top would close whatever is shown instead.
    co_return sent;
}

Json ClassController::dailyActivityMap(const DailyActivity &a) const {
    using class_controller_detail::orEmpty;
    // A reference into the selection is enough here, because this method does not suspend and the
    // class cannot change under it.
    const ClassesModel &cls = selectedClass.get();
    // A set selectedPeriode wins even when it is empty: with "" there and "3" in periode, an empty
    // period is sent. An unset day and a class without an id go out as JSON null, while a missing
    // register class becomes "0"; noteMap sends "0" for the missing class id instead.
    Json params{{"LIDs", orEmpty(a.learnerIds)},
                {"TID", orEmpty(a.teacherId)},
                {"Reason", orEmpty(a.reason)},
                {"absentReason", orEmpty(a.absentReason)},
                {"Where", orEmpty(a.where)},
                {"absent", a.absent},
                {"startTime", orEmpty(a.startTime)},
                {"endTime", orEmpty(a.endTime)},
                {"periode", orEmpty(a.selectedPeriode ? *a.selectedPeriode : a.periode)},
                {"day", a.day ? Json(*a.day) : Json()},
                {"notifyParents", a.notifyParents},
                {"KID", cls.id.isNull() ? Json() : Json(cls.id)},
                {"RegKlas", cls.regKlas.isNull() ? QStringLiteral("0") : cls.regKlas},
                {"absentID", a.absentID}};
    return params;
}

QCoro::Task<bool> ClassController::addDailyActivity(DailyActivity activity) {
    QPointer<ClassController> alive(this);
    const ClassService::Sent sent = co_await sendDailyActivity(std::move(activity));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassController::sendDailyActivity(DailyActivity activity) {
    Json params = dailyActivityMap(activity);
    // Why and where a learner was away (often a matter of health) stays out of the console.
    Json logged = SecretMask::maskForLog(params);
    // Masks the copy made for the console; params goes to the service unchanged. Empty values stay
    // empty, so the log still shows that no reason was given.
    for (const char *key : {"Reason", "absentReason", "Where"}) {
        const auto it = logged.find(key);
        if (it != logged.end() && it->is_string() && !it->get_ref<const std::string &>().empty())
            *it = SecretMask::kMask;
    }
    Console::line(QStringLiteral("addDailyActivity at ") + Clock::now().toString(Qt::ISODate) + QStringLiteral("\n  ") +
                  TypeUtil::textForm(logged));
    co_return co_await ClassService::sendDailyActivity(std::move(params));
}

QCoro::Task<bool> ClassController::backinClass(QString learnerIds, QString endTime, QString descriptionEnd, QString reason) {
    QPointer<ClassController> alive(this);
    const ClassService::Sent sent =
        co_await sendBackinClass(std::move(learnerIds), std::move(endTime), std::move(descriptionEnd), std::move(reason));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassController::sendBackinClass(QString learnerIds, QString endTime, QString descriptionEnd,
                                                                 QString reason) {
    QPointer<ClassController> alive(this);
    const QString teacherId = signedInTeacherId();
    // Without a teacher id nothing is sent and the caller gets a default-built outcome, with just
    // a console line to say why.
    if (teacherId.isEmpty()) {
        Console::line(QStringLiteral("backinClass: no teacher record of the signed-in user"));
        co_return ClassService::Sent{};
    }
    // The teacher who books the learner back in travels as "TID2", not as the "TID" that
    // dailyActivityMap uses.
    Json params{{"LIDs", learnerIds}, {"Reason", reason}, {"endTime", endTime}, {"descriptionEnd", descriptionEnd}, {"TID2", teacherId}};
    const ClassService::Sent sent = co_await ClassService::sendBackAtSchool(std::move(params));
    // Raised once the backend has taken the change; no list is read again here, so that is up to
    // whoever watches the flag.
    if (sent.ok && alive)
        refreshRequested.set(true);
    co_return sent;
}

QCoro::Task<QList<DailyActivitiesModel>> ClassController::fetchDailyActivitiesRange(QString learnerId, QString startDate,
                                                                                    QString endDate) {
    QPointer<ClassController> alive(this);
    const std::optional<QList<DailyActivitiesModel>> reply = co_await loadDailyActivitiesRange(learnerId, startDate, endDate);
    co_return reply.value_or(QList<DailyActivitiesModel>());
}

QCoro::Task<std::optional<QList<DailyActivitiesModel>>> ClassController::loadDailyActivitiesRange(QString learnerId, QString startDate,
                                                                                                   QString endDate) {
    QPointer<ClassController> alive(this);
    const quint64 asked = ++m_activitiesAsked;
    const std::optional<QList<DailyActivitiesModel>> reply = co_await ClassService::fetchDailyActivitiesRange(learnerId, startDate, endDate);
    QList<DailyActivitiesModel> activities = reply.value_or(QList<DailyActivitiesModel>());
    // Tested before either list is touched, so the activities and the calendar entries change
    // together and belong to the same range.
    if (!alive || asked != m_activitiesAsked)
        co_return reply; // a newer range was asked for meanwhile: its reply decides
    // Emptied first because the loop below appends; otherwise the entries of the range shown
    // before would stay among the new ones. After a failed read both lists end up empty.
    calendarEntries.set({});
    dailyActivitiesList.set(activities);
    // One calendar entry per activity, marked as all day although it keeps the start and end
    // times. The description serves as both its name and its place.
    for (const DailyActivitiesModel &a : activities) {
        CalendarMeetings entry;
        entry.from = a.startTime;
        entry.to = a.endTime;
        entry.eventName = a.description;
        entry.place = a.description;
        entry.background = 0xFF4CAF50;
        entry.isAllDay = true;
        calendarEntries.mutate([&](QList<CalendarMeetings> &l) { l.append(entry); });
    }
    co_return reply;
}
