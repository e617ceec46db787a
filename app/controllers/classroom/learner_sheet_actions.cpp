/*
 * Carries out what a teacher does to one learner from the sheet: attendance, return to class,
 * office sign-out, permission slips, class removal and face enrollment. The status actions change
 * the shown state first, keep a StatusSnapshot, tell the teacher, take a SentFor and then await
 * the backend. The answer is sorted in a fixed order: school or user changed (nothing is touched),
 * no reply in time (the class is read again), confirmed or queued (the new state stays), failed
 * (the snapshot is put back). Removal follows the same order with the class list in place of a
 * snapshot. Form checks are separate methods that the caller runs beforehand.
 */
#include "controllers/classroom/learner_sheet_actions.h"

#include <QPointer>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/classroom/permission_slip.h"
#include "controllers/classroom/roll_call.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_photo.h"
#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "l10n/app_localizations.h"
#include "services/learners/learner_service.h"
#include "services/media/face_enrollment_service.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"

namespace learner_sheet_actions_detail {
const QString kStart = QStringLiteral("🎯 LEARNER MANAGEMENT: ");
const QString kDone = QStringLiteral("✅ LEARNER MANAGEMENT: ");
const QString kFailed = QStringLiteral("❌ LEARNER MANAGEMENT: ");

// These are 0xAARRGGBB values with a full alpha byte of FF; a colour written without that byte
// would have alpha 00 and be fully transparent.
constexpr quint32 kRed = 0xFFDC2626;
// Dark shades, on which the bars' white text reads at 4.5:1 or better.
constexpr quint32 kGreen = 0xFF047857;
constexpr quint32 kOrange = 0xFFB45309;
constexpr quint32 kPrimary = 0xFF1E40AF;
constexpr quint32 kWhite = 0xFFFFFFFF;

// Null when no class controller is registered, so callers test the pointer. Coroutines call this
// again after a co_await instead of keeping a pointer across it, because the controller may have
// gone in the meantime.
ClassController *classes() { return Di::tryFind<ClassController>(); }

void bar(const QString &title, const QString &message, quint32 argb, quint32 textArgb, int ms = 3000,
         ToastRequest::Position at = ToastRequest::Position::Top) {
    Toaster::post({.title = title, .message = message, .argb = argb, .position = at, .durationMs = ms,
                   .textArgb = textArgb});
}

// One set of wording for markBack: started is the label in console lines, success is the toast
// shown before the request is sent, and failure is the toast shown after a rollback.
struct BackTexts {
    QString started, success, failure;
};
// WithDiscipline leaves the switch and takes the final return, which also gives the function a
// value for a kind outside the enum. With no default label, a compiler can still warn when a new
// BackKind is left out.
BackTexts backTexts(LearnerSheetActions::BackKind kind) {
    using K = LearnerSheetActions::BackKind;
    switch (kind) {
    case K::BackInClass:
        return {QStringLiteral("back in class"), QStringLiteral("Marked back in class"),
                QStringLiteral("Failed to mark back in class - status reverted")};
    case K::LateForClass:
        return {QStringLiteral("late for class"), QStringLiteral("Marked late for class"),
                QStringLiteral("Failed to mark late for class - status reverted")};
    case K::AfterPermissionSlip:
        return {QStringLiteral("back at school after permission slip"), QStringLiteral("Learner is back at school"),
                QStringLiteral("Failed to mark back at school - status reverted")};
    case K::NoDiscipline:
        return {QStringLiteral("back at school"), QStringLiteral("Learner is back at school"),
                QStringLiteral("Failed to mark back at school - status reverted")};
    case K::WithDiscipline:
        break;
    }
    return {QStringLiteral("back at school with discipline"), QStringLiteral("Learner is back at school"),
            QStringLiteral("Failed to mark back at school - status reverted")};
}

// A request's outcome: a console line when confirmed; otherwise the rollback and the toast.
void settle(bool ok, const QString &learnerId, const StatusSnapshot &snapshot, const QString &what, const QString &failure) {
    // A request queued offline also arrives here with ok true, so its optimistic status stays on
    // screen and the confirmation line is written for it as well.
    if (ok) {
        Console::line(kDone + QStringLiteral("API completed successfully (") + what + QLatin1Char(')'));
        return;
    }
    Console::line(kFailed + QStringLiteral("API failed (") + what + QStringLiteral("): not confirmed"));
    // The snapshot must be the one returned by the optimistic update of this same request; it
    // holds what the learner's status is put back to.
    LearnerStatusOps::rollbackLearnerStatus(learnerId, snapshot);
    KToasties::error(failure);
}

// Answered after a sign-out or once another school was chosen: the learner with this id there is
// not the one it was sent for, so nothing is put back, read again or said.
bool answeredElsewhere(const SentFor &sentFor, const QString &what) {
    // Works only when the SentFor was taken before the co_await. Taken afterwards, it would
    // describe the new school or user and the answer would be applied to the wrong learner.
    if (sentFor.stillHere())
        return false;
    Console::line(kFailed + QStringLiteral("API answered after the school or user changed (") + what + QLatin1Char(')'));
    return true;
}

// An absence of one learner from the sheet's forms: the fields every form fills alike (teacher
// "0" when none is held); the caller adds the reason, place and times.
ClassController::DailyActivity absence(const QString &learnerId, const QString &period, const QString &day, int absent) {
    // The caller passes absent as the kind of activity: the two absence actions send 1 and the
    // office sign-out sends 3. The permission slip sends 0 and builds its activity itself.
    ClassController::DailyActivity a;
    a.learnerIds = learnerId;
    // teacherId() gives an empty string when no teacher is held; the replacement by "0" happens
    // here and not there, so other users of teacherId() still see the empty string.
    a.teacherId = LearnerSheetActions::teacherId().isEmpty() ? QStringLiteral("0") : LearnerSheetActions::teacherId();
    a.periode = period;
    a.selectedPeriode = period;
    a.day = day;
    a.absent = absent;
    return a;
}

// Sends the activity; not ok without a class controller or when the backend did not confirm.
QCoro::Task<ClassService::Sent> sendActivity(ClassController::DailyActivity a) {
    ClassService::Sent sent;
    if (auto *c = classes())
        sent = co_await c->sendDailyActivity(std::move(a));
    co_return sent;
}

// No reply came in time: the school may hold the change, so the status is not put back as if it
// had failed; the class is read again and the teacher is told to check before doing it again.
void settleNoReply(const QString &what, const QString &text, bool asBar = false) {
    // Takes no snapshot on purpose of the rule above: ok is false here too, so callers must test
    // outcomeUnknown and return before they reach settle, which would roll the status back.
    Console::line(kFailed + QStringLiteral("API got no reply in time (") + what + QLatin1Char(')'));
    RollCallReporting::requestClassReload();
    // The bar form is for the actions that report their other outcomes as bars, the permission
    // slip and the class removal. It stays for 6000 ms against the usual 3000 because the text
    // asks the teacher to go and check something.
    if (asBar)
        bar(QStringLiteral("Error"), text, kRed, kWhite, 6000);
    else
        KToasties::error(text);
}
using LearnerActions::sayIfKeptOffline;
const QString kAbsenceOffline = QStringLiteral("The absence will be sent once you are back online.");

const QString kAbsenceLost = QStringLiteral("No reply came in time: the absence may have been recorded. Please check the learner's "
                                            "status before marking it again.");

// Takes its arguments by value because markPresent starts it and returns at once; references to
// the caller's learner or snapshot would dangle when the coroutine resumes after the request.
QCoro::Task<> sendRollCall(QString learnerId, StatusSnapshot snapshot) {
    ClassService::Sent sent;
    // The roll call takes a list of ids in one string, and a single learner is sent with a
    // trailing comma: id 12 goes out as "12,".
    const QString ids = learnerId + QLatin1Char(',');
    const QString atSchool = QStringLiteral("At School");
    const SentFor sentFor = SentFor::now();
    // Without a class controller nothing is sent and sent keeps its default value, which then runs
    // through the same checks as a real answer.
    if (auto *c = classes())
        sent = co_await c->sendLearnersRollCall(ids, atSchool, atSchool);
    if (answeredElsewhere(sentFor, QStringLiteral("mark present")))
        co_return;
    if (!sent.ok && sent.outcomeUnknown)
        settleNoReply(QStringLiteral("mark present"), QStringLiteral("No reply came in time: the learner may have been marked present. "
                                                                     "Please check the learner's status before marking it again."));
    else
        settle(sent.ok, learnerId, snapshot, QStringLiteral("mark present"), QStringLiteral("Failed to mark as present - status reverted"));
    // Called whatever the outcome was, with the whole result, so the offline notice comes after
    // the toast or rollback above and not in place of it.
    sayIfKeptOffline(sent, QStringLiteral("The learner will be marked present once you are back online."));
}

// Adapts FaceEnrollmentService to the PhotoFaceEnroller interface by passing each call on.
// enrollFaceFromPhoto uses it when no factory has been set.
class ServiceEnroller : public LearnerSheetActions::PhotoFaceEnroller {
public:
    QCoro::Task<> init() override { co_await m_service.init(); }
    QCoro::Task<bool> enrollFromPhoto(qint64 learnerId, qint64 schoolId, QString photoUrl) override {
        const bool ok = co_await m_service.enrollFromPhoto(learnerId, schoolId, photoUrl);
        co_return ok;
    }
    QCoro::Task<> dispose() override { co_await m_service.dispose(); }

private:
    // Held by value, so each enroller has its own service, which lives until the enroller is
    // released after dispose().
    FaceEnrollmentService m_service;
};

// The one factory shared by the setter and enrollFaceFromPhoto. It is returned by reference so
// that the setter can assign to it, and as a function-local static it is built on first use, free
// of any start-up order. It starts empty, which means ServiceEnroller is used.
LearnerSheetActions::PhotoFaceEnrollerFactory &enrollerFactory() {
    static LearnerSheetActions::PhotoFaceEnrollerFactory factory;
    return factory;
}
} // namespace learner_sheet_actions_detail

