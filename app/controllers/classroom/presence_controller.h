#pragma once
// A teacher's own presence at school: one position fix, the teacher's signature, the record posted
// with "teacherPresent" and the last presence kept on the device ("presence_reason",
// "presence_date", "presence_time", and the user it belongs to in "presence_user") for the
// teachers panel's sentence. Registered for the whole run; found with PresenceController::ensure().
//
// A step has two halves: the first takes the fix and opens the signature sheet; the second runs
// when the signature is completed. The device keeps the presence only once the backend has taken
// the record, so a refused or failed record leaves the teacher free to try again.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "models/classroom/presence_reason.h"

class PresenceController : public Controller {
    Q_OBJECT
public:
    static constexpr int kFixTimeLimitMs = 5000;
    static constexpr const char *kReasonKey = "presence_reason";
    static constexpr const char *kDateKey = "presence_date";
    static constexpr const char *kTimeKey = "presence_time";
    static constexpr const char *kUserKey = "presence_user";
    static constexpr const char *kSchoolKey = "presence_school";

    // What the signature capture hands back: the images and the refusal and witness flags of the
    // pages it used.
    struct Signature {
        QStringList images;
        QList<int> refused;
        QList<int> witnessed;
    };
    // The UI layer's signature sheet: opens it titled `title` and calls `onDone` when the teacher
    // completes it (never when it is dismissed). False when no sheet could open.
    using SignatureSheet = std::function<bool(const QString &title, std::function<void(Signature)> onDone)>;
    static void setSignatureSheet(SignatureSheet sheet);

    // The first half's result, held for the completion.
    struct Pending {
        QString teacherId;
        PresenceReason reason = PresenceReason::unknown;
        std::optional<QString> message;
        QString date; // when the step started
        QString time;
        double latitude = 0;
        double longitude = 0;
    };

    static PresenceController &ensure();

    QCoro::Task<> markTeacherPresence(QString teacherId);
    QCoro::Task<> markTeacherSignedOut(QString teacherId);
    QCoro::Task<> markTeacherAbsent(QString teacherId);
    QCoro::Task<> markTeacherEarlyDeparture(QString teacherId, bool isForCptd, QString reason);
    // False, with a toast saying why, for a school membership without its teacher: a fix and a
    // signature would end in a refusal no retry can mend (or a presence stored for nobody).
    static bool hasTeacher(const QString &teacherId);
    // Whether a step is under way: its fix being taken or its signed record being sent. While it
    // is, no other step starts (a second tap would take a new fix and signature and send a second
    // record) and the screens' buttons are off.
    bool isUnderWay() const { return m_takingFix || m_recording; }
    // The shared first half: false when no fix or no sheet (a console line says why).
    QCoro::Task<bool> markAsPresent(QString teacherId, PresenceReason reason, std::optional<QString> message = std::nullopt);
    // The second half: posts the record; when the backend took it, keeps the presence and goes
    // to "/homeSR". True when the record was taken.
    QCoro::Task<bool> completePresence(Pending pending, Signature signature);

    // The record the second half sends.
    static Json presenceRecord(const Pending &pending, const Signature &signature);
    static QString note(const std::optional<QString> &message, const Signature &signature);

    static QString getCurrentDate();
    // Whether the saved presence is of today.
    static bool savedToday();
    void setPresenceDate(const QString &date);
    void setPresenceTime(const QString &time);
    // Kept as the signed-in user's.
    void setPresenceReason(PresenceReason reason);
    // The saved presence of the signed-in user at the selected school: none when the device keeps
    // another user's or another school's, or one saved without its user (it cannot be told apart
    // from another user's).
    std::optional<PresenceReason> getSavedPresenceReason() const;
    // The saved presence as the panel's sentence; empty when none of the signed-in user is saved.
    QString getPresenceMessage() const;

    // The step of the early departure sheet's note.
    static QString earlyDepartureMessage(bool isForCptd, const QString &reason);

private:
    // True, with a toast, while a step is under way.
    bool refuseWhileUnderWay() const;
    void setRecording(bool on);
    void setTakingFix(bool on);

    bool m_recording = false;
    bool m_takingFix = false;
};
