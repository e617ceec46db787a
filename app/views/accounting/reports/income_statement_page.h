#pragma once
// The income statement for a date range ("/accounting_income_statement"): income and expense
// lines with their totals and the net profit or loss, chosen by the backend's "is_profit" and
// shown as an absolute amount; a line opens its ledger lines for the page's dates.
#include "views/accounting/reports/report_page.h"

class IncomeStatementPage : public ReportPage {
    Q_OBJECT
public:
    explicit IncomeStatementPage(QWidget *parent = nullptr);
    QDate fromDate() const { return m_from; }
    QDate toDate() const { return m_to; }
    void setRange(QDate from, QDate to);

protected:
    QCoro::Task<bool> load(AccountingReportsController &c) override;
    QStringList askedFor() const override;
    QStringList heldFor(const AccountingReportsController &c) const override;
    void buildReport(QVBoxLayout *layout, const AccountingReportsController &c) override;

private:
    QWidget *section(const QString &title, char16_t icon, quint32 color, const Json &rows, const QString &emptyText,
                     const QString &totalLabel, const Json &total, const QString &name);
    QDate m_from, m_to;
};
