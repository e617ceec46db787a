#pragma once
// The trial balance for a date range ("/accounting_trial_balance"): every account's debit and
// credit balance, the totals, the difference and the backend's verdict; a row opens its ledger
// lines for the page's dates.
#include "views/accounting/reports/report_page.h"

class QCheckBox;

class TrialBalancePage : public ReportPage {
    Q_OBJECT
public:
    explicit TrialBalancePage(QWidget *parent = nullptr);
    QDate fromDate() const { return m_from; }
    QDate toDate() const { return m_to; }
    void setRange(QDate from, QDate to);
    void setIncludeZero(bool on);
    // Balanced when the totals' "is_balanced" is set: true, a number other than 0, "1" or "true".
    static bool isBalanced(const Json &totals);

protected:
    QCoro::Task<bool> load(AccountingReportsController &c) override;
    QStringList askedFor() const override;
    QStringList heldFor(const AccountingReportsController &c) const override;
    void buildReport(QVBoxLayout *layout, const AccountingReportsController &c) override;

private:
    QDate m_from, m_to;
    QCheckBox *m_zero = nullptr;
};
