#pragma once
// The learners of a dashboard figure (a performance category, the absent learners): one row per
// learner with the grade, the name, the average (or the completed and missing task counts), and
// actions to type missing marks (which closes the list first) and to view the learner's details
// (which leaves the list open beneath the new page). The rows are one painted list.
#include <QColor>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class LearnerRowsView;
class QLabel;

class LearnerListDialog : public QWidget {
    Q_OBJECT
public:
    using LearnerAction = std::function<void(const QString &learnerId)>;
    LearnerListDialog(const QString &title, const Json &learners, const QColor &color, LearnerAction onViewDetails,
                      LearnerAction onInputMarks, QWidget *parent = nullptr);
    static QCoro::Task<> open(QString title, Json learners, QColor color, LearnerAction onViewDetails, LearnerAction onInputMarks);

    QLabel *titleLabel() const { return m_title; }
    LearnerRowsView *rows() const { return m_rows; }
    // The rows' actions, in their columns' order.
    enum Action { InputMarks, ViewDetails };
    // A learner's id as handed on: "learner_id" as text, empty when missing.
    static QString learnerId(const Json &entry);

private:
    QLabel *m_title = nullptr;
    LearnerRowsView *m_rows = nullptr;
    LearnerAction m_onViewDetails;
    LearnerAction m_onInputMarks;
};
