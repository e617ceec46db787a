#pragma once
// The learners not yet invoiced this month, term or year (route "/fees_uninvoiced_learners"):
// a table with ticks, a single invoice through a small dialog with its VAT preview, and the
// hand-over of the ticked learners to the bulk invoice wizard.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/fees/fee_structure.h"
#include "utils/fee_billing/billing_rules.h"
#include "utils/gateway/sent_for.h"

class KButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

// The single invoice of one learner: fee structures ticked in order, due date, VAT and notes.
class UninvoicedInvoiceDialog : public QWidget {
    Q_OBJECT
public:
    UninvoicedInvoiceDialog(const Json &row, const QList<FeeStructure> &structures, QWidget *parent = nullptr);
    qint64 learnerId() const { return m_learnerId; }
    qint64 parentId() const { return m_parentId; }
    void setStructureChosen(qint64 id, bool chosen);
    const QList<qint64> &chosen() const { return m_chosen; }
    QList<FeeStructure> chosenStructures() const;
    BillingRules::InvoicePreview preview() const;
    QString dueDate() const;
    bool includeVat() const;
    QString notes() const;
    // The preview's lines as shown ("Subtotal: R 1500.00", ...); empty while nothing is chosen.
    // Amounts too large to add up show a dash and a last line that says so; the invoice cannot be
    // created then.
    QStringList previewLines() const;
    KButton *createButton() const { return m_create; }
    // While the invoice is out the dialog stays open (Cancel, Escape and the barrier do nothing):
    // closed, the learner was still listed and its Invoice made a second invoice.
    void setCreating(bool on);

signals:
    void createPressed();

private:
    void refresh();

    qint64 m_learnerId = 0, m_parentId = 0;
    QList<FeeStructure> m_structures;
    QList<qint64> m_chosen;
    QLineEdit *m_due = nullptr;
    QCheckBox *m_vat = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QWidget *m_previewBox = nullptr;
    QLabel *m_previewItems = nullptr, *m_subtotal = nullptr, *m_vatLine = nullptr, *m_total = nullptr;
    QLabel *m_tooLarge = nullptr; // shown while the chosen amounts add up past what an amount holds
    KButton *m_create = nullptr;
    QWidget *m_cancel = nullptr;
};

class FeesUninvoicedLearnersPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesUninvoicedLearnersPage(QWidget *parent = nullptr);

    // The period's learners and the fee structures. Only the newest call's reply changes them: an
    // older period answered late is not shown.
    QCoro::Task<> loadData();
    void setPeriod(const QString &period);
    // Opens the invoice dialog for a row; null when the learner has no parent (the error shown).
    UninvoicedInvoiceDialog *openInvoiceDialog(int row);
    // True once the backend has created the invoice.
    QCoro::Task<bool> createInvoice(qint64 learnerId, qint64 parentId, QString dueDate, bool includeVat, Json items, QString notes);
    // Hands the selection to the bulk invoice wizard; the list is read again once it is closed.
    void openBulkWizard();

    // State for tests.
    bool isLoading() const { return m_loading; }
    QString period() const { return m_period; }
    const Json &rows() const { return m_rows; }
    const QList<qint64> &selection() const { return m_selection; }
    void setSelected(int row, bool on);
    void setAllSelected(bool on);
    QTableWidget *table() const { return m_table; }
    QString bannerText() const;
    QString bannerLine() const;
    KButton *bulkButton() const { return m_bulk; }
    QCheckBox *selectAllBox() const { return m_selectAll; }

private:
    void refresh();
    void refreshSelection();
    QCoro::Task<> runBulkWizard(Json args);
    // The invoice dialog, then the keyboard it found on the list back there.
    QCoro::Task<> showInvoiceDialog(QWidget *dialog);
    // The learners held were read for another session or school: they are dropped, and the page
    // says they could not be read (Retry reads the school selected now). True when they were.
    bool forgetForeignRows();

    QString m_period = QStringLiteral("month");
    bool m_loading = true; // from the start: the first read is asked for as the page opens
    quint64 m_loadsAsked = 0; // calls of loadData so far
    QString m_shownPeriod;    // the period m_summary and m_rows were read for; null before any
    bool m_loadFailed = false; // the newest load failed
    Json m_summary = Json::object();
    Json m_rows = Json::array();
    QList<qint64> m_selection;
    QList<FeeStructure> m_structures;
    SentFor m_rowsFor; // whom the learners and structures held were read for

    QComboBox *m_periodBox = nullptr;
    QLabel *m_subtitle = nullptr, *m_bannerIcon = nullptr, *m_bannerText = nullptr, *m_bannerLine = nullptr;
    QWidget *m_banner = nullptr;
    KButton *m_bulk = nullptr;
    QStackedWidget *m_stack = nullptr; // progress, all invoiced, table, could not load
    QCheckBox *m_selectAll = nullptr;
    QTableWidget *m_table = nullptr;
};
