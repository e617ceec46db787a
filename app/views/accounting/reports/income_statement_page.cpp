#include "views/accounting/reports/income_statement_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_reports_controller.h"
#include "core/clock.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/reports/report_parts.h"
#include "widgets/utils/cell_press.h"

namespace income_statement_page_detail {
const PageRegistry::Add page(QStringLiteral("/accounting_income_statement"), [](const RouteCtx &) { return new IncomeStatementPage(); });
} // namespace income_statement_page_detail

IncomeStatementPage::IncomeStatementPage(QWidget *parent)
    : ReportPage(QStringLiteral("IncomeStatementPage"), QStringLiteral("Income Statement"),
                 {0xe6e1, QStringLiteral("Income Statement (Profit & Loss)"), QStringLiteral("Select date range and click Generate")},
                 parent) {
    const QDate today = Clock::now().date();
    m_from = QDate(today.year(), 1, 1);
    m_to = today;
    dateField(QStringLiteral("From Date"), QStringLiteral("reportFromDate"), &m_from, QDate(2020, 1, 1), today);
    dateField(QStringLiteral("To Date"), QStringLiteral("reportToDate"), &m_to, QDate(2020, 1, 1), QDate(2030, 1, 1));
    finishFilters();
    for (Rx<Json> *f : {&controller()->incomeAccounts, &controller()->expenseAccounts, &controller()->incomeStatementSummary})
        connect(f, &Notifier::changed, this, &IncomeStatementPage::rebuild);
    connect(&controller()->incomeStatementFor, &Notifier::changed, this, &IncomeStatementPage::rebuild);
}

void IncomeStatementPage::setRange(QDate from, QDate to) {
    m_from = from;
    m_to = to;
    refreshDates();
    rebuild();
}

QCoro::Task<bool> IncomeStatementPage::load(AccountingReportsController &c) {
    co_return co_await c.loadIncomeStatement(day(m_from), day(m_to));
}

QStringList IncomeStatementPage::askedFor() const { return {day(m_from), day(m_to)}; }

QStringList IncomeStatementPage::heldFor(const AccountingReportsController &c) const { return c.incomeStatementFor.get(); }

QWidget *IncomeStatementPage::section(const QString &title, char16_t icon, quint32 color, const Json &rows, const QString &emptyText,
                                      const QString &totalLabel, const Json &total, const QString &name) {
    QPointer<IncomeStatementPage> self(this);
    const auto fill = [&](QVBoxLayout *l) {
        if (rows.empty()) {
            l->addWidget(ReportParts::emptyLine(emptyText, name));
            return;
        }
        QStandardItemModel *model = ReportParts::accountLines(rows, color, l->parentWidget());
        QTableView *table = linesTable(name + QStringLiteral("Table"));
        table->setAccessibleName(title);
        table->setModel(model);
        table->horizontalHeader()->hide();
        fitHeight(table);
        CellPress::connect(table, [self, rows](const QModelIndex &i) {
            if (self && i.row() >= 0 && size_t(i.row()) < rows.size())
                openLedger(rows[size_t(i.row())], self->generatedDate(self->m_from), self->generatedDate(self->m_to));
        });
        l->addWidget(table);
    };
    return ReportParts::section(title, icon, color, {}, fill, totalLabel, total, name);
}

void IncomeStatementPage::buildReport(QVBoxLayout *layout, const AccountingReportsController &c) {
    const Json summary = c.incomeStatementSummary.get();
    QWidget *head = ReportParts::heading(QStringLiteral("isHeader"), QStringLiteral("#E3F2FD"), 0xe6e1, AccountingUi::kBlue,
                                         QStringLiteral("Income Statement"), 18,
                                         QStringLiteral("For the period ") + shown(generatedDate(m_from)) + QStringLiteral(" to ") +
                                             shown(generatedDate(m_to)),
                                         QStringLiteral("isPeriod"));
    layout->addWidget(head);

    auto *sides = new QWidget();
    auto *sl = new QHBoxLayout(sides);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(section(QStringLiteral("Income"), 0xe8e5, AccountingUi::kGreen, c.incomeAccounts.get(), QStringLiteral("No income recorded"),
                          QStringLiteral("Total Income"), TypeUtil::field(summary, "total_income"), QStringLiteral("isIncome")),
                  1, Qt::AlignTop);
    sl->addWidget(section(QStringLiteral("Expenses"), 0xe8e3, AccountingUi::kRed, c.expenseAccounts.get(),
                          QStringLiteral("No expenses recorded"), QStringLiteral("Total Expenses"),
                          TypeUtil::field(summary, "total_expenses"), QStringLiteral("isExpenses")),
                  1, Qt::AlignTop);
    layout->addWidget(sides);

    // Profit or loss by the backend's flag alone (true, 1, "1" or "true" is a profit); the amount
    // without its sign.
    const bool profit = TypeUtil::toBool(TypeUtil::field(summary, "is_profit"));
    Money net = AccountingValues::amount(TypeUtil::field(summary, "net_profit"));
    if (net.isNegative())
        net = -net;
    const QString tint = profit ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFEBEE");
    QWidget *card = ReportParts::tinted(QStringLiteral("isNetCard"), tint);
    auto *nl = new QHBoxLayout(card);
    nl->addWidget(AccountingUi::icon(profit ? 0xe8e5 : 0xe8e3, 32, QColor(profit ? AccountingUi::kGreen : AccountingUi::kRed)));
    auto *label = AccountingUi::text(profit ? QStringLiteral("Net Profit") : QStringLiteral("Net Loss"), 16, 600,
                                     QColor(profit ? 0xFF1B5E20 : 0xFFB71C1C));
    label->setObjectName(QStringLiteral("isNetLabel"));
    nl->addWidget(label, 1);
    auto *amount = AccountingUi::text(AccountingValues::rand(net), 24, 700,
                                      AccountingUi::readableOn(profit ? AccountingUi::kGreen : AccountingUi::kRed, tint));
    amount->setObjectName(QStringLiteral("isNetAmount"));
    nl->addWidget(amount);
    layout->addWidget(card);
}
