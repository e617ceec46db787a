/*
 * Carries out what a teacher does from the class screens: marking a learner present, back or
 * absent, removing one from the class, opening chats and renaming the class. A status change shows
 * at once and leaves a snapshot; the reply is then sorted in a fixed order: session changed, kept
 * offline, confirmed, no reply in time, refused. A refusal restores the snapshot, while a missing
 * reply rereads the class instead. Code that needs a controller after a wait looks it up again or
 * checks a guarded pointer, since it may have gone meanwhile.
 */
#include "controllers/classroom/learner_actions.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "services/chat/chat_service.h"
#include "services/learners/class_service.h"
#include "services/learners/learner_service.h"
#include "services/learners/school_directory.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"

namespace learner_actions_detail {
// The titled bar at the bottom of the chat road: white on dark red.
void chatError(const QString &text) {
    Toaster::post({.title = QStringLiteral("Error"), .message = text, .argb = 0xFFA51A10, .durationMs = 3000,
                   .textArgb = 0xFFFFFFFF});
}

// The titled bars of the back-to-school steps, at the top: dark text on light green or light red.
void backToSchoolBar(const QString &title, const QString &text, bool success) {
    Toaster::post({.title = title, .message = text, .argb = success ? 0xFFC8E6C9 : 0xFFFFCDD2,
                   .position = ToastRequest::Position::Top, .durationMs = success ? 2000 : 3000,
                   .textArgb = success ? 0xFF1B5E20 : 0xFFB71C1C});
}

// Null when no class controller is registered, so every use has to test the result, also after a
// wait that followed an earlier successful lookup.
ClassController *classes() { return Di::tryFind<ClassController>(); }

// The answer came after a sign-out or once another school was chosen: the class list and the
// screen are someone else's now (another school's learners may share the ids), so nothing is put
// back and nothing is said.
bool answeredElsewhere(const SentFor &sentFor, const QString &what) {
    // Ask this straight after the wait, before any message, reload or rollback: those act on
    // whatever class list is shown now.
    if (sentFor.stillHere())
        return false;
    Console::line(QStringLiteral("❌ ") + what + QStringLiteral(" answered after the school or user changed"));
    return true;
}

// No reply came in time: the school may hold the change, so the mark is not put back as if it had
// failed; the class is read again and the teacher is told to check before doing it again.
void settleNoReply(const QString &what, const QString &text) {
    Console::line(QStringLiteral("❌ ") + what + QStringLiteral(" got no reply in time"));
    LearnerStatusOps::reloadClassManagement();
    KToasties::error(text);
}
using LearnerActions::sayIfKeptOffline;
const QString kMarkedBackOffline = QStringLiteral("The learner will be marked back once you are back online.");

QString markedBackNoReply() {
    return QStringLiteral("No reply came in time: the learner may have been marked back. Please check the learner's status before "
                          "marking it again.");
}

// The mark made at once stays only when the backend confirms it; otherwise it is rolled back.
QCoro::Task<> sendRollCallAtSchool(QString learnerId, StatusSnapshot snapshot) {
    // The parameters are copies held in the coroutine's frame. atSchool() starts this task and
    // returns without waiting, so references to its arguments could dangle after the first
    // suspension.
    ClassService::Sent sent;
    // The ids go as a comma-ended list even for one learner: "42" is sent as "42,".
    const QString ids = learnerId + QLatin1Char(',');
    const QString atSchool = QStringLiteral("At School");
    // Taken before the request leaves. Taken after the wait it would describe the session in which
    // the answer arrived, and a sign-out in between would go unnoticed.
    const SentFor sentFor = SentFor::now();
    if (auto *c = classes())
        sent = co_await c->sendLearnersRollCall(ids, atSchool, atSchool);
    if (answeredElsewhere(sentFor, QStringLiteral("At School roll call")))
        co_return;
    sayIfKeptOffline(sent, QStringLiteral("The learner will be marked present once you are back online."));
    // A change that was queued offline also counts as ok, so its mark stays on the screen like a
    // confirmed one.
    if (sent.ok)
        co_return;
    // This test must come before the rollback: without it a request that merely timed out would be
    // undone on the screen although the school may have recorded it.
    if (sent.outcomeUnknown) {
        settleNoReply(QStringLiteral("At School roll call"), QStringLiteral("No reply came in time: the learner may have been marked "
                                                                           "present. Please check the learner's status before marking "
                                                                           "it again."));
        co_return;
    }
    Console::line(QStringLiteral("❌ At School roll call was not confirmed for learner ") + learnerId);
    LearnerStatusOps::rollbackLearnerStatus(learnerId, snapshot);
    KToasties::error(QStringLiteral("Failed to mark as present - status reverted"));
}

// Follows the same order of outcomes as the roll call above. The late flag picks only the failure
// text here; the school learns of the lateness through the description that the caller composed.
QCoro::Task<> sendBackInClass(QString learnerId, QString endTime, QString description, StatusSnapshot snapshot, bool late) {
    ClassService::Sent sent;
    const QString noReason = QStringLiteral("");
    const SentFor sentFor = SentFor::now();
    if (auto *c = classes())
        sent = co_await c->sendBackinClass(learnerId, endTime, description, noReason);
    if (answeredElsewhere(sentFor, QStringLiteral("backAtSchool")))
        co_return;
    sayIfKeptOffline(sent, kMarkedBackOffline);
    if (sent.ok)
        co_return;
    if (sent.outcomeUnknown) {
        settleNoReply(QStringLiteral("backAtSchool"), markedBackNoReply());
        co_return;
    }
    Console::line(QStringLiteral("❌ backAtSchool was not confirmed for learner ") + learnerId);
    LearnerStatusOps::rollbackLearnerStatus(learnerId, snapshot);
    KToasties::error(late ? QStringLiteral("Failed to mark late for class - status reverted")
                          : QStringLiteral("Failed to mark back in class - status reverted"));
}
} // namespace learner_actions_detail

