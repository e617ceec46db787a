/*
 * Loads the selected class's learners page by page and supplies the texts, cards and selection
 * shown around them. The learners, the selected class and the picked learners live in
 * ClassController; this object keeps only paging state, busy flags and the filter. Reloads run
 * through firstLoad, which takes a new generation number, and a reply is used only if its number
 * is still current. loadMore appends to the same list and stands back while a reload is pending.
 * State changes here end in changed(), which tells listeners to read again.
 */
#include "controllers/classroom/class_roster.h"

#include <QPointer>

#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "services/learners/class_service.h"
#include "utils/gateway/sent_for.h"

namespace class_roster_detail {
// Looked up anew at each use and null when none is registered, so callers test the result first.
ClassController *classes() { return Di::tryFind<ClassController>(); }
QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }
} // namespace class_roster_detail

ClassRoster::ClassRoster(QObject *parent) : Notifier(parent) {}

const QList<LearnersModal> &ClassRoster::loadedLearners() const {
    // A reference is returned, so the empty fallback must outlive the call.
    static const QList<LearnersModal> none;
    auto *c = class_roster_detail::classes();
    return c ? c->gLearnesList.get() : none;
}

void ClassRoster::setFilter(ClassFilter f) {
    if (m_filter == f)
        return;
    m_filter = f;
    changed();
}

// Call it once per roster, since each call adds its own connection. Passing this as context ends
// the connection when the roster is destroyed.
void ClassRoster::open() {
    auto *c = class_roster_detail::classes();
    if (!c)
        return;
    c->selectedLearners.set({});
    c->update();
    connect(&c->refreshRequested, &Notifier::changed, this, [this] {
        auto *cc = class_roster_detail::classes();
        // Tests the flag itself, so the change that lowers it in triggerRefresh does not start
        // another load.
        if (cc && cc->refreshRequested.get())
            fireAndForget(triggerRefresh(true), QStringLiteral("class reload"));
    });
    fireAndForget(firstLoad(true), QStringLiteral("class first load"));
}

QCoro::Task<> ClassRoster::firstLoad(bool showSpinner) {
    // The roster may be destroyed while the coroutine waits; after the co_await no member may be
    // touched before this pointer is tested.
    QPointer<ClassRoster> alive(this);
    // From here until the generation is settled reloading() is true, which holds back loadMore.
    // The count rises before the wait, so replies to older requests are recognised as outdated.
    const int generation = ++m_generation;
    if (showSpinner) {
        m_loading = true;
        changed();
    }
    m_pageIndex = 0;
    auto *c = class_roster_detail::classes();
    if (!c) {
        m_settledGeneration = generation;
        co_return;
    }
    const QString classId = class_roster_detail::orEmpty(c->selectedClass.get().id);
    // Through the controller, so that this load and any other of the class list (a roll call's
    // reload, say) count alike: the newest one asked for fills gLearnesList.
    const SentFor sentFor = SentFor::now();
    const std::optional<QList<LearnersModal>> list = co_await c->loadChildrenPerClass(classId, 0);
    if (!alive)
        co_return;
    // If load 3 is waiting when a refresh starts load 4, reply 3 finds 3 != 4 and leaves without
    // touching the flags; load 4 clears m_loading when it ends, even if it was a background load.
    if (generation != m_generation) {
        Console::line(QStringLiteral("Class roster: an earlier load's reply was dropped"));
        co_return;
    }
    if (!sentFor.stillHere()) {
        // The last school's (or user's) class: it neither fails this roster nor pages it on.
        Console::line(QStringLiteral("Class roster: a load answered after the school or user changed was dropped"));
        m_hasMore = false;
        m_loading = false;
        m_settledGeneration = generation;
        changed();
        co_return;
    }
    // A failed load is no class without learners: it says so and asks for no further page.
    m_failed = !list;
    // A full page is taken to mean that more may follow. A class of exactly 20 costs one further
    // request, whose empty page ends the paging in loadMore.
    m_hasMore = list && list->size() >= kPageSize;
    m_loading = false;
    // Settled before changed(), so that listeners reading reloading() see the load as finished.
    m_settledGeneration = generation;
    changed();
}

