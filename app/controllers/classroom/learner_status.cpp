#include "controllers/classroom/learner_status.h"

#include <QSignalBlocker>
#include <QStringList>

#include "controllers/learners/class_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "models/learners/learners_modal.h"

namespace learner_status_detail {
bool on(const std::optional<bool> &flag) { return flag.value_or(false); }

int indexOf(const QList<LearnersModal> &list, const QString &learnerId) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == learnerId)
            return i;
    return -1;
}

QString heldIds(const QList<LearnersModal> &list) {
    QStringList ids;
    for (const LearnersModal &l : list)
        ids << l.id;
    return ids.join(QStringLiteral(", "));
}
// The status fields a snapshot keeps, copied either way (learner to snapshot, snapshot back).
template <class From, class To>
void copyStatus(const From &from, To &to) {
    to.isAbsent = from.isAbsent;
    to.isPresent = from.isPresent;
    to.isAbsentWithoutReason = from.isAbsentWithoutReason;
    to.isNotInClass = from.isNotInClass;
    to.isPermissionSlipOngoing = from.isPermissionSlipOngoing;
    to.isSignedOutAtOffice = from.isSignedOutAtOffice;
    to.absentReason = from.absentReason;
}
} // namespace learner_status_detail

// ---- status changes -------------------------------------------------------------------------

StatusChange StatusChange::absentWithoutReason() {
    StatusChange c;
    c.isPresent = false;
    c.isAbsent = false;
    c.isAbsentWithoutReason = true;
    c.isNotInClass = false;
    c.absentReason = QStringLiteral("Absent without reason");
    return c;
}

StatusChange StatusChange::absentWithReason(const QString &reason) {
    StatusChange c;
    c.isPresent = false;
    c.isAbsent = true;
    c.isAbsentWithoutReason = false;
    c.isNotInClass = false;
    c.absentReason = reason;
    return c;
}

StatusChange StatusChange::permissionSlip(const QString &slipText) {
    StatusChange c;
    c.isPresent = false;
    c.isAbsent = false;
    c.isAbsentWithoutReason = false;
    c.isNotInClass = true;
    c.isPermissionSlipOngoing = true;
    c.absentReason = slipText;
    return c;
}

StatusChange StatusChange::backInClass() {
    StatusChange c;
    c.isPresent = true;
    c.isAbsent = false;
    c.isAbsentWithoutReason = false;
    c.isNotInClass = false;
    c.isPermissionSlipOngoing = false;
    return c;
}

StatusChange StatusChange::allCleared() {
    StatusChange c = backInClass();
    c.isSignedOutAtOffice = false;
    return c;
}

StatusChange StatusChange::atSchool() {
    StatusChange c;
    c.isPresent = true;
    c.isAbsent = false;
    c.isAbsentWithoutReason = false;
    c.isNotInClass = false;
    return c;
}

// ---- status text -----------------------------------------------------------------------------

QString LearnerStatusOps::statusName(LearnerStatus s) {
    static const char *names[] = {"Absent",         "AbsentWithoutReason",   "NotInClass",
                                  "SignedOutAtOffice", "OnBus",              "PermissionSlipOngoing",
                                  "NotSignedInToday",  "Present",            "NotSure"};
    return QStringLiteral("LearnerStatus.") + QString::fromLatin1(names[int(s)]);
}

QString LearnerStatusOps::displayName(LearnerStatus s) {
    static const char *texts[] = {"Absent",           "Absent Without Reason",    "Not In Class",
                                  "Signed Out At Office", "On Bus",               "Permission Slip On Going",
                                  "Not Signed In Today",  "Present",              "Not Sure"};
    return QString::fromLatin1(texts[int(s)]);
}

