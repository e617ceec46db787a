#pragma once
// The Going Home view of the item dialog: the parent's children with a "Select" button each (and
// "Select All Learners" for two or more), which open the going-home code dialogs: the code as a QR
// symbol large enough to scan from a phone held to the screen, and the code's text.
#include <QList>
#include <QWidget>

#include "models/home/going_home_codes.h"

class GoingHomeView : public QWidget {
    Q_OBJECT
public:
    explicit GoingHomeView(qint64 learnerId, QWidget *parent = nullptr);
    QList<GoingHomeLearner> children() const { return m_children; }
    QString parentId() const { return m_parentId; }
    QString currentLearner() const { return m_current; }

    // Opens the code dialog of one child, or of all of them.
    static void showGoingHomeQRCode(const GoingHomeLearner &learner, const QString &parentId);
    static void showAllLearnersQRCode(const QList<GoingHomeLearner> &learners, const QString &parentId);

private:
    QList<GoingHomeLearner> m_children;
    QString m_parentId;
    QString m_current;
};

// The dialogs themselves (one child, or all children).
namespace GoingHomeDialogs {
QWidget *singleDialog(const QString &code, const GoingHomeLearner &learner, const QString &reason);
QWidget *allDialog(const QString &code, const QList<GoingHomeLearner> &learners, const QString &reason);
} // namespace GoingHomeDialogs
