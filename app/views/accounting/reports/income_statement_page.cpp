#include "views/accounting/reports/income_statement_page.h"

#include <QFrame>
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
}

void IncomeStatementPage::setRange(QDate from, QDate to) {
    m_from = from;
    m_to = to;
    refreshDates();
    rebuild();
}

QCoro::Task<> IncomeStatementPage::load(AccountingReportsController &c) { co_await c.loadIncomeStatement(day(m_from), day(m_to)); }

QWidget *IncomeStatementPage::section(const QString &title, char16_t icon, quint32 color, const Json &rows, const QString &emptyText,
                                      const QString &totalLabel, const Json &total, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout();
    head->addWidget(AccountingUi::icon(icon, 22, QColor(color)));
    head->addWidget(AccountingUi::text(title, 16, 700, QColor(color)), 1);
    l->addLayout(head);
    auto *div = new QFrame();
    div->setFrameShape(QFrame::HLine);
    div->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    l->addWidget(div);
    if (rows.empty()) {
        auto *e = AccountingUi::text(emptyText, 13, 400, QColor(AccountingUi::kGrey));
        e->setObjectName(name + QStringLiteral("Empty"));
        l->addWidget(e);
    } else {
        auto *model = new QStandardItemModel(w);
        model->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("Amount")});
        for (const Json &r : rows) {
            auto *code = new QStandardItem(TypeUtil::textForm(TypeUtil::field(r, "account_code")));
            code->setForeground(QColor(0xFF757575));
            auto *amount = new QStandardItem(AccountingValues::rand(TypeUtil::field(r, "balance")));
            amount->setForeground(QColor(color));
            amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            model->appendRow({code, new QStandardItem(TypeUtil::textForm(TypeUtil::field(r, "account_name"))), amount});
        }
        QTableView *table = linesTable(name + QStringLiteral("Table"), {});
        table->setAccessibleName(title);
        table->setModel(model);
        table->horizontalHeader()->hide();
        fitHeight(table);
        QPointer<IncomeStatementPage> self(this);
        CellPress::connect(table, [self, rows](const QModelIndex &i) {
            if (self && i.row() >= 0 && size_t(i.row()) < rows.size())
                openLedger(rows[size_t(i.row())], self->m_from, self->m_to);
        });
        l->addWidget(table);
    }
    auto *thick = new QFrame();
    thick->setFrameShape(QFrame::HLine);
    thick->setLineWidth(2);
    l->addWidget(thick);
    auto *totalRow = new QHBoxLayout();
    totalRow->addWidget(AccountingUi::text(totalLabel, 14, 700), 1);
    auto *t = AccountingUi::text(AccountingValues::rand(total), 14, 700, QColor(color));
    t->setObjectName(name + QStringLiteral("Total"));
    totalRow->addWidget(t);
    l->addLayout(totalRow);
    return AccountingUi::card(w);
}

void IncomeStatementPage::buildReport(QVBoxLayout *layout, const AccountingReportsController &c) {
    const Json summary = c.incomeStatementSummary.get();
    auto *head = new QWidget();
    head->setObjectName(QStringLiteral("isHeader"));
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(QStringLiteral("QWidget#isHeader { background: #E3F2FD; border-radius: 10px; }"));
    auto *hl = new QHBoxLayout(head);
    hl->addWidget(AccountingUi::icon(0xe6e1, 32, QColor(AccountingUi::kBlue)));
    auto *hc = new QVBoxLayout();
    hc->addWidget(AccountingUi::text(QStringLiteral("Income Statement"), 18, 700));
    auto *period = AccountingUi::text(QStringLiteral("For the period ") + shown(m_from) + QStringLiteral(" to ") + shown(m_to), 13, 400,
                                      QColor(0xFF616161));
    period->setObjectName(QStringLiteral("isPeriod"));
    hc->addWidget(period);
    hl->addLayout(hc, 1);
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

    // Profit or loss by the backend's flag alone; the amount without its sign.
    const Json &flag = TypeUtil::field(summary, "is_profit");
    const bool profit = flag.is_boolean() && flag.get<bool>();
    Money net = AccountingValues::amount(TypeUtil::field(summary, "net_profit"));
    if (net.isNegative())
        net = -net;
    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("isNetCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#isNetCard { background: %1; border-radius: 10px; }")
                            .arg(profit ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFEBEE")));
    auto *nl = new QHBoxLayout(card);
    nl->addWidget(AccountingUi::icon(profit ? 0xe8e5 : 0xe8e3, 32, QColor(profit ? AccountingUi::kGreen : AccountingUi::kRed)));
    auto *label = AccountingUi::text(profit ? QStringLiteral("Net Profit") : QStringLiteral("Net Loss"), 16, 600,
                                     QColor(profit ? 0xFF1B5E20 : 0xFFB71C1C));
    label->setObjectName(QStringLiteral("isNetLabel"));
    nl->addWidget(label, 1);
    auto *amount = AccountingUi::text(AccountingValues::rand(net), 24, 700, QColor(profit ? AccountingUi::kGreen : AccountingUi::kRed));
    amount->setObjectName(QStringLiteral("isNetAmount"));
    nl->addWidget(amount);
    layout->addWidget(card);
}