LearnerStatus LearnerStatusOps::statusOf(const LearnersModal &l) {
    using learner_status_detail::on;
    if (on(l.isOnBus))
        return LearnerStatus::OnBus;
    if (on(l.isAbsent))
        return LearnerStatus::Absent;
    if (on(l.isAbsentWithoutReason))
        return LearnerStatus::AbsentWithoutReason;
    if (on(l.isPermissionSlipOngoing))
        return LearnerStatus::PermissionSlipOngoing;
    if (on(l.isSignedOutAtOffice))
        return LearnerStatus::SignedOutAtOffice;
    if (on(l.isNotInClass))
        return LearnerStatus::NotInClass;
    if (!on(l.isHasRollCall))
        return LearnerStatus::NotSignedInToday;
    if (on(l.isPresent))
        return LearnerStatus::Present;
    return LearnerStatus::NotSure;
}

QString LearnerStatusOps::getLearnerStatusText(const LearnersModal &l) { return displayName(statusOf(l)); }

quint32 LearnerStatusOps::badgeColor(const LearnersModal &l) {
    switch (statusOf(l)) {
    case LearnerStatus::OnBus: return 0xFF607D8B;
    case LearnerStatus::Absent: return 0xFFEEAD4D;
    case LearnerStatus::AbsentWithoutReason: return 0xFFA51A10;
    case LearnerStatus::PermissionSlipOngoing: return 0xFF4CAF50;
    case LearnerStatus::SignedOutAtOffice: return 0xFFFF5722;
    case LearnerStatus::NotInClass: return 0xFF57607A;
    case LearnerStatus::NotSignedInToday: return 0xFF000000;
    case LearnerStatus::Present: return 0xFF3279B6;
    case LearnerStatus::NotSure: return 0x8A000000;
    }
    return 0xFF000000;
}

// ---- optimistic update and rollback ---------------------------------------------------------

StatusSnapshot LearnerStatusOps::optimisticallyUpdateLearnerStatus(const QString &learnerId, const StatusChange &change) {
    auto *classes = Di::tryFind<ClassController>();
    StatusSnapshot snapshot;
    if (!classes)
        return snapshot;
    Console::line(QStringLiteral("🔍 Looking up learner ") + learnerId);
    const int i = learner_status_detail::indexOf(classes->gLearnesList.get(), learnerId);
    if (i < 0) {
        Console::line(QStringLiteral("⚠️ Learner ") + learnerId + QStringLiteral(" not found in the class list"));
        Console::line(QStringLiteral("⚠️ The list holds: ") + learner_status_detail::heldIds(classes->gLearnesList.get()));
        return snapshot;
    }
    snapshot = snapshotOf(learnerId);

    classes->gLearnesList.mutate([&](QList<LearnersModal> &list) {
        LearnersModal &l = list[i];
        if (change.isAbsent) l.isAbsent = *change.isAbsent;
        if (change.isPresent) l.isPresent = *change.isPresent;
        if (change.isAbsentWithoutReason) l.isAbsentWithoutReason = *change.isAbsentWithoutReason;
        if (change.isNotInClass) l.isNotInClass = *change.isNotInClass;
        if (change.isPermissionSlipOngoing) l.isPermissionSlipOngoing = *change.isPermissionSlipOngoing;
        if (change.isSignedOutAtOffice) l.isSignedOutAtOffice = *change.isSignedOutAtOffice;
        if (change.absentReason) l.absentReason = *change.absentReason;
        // A running permission slip means out of class, whatever the caller passed.
        if (change.isPermissionSlipOngoing == true) {
            l.isAbsent = false;
            l.isAbsentWithoutReason = false;
            l.isPresent = false;
            l.isNotInClass = true;
        }
    });
    classes->update();
    Console::line(QStringLiteral("✅ Status updated for learner ") + learnerId);
    return snapshot;
}

StatusSnapshot LearnerStatusOps::snapshotOf(const QString &learnerId) {
    StatusSnapshot snapshot;
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        return snapshot;
    const int i = learner_status_detail::indexOf(classes->gLearnesList.get(), learnerId);
    if (i < 0)
        return snapshot;
    snapshot.found = true;
    learner_status_detail::copyStatus(classes->gLearnesList.get()[i], snapshot);
    return snapshot;
}

