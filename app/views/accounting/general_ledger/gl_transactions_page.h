#pragma once
// General-ledger lines of the selected school ("/accounting_gl_transactions") for one account or
// all, within a date range, one server page at a time, with the page's debit and credit sums
// worked out in cents. Opened from the dashboard, or from a report with an account and period.
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"

class AccountingController;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QWidget;

class GLTransactionsPage : public QWidget {
    Q_OBJECT
public:
    explicit GLTransactionsPage(const Json &arguments = Json(), QWidget *parent = nullptr);

    QCoro::Task<> loadData();
    std::optional<qint64> accountId() const { return m_accountId; }
    QDateTime fromDate() const { return m_from; }
    QDateTime toDate() const { return m_to; }
    int currentPage() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    bool isLoading() const { return m_loading; }
    int totalPages() const;
    QTableView *table() const { return m_table; }

    // Filter and paging moves (each returns to the first page, except the page moves).
    void setAccount(std::optional<qint64> id);
    void setFromDate(const QDateTime &d);
    void setToDate(const QDateTime &d);
    void clearFilters();
    void goToPage(int page);
    void setPageSize(int size);

    // The sums over the rows on show; none when they add up past what an amount holds.
    static std::optional<Money> pageDebit(const Json &rows);
    static std::optional<Money> pageCredit(const Json &rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kDescriptionColumn = 4; // Date, Entry #, Code, Account, Description, ...
    void rebuild();
    void fitColumnWidths();
    void start();
    QString filters() const;

    QPointer<AccountingController> m_controller;
    std::optional<qint64> m_accountId;
    QString m_accountName; // as the drill-down named it
    QDateTime m_from, m_to;
    int m_page = 0;
    int m_pageSize = 50;
    bool m_loading = true;
    quint64 m_loadsAsked = 0; // calls of loadData so far
    QString m_rowsFilters;    // the filters the lines shown were loaded for
    bool m_failed = false;    // the newest filters' load failed: their lines are not known
    QStackedWidget *m_stack = nullptr;
    QComboBox *m_account = nullptr;
    QPushButton *m_fromButton = nullptr, *m_toButton = nullptr;
    QLabel *m_total = nullptr, *m_debit = nullptr, *m_credit = nullptr;
    QLabel *m_debitLabel = nullptr, *m_creditLabel = nullptr; // "Total ..." or "... on this page"
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    int m_descriptionWidth = 0; // the description column's width for its texts
    QWidget *m_empty = nullptr;
    QWidget *m_failedBox = nullptr;
    QWidget *m_accountsFailed = nullptr; // "The accounts could not be loaded." with Retry
    QWidget *m_pager = nullptr;
    QLabel *m_pageText = nullptr;
    QPushButton *m_first = nullptr, *m_prev = nullptr, *m_next = nullptr, *m_last = nullptr;
    QComboBox *m_sizes = nullptr;
};
