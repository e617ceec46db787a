#pragma once
// The marks capture page: one tab per subject of the selected class, the term chips, the criteria
// bar with each criterion's weighting and completion, and one mark field per learner for the
// selected criterion or sub-task; grouped criteria show their sub-task cards, each learner's
// weighted total and the sub-tasks still missing. Criteria and sub-tasks are added, edited and
// deleted from here; Save sends the pending marks of every term.
//
// The learner rows are one table view over a model; typing touches one field: the learner's own
// row and the selected criterion's card are redrawn, nothing else.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/keys_in_flight.h"
#include "models/learners/classes_model.h"
#include "models/marks/marks_capture_state.h"
#include "services/marks/marks_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "widgets/utils/keyboard_keeper.h"

class KButton;
class LoadFailedView;
class MarksCriteriaBar;
class MarksGridModel;
class MarksGridView;
class PlainAppBar;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QPushButton;
class QTabBar;
class QVBoxLayout;

class MarksV2Page : public QWidget {
    Q_OBJECT
public:
    explicit MarksV2Page(QWidget *parent = nullptr);
    ~MarksV2Page() override;

    // (Re)loads the selected subject's criteria and marks for the selected term; an index selects
    // another subject first.
    QCoro::Task<> getSubjectCriteria(std::optional<int> index = std::nullopt);
    // Shows a loaded term at once: its criterion rows and criterion marks (the benchmark's way in).
    void showLoaded(const QList<SubjectCriterionModel> &rows, const QList<LearnerCriterionData> &marks);
    // Save: every pending mark of every term.
    QCoro::Task<> submitAllMarks();
    // The term chip i (asks first when sub-task marks are pending).
    void tapTerm(int index);
    // The criteria bar entry i, and the sub-task card i of the selected grouped entry.
    QCoro::Task<> selectEntry(int index);
    QCoro::Task<> selectSubTask(int index);
    void setDrillDown(bool on);

    // Dialogs (each runs to its end, the backend call and reload included; the dialog stays open
    // until its write is confirmed).
    QCoro::Task<> showAddCriterionDialog();
    QCoro::Task<> showAddActivityDialog(SubjectCriterionModel row);
    QCoro::Task<> showEditActivityDialog(SubjectCriterionModel row);
    QCoro::Task<> showEditCriterionDialog(SubjectCriterionModel row);
    QCoro::Task<> showCriterionOptions(SubjectCriterionModel row);

