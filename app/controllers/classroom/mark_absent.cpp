/*
 * Sends one absence or office sign-out record per learner and holds the form state behind it: a
 * reason per learner id and one start and end date for everyone. Each pick changes that state,
 * goes into the shared Picks when there is one, and is then announced with notify(). submit()
 * turns the state into entries, starts a record() coroutine for each, counts the answers and keeps
 * only the failed learners. The form may be destroyed while answers are out, so after a wait its
 * members are touched only once a QPointer shows it still exists.
 */
#include "controllers/classroom/mark_absent.h"

#include <QPointer>
#include <QSet>
#include <exception>
#include <vector>

#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/roll_call.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/sa_sams_controller.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "utils/type_util.h"

namespace mark_absent_detail {
// Zero gets no "s" here: selectedText(0) gives "0 learner selected".
QString plural(int n) { return n >= 2 ? QStringLiteral("s") : QString(); }

// One learner's record; an exception counts as not recorded.
enum class Recorded { Yes, Queued, No, NoReply };
// Takes the activity by value so that the coroutine owns it while submit() goes on to start the
// others.
QCoro::Task<Recorded> record(ClassController::DailyActivity activity) {
    // Copied first because the activity is moved into the call below, and the catch block still
    // has to name the learner.
    const QString id = activity.learnerIds;
    try {
        auto *c = Di::tryFind<ClassController>();
        if (!c)
            co_return Recorded::No;
        const ClassService::Sent sent = co_await c->sendDailyActivity(std::move(activity));
        // outcomeUnknown counts only when ok is false; a queued record is a kind of success.
        co_return sent.ok ? (sent.queued ? Recorded::Queued : Recorded::Yes) : sent.outcomeUnknown ? Recorded::NoReply : Recorded::No;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error marking learner ") + id + QStringLiteral(" absent: ") + QString::fromUtf8(e.what()));
    }
    // Reached after an exception. Turning it into a plain No lets submit() go on reading the other
    // learners' answers.
    co_return Recorded::No;
}
} // namespace mark_absent_detail

MarkAbsentForm::MarkAbsentForm(QList<LearnersModal> learners, bool signOut, std::optional<QString> period,
                               std::optional<QString> day, QObject *parent)
    : Notifier(parent), m_learners(std::move(learners)), m_signOut(signOut), m_period(std::move(period)), m_day(std::move(day)),
      m_start(Clock::now()), m_end(Clock::now()) {
    // The keys set here are the only ones assign() accepts and applyToAll() fills. Learners with
    // the same id share one entry.
    for (const LearnersModal &l : m_learners)
        if (!l.id.isNull())
            m_reasons.insert(l.id, std::nullopt);
}

// Read from the controller on each call, so reasons that arrive later are seen without any
// copying. Without a controller the list is empty.
QList<SasamsAbsentReasonsModel> MarkAbsentForm::reasons() const {
    auto *s = Di::tryFind<SaSamsController>();
    return s ? s->absentReasons.get() : QList<SasamsAbsentReasonsModel>();
}

// An unknown id and a learner without a pick both give nullopt.
std::optional<SasamsAbsentReasonsModel> MarkAbsentForm::reasonFor(const QString &learnerId) const {
    return m_reasons.value(learnerId, std::nullopt);
}

int MarkAbsentForm::assignedCount() const {
    int n = 0;
    for (const auto &r : m_reasons)
        n += r.has_value() ? 1 : 0;
    return n;
}

void MarkAbsentForm::assign(const QString &learnerId, const QString &reasonId) {
    // Needed because operator[] below would add a missing id to the map. An unknown learner or
    // reason changes nothing and notifies nobody.
    if (!m_reasons.contains(learnerId))
        return;
    for (const SasamsAbsentReasonsModel &r : reasons())
        if (r.reasonId == reasonId) {
            m_reasons[learnerId] = r;
            storePicks();
            notify();
            return;
        }
}

// Overwrites reasons picked for single learners too. A reasonId that is not in the list leaves
// every pick as it was.
void MarkAbsentForm::applyToAll(const QString &reasonId) {
    for (const SasamsAbsentReasonsModel &r : reasons())
        if (r.reasonId == reasonId) {
            for (auto it = m_reasons.begin(); it != m_reasons.end(); ++it)
                it.value() = r;
            storePicks();
            notify();
            return;
        }
}

// Only the values are reset; the keys must stay, or assign() would turn these learners away.
// storePicks() then drops their reasons from the shared picks as well.
void MarkAbsentForm::clearAll() {
    for (auto it = m_reasons.begin(); it != m_reasons.end(); ++it)
        it.value() = std::nullopt;
    storePicks();
    notify();
}

// These limits are for the picker to offer; pickStart() and pickEnd() take any valid date.
QDate MarkAbsentForm::firstPickable() const { return Clock::now().date().addDays(-30); }
QDate MarkAbsentForm::lastPickable() const { return Clock::now().date().addDays(30); }