QStringList LearnerSheetActions::periodes() { return LearnerActions::periodes(); }

// Gives "Day 1" to "Day 5", counting from 1.
QStringList LearnerSheetActions::days() {
    QStringList out;
    for (int i = 1; i <= 5; ++i)
        out << QStringLiteral("Day ") + QString::number(i);
    return out;
}

// Date and time are parted by a space and the milliseconds are padded to three digits: 8:05 and
// 9.007 seconds ends in "08:05:09.007". Permission slips use another layout with a T, see
// permissionSlipStartTime.
QString LearnerSheetActions::currentDateTimeText(const QDateTime &now) {
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString LearnerSheetActions::getFormattedDateTime(const QString &date, const QDateTime &now) {
    return LearnerActions::getFormattedDateTime(date, now);
}

// Reads the day from Clock and not from the system directly, like the other times in these
// actions, so that they all follow one source of time.
QString LearnerSheetActions::todayText() { return Clock::now().date().toString(QStringLiteral("yyyy-MM-dd")); }

// Never returns a null QString: a missing UserController or a null id both become an empty,
// non-null string. Code that tells null from empty can therefore rely on the result.
QString LearnerSheetActions::teacherId() {
    auto *users = Di::tryFind<UserController>();
    const QString id = users ? users->teacherRecord.get().id : QString();
    return id.isNull() ? QStringLiteral("") : id;
}

// Has the same null-to-empty rule as teacherId(). A fallback word for a missing name is left to
// the user of the name, as permissionSlipAlert does with "Teacher".
QString LearnerSheetActions::teacherFullName() {
    auto *users = Di::tryFind<UserController>();
    const QString name = users ? users->teacherRecord.get().fullName : QString();
    return name.isNull() ? QStringLiteral("") : name;
}

// The common opening of an action: logs the start line, then checks the id. True means the caller
// may go on; false means the teacher has been told already and the caller should just stop.
// asToast picks a toast over the top snack bar for that message.
bool LearnerSheetActions::prologue(const LearnersModal &l, const QString &startLine, bool asToast) {
    using namespace learner_sheet_actions_detail;
    Console::line(kStart + startLine);
    // Trimmed first, so an id made up of spaces is refused like an empty one.
    if (!l.id.trimmed().isEmpty())
        return true;
    Console::line(kFailed + QStringLiteral("Invalid learner ID"));
    if (asToast)
        KToasties::error(QStringLiteral("Invalid learner information"));
    else
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Invalid learner information"));
    return false;
}

// ---- attendance ---------------------------------------------------------------------------------

// The sheet's absence form asks what the dialog's asks.
std::optional<QString> LearnerSheetActions::checkAbsentWithoutReason(const QString &period, const QString &day) {
    return LearnerActions::checkAbsentWithoutReason(period, day);
}

// Returns the text to show when one of the five fields is empty, and nullopt when the form may be
// sent. The contents of the dates are not examined here.
std::optional<QString> LearnerSheetActions::checkDatedForm(const QString &period, const QString &day, const QString &startDate,
                                                           const QString &endDate, const QString &reason) {
    if (startDate.isEmpty() || endDate.isEmpty() || reason.isEmpty() || period.isEmpty() || day.isEmpty())
        return QStringLiteral("Please complete all fields before proceeding.");
    return std::nullopt;
}

// The status and the success toast come before the request, so the teacher does not wait for the
// network. The result is true when the backend confirmed or the request was queued, and false on
// failure or when no reply came in time.
QCoro::Task<bool> LearnerSheetActions::absentWithoutReason(LearnersModal l, QString period, QString day) {
    using namespace learner_sheet_actions_detail;
    StatusChange change = StatusChange::absentWithoutReason();
    // Marking the learner absent also ends a permission slip that is still running; otherwise the
    // learner would be shown as absent and out on a slip at once.
    change.isPermissionSlipOngoing = false;
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(l.id, change);
    KToasties::successful(QStringLiteral("Marked as absent without reason"));
    ClassController::DailyActivity a = absence(l.id, period, day, 1);
    // The fixed reason goes into reason while absentReason stays empty, which is how this activity
    // differs from an absence with a reason, where both hold the same text.
    a.reason = QStringLiteral("Not in class");
    a.absentReason = QStringLiteral("");
    a.where = QStringLiteral("Roll Call");
    a.startTime = currentDateTimeText(Clock::now());
    a.endTime = currentDateTimeText(Clock::now());
    // Taken right before the send and ahead of the co_await, so that it records the school and
    // user the request belongs to.
    const SentFor sentFor = SentFor::now();
    const ClassService::Sent sent = co_await sendActivity(std::move(a));
    // The caller still gets the true result, but the status, the toasts and the class list are
    // left alone, as they now belong to another school or user.
    if (answeredElsewhere(sentFor, QStringLiteral("absent without reason")))
        co_return sent.ok;
    // Must come before settle: an unknown outcome also has ok false, and settle would put the old
    // status back although the absence may have been recorded.
    if (!sent.ok && sent.outcomeUnknown) {
        settleNoReply(QStringLiteral("absent without reason"), kAbsenceLost);
        co_return false;
    }
    settle(sent.ok, l.id, snapshot, QStringLiteral("absent without reason"),
           QStringLiteral("Failed to mark as absent without reason - status reverted"));
    sayIfKeptOffline(sent, kAbsenceOffline);
    co_return sent.ok;
}

// Works as absentWithoutReason does, with the chosen reason and the form's dates in place of fixed
// text and the current time.
QCoro::Task<bool> LearnerSheetActions::absentWithReason(LearnersModal l, QString period, QString day, QString startDate,
                                                        QString endDate, SasamsAbsentReasonsModel reason) {
    using namespace learner_sheet_actions_detail;
    // A null reason becomes an empty string once, here, so the status, the toast and both reason
    // fields of the activity share the same non-null text.
    const QString text = reason.reason.isNull() ? QStringLiteral("") : reason.reason;
    StatusChange change = StatusChange::absentWithReason(text);
    change.isPermissionSlipOngoing = false;
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(l.id, change);
    KToasties::successful(QStringLiteral("Marked as absent with reason: ") + text);
    ClassController::DailyActivity a = absence(l.id, period, day, 1);
    a.reason = text;
    a.absentReason = text;
    a.where = QStringLiteral("Roll Call");
    a.startTime = getFormattedDateTime(startDate, Clock::now());
    a.endTime = getFormattedDateTime(endDate, Clock::now());
    // The reason's id is held as text. When no number can be read from it, 0 is sent and the
    // absence still goes out with its reason text.
    a.absentID = TypeUtil::intFromText(reason.reasonId).value_or(0);
    const SentFor sentFor = SentFor::now();
    const ClassService::Sent sent = co_await sendActivity(std::move(a));
    if (answeredElsewhere(sentFor, QStringLiteral("absent with reason")))
        co_return sent.ok;
    if (!sent.ok && sent.outcomeUnknown) {
        settleNoReply(QStringLiteral("absent with reason"), kAbsenceLost);
        co_return false;
    }
    settle(sent.ok, l.id, snapshot, QStringLiteral("absent with reason"), QStringLiteral("Failed to mark as absent - status reverted"));
    sayIfKeptOffline(sent, kAbsenceOffline);
    co_return sent.ok;
}

// Picks between markPresent and markBack for a tap on the roll call. A learner not signed in
// today, or plainly present, goes to MarkPresent. One who is present but out on a permission slip,
// or not in class, goes to BackInClass, as does a learner marked absent whose status text is
// another one.
LearnerSheetActions::RollCallRoad LearnerSheetActions::rollCallRoad(LearnersModal &l) {
    const QString status = LearnerManagementStatusOps::getLearnerManagementStatusText(l);
    // The status is compared by its text. Both sides come from LearnerManagementStatusOps, so a
    // change of wording there does not break the comparison.
    if (status == LearnerManagementStatusOps::text(LearnerManagementStatus::NotSignedInToday))
        return RollCallRoad::MarkPresent;
    // All three conditions are needed: with isPresent true and isPermissionSlipOngoing also true
    // the learner has to be marked back, not marked present again.
    if (l.isPresent == true && l.isPermissionSlipOngoing != true && l.isNotInClass != true)
        return RollCallRoad::MarkPresent;
    return RollCallRoad::BackInClass;
}

// True means only that the id was valid and the request was started. A later failure does not
// reach the caller; sendRollCall deals with it by rolling back and showing a toast.
bool LearnerSheetActions::markPresent(const LearnersModal &l) {
    if (!prologue(l, QStringLiteral("Marking learner present: learner ") + l.id, true))
        return false;
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(l.id, StatusChange::backInClass());
    KToasties::successful(QStringLiteral("Marked as present"));
    // The snapshot is handed over to the coroutine, which is the one that may have to restore it.
    // The label names the task for fireAndForget.
    fireAndForget(learner_sheet_actions_detail::sendRollCall(l.id, snapshot), QStringLiteral("mark present"));
    return true;
}

// The text sent to the backend with markBack. BackInClass is the one kind that does not name the
// teacher; the others begin with the name. WithDiscipline falls out of the switch to the last
// return, as in backTexts.
QString LearnerSheetActions::backDescription(BackKind kind, const QString &teacherFullName) {
    switch (kind) {
    case BackKind::BackInClass:
        return QStringLiteral("Marked back in class from learner management");
    case BackKind::LateForClass:
        return teacherFullName + QStringLiteral(" marked learner late for class");
    case BackKind::AfterPermissionSlip:
        return teacherFullName + QStringLiteral(" assigned learner back at school");
    case BackKind::NoDiscipline:
        return teacherFullName + QStringLiteral(" marked learner back at school");
    case BackKind::WithDiscipline:
        break;
    }
    return teacherFullName + QStringLiteral(" marked learner back at school with discipline");
}

// Every kind clears the status in the same way and calls the same backend method. The kind alters
// only the wording: the toasts, the console label and the description sent.
QCoro::Task<bool> LearnerSheetActions::markBack(LearnersModal l, BackKind kind) {
    using namespace learner_sheet_actions_detail;
    const BackTexts texts = backTexts(kind);
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(l.id, StatusChange::allCleared());
    KToasties::successful(texts.success);
    ClassService::Sent sent;
    const SentFor sentFor = SentFor::now();
    // The end time is read here, when the request is made, so a request kept offline carries the
    // moment the learner came back and not the moment it is finally sent.
    if (auto *c = classes()) {
        const QString endTime = currentDateTimeText(Clock::now());
        const QString description = backDescription(kind, teacherFullName());
        const QString noReason = QStringLiteral("");
        sent = co_await c->sendBackinClass(l.id, endTime, description, noReason);
    }
    if (answeredElsewhere(sentFor, texts.started))
        co_return sent.ok;
    // As with the absences, an unknown outcome is taken out before settle so that the cleared
    // status is not rolled back on a guess.
    if (!sent.ok && sent.outcomeUnknown) {
        settleNoReply(texts.started, QStringLiteral("No reply came in time: the learner may have been marked back. Please check the "
                                                    "learner's status before marking it again."));
        co_return false;
    }
    settle(sent.ok, l.id, snapshot, texts.started, texts.failure);
    sayIfKeptOffline(sent, QStringLiteral("The learner will be marked back once you are back online."));
    co_return sent.ok;
}

// ---- sign-out at the office -----------------------------------------------------------------------

LearnerSheetActions::SignOutTexts LearnerSheetActions::SignOutTexts::forLanguage(const std::optional<QString> &code) {
    // An empty optional compares unequal to every code, so "no language known" passes all three
    // tests and reaches the last return. The strings fill SignOutTexts by position, so each branch
    // must keep the same order.
    if (code == QLatin1String("en"))
        return {QStringLiteral("Sign out at office with a reason"), QStringLiteral("Please include the dates, explanation for signing out at office"),
                QStringLiteral("Sign out at Office"), QStringLiteral("Sign out at Office"), QStringLiteral("Signed out at office")};
    if (code == QLatin1String("af"))
        return {QStringLiteral("Teken uit by kantoor met rede"),
                QStringLiteral("Sluit asseblief die datums, verduideliking vir uitteken by kantoor in"), QStringLiteral("Teken uit by Kantoor"),
                QStringLiteral("Teken uit by Kantoor"), QStringLiteral("Uitgeteken by kantoor")};
    if (code == QLatin1String("zu"))
        return {QStringLiteral("Phuma ehhovisi ngesizathu"), QStringLiteral("Sicela ufake izinsuku, incazelo yokuphumela ehhovisi"),
                QStringLiteral("Phuma Ehhovisi"), QStringLiteral("Phuma Ehhovisi"), QStringLiteral("Kuphumile ehhovisi")};
    // Used for a missing code and for other languages. It is English too, but not word for word
    // the "en" set: the capitals and the closing full stop differ.
    return {QStringLiteral("Sign out at office with a reason"), QStringLiteral("Please include the dates, explanation for signing out at office."),
            QStringLiteral("Sign Out at Office"), QStringLiteral("Sign out at office"), QStringLiteral("Signed out at office")};
}

// The language is asked of AppLocalizations only when a LocalizationController is registered;
// without one the fallback texts are used.
LearnerSheetActions::SignOutTexts LearnerSheetActions::SignOutTexts::current() {
    if (!Di::tryFind<LocalizationController>())
        return forLanguage(std::nullopt);
    return forLanguage(AppLocalizations::of().languageCode());
}

// The texts are passed in by the caller, so the prefix and place that are stored match the
// language of the form the teacher filled in, even if the language changes while the request is
// under way.
QCoro::Task<bool> LearnerSheetActions::signOutAtOffice(LearnersModal l, QString period, QString day, QString startDate,
                                                       QString endDate, SasamsAbsentReasonsModel reason, SignOutTexts texts) {
    using namespace learner_sheet_actions_detail;
    const QString text = reason.reason.isNull() ? QStringLiteral("") : reason.reason;
    // Built field by field: the learner counts as neither present nor absent but as not in class,
    // and a running permission slip is ended.
    StatusChange change;
    change.isAbsent = false;
    change.isPresent = false;
    change.isAbsentWithoutReason = false;
    change.isNotInClass = true;
    change.isPermissionSlipOngoing = false;
    // Joins the translated prefix and the reason: with the prefix "Signed out at office" and the
    // reason "Ill" the status reads "Signed out at office: Ill".
    change.absentReason = texts.reasonPrefix + QStringLiteral(": ") + text;
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(l.id, change);
    // isSignedOutAtOffice is not among the fields set in the StatusChange above, so it is set
    // straight on the learner in the shown list. The loop stops at the first match, and update()
    // follows once the mutation is done.
    if (auto *c = classes()) {
        c->gLearnesList.mutate([&](QList<LearnersModal> &list) {
            for (LearnersModal &x : list)
                if (x.id == l.id) {
                    x.isSignedOutAtOffice = true;
                    break;
                }
        });
        c->update();
    }
    KToasties::successful(l.fullName + QStringLiteral(" signed out at office: ") + text);
    // Uses the same activity as an absence but with the value 3, which sets a sign-out apart from
    // the 1 of an absence.
    ClassController::DailyActivity a = absence(l.id, period, day, 3);
    a.reason = text;
    a.absentReason = text;
    a.where = texts.where;
    a.startTime = getFormattedDateTime(startDate, Clock::now());
    a.endTime = getFormattedDateTime(endDate, Clock::now());
    a.absentID = TypeUtil::intFromText(reason.reasonId).value_or(0);
    const SentFor sentFor = SentFor::now();
    const ClassService::Sent sent = co_await sendActivity(std::move(a));
    if (answeredElsewhere(sentFor, QStringLiteral("sign out at office")))
        co_return sent.ok;
    // Success is handled here for its own console line; settle is used for the failure alone,
    // hence the fixed false passed to it below.
    if (sent.ok) {
        Console::line(kDone + QStringLiteral("Sign out at office API completed successfully"));
        sayIfKeptOffline(sent, QStringLiteral("The sign-out at the office will be sent once you are back online."));
    }
    else if (sent.outcomeUnknown)
        settleNoReply(QStringLiteral("sign out at office"), QStringLiteral("No reply came in time: the sign-out at the office may have been "
                                                                           "recorded. Please check the learner's status before signing "
                                                                           "out again."));
    else
        settle(false, l.id, snapshot, QStringLiteral("sign out at office"), QStringLiteral("Failed to sign out at office - status reverted"));
    co_return sent.ok;
}

// ---- permission slip ------------------------------------------------------------------------------

std::optional<LearnerSheetActions::Refusal> LearnerSheetActions::permissionSlipRefusal(const LearnersModal &l) {
    // Checked first because the later messages are about a known learner. The true marks this as
    // an error, which showRefusal shows differently from the two refusals below, where the learner
    // is valid but the status forbids a slip.
    if (l.id.trimmed().isEmpty())
        return Refusal{QStringLiteral("Error"), QStringLiteral("Invalid learner information"), true};
    const QString title = QStringLiteral("Cannot Create Permission Slip");
    // Either absence flag is enough to refuse. This is tested before the roll call, so an absent
    // learner gets the advice about being marked absent and not the one about roll call.
    if (l.isAbsent == true || l.isAbsentWithoutReason == true)
        return Refusal{title, l.fullName + QStringLiteral(" is marked as absent and cannot be given a permission slip. "
                                                          "Please mark them as present first.")};
    if (l.isHasRollCall == false)
        return Refusal{title, l.fullName + QStringLiteral(" has not been marked present at school today. Please complete "
                                                          "roll call first.")};
    return std::nullopt;
}

// An error goes to the snack bar. A refusal that the teacher can act on goes to an orange bar for
// 5000 ms, longer than the default, as it explains what to do first.
void LearnerSheetActions::showRefusal(const Refusal &r) {
    using namespace learner_sheet_actions_detail;
    if (r.isError)
        TopSnackBar::error(r.title, r.message);
    else
        bar(r.title, r.message, kOrange, kWhite, 5000);
}

// Both texts are trimmed for the test, so spaces alone count as missing. The fields themselves are
// not changed.
std::optional<QString> LearnerSheetActions::checkPermissionSlip(const QString &reason, const QString &where) {
    if (reason.trimmed().isEmpty() || where.trimmed().isEmpty())
        return QStringLiteral("Please add a reason and where.");
    return std::nullopt;
}

// Builds the message that processPermissionSlip sends as the activity's absentReason along with
// notifyParents. An empty teacher name becomes "Teacher", so the sentence still says who granted
// the slip.
QString LearnerSheetActions::permissionSlipAlert(const QString &fullName, const QString &where, const QString &reason,
                                                 const QTime &start, const QString &teacherFullName) {
    return QStringLiteral("Permission Slip Alert: ") + fullName + QStringLiteral(" has been granted permission to go to ") + where +
           QStringLiteral(" for the following reason: ") + reason + QStringLiteral(". Time: ") + Formatters::formatTimeOfDay(start) +
           QStringLiteral(". Granted by: ") + (teacherFullName.isEmpty() ? QStringLiteral("Teacher") : teacherFullName) +
           QStringLiteral(". Please contact the school if you have any concerns.");
}

// The time is rebuilt from hours and minutes, which drops seconds and milliseconds: 09:05:42 ends
// up as "T09:05:00.000" after the date.
QString LearnerSheetActions::permissionSlipStartTime(const QDate &today, const QTime &start) {
    return QDateTime(today, QTime(start.hour(), start.minute())).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Checks nothing about the learner or the form itself, so permissionSlipRefusal and
// checkPermissionSlip belong before it. The result is true when the slip was confirmed or kept
// offline.
QCoro::Task<bool> LearnerSheetActions::processPermissionSlip(LearnersModal l, QString reason, QTime start, QString where) {
    using namespace learner_sheet_actions_detail;
    Console::line(kStart + QStringLiteral("Processing permission slip for: learner ") + l.id);
    StatusChange change;
    // The slip becomes the one active status: the present, absent and not-in-class flags are
    // cleared with it, so none of them contradicts it on screen.
    change.isPermissionSlipOngoing = true;
    change.isAbsent = false;
    change.isPresent = false;
    change.isNotInClass = false;
    change.isAbsentWithoutReason = false;
    const StatusSnapshot snapshot = LearnerStatusOps::optimisticallyUpdateLearnerStatus(l.id, change);
    if (auto *c = classes())
        c->update();
    // Not made with absence(): a slip has no period or day to fill in, and the teacher id goes out
    // as it is, without the "0" for an empty one.
    ClassController::DailyActivity a;
    a.learnerIds = l.id;
    a.teacherId = teacherId();
    a.reason = reason;
    a.absentReason = permissionSlipAlert(l.fullName, where, reason, start, teacherFullName());
    a.where = where;
    a.startTime = permissionSlipStartTime(Clock::now().date(), start);
    // The slip has a start but no end when it is granted, so the end time is sent empty.
    a.endTime = QStringLiteral("");
    a.periode = QStringLiteral("");
    // This is the one activity here that asks for the parents to be told; the text for them is the
    // alert in absentReason.
    a.notifyParents = true;
    a.absent = 0;
    a.absentID = 0;
    const SentFor sentFor = SentFor::now();
    const ClassService::Sent sent = co_await sendActivity(std::move(a));
    if (answeredElsewhere(sentFor, QStringLiteral("permission slip")))
        co_return sent.ok;
    // Tested before ok, so a slip that may exist keeps its status on screen. The last argument
    // asks for a bar, like this method's other results.
    if (!sent.ok && sent.outcomeUnknown) {
        settleNoReply(QStringLiteral("permission slip"), QStringLiteral("No reply came in time: the permission slip may have been created. "
                                                                        "Please check the learner's status before creating it again."),
                      true);
        co_return false;
    }
    if (sent.ok) {
        Console::line(kDone + QStringLiteral("Permission slip API completed successfully"));
        if (sent.queued) // kept offline: not processed yet
            bar(QStringLiteral("Saved offline"), PermissionSlip::kSavedOffline, kPrimary, kWhite);
        else
            bar(QStringLiteral("Success"), QStringLiteral("Permission slip processed for ") + l.fullName, kPrimary, kWhite);
        // Asks for a refresh for a confirmed and for a queued slip alike. The controller is looked
        // up again because the earlier pointer dates from before the co_await.
        if (auto *c = classes())
            c->refreshRequested.set(true);
        co_return true;
    }
    // The failure steps are those of settle, written out here because settle reports with a toast
    // and this action reports with bars.
    Console::line(kFailed + QStringLiteral("Permission slip was not confirmed"));
    LearnerStatusOps::rollbackLearnerStatus(l.id, snapshot);
    bar(QStringLiteral("Error"), QStringLiteral("Failed to create permission slip - status reverted"), kRed, kWhite);
    co_return false;
}

// ---- record actions -------------------------------------------------------------------------------

QCoro::Task<bool> LearnerSheetActions::loadDisciplineTypes(LearnersModal l, bool merit) {
    using namespace learner_sheet_actions_detail;
    // Used for the console line alone; the request itself is told merit or demerit by the flag.
    const QString kind = merit ? QStringLiteral("merits") : QStringLiteral("demerits");
    Console::line(QStringLiteral("🔄 LEARNER MANAGEMENT: Loading discipline list for ") + kind + QStringLiteral("..."));
    QList<DisciplineModel> types;
    const QString noSearch = QStringLiteral("");
    const SentFor sentFor = SentFor::now();
    if (auto *c = classes())
        types = co_await c->getDiscipline(merit, noSearch);
    // Answered once another school was chosen: its dialog would award the last school's learner
    // there, and "No merit options available" would be that school's word.
    if (answeredElsewhere(sentFor, QStringLiteral("discipline list")))
        co_return false;
    // An empty list stands for a missing controller as well as for no types returned. Either way
    // there is nothing to pick from, so false tells the caller not to go on.
    if (types.isEmpty()) {
        TopSnackBar::warning(QStringLiteral("Error"), merit ? QStringLiteral("No merit options available. Please try again.")
                                                            : QStringLiteral("No discipline options available. Please try again."));
        co_return false;
    }
    Console::line(kDone + QStringLiteral("Loaded ") + QString::number(types.size()) + QStringLiteral(" disciplines"));
    // Set only once there are types to show, so an attempt that came back empty or too late leaves
    // the earlier merit choice as it was.
    if (auto *c = classes())
        c->isMerit.set(merit);
    Q_UNUSED(l);
    co_return true;
}

// To be run before removeFromClass, which does not repeat these checks. False means the teacher
// has already been told why.
bool LearnerSheetActions::checkRemoval(const LearnersModal &l) {
    if (!prologue(l, QStringLiteral("Removing learner from class: learner ") + l.id))
        return false;
    // The admission number, not the id, is what removeFromClass sends and compares by. With an
    // empty number it would match every learner in the list who has none either.
    if (!l.toelatingsnommer.trimmed().isEmpty())
        return true;
    Console::line(learner_sheet_actions_detail::kFailed + QStringLiteral("No admission number"));
    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Learner has no admission number — cannot remove from class"));
    return false;
}

// The class now selected, as a ready choice for removal. An empty id or "0" counts as no class, so
// the result is nullopt, as it is without a class controller.
std::optional<LearnerSheetActions::ClassChoice> LearnerSheetActions::heldClass() {
    auto *c = learner_sheet_actions_detail::classes();
    if (!c)
        return std::nullopt;
    const ClassesModel &cls = c->selectedClass.get();
    if (cls.id.isEmpty() || cls.id == QLatin1String("0"))
        return std::nullopt;
    // The name is only for display: when the class has no prefix, the question reads "from this
    // class", while the id still says which class is meant.
    return ClassChoice{cls.id, cls.vakPrefix.isEmpty() ? QStringLiteral("this class") : cls.vakPrefix};
}

QString LearnerSheetActions::removalName(const LearnersModal &l) {
    return l.fullName.isEmpty() ? QStringLiteral("Learner") : l.fullName;
}

QString LearnerSheetActions::removalQuestion(const LearnersModal &l, const QString &className) {
    return QStringLiteral("Remove ") + removalName(l) + QStringLiteral(" from ") + className +
           QStringLiteral("?\n\nThe learner will be unenrolled from this class but will remain at the school.");
}

// An empty result has three causes: the school or user changed (silent), the load failed (error
// shown), or the learner is in no class (warning shown). The caller needs no message of its own
// for them.
QCoro::Task<QList<LearnerClassModel>> LearnerSheetActions::classesToRemoveFrom(LearnersModal l) {
    using namespace learner_sheet_actions_detail;
    TopSnackBar::info(QStringLiteral("Loading"), QStringLiteral("Fetching learner classes..."), 10000);
    // Stays "0" when there is no channel controller or no school is chosen.
    QString sid = QStringLiteral("0");
    if (auto *ch = Di::tryFind<ChannelController>())
        if (!ch->selectedChannel.get().ChannelID.isEmpty())
            sid = ch->selectedChannel.get().ChannelID;
    const SentFor sentFor = SentFor::now();
    const std::optional<QList<LearnerClassModel>> list = co_await LearnerService::loadLearnerClasses(l.id, sid);
    // Done before the outcome is looked at, so the loading bar, set for 10000 ms, goes away on
    // every path, the silent one included.
    Toaster::dismissAll();
    // Answered after a sign-out or a change of school: the last school's classes are neither
    // offered for removal nor told.
    if (!sentFor.stillHere())
        co_return QList<LearnerClassModel>();
    // A missing list means that the load failed, an empty list that there are no classes. Treating
    // them alike would tell the teacher the learner is not enrolled when that is not known.
    if (!list) {
        // Not known: the learner may well be in classes.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Could not load the learner's classes. Please try again."));
        co_return QList<LearnerClassModel>();
    }
    if (list->isEmpty())
        TopSnackBar::warning(QStringLiteral("No Classes"), removalName(l) + QStringLiteral(" is not enrolled in any classes."));
    co_return *list;
}

// Takes the learner out of the shown list first, then asks the backend, and puts the learner back
// only after a definite failure. Expects a learner who passed checkRemoval. True means removed or
// queued for removal.
QCoro::Task<bool> LearnerSheetActions::removeFromClass(LearnersModal l, QString classId, QString className) {
    using namespace learner_sheet_actions_detail;
    const QString number = l.toelatingsnommer;
    // The learner leaves the list shown only when it is the list of the class left: another
    // class's list (or the school's) still has the learner.
    QString listClass; // the class whose list the learner leaves
    // listClass is filled only when the list was really changed. If it stays empty, the failure
    // path below has nothing to restore.
    if (auto *c = classes(); c && !classId.isEmpty() && c->selectedClass.get().id == classId) {
        listClass = classId;
        c->gLearnesList.mutate([&](QList<LearnersModal> &list) {
            list.removeIf([&](const LearnersModal &x) { return x.toelatingsnommer == number; });
        });
        // Nor is the learner still picked there: the class menu's actions would go to a learner
        // out of the class.
        const QList<LearnersModal> &picked = c->selectedLearners.get();
        // The picked learners are mutated only when this one is among them, so a selection that
        // does not hold the learner is left untouched. The reference picked is not used after the
        // mutation.
        if (std::any_of(picked.cbegin(), picked.cend(), [&](const LearnersModal &x) { return x.toelatingsnommer == number; }))
            c->selectedLearners.mutate([&](QList<LearnersModal> &list) {
                list.removeIf([&](const LearnersModal &x) { return x.toelatingsnommer == number; });
            });
        c->update();
    }
    ClassService::Sent sent;
    // Taken after the list was changed but before the co_await, so it still describes the school
    // the request is sent to.
    const SentFor sentFor = SentFor::now();
    if (auto *c = classes())
        sent = co_await c->sendDeleteLearnerFromClass(number, classId);
    if (answeredElsewhere(sentFor, QStringLiteral("remove from class")))
        co_return sent.ok;
    const bool ok = sent.ok;
    // Looked up afresh after the wait and possibly null, so each use below tests it.
    auto *c = classes();
    if (!ok && sent.outcomeUnknown) {
        // The learner may be out of the class already: the class is read again rather than the
        // learner put back.
        settleNoReply(QStringLiteral("remove from class"),
                      QStringLiteral("No reply came in time: ") + removalName(l) + QStringLiteral(" may have been removed from ") + className +
                          QStringLiteral(". Please check the class before removing again."),
                      true);
        co_return false;
    }
    if (ok && sent.queued) {
        // Kept offline: the school still has the learner in the class.
        TopSnackBar::success(QStringLiteral("Saved offline"), removalName(l) + QStringLiteral("'s removal from ") + className +
                                                                  QStringLiteral(" will be sent once you are back online."));
        co_return true;
    }
    // Only a removal that is confirmed, not one that is queued, asks for a refresh: the school's
    // list no longer holds the learner, so a reload cannot bring the learner back.
    if (ok) {
        bar(QStringLiteral("Success"), removalName(l) + QStringLiteral(" removed from ") + className, kGreen, kWhite);
        if (c)
            c->refreshRequested.set(true);
        co_return true;
    }
    // Back into the list it left: not into another class's list opened meanwhile, and not a second
    // time when a reload meanwhile has brought the learner back already.
    if (c && !listClass.isEmpty() && c->selectedClass.get().id == listClass) {
        c->gLearnesList.mutate([&](QList<LearnersModal> &list) {
            // Compares by id, which singles out the learner; the admission number stands in when
            // the learner's id is empty, since empty ids would match each other.
            const bool back = std::any_of(list.cbegin(), list.cend(), [&](const LearnersModal &x) {
                return l.id.isEmpty() ? x.toelatingsnommer == number : x.id == l.id;
            });
            // The copy passed in is added at the end of the list, not at its former place, and the
            // learner is not picked again.
            if (!back)
                list.append(l);
        });
        c->update();
    }
    bar(QStringLiteral("Error"), QStringLiteral("Failed to remove learner — restored"), kRed, kWhite);
    co_return false;
}

// The enroller wants a number. "12" gives 12, while "" or "12a" makes toLongLong report failure
// and gives nullopt; without the ok flag both would pass as learner 0.
std::optional<qint64> LearnerSheetActions::faceLearnerId(const LearnersModal &l) {
    bool ok = false;
    const qint64 n = l.id.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Tries the full name, then the name, then a plain word, so the message after enrollment has
// something to call the learner.
QString LearnerSheetActions::faceDisplayName(const LearnersModal &l) {
    if (!l.fullName.isEmpty())
        return l.fullName;
    if (!l.name.isEmpty())
        return l.name;
    return QStringLiteral("Learner");
}

// Sets what the next enrollment will use; one already running keeps its own copy of the factory.
// Passing an empty factory brings back ServiceEnroller.
void LearnerSheetActions::setPhotoFaceEnrollerFactory(PhotoFaceEnrollerFactory factory) {
    learner_sheet_actions_detail::enrollerFactory() = std::move(factory);
}

// Checks the id and the photo address, then runs one enroller through its whole life and reports
// in a bar at the bottom. A learner whose id is not a number gets false with no message.
QCoro::Task<bool> LearnerSheetActions::enrollFaceFromPhoto(LearnersModal l) {
    using namespace learner_sheet_actions_detail;
    const std::optional<qint64> learnerId = faceLearnerId(l);
    if (!learnerId)
        co_return false;
    // Stays 0 when there is no channel controller or the school's id is not a number; enrollment
    // still goes on with that value.
    qint64 schoolId = 0;
    if (auto *ch = Di::tryFind<ChannelController>()) {
        bool ok = false;
        const qint64 n = ch->selectedChannel.get().ChannelID.toLongLong(&ok);
        schoolId = ok ? n : 0;
    }
    // The photo is looked up by admission number, and by id only when the number is null. An empty
    // number that is not null is used as it is.
    const QString key = l.toelatingsnommer.isNull() ? l.id : l.toelatingsnommer;
    const QString photoUrl = getLearnerImage(key);
    // Done before an enroller is made, so a refused address is not fetched. An empty address is
    // not refused here but passed on to the enroller.
    if (!photoUrl.isEmpty() && !FaceEnrollmentService::photoAddressAllowed(photoUrl)) {
        Console::line(QStringLiteral("FaceEnrollment: the photo address is not a secure web address; the photo was not fetched"));
        bar(QStringLiteral("Enrollment Failed"), FaceEnrollmentService::refusedAddressText(), 0xFFFFCDD2, 0xFFB71C1C, 3000,
            ToastRequest::Position::Bottom);
        co_return false;
    }
    // Copied out of the shared slot, so that replacing the factory during the waits below does not
    // affect this run.
    const PhotoFaceEnrollerFactory factory = enrollerFactory();
    // The shared pointer lives in the coroutine's frame and so keeps the enroller alive across the
    // three co_awaits.
    std::shared_ptr<PhotoFaceEnroller> enroller = factory ? factory() : std::make_shared<ServiceEnroller>();
    // The order is fixed: init before enrolling, and dispose after it whether the enrollment gave
    // true or false. The result is told only once the enroller has finished with its resources.
    co_await enroller->init();
    const qint64 personId = *learnerId;
    const bool ok = co_await enroller->enrollFromPhoto(personId, schoolId, photoUrl);
    co_await enroller->dispose();
    if (ok)
        bar(QStringLiteral("Face Enrolled"), faceDisplayName(l) + QStringLiteral(" enrolled from photo"), 0xFFC8E6C9, 0xFF1B5E20,
            3000, ToastRequest::Position::Bottom);
    else
        bar(QStringLiteral("Enrollment Failed"), QStringLiteral("Could not detect a face in the photo"), 0xFFFFCDD2, 0xFFB71C1C,
            3000, ToastRequest::Position::Bottom);
    co_return ok;
}