    // What the page shows, for tests and the benchmark.
    MarksCaptureState &state() { return m_state; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const QList<SubjectModal> &subjects() const { return m_subjects; }
    int selectedSubject() const { return m_subject; }
    QStringList termLabels() const;
    QString termLabel(int index) const;
    QString titleText() const;
    QString weightingText() const;
    // The learner rows: the view, its model, and per learner the mark, the total chip, the
    // "Missing: " line and whether the not-a-number note shows.
    MarksGridView *markGrid() const { return m_grid; }
    MarksGridModel *markModel() const { return m_model; }
    int markRowCount() const;
    QString markText(int learner) const;
    QString totalText(int learner) const;
    QString missingText(int learner) const;
    bool noteShown(int learner) const;
    // The line edit of a learner's mark field, opened for typing (none when the field is read-only).
    QLineEdit *markEditor(int learner);
    QString completionText(int entry) const;
    MarksCriteriaBar *criteriaBar() const { return m_criteria; }
    QList<QPushButton *> subTaskCards() const { return m_subCards; }
    QTabBar *subjectTabs() const { return m_tabs; }
    QString emptyText() const;
    // The marks of the subject on screen could not all be read: said so with Retry, in place of
    // the fields (empty fields would read as marks not yet given).
    LoadFailedView *marksFailedView() const { return m_marksFailedView; }
    LoadFailedView *tasksFailedView() const { return m_tasksFailedView; }
    // The export: the preview sheet of the selected subject's mark list, then the file.
    QCoro::Task<> exportMarks() { return showExportPreview(); }
    // The loaded term as a table: "No", "Learner Name", one column per criterion or sub-task.
    QList<QStringList> loadedTermTable() const;

private:
    QCoro::Task<> loadConfig();
    QCoro::Task<> getSubjects();
    QCoro::Task<> loadAllGroupedMarks(QList<SubjectCriterionModel> rows, int generation);
    // True while the page is shown and no newer load has started: reads are not sent for a page left.
    std::function<bool()> stillShown(QPointer<MarksV2Page> alive, int generation) const;
    QCoro::Task<> getMarksSubAssignment(SubjectCriterionModel subTask, int generation);
    // Shows sub-task `subTaskIndex` of grouped entry `entryIndex` and reads its marks, returning
    // once they are shown.
    QCoro::Task<> openSubTask(int entryIndex, int subTaskIndex);
    QCoro::Task<> afterEdit(MarksWrite outcome, const char *failedText); // failedText: a literal
    // Delete pressed in a task's (subTask false) or a sub-task's edit dialog: asked, sent once however
    // often it is confirmed, still said when the page has gone, and the row forgotten once taken.
    QCoro::Task<> deleteFromEdit(SubjectCriterionModel row, bool subTask, QString deleteTitle, QString deleteText);
    // Reads the subject again and goes back to the criterion and sub-task the teacher was on
    // (a save that got no reply in time; the reload itself starts at the first criterion).
    QCoro::Task<> readAgainKeepingPlace();
    // A dialog's write answered: one that went out and got no reply in time has the page read the
    // subject again behind the dialog (which keeps what was typed); one kept on this computer to
    // be sent later is noted for afterDialogWrite.
    static void settleDialogWrite(QPointer<MarksV2Page> page, const WriteOutcome &outcome);
    // After a dialog closed on its confirmed write: the subject is read again, unless the write
    // was kept offline (the school does not have it yet, and the read would fail offline and show
    // the tasks as not loadable): then that is said and the page stays as it was.
    QCoro::Task<> afterDialogWrite();
    // The dialogs' writes, run while their dialog stays open: true once confirmed; a refusal or
    // failure shows its error.
    static QCoro::Task<bool> addCriterion(QPointer<MarksV2Page> page, QStringList values);
    static QCoro::Task<bool> addActivity(QPointer<MarksV2Page> page, SubjectCriterionModel row, QStringList values);
    static QCoro::Task<bool> updateActivity(QPointer<MarksV2Page> page, SubjectCriterionModel row, QStringList values);
    static QCoro::Task<bool> updateCriterion(QPointer<MarksV2Page> page, SubjectCriterionModel row, QStringList values);
    QCoro::Task<> askTermChange(int index);
    QCoro::Task<> leave(); // Back: asks first while marks are not saved

    void build();
    void render();
    void renderHeader();
    void renderRows();
    void keyboardAfterStrip(const QString &card);
    void buildHeader();
    void updateTermChips();
    void updateWeightingSummary();
    QWidget *subTaskStrip();
    QWidget *breadcrumb();
    void updateSelectedCard();
    const CriterionItem *selectedEntry() const;
    SubjectCriterionModel currentSubTaskRow() const;
    void changeTerm(int index);
    void openHistory();
    QCoro::Task<> historyThenReload();
    void exportPdf();
    QCoro::Task<> showExportPreview();

    MarksCaptureState m_state;
    QList<SubjectModal> m_subjects;
    int m_subject = 0;
    bool m_loading = true;
    bool m_criteriaFailed = false; // the selected subject's tasks did not load
    bool m_marksFailed = false;    // a read of its marks did not answer (since the last load)
    bool m_saving = false;
    // The school and session the page was opened for: its learners and tasks are that school's.
    SentFor m_openedFor = SentFor::now();
    bool m_editKeptOffline = false; // the last dialog's write was kept offline
    bool m_exporting = false;
    bool m_customTerms = false;
    int m_termCount = 4;
    QStringList m_termNames;
    int m_generation = 0;
    KeysInFlight<int> m_deletingTasks;    // ids of the tasks whose delete is out
    KeysInFlight<int> m_deletingSubTasks; // ids of the sub-tasks whose delete is out

    PlainAppBar *m_bar = nullptr;
    QWidget *m_history = nullptr;
    QTabBar *m_tabs = nullptr;
    QWidget *m_loadingBox = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_headerLayout = nullptr;
    MarksGridModel *m_model = nullptr;
    MarksGridView *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    LoadFailedView *m_marksFailedView = nullptr;
    LoadFailedView *m_tasksFailedView = nullptr; // the selected subject's tasks did not load
    KButton *m_save = nullptr;
    // The subject tabs, term chips and fields hide while a subject loads: the keyboard waits on
    // the page and goes back to the control that had it (else Qt handed it on to Save).
    KeyboardKeeper m_loadKeyboard{this};
    // The criterion and sub-task the rows last showed: a field being typed into opens again only
    // when the rows are shown anew for the same ones.
    int m_rowsCriterion = -1;
    QString m_rowsSubTaskKey;
    QLabel *m_weighting = nullptr;
    QWidget *m_termRow = nullptr;
    QHBoxLayout *m_termLayout = nullptr;
    QList<QPushButton *> m_termChips;
    QStringList m_chipLabels;
    int m_chipSelected = -1;
    QWidget *m_weightStrip = nullptr;
    QLabel *m_weightIcon = nullptr;
    QLabel *m_weightText = nullptr;
    int m_weightOk = -1;
    MarksCriteriaBar *m_criteria = nullptr;
    QPushButton *m_addSubtaskLink = nullptr;
    QWidget *m_subTaskStrip = nullptr;
    QWidget *m_breadcrumb = nullptr;
    QList<QPushButton *> m_subCards;
    // Sub-task id -> where its marks were shown ("Mathematics, Project: Research").
    QHash<QString, QString> m_subTaskPlaces;
};
