#pragma once
// Permission slips for learners of the selected class: who may get one (present at school, roll
// call done), the texts the teacher and the parents see, and the recording: every learner is
// marked on a slip at once, then one "addDailyActivity" for all of them is sent; when the
// backend does not confirm it, every learner goes back to the state it had before.
#include <QDate>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/classroom/learner_status.h"
#include "models/learners/learners_modal.h"
#include "services/learners/class_service.h"

class ClassController;

namespace PermissionSlip {
// The school whose slip page offers the extra destination preset.
inline constexpr const char *kDisciplinePresetSchoolId = "6";
inline constexpr const char *kDisciplinePreset = "Dissipline Hoof";
inline constexpr const char *kNeedToGo = "Need To Go";

// The destination presets of the slip page at a school: "Bathroom", "Office", "To Teacher" and,
// at the preset school only, "Dissipline Hoof".
QStringList pagePresets(const QString &schoolId);
// The selected school's id ("" when none).
QString selectedSchoolId();

// A group of learners as the slip page names it: the full name of a single learner, else the
// count followed by " learners".
QString groupName(const QList<LearnersModal> &learners);
// The learners that have an id (the others cannot be recorded).
QList<LearnersModal> withIds(const QList<LearnersModal> &learners);

// The learners as the class list holds them now (by id; a learner not in it stays as given): a
// selection keeps the records of when each learner was picked, so an absence or a slip given
// since would not be seen by refusal.
QList<LearnersModal> asListedNow(const QList<LearnersModal> &learners);
// The reason a slip is refused, none when it may be granted. `page`: the slip page's wording
// (a group is named by groupName); otherwise the class form's (full names joined with ", ").
// Nobody selected is refused too.
std::optional<QString> refusal(const QList<LearnersModal> &learners, bool page);
inline const QString kRefusalTitle = QStringLiteral("Cannot Create Permission Slip");
inline const QString kNobodySelected = QStringLiteral("Please select at least one learner first.");
// The orange refusal bar at the top (5 seconds).
void showRefusal(const QString &text);

// The slip's start: the date with the hour and minute of `time`, "YYYY-MM-DDTHH:MM:00.000".
QString slipTime(const QDate &date, const QTime &time);
// Each id followed by "," (learners without an id are left out).
QString learnerIds(const QList<LearnersModal> &learners);
// The text sent to the parents.
QString alertText(const QString &who, const QString &where, const QString &reason, const QString &time,
                  const QString &teacherFullName);

struct Slip {
    QList<LearnersModal> learners; // only those with an id are marked and sent
    QString reason;                // trimmed
    QString where;                 // trimmed
    QString startTime;             // slipTime(...)
    QString alertTime;             // the time as the alert names it
};

// Marks every learner of the slip as on a permission slip; the snapshots by id.
QMap<QString, StatusSnapshot> markOnSlip(const Slip &slip);
// Puts each learner back from its snapshot.
void rollback(const QMap<QString, StatusSnapshot> &snapshots);
// The "addDailyActivity" of the slip for the signed-in teacher; ok only when confirmed, and
// outcomeUnknown when no reply came in time (the slip may be recorded).
QCoro::Task<ClassService::Sent> send(Slip slip);
// What the teacher is told after no reply: the class is read again, the learners are not put back.
// A slip kept offline: the school, and the parents, have nothing yet.
inline const QString kSavedOffline = QStringLiteral("The permission slip will be sent once you are back online.");
inline const QString kNoReply = QStringLiteral("No reply came in time: the permission slip may have been created. Please check "
                                               "the learners' status before creating it again.");

// What a screen tells of its slip's sending, in bars with white text for 3 seconds: the success
// and offline bars are blue, the error bars errorArgb.
struct SettleTexts {
    QString processed; // confirmed
    QString failed;    // not confirmed: the learners were put back
    QString error;     // the sending threw
    quint32 errorArgb = 0xFFC62828;
    bool atTop = false;
    QString doneLine; // a console line once confirmed; none when empty
};
// Sends the slip whose learners markOnSlip marked (its snapshots) and settles it: confirmed, the
// class page reloads; not confirmed, the learners are put back; no reply in time, the class is read
// again instead. Unless confirmed, the slip is kept for the next opening (keepUnsent). Once the
// session or the school has changed, nothing is told, put back or reloaded. True when confirmed.
QCoro::Task<bool> sendAndSettle(Slip slip, QMap<QString, StatusSnapshot> snapshots, SettleTexts texts);

// A slip that was not confirmed keeps its reason and place, in memory only, for the next time the
// same user opens the slip page or the class form for the same learners at the same school: the
// screen had gone before the sending failed. One slip is kept, and it is handed out once.
struct Sender {
    QPointer<ClassController> classes; // the class page the slip was made on
    QString userId;                    // the signed-in user
    QString schoolId;                  // the school selected (learner ids are the school's own)
};
// The class page, user and school of now; taken when the sending starts.
Sender currentSender();
void keepUnsent(const Slip &slip, const Sender &sender);
struct Unsent {
    QString reason, where;
};
// The kept slip when it was made by the signed-in user on the current class page at the selected
// school for these learners (those with an id, in order); it is then no longer kept.
std::optional<Unsent> takeUnsent(const QList<LearnersModal> &learners);
// True while a slip is kept (for whichever learners) that a later opening could still take.
bool holdsUnsent();
} // namespace PermissionSlip
