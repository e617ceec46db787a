#pragma once
// The medical aid details of one learner as the learner info screen shows them, read from the
// signed-in parent's record (its lists are parallel, one position per child), and the retry that
// runs the read up to three times, 2 s and then 4 s apart.
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

struct ParentsDetailsModel;

struct MedicalAidSummary {
    QString learnerName, medicalAidName, medicalAidContactName, medicalAidContactNumber, medicalAidSchema, medicalAidCardFront,
        medicalAidCardBack;
    qint64 LID = 0;
};

namespace MedicalAidInfo {
// A learner not among the parent's children gets "Not available" (cards empty). A list the record
// lacks (or holds empty) gives the same; a list too short for the child's position throws.
MedicalAidSummary fromParent(const ParentsDetailsModel &parent, qint64 learnerId, const QString &fullName);
// Runs `attempt` up to three times, waiting 2 s after the first failure and 4 s after the second
// (on the engine's clock); the third failure's error is thrown.
QCoro::Task<MedicalAidSummary> retryFuture(std::function<MedicalAidSummary()> attempt);
} // namespace MedicalAidInfo