// Speaks only for a request that is ok and still queued. Refused and unanswered requests pass
// silently, which lets callers run this before they branch on the outcome.
void LearnerActions::sayIfKeptOffline(const ClassService::Sent &sent, const QString &text) {
    if (sent.ok && sent.queued)
        TopSnackBar::success(QStringLiteral("Saved offline"), text);
}

// Nine entries: "Register" comes first, so the index of each later entry equals its number, with
// "Periode 1" at index 1 and "Periode 8" at index 8.
QStringList LearnerActions::periodes() {
    QStringList out{QStringLiteral("Register")};
    for (int i = 1; i <= 8; ++i)
        out << QStringLiteral("Periode ") + QString::number(i);
    return out;
}

// Ten entries counted from one, so "Day 1" is at index 0 and "Day 10" at index 9.
QStringList LearnerActions::days() {
    QStringList out;
    for (int i = 1; i <= 10; ++i)
        out << QStringLiteral("Day ") + QString::number(i);
    return out;
}

// The seconds are always written as zero: 14:07:42 becomes "14:07:00". The overload that takes the
// time lets a caller supply a fixed moment.
QString LearnerActions::getCurretnTimeDateString(const QDateTime &now) {
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(":00");
}
QString LearnerActions::getCurretnTimeDateString() { return getCurretnTimeDateString(Clock::now()); }

// Joins a chosen date to the present time of day, seconds included. The date text is copied as it
// stands and is not parsed here.
QString LearnerActions::getFormattedDateTime(const QString &date, const QDateTime &now) {
    return date + QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss"));
}

// Empty when no user controller is registered; the text is read afresh on each call, so it follows
// the teacher signed in at that moment.
QString LearnerActions::teacherFullName() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->teacherRecord.get().fullName : QString();
}

QString LearnerActions::teacherId() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->teacherRecord.get().id : QString();
}

