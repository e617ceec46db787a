#pragma once
// The state of one visit of the bulk invoice wizard: the fee structures and learners it loaded,
// the choices of its five steps, the checks between them, the preview, generation, retry and
// template requests with their fields, and the results with the merged retries. The page draws
// it; messages go out through BillingNotice.
//
// Learner ticks are kept in an ordered list with a set beside it, so ticking one learner of
// thousands costs a lookup, and they raise `learnerTicked` rather than `changed`.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "models/fees/fee_structure.h"
#include "models/learners/learners_modal.h"
#include "utils/gateway/sent_for.h"
#include "utils/money/money.h"

class BulkInvoiceWizardController : public Controller {
    Q_OBJECT
public:
    // What the learner step needs of a learner, read once when the list is loaded.
    struct Learner {
        qint64 id = 0;        // the whole number the id text spells (0: none)
        QString name;         // name + " " + surname
        QString detail;       // grade + " - " + register class
        QString grade;        // empty: no grade
    };
    struct FailedLearner {
        qint64 learnerId = 0;
        QString shownName;    // "learner_name", else "Learner #" + id
        QString reason;       // "reason", else "Unknown error"
        bool lacksParent = false; // the reason holds "no parent" (any case), and no parent was added since
    };

    explicit BulkInvoiceWizardController(QObject *parent = nullptr);

    // Loading: fee structures and learners together; "Error loading data: " + the first failure.
    QCoro::Task<> loadInitialData();
    // `unreadAmounts`: the structures whose amount was too large to hold or not an amount.
    void setFeeStructures(const QList<FeeStructure> &structures, QSet<qint64> unreadAmounts = {});
    void setLearners(const QList<LearnersModal> &learners);

    int currentStep() const { return m_step; }
    bool isLoading() const { return m_loading; }
    bool isGenerating() const { return m_generating; }

    // Step 1.
    const QList<FeeStructure> &feeStructures() const { return m_structures; }
    // The fee structures could not be read and none are held: not "No fee structures available".
    bool structuresUnread() const { return m_structuresFailed && m_structures.isEmpty(); }
    const QList<qint64> &selectedStructureIds() const { return m_structureIds; }
    bool isStructureSelected(qint64 id) const { return m_structureIds.contains(id); }
    // A structure whose amount did not read is not taken: its invoices would go out for an amount
    // nobody has seen (or for R 0.00); the notice says why.
    void setStructureSelected(qint64 id, bool selected);
    bool amountUnread(qint64 id) const { return m_unreadAmounts.contains(id); }
    const FeeStructure *structureById(qint64 id) const;

    // Step 2.
    const QList<Learner> &loadedLearners() const { return m_learners; }
    // The learners could not be read and none are held: not "all 0 learners".
    bool learnersUnread() const { return m_learnersFailed && m_learners.isEmpty(); }
    const QString &targetType() const { return m_targetType; }
    void setTargetType(const QString &type);
    QStringList availableGrades() const;
    const QStringList &selectedGrades() const { return m_grades; }
    void setGradeSelected(const QString &grade, bool selected);
    const QList<qint64> &selectedLearnerIds() const { return m_learnerIds; }
    bool isLearnerSelected(qint64 id) const { return m_learnerSet.contains(id); }
    void setLearnerSelected(qint64 id, bool selected);
    void selectAllLearners();
    void clearLearners();
    int filteredLearnerCount() const;
    // The learners the requests target, in the order of the choice; no 0 ids, no repeats.
    QList<qint64> targetLearnerIds() const;

    // Step 3.
    QString dueDate;
    QString paymentTerms = QStringLiteral("30");
    bool includeDiscounts = true;
    bool includeVat = true;
    bool autoEmail = true;
    bool shouldSaveTemplate = false;
    QString templateName;

    // Navigation: the check of the step left (its message shown), then one step on.
    bool nextStep();
    // Why the last nextStep() stayed ("" when it went on).
    const QString &refusal() const { return m_refusal; }
    // One step back; nothing while a generation or retry is out.
    void previousStep();

    // Requests.
    Json previewFields() const;
    Json generationFields(const QList<qint64> &learnerIds) const;
    Json templateFields() const;
    QCoro::Task<> generatePreview();
    QCoro::Task<> generateInvoices();
    QCoro::Task<> retryFailedLearners();
    // Adds a parent to a failed learner; true when the backend confirmed (the dialog closes).
    QCoro::Task<bool> addParent(qint64 learnerId, QString name, QString surname, QString email, QString cell);
    void newBatch();

    // Step 4 and the results.
    const Json &previewData() const { return m_preview; }
    const Json &generationResult() const { return m_result; }
    qint64 generatedCount() const;
    qint64 failedCount() const;
    QList<FailedLearner> failedLearners() const;
    // The sum of the generated invoices' amounts; none when one of them does not read or they add
    // up past what an amount holds.
    std::optional<Money> totalAmount() const;
    // An amount of the generated invoices is there but does not read (not a number).
    bool invoiceAmountUnread() const;
    bool allDone() const { return failedCount() == 0 && generatedCount() > 0; }

signals:
    void learnerTicked(qint64 id);
    void stepChanged(int step);

private:
    // What is left to say of a failed read (empty when it read, or the gateway has said the reason).
    QCoro::Task<QString> loadFeeStructures();
    QCoro::Task<QString> loadLearners();
    // Sends one generation request (the caller has raised the generating flag). A failure lowers
    // the flag, says why (that `job` may still be running when the outcome is unknown, else
    // `errorPrefix` and the error) and gives none. Said also when the wizard has been closed
    // meanwhile, unless the user has signed out or moved to another school.
    QCoro::Task<std::optional<Json>> sendGeneration(Json fields, QString job, QString errorPrefix, SentFor sentFor);
    void setStep(int step);
    // The fee structures and learners held were read for another session or school: they, the
    // choices made of them and any results are dropped (the step shows they could not be read,
    // with Retry). True when they were.
    bool forgetForeignData();
    // An answer for another session or school (signed out or another school chosen while it was
    // out): nothing of it is told or kept, nor is anything more sent for it. Says whether it was.
    static bool dropForeignAnswer(QPointer<BulkInvoiceWizardController> alive, const SentFor &sentFor);

    int m_step = 0;
    bool m_loading = false;
    bool m_structuresFailed = false; // the last read of the fee structures failed
    bool m_learnersFailed = false;   // the last read of the learners failed
    bool m_generating = false;
    int m_previewSerial = 0;
    bool m_previewOut = false; // the latest preview is still being calculated
    QList<FeeStructure> m_structures;
    QList<qint64> m_structureIds;
    QSet<qint64> m_unreadAmounts; // structures whose amount did not read
    QList<Learner> m_learners;
    QString m_targetType = QStringLiteral("all");
    QString m_refusal;
    QStringList m_grades;
    QList<qint64> m_learnerIds;
    QSet<qint64> m_learnerSet;
    QSet<qint64> m_parentAdded; // learners of the last run's failures given a parent since
    Json m_preview = Json::object();
    Json m_result = Json::object();
    std::optional<SentFor> m_readFor; // whom the last load read for; none while the lists were handed in
};
