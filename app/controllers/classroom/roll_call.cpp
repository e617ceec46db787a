#include "controllers/classroom/roll_call.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "services/app_navigation.h"
#include "services/learners/school_directory.h"
#include "utils/k_toasties.h"
#include "utils/top_snack_bar.h"

namespace roll_call_detail {
ClassController *classes() { return Di::tryFind<ClassController>(); }

bool holds(const QList<LearnersModal> &list, const QString &id) {
    for (const LearnersModal &l : list)
        if (l.id == id)
            return true;
    return false;
}

QString displayName(const LearnersModal &l) {
    const QString full = l.fullName.trimmed();
    if (!full.isEmpty())
        return full;
    const QString joined = (l.name + QLatin1Char(' ') + l.surname).trimmed();
    return joined.isEmpty() ? l.toelatingsnommer : joined;
}

void requestReload() { RollCallReporting::requestClassReload(); }

QCoro::Task<ClassService::Sent> nothingToSend() { co_return ClassService::Sent{true, false, {}}; }

QCoro::Task<ClassService::Sent> sendPresent(QString presentIds, int count) {
    auto *c = classes();
    if (!c)
        co_return ClassService::Sent{};
    const ClassesModel cls = c->selectedClass.get();
    Console::line(QStringLiteral("DEBUG: register class: ") + (cls.regKlas.isEmpty() ? QStringLiteral("0") : cls.regKlas));
    for (const QString &id : presentIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
        Console::line(QStringLiteral("DEBUG: present learner ") + id);
    const RollCallReporting::SentAt at = RollCallReporting::SentAt::now();
    const int inClass = int(c->gLearnesList.get().size());
    Console::line(QStringLiteral("DEBUG: present %1, in class %2, absent %3").arg(count).arg(inClass).arg(qMax(0, inClass - count)));
    try {
        const ClassService::Sent sent = co_await c->sendLearnersRollCall(presentIds, QString(), QString());
        if (sent.ok)
            co_return sent;
        // No reply in time: the school may hold the roll call; the class is read again below.
        if (at.sameUser())
            KToasties::error(at.named(sent.outcomeUnknown ? ClassroomTexts::tr("No reply came in time: the roll call may have been recorded. "
                                                                               "Please check the class before taking it again.")
                                                          : ClassroomTexts::tr("Failed to update roll call for present learners")));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error in addLearnerRollCall: ") + QString::fromUtf8(e.what()));
        if (at.sameUser())
            KToasties::error(at.named(ClassroomTexts::tr("Failed to update roll call")));
    }
    // The marks on the device may be ahead of the backend: the class page reloads its values.
    requestReload();
    co_return ClassService::Sent{};
}

// "Success" and the class's "Roll Call Done" only once the school has the sign-out.
// The "Roll Call Done" goes to the school and teacher of the sign-out, taken when it was recorded.
// A sign-out the school refused puts the learners back as they were before it.
QCoro::Task<> sendSignOut(ClassController::DailyActivity activity, QList<LearnersModal> learners, QString classId,
                          RollCallReporting::SentAt at, QMap<QString, StatusSnapshot> before) {
    const QString teacherId = activity.teacherId;
    const QString schoolId = at.id;
    bool ok = false;
    bool noReply = false;
    bool queued = false;
    try {
        auto *c = classes();
        if (c) {
            const ClassService::Sent sent = co_await c->sendDailyActivity(std::move(activity));
            ok = sent.ok;
            noReply = !sent.ok && sent.outcomeUnknown;
            queued = sent.queued;
        }
        Console::line(ok ? QStringLiteral("✅ Sign-out at office recorded") : QStringLiteral("❌ Sign-out at office not recorded"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Sign-out at office failed: ") + QString::fromUtf8(e.what()));
    }
    if (ok) {
        if (at.stillChosen()) {
            if (queued) // kept offline: the school does not have it yet
                TopSnackBar::success(QStringLiteral("Saved offline"),
                                     QStringLiteral("The sign-out at the office will be sent once you are back online."));
            else
                TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Signed out at office"));
        }
        if (auto *c = classes())
            fireAndForget(c->addClassActivities(classId, teacherId, schoolId), QStringLiteral("class activities"));
    } else {
        // No reply: the school may hold it, so the reload below decides instead. Only while the
        // list is still that class's (ids are not unique across schools).
        auto *c = classes();
        if (!noReply && at.stillChosen() && c && c->selectedClass.get().id == classId)
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                LearnerStatusOps::rollbackLearnerStatus(it.key(), it.value());
        if (at.sameUser())
            TopSnackBar::error(QStringLiteral("Error"),
                               at.named(noReply ? RollCallReporting::noReplyText(learners) : RollCallReporting::notRecordedText(learners)),
                               6000);
    }
    requestReload();
}
} // namespace roll_call_detail

RollCallSession::RollCallSession(QObject *parent) : Notifier(parent) {}

QList<LearnersModal> RollCallSession::shown() const {
    const QString needle = m_search.trimmed();
    if (needle.isEmpty())
        return m_classLearners;
    QList<LearnersModal> out;
    for (const LearnersModal &l : m_classLearners)
        if (roll_call_detail::displayName(l).contains(needle, Qt::CaseInsensitive) ||
            l.toelatingsnommer.contains(needle, Qt::CaseInsensitive))
            out << l;
    return out;
}

void RollCallSession::setSearch(const QString &text) {
    if (text == m_search)
        return;
    m_search = text;
    notify();
}

bool RollCallSession::isMarked(const QString &learnerId) const {
    return !learnerId.isEmpty() && roll_call_detail::holds(m_rollcall, learnerId);
}

// A learner with a status already (absent, signed out at the office, on the bus, out of class):
// not marked present at the start, so Done does not send them as present over that status, and
// not handed on for reporting either.
bool RollCallSession::hasStatus(const LearnersModal &l) {
    return l.isAbsent.value_or(false) || l.isAbsentWithoutReason.value_or(false) || l.isSignedOutAtOffice.value_or(false) ||
           l.isOnBus.value_or(false) || l.isNotInClass.value_or(false);
}

QCoro::Task<> RollCallSession::load() {
    QPointer<RollCallSession> alive(this);
    auto *c = roll_call_detail::classes();
    if (!c || m_loading)
        co_return;
    const QString classId = c->selectedClass.get().id;
    if (classId.isEmpty()) {
        // Opened without a class (from the menu): nothing to load.
        applyLoaded({});
        co_return;
    }
    m_loading = true;
    if (m_loadFailed) {
        m_loadFailed = false; // loading again
        notify();
    }
    std::optional<QList<LearnersModal>> loaded;
    const SentFor sentFor = SentFor::now();
    try {
        loaded = co_await c->loadChildrenPerClass(classId, 0);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading the class for roll call: ") + QString::fromUtf8(e.what()));
    }
    if (!alive)
        co_return;
    m_loading = false;
    // The class as read at the last school (or for the last user): not marked, nor sent from here.
    // A first read so dropped leaves the class unknown: it reads as not loaded, with Retry, rather
    // than "Loading..." for good.
    if (!sentFor.stillHere()) {
        if (!m_loaded) {
            m_loadFailed = true;
            notify();
        }
        co_return;
    }
    if (!loaded) {
        // Not "no learners": the class is unknown, so nobody can be reported present or absent.
        m_loadFailed = true;
        notify();
        co_return;
    }
    applyLoaded(*loaded);
}

void RollCallSession::applyLoaded(const QList<LearnersModal> &loaded) {
    QSet<QString> known;
    for (const LearnersModal &l : m_classLearners)
        known.insert(l.id);
    const bool first = !m_loaded;
    m_classLearners = loaded;
    // Marked learners carry the freshly loaded records; marks of learners who left the class go.
    QList<LearnersModal> kept;
    for (const LearnersModal &l : loaded)
        if (!l.id.isEmpty() && roll_call_detail::holds(m_rollcall, l.id) && !roll_call_detail::holds(kept, l.id))
            kept << l;
    for (const LearnersModal &l : loaded) {
        if (l.id.isEmpty() || roll_call_detail::holds(kept, l.id) || hasStatus(l))
            continue;
        if (first || !known.contains(l.id))
            kept << l;
    }
    m_rollcall = kept;
    m_loaded = true;
    m_loadFailed = false;
    notify();
}

void RollCallSession::markShown(const QString &learnerId, bool isPresent) {
    if (!m_before.contains(learnerId))
        if (auto *c = roll_call_detail::classes())
            for (const LearnersModal &l : c->gLearnesList.get())
                if (l.id == learnerId) {
                    m_before.insert(learnerId, l);
                    break;
                }
    LearnerStatusOps::rollcallOptimisticallyUpdateLearnerStatus(learnerId, false, false, false, isPresent);
}

void RollCallSession::undoUnsent() {
    auto *c = roll_call_detail::classes();
    if (!c || m_before.isEmpty())
        return;
    c->gLearnesList.mutate([this](QList<LearnersModal> &list) {
        for (LearnersModal &l : list) {
            const auto it = m_before.constFind(l.id);
            if (it == m_before.constEnd())
                continue;
            l.isAbsent = it->isAbsent;
            l.isPresent = it->isPresent;
            l.isAbsentWithoutReason = it->isAbsentWithoutReason;
            l.isNotInClass = it->isNotInClass;
            l.absentReason = it->absentReason;
        }
    });
    m_before.clear();
    c->update();
    // What is shown now is the statuses before the taps; the school's own may have moved on since.
    roll_call_detail::requestReload();
}

void RollCallSession::toggle(const LearnersModal &learner) {
    if (learner.id.isEmpty())
        return;
    if (isMarked(learner.id)) {
        m_rollcall.removeIf([&](const LearnersModal &l) { return l.id == learner.id; });
        markShown(learner.id, false);
    } else {
        m_rollcall << learner;
        markShown(learner.id, true);
    }
    notify();
}

// Every learner is marked in one pass and the class list told once: marked one at a time, with
// the list copied, compared and announced for each, 1,000 learners held the window 0.4 s.
void RollCallSession::selectAll() {
    QSet<QString> marked;
    for (const LearnersModal &l : m_rollcall)
        marked.insert(l.id);
    QSet<QString> newly;
    for (const LearnersModal &l : m_classLearners)
        if (!l.id.isEmpty() && !marked.contains(l.id) && !newly.contains(l.id))
            newly.insert(l.id);
    if (!newly.isEmpty()) {
        if (auto *c = roll_call_detail::classes())
            for (const LearnersModal &l : c->gLearnesList.get())
                if (newly.contains(l.id) && !m_before.contains(l.id))
                    m_before.insert(l.id, l);
        LearnerStatusOps::rollcallOptimisticallyUpdateLearnerStatuses(newly, false, false, false, true);
    }
    // Keep the class's order.
    QList<LearnersModal> ordered;
    QSet<QString> kept;
    for (const LearnersModal &l : m_classLearners)
        if (!l.id.isEmpty() && !kept.contains(l.id)) {
            kept.insert(l.id);
            ordered << l;
        }
    m_rollcall = ordered;
    notify();
}

QList<LearnersModal> RollCallSession::learnersToReport() const {
    QList<LearnersModal> out;
    for (const LearnersModal &l : m_classLearners) {
        if (isMarked(l.id) || hasStatus(l))
            continue;
        out << l;
    }
    return out;
}

QString RollCallSession::presentIds() const {
    QString out;
    for (const LearnersModal &l : m_rollcall)
        if (!l.id.isEmpty())
            out += l.id + QLatin1Char(',');
    return out;
}

QString RollCallSession::presentIdsToSend() const {
    QString out;
    for (const LearnersModal &l : m_rollcall)
        if (!l.id.isEmpty() && !m_taken.contains(l.id))
            out += l.id + QLatin1Char(',');
    return out;
}

int RollCallSession::toSendCount() const {
    int n = 0;
    for (const LearnersModal &l : m_rollcall)
        n += !l.id.isEmpty() && !m_taken.contains(l.id) ? 1 : 0;
    return n;
}

void RollCallSession::noteTaken(const QString &presentIds) {
    for (const QString &id : presentIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_taken.insert(id);
}

void RollCallSession::forgetTaken(const QString &presentIds) {
    for (const QString &id : presentIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_taken.remove(id);
}

QCoro::Task<ClassService::Sent> RollCallSession::addLearnerRollCall() {
    return sendPresent(presentIds(), markedCount());
}

QCoro::Task<ClassService::Sent> RollCallSession::sendPresent(QString presentIds, int count) {
    if (presentIds.isEmpty())
        return roll_call_detail::nothingToSend();
    return roll_call_detail::sendPresent(std::move(presentIds), count);
}

QString RollCallSession::savedOfflineText() {
    return QStringLiteral("The roll call will be sent once you are back online.");
}

// ---- sign-out at the office with an SA-SAMS reason ---------------------------------------------

bool RollCallReporting::reportsToSasams(const ClassesModel &cls) { return cls.sid == kSasamsSchoolId; }

QString RollCallReporting::absentLIDs(const QList<LearnersModal> &learners) {
    QStringList ids;
    for (const LearnersModal &l : learners)
        if (!l.id.isEmpty())
            ids << l.id;
    return ids.join(QLatin1Char(','));
}

void RollCallReporting::requestClassReload() {
    if (auto *c = roll_call_detail::classes()) {
        c->refreshRequested.set(false);
        c->refreshRequested.set(true);
    }
}

QString RollCallReporting::notRecordedText(const QList<LearnersModal> &learners) {
    QStringList names;
    for (const LearnersModal &l : learners)
        if (!l.id.isEmpty())
            names << roll_call_detail::displayName(l);
    return QStringLiteral("The sign-out at the office was not recorded for: ") + names.join(QStringLiteral(", "));
}

QString RollCallReporting::noReplyText(const QList<LearnersModal> &learners) {
    QStringList names;
    for (const LearnersModal &l : learners)
        if (!l.id.isEmpty())
            names << roll_call_detail::displayName(l);
    return QStringLiteral("No reply came in time: the sign-out at the office may have been recorded for: ") + names.join(QStringLiteral(", ")) +
           QStringLiteral(". Please check the class before signing them out again.");
}

RollCallReporting::SentAt RollCallReporting::SentAt::now() {
    SentAt at;
    at.id = SchoolDirectory::selectedSid();
    at.sentFor = SentFor::now();
    if (auto *channels = Di::tryFind<ChannelController>())
        at.name = channels->selectedChannel.get().SchoolName;
    return at;
}

bool RollCallReporting::SentAt::sameUser() const { return sentFor.sameSession(); }

bool RollCallReporting::SentAt::stillChosen() const { return sentFor.sameSession() && SchoolDirectory::selectedSid() == id; }

QString RollCallReporting::SentAt::named(const QString &text) const {
    if (stillChosen())
        return text;
    const QString school = name.trimmed().isEmpty() ? QStringLiteral("The school before") : name.trimmed();
    return school + QStringLiteral(": ") + text;
}

void RollCallReporting::rollcallAbsentWithReason(int reasonId, const QString &startTime, const QString &learnerIds,
                                                 const QList<LearnersModal> &learnersToReport, const QString &reason,
                                                 const QString &endTime) {
    using namespace roll_call_detail;
    QMap<QString, StatusSnapshot> before;
    for (const LearnersModal &l : learnersToReport) {
        if (l.id.isEmpty())
            continue;
        if (!before.contains(l.id))
            before.insert(l.id, LearnerStatusOps::snapshotOf(l.id));
        LearnerStatusOps::rollcallOptimisticallyUpdateLearnerStatus(l.id, false, false, true, false,
                                                                   QStringLiteral("Signed out at office: ") + reason);
        if (auto *c = classes())
            c->gLearnesList.mutate([&](QList<LearnersModal> &list) {
                for (LearnersModal &m : list)
                    if (m.id == l.id)
                        m.isSignedOutAtOffice = true;
            });
    }
    auto *c = classes();
    const QString classId = c ? c->selectedClass.get().id : QString();
    if (c)
        c->update();
    fireAndForget(AppNavigation::offNamed(QStringLiteral("/ClassManagementPage")), QStringLiteral("class page"));

    ClassController::DailyActivity a;
    a.learnerIds = learnerIds;
    a.teacherId = LearnerActions::teacherId();
    a.reason = reason;
    a.absentReason = reason;
    a.where = ClassroomTexts::tr("Sign out at Office");
    a.startTime = startTime;
    a.endTime = endTime;
    a.periode = QStringLiteral("Register");
    a.selectedPeriode = QStringLiteral("Register");
    a.day = QStringLiteral("Day 1");
    a.notifyParents = false;
    a.absent = 3;
    a.absentID = reasonId;
    const QList<LearnersModal> learners = learnersToReport;
    // Queued behind the navigation: the class page is shown when the request starts.
    const SentAt at = SentAt::now();
    QTimer::singleShot(0, qApp, [a, learners, classId, at, before] {
        fireAndForget(sendSignOut(a, learners, classId, at, before), QStringLiteral("sign-out at office"));
    });
}