void LearnerActions::atSchool(const QString &learnerId) {
    // This call both changes the shown status and returns the state to go back to. The snapshot
    // has to travel with the task, because nothing else here remembers the earlier status.
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(learnerId, StatusChange::atSchool());
    fireAndForget(learner_actions_detail::sendRollCallAtSchool(learnerId, snapshot), QStringLiteral("at school"));
}

void LearnerActions::backInClassFromSheet(const QString &learnerId, bool late) {
    // Late or not, the learner gets the same cleared status; the difference lies in the toast, the
    // description and the failure text.
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(learnerId, StatusChange::allCleared());
    // This toast appears before the school has answered. If the request is refused, the task later
    // shows the failure text and puts the status back.
    if (late)
        KToasties::successful(QStringLiteral("Marked late for class"));
    const QString description = teacherFullName() + (late ? QStringLiteral(" marked learner late for class")
                                                           : QStringLiteral(" assigned learner back in class"));
    // The time is fixed now, when the teacher acts, and not when the reply arrives or when a
    // queued request finally goes out.
    fireAndForget(learner_actions_detail::sendBackInClass(learnerId, getCurretnTimeDateString(), description, snapshot, late),
                  QStringLiteral("back in class"));
}

LearnerActions::BackToSchoolTexts LearnerActions::BackToSchoolTexts::backInClass() {
    BackToSchoolTexts t;
    t.success = QStringLiteral("Learner marked back in class");
    // The suffix starts with a blank because backToSchool() joins it directly to the teacher's
    // name.
    t.descriptionSuffix = QStringLiteral(" assigned learner back in class");
    t.failure = QStringLiteral("Failed to mark learner back in class - status reverted");
    return t;
}

LearnerActions::BackToSchoolTexts LearnerActions::BackToSchoolTexts::backAtSchool() {
    BackToSchoolTexts t;
    t.success = QStringLiteral("Learner marked back at school");
    t.descriptionSuffix = QStringLiteral(" assigned learner back at school");
    t.failure = QStringLiteral("Failed to mark learner back at school - status reverted");
    return t;
}

QCoro::Task<bool> LearnerActions::backToSchool(QString learnerId, BackToSchoolTexts texts) {
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(learnerId, StatusChange::backInClass());
    // The success bar is shown before anything is sent, so a refusal has to follow it with the red
    // bar as well as the rollback.
    learner_actions_detail::backToSchoolBar(texts.title, texts.success, true);
    ClassService::Sent sent;
    // The class read again afterwards is the one this learner was marked in: by then the page (and
    // its controller) may have closed, or another session's opened.
    const QPointer<ClassController> marked(learner_actions_detail::classes());
    // Captured before the wait so that the answer can be matched with the session and school that
    // asked.
    const SentFor sentFor = SentFor::now();
    if (auto *c = marked.data()) {
        const QString endTime = getCurretnTimeDateString();
        // The operation's own reason and description, or the teacher's words and no reason.
        const QString description = texts.defaults ? QStringLiteral("") : teacherFullName() + texts.descriptionSuffix;
        const QString reason = texts.defaults ? QStringLiteral("Was late for class") : QStringLiteral("");
        sent = co_await c->sendBackinClass(learnerId, endTime, description, reason);
    }
    // The caller still learns what became of the request, but the screen is left alone: no bar, no
    // reload and no rollback.
    if (learner_actions_detail::answeredElsewhere(sentFor, QStringLiteral("backAtSchool")))
        co_return sent.ok;
    learner_actions_detail::sayIfKeptOffline(sent, learner_actions_detail::kMarkedBackOffline);
    if (!sent.ok && sent.outcomeUnknown) {
        learner_actions_detail::settleNoReply(QStringLiteral("backAtSchool"), learner_actions_detail::markedBackNoReply());
        co_return false;
    }
    if (sent.ok) {
        // The reload waits a second and a half after the confirmation, and the caller's result is
        // held back by the same time.
        co_await Clock::delay(1500);
        // The guarded pointer turns null if the controller was destroyed, and the comparison
        // catches a new controller put in its place. In both cases the reload is skipped and the
        // result is still true.
        if (marked && learner_actions_detail::classes() == marked.data())
            LearnerStatusOps::reloadClassManagement();
        co_return true;
    }
    LearnerStatusOps::rollbackLearnerStatus(learnerId, snapshot);
    learner_actions_detail::backToSchoolBar(QStringLiteral("Error"), texts.failure, false);
    co_return false;
}

