#pragma once
// Today's attendance status of the learners of the selected class: the flags' display priority,
// the badge colours, and the status changes the classroom actions make on the device before the
// backend answers (with a snapshot to undo them when the request is not confirmed).
//
// Everything works on the records of ClassController::gLearnesList, matched by id. The class
// management page listens to ClassController::refreshRequested and reloads when it turns true.
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

struct LearnersModal;

enum class LearnerStatus {
    Absent,
    AbsentWithoutReason,
    NotInClass,
    SignedOutAtOffice,
    OnBus,
    PermissionSlipOngoing,
    NotSignedInToday,
    Present,
    NotSure,
};

// What an attendance action writes; a field left unset stays as it is.
struct StatusChange {
    std::optional<bool> isAbsent;
    std::optional<bool> isPresent;
    std::optional<bool> isAbsentWithoutReason;
    std::optional<bool> isNotInClass;
    std::optional<bool> isPermissionSlipOngoing;
    std::optional<bool> isSignedOutAtOffice;
    std::optional<QString> absentReason;

    // The changes of the classroom actions.
    static StatusChange absentWithoutReason();                 // absence reason "Absent without reason"
    static StatusChange absentWithReason(const QString &reason);
    static StatusChange permissionSlip(const QString &slipText); // the slip rule applies
    static StatusChange backInClass();   // back in class / back at school: the slip ends
    static StatusChange allCleared();    // late for class: slip and sign-out end as well
    static StatusChange atSchool();      // present; slip, sign-out and reason stay
};

// The values of one learner before a change. `found` false: the learner was not in the list
// (a rollback with it changes nothing).
struct StatusSnapshot {
    bool found = false;
    std::optional<bool> isAbsent;
    std::optional<bool> isPresent;
    std::optional<bool> isAbsentWithoutReason;
    std::optional<bool> isNotInClass;
    std::optional<bool> isPermissionSlipOngoing;
    std::optional<bool> isSignedOutAtOffice;
    QString absentReason; // null: none
    bool isEmpty() const { return !found; }
};

namespace LearnerStatusOps {
// "LearnerStatus.Absent" and so on.
QString statusName(LearnerStatus s);
// "Absent", "Absent Without Reason", ... (fixed English texts).
QString displayName(LearnerStatus s);
// The first rule that holds: on bus, absent, absent without reason, permission slip, signed out,
// not in class, no roll call yet, present, else not sure. An unset flag counts as false.
LearnerStatus statusOf(const LearnersModal &l);
QString getLearnerStatusText(const LearnersModal &l);
// The badge colour by the same priority (ARGB).
quint32 badgeColor(const LearnersModal &l);

// Writes the change into the learner's record in gLearnesList, refreshes the list and notifies
// the classroom controller; returns the values from before. A learner not in the list: console
// lines and an empty snapshot, nothing changed.
StatusSnapshot optimisticallyUpdateLearnerStatus(const QString &learnerId, const StatusChange &change);
// The learner's values in gLearnesList now, for a later rollback (empty when not in the list).
StatusSnapshot snapshotOf(const QString &learnerId);
// Puts the snapshot's values back and asks the class page to reload.
void rollbackLearnerStatus(const QString &learnerId, const StatusSnapshot &snapshot);
// The roll call's own update: the four flags always, the reason only when given; no snapshot.
void rollcallOptimisticallyUpdateLearnerStatus(const QString &learnerId, bool isAbsent, bool isAbsentWithoutReason,
                                               bool isNotInClass, bool isPresent,
                                               std::optional<QString> absentReason = std::nullopt);
// The same for many learners at once (a roll call's "Select all"): the class list is copied and
// announced once, not once a learner. Each id's first record in the list is updated.
void rollcallOptimisticallyUpdateLearnerStatuses(const QSet<QString> &learnerIds, bool isAbsent, bool isAbsentWithoutReason,
                                                 bool isNotInClass, bool isPresent);
// Empties the selection and raises the reload flag so that listeners always see a change.
void reloadClassManagement();
} // namespace LearnerStatusOps

// The learner management screens' names for the same statuses (one text differs in case:
// "Signed out at Office").
enum class LearnerManagementStatus {
    Present,
    Absent,
    AbsentWithoutReason,
    NotInClass,
    SignedOutAtOffice,
    PermissionSlipOngoing,
    NotSignedInToday,
    NotSure,
};

namespace LearnerManagementStatusOps {
QString text(LearnerManagementStatus s);
// Sets every unset flag of the record to false.
void ensureNonNullFlags(LearnersModal &l);
// ensureNonNullFlags, then the status text of the attendance status.
QString getLearnerManagementStatusText(LearnersModal &l);
// The trimmed full name, else the trimmed name and surname, else "Unknown Learner".
QString learnerDisplayName(const LearnersModal &l);
} // namespace LearnerManagementStatusOps
