#pragma once
// The bulk invoice wizard (route "/fees_bulk_invoice_wizard"): five steps over the wizard's
// state (fee structures, learners, invoice details, the backend's preview, the results with
// retry and adding a parent). The learner list is one model with a view, so thousands of
// learners list and tick without rebuilding rows.
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "controllers/fee_billing/bulk_invoice_wizard_controller.h"

class KButton;
class KTextField;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class ShownPageStack;
class QVBoxLayout;

// The learners of the individual choice as tick rows: name + surname over grade - class.
class WizardLearnerModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit WizardLearnerModel(BulkInvoiceWizardController *wizard, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The learner list was replaced.
    void reload();
    // One learner's tick changed (every row with that id).
    void ticked(qint64 id);
    // Every tick may have changed.
    void allTicksChanged();

private:
    BulkInvoiceWizardController *m_wizard;
    QHash<qint64, QList<int>> m_rowsById;
};

class FeesBulkInvoiceWizard : public QWidget {
    Q_OBJECT
public:
    explicit FeesBulkInvoiceWizard(const Json &preSelectedLearners = Json(), QWidget *parent = nullptr);

    BulkInvoiceWizardController *wizard() const { return m_wizard; }
    bool isLoading() const { return m_wizard->isLoading(); }
    QListView *learnerList() const { return m_learnerList; }
    WizardLearnerModel *learnerModel() const { return m_learnerModel; }
    // The card on show (step index), for tests.
    int shownStep() const;
    // Opens the add-parent dialog for a failed learner.
    void showAddParentDialog(qint64 learnerId, const QString &learnerName);

private:
    void build();
    QWidget *buildStep1();
    QWidget *buildStep2();
    QWidget *buildStep3();
    QWidget *buildStep4();
    QWidget *buildStep5();
    QWidget *stepCard(int step, QWidget *content, QWidget *navigation);
    QWidget *navigation(int step, bool showGenerate);
    void refresh();
    void refreshStepper();
    void refreshStep1();
    void toRefusal();
    void refreshStep2();
    void refreshStep3();
    void refreshStep4();
    void refreshStep5();
    void buildMoreFailedRows();
    void buildFailedRows(int end);
    // Lists the failed learners given, keeping the rows built for unchanged outcomes.
    void showFailedRows(QList<BulkInvoiceWizardController::FailedLearner> now);
    QWidget *failedRow(const BulkInvoiceWizardController::FailedLearner &f, QList<QWidget *> &addButtons);
    void focusStep(int step);
    void keepKeyboardWhileOff(KButton *button, bool off, bool &waits);
    void applyPreSelection();

    BulkInvoiceWizardController *m_wizard = nullptr;
    Json m_preSelected;
    QStackedWidget *m_body = nullptr;   // progress, steps
    ShownPageStack *m_steps = nullptr;  // the five cards
    QList<QLabel *> m_circles, m_stepLabels;
    QList<QWidget *> m_connectors;

    // Step 1.
    QVBoxLayout *m_structureRows = nullptr;
    QList<qint64> m_shownStructureIds;
    QHash<qint64, QCheckBox *> m_structureBoxes;
    QLabel *m_noStructures = nullptr;
    QWidget *m_structuresFailed = nullptr; // the structures could not be read, with Retry
    // Step 2.
    QWidget *m_learnersFailed = nullptr;   // the learners could not be read, with Retry
    QRadioButton *m_all = nullptr, *m_byGrade = nullptr, *m_individual = nullptr;
    QWidget *m_gradeBox = nullptr, *m_individualBox = nullptr, *m_allBox = nullptr;
    QWidget *m_gradeChips = nullptr;
    QStringList m_shownGrades;
    QHash<QString, QPushButton *> m_gradeButtons;
    QLabel *m_gradeCount = nullptr, *m_allLine = nullptr;
    QListView *m_learnerList = nullptr;
    WizardLearnerModel *m_learnerModel = nullptr;
    int m_learnersShown = -1;
    // Step 3.
    KTextField *m_dueDate = nullptr, *m_terms = nullptr, *m_templateName = nullptr;
    QCheckBox *m_saveTemplate = nullptr;
    // Step 4.
    QStackedWidget *m_previewStack = nullptr; // calculating, none, figures
    QLabel *m_previewCount = nullptr, *m_previewAmount = nullptr, *m_previewVat = nullptr, *m_previewDue = nullptr;
    QLabel *m_previewStructures = nullptr, *m_previewTarget = nullptr;
    QLabel *m_previewTooLarge = nullptr; // says a figure shows a dash: too large to hold
    KButton *m_generate = nullptr;
    QPushButton *m_previewBack = nullptr; // off while a run is out
    // Step 5.
    QLabel *m_resultIcon = nullptr, *m_resultTitle = nullptr, *m_resultLine = nullptr;
    QLabel *m_resultGenerated = nullptr, *m_resultFailed = nullptr, *m_resultTotal = nullptr;
    QLabel *m_resultTooLarge = nullptr; // says the total shows a dash: the amounts add up past what an amount holds
    QWidget *m_failedBox = nullptr;
    QVBoxLayout *m_failedRows = nullptr;
    // A whole school can fail (no parents linked): its rows come a batch at a time as the list is
    // scrolled, or showing the results stops the window for seconds.
    static constexpr int kFailedRowBatch = 40;
    QScrollArea *m_failedScroll = nullptr;
    QList<BulkInvoiceWizardController::FailedLearner> m_failedList;
    int m_failedBuilt = 0;
    QLabel *m_parentNote = nullptr;
    KButton *m_retry = nullptr;
    bool m_generateKeyboardWaits = false, m_retryKeyboardWaits = false;
};
