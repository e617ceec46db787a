#include "widgets/input/learner_search_modal.h"

#include <QPointer>

#include "core/console.h"
#include "services/learners/school_directory.h"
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
    start();
}

void LearnerSearchModal::search(const QString &query) { fetchLearners(query); }

QCoro::Task<> LearnerSearchModal::fetchLearners(QString query) {
    QPointer<LearnerSearchModal> alive(this);
    m_latest = query;
    setLoading(true);
    if (!SchoolDirectory::isSchoolSelected(SchoolDirectory::selectedSid())) {
        m_learners.clear();
        showRows({});
        setLoading(false);
        co_return;
    }
    try {
        std::optional<QList<LearnersModal>> reply = co_await SchoolDirectory::fetchLearnersForAutocomplete(query);
        if (!alive || m_latest != query)
            co_return; // the sheet is gone, or a newer search is under way
        if (!reply) {
            m_learners.clear();
            showFailure();
            co_return;
        }
        m_learners = *reply;
        QList<KPersonRow> rows;
        rows.reserve(m_learners.size());
        for (const auto &l : m_learners)
            rows.append(PersonRows::learnerSheetRow(l));
        showRows(rows);
        setLoading(false);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error fetching learners: ") + QString::fromUtf8(e.what()));
        if (!alive || m_latest != query)
            co_return; // an older query's failure: the newest one settles the list
        m_learners.clear();
        showFailure();
    }
}

void LearnerSearchModal::rowChosen(int index) {
    if (index >= 0 && index < m_learners.size())
        closeWith(QVariant::fromValue(m_learners.at(index)));
}