void MarkAbsentForm::pickStart(const QDate &d) {
    if (!d.isValid())
        return;
    // Only the date changes, the time of day stays. With the end on 10 May, picking 12 May as the
    // start moves the end to 12 May too.
    m_start = QDateTime(d, m_start.time());
    if (m_end < m_start)
        m_end = m_start;
    storePicks();
    notify();
}

void MarkAbsentForm::pickEnd(const QDate &d) {
    if (!d.isValid())
        return;
    // The start is not moved, so an end before the start can stand on the form until submit()
    // refuses it.
    m_end = QDateTime(d, m_end.time());
    storePicks();
    notify();
}

// The picks are shared with whoever passed them in, so they outlive the form. A null pointer stops
// the storing and leaves the form's current values alone.
void MarkAbsentForm::keepPicksIn(std::shared_ptr<Picks> picks) {
    m_picks = std::move(picks);
    if (!m_picks)
        return;
    // Only ids this form lists are looked up. A learner without a stored reason keeps what the
    // form has.
    for (auto it = m_reasons.begin(); it != m_reasons.end(); ++it)
        if (const auto kept = m_picks->reasons.constFind(it.key()); kept != m_picks->reasons.constEnd())
            it.value() = *kept;
    // Set directly, without pickStart()'s shift of the end date, so a stored pair comes back
    // exactly as it was left.
    if (m_picks->start)
        m_start = QDateTime(*m_picks->start, m_start.time());
    if (m_picks->end)
        m_end = QDateTime(*m_picks->end, m_end.time());
    notify();
}

void MarkAbsentForm::storePicks() {
    if (!m_picks)
        return;
    // Touches only this form's learners: reasons stored for others stay, and a cleared reason is
    // removed so that it does not return on the next form.
    for (auto it = m_reasons.cbegin(); it != m_reasons.cend(); ++it) {
        if (it.value())
            m_picks->reasons.insert(it.key(), *it.value());
        else
            m_picks->reasons.remove(it.key());
    }
    m_picks->start = m_start.date();
    m_picks->end = m_end.date();
}

QCoro::Task<> MarkAbsentForm::loadReasons() {
    QPointer<MarkAbsentForm> alive(this);
    auto *s = Di::tryFind<SaSamsController>();
    // A list that is already filled is not fetched again.
    if (!s || !s->absentReasons.get().isEmpty())
        co_return;
    co_await s->fetchSasamsAbsentReasonsDropdown();
    // The form may be gone after the fetch. Listeners are told even when the list is still empty.
    if (alive)
        notify();
}

// Learners without an id are left out. One without a reason goes out with an empty text and id 0,
// and a reasonId that yields no number also becomes 0.
QList<MarkAbsentForm::Entry> MarkAbsentForm::entries() const {
    QList<Entry> out;
    for (const LearnersModal &l : m_learners) {
        if (l.id.isEmpty())
            continue;
        const std::optional<SasamsAbsentReasonsModel> r = reasonFor(l.id);
        out << Entry{l.id, r ? r->reason : QStringLiteral(""), r ? TypeUtil::intFromText(r->reasonId).value_or(0) : 0};
    }
    return out;
}

