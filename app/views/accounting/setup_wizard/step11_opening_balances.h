#pragma once
// Step 11: learners' opening balances, skipped, imported from a CSV file (previewed first) or
// typed one at a time. Entries live in the setup controller's list; the method used is saved
// with them. A balance that does not read is refused (manual entry) or its row skipped and
// counted (CSV), never taken as 0; a row without a learner number is left out and named.
#include "views/accounting/setup_wizard/setup_step.h"
#include <QList>
#include <qcoro/qcorotask.h>

class KTextController;
class KTextField;
class QVBoxLayout;

class Step11OpeningBalances : public SetupStep {
    Q_OBJECT
public:
    Step11OpeningBalances(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                          QWidget *parent = nullptr);
    void selectMethod(const QString &method);
    QCoro::Task<> _pickFile();
    // Reads a chosen file into the preview (what _pickFile does once a file is chosen).
    void loadFile(const QString &name, const QByteArray &bytes);
    void _importPreviewData();
    void _addManualEntry();
    void _removeOpeningBalance(int position);
    void _downloadTemplate();
    const Json &previewRows() const { return m_preview; }

private:
    void rebuildMethod();
    void rebuildEntries();

    QString m_method = QStringLiteral("skip");
    bool m_importing = false;
    QString m_fileName;
    Json m_preview = Json::array();
    int m_skipped = 0;
    QList<int> m_withoutLearner; // rows (the header is row 1) left out for having no learner number
    bool m_previewShown = false;
    KTextController *m_learner;
    KTextController *m_balance;
    QPointer<KTextField> m_balanceField;
    QVBoxLayout *m_methodLayout = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QVBoxLayout *m_entriesLayout = nullptr;
};
