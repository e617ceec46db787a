#include "views/accounting/reports/balance_sheet_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_reports_controller.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/reports/report_parts.h"
#include "views/accounting/reports/trial_balance_page.h"

namespace balance_sheet_page_detail {
const PageRegistry::Add page(QStringLiteral("/accounting_balance_sheet"), [](const RouteCtx &) { return new BalanceSheetPage(); });

QWidget *section(const QString &title, char16_t icon, quint32 color, const Json &rows, const QString &emptyText,
                 const QString &totalLabel, const Json &total, const QString &name) {
    const auto fill = [&](QVBoxLayout *l) {
        if (rows.empty()) {
            l->addWidget(ReportParts::emptyLine(emptyText, name));
            return;
        }
        QStandardItemModel *model = ReportParts::accountLines(rows, color, l->parentWidget());
        auto *table = new QTableView();
        table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
        table->setObjectName(name + QStringLiteral("Table"));
        table->setAccessibleName(title);
        table->setModel(model);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->horizontalHeader()->hide();
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Three sections share the width: the account name takes the room left, cut with an
        // ellipsis, so no sideways scroll bar covers the last line of a small window.
        table->resizeColumnsToContents();
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        int height = 4;
        for (int r = 0; r < model->rowCount(); ++r)
            height += table->rowHeight(r);
        table->setFixedHeight(height);
        l->addWidget(table);
    };
    return ReportParts::section(title, icon, color, {}, fill, totalLabel, total, name);
}
} // namespace balance_sheet_page_detail

BalanceSheetPage::BalanceSheetPage(QWidget *parent)
    : ReportPage(QStringLiteral("BalanceSheetPage"), QStringLiteral("Balance Sheet"),
                 {0xe6c4, QStringLiteral("Balance Sheet"), QStringLiteral("Select date and click Generate")}, parent) {
    m_asAt = Clock::now().date();
    dateField(QStringLiteral("As At Date"), QStringLiteral("reportAsAtDate"), &m_asAt, QDate(2020, 1, 1), QDate(2030, 1, 1));
    finishFilters();
    for (Rx<Json> *f : {&controller()->assetAccounts, &controller()->liabilityAccounts, &controller()->equityAccounts,
                        &controller()->balanceSheetSummary})
        connect(f, &Notifier::changed, this, &BalanceSheetPage::rebuild);
    connect(&controller()->balanceSheetFor, &Notifier::changed, this, &BalanceSheetPage::rebuild);
}

void BalanceSheetPage::setAsAtDate(QDate d) {
    m_asAt = d;
    refreshDates();
    rebuild();
}

QCoro::Task<bool> BalanceSheetPage::load(AccountingReportsController &c) { co_return co_await c.loadBalanceSheet(day(m_asAt)); }

QStringList BalanceSheetPage::askedFor() const { return {day(m_asAt)}; }

QStringList BalanceSheetPage::heldFor(const AccountingReportsController &c) const { return c.balanceSheetFor.get(); }

void BalanceSheetPage::buildReport(QVBoxLayout *layout, const AccountingReportsController &c) {
    using namespace balance_sheet_page_detail;
    const Json summary = c.balanceSheetSummary.get();
    QWidget *head = ReportParts::heading(QStringLiteral("bsHeader"), QStringLiteral("#E8EAF6"), 0xe6c4, 0xFF3F51B5,
                                         QStringLiteral("Balance Sheet"), 18, QStringLiteral("As at ") + shown(generatedDate(m_asAt)),
                                         QStringLiteral("bsAsAt"));
    layout->addWidget(head);

    auto *sides = new QWidget();
    auto *sl = new QHBoxLayout(sides);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(section(QStringLiteral("Assets"), 0xe84f, AccountingUi::kBlue, c.assetAccounts.get(), QStringLiteral("No assets"),
                          QStringLiteral("Total Assets"), TypeUtil::field(summary, "total_assets"), QStringLiteral("bsAssets")),
                  1, Qt::AlignTop);
    sl->addWidget(section(QStringLiteral("Liabilities"), 0xe870, AccountingUi::kRed, c.liabilityAccounts.get(),
                          QStringLiteral("No liabilities"), QStringLiteral("Total Liabilities"),
                          TypeUtil::field(summary, "total_liabilities"), QStringLiteral("bsLiabilities")),
                  1, Qt::AlignTop);
    sl->addWidget(section(QStringLiteral("Equity"), 0xe2eb, 0xFF9C27B0, c.equityAccounts.get(), QStringLiteral("No equity"),
                          QStringLiteral("Total Equity"), TypeUtil::field(summary, "total_equity"), QStringLiteral("bsEquity")),
                  1, Qt::AlignTop);
    layout->addWidget(sides);

    auto *check = new QWidget();
    auto *cl = new QVBoxLayout(check);
    cl->setContentsMargins(0, 0, 0, 0);
    auto *eq = new QHBoxLayout();
    eq->addStretch();
    eq->addWidget(ReportParts::centredFigure(QStringLiteral("Assets"), TypeUtil::field(summary, "total_assets"), AccountingUi::kBlue,
                                             QStringLiteral("bsCheckAssets")));
    eq->addWidget(AccountingUi::text(QStringLiteral("="), 28, 700));
    eq->addWidget(ReportParts::centredFigure(QStringLiteral("Liabilities"), TypeUtil::field(summary, "total_liabilities"),
                                             AccountingUi::kRed, QStringLiteral("bsCheckLiabilities")));
    eq->addWidget(AccountingUi::text(QStringLiteral("+"), 28, 700));
    eq->addWidget(ReportParts::centredFigure(QStringLiteral("Equity"), TypeUtil::field(summary, "total_equity"), 0xFF9C27B0,
                                             QStringLiteral("bsCheckEquity")));
    eq->addStretch();
    cl->addLayout(eq);
    // The verdict is the backend's "is_balanced" (true only), whatever the figures say.
    const bool balanced = TrialBalancePage::isBalanced(summary);
    const QString tint = balanced ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFEBEE");
    QWidget *verdict = ReportParts::tinted(QStringLiteral("bsVerdictCard"), tint, 8);
    auto *vl = new QHBoxLayout(verdict);
    const quint32 accent = balanced ? AccountingUi::kGreen : AccountingUi::kRed;
    vl->addStretch();
    vl->addWidget(AccountingUi::icon(balanced ? 0xe86c : 0xe000, 22, QColor(accent)));
    auto *text = AccountingUi::text(balanced ? QStringLiteral("Balance Sheet is balanced") : QStringLiteral("Balance Sheet is out of balance"),
                                    15, 700, AccountingUi::readableOn(accent, tint));
    text->setObjectName(QStringLiteral("bsVerdict"));
    vl->addWidget(text);
    vl->addStretch();
    cl->addWidget(verdict);
    layout->addWidget(AccountingUi::card(check));
}
