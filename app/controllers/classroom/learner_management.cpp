/*
 * Runs the learner management work as coroutines that ask the class service or ClassController and
 * then write the answer into ClassController's shared selections and lists. The learner steps are
 * static and keep no state here, while the class-type tabs keep a name list, a failure mark and a
 * load counter in the object and tell its listeners. Adding and removing a learner follow one
 * path: check, send, settledUndone for an unconfirmed or stale answer, reloadAfter for a confirmed
 * one, then the success bar. A SentFor taken before a request tells afterwards whether school and
 * user are still the same. Steps that touch members after a wait first test a QPointer, as the
 * page may have gone meanwhile.
 */
#include "controllers/classroom/learner_management.h"

#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <algorithm>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/learners/class_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"

namespace learner_management_detail {
// Null when no controller is registered, so callers test it. The functions ask again after a
// co_await instead of reusing the earlier pointer, since the registration may have changed while
// they were suspended.
ClassController *classes() { return Di::tryFind<ClassController>(); }
void log(const QString &text) { Console::line(QStringLiteral("🎯 LEARNER MANAGEMENT: ") + text); }
void logError(const QString &text) { Console::line(QStringLiteral("❌ LEARNER MANAGEMENT: ") + text); }

// The shape and the key are tested before the value is read, so a reply that is no object or has
// no "success" counts as not confirmed.
bool succeeded(const Json &result) { return result.is_object() && result.contains("success") && result["success"] == true; }
// The write went out and no reply came in time: the school may have done it.
bool noReply(const Json &result) { return result.is_object() && TypeUtil::field(result, "outcomeUnknown") == true; }
// After no reply the first page is read again, so the list shows what the school holds.
QCoro::Task<std::optional<QList<LearnersModal>>> readAgain() {
    // Stays none without a class controller, which callers treat like a reload that could not be
    // had.
    std::optional<QList<LearnersModal>> page;
    if (auto *c = Di::tryFind<ClassController>())
        page = co_await c->loadAllLearners(0, QStringLiteral(""));
    co_return page;
}
// Answered after a sign-out or a change of school: not the next user's or school's to hear, nor
// their lists to touch.
bool answeredElsewhere(const SentFor &sentFor, const QString &what) {
    if (sentFor.stillHere())
        return false;
    // Goes to the console alone; nothing is shown on screen, because the person now looking did
    // not ask for this.
    logError(what + QStringLiteral(" answered after the school or user changed"));
    return true;
}
QString descOr(const Json &result, const QString &fallback) {
    // A null "desc" is caught before it is turned into text, so both a null and an empty one give
    // way to the fallback and the error bar has something to say.
    const Json &d = TypeUtil::field(result, "desc");
    const QString text = d.is_null() ? QString() : TypeUtil::textForm(d);
    return text.isEmpty() ? fallback : text;
}
// A write to the school's learners answered: its outcome when it ends there (answered after the
// school or user changed, or not done: said with the school's reason or `failed`, and after no
// reply the first page read again), none when it was confirmed here.
QCoro::Task<std::optional<LearnerManagement::LearnerWrite>> settledUndone(SentFor sentFor, Json result, QString action, QString failed) {
    // Starts as not done, with no page; a plain refusal is returned in this form, so the caller
    // gets no new list to show.
    LearnerManagement::LearnerWrite out;
    if (answeredElsewhere(sentFor, action)) {
        // The write may have been confirmed even though the school changed: `done` still says so,
        // but no page is read and no message shown.
        out.done = succeeded(result);
        co_return out;
    }
    // None hands control back to the caller, which then does its own steps for a confirmed write.
    if (succeeded(result))
        co_return std::nullopt;
    // Told before the reload below, so the message does not wait for a second request. A write
    // without a reply passes here too.
    TopSnackBar::error(QStringLiteral("Error"), descOr(result, failed));
    if (noReply(result)) {
        out.outcomeUnknown = true;
        out.firstPage = co_await readAgain();
        // Asked a second time because the reload was another wait during which the school or user
        // could change.
        if (!sentFor.stillHere())
            out.firstPage.reset(); // the last school's list
    }
    co_return out;
}
// The first page read again after a confirmed write, kept only while the school and user are the
// same; the class controller's listeners are told.
QCoro::Task<std::optional<QList<LearnersModal>>> reloadAfter(SentFor sentFor, QString action) {
    std::optional<QList<LearnersModal>> page;
    if (auto *c = classes())
        page = co_await c->loadAllLearners(0, QStringLiteral(""));
    // The school changed while its list was read again: that list is the last school's.
    if (answeredElsewhere(sentFor, action + QStringLiteral("'s reload")))
        co_return std::nullopt;
    // Reached even when the reload gave no page, so listeners also learn of changes the caller
    // made to the lists beforehand.
    if (auto *again = classes())
        again->update();
    co_return page;
}
// The class just created, among the teacher's classes reloaded after it (the reply names no id):
// one named so (any case), else one that was not there before, else one whose name contains the
// name, else the first; within each, one that is new and whose name contains the name comes first.
ClassesModel createdClass(const QList<ClassesModel> &list, const QList<ClassesModel> &before, const QString &name) {
    // The ids from before the request; an id missing here marks a class as new.
    QSet<QString> known;
    for (const ClassesModel &cls : before)
        known.insert(cls.id);
    int best = -1;
    // Needs a list with at least one class; createClass tests for that before calling.
    ClassesModel pick = list.first();
    for (const ClassesModel &cls : list) {
        // The weights put an exact name (4) above new and containing together (2 + 1). An exact
        // name also contains itself, so for "Maths" a new "Maths" scores 7, an old "maths" 5, a
        // new "Maths B" 3, a new "Art" 2 and an old "Maths C" 1.
        int score = 0;
        if (cls.vakPrefix.compare(name, Qt::CaseInsensitive) == 0)
            score += 4;
        // With nothing known from before, each class would look new, so the point is given to none
        // of them.
        if (!known.isEmpty() && !known.contains(cls.id))
            score += 2;
        if (cls.vakPrefix.contains(name, Qt::CaseInsensitive))
            score += 1;
        // Strictly greater keeps the earliest of equal scores, and starting from -1 lets the first
        // class be taken even with a score of 0.
        if (score > best) {
            best = score;
            pick = cls;
        }
    }
    return pick;
}
// A class named so (any case) that was not there before, if one is: whether a class whose
// request got no reply was created.
std::optional<ClassesModel> newClassNamed(const QList<ClassesModel> &list, const QList<ClassesModel> &before, const QString &name) {
    // Both conditions must hold and there is no next best choice as in createdClass: without a
    // reply it is not certain that a class was made, so a merely similar one must not be picked.
    for (const ClassesModel &cls : list)
        if (cls.vakPrefix.compare(name, Qt::CaseInsensitive) == 0 &&
            std::none_of(before.begin(), before.end(), [&](const ClassesModel &b) { return b.id == cls.id; }))
            return cls;
    return std::nullopt;
}
} // namespace learner_management_detail

