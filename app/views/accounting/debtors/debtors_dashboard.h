#pragma once
// What parents owe ("/accounting_debtors_dashboard"): the outstanding balance by age, the number
// of debtors, the first five recent payments and overdue invoices, and quick actions (the age
// analysis; the other three are not built yet and say so).
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class AccountingDebtorsController;
class QStackedWidget;
class QVBoxLayout;

class DebtorsDashboard : public QWidget {
    Q_OBJECT
public:
    explicit DebtorsDashboard(QWidget *parent = nullptr);
    QCoro::Task<> loadData();
    bool isLoading() const { return m_loading; }

private:
    void rebuild();

    QPointer<AccountingDebtorsController> m_controller;
    bool m_loading = true;
    bool m_failed = false; // the last load failed
    QStackedWidget *m_stack = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
};
