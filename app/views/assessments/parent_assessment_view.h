#pragma once
// "/assessments/parent/:learnerId" (and the body of the parents' dashboard once a child is
// chosen): one learner's assessments with a result chip each. The list is the learner's own,
// kept by the controller apart from the school-wide list staff screens load.
#include <QStringList>
#include <QWidget>

#include "models/assessments/assessment.h"

class AssessmentController;
class QVBoxLayout;

class ParentAssessmentView : public QWidget {
    Q_OBJECT
public:
    explicit ParentAssessmentView(int learnerId, bool withTitleBar = true, QWidget *parent = nullptr);

    int learnerId() const { return m_learnerId; }
    // Each card as "title | subject • class | chip"; the loading or empty text.
    QStringList cardTexts() const;
    QString stateText() const;
    // The chip of one assessment: the learner's own percentage (or score) when the reply carries
    // it, else "No result yet" (others of the class are marked) or "Not marked".
    static QString chipText(const Assessment &a);

private:
    void render();

    int m_learnerId = 0;
    bool m_loading = true;
    AssessmentController *m_controller = nullptr;
    QVBoxLayout *m_host = nullptr;
    QWidget *m_content = nullptr;
};