QCoro::Task<> ClassRoster::loadMore() {
    QPointer<ClassRoster> alive(this);
    // While a reload runs the next page would be added to the list the reload is about to replace.
    if (m_loading || m_loadingMore || !m_hasMore || reloading())
        co_return;
    auto *c = class_roster_detail::classes();
    if (!c)
        co_return;
    m_loadingMore = true;
    // Raised before the request and taken back if the page fails, so the index names the last page
    // loaded.
    ++m_pageIndex;
    changed();
    // Read, not raised: a page never outdates a first load, but a first load started meanwhile
    // outdates this page.
    const int generation = m_generation;
    // Id and type are taken together before the wait, because the selection can change during it.
    const ClassesModel cls = c->selectedClass.get();
    const QString classId = class_roster_detail::orEmpty(cls.id), typeId = class_roster_detail::orEmpty(cls.typeId);
    const int pageIndex = m_pageIndex;
    const SentFor sentFor = SentFor::now();
    const auto reply = co_await ClassService::fetchChildrenPerClass(classId, pageIndex, typeId);
    if (!alive)
        co_return;
    // Cleared whatever the reply was; left set, it would block every later page.
    m_loadingMore = false;
    if (!sentFor.stillHere()) {
        // A page of the last school's (or user's) class is not added to the list held now.
        --m_pageIndex;
        m_hasMore = false;
    } else if (generation == m_generation && !reply) {
        // A page that could not be loaded does not end the list as complete: paging stops
        // with the learners so far, and the next reload starts again.
        --m_pageIndex;
        m_hasMore = false;
        m_failed = true;
    } else if (generation == m_generation) {
        const QList<LearnersModal> page = *reply;
        if (page.isEmpty()) {
            m_hasMore = false;
        } else {
            // Looked up again, as the controller found before the wait may be gone by now.
            if (auto *again = class_roster_detail::classes())
                again->gLearnesList.mutate([&](QList<LearnersModal> &l) { l.append(page); });
            m_hasMore = page.size() >= kPageSize;
        }
    }
    changed();
}

QCoro::Task<> ClassRoster::triggerRefresh(bool isBackground) {
    QPointer<ClassRoster> alive(this);
    // Lowered before the load starts, so a request raised while it runs counts as a new one.
    if (auto *c = class_roster_detail::classes())
        c->refreshRequested.set(false);
    m_pageIndex = 0;
    // Paging may go on after an earlier failure, but loadMore still waits until firstLoad has
    // settled and set this value from the reply.
    m_hasMore = true;
    co_await firstLoad(!isBackground);
}

void ClassRoster::selectClass(const ClassesModel &c) {
    auto *classes = class_roster_detail::classes();
    // Choosing the selected class again keeps the picked learners and starts no load.
    if (!classes || c.id == classes->selectedClass.get().id)
        return;
    // Must come before the refresh, because firstLoad takes the class id from here.
    classes->selectedClass.set(c);
    // The learners picked belong to the class left: an action on them would go out under this one.
    classes->selectedLearners.set({});
    changed();
    fireAndForget(triggerRefresh(false), QStringLiteral("class change"));
}

void ClassRoster::serveReloadRequest() {
    auto *c = class_roster_detail::classes();
    // During a load with a spinner the flag stays raised, so a later call can still serve it.
    if (c && c->refreshRequested.get() && !m_loading)
        fireAndForget(triggerRefresh(true), QStringLiteral("class reload"));
}

QList<ClassesModel> ClassRoster::cards() const {
    auto *c = class_roster_detail::classes();
    if (!c)
        return {};
    return ClassCardRules::classesForCards(c->classesList.get(), c->selectedClass.get());
}

QList<ClassesModel> ClassRoster::filteredCards() const {
    auto *c = class_roster_detail::classes();
    if (!c)
        return {};
    auto *users = Di::tryFind<UserController>();
    // Without a user controller the user id is null, which matches no class, as the Mine filter
    // skips classes with an empty tid.
    return ClassCardRules::filteredClasses(cards(), m_filter, c->selectedClass.get(), c->selectedTeacher.get().id,
                                           users ? users->sessionUser.get().id : QString());
}

bool ClassRoster::isSelectedClass(const ClassesModel &cls) const {
    auto *c = class_roster_detail::classes();
    return c && cls.id == c->selectedClass.get().id;
}

