#pragma once
// "Sage Pastel Import" (route "/fees_sage_import"): four steps over a real accounting export.
// 1 the file and what to import; 2 map the file's columns to the system's fields; 3 the families
// the mapped account codes and names describe, matched to the school's family accounts by code
// ("Existing") or not ("New"), with the invoice and payment totals; 4 for family accounts (and a
// full import) each family is created or updated through the backend, one request at a time,
// counting only confirmed replies. No backend action records the invoice and payment rows, so
// the page says plainly that they were not recorded.
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/fee_imports/account_import.h"
#include "utils/gateway/sent_for.h"
#include "views/fee_imports/import_wizard_frame.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class KButton;
class FeeCardList;

class FeesSageImportPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesSageImportPage(QWidget *parent = nullptr);

    int step() const { return m_step; }
    bool canProceed() const;
    void next();
    void back();
    QCoro::Task<> pickFile();
    QCoro::Task<> readFile(QString path, qint64 size);
    void setImportType(const QString &type);
    // Maps a column (by index) to a field key; AccountImport::noField() removes its mapping.
    void setMapping(int column, const QString &field);
    void startImport();

    const QString &importType() const { return m_type; }
    const AccountImportFile &file() const { return m_file; }
    const QMap<int, QString> &mapping() const { return m_mapping; }
    const AccountImportPreview &preview() const { return m_preview; }
    bool isBusy() const { return m_chooser.reading || m_loadingFamilies || m_importing; }
    bool isImporting() const { return m_importing; }
    int processed() const { return m_processed; }
    int total() const { return m_total; }
    int succeeded() const { return m_succeeded; }
    int failed() const { return m_failed; }
    const QStringList &errorLog() const { return m_log; }

    KButton *nextButton() const { return m_next; }
    KButton *startButton() const { return m_start; }
    KButton *doneButton() const { return m_done; }
    QList<QComboBox *> mappingBoxes() const { return m_mappingBoxes; }
    FeeCardList *familyList() const { return m_familyList; }
    QLabel *statusLine() const { return m_status; }
    QLabel *notRecordedNote() const { return m_notRecorded; }
    QLabel *fileError() const { return m_chooser.status; }

private:
    void loadFamilies();
    void saveNext();
    void finishPass(const QString &stoppedBecause);
    void rebuildMapping();
    void refresh();

    int m_step = 1;
    ImportFileChooser m_chooser;
    QString m_type = QStringLiteral("full");
    AccountImportFile m_file;
    QMap<int, QString> m_mapping;
    bool m_mappingGuessed = false; // the mapping was first made from this file's headings
    Json m_existing = Json::array();
    bool m_familiesLoaded = false;
    QString m_familiesError;
    AccountImportPreview m_preview;
    bool m_loadingFamilies = false;
    bool m_importing = false;
    bool m_passDone = false;
    int m_processed = 0, m_total = 0, m_succeeded = 0, m_failed = 0;
    QStringList m_log;
    QString m_stopped;
    SentFor m_importFor; // the session and school a pass was started for
    SentFor m_familiesFor; // the session and school the family accounts were read for
    quint64 m_familiesRun = 0; // the newest read of them; an older one's answer is dropped

    ImportStepIndicator *m_indicator = nullptr;
    QStackedWidget *m_steps = nullptr;
    QComboBox *m_typeBox = nullptr;
    QWidget *m_mappingRows = nullptr;
    QList<QComboBox *> m_mappingBoxes;
    QLabel *m_noColumns = nullptr;
    QLabel *m_previewHeading = nullptr;
    QTableWidget *m_previewTable = nullptr;
    QWidget *m_previewCards = nullptr;
    QWidget *m_warning = nullptr;
    QLabel *m_warningText = nullptr;
    QLabel *m_familiesState = nullptr;
    QPushButton *m_familiesRetry = nullptr;
    FeeCardList *m_familyList = nullptr;
    QLabel *m_more = nullptr;
    QLabel *m_noFamilies = nullptr;
    QLabel *m_problems = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QWidget *m_resultCards = nullptr;
    ImportErrorPanel *m_errors = nullptr;
    QWidget *m_successBox = nullptr;
    QLabel *m_notRecorded = nullptr;
    KButton *m_back = nullptr;
    KButton *m_next = nullptr;
    KButton *m_start = nullptr;
    KButton *m_done = nullptr;
    ImportWizard::ForwardKeyboard m_forwardKeyboard;
};
