#pragma once
// The learner search sheet opened by the modal form of LearnerAutoComplete: lists the selected
// school's learners for the typed text and closes with the tapped learner (null otherwise).
#include <QList>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "widgets/input/person_search_sheet.h"

class LearnerSearchModal : public PersonSearchSheet {
    Q_OBJECT
public:
    LearnerSearchModal(const QString &label, const QString &initialQuery, int debounceMs, QWidget *parent = nullptr);
    const QList<LearnersModal> &learners() const { return m_learners; }

protected:
    void search(const QString &query) override;
    void rowChosen(int index) override;

private:
    QCoro::Task<> fetchLearners(QString query);
    QList<LearnersModal> m_learners;
};
