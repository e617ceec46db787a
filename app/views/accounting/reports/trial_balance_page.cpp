/*
 * Shows debit and credit per account for a date range, with totals and a verdict, on the frame
 * that ReportPage supplies. The constructor registers two dates and a checkbox, then listens to
 * the controller's three trial balance fields. On Generate the base class calls load() and
 * compares askedFor() with heldFor() before it lets buildReport() draw. load(), askedFor() and the
 * arguments the controller records must therefore stay in step. Pressing a row opens the ledger
 * for the period the figures were generated for, even if other dates have been picked since.
 */
#include "views/accounting/reports/trial_balance_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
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

namespace trial_balance_page_detail {
// Constructed before main's work begins, as a namespace-scope object, which is how the route
// becomes known without a call from elsewhere.
const PageRegistry::Add page(QStringLiteral("/accounting_trial_balance"), [](const RouteCtx &) { return new TrialBalancePage(); });

// A zero amount becomes a grey "-", so that accounts with a figure on one side stand out; any
// other amount, negative ones too, is formatted in `color`.
QStandardItem *amountItem(const Json &v, quint32 color) {
    const Money m = AccountingValues::amount(v);
    auto *item = new QStandardItem(m.isZero() ? QStringLiteral("-") : AccountingValues::rand(m));
    item->setForeground(QColor(m.isZero() ? AccountingUi::kGrey : color));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}
} // namespace trial_balance_page_detail

TrialBalancePage::TrialBalancePage(QWidget *parent)
    : ReportPage(QStringLiteral("TrialBalancePage"), QStringLiteral("Trial Balance"),
                 {0xeaf6 /* balance: a scale */, QStringLiteral("Trial Balance Report"), QStringLiteral("Select date range and click Generate")}, parent) {
    const QDate today = Clock::now().date();
    // The page opens on the year to date: on 2025-06-30 the range is 2025-01-01 to 2025-06-30.
    m_from = QDate(today.year(), 1, 1);
    m_to = today;
    // From is registered before To because the base class compares the first field with the second
    // to refuse a reversed period.
    dateField(QStringLiteral("From Date"), QStringLiteral("reportFromDate"), &m_from, QDate(2020, 1, 1), today);
    dateField(QStringLiteral("To Date"), QStringLiteral("reportToDate"), &m_to, QDate(2020, 1, 1), QDate(2030, 1, 1));
    m_zero = new QCheckBox(QStringLiteral("Include Zero Balances"));
    m_zero->setObjectName(QStringLiteral("reportIncludeZero"));
    m_zero->setAccessibleName(QStringLiteral("Include Zero Balances"));
    filterRow()->addWidget(m_zero, 0, Qt::AlignBottom);
    // Comes after the checkbox is added, so that Generate stands at the end of the row.
    finishFilters();
    // These fields can also change when another page uses the shared controller; rebuild() then
    // finds other arguments held and replaces the figures with a message. During this page's own
    // load it just keeps the spinner. The pointer is taken through TrialBalancePage because
    // rebuild() is protected in the base class.
    connect(&controller()->trialBalance, &Notifier::changed, this, &TrialBalancePage::rebuild);
    connect(&controller()->trialBalanceTotals, &Notifier::changed, this, &TrialBalancePage::rebuild);
    connect(&controller()->trialBalanceFor, &Notifier::changed, this, &TrialBalancePage::rebuild);
}

// Sets the dates for the next Generate and starts none itself. The values are taken as given; a
// reversed range is refused in generate().
void TrialBalancePage::setRange(QDate from, QDate to) {
    m_from = from;
    m_to = to;
    refreshDates();
}

// Like a click on the box, this takes effect at the next Generate.
void TrialBalancePage::setIncludeZero(bool on) { m_zero->setChecked(on); }

// The verdict is the backend's and is not worked out from the difference: a difference of 0 with
// the flag off still reads "Out of Balance".
bool TrialBalancePage::isBalanced(const Json &totals) {
    // The backend's flags come as truth values, as 1 or 0 or as their texts: 1 is balanced too.
    return TypeUtil::toBool(TypeUtil::field(totals, "is_balanced"));
}

QCoro::Task<bool> TrialBalancePage::load(AccountingReportsController &c) {
    co_return co_await c.loadTrialBalance(day(m_from), day(m_to), m_zero->isChecked());
}

// rebuild() compares this list with heldFor() for equality, so the order and the text forms count.
// Example: 2025-01-01 to 2025-06-30 without zero balances is "2025-01-01", "2025-06-30", "0". A
// filter added to load() belongs here too, or figures read with another setting would pass for
// this page's.
QStringList TrialBalancePage::askedFor() const {
    return {day(m_from), day(m_to), m_zero->isChecked() ? QStringLiteral("1") : QStringLiteral("0")};
}

QStringList TrialBalancePage::heldFor(const AccountingReportsController &c) const { return c.trialBalanceFor.get(); }

