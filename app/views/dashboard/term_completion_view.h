#pragma once
// The "Term Completion Status" section's body: one card per term with its status chip, completion
// ring, counts and incomplete-learner banner; a term with incomplete learners opens its dialog.
#include <QWidget>
#include <functional>

#include "core/json.h"

class QBoxLayout;

class TermCompletionView : public QWidget {
    Q_OBJECT
public:
    using LearnerAction = std::function<void(const QString &learnerId)>;
    TermCompletionView(std::function<QString()> year, LearnerAction onViewLearner, QWidget *parent = nullptr);
    void setData(const Json &termCompletionStats);
    bool sideBySide() const { return m_side; }

    struct Status {
        QString label;
        QString icon;
        QColor color;
    };
    // "completed", "almost_complete", "in_progress", anything else not started.
    static Status statusOf(const Json &status);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    QWidget *termCard(const Json &term);

    std::function<QString()> m_year;
    LearnerAction m_onViewLearner;
    Json m_data = Json::object();
    bool m_built = false;
    bool m_side = false;
    QBoxLayout *m_cards;
};
