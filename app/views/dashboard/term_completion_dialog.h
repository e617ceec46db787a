#pragma once
// One term's completion: the completed share, the incomplete learners and the subjects in three
// summary cards, then two tabs: the learners with missing subjects (each leading to the learner's
// details, closing the dialog first) and the teachers with their marks per subject.
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class QTabWidget;

class TermCompletionDialog : public QWidget {
    Q_OBJECT
public:
    using LearnerAction = std::function<void(const QString &learnerId)>;
    TermCompletionDialog(const QString &termName, const Json &term, const QString &year, LearnerAction onViewLearner,
                         QWidget *parent = nullptr);
    static QCoro::Task<> open(QString termName, Json term, QString year, LearnerAction onViewLearner);
    QTabWidget *tabs() const { return m_tabs; }

private:
    QWidget *learnersTab(const Json &learners, const QString &totalSubjects);
    QWidget *teachersTab(const Json &teachers);

    LearnerAction m_onViewLearner;
    QTabWidget *m_tabs = nullptr;
};