void TrialBalancePage::buildReport(QVBoxLayout *layout, const AccountingReportsController &c) {
    using namespace trial_balance_page_detail;
    // Totals and rows are separate fields of the controller; the cards are drawn from the totals
    // even when there are no rows.
    const Json totals = c.trialBalanceTotals.get();
    const bool balanced = isBalanced(totals);
    auto *cards = new QWidget();
    auto *cl = new QHBoxLayout(cards);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(figure(QStringLiteral("Total Debits"), AccountingValues::rand(TypeUtil::field(totals, "total_debit")),
                         QColor(AccountingUi::kBlue), QStringLiteral("tbTotalDebit")), 1);
    cl->addWidget(figure(QStringLiteral("Total Credits"), AccountingValues::rand(TypeUtil::field(totals, "total_credit")),
                         QColor(AccountingUi::kGreen), QStringLiteral("tbTotalCredit")), 1);
    cl->addWidget(figure(QStringLiteral("Difference"), AccountingValues::rand(TypeUtil::field(totals, "difference")),
                         QColor(balanced ? AccountingUi::kGreen : AccountingUi::kRed), QStringLiteral("tbDifference")), 1);
    const QString tint = balanced ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFEBEE");
    QWidget *status = ReportParts::tinted(QStringLiteral("tbStatusCard"), tint);
    // Named like the three figures beside it: "Status" over the verdict.
    auto *statusColumn = new QVBoxLayout(status);
    statusColumn->addWidget(AccountingUi::text(QStringLiteral("Status"), 12, 400, QColor(AccountingUi::kMuted)));
    auto *sl = new QHBoxLayout();
    statusColumn->addLayout(sl);
    const quint32 accent = balanced ? AccountingUi::kGreen : AccountingUi::kRed;
    sl->addWidget(AccountingUi::icon(balanced ? 0xe86c : 0xe000, 24, QColor(accent)));
    auto *label = AccountingUi::text(balanced ? QStringLiteral("Balanced") : QStringLiteral("Out of Balance"), 16, 700,
                                     AccountingUi::readableOn(accent, tint));
    label->setObjectName(QStringLiteral("tbStatus"));
    sl->addWidget(label, 1);
    // The four boxes have the same stretch factor, so they share the width evenly.
    cl->addWidget(status, 1);
    layout->addWidget(cards);

    const Json rows = c.trialBalance.get();
    if (rows.empty()) {
        auto *empty = new QWidget();
        empty->setObjectName(QStringLiteral("tbNoAccounts"));
        auto *el = new QVBoxLayout(empty);
        el->addWidget(AccountingUi::icon(0xea76, 48, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
        el->addWidget(AccountingUi::text(QStringLiteral("No accounts found"), 15, 500, QColor(AccountingUi::kMuted)), 0, Qt::AlignCenter);
        layout->addWidget(empty);
        return;
    }
    QTableView *table = linesTable(QStringLiteral("tbTable"));
    table->setAccessibleName(QStringLiteral("Trial Balance"));
    // The table owns the model, so both go when the report is cleared for the next drawing.
    auto *model = new QStandardItemModel(table);
    model->setHorizontalHeaderLabels({QStringLiteral("Account Code"), QStringLiteral("Account Name"), QStringLiteral("Type"),
                                      QStringLiteral("Debit"), QStringLiteral("Credit")});
    // The amount columns' names stand right, over their right-aligned figures.
    for (int column : {3, 4})
        model->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const Json &r : rows) {
        // A code or name the row lacks is empty, never the word "null".
        auto *code = new QStandardItem(TypeUtil::textOrNull(TypeUtil::field(r, "account_code")));
        QFont f = code->font();
        f.setWeight(QFont::Medium);
        code->setFont(f);
        const Json &type = TypeUtil::field(r, "type_name");
        // The five items must follow the order of the header labels; the name in column 1 is the
        // one fitHeight() stretches. A missing type reads "-", while a missing code or name is
        // left empty.
        model->appendRow({code, new QStandardItem(TypeUtil::textOrNull(TypeUtil::field(r, "account_name"))),
                          new QStandardItem(type.is_null() ? QStringLiteral("-") : TypeUtil::textForm(type)),
                          amountItem(TypeUtil::field(r, "trial_debit"), AccountingUi::kBlue),
                          amountItem(TypeUtil::field(r, "trial_credit"), AccountingUi::kGreen)});
    }
    table->setAccessibleName(QStringLiteral("Trial balance accounts"));
    table->setModel(model);
    // Needs the model in place, since the height is the sum of its rows.
    fitHeight(table);
    QPointer<TrialBalancePage> self(this);
    // The lambda holds its own copy of the rows, so a press opens the account that was drawn even
    // if the controller has read others since. Model rows were appended in the same order, which
    // makes the row number the index. generatedDate() gets the members themselves because it
    // matches by address.
    CellPress::connect(table, [self, rows](const QModelIndex &i) {
        if (self && i.row() >= 0 && size_t(i.row()) < rows.size())
            openLedger(rows[size_t(i.row())], self->generatedDate(self->m_from), self->generatedDate(self->m_to));
    });
    layout->addWidget(table);
}
