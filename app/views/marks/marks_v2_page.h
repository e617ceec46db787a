#pragma once
// The marks capture page: one tab per subject of the selected class, the term chips, the criteria
// bar with each criterion's weighting and completion, and one mark field per learner for the
// selected criterion or sub-task; grouped criteria show their sub-task cards, each learner's
// weighted total and the sub-tasks still missing. Criteria and sub-tasks are added, edited and
// deleted from here; Save sends the pending marks of every term.
//
// Typing touches one field: the learner's own total and the selected criterion's completion are
// redrawn, nothing else.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/classes_model.h"
#include "models/marks/marks_capture_state.h"
#include "utils/http_service.h"

class KButton;
class PlainAppBar;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

class MarksV2Page : public QWidget {
    Q_OBJECT
public:
    explicit MarksV2Page(QWidget *parent = nullptr);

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

    // Dialogs (each runs to its end, the backend call and reload included).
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
    QList<QLineEdit *> markFields() const;
    QLabel *totalChip(int learner) const;
    QLabel *missingLine(int learner) const;
    QString completionText(int entry) const;
    QList<QPushButton *> entryCards() const { return m_cards; }
    QList<QPushButton *> subTaskCards() const { return m_subCards; }
    QTabBar *subjectTabs() const { return m_tabs; }
    QString emptyText() const;
    // The export: the preview sheet of the selected subject's mark list, then the file.
    QCoro::Task<> exportMarks() { return showExportPreview(); }
    // The loaded term as a table: "No", "Learner Name", one column per criterion or sub-task.
    QList<QStringList> loadedTermTable() const;

private:
    struct RowWidgets {
        QLineEdit *edit = nullptr;
        QLabel *chip = nullptr;
        QLabel *missing = nullptr;
        QLabel *note = nullptr; // a criterion mark that is not a number
    };
    struct CardWidgets {
        QProgressBar *bar = nullptr;
        QLabel *percent = nullptr;
    };

    QCoro::Task<> loadConfig();
    QCoro::Task<> getSubjects();
    QCoro::Task<> loadAllGroupedMarks(QList<SubjectCriterionModel> rows, int generation);
    QCoro::Task<> getMarksSubAssignment(SubjectCriterionModel subTask, int generation);
    QCoro::Task<> afterEdit(WriteOutcome outcome, const char *failedText); // failedText: a literal
    QCoro::Task<> askTermChange(int index);

    void build();
    void render();
    void renderHeader();
    void renderRows();
    QWidget *termRow();
    QWidget *weightingSummary();
    QWidget *criteriaBar();
    QWidget *subTaskStrip();
    QWidget *breadcrumb();
    void updateRow(int learner);
    void updateSelectedCard();
    void onEdited(int learner, const QString &text);
    const CriterionItem *selectedEntry() const;
    SubjectCriterionModel currentSubTaskRow() const;
    void changeTerm(int index);
    void openHistory();
    void exportPdf();
    QCoro::Task<> showExportPreview();

    MarksCaptureState m_state;
    QList<SubjectModal> m_subjects;
    int m_subject = 0;
    bool m_loading = true;
    bool m_saving = false;
    bool m_exporting = false;
    bool m_customTerms = false;
    int m_termCount = 4;
    QStringList m_termNames;
    int m_generation = 0;

    PlainAppBar *m_bar = nullptr;
    QTabBar *m_tabs = nullptr;
    QWidget *m_loadingBox = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_headerLayout = nullptr;
    QScrollArea *m_list = nullptr;
    QLabel *m_empty = nullptr;
    KButton *m_save = nullptr;
    QLabel *m_weighting = nullptr;
    QList<QPushButton *> m_cards;
    QList<CardWidgets> m_cardParts;
    QList<QPushButton *> m_subCards;
    QList<RowWidgets> m_rows;
    bool m_rowsForSubTask = false;
};
