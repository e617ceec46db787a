#pragma once
// One term's completion: the completed share, the incomplete learners and the subjects in three
// summary cards, then two tabs: the learners with missing subjects as one painted list (each
// leading to the learner's details, closing the dialog first) and the teachers with their marks
// per subject, built when that tab is first shown.
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class LearnerRowsView;
class QTabWidget;

class TermCompletionDialog : public QWidget {
    Q_OBJECT
public:
    using LearnerAction = std::function<void(const QString &learnerId)>;
    TermCompletionDialog(const QString &termName, const Json &term, const QString &year, LearnerAction onViewLearner,
                         QWidget *parent = nullptr);
    static QCoro::Task<> open(QString termName, Json term, QString year, LearnerAction onViewLearner);
    QTabWidget *tabs() const { return m_tabs; }
    // The incomplete learners; null when there are none.
    LearnerRowsView *learnerRows() const { return m_learnerRows; }

private:
    QWidget *learnersTab(const Json &learners, const QString &totalSubjects);
    QWidget *teachersTab(const Json &teachers);

    LearnerAction m_onViewLearner;
    QTabWidget *m_tabs = nullptr;
    LearnerRowsView *m_learnerRows = nullptr;
    QWidget *m_teachersPage = nullptr; // holds the teachers' cards once that tab has been shown
    Json m_teachers;
};
