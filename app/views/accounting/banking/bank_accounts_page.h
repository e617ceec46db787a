#pragma once
// The school's bank accounts ("/accounting_bank_accounts"): counts, the total balance, one row
// per account (opening its reconciliation; its "Edit" button, reached with Tab, or a long press
// opens the edit dialog) and the add dialog. Nothing is deleted here.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"

class AccountingBankingController;
class QLabel;
class RowActionButtons;
class QStackedWidget;
class QStandardItemModel;
class QTableView;

class BankAccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit BankAccountsPage(QWidget *parent = nullptr);

    QCoro::Task<> loadData();
    bool isLoading() const { return m_loading; }
    QTableView *table() const { return m_table; }
    // Opens the reconciliation of the account on a row.
    void openReconciliation(int row);

    struct Summary {
        int total = 0;
        int active = 0;
        std::optional<Money> balance = Money(); // none when the balances add up past what an amount holds
    };
    static Summary summarise(const Json &accounts);

private:
    void rebuild();

    QPointer<AccountingBankingController> m_controller;
    bool m_loading = true;
    bool m_failed = false; // the last load failed: with no accounts held, that is no empty list
    QStackedWidget *m_stack = nullptr;
    QWidget *m_content = nullptr, *m_empty = nullptr, *m_failedView = nullptr;
    QWidget *m_staleView = nullptr; // over accounts read earlier, when reading them again failed
    QLabel *m_total = nullptr, *m_active = nullptr, *m_balance = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    std::function<void(int)> m_edit;           // opens the edit dialog of the account on a row
    RowActionButtons *m_editButtons = nullptr; // each row's Edit, in the rows' order
};
