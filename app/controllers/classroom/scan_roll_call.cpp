/*
 * Supplies the checks, texts and one request behind scanning learner cards for a roll call, with
 * no state of its own between calls. checkLearner gives the first reason a found learner may not
 * be marked, or None, and markLearnerAtSchool builds its parameters with atSchoolRequest and sends
 * them through ClassService. unscanned works from the same flags and ids to give the roster
 * learners still unaccounted for. Only the day is kept, in KvStore under two keys: the day and the
 * date stamp that says whether it still counts.
 */
#include "controllers/classroom/scan_roll_call.h"

#include <QSet>
#include <exception>

#include "controllers/classroom/learner_actions.h"
#include "core/clock.h"
#include "core/console.h"
#include "services/learners/class_service.h"
#include "stores/kv_store.h"

namespace scan_roll_call_detail {
// A flag that was not given counts as false, so a record lacking it is not held back by it.
bool on(const std::optional<bool> &flag) { return flag.value_or(false); }
QString plural(int n) { return n == 1 ? QString() : QStringLiteral("s"); }
} // namespace scan_roll_call_detail

QStringList ScanRollCall::periods() { return LearnerActions::periodes(); }
QStringList ScanRollCall::days() { return LearnerActions::days(); }

// loadStickyDay compares stamps as text, so the saved and the current stamp must both come from
// this one format.
QString ScanRollCall::todayStamp(const QDate &date) {
    return QString::number(date.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) +
           QLatin1Char('-') + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}
QString ScanRollCall::todayStamp() { return todayStamp(Clock::now().date()); }

void ScanRollCall::saveStickyDay(const QString &day) {
    try {
        KvStore &store = KvStore::instance();
        // These are two separate writes. If the second one raises, the new day stands beside the
        // older stamp, and loadStickyDay accepts it only when that stamp is already today's.
        store.setString(kLastDayKey, day);
        store.setString(kLastDayDateKey, todayStamp());
    } catch (const std::exception &) {
        // The day is a convenience; the roll call goes on without it.
    }
}

