#pragma once
// The actions of the learner sheet (the learner management page's view of one learner), without
// their widgets: the absences, roll call, back in class / back at school, sign-out at the office,
// the permission slip, removal from a class, the discipline types for merits and demerits, and
// face enrolment from the stored photo.
//
// Status changes follow one road: the learner's flags in the class list change at once (with a
// snapshot), the success message shows, then the request goes out; a request the backend does
// not confirm (refused or failed) puts the snapshot back and says so. A change (or a removal)
// that got no reply in time may be with the school: the class is read again instead and the
// teacher is told to check before doing it again. The permission slip says "Success" only once
// the backend has confirmed it.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/learner_class_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/sasams_absent_reasons_model.h"

namespace LearnerSheetActions {
// The period and day choices of the sheet's forms: "Register", "Periode 1" .. "Periode 8";
// "Day 1" .. "Day 5".
QStringList periodes();
QStringList days();

// The local date-time as "yyyy-MM-dd HH:mm:ss.zzz".
QString currentDateTimeText(const QDateTime &now);
// The date text, a blank and the time of `now` as "HH:mm:ss".
QString getFormattedDateTime(const QString &date, const QDateTime &now);
// Today on the engine's clock as "yyyy-MM-dd".
QString todayText();

// The signed-in teacher's record: id and full name ("" when none).
QString teacherId();
QString teacherFullName();

// The check every action but the face actions and view details starts with: writes `startLine`
// (after "🎯 LEARNER MANAGEMENT: ") and, when the learner has no id, the console line and the
// message "Invalid learner information" (a red snack bar, or an error toast with `asToast`).
bool prologue(const LearnersModal &l, const QString &startLine, bool asToast = false);

// ---- attendance ------------------------------------------------------------------------------

// The forms' checks: the message of the orange "Validation Error" bar, or none.
std::optional<QString> checkAbsentWithoutReason(const QString &period, const QString &day);
// Absent with a reason and sign-out at the office.
std::optional<QString> checkDatedForm(const QString &period, const QString &day, const QString &startDate,
                                      const QString &endDate, const QString &reason);

// Each marks the learner at once, says so and sends; false when the backend did not confirm
// (the learner is then rolled back and the failure toast shown).
QCoro::Task<bool> absentWithoutReason(LearnersModal l, QString period, QString day);
QCoro::Task<bool> absentWithReason(LearnersModal l, QString period, QString day, QString startDate, QString endDate,
                                   SasamsAbsentReasonsModel reason);

// The sheet's "Roll Call": mark present when the learner has no roll call today or is present
// and in class (and not on a permission slip); otherwise the back-in-class question. Fills the
// record's unset flags.
enum class RollCallRoad { MarkPresent, BackInClass };
RollCallRoad rollCallRoad(LearnersModal &l);
// Present at once and "Marked as present"; the roll call "At School" goes out without being
// waited for (a refusal rolls back). False only without a learner id.
bool markPresent(const LearnersModal &l);

enum class BackKind { BackInClass, LateForClass, AfterPermissionSlip, NoDiscipline, WithDiscipline };
// The closing description sent for each kind.
QString backDescription(BackKind kind, const QString &teacherFullName);
// "Learner is back at school" and its kin: back in class at once, then "backAtSchool".
QCoro::Task<bool> markBack(LearnersModal l, BackKind kind);

// ---- sign-out at the office -------------------------------------------------------------------

struct SignOutTexts {
    QString title;        // followed by " - " and the learner's full name
    QString hint;
    QString confirm;
    QString where;        // the "Where" sent
    QString reasonPrefix; // followed by ": " and the reason
    // "en", "af" or "zu"; none (or another code): the texts used without localisation.
    static SignOutTexts forLanguage(const std::optional<QString> &code);
    // The language in force; without a language controller, the texts without localisation.
    static SignOutTexts current();
};
QCoro::Task<bool> signOutAtOffice(LearnersModal l, QString period, QString day, QString startDate, QString endDate,
                                  SasamsAbsentReasonsModel reason, SignOutTexts texts);

// ---- permission slip ------------------------------------------------------------------------

struct Refusal {
    QString title;
    QString message;
    bool isError = false; // red "Error" bar; otherwise the orange refusal bar (5 s)
};
// Why the learner cannot get a slip (no id, absent, no roll call today); none when it can. A flag
// without a value does not refuse.
std::optional<Refusal> permissionSlipRefusal(const LearnersModal &l);
// Shows the refusal's bar.
void showRefusal(const Refusal &r);
// "Please add a reason and where." when either is empty after trimming.
std::optional<QString> checkPermissionSlip(const QString &reason, const QString &where);
QString permissionSlipAlert(const QString &fullName, const QString &where, const QString &reason, const QTime &start,
                            const QString &teacherFullName);
// Today at the start time, seconds zero: "yyyy-MM-ddTHH:mm:ss.zzz".
QString permissionSlipStartTime(const QDate &today, const QTime &start);
// On a slip and out of class at once; "addDailyActivity" with the parents notified; "Success"
// once confirmed, else the rollback and "Failed to create permission slip - status reverted".
QCoro::Task<bool> processPermissionSlip(LearnersModal l, QString reason, QTime start, QString where);

// ---- record actions -------------------------------------------------------------------------

// Loads the merit or demerit types (orange message when there are none) and sets the merit mode;
// true when the dialog may open.
QCoro::Task<bool> loadDisciplineTypes(LearnersModal l, bool merit);

// Removal: the learner check and the admission number check (messages shown); the selected
// class to remove from, when one is held (id neither empty nor "0"; "this class" without name).
bool checkRemoval(const LearnersModal &l);
struct ClassChoice {
    QString id;
    QString name;
};
std::optional<ClassChoice> heldClass();
// The learner's classes with the "Loading" bar while they load; "No Classes" when there are none,
// and an error (with no classes) when they could not be loaded.
QCoro::Task<QList<LearnerClassModel>> classesToRemoveFrom(LearnersModal l);
QString removalName(const LearnersModal &l); // full name, else "Learner"
QString removalQuestion(const LearnersModal &l, const QString &className);
// Out of the list at once (every learner with the admission number), then "deleteLearnerFromClass";
// confirmed: "Success"; otherwise the learner comes back at the end of the list it left (not when
// another class's list is held by then, nor when a reload has brought it back already). Without a
// reply in time the class is read again instead.
QCoro::Task<bool> removeFromClass(LearnersModal l, QString classId, QString className);

// Face enrolment: the learner id as a whole number (none: the face actions do nothing), the name
// shown, and enrolment from the stored photo with its message.
std::optional<qint64> faceLearnerId(const LearnersModal &l);
QString faceDisplayName(const LearnersModal &l);

// What enrols a face from a photo address; a fresh one per enrolment (model loaded, used, released).
class PhotoFaceEnroller {
public:
    virtual ~PhotoFaceEnroller() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<bool> enrollFromPhoto(qint64 learnerId, qint64 schoolId, QString photoUrl) = 0;
    virtual QCoro::Task<> dispose() = 0;
};
using PhotoFaceEnrollerFactory = std::function<std::shared_ptr<PhotoFaceEnroller>()>;
// Tests replace the face-enrolment service; null restores it.
void setPhotoFaceEnrollerFactory(PhotoFaceEnrollerFactory factory);
// "Face Enrolled" or "Enrollment Failed" / "Could not detect a face in the photo"; nothing for a
// learner id that is not a whole number.
QCoro::Task<bool> enrollFaceFromPhoto(LearnersModal l);
} // namespace LearnerSheetActions