QList<LearnersModal> ClassRoster::previewFor(const ClassesModel &c) const {
    return isSelectedClass(c) ? loadedLearners().mid(0, 4) : QList<LearnersModal>();
}

std::optional<int> ClassRoster::countFor(const ClassesModel &c) const {
    // Keeps "unknown" apart from zero. If only a later page failed, the learners loaded so far are
    // still counted.
    if (!isSelectedClass(c) || (m_failed && loadedLearners().isEmpty()))
        return std::nullopt;
    return int(loadedLearners().size());
}

QString ClassRoster::title() const {
    auto *c = class_roster_detail::classes();
    // Counts the cards before filtering, so switching tabs leaves the number as it is.
    const int n = int(cards().size());
    const int term = ClassCardRules::termNumber(c ? c->selectedClass.get().datum : QString(), Clock::now().date());
    return QString::number(n) + (n == 1 ? QStringLiteral(" class") : QStringLiteral(" classes")) + QStringLiteral(" · Term ") +
           QString::number(term);
}

QString ClassRoster::termPill() const {
    auto *c = class_roster_detail::classes();
    const QString datum = c ? c->selectedClass.get().datum : QString();
    const QDate today = Clock::now().date();
    return QString::number(ClassCardRules::yearLabel(datum, today)) + QStringLiteral(" · T") +
           QString::number(ClassCardRules::termNumber(datum, today));
}

QString ClassRoster::pageTitle() const {
    auto *c = class_roster_detail::classes();
    return QStringLiteral("Class Details | ") + (c ? class_roster_detail::orEmpty(c->selectedClass.get().vakPrefix) : QString());
}

QString ClassRoster::teacherCaption() const {
    auto *c = class_roster_detail::classes();
    const QString name = c ? c->selectedTeacher.get().fullName : QString();
    return name.isEmpty() ? QStringLiteral("Class management") : name;
}

QString ClassRoster::rosterHeading() const {
    auto *c = class_roster_detail::classes();
    if (c && !c->selectedClass.get().vakPrefix.isEmpty())
        return c->selectedClass.get().displayName();
    return QStringLiteral("Class roster");
}

QString ClassRoster::footerText() const {
    // Stays blank while more is to come. The failure is tested next, so that a list cut short is
    // not called complete.
    if (m_loadingMore || (m_hasMore && !loadedLearners().isEmpty()))
        return {};
    if (m_failed)
        return loadedLearners().isEmpty() ? QStringLiteral("Learners could not be loaded") : QStringLiteral("Not all learners could be loaded");
    return loadedLearners().isEmpty() ? QStringLiteral("No learners found") : QStringLiteral("All learners loaded");
}

bool ClassRoster::isLearnerSelected(const LearnersModal &l) {
    auto *c = class_roster_detail::classes();
    if (!c || l.id.isEmpty())
        return false;
    for (const LearnersModal &s : c->selectedLearners.get())
        if (!s.id.isEmpty() && s.id == l.id)
            return true;
    return false;
}

void ClassRoster::toggleSelection(const LearnersModal &l) {
    auto *c = class_roster_detail::classes();
    // A learner without an id is never shown as selected: each tap would add it again, for good.
    if (!c || l.id.isEmpty())
        return;
    // Test and removal both go by id, since the selection holds copies of the records; all copies
    // with that id go at once.
    if (isLearnerSelected(l))
        c->selectedLearners.mutate([&](QList<LearnersModal> &s) { s.removeIf([&](const LearnersModal &x) { return x.id == l.id; }); });
    else
        c->selectedLearners.mutate([&](QList<LearnersModal> &s) { s.append(l); });
    c->update();
}

void ClassRoster::selectAll() {
    auto *c = class_roster_detail::classes();
    if (!c)
        return;
    // Replaces the selection with the learners loaded so far; pages not yet fetched are not
    // included.
    c->selectedLearners.set(loadedLearners());
    c->update();
}

void ClassRoster::clearSelectedClass() {
    // Only the shared selection changes: the loaded learners stay and this roster's listeners are
    // not told.
    if (auto *c = class_roster_detail::classes())
        c->selectedClass.set(ClassesModel{});
}
