/*
 * Checks whether learners may get a permission slip, builds its texts and its request, and settles
 * the learners' marks once the reply is in. markOnSlip changes the learners before anything is
 * sent, and the snapshots it returns must go to sendAndSettle, which needs them to undo the marks.
 * A slip that is not confirmed goes into a single in-memory slot, from which takeUnsent hands it
 * back to the same sender for the same learners. Learners without an id are left out of marking,
 * sending and keeping alike.
 */
#include "controllers/classroom/permission_slip.h"

#include <QHash>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/roll_call.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "services/learners/school_directory.h"
#include "utils/gateway/sent_for.h"

namespace permission_slip_detail {
// A flag that was never set counts as false, so a learner with no roll call value is refused just
// like one marked as not having it.
bool on(const std::optional<bool> &flag) { return flag.value_or(false); }

// Keeps the order of the selection. takeUnsent compares these lists directly, so "4","9" and
// "9","4" do not match.
QStringList idsWithIds(const QList<LearnersModal> &learners) {
    QStringList ids;
    for (const LearnersModal &l : PermissionSlip::withIds(learners))
        ids << l.id;
    return ids;
}

struct KeptSlip {
    PermissionSlip::Sender sender;
    QStringList learnerIds;
    PermissionSlip::Unsent slip;
};
// The one slot, created on first use and living as long as the program. It is returned by
// reference so that callers can fill and reset it in place.
std::optional<KeptSlip> &keptSlip() {
    static std::optional<KeptSlip> k;
    return k;
}

QString joinedNames(const QList<LearnersModal> &group) {
    QStringList names;
    for (const LearnersModal &l : group)
        names << l.fullName;
    return names.join(QStringLiteral(", "));
}

void bar(const QString &title, const QString &message, quint32 argb, bool atTop) {
    ToastRequest t;
    t.title = title;
    t.message = message;
    t.argb = argb;
    t.textArgb = 0xFFFFFFFF;
    if (atTop)
        t.position = ToastRequest::Position::Top;
    t.durationMs = 3000;
    Toaster::post(t);
}
} // namespace permission_slip_detail

QStringList PermissionSlip::pagePresets(const QString &schoolId) {
    QStringList out{QStringLiteral("Bathroom"), QStringLiteral("Office"), QStringLiteral("To Teacher")};
    if (schoolId == QLatin1String(kDisciplinePresetSchoolId))
        out << QString::fromUtf8(kDisciplinePreset);
    return out;
}

// Also empty when no channel controller is registered.
QString PermissionSlip::selectedSchoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().ChannelID : QString();
}

// An empty list gives "0 learners"; first() is reached only when there is exactly one learner.
QString PermissionSlip::groupName(const QList<LearnersModal> &learners) {
    if (learners.size() == 1)
        return learners.first().fullName;
    return QString::number(learners.size()) + QStringLiteral(" learners");
}

// Trimming is only for the test: an id made of spaces counts as none, but an id that passes is
// kept exactly as it is.
QList<LearnersModal> PermissionSlip::withIds(const QList<LearnersModal> &learners) {
    QList<LearnersModal> out;
    for (const LearnersModal &l : learners)
        if (!l.id.trimmed().isEmpty())
            out << l;
    return out;
}

// The result has the length and order of the input; only the records are swapped. Without a class
// controller the selection comes back unchanged.
QList<LearnersModal> PermissionSlip::asListedNow(const QList<LearnersModal> &learners) {
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        return learners;
    // Positions in the class list by id, so each selected learner is one lookup. When an id is
    // listed twice, the first record wins.
    QHash<QString, qsizetype> at;
    const QList<LearnersModal> &listed = classes->gLearnesList.get();
    for (qsizetype i = 0; i < listed.size(); ++i)
        if (!listed[i].id.trimmed().isEmpty() && !at.contains(listed[i].id))
            at.insert(listed[i].id, i);
    QList<LearnersModal> out;
    for (const LearnersModal &l : learners) {
        const auto it = l.id.trimmed().isEmpty() ? at.constEnd() : at.constFind(l.id);
        out << (it == at.constEnd() ? l : listed[*it]);
    }
    return out;
}

