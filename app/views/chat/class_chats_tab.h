#pragma once
// The Classes tab of the chat rooms screen: the classes of a parent's children, or of the learner
// linked to the user's own account, each with its class chat and a private chat with the class
// teacher. Both actions open the conversation screen.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/rx.h"
#include "models/learners/learner_class_model.h"
#include "views/chat/chat_ui.h"
#include "widgets/utils/write_in_flight.h"

class LoadFailedView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

struct LearnerClassGroup {
    QString learnerId;
    QString learnerName;
    QList<LearnerClassModel> classes;
};

class ClassChatsTab : public QWidget {
    Q_OBJECT
public:
    explicit ClassChatsTab(QWidget *parent = nullptr);

    Rx<bool> isLoadingClasses{false};
    Rx<QList<LearnerClassGroup>> learnerClassGroups;

    QCoro::Task<> loadClasses();
    bool isClassVerified(const LearnerClassModel &c) const;
    QCoro::Task<> joinClassChat(LearnerClassModel c);
    QCoro::Task<> chatWithTeacher(LearnerClassModel c);

private:
    void rebuild();
    QWidget *learnerHeader(const LearnerClassGroup &g);
    // `whose`: the learner the tile is listed under when several are (their buttons say it too).
    QWidget *classTile(const LearnerClassModel &c, const QString &whose);

    QStackedWidget *m_stack = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    LoadFailedView *m_someFailed = nullptr; // over the classes that loaded, naming the learners whose did not
    QStringList m_failedLearners;
    bool m_childrenUnread = false; // the learners (a parent's children, or the user's own) could not be read
    quint64 m_loadTurn = 0;        // loads started so far: only the newest one's answer is shown
    ChatUi::BusyIndicator m_busy;
    WriteInFlight m_action; // one class action at a time, held while the conversation it opened is shown
};
