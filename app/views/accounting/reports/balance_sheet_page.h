#pragma once
// The balance sheet as at a date ("/accounting_balance_sheet"): asset, liability and equity lines
// with their totals and the backend's verdict on whether they balance (the page compares
// nothing itself).
#include "views/accounting/reports/report_page.h"

class BalanceSheetPage : public ReportPage {
    Q_OBJECT
public:
    explicit BalanceSheetPage(QWidget *parent = nullptr);
    QDate asAtDate() const { return m_asAt; }
    void setAsAtDate(QDate d);

protected:
    QCoro::Task<bool> load(AccountingReportsController &c) override;
    QStringList askedFor() const override;
    QStringList heldFor(const AccountingReportsController &c) const override;
    void buildReport(QVBoxLayout *layout, const AccountingReportsController &c) override;

private:
    QDate m_asAt;
};