LearnerManagement::LearnerManagement(QObject *parent) : Notifier(parent) {}

// Takes the list by value, so the sorting leaves the caller's order alone.
QList<LearnerManagement::TypeTab> LearnerManagement::typeTabs(QList<ClassTypesModel> types) {
    // Sorts by the stored name, not by the title shown: "Koshuis" stands among the K's although
    // its tab reads "Hostel", so "Junior" comes before it.
    std::stable_sort(types.begin(), types.end(), [](const ClassTypesModel &a, const ClassTypesModel &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    QList<TypeTab> out;
    for (const ClassTypesModel &t : types) {
        const QString lower = t.name.toLower();
        if (lower == QLatin1String("academic"))
            continue;
        QString title = t.name.isNull() ? QStringLiteral("") : t.name;
        if (lower == QLatin1String("akademies"))
            title = QStringLiteral("Academic");
        else if (lower == QLatin1String("koshuis"))
            title = QStringLiteral("Hostel");
        // The type goes along unchanged; the replaced wording is in the title alone, and the
        // type's own name and id stay usable for requests.
        out << TypeTab{t, title};
    }
    return out;
}

QCoro::Task<> LearnerManagement::loadClassTypes() {
    QPointer<LearnerManagement> alive(this);
    // Set and announced before the first wait, so that listeners can show the loading state while
    // the request runs.
    m_loadingClassTypes = true;
    changed();
    if (auto *c = learner_management_detail::classes()) {
        // Emptied before the fetch, so the types of an earlier load are not on offer while the new
        // ones are awaited.
        c->classTypesList.set({});
        co_await c->fetchClassesTypes();
    }
    // The members below belong to an object that may have been destroyed during the fetch.
    if (!alive)
        co_return;
    // Reached without a class controller too, so the loading state ends there as well.
    m_loadingClassTypes = false;
    changed();
}

QCoro::Task<> LearnerManagement::loadDisciplineData() {
    QPointer<LearnerManagement> alive(this);
    auto *c = learner_management_detail::classes();
    if (!c)
        co_return;
    // Merits are read first, then demerits; an exception from either ends up in the log instead of
    // reaching the awaiting page, and one from the merits skips the demerits. The returned lists
    // are used here just for their counts.
    try {
        const auto merits = co_await c->getDiscipline(true, QStringLiteral(""));
        Console::line(QStringLiteral("✅ LEARNER MANAGEMENT PAGE: ") + QString::number(merits.size()) + QStringLiteral(" merit types"));
        // No member is touched below; this spares the second request once the page is gone.
        if (!alive)
            co_return;
        if (auto *again = learner_management_detail::classes()) {
            const auto demerits = co_await again->getDiscipline(false, QStringLiteral(""));
            Console::line(QStringLiteral("✅ LEARNER MANAGEMENT PAGE: ") + QString::number(demerits.size()) + QStringLiteral(" demerit types"));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ LEARNER MANAGEMENT PAGE: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::optional<QList<LearnersModal>>> LearnerManagement::loadPage(int pageIndex, QString search) {
    auto *c = learner_management_detail::classes();
    if (!c)
        co_return std::nullopt;
    // A null search becomes an empty text, the same form that the reloads after a write pass.
    const QString text = search.isNull() ? QStringLiteral("") : search;
    std::optional<QList<LearnersModal>> page = co_await c->loadAllLearners(pageIndex, text);
    co_return page;
}

bool LearnerManagement::isSelected(const LearnersModal &l) {
    auto *c = learner_management_detail::classes();
    // Learners are matched by id, so one without an id never counts as selected; tapping it again
    // selects it again instead of clearing it.
    if (!c || l.id.isEmpty())
        return false;
    for (const LearnersModal &s : c->selectedLearners.get())
        if (s.id == l.id)
            return true;
    return false;
}

void LearnerManagement::handleSelection(const LearnersModal &l) {
    auto *c = learner_management_detail::classes();
    if (!c)
        return;
    // Must be read before the selection is emptied on the next line, or the answer would be false
    // each time and a second tap could not deselect. With A selected, tapping A leaves nothing and
    // tapping B leaves B alone.
    const bool was = isSelected(l);
    c->selectedLearners.set({});
    if (!was)
        c->selectedLearners.set({l});
    c->update();
    learner_management_detail::log(QStringLiteral("Selection toggled, selected count: ") +
                                   QString::number(c->selectedLearners.get().size()));
}

QCoro::Task<LearnersModal> LearnerManagement::prepareSheet(LearnersModal tapped) {
    // The tapped record is the fallback for a missing id, a failed request, an empty answer or a
    // first record without an id.
    LearnersModal learner = tapped;
    const SentFor sentFor = SentFor::now();
    if (!tapped.id.isEmpty()) {
        Json params{{"LID", tapped.id}};
        const auto current = co_await ClassService::fetchChildStatus(std::move(params));
        if (current && !current->isEmpty() && !current->first().id.isEmpty())
            learner = current->first();
    }
    // The learner and class chosen for the sheet are the school's it was tapped at.
    if (learner_management_detail::answeredElsewhere(sentFor, QStringLiteral("getChildStatus")))
        co_return learner;
    if (auto *c = learner_management_detail::classes()) {
        c->selectedLearner.set(learner);
        // The sheet's actions work outside any class: the held record only, listeners not told.
        ClassesModel held = c->selectedClass.get();
        // Changes a copy of the selected class; the other fields stay as they were.
        held.id = QStringLiteral("0");
        // Holds back the signals of selectedClass until the end of this block; selectedLearner was
        // set before it, so its listeners are still told.
        const QSignalBlocker quiet(&c->selectedClass);
        c->selectedClass.set(held);
    }
    const QString status = LearnerManagementStatusOps::getLearnerManagementStatusText(learner);
    learner_management_detail::log(QStringLiteral("Learner sheet for ") + learner.id + QStringLiteral(": ") + status);
    co_return learner;
}

QCoro::Task<std::optional<LearnersModal>> LearnerManagement::lookupCode(QString code) {
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        co_return std::nullopt;
    if (auto *c = learner_management_detail::classes()) {
        // A match among the loaded learners answers at once, without a request or a message. The
        // local copy keeps the list alive for the pointer handed to byCode.
        const QList<LearnersModal> held = c->gLearnesList.get();
        if (std::optional<LearnersModal> l = LearnersModal::byCode(wanted, {&held}))
            co_return *l;
    }
    // Tells three results apart: none means the lookup got no answer, a learner with an empty id
    // means the code is unknown, and one with an id is the find.
    std::optional<LearnersModal> answer = LearnersModal{};
    const SentFor sentFor = SentFor::now();
    if (auto *channels = Di::tryFind<ChannelController>())
        answer = co_await channels->fetchLeerdersSpecific(wanted);
    // The last school's learner (or its "Not Found") is neither opened nor told at the next.
    if (learner_management_detail::answeredElsewhere(sentFor, QStringLiteral("getLeerdersSpecific")))
        co_return std::nullopt;
    if (!answer) {
        // No answer from the backend says nothing about the learner: not "Not Found".
        Toaster::post({.title = QStringLiteral("Lookup Failed"),
                       .message = QStringLiteral("Could not look up code ") + wanted + QStringLiteral(". Check your connection and try again."),
                       .argb = 0xFFC62828, .position = ToastRequest::Position::Top, .durationMs = 3000,
                       .textArgb = 0xFFFFFFFF});
        co_return std::nullopt;
    }
    const LearnersModal found = *answer;
    if (found.id.isEmpty()) {
        Toaster::post({.title = QStringLiteral("Not Found"),
                       .message = QStringLiteral("No learner found for code: ") + wanted, .argb = 0xFFC62828,
                       .position = ToastRequest::Position::Top, .durationMs = 3000, .textArgb = 0xFFFFFFFF});
        co_return std::nullopt;
    }
    co_return found;
}

// Stops at the first problem, in the order first name, surname, admission number. The other fields
// may stay blank: normalised fills in some and sends the rest empty.
std::optional<QString> LearnerManagement::checkNewLearner(const NewSchoolLearner &l) {
    if (Formatters::nothingToSee(l.name))
        return QStringLiteral("Please enter first name");
    if (Formatters::nothingToSee(l.surname))
        return QStringLiteral("Please enter surname");
    if (Formatters::nothingToSee(l.admissionNumber))
        return QStringLiteral("Please enter admission number");
    return std::nullopt;
}

NewSchoolLearner LearnerManagement::normalised(NewSchoolLearner l) {
    // Trimming comes before the defaults, so a field of blanks counts as empty. With admission
    // number " 1042 " and SA-SAMS number "  ", both end as "1042".
    for (QString *s : {&l.admissionNumber, &l.age, &l.gender, &l.grade, &l.idNumber, &l.name, &l.samsNumber, &l.surname})
        *s = s->trimmed();
    if (l.samsNumber.isEmpty())
        l.samsNumber = l.admissionNumber;
    if (l.grade.isEmpty())
        l.grade = QStringLiteral("Grade 1");
    if (l.gender.isEmpty())
        l.gender = QStringLiteral("Seun");
    return l;
}

QCoro::Task<LearnerManagement::LearnerWrite> LearnerManagement::addLearner(NewSchoolLearner l) {
    LearnerWrite out;
    if (const auto problem = checkNewLearner(l)) {
        TopSnackBar::error(QStringLiteral("Error"), *problem);
        co_return out;
    }
    // Taken before the request goes out; taken after the wait it would describe the new school and
    // the comparison would notice nothing.
    const SentFor sentFor = SentFor::now();
    const Json result = co_await ClassService::addLearnerToSchool(normalised(std::move(l)));
    // Clears toasts still on screen before the outcome is told, whatever that outcome is.
    Toaster::dismissAll();
    const auto undone = co_await learner_management_detail::settledUndone(sentFor, result, QStringLiteral("addLearner"), QStringLiteral("Failed to add learner"));
    if (undone)
        co_return *undone;
    // Set before the reload, so a reload that fails still reports a confirmed write, just without
    // a page.
    out.done = true;
    out.firstPage = co_await learner_management_detail::reloadAfter(sentFor, QStringLiteral("addLearner"));
    if (!sentFor.stillHere())
        co_return out; // the next user's or school's to hear nothing of
    TopSnackBar::show(TopSnackBar::Kind::Success, QStringLiteral("Success"), QStringLiteral("Learner added successfully"));
    co_return out;
}

std::optional<QString> LearnerManagement::checkRemoval() {
    auto *c = learner_management_detail::classes();
    // A missing controller and an empty selection share one message; passing this check therefore
    // proves that a controller and a first learner exist, which removeSelected relies on.
    if (!c || c->selectedLearners.get().isEmpty())
        return QStringLiteral("Please select a learner from the list first");
    if (c->selectedLearners.get().first().id.isEmpty())
        return QStringLiteral("Invalid learner selected");
    return std::nullopt;
}

QCoro::Task<LearnerManagement::LearnerWrite> LearnerManagement::removeSelected(QString id) {
    LearnerWrite out;
    // An id handed in skips the check, since the selection then plays no part.
    if (const auto problem = id.isEmpty() ? checkRemoval() : std::nullopt) {
        // The wording decides between the error and the warning bar, so this text must stay
        // identical to the one checkRemoval returns.
        if (*problem == QLatin1String("Invalid learner selected"))
            TopSnackBar::error(QStringLiteral("Error"), *problem);
        else
            TopSnackBar::warning(QStringLiteral("No Selection"), *problem);
        co_return out;
    }
    // The check above has shown that the controller and the first learner exist, and no wait lies
    // between. Fixing the id now means a tap during the request cannot change who is removed.
    if (id.isEmpty())
        id = learner_management_detail::classes()->selectedLearners.get().first().id;
    const SentFor sentFor = SentFor::now();
    const Json result = co_await ClassService::deleteLearnerFromSchool(id);
    Toaster::dismissAll();
    const auto undone = co_await learner_management_detail::settledUndone(sentFor, result, QStringLiteral("deleteLearner"), QStringLiteral("Failed to remove learner"));
    if (undone)
        co_return *undone;
    out.done = true;
    if (auto *c = learner_management_detail::classes()) {
        // Taken out of both shared lists by id before the reload, so the learner is gone from them
        // even if the reload brings no page. Matching by id also removes repeated entries.
        c->selectedLearners.mutate([&](QList<LearnersModal> &l) { l.removeIf([&](const LearnersModal &x) { return x.id == id; }); });
        c->gLearnesList.mutate([&](QList<LearnersModal> &l) { l.removeIf([&](const LearnersModal &x) { return x.id == id; }); });
    }
    out.firstPage = co_await learner_management_detail::reloadAfter(sentFor, QStringLiteral("deleteLearner"));
    if (!sentFor.stillHere())
        co_return out; // the next user's or school's to hear nothing of
    TopSnackBar::show(TopSnackBar::Kind::Success, QStringLiteral("Success"), QStringLiteral("Learner removed successfully"));
    co_return out;
}

void LearnerManagement::clearTab() {
    m_teacherClasses.clear();
    // The failure mark goes with the names, so a failed read in one tab is not shown in the next.
    // The chosen teacher and class in ClassController stay as they are.
    m_teacherClassesFailed = false;
    changed();
}

void LearnerManagement::showTeacherClasses(const std::optional<QList<ClassesModel>> &classes) {
    // None means the read failed, an empty list that the teacher has no classes: the first offers
    // nothing, the second still offers the add entry. Two classes give three entries.
    m_teacherClassesFailed = !classes;
    m_teacherClasses.clear();
    if (classes) {
        for (const ClassesModel &cls : *classes)
            m_teacherClasses << (cls.vakPrefix.isNull() ? QStringLiteral("") : cls.vakPrefix);
        // Logged before the add entry joins the list, so the count covers real classes.
        learner_management_detail::log(QString::number(m_teacherClasses.size()) + QStringLiteral(" classes loaded"));
        m_teacherClasses << QString::fromLatin1(kAddNewClass);
    }
    changed();
}

QCoro::Task<> LearnerManagement::chooseTeacher(TeachersModel teacher, QString typeId) {
    QPointer<LearnerManagement> alive(this);
    auto *c = learner_management_detail::classes();
    if (!c)
        co_return;
    // Set before the id is checked: a teacher without an id replaces the earlier one, and
    // doneChecks and checkCreate then ask for a teacher again.
    c->selectedTeacher.set(teacher);
    learner_management_detail::log(QStringLiteral("Teacher chosen: ") + teacher.id);
    if (teacher.id.isEmpty()) {
        TopSnackBar::error(ClassroomTexts::tr("Error"), ClassroomTexts::tr("Invalid teacher ID"));
        co_return;
    }
    // Numbers the loads so that the latest choice wins. If teacher A starts load 1 and B load 2,
    // A's late answer finds the counter at 2 and is dropped.
    const int load = ++m_teacherLoad;
    const std::optional<QList<ClassesModel>> read = co_await c->loadTeacherClasses(teacher.id, typeId);
    // The pointer is tested first, because the counter is a member of the object that may be gone.
    if (!alive || load != m_teacherLoad)
        co_return;
    showTeacherClasses(read);
}

void LearnerManagement::chooseClass(const QString &name) {
    auto *c = learner_management_detail::classes();
    if (!c)
        return;
    // Takes the first class whose name matches exactly, including case. A name that matches none
    // leaves the selected class unchanged.
    for (const ClassesModel &cls : c->classesList.get())
        if (cls.vakPrefix == name) {
            c->selectedClass.set(cls);
            return;
        }
}

QStringList LearnerManagement::doneChecks() {
    // Collects both problems instead of stopping at the first, teacher before class; an empty list
    // means both are chosen.
    QStringList out;
    auto *c = learner_management_detail::classes();
    if (!c || c->selectedTeacher.get().id.isEmpty())
        out << QStringLiteral("Please select a teacher");
    if (!c || c->selectedClass.get().id.isEmpty())
        out << QStringLiteral("Please select a class");
    return out;
}

std::optional<QString> LearnerManagement::checkCreate(const QString &name, const QString &typeId) {
    // May be null; that counts as no teacher chosen, so a check that finds no problem also
    // guarantees the controller createClass uses next.
    auto *c = learner_management_detail::classes();
    if (name.isEmpty())
        return QStringLiteral("Please enter a class name");
    if (!c || c->selectedTeacher.get().id.isEmpty())
        return QStringLiteral("Please select a teacher first");
    if (typeId.isEmpty())
        return QStringLiteral("Invalid class type");
    return std::nullopt;
}

QCoro::Task<bool> LearnerManagement::createClass(QString name, QString typeId, QString duplicateFromId) {
    QPointer<LearnerManagement> alive(this);
    if (const auto problem = checkCreate(name, typeId)) {
        // The English message doubles as the key for the translation. The temporary UTF-8 bytes
        // live until the end of this statement, long enough for the call that reads them.
        TopSnackBar::error(ClassroomTexts::tr("Error"), ClassroomTexts::tr(problem->toUtf8().constData()));
        co_return false;
    }
    auto *c = learner_management_detail::classes();
    // Copied before the request, because the reload replaces what the controller holds and a new
    // class can be recognised only against the earlier ids.
    const QList<ClassesModel> before = c->classesList.get();
    const ClassService::ClassAdded added = co_await c->addClass(name, typeId, duplicateFromId);
    // True for a full success alone. A class made without its copied learners, or found after no
    // reply, is selected below yet still answers false.
    const bool created = added == ClassService::ClassAdded::Created;
    // A class created without the learners to copy exists all the same, and one whose request got
    // no reply may: the teacher's classes are read again so that it is offered (and chosen) rather
    // than created a second time.
    if (added == ClassService::ClassAdded::NotCreated || !alive)
        co_return created;
    auto *again = learner_management_detail::classes();
    const QString teacherId = again ? again->selectedTeacher.get().id : QString();
    // The reload needs a teacher; without one the outcome is returned and the tab left as it is.
    if (!again || teacherId.isEmpty())
        co_return created;
    const std::optional<QList<ClassesModel>> read = co_await again->loadTeacherClasses(teacherId, typeId);
    if (!alive)
        co_return created;
    // A failed read also lands here: it empties the names and sets the failure mark.
    showTeacherClasses(read);
    // The list must hold something, as createdClass starts from its first entry.
    if (auto *later = learner_management_detail::classes(); later && !later->classesList.get().isEmpty()) {
        const QList<ClassesModel> now = later->classesList.get();
        // Here the class is known to exist, so the best match is taken; without a reply, one that
        // is both new and named so is required, otherwise the selection stays.
        if (added != ClassService::ClassAdded::NoReply) {
            later->selectedClass.set(learner_management_detail::createdClass(now, before, name));
            later->update();
        } else if (const auto made = learner_management_detail::newClassNamed(now, before, name)) {
            later->selectedClass.set(*made); // it was created after all
            later->update();
        }
    }
    // showTeacherClasses already told the listeners, but before the class was selected; this tells
    // them once more with the selection in place.
    changed();
    co_return created;
}

QCoro::Task<std::optional<QList<ClassesModel>>> LearnerManagement::schoolClasses() {
    auto list = co_await ClassService::fetchRegClass();
    // None stands for a failed request and is passed on, so the caller can tell it from a school
    // without classes.
    if (!list)
        co_return std::nullopt;
    // Compares the names with case, so "Zulu" comes before "art"; classes with equal names keep
    // the order they were received in.
    std::stable_sort(list->begin(), list->end(),
                     [](const ClassesModel &a, const ClassesModel &b) { return a.displayName() < b.displayName(); });
    co_return list;
}
