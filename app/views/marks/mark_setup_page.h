#pragma once
// The mark setup page ("/MarkSetupPage"): the teacher picks a grade, ticks the class's subjects
// among the school's standard and custom subjects of that grade, adds or deletes custom subjects,
// manages each subject's tasks, and "Done" links the ticked subjects to the selected class before
// mark capture opens. The class's current subjects start ticked, so "Done" keeps them unless the
// teacher unticks them.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/keys_in_flight.h"
#include "models/learners/classes_model.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class KDropDown;
class KButton;
class KSwitch;
class QLabel;
class QPushButton;
class QVBoxLayout;

class MarkSetupPage : public QWidget {
    Q_OBJECT
public:
    // `args`: the route's arguments ({"className", "teacher", "grade"}), null when none.
    explicit MarkSetupPage(Json args = {}, QWidget *parent = nullptr);

    // The ticked subjects (names and record ids, added and removed together).
    const QStringList &selectedSubjects() const { return m_selectedNames; }
    const QList<int> &selectedSubjectIds() const { return m_selectedIds; }
    QString grade() const { return m_grade; }
    bool isLoading() const { return m_loading; }
    const QList<SubjectModal> &subjects() const { return m_subjects; }
    QString statusText() const;
    bool sasamsBannerShown() const;

    void chooseGrade(const QString &label);
    void setShowAll(bool on);
    void toggle(const SubjectModal &subject);
    QCoro::Task<> loadSubjects();
    QCoro::Task<> showAddCustomSubjectDialog();
    QCoro::Task<> confirmDeleteCustomSubject(SubjectModal subject);
    QCoro::Task<> done();
    void showTaskManagement(const SubjectModal &subject);

private:
    QCoro::Task<> loadClassSubjects();
    // "Add Custom Subject"'s write, run while the dialog stays open: true once confirmed; a refusal
    // or failure shows its error.
    static QCoro::Task<bool> addCustomSubject(QPointer<MarkSetupPage> page, QStringList values);
    void renderSubjects();
    QWidget *subjectTile(const SubjectModal &s);
    void keyboardFromDeleted(const SubjectModal &deleted);
    bool isTicked(const SubjectModal &s) const;

    Json m_args;
    QString m_grade;
    bool m_showAll = false;
    bool m_loading = false;
    bool m_failed = false;
    bool m_classSubjectsKnown = false;
    bool m_addKeptOffline = false; // the last custom subject added was kept offline, not yet at the school
    int m_loadGeneration = 0;
    // The school and session the page was opened for: its class, subjects and tasks are that school's.
    SentFor m_openedFor = SentFor::now();
    QList<SubjectModal> m_subjects;
    QStringList m_selectedNames;
    QList<int> m_selectedIds;
    KeysInFlight<int> m_deleting; // ids of the custom subjects whose delete is out

    KDropDown *m_gradeDrop = nullptr;
    KSwitch *m_showAllSwitch = nullptr;
    QPushButton *m_addCustom = nullptr;
    QWidget *m_sasams = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_list = nullptr;
    // The subject tiles are built again on every tick and load: the keyboard goes back to the
    // same subject's control (else Qt handed it on to Back).
    KeyboardKeeper m_listKeyboard{nullptr};
    QVBoxLayout *m_listLayout = nullptr;
    KButton *m_done = nullptr;
};