QCoro::Task<bool> LearnerActions::removeFromClass(LearnersModal learner) {
    auto *c = learner_actions_detail::classes();
    if (!c)
        co_return false;
    const QString number = learner.toelatingsnommer;
    // The backend removes by admission number: without one the request would name nobody.
    if (number.trimmed().isEmpty()) {
        KToasties::error(QStringLiteral("This learner has no admission number and cannot be removed from the class"));
        co_return false;
    }
    // Kept from before the wait, because the teacher may open another class meanwhile. The request
    // names this class, and the restore below compares against it.
    const QString classId = c->selectedClass.get().id;
    // Only this learner's entries leave the list (others may share an admission number or have none).
    const auto isThisLearner = [&learner](const LearnersModal &l) {
        // With an id, the id alone decides: removing id "7" with number "100" leaves id "8" with
        // number "100" in the list. Without an id, only entries that also lack one and have the
        // same number match.
        return learner.id.isEmpty() ? l.id.isEmpty() && l.toelatingsnommer == learner.toelatingsnommer : l.id == learner.id;
    };
    // Collects the list's own entries as they are taken out, so that a refusal can put back
    // exactly those and not the copy the caller passed in.
    QList<LearnersModal> removed;
    c->gLearnesList.mutate([&](QList<LearnersModal> &list) {
        list.removeIf([&](const LearnersModal &l) {
            if (!isThisLearner(l))
                return false;
            removed.append(l);
            return true;
        });
    });
    // Nor is the learner still picked: the class menu's actions would go to a learner out of the class.
    QList<LearnersModal> unpicked;
    // Tested first so that the selection is left untouched when this learner is not in it.
    if (std::any_of(c->selectedLearners.get().cbegin(), c->selectedLearners.get().cend(), isThisLearner))
        c->selectedLearners.mutate([&](QList<LearnersModal> &picked) {
            picked.removeIf([&](const LearnersModal &l) {
                if (!isThisLearner(l))
                    return false;
                unpicked.append(l);
                return true;
            });
        });
    c->update();
    // Said before the request goes out; a refusal is answered later by the restore and its own
    // toast.
    KToasties::successful(QStringLiteral("Learner removed from class"));
    const SentFor sentFor = SentFor::now();
    const ClassService::Sent sent = co_await c->sendDeleteLearnerFromClass(number, classId);
    const bool ok = sent.ok;
    // Answered after a sign-out or once another school was chosen: the list shown now is not the
    // one the learner left, and whoever is there now is told nothing of it.
    if (learner_actions_detail::answeredElsewhere(sentFor, QStringLiteral("deleteLearnerFromClass")))
        co_return ok;
    learner_actions_detail::sayIfKeptOffline(sent, QStringLiteral("The removal from the class will be sent once you are back online."));
    // The controller lives for the whole run; find it again after the wait.
    auto *again = learner_actions_detail::classes();
    // Without a controller there is no list to refresh or restore, so only the outcome is passed
    // back.
    if (!again)
        co_return ok;
    if (!ok && sent.outcomeUnknown) {
        // The learner may be out of the class already: the class is read again rather than the
        // learner put back.
        const QString name = learner.fullName.isEmpty() ? QStringLiteral("The learner") : learner.fullName;
        learner_actions_detail::settleNoReply(QStringLiteral("deleteLearnerFromClass"),
                                              QStringLiteral("No reply came in time: ") + name +
                                                  QStringLiteral(" may have been removed from the class. Please check the class "
                                                                 "before removing again."));
        co_return false;
    }
    if (ok) {
        // The refresh is asked for a tenth of a second after the confirmation. The controller is
        // looked up once more because this is a second wait, during which it may have gone.
        co_await Clock::delay(100);
        if (auto *later = learner_actions_detail::classes())
            later->refreshRequested.set(true);
        co_return true;
    }
    // Back into the list it left: not into another class's list opened meanwhile, and not a second
    // time when a reload meanwhile has brought the learner back already.
    if (again->selectedClass.get().id == classId) {
        // Entries are appended at the end, not at their former place. Each is checked against the
        // list as it grows, so two removed entries with the same id come back as one.
        again->gLearnesList.mutate([&](QList<LearnersModal> &list) {
            for (const LearnersModal &r : std::as_const(removed))
                if (std::none_of(list.cbegin(), list.cend(), [&](const LearnersModal &l) {
                        return r.id.isEmpty() ? l.id.isEmpty() && l.toelatingsnommer == r.toelatingsnommer : l.id == r.id;
                    }))
                    list.append(r);
        });
        // The selection is restored only within the same class check as the list, so a learner is
        // not picked again in a class opened meanwhile.
        if (!unpicked.isEmpty())
            again->selectedLearners.mutate([&](QList<LearnersModal> &picked) {
                for (const LearnersModal &r : std::as_const(unpicked))
                    if (std::none_of(picked.cbegin(), picked.cend(), [&](const LearnersModal &l) { return l.id == r.id; }))
                        picked.append(r);
            });
        again->update();
    }
    KToasties::error(QStringLiteral("Failed to remove learner - restored"));
    co_return false;
}

