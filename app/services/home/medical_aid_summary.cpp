/*
 * Builds one child's medical aid summary from a parent record whose lists run parallel: the
 * child's position in LIDs picks the entry in each of the others. A separate helper runs a
 * caller's attempt up to three times, pausing between failures.
 */
#include "medical_aid_summary.h"

#include <stdexcept>

#include "core/clock.h"
#include "core/console.h"
#include "models/identity/parents_details_model.h"

namespace medical_aid_summary_detail {
// A missing or empty list gives `none`, but a filled list too short for `at` throws: two entries
// and position 2 is an error, not a blank.
QString entry(const std::optional<QStringList> &list, int at, const QString &none, const char *name) {
    if (!list || list->isEmpty())
        return none;
    if (at >= list->size())
        throw std::runtime_error(std::string("the parent record's ") + name + " list has no entry for this child");
    return list->at(at);
}
} // namespace medical_aid_summary_detail

MedicalAidSummary MedicalAidInfo::fromParent(const ParentsDetailsModel &parent, qint64 learnerId, const QString &fullName) {
    using medical_aid_summary_detail::entry;
    const QString na = QStringLiteral("Not available");
    MedicalAidSummary s;
    s.learnerName = fullName;
    s.LID = learnerId;
    const QStringList lids = parent.LIDs.value_or(QStringList());
    Console::line(QStringLiteral("🩺 Fetching medical aid for learner (LID ") + QString::number(learnerId) +
                  QStringLiteral("); parent LIDs: ") + lids.join(QLatin1Char(',')));
    // Ids are compared as text, so "07" does not match learner 7; a repeated id takes its first
    // position.
    const int at = int(lids.indexOf(QString::number(learnerId)));
    if (at < 0) {
        Console::line(QStringLiteral("Learner not found in ParentsController. Using default values."));
        s.medicalAidName = s.medicalAidContactName = s.medicalAidContactNumber = s.medicalAidSchema = na;
        return s;
    }
    Console::line(QStringLiteral("🩺 Learner found at position ") + QString::number(at));
    // Unlike the medical lists, a short name list does not throw: fullName stays.
    if (parent.learnerNames && at < parent.learnerNames->size())
        s.learnerName = parent.learnerNames->at(at);
    s.medicalAidName = entry(parent.medical_aid_names, at, na, "medical_aid_names");
    s.medicalAidSchema = entry(parent.medical_aid_schemas, at, na, "medical_aid_schemas");
    s.medicalAidCardFront = entry(parent.medical_aid_card_fronts, at, QString(), "medical_aid_card_fronts");
    s.medicalAidCardBack = entry(parent.medical_aid_card_backs, at, QString(), "medical_aid_card_backs");
    s.medicalAidContactNumber = entry(parent.medical_aid_contact_numbers, at, na, "medical_aid_contact_numbers");
    s.medicalAidContactName = entry(parent.medical_aid_contact_names, at, na, "medical_aid_contact_names");
    return s;
}

QCoro::Task<MedicalAidSummary> MedicalAidInfo::retryFuture(std::function<MedicalAidSummary()> attempt) {
    const std::function<MedicalAidSummary()> run = attempt;
    // Failures at i = 0 and 1 wait 2000 and 4000 ms; the third is rethrown to the awaiting caller.
    for (int i = 0;; ++i) {
        try {
            co_return run();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error in _fetchMedicalAidInfo: ") + QString::fromUtf8(e.what()));
            if (i == 2)
                throw;
        }
        // The wait stands after the handler because C++ does not allow co_await inside a catch
        // block.
        co_await Clock::delay(i == 0 ? 2000 : 4000);
    }
}
