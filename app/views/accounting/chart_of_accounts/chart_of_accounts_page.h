#pragma once
// The chart of accounts ("/accounting_chart_of_accounts"): every ledger account grouped by the
// five categories with counts, a category filter, account details, and the add and edit
// dialogs (system accounts cannot be edited). Nothing is deleted here.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "widgets/utils/keyboard_keeper.h"

class AccountingController;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

class ChartOfAccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit ChartOfAccountsPage(QWidget *parent = nullptr);

    QCoro::Task<> loadData();
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &categoryFilter() const { return m_filter; }
    void setCategoryFilter(std::optional<QString> category);
    // The section table of a category (null when the category has no section on show).
    QTableView *sectionTable(const QString &category) const;

    // Group keys in order of first occurrence ("other" for an account without a category).
    static QStringList groupKeys(const Json &accounts);
    // The accounts of one category, sorted by their code as text.
    static Json sectionAccounts(const Json &accounts, const QString &category);
    // The details dialog of an account.
    static QCoro::Task<> showAccountDetails(Json account);

private:
    void rebuild();
    void fillContent(); // rebuild without keeping the keyboard

    QPointer<AccountingController> m_controller;
    bool m_loading = true;
    bool m_failed = false; // the last load failed: with no accounts held, that is no empty chart
    std::optional<QString> m_filter;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_content = nullptr;
    KeyboardKeeper m_contentKeyboard{nullptr}; // the keyboard stays on a control built again
    QVBoxLayout *m_contentLayout = nullptr;
};
