#pragma once
// The statement generator (route "/fees_statement_generator"): a statement period from a preset
// or two picked dates, one parent's statement PDF, or every parent's after a confirmation, with
// the figures and links the backend answers. Links open in the system viewer, and only as web
// addresses.
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"

class KButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class FeesStatementGenerator : public QWidget {
    Q_OBJECT
public:
    explicit FeesStatementGenerator(QWidget *parent = nullptr);

    void applyPreset(const QString &key);
    QCoro::Task<> selectDate(bool start);
    QCoro::Task<> generateSingleStatement();
    QCoro::Task<> generateBulkStatements();
    QCoro::Task<> openPdfUrl(QString url);

    // State for tests.
    QDateTime periodStart() const { return m_start; }
    QDateTime periodEnd() const { return m_end; }
    QString selectedPreset() const { return m_preset; }
    QString statusMessage() const { return m_status; }
    bool statusIsError() const { return m_statusError; }
    bool isSingleRunning() const { return m_singleRunning; }
    bool isBulkRunning() const { return m_bulkRunning; }
    const std::optional<Json> &singleResult() const { return m_single; }
    // The single result card shows only while the Parent ID and period are the ones it was made for,
    // to the session and at the school it was made for.
    bool singleResultShown() const;
    const std::optional<Json> &bulkResult() const { return m_bulk; }
    // The bulk result card shows only while the period, session and school are its run's.
    bool bulkResultShown() const;
    QLineEdit *parentIdField() const { return m_parentId; }

private:
    void showStatus(const QString &message, bool error = false);
    void refresh();
    void refreshSingle();
    void refreshBulk();
    QString singleInputs() const; // the parent id and period now entered
    QString periodInputs() const; // the period now entered
    // A run answered after a sign-out or a change of school: nothing of it is shown or told.
    void dropForeignAnswer(bool &running, std::optional<Json> &result, const QString &runningText);

    QDateTime m_start, m_end;
    QString m_preset = QStringLiteral("year_to_date");
    bool m_singleRunning = false, m_bulkRunning = false;
    QString m_status;
    bool m_statusError = false;
    std::optional<Json> m_single, m_bulk;
    QString m_singleFor; // the parent id and period the single run asked for
    QString m_bulkFor;   // the period the bulk run asked for
    SentFor m_singleSentFor, m_bulkSentFor; // the session and school each run was made for

    QWidget *m_statusBar = nullptr;
    QLabel *m_statusIcon = nullptr, *m_statusText = nullptr;
    QList<QPushButton *> m_presetChips;
    QPushButton *m_from = nullptr, *m_to = nullptr;
    QLineEdit *m_parentId = nullptr;
    KButton *m_singleButton = nullptr, *m_bulkButton = nullptr;
    QVBoxLayout *m_singleHolder = nullptr, *m_bulkHolder = nullptr;
};
