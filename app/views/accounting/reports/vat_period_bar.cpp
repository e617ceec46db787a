/*
 * Lets the user choose a VAT period and generate its report, and tells listeners how that goes.
 * The dates start at the current two-month period; the pickers change them through setFromDate()
 * and setToDate(), which emit periodChanged(). generate() loads the report through the shared
 * controller and moves m_state from Generating to Generated or Failed. State changes go through
 * setState(), which refreshes the widgets and then emits stateChanged(). A change of school raises
 * m_generation, so that a reply still under way is dropped.
 */
#include "views/accounting/reports/vat_period_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_reports_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"

VatPeriodBar::VatPeriodBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VatPeriodBar"));
    const auto period = currentPeriod(Clock::now().date());
    m_from = period.first;
    m_to = period.second;
    auto &reports = sharedAccountingController<AccountingReportsController>();
    // Read before connecting, so that later notifications are compared with the count at the time
    // the bar was made.
    m_forgets = reports.schoolForgets();
    // Another school selected (or signed out): the report on show, or being asked for, is the
    // last school's, so the bar goes back to "not generated" and a Generate still out ends
    // without a word.
    QPointer<VatPeriodBar> forgotten(this);
    connect(&reports, &Notifier::changed, this, [forgotten] {
        auto *c = Di::tryFind<AccountingReportsController>();
        if (!forgotten || !c || c->schoolForgets() == forgotten->m_forgets)
            return;
        // The new count is stored first, so a repeated notification for the same change does
        // nothing. The generated dates are emptied before setState(), since its listeners run at
        // once and would otherwise read the last school's period.
        forgotten->m_forgets = c->schoolForgets();
        ++forgotten->m_generation;
        forgotten->m_generatedFrom = QDate();
        forgotten->m_generatedTo = QDate();
        forgotten->setState(State::NotGenerated);
    });

    auto *inner = new QWidget();
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    row->setSpacing(16);
    m_fromButton = AccountingUi::dateButton(QStringLiteral("From Date"), QStringLiteral("vatFromDate"));
    m_toButton = AccountingUi::dateButton(QStringLiteral("To Date"), QStringLiteral("vatToDate"));
    // Level with the date fields under their names.
    QLabel *caption = AccountingUi::text(QStringLiteral("VAT Period:"), 14, 700, QColor(0xFF424242));
    caption->setMinimumHeight(m_fromButton->sizeHint().height());
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(caption, 0, Qt::AlignBottom);
    row->addWidget(AccountingUi::labelled(QStringLiteral("From Date"), m_fromButton));
    row->addWidget(AccountingUi::labelled(QStringLiteral("To Date"), m_toButton));
    QPointer<VatPeriodBar> self(this);
    m_generate = AccountingUi::textButton(QStringLiteral("Generate"), 0xe5d5, [self] {
        if (self && self->m_state != State::Generating)
            fireAndForget(self->generate(), QStringLiteral("VAT report"));
    }, QStringLiteral("vatGenerate"));
    m_generate->setIcon(MaterialIcons::icon(MaterialIcons::refresh, QColor(AccountingUi::kPrimary), 18));
    row->addWidget(m_generate, 0, Qt::AlignBottom);
    row->addStretch();
    col->addLayout(row);
    m_failure = AccountingUi::text(QStringLiteral("The VAT report could not be generated. Check your connection and try again."),
                                   13, 500, QColor(AccountingUi::kRed));
    m_failure->setObjectName(QStringLiteral("vatFailure"));
    m_failure->hide();
    col->addWidget(m_failure);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(AccountingUi::card(inner));

    // A lambda that is a coroutine must not rely on captures, which live in the closure and not in
    // the coroutine's frame. The bar is therefore a parameter, copied into the frame, and is
    // checked again after the picker closes.
    const auto pick = [](QPointer<VatPeriodBar> bar, bool from) -> QCoro::Task<> {
        if (!bar)
            co_return;
        const QDate first(2020, 1, 1);
        // The to-date offers at least a year ahead, so the initial period always lies inside it.
        const QDate last = from ? Clock::now().date() : qMax(QDate(2030, 1, 1), Clock::now().date().addYears(1));
        const auto d = co_await AccountingUi::pickDate(first, from ? bar->m_from : bar->m_to, last);
        if (!bar || !d)
            co_return;
        if (from)
            bar->setFromDate(*d);
        else
            bar->setToDate(*d);
    };
    connect(m_fromButton, &QPushButton::clicked, this, [self, pick] { fireAndForget(pick(self, true), QStringLiteral("VAT from")); });
    connect(m_toButton, &QPushButton::clicked, this, [self, pick] { fireAndForget(pick(self, false), QStringLiteral("VAT to")); });
    // Comes last because refresh() uses both date buttons, the Generate button with its parent,
    // and the failure label.
    refresh();
}