void LearnerStatusOps::rollbackLearnerStatus(const QString &learnerId, const StatusSnapshot &snapshot) {
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        return;
    const int i = learner_status_detail::indexOf(classes->gLearnesList.get(), learnerId);
    if (i < 0) {
        Console::line(QStringLiteral("⚠️ Rollback: learner ") + learnerId + QStringLiteral(" not found in the class list"));
        return;
    }
    Console::line(QStringLiteral("🔄 Rolling back the status of learner ") + learnerId);
    if (snapshot.found) {
        classes->gLearnesList.mutate([&](QList<LearnersModal> &list) { learner_status_detail::copyStatus(snapshot, list[i]); });
    }
    classes->refreshRequested.set(true);
}

void LearnerStatusOps::rollcallOptimisticallyUpdateLearnerStatus(const QString &learnerId, bool isAbsent,
                                                                 bool isAbsentWithoutReason, bool isNotInClass,
                                                                 bool isPresent, std::optional<QString> absentReason) {
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        return;
    const int i = learner_status_detail::indexOf(classes->gLearnesList.get(), learnerId);
    if (i < 0)
        return;
    // The list itself is not announced; the controller's listeners rebuild.
    QList<LearnersModal> list = classes->gLearnesList.get();
    LearnersModal &l = list[i];
    l.isAbsent = isAbsent;
    l.isPresent = isPresent;
    l.isAbsentWithoutReason = isAbsentWithoutReason;
    l.isNotInClass = isNotInClass;
    if (absentReason)
        l.absentReason = *absentReason;
    {
        QSignalBlocker quiet(&classes->gLearnesList);
        classes->gLearnesList.set(std::move(list));
    }
    classes->update();
}

void LearnerStatusOps::rollcallOptimisticallyUpdateLearnerStatuses(const QSet<QString> &learnerIds, bool isAbsent,
                                                                   bool isAbsentWithoutReason, bool isNotInClass,
                                                                   bool isPresent) {
    auto *classes = Di::tryFind<ClassController>();
    if (!classes || learnerIds.isEmpty())
        return;
    QList<LearnersModal> list = classes->gLearnesList.get();
    QSet<QString> done;
    for (LearnersModal &l : list) {
        if (!learnerIds.contains(l.id) || done.contains(l.id))
            continue;
        done.insert(l.id);
        l.isAbsent = isAbsent;
        l.isPresent = isPresent;
        l.isAbsentWithoutReason = isAbsentWithoutReason;
        l.isNotInClass = isNotInClass;
    }
    if (done.isEmpty())
        return;
    {
        QSignalBlocker quiet(&classes->gLearnesList);
        classes->gLearnesList.set(std::move(list));
    }
    classes->update();
}

void LearnerStatusOps::reloadClassManagement() {
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        return;
    classes->selectedLearners.set({});
    classes->refreshRequested.set(false);
    classes->refreshRequested.set(true);
    classes->update();
}

// ---- learner management texts ---------------------------------------------------------------

QString LearnerManagementStatusOps::text(LearnerManagementStatus s) {
    static const char *texts[] = {"Present",          "Absent",                   "Absent Without Reason",
                                  "Not In Class",     "Signed out at Office",     "Permission Slip On Going",
                                  "Not Signed In Today", "Not Sure"};
    return QString::fromLatin1(texts[int(s)]);
}

void LearnerManagementStatusOps::ensureNonNullFlags(LearnersModal &l) {
    for (std::optional<bool> *flag : {&l.isOnBus, &l.isAbsent, &l.isAbsentWithoutReason, &l.isPermissionSlipOngoing,
                                      &l.isSignedOutAtOffice, &l.isNotInClass, &l.isHasRollCall, &l.isPresent})
        if (!flag->has_value())
            *flag = false;
}

QString LearnerManagementStatusOps::getLearnerManagementStatusText(LearnersModal &l) {
    ensureNonNullFlags(l);
    return LearnerStatusOps::getLearnerStatusText(l);
}

QString LearnerManagementStatusOps::learnerDisplayName(const LearnersModal &l) {
    const QString full = l.fullName.trimmed();
    if (!full.isEmpty())
        return full;
    const QString joined = (l.name + QLatin1Char(' ') + l.surname).trimmed();
    if (!joined.isEmpty())
        return joined;
    return QStringLiteral("Unknown Learner");
}