// A returned text is the message to show; no value means that the form is complete and may be
// sent.
std::optional<QString> LearnerActions::checkAbsentWithoutReason(const QString &period, const QString &day) {
    if (period.isEmpty() || day.isEmpty())
        return QStringLiteral("Please complete all fields before proceeding and select a valid reason.");
    return std::nullopt;
}

std::optional<QString> LearnerActions::checkAbsentWithReason(const QString &period, const QString &day, const QString &start,
                                                             const QString &end, const QString &reason) {
    if (start.isEmpty() || end.isEmpty() || reason.isEmpty() || period.isEmpty() || day.isEmpty())
        return QStringLiteral("Please complete all fields");
    const QDate s = QDate::fromString(start, Qt::ISODate), e = QDate::fromString(end, Qt::ISODate);
    // The order is judged only when both texts parse as ISO dates. The comparison is strict, so an
    // absence that starts and ends on the same day is accepted.
    if (s.isValid() && e.isValid() && e < s)
        return QStringLiteral("End date cannot be before start date");
    return std::nullopt;
}

namespace learner_actions_detail {
// The common end of both absence roads. The caller has already changed the status and passes in
// the snapshot; true means that the absence was confirmed or is queued for sending.
QCoro::Task<bool> sendAbsence(QString learnerId, ClassController::DailyActivity activity, StatusSnapshot snapshot) {
    ClassService::Sent sent;
    const SentFor sentFor = SentFor::now();
    if (auto *c = classes())
        sent = co_await c->sendDailyActivity(std::move(activity));
    if (answeredElsewhere(sentFor, QStringLiteral("addDailyActivity")))
        co_return sent.ok;
    sayIfKeptOffline(sent, QStringLiteral("The absence will be sent once you are back online."));
    if (sent.ok)
        co_return true;
    if (sent.outcomeUnknown) {
        settleNoReply(QStringLiteral("addDailyActivity"), QStringLiteral("No reply came in time: the absence may have been recorded. "
                                                                         "Please check the learner's status before marking it again."));
        co_return false;
    }
    LearnerStatusOps::rollbackLearnerStatus(learnerId, snapshot);
    KToasties::error(QStringLiteral("Failed to mark learner absent - status reverted"));
    co_return false;
}

// A teacher without an id, or no user controller at all, is sent as "0", so the activity does not
// carry an empty teacher id.
QString teacherIdOrZero() {
    const QString id = LearnerActions::teacherId();
    return id.isEmpty() ? QStringLiteral("0") : id;
}
} // namespace learner_actions_detail