// Periods are pairs of months that start on an odd one. Integer division finds the start: April
// gives (4 - 1) / 2 * 2 + 1 = 3, so 1 March to 30 April. December gives 11; two months on is 1
// January of the next year, less a day 31 December. Counting back from the next period's first day
// also gets 28 or 29 February right.
std::pair<QDate, QDate> VatPeriodBar::currentPeriod(const QDate &today) {
    const int month = (today.month() - 1) / 2 * 2 + 1;
    const QDate from(today.year(), month, 1);
    const QDate to = from.addMonths(2).addDays(-1);
    return {from, to};
}

// Changes what the next Generate asks for; m_state and the generated dates stay, so a listener can
// tell the chosen period from the one on show.
void VatPeriodBar::setFromDate(const QDate &d) {
    m_from = d;
    refresh();
    Q_EMIT periodChanged();
}

void VatPeriodBar::setToDate(const QDate &d) {
    m_to = d;
    refresh();
    Q_EMIT periodChanged();
}

// Does nothing while a run is out. A reversed period is refused before the state changes, so a
// report already generated stays; a single day passes.
QCoro::Task<> VatPeriodBar::generate() {
    QPointer alive(this);
    if (m_state == State::Generating)
        co_return;
    // A period that ends before it starts holds nothing: "SARS owes you R 0.00" would be no answer.
    if (m_from > m_to) {
        AccountingUi::snack(AccountingUi::kReversedPeriod, AccountingUi::kRed, 4000);
        co_return;
    }
    setState(State::Generating);
    const quint64 generation = ++m_generation;
    auto &reports = sharedAccountingController<AccountingReportsController>();
    // Copied before the wait, since the pickers can still change m_from and m_to while the report
    // is out; the generated dates must be those that were asked for.
    const QDate from = m_from, to = m_to;
    const bool ok = co_await reports.loadVatReport(from.toString(QStringLiteral("yyyy-MM-dd")),
                                                   to.toString(QStringLiteral("yyyy-MM-dd")));
    if (!alive || generation != m_generation)
        co_return; // the school changed meanwhile: the reply is not this school's report
    if (ok) {
        // Stored before setState(), whose listeners may read them as soon as the state is
        // Generated. After a failure they keep the period of the last report that came.
        m_generatedFrom = from;
        m_generatedTo = to;
    }
    setState(ok ? State::Generated : State::Failed);
}

// The state is stored and the widgets are brought up to date before the signal, so a listener
// finds the bar already in the new state.
void VatPeriodBar::setState(State s) {
    m_state = s;
    refresh();
    Q_EMIT stateChanged(s);
}

// Draws everything from m_from, m_to and m_state, so it can be repeated freely; the failure text
// goes away as soon as the state is no longer Failed.
void VatPeriodBar::refresh() {
    AccountingUi::showDate(m_fromButton, m_from);
    AccountingUi::showDate(m_toButton, m_to);
    // Off while the report is out, keeping the keyboard beside it when it was pressed from there.
    KitKeyboard::setOffKeepingKeyboard(m_generate, m_state == State::Generating, m_generate->parentWidget());
    m_failure->setVisible(m_state == State::Failed);
}
