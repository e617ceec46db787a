#pragma once
// Reconciliation of one bank account ("/accounting_bank_reconciliation", the account's map as
// the route argument): the account and its reconciliation figures, bank lines filtered by status
// and dates (the last 90 days by default), 50 to a page, reconciled one at a time or in bulk, and
// unmatched. The header check box selects only listed lines that are not reconciled, so a bulk run
// never sends "manual_reconcile" again for a reconciled line.
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/keys_in_flight.h"
#include "widgets/utils/write_in_flight.h"

class AccountingBankingController;
class LoadFailedView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;

class BankReconciliationPage : public QWidget {
    Q_OBJECT
public:
    explicit BankReconciliationPage(const Json &arguments = Json(), QWidget *parent = nullptr);

    static constexpr int kPageSize = 50;

    QCoro::Task<> loadData();
    bool isLoading() const { return m_loading; }
    const QString &statusFilter() const { return m_status; }
    std::optional<QDate> fromDate() const { return m_from; }
    std::optional<QDate> toDate() const { return m_to; }
    int currentPage() const { return m_page; }
    int totalPages() const;
    const QList<qint64> &selection() const { return m_selected; }
    QTableView *table() const { return m_table; }

    void setStatusFilter(const QString &status);
    void setFromDate(QDate d);
    void setToDate(QDate d);
    void clearFilters();
    void goToPage(int page);
    // Ticking a line (only lines that are not reconciled can be ticked).
    void setSelected(qint64 id, bool on);
    // The header check box: every listed line that is not reconciled, or none.
    void selectAll(bool on);
    QCoro::Task<> reconcileSelected();
    QCoro::Task<> reconcileLine(qint64 id);
    QCoro::Task<> unmatchLine(qint64 id);
    static QCoro::Task<> showImportDialog();

    static bool isReconciled(const Json &line);

private:
    void start();
    // The account, status, dates and page a load asks for.
    QString filters() const;
    // The page's bank account belongs to the school selected when it opened: once the controller
    // has forgotten that school (another school selected, or signed out), nothing more is sent
    // for the account, since each request speaks for the school selected now.
    bool schoolLeft() const;
    void rebuild();
    void refreshSelection();

    QPointer<AccountingBankingController> m_controller;
    std::optional<Json> m_account;
    bool m_loading = true;
    quint64 m_loadsAsked = 0; // calls of loadData with an account so far
    quint64 m_forgets = 0;    // the controller's schoolForgets() when the page opened
    QString m_rowsFilters;    // the filters of the lines held, once a load for them succeeded
    bool m_failed = false;    // the newest load failed and the lines held are of other filters
    bool m_linesStale = false; // the newest load failed and the lines held are these filters' read earlier
    bool m_summaryTaken = false;  // a summary of the account was read since the page opened
    bool m_summaryFailed = false; // the newest summary read failed and none was read before
    bool m_summaryStale = false;  // the newest summary read failed and the figures held were read earlier
    QString m_status = QStringLiteral("unreconciled");
    std::optional<QDate> m_from, m_to;
    int m_page = 0;
    QList<qint64> m_selected;
    WriteInFlight m_reconciling; // the selected lines' batch, one at a time
    KeysInFlight<qint64> m_lineWrites; // lines whose own reconcile or unmatch is out
    bool m_filling = false;

    QStackedWidget *m_stack = nullptr;
    QLabel *m_balance = nullptr, *m_unreconciled = nullptr, *m_credits = nullptr, *m_debits = nullptr, *m_last = nullptr;
    QComboBox *m_statusBox = nullptr;
    QPushButton *m_fromButton = nullptr, *m_toButton = nullptr, *m_bulk = nullptr;
    QCheckBox *m_all = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QWidget *m_empty = nullptr, *m_pager = nullptr;
    LoadFailedView *m_failedView = nullptr;
    QWidget *m_cards = nullptr;
    LoadFailedView *m_summaryFailedView = nullptr;
    QLabel *m_pageText = nullptr;
    QPushButton *m_first = nullptr, *m_prev = nullptr, *m_next = nullptr, *m_lastPage = nullptr;
};
