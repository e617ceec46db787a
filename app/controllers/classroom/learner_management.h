#pragma once
// The learner management page's work: the school's learners page by page, one selected learner,
// the scanned-code lookup, adding a learner to the school and removing the selected one, the
// class-type tabs (a teacher's classes of one type) and creating a class (optionally copying the
// learners of another). Owned by the page; the selections live in ClassController.
//
// Writes count only when the backend confirmed them: a refusal shows the backend's text.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/rx.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"
#include "services/learners/class_service.h"

class LearnerManagement : public Notifier {
    Q_OBJECT
public:
    static constexpr const char *kAddNewClass = "+ Add New Class";

    explicit LearnerManagement(QObject *parent = nullptr);

    // The tabs after "All Learners": one per class type sorted by name ignoring case, none for
    // "academic"; "akademies" reads "Academic", "koshuis" "Hostel".
    struct TypeTab {
        ClassTypesModel type;
        QString title;
    };
    static QList<TypeTab> typeTabs(QList<ClassTypesModel> types);

    // The page's opening loads: the class types (asked afresh) and the discipline types.
    QCoro::Task<> loadClassTypes();
    QCoro::Task<> loadDisciplineData();
    bool loadingClassTypes() const { return m_loadingClassTypes; }

    // One page of all learners (the backend decides the page's size); nullopt when it could not be
    // loaded.
    static QCoro::Task<std::optional<QList<LearnersModal>>> loadPage(int pageIndex, QString search);

    // A tap: the learner alone becomes the selection, or nothing when it was the selected one.
    static void handleSelection(const LearnersModal &l);
    static bool isSelected(const LearnersModal &l);
    // A long press: the learner's current record ("getChildStatus", else the tapped one),
    // made the selected learner; the held selected class's id becomes "0" (a copy: the class
    // list keeps its own).
    static QCoro::Task<LearnersModal> prepareSheet(LearnersModal tapped);

    // A scanned or typed code: a loaded learner by id or admission number, else the school's
    // learner for the code; none (and "Not Found") when there is none.
    static QCoro::Task<std::optional<LearnersModal>> lookupCode(QString code);

    // Add New Learner. The first failing check's message, else none.
    static std::optional<QString> checkNewLearner(const NewSchoolLearner &l);
    // Trims the texts; the SA-SAMS number defaults to the admission number.
    static NewSchoolLearner normalised(NewSchoolLearner l);
    // A write to the school's learners and the first page read again after it: true when the
    // write was confirmed; the page is none when the write failed or the reload could not be had.
    // `outcomeUnknown`: it went out and no reply came in time (it may have been done); the first
    // page is then read again too.
    struct LearnerWrite {
        bool done = false;
        bool outcomeUnknown = false;
        std::optional<QList<LearnersModal>> firstPage;
        explicit operator bool() const { return done; }
    };
    // Sends it; confirmed: the first page reloads and "Learner added successfully".
    static QCoro::Task<LearnerWrite> addLearner(NewSchoolLearner l);
    // Remove the first selected learner: its check ("No Selection", "Invalid learner selected").
    static std::optional<QString> checkRemoval();
    // Removes the learner with `id` (the one the user confirmed), else the first selected.
    static QCoro::Task<LearnerWrite> removeSelected(QString id = QString());

    // Class-type tabs.
    QStringList teacherClasses() const { return m_teacherClasses; }
    // The chosen teacher's classes could not be read: none are offered, not even "+ Add New
    // Class" (the class may exist already), until they are read.
    bool teacherClassesFailed() const { return m_teacherClassesFailed; }
    void clearTab();
    QCoro::Task<> chooseTeacher(TeachersModel teacher, QString typeId);
    static void chooseClass(const QString &name);
    static QStringList doneChecks(); // "Please select a teacher", "Please select a class"
    // "Create": the first failing check's message (in English; shown in the user's language), else none.
    static std::optional<QString> checkCreate(const QString &name, const QString &typeId);
    // Creates the class; when created (also without the learners to copy, which answers false),
    // the teacher's classes are read again and the class whose name holds the new name becomes the
    // selected class.
    QCoro::Task<bool> createClass(QString name, QString typeId, QString duplicateFromId);
    // The duplicate list: the school's classes sorted by display name; none when the request failed.
    static QCoro::Task<std::optional<QList<ClassesModel>>> schoolClasses();

private:
    void changed() { notify(); }
    bool m_loadingClassTypes = true;
    // The teacher's classes as read (a failed read offers none), with "+ Add New Class".
    void showTeacherClasses(const std::optional<QList<ClassesModel>> &classes);
    QStringList m_teacherClasses;
    bool m_teacherClassesFailed = false;
    int m_teacherLoad = 0;
};