std::optional<QString> ScanRollCall::loadStickyDay() {
    try {
        const KvStore &store = KvStore::instance();
        const std::optional<QString> day = store.string(kLastDayKey);
        const std::optional<QString> date = store.string(kLastDayDateKey);
        // The stamp makes the day lapse when the clock's date changes, and the last test drops a
        // stored text that is not among the choices.
        if (!day || !date || *date != todayStamp() || !days().contains(*day))
            return std::nullopt;
        return day;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString ScanRollCall::elapsedText(qint64 ms) {
    // The negative case is cut off before dividing and part seconds are dropped: 3725900 ms gives
    // 3725 s, which splits into 1, 2 and 5 and reads "01:02:05".
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600, minutes = (total / 60) % 60, seconds = total % 60;
    // Two is the least width, not a limit, so 100 hours read "100:00:00".
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

Json ScanRollCall::atSchoolRequest(const QString &learnerId, const std::optional<QString> &period,
                                   const std::optional<QString> &day) {
    // LIDs is a list in which the id is followed by a comma, even for one learner: "42" goes out
    // as "42,". A missing period or day is sent as empty text, so the request holds the same five
    // keys whatever is given.
    Json params{{"LIDs", learnerId + QLatin1Char(',')},
                {"KID", "0"},
                {"Day", day.value_or(QStringLiteral(""))},
                {"Periode", period.value_or(QStringLiteral(""))},
                {"AtSchool", "1"}};
    return params;
}

// The arguments are taken by value because the coroutine outlives the call: references to the
// caller's texts could dangle while the reply is awaited.
QCoro::Task<ClassService::Sent> ScanRollCall::markLearnerAtSchool(QString learnerId, std::optional<QString> period,
                                                                  std::optional<QString> day) {
    try {
        Json params = atSchoolRequest(learnerId, period, day);
        // Awaiting inside the try lets the catch below see a failure raised during the send as
        // well as one raised while the parameters are built.
        co_return co_await ClassService::sendLearnersRollCall(std::move(params));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error in markLearnerAtSchool: ") + QString::fromUtf8(e.what()));
        // The caller gets a default Sent instead of an exception, so it has to read the result to
        // learn the outcome.
        co_return ClassService::Sent{};
    }
}

QString ScanRollCall::noReplyText(const LearnersModal &l) {
    const QString who = nameOf(l).isEmpty() ? QStringLiteral("The learner") : nameOf(l);
    return QStringLiteral("No reply came in time: ") + who +
           QStringLiteral(" may have been marked present. Please check the roll call before scanning again.");
}

QString ScanRollCall::savedOfflineText(const LearnersModal &l) {
    const QString who = nameOf(l).isEmpty() ? QStringLiteral("The learner") : nameOf(l);
    return who + QStringLiteral(" will be marked present once you are back online.");
}

// A record read without a key holds "" there: an empty full name is none.
QString ScanRollCall::nameOf(const LearnersModal &l) {
    // Trimming only decides whether there is a name; the text itself is returned with its blanks.
    // With no full name, "Anna" and surname "Smith" give "Anna" here but "Anna Smith" from
    // shownName, which is asked only when the name is blank too.
    if (!l.fullName.trimmed().isEmpty())
        return l.fullName;
    return l.name.trimmed().isEmpty() ? shownName(l) : l.name;
}

QString ScanRollCall::shownName(const LearnersModal &l) {
    const QString full = l.fullName.trimmed();
    if (!full.isEmpty())
        return full;
    // The outer trim removes the joining blank when one part is missing, and leaves nothing when
    // both are, so that the admission number gets its turn.
    const QString joined = (l.name.trimmed() + QLatin1Char(' ') + l.surname.trimmed()).trimmed();
    if (!joined.isEmpty())
        return joined;
    const QString number = l.toelatingsnommer.trimmed();
    return number.isEmpty() ? QStringLiteral("The learner") : number;
}

// Falls back from the full name to the name and then to a general phrase; unlike nameOf it does
// not go on to the surname or the admission number.
QString ScanRollCall::absentPromptText(const LearnersModal &l) {
    QString who = l.fullName;
    if (who.trimmed().isEmpty())
        who = l.name;
    if (who.trimmed().isEmpty())
        who = QStringLiteral("This learner");
    const QString why = l.absentReason.isEmpty() ? QString() : QStringLiteral(" (") + l.absentReason + QLatin1Char(')');
    return who + QStringLiteral(" is marked absent") + why +
           QStringLiteral(".\n\nThey just scanned their card \u2014 how should this be handled?");
}

QString ScanRollCall::unscannedText(int n) {
    return QString::number(n) + QStringLiteral(" learner") + scan_roll_call_detail::plural(n) +
           QStringLiteral(" in this class were not scanned.\n\nContinue to mark ") +
           (n == 1 ? QStringLiteral("this learner") : QStringLiteral("them")) +
           QStringLiteral(" absent? You will be able to pick a reason on the next screen.");
}

QString ScanRollCall::scannedCountText(int k) {
    return QString::number(k) + QStringLiteral(" learner") + scan_roll_call_detail::plural(k) + QStringLiteral(" scanned");
}

namespace scan_roll_call_detail {
// A code of exactly kMaxCodeLength characters is shown whole; a longer one keeps that many and
// gains an ellipsis.
QString shownCode(const QString &code) {
    return code.size() > ScanRollCall::kMaxCodeLength ? code.left(ScanRollCall::kMaxCodeLength) + QStringLiteral("\u2026") : code;
}
} // namespace scan_roll_call_detail

QString ScanRollCall::notFoundText(const QString &code) {
    return QStringLiteral("Learner not found with code: ") + scan_roll_call_detail::shownCode(code);
}

QString ScanRollCall::noAnswerText(const QString &code) {
    return QStringLiteral("Could not look up code ") + scan_roll_call_detail::shownCode(code) +
           QStringLiteral(". Check your connection and scan it again.");
}

// The order of the tests decides the answer when several apply. Being signed out or on the bus
// wins over a repeated scan, and a repeated scan wins over Absent, so a learner already in the
// scanned list whose record still says absent is not reported as absent again.
ScanRollCall::Refusal ScanRollCall::checkLearner(const LearnersModal &l, const QList<LearnersModal> &scanned) {
    using scan_roll_call_detail::on;
    if (on(l.isSignedOutAtOffice))
        return Refusal::SignedOutAtOffice;
    if (on(l.isOnBus))
        return Refusal::OnBus;
    for (const LearnersModal &s : scanned)
        if (s.id == l.id)
            return Refusal::AlreadyScanned;
    if (on(l.isAbsent) || on(l.isAbsentWithoutReason))
        return Refusal::Absent;
    return Refusal::None;
}

QList<LearnersModal> ScanRollCall::unscanned(const QList<LearnersModal> &roster, const QList<LearnersModal> &scanned) {
    using scan_roll_call_detail::on;
    // The ids are gathered once so that each roster learner costs one look-up instead of a walk
    // through the scanned list.
    QSet<QString> done;
    for (const LearnersModal &s : scanned)
        done.insert(s.id);
    QList<LearnersModal> out;
    for (const LearnersModal &l : roster) {
        // A learner without an id cannot be matched against the scans, so is left out rather than
        // taken as missing.
        if (l.id.isEmpty() || done.contains(l.id))
            continue;
        // These are the flags checkLearner refuses on. With a roster of A, B, C and D, B scanned
        // and C on the bus, the result is A and D, in roster order.
        if (on(l.isSignedOutAtOffice) || on(l.isOnBus) || on(l.isAbsent) || on(l.isAbsentWithoutReason))
            continue;
        out << l;
    }
    return out;
}
