#pragma once
// The sheet through which a parent links their account to their children by the children's ID
// numbers, with their own details and the relationship.
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class KButton;
class KDropDown;
class KTextController;
class KTextField;
class QVBoxLayout;

class ParentToLearnerSheet : public QWidget {
    Q_OBJECT
public:
    static const QStringList &relationships();
    // The first learner field's controller stays the caller's.
    ParentToLearnerSheet(KTextController *firstLearner, bool dismissible, QWidget *parent = nullptr);
    // Opens the sheet; without dismissible only "Go back" leaves it.
    static void open(KTextController *firstLearner, bool dismissible = true);

    void addLearnerField();
    QCoro::Task<> link();
    // The check before linking: empty when the form may be sent, else "title|message".
    QString check() const;
    QStringList learnerIds() const;

    QList<KTextField *> learnerFields() const { return m_learnerFields; }
    KTextField *field(const QString &name) const;
    KDropDown *relationshipDropDown() const { return m_relation; }
    KButton *linkButton() const { return m_link; }

private:
    QVBoxLayout *m_learners = nullptr;
    QList<KTextField *> m_learnerFields;
    QList<KTextController *> m_own;
    KDropDown *m_relation = nullptr;
    QString m_relationship;
    KButton *m_link = nullptr;
    bool m_linking = false;
};
