#pragma once
// Step 11: learners' opening balances, skipped, imported from a CSV file (previewed first) or
// typed one at a time. Entries live in the setup controller's list; the method used is saved
// with them. A balance that does not read is refused (manual entry) or its row skipped and
// counted (CSV), never taken as 0; a row without a learner number is left out and named.
#include "views/accounting/setup_wizard/setup_step.h"
#include <QList>
#include <memory>
#include <qcoro/qcorotask.h>

// What the step shows besides the entries: the method, the file chosen and the rows read from it
// but not imported yet. The wizard keeps it while the user visits other steps, so a preview read
// and not imported is still there on coming back.
struct OpeningBalanceScreenState {
    QString method = QStringLiteral("skip");
    QString fileName;
    Json preview = Json::array();
    int skipped = 0;                // rows whose balance did not read
    int tooManyDecimals = 0;        // rows whose balance has more than two decimals
    QList<int> withoutLearner;      // rows (the header is row 1) left out for having no learner number
    bool previewShown = false;
    int reads = 0; // files chosen so far: only the last one's reading fills the preview
};

class KTextController;
class KTextField;
class QVBoxLayout;

class Step11OpeningBalances : public SetupStep {
    Q_OBJECT
public:
    // `kept`: the state to show and update (the wizard's, kept across steps); a fresh one when null.
    Step11OpeningBalances(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                          std::shared_ptr<OpeningBalanceScreenState> kept = nullptr, QWidget *parent = nullptr);
    void selectMethod(const QString &method);
    QCoro::Task<> _pickFile();
    // Reads a chosen file into the preview (what _pickFile does once a file is chosen), away from
    // the window's thread: a file of many megabytes takes a while to decode and split.
    QCoro::Task<> loadFile(QString name, QByteArray bytes);
    void _importPreviewData();
    void _addManualEntry();
    void _removeOpeningBalance(int position);
    void _downloadTemplate();
    const Json &previewRows() const { return m_s->preview; }

private:
    void rebuildMethod();
    void rebuildEntries();

    std::shared_ptr<OpeningBalanceScreenState> m_s;
    bool m_importing = false;
    KTextController *m_learner;
    KTextController *m_balance;
    QPointer<KTextField> m_balanceField;
    QVBoxLayout *m_methodLayout = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QVBoxLayout *m_entriesLayout = nullptr;
};