// The first failing check decides the text: nobody selected, then absent, then no roll call. With
// one learner absent and two others lacking roll call, only the absent one is named, and the other
// two come up on the next attempt. An absent learner without roll call lands in both groups but is
// reported as absent.
std::optional<QString> PermissionSlip::refusal(const QList<LearnersModal> &learners, bool page) {
    using permission_slip_detail::on;
    if (withIds(learners).isEmpty())
        return kNobodySelected;
    QList<LearnersModal> absent, noRollCall;
    for (const LearnersModal &l : learners) {
        if (on(l.isAbsent) || on(l.isAbsentWithoutReason))
            absent << l;
        if (!on(l.isHasRollCall))
            noRollCall << l;
    }
    auto names = [page](const QList<LearnersModal> &group) {
        return page ? groupName(group) : permission_slip_detail::joinedNames(group);
    };
    // The page leaves the word out because groupName already supplies it: "The following are
    // absent ...: 3 learners." The form lists names, so it needs the word here.
    const QString learnersWord = page ? QStringLiteral("") : QStringLiteral(" learners");
    if (!absent.isEmpty())
        return QStringLiteral("The following") + learnersWord + QStringLiteral(" are absent and cannot be given permission slips: ") +
               names(absent) + QStringLiteral(". Please mark them as present first.");
    if (!noRollCall.isEmpty())
        return QStringLiteral("The following") + learnersWord + QStringLiteral(" have not been marked present at school today: ") +
               names(noRollCall) + QStringLiteral(". Please complete roll call first.");
    return std::nullopt;
}

void PermissionSlip::showRefusal(const QString &text) {
    ToastRequest t;
    t.title = kRefusalTitle;
    t.message = text;
    t.position = ToastRequest::Position::Top;
    t.argb = 0xFFB45309; // a dark orange: the white names read at 5:1 (at 2.2:1 on the light one)
    t.textArgb = 0xFFFFFFFF;
    t.durationMs = 5000;
    Toaster::post(t);
}

// Seconds are cut off, not rounded: 10:45:59 becomes "T10:45:00.000".
QString PermissionSlip::slipTime(const QDate &date, const QTime &time) {
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm")) +
           QStringLiteral(":00.000");
}

// The last id has its comma too: ids 12 and 15 give "12,15,", and no usable id gives an empty
// text.
QString PermissionSlip::learnerIds(const QList<LearnersModal> &learners) {
    QString out;
    for (const LearnersModal &l : withIds(learners))
        out += l.id + QLatin1Char(',');
    return out;
}

QString PermissionSlip::alertText(const QString &who, const QString &where, const QString &reason, const QString &time,
                                  const QString &teacherFullName) {
    const QString teacher = teacherFullName.isEmpty() ? QStringLiteral("Teacher") : teacherFullName;
    return QStringLiteral("Permission Slip Alert: ") + who + QStringLiteral(" has been granted permission to go to ") + where +
           QStringLiteral(" for the following reason: ") + reason + QStringLiteral(". Time: ") + time +
           QStringLiteral(". Granted by: ") + teacher + QStringLiteral(". Please contact the school if you have any concerns.");
}

// Covers the same learners as send does, so no learner is marked without being in the request, and
// each one marked has a snapshot to go back to.
QMap<QString, StatusSnapshot> PermissionSlip::markOnSlip(const Slip &slip) {
    QMap<QString, StatusSnapshot> snapshots;
    for (const LearnersModal &l : withIds(slip.learners))
        snapshots.insert(l.id, LearnerStatusOps::optimisticallyUpdateLearnerStatus(l.id, StatusChange::permissionSlip(slip.reason)));
    return snapshots;
}

void PermissionSlip::rollback(const QMap<QString, StatusSnapshot> &snapshots) {
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it)
        LearnerStatusOps::rollbackLearnerStatus(it.key(), it.value());
}

// The slip is taken by value because the coroutine may be suspended after the caller's own copy is
// gone.
QCoro::Task<ClassService::Sent> PermissionSlip::send(Slip slip) {
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        co_return ClassService::Sent{};
    const QList<LearnersModal> learners = withIds(slip.learners);
    ClassController::DailyActivity a;
    a.learnerIds = learnerIds(learners);
    a.teacherId = LearnerActions::teacherId();
    a.reason = slip.reason;
    // The parents' alert travels in absentReason, while the teacher's bare reason goes in the
    // reason field. A single learner is named in full, a group only by its count.
    a.absentReason = alertText(groupName(learners), slip.where, slip.reason, slip.alertTime, LearnerActions::teacherFullName());
    a.where = slip.where;
    a.startTime = slip.startTime;
    // A slip has a start but no end or period, so both are sent as empty texts.
    a.endTime = QStringLiteral("");
    a.periode = QStringLiteral("");
    a.notifyParents = true;
    co_return co_await classes->sendDailyActivity(std::move(a));
}

