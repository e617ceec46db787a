#pragma once
// The tasks (assessment criteria) of one subject of one grade for a term of the current year:
// listed as cards, added, edited and deleted. Pushed by the mark setup page's "Manage Tasks".
#include <QList>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/keys_in_flight.h"
#include "models/learners/classes_model.h"
#include "models/marks/subject_criterion_model.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

struct MarksDialogButton;
struct MarksDialogField;
class QScrollArea;
class QVBoxLayout;
class QWidget;

class TaskManagementPage : public QWidget {
    Q_OBJECT
public:
    // openedFor: the school and session whose subject it is (Mark Setup's, when pushed from there).
    TaskManagementPage(SubjectModal subject, QString gradeLabel, SentFor openedFor = SentFor::now(), QWidget *parent = nullptr);

    QCoro::Task<> loadCriteria();
    void selectTerm(int index);
    QCoro::Task<> showAddTaskDialog();
    QCoro::Task<> showEditTaskDialog(SubjectCriterionModel task);
    QCoro::Task<> confirmDeleteTask(SubjectCriterionModel task);

    bool isLoading() const { return m_loading; }
    const QList<SubjectCriterionModel> &tasks() const { return m_tasks; }
    QString gradeNum() const;
    QString termNumber() const { return QString::number(m_term + 1); }
    QStringList cardTexts() const; // "title | subtitle" per card
    QStringList termLabels() const;
    // The floating add button and its distance from the page's bottom right corner.
    static constexpr int kAddSize = 56;
    static constexpr int kAddMargin = 16;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    // The add button at the list's bottom right corner, clear of its scroll bar.
    void placeAdd();
    void keyboardFromDeleted(const SubjectCriterionModel &deleted);
    // Add's and Edit's dialog: `fields` with Cancel and `confirm`; confirmed, says `done` (or that
    // it is kept offline) and reads the term's tasks again.
    QCoro::Task<> askTaskDialog(QString title, QList<MarksDialogField> fields, MarksDialogButton confirm, QString done);
    // The dialogs' writes, run while their dialog stays open: true once confirmed; a refusal or
    // failure shows its error.
    static QCoro::Task<bool> addTask(QPointer<TaskManagementPage> page, QStringList values);
    static QCoro::Task<bool> updateTask(QPointer<TaskManagementPage> page, SubjectCriterionModel task, QStringList values);

    SubjectModal m_subject;
    QString m_grade;
    QString m_dataYear;
    int m_term = 0;
    bool m_loading = true;
    bool m_failed = false; // the term's tasks did not load
    bool m_keptOffline = false; // the last add or edit was kept offline, not yet at the school
    int m_generation = 0;
    // The school and session the page was opened for: its subject and tasks are that school's.
    SentFor m_openedFor;
    QList<SubjectCriterionModel> m_tasks;
    KeysInFlight<int> m_deleting; // ids of the tasks whose delete is out
    QWidget *m_terms = nullptr;
    QWidget *m_add = nullptr;
    QScrollArea *m_scroll = nullptr;
    // The term chips and task cards are built again for each term and load: the keyboard goes
    // back to the chip or card that had it (else it was left nowhere).
    KeyboardKeeper m_keyboard{nullptr};
    QVBoxLayout *m_listLayout = nullptr;
};