QCoro::Task<bool> LearnerActions::markAbsentWithoutReason(QString learnerId, QString period, QString day) {
    // Checked before the status changes, so this road has nothing to roll back.
    if (learnerId.isEmpty()) {
        KToasties::error(QStringLiteral("Learner ID is missing"));
        co_return false;
    }
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(learnerId, StatusChange::absentWithoutReason());
    // The clock is read once for both ends. Two readings around midnight could put the start and
    // the end on different days.
    const QDateTime now = Clock::now();
    ClassController::DailyActivity a;
    a.learnerIds = learnerId;
    a.teacherId = learner_actions_detail::teacherIdOrZero();
    a.reason = QStringLiteral("Not in class");
    a.absentReason = QStringLiteral("");
    a.where = QStringLiteral("Roll Call");
    a.startTime = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The absence runs from now to the end of the same day: marked at 14:07:42.250, it starts at
    // "14:07:42.250" and ends at "23:59:59.000".
    a.endTime = now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59.000");
    a.periode = period;
    a.day = day;
    a.absent = 1;
    co_return co_await learner_actions_detail::sendAbsence(learnerId, std::move(a), snapshot);
}

QCoro::Task<bool> LearnerActions::markAbsentWithReason(QString learnerId, QString period, QString day, QString startDate,
                                                       QString endDate, SasamsAbsentReasonsModel reason) {
    if (learnerId.isEmpty()) {
        KToasties::error(QStringLiteral("Learner ID is missing"));
        co_return false;
    }
    // The reason's own text goes into the shown status as well as into the request below.
    const StatusSnapshot snapshot =
        LearnerStatusOps::optimisticallyUpdateLearnerStatus(learnerId, StatusChange::absentWithReason(reason.reason));
    const QDateTime now = Clock::now();
    ClassController::DailyActivity a;
    a.learnerIds = learnerId;
    a.teacherId = learner_actions_detail::teacherIdOrZero();
    // Both fields carry the chosen text here, whereas an absence without a reason sends a fixed
    // reason and leaves absentReason empty.
    a.reason = reason.reason;
    a.absentReason = reason.reason;
    a.where = QStringLiteral("Roll Call");
    // The chosen dates have no time, so both ends get the present time of day from one reading: at
    // 14:07:42 each of them ends in "14:07:42".
    a.startTime = getFormattedDateTime(startDate, now);
    a.endTime = getFormattedDateTime(endDate, now);
    a.periode = period;
    a.day = day;
    a.absent = 1;
    // A reason id that is not a number is sent as 0; the reason's text still goes along in the
    // fields above.
    a.absentID = TypeUtil::intFromText(reason.reasonId).value_or(0);
    co_return co_await learner_actions_detail::sendAbsence(learnerId, std::move(a), snapshot);
}

