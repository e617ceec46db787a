#pragma once
// The classes one learner belongs to, each with its grade, teacher and class chat: "Join Class
// Chat" opens the class's chat room; "Chat with Teacher" says direct messaging is coming.
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/learners/learner_class_model.h"

struct ChatRoomModel;
class QVBoxLayout;

class ClassesPage : public QWidget {
    Q_OBJECT
public:
    explicit ClassesPage(QString learnerId, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString message() const { return m_message; }
    QList<LearnerClassModel> classes() const { return m_classes; }

    QCoro::Task<> loadClasses();
    void chatWithTeacher(const LearnerClassModel &c);
    void joinClassChat(const LearnerClassModel &c);
    // The room a class's chat opens, built from the class record alone.
    static ChatRoomModel roomFor(const LearnerClassModel &c, const QString &schoolId);

private:
    void render();
    QWidget *classCard(const LearnerClassModel &c);
    QString m_learnerId;
    bool m_loading = true;
    QList<LearnerClassModel> m_classes;
    QString m_message;
    QVBoxLayout *m_body = nullptr;
};
