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
    // Its fixed size, which the dialog frame centres: the frame sizes and places a dialog by its
    // hint, and the layout's smaller hint put the dialog off centre, its foot (and Save) past the
    // bottom of an 800 by 600 window.
    QSize sizeHint() const override { return minimumSize(); }
    bool hasHeightForWidth() const override { return false; }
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
