#pragma once
// The actions of the learner dialog and the class menu that change a learner's status or the
// class: each marks the learner on the device first (learner_status.h) and then sends its
// request. The absence forms and the back-at-school steps wait for the reply and undo the mark
// from its snapshot when the reply is not a confirmation; At School and Back In Class from the
// sheet keep the mark until the next reload. Messages go through the toast facade.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/chat/chat_room_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/sasams_absent_reasons_model.h"
#include "services/learners/class_service.h"
#include "services/learners/learner_service.h"

namespace LearnerActions {
// The period and day choices of the absence forms.
QStringList periodes(); // "Register", "Periode 1" .. "Periode 8"
QStringList days();     // "Day 1" .. "Day 10"

// Today at the current hour and minute: "YYYY-MM-DD HH:MM:00".
QString getCurretnTimeDateString(const QDateTime &now);
QString getCurretnTimeDateString();
// The date text, a blank and the current time "HH:MM:SS".
QString getFormattedDateTime(const QString &date, const QDateTime &now);
// The signed-in teacher's full name ("" when none) and id ("" when none).
QString teacherFullName();
QString teacherId();

// Kept offline to be sent later: the mark on the card (and any toast before the send) told of
// the change on this computer; "Saved offline" tells the teacher the school does not have it yet.
void sayIfKeptOffline(const ClassService::Sent &sent, const QString &text);

// At School (before any roll call): present at once, then the roll call "At School" (not awaited);
// the learner is rolled back when the backend does not confirm it.
void atSchool(const QString &learnerId);

// Back In Class / Late For Class from the back-in-class sheet: everything cleared at once, then
// "backAtSchool" (not awaited), rolled back when not confirmed. Late also says "Marked late for class".
void backInClassFromSheet(const QString &learnerId, bool late);

// Back In Class / Back At School of the options: back-in-class at once, the success bar, then
// "backAtSchool" awaited; confirmed: the class page reloads 1.5 s later; otherwise the learner
// is rolled back and the failure text shown. `defaults` sends the operation's own reason and
// description (after a recorded demerit). Returns whether it was confirmed.
struct BackToSchoolTexts {
    QString title = QStringLiteral("Success");
    QString success;
    QString descriptionSuffix;
    QString failure;
    bool defaults = false;
    static BackToSchoolTexts backInClass();
    static BackToSchoolTexts backAtSchool();
};
QCoro::Task<bool> backToSchool(QString learnerId, BackToSchoolTexts texts);

// Remove Learner: this learner's entries (same id) out of the list at once; restored with
// "Failed to remove learner - restored" when the backend does not confirm; a reload 100 ms after
// a confirmation. A learner without an admission number is refused with a message, unsent.
QCoro::Task<bool> removeFromClass(LearnersModal learner);

// The absence forms. The check's message, or none when the form may be sent.
std::optional<QString> checkAbsentWithoutReason(const QString &period, const QString &day);
std::optional<QString> checkAbsentWithReason(const QString &period, const QString &day, const QString &start,
                                             const QString &end, const QString &reason);
// Marks the learner absent at once and waits for "addDailyActivity": a reply that is not a
// confirmation rolls the learner back and says "Failed to mark learner absent - status reverted".
QCoro::Task<bool> markAbsentWithoutReason(QString learnerId, QString period, QString day);
QCoro::Task<bool> markAbsentWithReason(QString learnerId, QString period, QString day, QString startDate,
                                       QString endDate, SasamsAbsentReasonsModel reason);

// Chat with Learner: the direct room with the learner's account, or none with the message shown.
// Answered after a sign-out or once another school was chosen: none, and nothing said.
QCoro::Task<std::optional<ChatRoomModel>> chatWithLearner(LearnersModal learner);
// The class chat: the class's room, or none with the message shown (none and nothing said when
// answered after a sign-out or a change of school).
QCoro::Task<std::optional<ChatRoomModel>> openClassChat();

// The class menu's add-learner text: each admission number followed by ",", once however often its
// learner was chosen; none without any.
std::optional<QString> admissionNumbersToAdd(const QList<LearnersModal> &chosen);
// The class menu's Rename Class: ok when renamed; the class and its list entry then carry the
// new name and the class page reloads. Without a reply in time (outcomeUnknown, already told) the
// class page reloads to show what the school holds.
QCoro::Task<ClassService::Sent> renameSelectedClass(QString newName);
// The missing admission number prompt's save: "updateLearner" with ID, Toelatingsnommer, SID;
// `outcomeUnknown` when it went out and no reply came in time (it may have been saved).
QCoro::Task<LearnerNoteUpdate> saveAdmissionNumber(QString learnerId, QString admissionNumber);
} // namespace LearnerActions