QCoro::Task<std::optional<ChatRoomModel>> LearnerActions::chatWithLearner(LearnersModal learner) {
    using learner_actions_detail::chatError;
    // All the checks up to the request are local, so each of them ends with its own message and
    // nothing sent.
    if (learner.id.isEmpty()) {
        chatError(QStringLiteral("Invalid learner ID"));
        co_return std::nullopt;
    }
    auto *channels = Di::tryFind<ChannelController>();
    // Without a channel controller an empty model stands in, and the test below then reports
    // missing information rather than reading through a null pointer.
    const ChannelsModel school = channels ? channels->selectedChannel.get() : ChannelsModel{};
    if (school.linkToUser.isEmpty() || school.ChannelID.isEmpty()) {
        chatError(QStringLiteral("Missing teacher or school information"));
        co_return std::nullopt;
    }
    if (learner.uid.isEmpty()) {
        chatError(QStringLiteral("Missing learner user ID"));
        co_return std::nullopt;
    }
    const std::optional<int> schoolId = TypeUtil::intFromText(school.ChannelID);
    if (!schoolId) {
        chatError(QStringLiteral("Failed to open chat: the school id \"") + school.ChannelID + QStringLiteral("\" is not a number"));
        co_return std::nullopt;
    }
    const SentFor sentFor = SentFor::now();
    try {
        const std::optional<Json> reply = co_await ChatService::createDirectChat(
            TypeUtil::intFromText(learner.uid).value_or(0), TypeUtil::intFromText(school.linkToUser).value_or(0), *schoolId,
            TypeUtil::intFromText(learner.id).value_or(0));
        if (learner_actions_detail::answeredElsewhere(sentFor, QStringLiteral("Chat with learner")))
            co_return std::nullopt;
        // The order counts, since each test protects the next: the reply before it is
        // dereferenced, the object before its keys, the key before its value. Success must be the
        // boolean true; the text "true" is refused.
        if (!reply || !reply->is_object() || !reply->contains("success") || (*reply)["success"] != true ||
            !reply->contains("room") || !(*reply)["room"].is_object()) {
            chatError(QStringLiteral("Could not open chat room. Please try again."));
            co_return std::nullopt;
        }
        // Read inside the try block, so a room that makes fromJson throw ends in the general chat
        // error instead of leaving the coroutine.
        co_return ChatRoomModel::fromJson((*reply)["room"]);
    } catch (const std::exception &e) {
        // The error's own text is for the console; the user reads what failed.
        Console::line(QStringLiteral("Error opening learner chat: ") + QString::fromUtf8(e.what()));
        // An exception jumps over the session check above, so it is repeated here before anything
        // is said to the user.
        if (!learner_actions_detail::answeredElsewhere(sentFor, QStringLiteral("Chat with learner")))
            chatError(QStringLiteral("Failed to open chat. Please try again."));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ChatRoomModel>> LearnerActions::openClassChat() {
    auto *c = learner_actions_detail::classes();
    const QString classId = c ? c->selectedClass.get().id : QString();
    if (classId.isEmpty()) {
        learner_actions_detail::chatError(QStringLiteral("No class selected"));
        co_return std::nullopt;
    }
    // Stays without a value when there is no user controller or the session user's id is not a
    // number, and is passed on like that rather than as 0.
    std::optional<int> teacherUid;
    if (auto *users = Di::tryFind<UserController>())
        teacherUid = TypeUtil::intFromText(users->sessionUser.get().id);
    Console::line(QStringLiteral("Opening chat for class: ") + classId);
    auto *chat = Di::tryFind<ChatController>();
    if (!chat) {
        learner_actions_detail::chatError(QStringLiteral("Could not open chat room. Please try again."));
        co_return std::nullopt;
    }
    const SentFor sentFor = SentFor::now();
    try {
        const std::optional<ChatRoomModel> room = co_await chat->getOrCreateClassRoom(classId, teacherUid);
        if (learner_actions_detail::answeredElsewhere(sentFor, QStringLiteral("Class chat")))
            co_return std::nullopt;
        // A call that returns without a room is a failure too, although nothing was thrown, and it
        // gets its own message.
        if (!room) {
            learner_actions_detail::chatError(QStringLiteral("Could not open chat room. Please try again."));
            co_return std::nullopt;
        }
        Console::line(QStringLiteral("Chat room loaded: ") + room->roomName);
        co_return room;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error opening class chat: ") + QString::fromUtf8(e.what()));
        if (!learner_actions_detail::answeredElsewhere(sentFor, QStringLiteral("Class chat")))
            learner_actions_detail::chatError(QStringLiteral("Failed to open chat. Please try again."));
    }
    co_return std::nullopt;
}

std::optional<QString> LearnerActions::admissionNumbersToAdd(const QList<LearnersModal> &chosen) {
    // A learner chosen twice (the sheet lets the same suggestion be picked again) goes once: sent
    // twice, the school could hold the learner in the class twice.
    QString out;
    QSet<QString> seen;
    for (const LearnersModal &l : chosen) {
        // Trimmed before the duplicate test, so " 100" and "100" count as one. The numbers " 100",
        // "", "100" and "205" give "100,205,"; if all are blank there is no value and nothing to
        // send.
        const QString number = l.toelatingsnommer.trimmed();
        if (number.isEmpty() || seen.contains(number))
            continue;
        seen.insert(number);
        out += number + QLatin1Char(',');
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QCoro::Task<ClassService::Sent> LearnerActions::renameSelectedClass(QString newName) {
    auto *c = learner_actions_detail::classes();
    if (!c)
        co_return ClassService::Sent{};
    // A copy, not a reference: the selection may change during the wait, and the id is needed
    // afterwards to find the class that was renamed.
    const ClassesModel cls = c->selectedClass.get();
    const QString classId = cls.id.isNull() ? QStringLiteral("") : cls.id;
    const SentFor sentFor = SentFor::now();
    // Unlike the status changes, the new name is not shown ahead of the answer, so a refusal
    // leaves nothing to undo.
    const ClassService::Sent sent = co_await ClassService::sendRenameClass(classId, newName, cls.tid, cls.typeId);
    // Answered after a sign-out or once another school was chosen: the class of that id shown now
    // is another school's (or the next user's), and its page keeps its name and its selection.
    if (learner_actions_detail::answeredElsewhere(sentFor, QStringLiteral("updateClasses")))
        co_return sent;
    if (!sent.ok) {
        // The school may already hold the new name, so the class is read again. No message is
        // shown here; the caller gets the outcome.
        if (sent.outcomeUnknown)
            LearnerStatusOps::reloadClassManagement();
        co_return sent;
    }
    auto *again = learner_actions_detail::classes();
    if (!again)
        co_return sent;
    // Another class opened meanwhile (or none after a school switch) keeps its own name.
    ClassesModel renamed = again->selectedClass.get();
    // The selected class is read afresh and compared by id, so the new name goes only to the class
    // it was sent for.
    if (renamed.id == cls.id) {
        renamed.vakPrefix = newName;
        again->selectedClass.set(renamed);
    }
    // The list entry is renamed even when another class is open by now, since the list still shows
    // the renamed one.
    again->classesList.mutate([&](QList<ClassesModel> &list) {
        for (ClassesModel &entry : list)
            if (entry.id == cls.id) {
                entry.vakPrefix = newName;
                break;
            }
    });
    auto *channels = Di::tryFind<ChannelController>();
    const QString linked = channels ? channels->selectedChannel.get().linkToUser : QString();
    // The teacher's class list is fetched again only when the channel names a linked user; the
    // class itself is reloaded either way, after that fetch has finished.
    if (!linked.isEmpty()) {
        if (auto *later = learner_actions_detail::classes())
            co_await later->getClassPerTeacherList(linked);
    }
    LearnerStatusOps::reloadClassManagement();
    co_return sent;
}

QCoro::Task<LearnerNoteUpdate> LearnerActions::saveAdmissionNumber(QString learnerId, QString admissionNumber) {
    // The school id is read from the current selection when the request is built. Nothing is
    // changed on the screen or announced here: the service's result goes back to the caller as it
    // is.
    Json params{{"ID", learnerId}, {"Toelatingsnommer", admissionNumber}, {"SID", SchoolDirectory::selectedSid()}};
    co_return co_await LearnerService::sendUpdateLearner(std::move(params));
}
