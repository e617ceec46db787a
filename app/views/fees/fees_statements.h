#pragma once
// "Fee Statements" ("/fees_statements"): the parent's statement of account. Every statement's
// invoices and payments become one dated, signed list, built once per load; the running balance
// (the latest statement's closing balance) with a way to pay; filter chips; the rows grouped by
// month with each month's net; a detail sheet per row listing the rows of its invoice; and a
// way to ask for an arrangement on an outstanding invoice.
#include <QList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "views/fees/fee_transactions.h"

class FeeTransactionList;
class KButton;
class QLabel;
class QPushButton;
class QStackedWidget;

class FeesStatements : public QWidget {
    Q_OBJECT
public:
    explicit FeesStatements(QWidget *parent = nullptr);

    QCoro::Task<> loadStatements();
    void setFilter(FeeStatementFilter filter);
    FeeStatementFilter filter() const { return m_filter; }

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    const Json &statements() const { return m_statements; }
    const QList<FeeTransaction> &transactions() const { return *m_transactions; }
    std::optional<Money> runningBalance() const; // none: the balance does not read or is too large
    QString currentView() const; // "loading", "error", "empty" or "list"
    QString emptyTitle() const;
    bool footerShown() const;
    FeeTransactionList *list() const { return m_list; }

    // The detail sheet of a transaction (its content, for tests: null when none is open).
    void showTransactionDetails(const FeeTransaction &t);
    void openFirstArrangement();
    void chooseInvoiceForArrangement(const Json &invoices);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QWidget *buildStrip();
    QWidget *buildFilters();
    QWidget *buildEmpty();
    void refresh();
    void refreshList();

    bool m_loading = false;
    int m_loads = 0; // loads started; only the newest one's reply is applied
    QString m_error;
    Json m_statements = Json::array();
    FeeStatementFilter m_filter = FeeStatementFilter::All;
    std::shared_ptr<const QList<FeeTransaction>> m_transactions = std::make_shared<const QList<FeeTransaction>>();
    bool m_hasOutstanding = false;

    QStackedWidget *m_views = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_dataView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_balance = nullptr;
    QLabel *m_school = nullptr;
    QList<QPushButton *> m_chips;
    KButton *m_refresh = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    FeeTransactionList *m_list = nullptr;
    QWidget *m_footer = nullptr;
};