QCoro::Task<bool> PermissionSlip::sendAndSettle(Slip slip, QMap<QString, StatusSnapshot> snapshots, SettleTexts texts) {
    // Sender and session are captured before the first co_await. Read after the reply, they could
    // describe another user, class page or school than the one the slip was made for.
    const Sender sender = currentSender();
    const SentFor sentFor = SentFor::now();
    const auto say = [&sentFor, &texts](const QString &title, const QString &message, quint32 argb) {
        if (sentFor.stillHere())
            permission_slip_detail::bar(title, message, argb, texts.atTop);
    };
    // After a change of session or school the snapshots no longer belong to the learners on
    // screen, so nothing is put back.
    const auto putBack = [&sentFor, &snapshots] {
        if (sentFor.stillHere())
            rollback(snapshots);
    };
    ClassService::Sent sent;
    try {
        // A copy is sent, since the slip is needed again below to keep its reason and place.
        sent = co_await send(slip);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error in permission slip: ") + QString::fromUtf8(e.what()));
        putBack();
        // Kept even when the user has moved on: the captured sender decides later who may take it
        // back.
        keepUnsent(slip, sender);
        say(QStringLiteral("Error"), texts.error, texts.errorArgb);
        co_return false;
    }
    // Has to come before the plain failure test below, which would also match and would put the
    // learners back although the slip may exist.
    if (!sent.ok && sent.outcomeUnknown) {
        // The school may hold the slip: the class is read again instead of putting the learners back.
        keepUnsent(slip, sender);
        if (sentFor.stillHere()) // elsewhere the class listed is another user's or school's
            RollCallReporting::requestClassReload();
        say(QStringLiteral("Error"), kNoReply, texts.errorArgb);
        co_return false;
    }
    if (!sent.ok) {
        putBack();
        keepUnsent(slip, sender);
        say(QStringLiteral("Error"), texts.failed, texts.errorArgb);
        co_return false;
    }
    // Said once the school has it; kept offline, the parents have not been told yet.
    if (sent.queued)
        say(QStringLiteral("Saved offline"), kSavedOffline, 0xFF3279B6);
    else
        say(QStringLiteral("Success"), texts.processed, 0xFF3279B6);
    // The class page reloads once the backend holds the slip (a reload before would show the
    // learners without it), and only where the slip was made.
    if (auto *c = Di::tryFind<ClassController>(); c && sentFor.stillHere())
        c->refreshRequested.set(true);
    if (!texts.doneLine.isEmpty())
        Console::line(texts.doneLine);
    // A slip queued offline ends here as well: its learners stay marked and it is not put in the
    // kept slot, since it is sent later by itself.
    co_return true;
}

// The QPointer becomes null when the class controller is destroyed, which is how a kept slip
// notices that its page has gone.
PermissionSlip::Sender PermissionSlip::currentSender() {
    auto *users = Di::tryFind<UserController>();
    return Sender{QPointer<ClassController>(Di::tryFind<ClassController>()), users ? users->sessionUser.get().id : QString(),
                  SchoolDirectory::selectedSid()};
}

// Replaces whatever slip was kept before, whoever made it.
void PermissionSlip::keepUnsent(const Slip &slip, const Sender &sender) {
    permission_slip_detail::keptSlip() =
        permission_slip_detail::KeptSlip{sender, permission_slip_detail::idsWithIds(slip.learners), Unsent{slip.reason, slip.where}};
}

bool PermissionSlip::holdsUnsent() {
    const std::optional<permission_slip_detail::KeptSlip> &k = permission_slip_detail::keptSlip();
    return k && k->sender.classes; // one of a class page gone can never be taken again
}

// Only a full match empties the slot; after a mismatch the slip stays for a later opening that
// fits.
std::optional<PermissionSlip::Unsent> PermissionSlip::takeUnsent(const QList<LearnersModal> &learners) {
    std::optional<permission_slip_detail::KeptSlip> &k = permission_slip_detail::keptSlip();
    if (!k)
        return std::nullopt;
    const Sender now = currentSender();
    // The null and empty tests matter: two missing class pages, or two missing user ids, would
    // otherwise compare as equal and hand the slip over.
    if (!k->sender.classes || k->sender.classes != now.classes || k->sender.userId.isEmpty() || k->sender.userId != now.userId ||
        k->sender.schoolId != now.schoolId || k->learnerIds != permission_slip_detail::idsWithIds(learners))
        return std::nullopt;
    // Copied out first, because k refers to the slot itself and reset destroys its content.
    const Unsent kept = k->slip;
    k.reset();
    return kept;
}
