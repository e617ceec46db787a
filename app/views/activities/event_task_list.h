#pragma once
// An event's tasks in its "View Task" panel: the done count as a bar and a row per task with its
// done/open toggle, or "No tasks available.", or the failed read with Retry. The events controller
// signals every change of its own (each read of the events, each step of a task's change); the
// list builds again only the rows whose task changed, and keeps the keyboard on the toggle it was on.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "models/activities/activities_model.h"
#include "widgets/utils/keyboard_keeper.h"

class QProgressBar;
class QVBoxLayout;

class EventTaskList : public QWidget {
    Q_OBJECT
public:
    // `onToggle(taskId, newStatus)`: a task's toggle pressed ("1" done, "0" open).
    EventTaskList(QString actId, std::function<void(const QString &, const QString &)> onToggle, QWidget *parent = nullptr);
    // The control that comes after the list in Tab order: rows built later go before it.
    void setTabBefore(QWidget *next) { m_tabBefore = next; }
    // How many task rows were built so far, for tests.
    int rowBuilds() const { return m_rowBuilds; }

private:
    enum class Shown { Nothing, Failed, NoTasks, Tasks };
    void refresh();
    // The keyboard on the toggle of a task no longer listed goes to a neighbour's, not the first's.
    void keyboardOffGoneTasks(const QList<ActivitiesTaskModel> &tasks);
    void showOnly(QWidget *state, Shown shown);
    void showTasks(const QList<ActivitiesTaskModel> &tasks, int done);
    QWidget *buildRow(const ActivitiesTaskModel &t);
    void placeInTabOrder(int row);

    QString m_actId;
    std::function<void(const QString &, const QString &)> m_onToggle;
    QVBoxLayout *m_layout = nullptr;
    Shown m_shown = Shown::Nothing;
    QProgressBar *m_bar = nullptr;
    QList<ActivitiesTaskModel> m_tasks; // what each row of m_rows was built from
    QList<QWidget *> m_rows;
    QPointer<QWidget> m_tabBefore;
    KeyboardKeeper m_keyboard{this};
    int m_rowBuilds = 0;
};