QCoro::Task<MarkAbsentForm::Outcome> MarkAbsentForm::submit() {
    QPointer<MarkAbsentForm> alive(this);
    Outcome out;
    // This return and the two below leave sent false and the form unchanged.
    if (m_submitting)
        co_return out;
    const QList<Entry> list = entries();
    if (list.isEmpty())
        co_return out;
    // Compares dates without the time, so a single-day absence passes.
    if (m_end.date() < m_start.date()) {
        out.refused = QStringLiteral("End date cannot be before start date"); // as the single learner's absence form
        co_return out;
    }
    // Set before the first wait, so a second call made meanwhile returns without sending anything.
    m_submitting = true;
    notify();
    const QString where = this->where();
    const QString teacherId = LearnerActions::teacherId();
    // The page that opened the form keeps the picks: the learners recorded are noted there even
    // when the form was left (Back) while the records were out, or they would be handed over again.
    const std::shared_ptr<Picks> picks = m_picks;
    // Every learner's request starts at once; the answers are read in the learners' order.
    std::vector<QCoro::Task<mark_absent_detail::Recorded>> running;
    for (const Entry &e : list) {
        ClassController::DailyActivity a;
        a.learnerIds = e.learnerId;
        // A null id becomes an empty string, as do a missing period and day below.
        a.teacherId = teacherId.isNull() ? QStringLiteral("") : teacherId;
        a.reason = e.reason;
        a.absentReason = e.reason;
        a.where = where;
        a.absent = m_signOut ? 3 : 1;
        a.startTime = m_start.toString(QStringLiteral("yyyy-MM-dd"));
        a.endTime = m_end.toString(QStringLiteral("yyyy-MM-dd"));
        a.periode = m_period.value_or(QStringLiteral(""));
        a.day = m_day.value_or(QStringLiteral(""));
        a.notifyParents = false;
        a.absentID = e.absentId;
        running.push_back(mark_absent_detail::record(std::move(a)));
    }
    QSet<QString> failedIds;
    // One task was added per entry, so running[i] belongs to list[i]. Only local variables are
    // used in this loop because the form may already be destroyed.
    for (size_t i = 0; i < running.size(); ++i) {
        const mark_absent_detail::Recorded r = co_await std::move(running[i]);
        if (r == mark_absent_detail::Recorded::Yes || r == mark_absent_detail::Recorded::Queued) {
            if (picks)
                picks->recorded.insert(list[qsizetype(i)].learnerId);
            ++out.recorded;
            out.queued += r == mark_absent_detail::Recorded::Queued ? 1 : 0;
            continue;
        }
        // A record without a reply counts as failed too: 5 learners with 3 recorded, 1 refused and
        // 1 unanswered give recorded 3, failed 2, noReply 1.
        failedIds.insert(list[qsizetype(i)].learnerId);
        if (r == mark_absent_detail::Recorded::NoReply)
            ++out.noReply;
    }
    out.sent = true;
    out.failed = int(failedIds.size());
    // A record without a reply may be with the school: the class is read again either way.
    if (out.recorded > 0 || out.noReply > 0) {
        // Done before the check on the form, so the class reloads even when the teacher has
        // already left it.
        RollCallReporting::requestClassReload();
        if (auto *c = Di::tryFind<ClassController>())
            c->update();
    }
    if (!alive)
        co_return out;
    if (out.failed > 0) {
        // Only the learners still to record stay, with their reasons.
        QList<LearnersModal> left;
        for (const LearnersModal &l : m_learners)
            if (failedIds.contains(l.id))
                left << l;
        m_learners = left;
        // erase() returns the next iterator, so the loop must not advance by itself.
        for (auto it = m_reasons.begin(); it != m_reasons.end();)
            it = failedIds.contains(it.key()) ? std::next(it) : m_reasons.erase(it);
        // Cleared only when learners are left to send. After a fully recorded run it stays true,
        // and another submit() on this form sends nothing.
        m_submitting = false;
    }
    notify();
    co_return out;
}

QString MarkAbsentForm::title() const {
    return m_signOut ? ClassroomTexts::tr("Sign out at Office") : ClassroomTexts::tr("Absent");
}

QString MarkAbsentForm::where() const {
    return m_signOut ? ClassroomTexts::tr("Sign out at Office") : ClassroomTexts::tr("Roll Call");
}

QString MarkAbsentForm::selectedText(int n) {
    return QString::number(n) + QStringLiteral(" learner") + mark_absent_detail::plural(n) + QStringLiteral(" selected");
}

QString MarkAbsentForm::buttonText(int n) {
    return QStringLiteral("Mark ") + QString::number(n) + QStringLiteral(" Learner") + mark_absent_detail::plural(n) +
           QStringLiteral(" Absent");
}

QString MarkAbsentForm::successText(bool signOut, int k) {
    const QString s = mark_absent_detail::plural(k);
    return signOut ? QStringLiteral("Signed out ") + QString::number(k) + QStringLiteral(" learner") + s
                   : QStringLiteral("Marked ") + QString::number(k) + QStringLiteral(" learner") + s + QStringLiteral(" as absent");
}

QString MarkAbsentForm::savedOfflineText(bool signOut, int recorded, int queued) {
    // recorded includes the queued ones: 5 recorded with 2 queued reads "Marked 3 learners as
    // absent. 2 learners will be marked absent once you are back online."
    const int taken = recorded - queued;
    const QString done = taken > 0 ? successText(signOut, taken) + QStringLiteral(". ") : QString();
    return done + QString::number(queued) + QStringLiteral(" learner") + mark_absent_detail::plural(queued) +
           (signOut ? QStringLiteral(" will be signed out") : QStringLiteral(" will be marked absent")) +
           QStringLiteral(" once you are back online.");
}

QString MarkAbsentForm::failureText(bool signOut, int recorded, int failed, int noReply) {
    const QString done = recorded > 0 ? successText(signOut, recorded) + QStringLiteral(". ") : QString();
    // failed includes noReply: failed 2 with noReply 1 leaves 1 learner that "could not be
    // recorded" and 1 that "may have been recorded".
    const int refused = failed - noReply;
    const QString notRecorded = refused > 0 ? QString::number(refused) + QStringLiteral(" learner") + mark_absent_detail::plural(refused) +
                                                  QStringLiteral(" could not be recorded. ")
                                            : QString();
    if (noReply == 0)
        return done + notRecorded + QStringLiteral("They are still listed: send them again.");
    // The school may hold these records already: sent again blindly, they would be recorded twice.
    return done + notRecorded + QStringLiteral("No reply came in time: ") + QString::number(noReply) + QStringLiteral(" learner") +
           mark_absent_detail::plural(noReply) + QStringLiteral(" may have been recorded. They are still listed: please check the class "
                                                               "before sending them again.");
}

QString MarkAbsentForm::badgeText(int assigned, int n) { return QString::number(assigned) + QStringLiteral(" / ") + QString::number(n); }
