/*
 * Fills a person search sheet with the learners of the selected school and closes it with the
 * tapped one. Each query goes through search to fetchLearners, which announces it with beginSearch
 * and ends it with settle, unless the sheet is gone or a newer query has begun. m_learners holds
 * what was last settled, and rowChosen picks from it by row number.
 */
#include "widgets/input/learner_search_modal.h"

#include <QPointer>

#include "core/console.h"
#include "services/learners/school_directory.h"
#include "utils/gateway/sent_for.h"
#include "widgets/input/person_rows.h"

namespace learner_search_modal_detail {
PersonSearchSheet::Texts texts(const QString &label) {
    PersonSearchSheet::Texts t;
    t.headerIcon = 0xe7fb; // people
    t.title = QStringLiteral("Select ") + label;
    t.hint = QStringLiteral("Search by name or admission number...");
    t.searching = QStringLiteral("Searching learners...");
    t.noun = QStringLiteral("learner");
    t.empty = QStringLiteral("No learners found");
    t.failed = QStringLiteral("Failed to load learners");
    return t;
}
} // namespace learner_search_modal_detail

LearnerSearchModal::LearnerSearchModal(const QString &label, const QString &initialQuery, int debounceMs, QWidget *parent)
    : PersonSearchSheet(learner_search_modal_detail::texts(label), initialQuery, debounceMs, parent) {
    setObjectName(QStringLiteral("learnerSearchModal"));
    // Called here, not left to the base constructor, during which virtual calls do not yet reach
    // this class's overrides.
    start();
}

// The task is not awaited: a QCoro task starts at once and runs on without its handle.
void LearnerSearchModal::search(const QString &query) { fetchLearners(query); }

QCoro::Task<> LearnerSearchModal::fetchLearners(QString query) {
    QPointer<LearnerSearchModal> alive(this);
    beginSearch(query);
    if (!SchoolDirectory::isSchoolSelected(SchoolDirectory::selectedSid())) {
        // An empty list, not nullopt, which is what the failure path passes.
        settle(m_learners, QList<LearnersModal>(), &PersonRows::learnerSheetRow);
        co_return;
    }
    const SentFor sent = SentFor::now();
    try {
        std::optional<QList<LearnersModal>> reply = co_await SchoolDirectory::fetchLearnersForAutocomplete(query);
        // Life is checked first, as isLatest is a call on the sheet itself.
        if (!alive || !isLatest(query))
            co_return; // the sheet is gone, or a newer search is under way
        if (!sent.unchanged())
            reply.reset(); // the last school's (or user's) learners: not offered here
        settle(m_learners, std::move(reply), &PersonRows::learnerSheetRow);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error fetching learners: ") + QString::fromUtf8(e.what()));
        if (!alive || !isLatest(query))
            co_return; // an older query's failure: the newest one settles the list
        settle(m_learners, std::nullopt, &PersonRows::learnerSheetRow);
    }
}

void LearnerSearchModal::rowChosen(int index) {
    // The learner travels as a QVariant, which openSearchModal turns back into a LearnersModal.
    if (index >= 0 && index < m_learners.size())
        closeWith(QVariant::fromValue(m_learners.at(index)));
}
