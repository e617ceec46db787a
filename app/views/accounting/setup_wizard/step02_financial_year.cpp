/*
 * Lets the user pick the month a financial year begins and the year to capture from, and shows the
 * label that results. Month tiles and preset chips go through _updateMonth and the year list
 * through _updateYear. Both keep the choice in the step, write it to the controller, mark step 2
 * as edited and call refresh, which rebuilds the tiles and the label from the step's own two
 * members. Some month and year is held at all times, so the step simply reports itself valid after
 * the first frame.
 */
#include "views/accounting/setup_wizard/step02_financial_year.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/console.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/utils/layout_reset.h"

// The stored month is clamped before it is narrowed to int, so 0 becomes 1 and 15 becomes 12, and
// refresh finds a tile to select. The corrected month stays in the step: the controller keeps its
// own value until the user picks one. The year is taken as it is.
Step02FinancialYear::Step02FinancialYear(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                         QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent),
      m_selectedMonth(int(std::clamp<qint64>(controller->financialYearStartMonth.get(), 1, 12))),
      m_selectedYear(int(controller->currentFinancialYear.get())) {
    setObjectName(QStringLiteral("Step02FinancialYear"));
    Console::line(QStringLiteral("Step02FinancialYear: Initial values - month: ") + QString::number(m_selectedMonth) +
                  QStringLiteral(", year: ") + QString::number(m_selectedYear));
    QPointer<Step02FinancialYear> self(this);
    column()->addWidget(SetupUi::notice(QStringLiteral("Schools in South Africa typically use a calendar year (January - "
                                                       "December) or an academic year (March - February)."),
                                        SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e));

    auto *grid = new QWidget();
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    // Makes the press handler for one preset. Two of the chips pass month 3, so they differ in
    // wording only and select the same tile.
    const auto preset = [self](int month) {
        return [self, month] {
            if (self)
                self->_updateMonth(month);
        };
    };
    auto *presets = SetupUi::row({SetupUi::chip(QStringLiteral("Calendar Year (Jan)"), preset(1), QStringLiteral("presetCalendar")),
                                  SetupUi::chip(QStringLiteral("Academic Year (Mar)"), preset(3), QStringLiteral("presetAcademic")),
                                  SetupUi::chip(QStringLiteral("SA Tax Year (Mar)"), preset(3), QStringLiteral("presetTax")),
                                  nullptr});
    column()->addWidget(SetupUi::section(
        QStringLiteral("Financial Year Start Month"),
        SetupUi::stack({SetupUi::grey(QStringLiteral("Select the month your financial year begins"), 14), grid,
                        AccountingUi::text(QStringLiteral("Common Presets:"), 14, 500), presets})));

    auto *year = new QComboBox();
    year->setObjectName(QStringLiteral("financialYearCombo"));
    year->setAccessibleName(QStringLiteral("Year"));
    // The list covers two years either side of the current one: in 2025 it offers 2023 to 2027.
    const int now = Clock::now().date().year();
    for (int y = now - 2; y <= now + 2; ++y)
        year->addItem(QString::number(y), y);
    year->setCurrentIndex(year->findData(m_selectedYear)); // -1 (blank) for a year outside the list
    // The activated signal comes from a choice by the user, not from setCurrentIndex above, so
    // showing the stored year does not mark the step as edited.
    connect(year, &QComboBox::activated, this, [self, year](int index) {
        if (self && index >= 0)
            self->_updateYear(year->itemData(index).toInt());
    });
    m_label = AccountingUi::text(QString(), 18, 700, QColor(SetupUi::kDarkGreen));
    m_label->setObjectName(QStringLiteral("financialYearLabel"));
    auto *box = SetupUi::stack({SetupUi::row({AccountingUi::icon(0xe935, 22, QColor(SetupUi::kDarkGreen)),
                                              AccountingUi::text(QStringLiteral("Your Financial Year:"), 14, 500), nullptr}),
                                m_label});
    box->setObjectName(QStringLiteral("financialYearBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule names the box by its object name, which keeps the green background off the widgets
    // inside it.
    box->setStyleSheet(QStringLiteral("#financialYearBox { background: #E8F5E9; border-radius: 8px; }"));
    box->layout()->setContentsMargins(12, 12, 12, 12);
    column()->addWidget(SetupUi::section(
        QStringLiteral("Current Financial Year"),
        SetupUi::stack({SetupUi::grey(QStringLiteral("Select the year you want to start capturing from"), 14),
                        AccountingUi::text(QStringLiteral("Year"), 13, 500), year, box})));
    column()->addWidget(SetupUi::titledBox(QStringLiteral("Periods"),
                                           {QStringLiteral("12 monthly periods will be automatically created for your financial "
                                                           "year. You can open/close periods to control when transactions can "
                                                           "be posted.")},
                                           SetupUi::kLightOrange, AccountingUi::kOrange, 0xe0f0));
    column()->addStretch(1);
    // The first fill of the month grid and the label, so it has to follow the creation of both.
    refresh();
    reportValidAfterFirstFrame();
}

// Full names indexed by month number minus one. They supply the tiles' short texts and accessible
// names as well as the label.
const QStringList &Step02FinancialYear::_months() {
    static const QStringList m = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return m;
}

// Month 1 gives a single year, such as "2025 (Jan - Dec)". Other months span two years: month 3
// with 2025 gives "2025/26 (March - February)", and month 9 with 2025 gives "2024/25 (September -
// August)". A month outside 1 to 12 is treated as January.
QString Step02FinancialYear::financialYearLabel(int m, int y) {
    const QStringList &names = _months();
    if (m < 1 || m > 12)
        m = 1;
    if (m == 1)
        return QString::number(y) + QStringLiteral(" (Jan - Dec)");
    // For a start in February to June the chosen year is the one the financial year begins in; for
    // July to December it is the one it ends in.
    const int from = m <= 6 ? y : y - 1;
    // Drops the first two digits of the closing year: 2026 becomes "26" and 2100 becomes "00".
    const QString to = QString::number(from + 1).mid(2);
    // The last month is the one before the first. January has already returned, so m is at least 2
    // here and m - 2 cannot fall below 0.
    return QString::number(from) + QLatin1Char('/') + to + QStringLiteral(" (") + names[m - 1] + QStringLiteral(" - ") +
           names[m - 2] + QLatin1Char(')');
}

// The step's own copy is set first and refreshed even when the controller is gone, so the screen
// still follows the press. Picking the month already selected also marks the step as edited.
void Step02FinancialYear::_updateMonth(int month) {
    Console::line(QStringLiteral("Step02FinancialYear: Updating month to ") + QString::number(month));
    m_selectedMonth = month;
    if (m_c) {
        m_c->financialYearStartMonth.set(month);
        m_c->markStepEdited(2);
    }
    refresh();
}

// The tiles do not depend on the year; refresh is called here for the label.
void Step02FinancialYear::_updateYear(int year) {
    Console::line(QStringLiteral("Step02FinancialYear: Updating year to ") + QString::number(year));
    m_selectedYear = year;
    if (m_c) {
        m_c->currentFinancialYear.set(year);
        m_c->markStepEdited(2);
    }
    refresh();
}

void Step02FinancialYear::refresh() {
    // The focused tile's name must be read before the grid is cleared, because the tile itself is
    // about to be replaced. Names such as "month_3" stay the same across rebuilds and identify its
    // successor.
    QWidget *focused = focusWidget();
    const QString focusedName = focused ? focused->objectName() : QString();
    LayoutReset::clear(m_grid);
    QPointer<Step02FinancialYear> self(this);
    for (int i = 0; i < 12; ++i) {
        const int month = i + 1;
        const bool selected = month == m_selectedMonth;
        auto *tile = SetupUi::chip(_months()[i].left(3), [self, month] {
            if (self)
                self->_updateMonth(month);
        }, QStringLiteral("month_%1").arg(month), selected);
        // The tile shows three letters, such as "Sep", so the whole name is given for screen
        // readers.
        tile->setAccessibleName(_months()[i]);
        tile->setCheckable(true);
        tile->setChecked(selected);
        tile->setMinimumHeight(40);
        // Four tiles to a row: July has i = 6 and lands in row 1, column 2, counting from 0.
        m_grid->addWidget(tile, i / 4, i % 4);
        // Gives keyboard users their place back after a press. When the focus was outside the grid
        // no name matches and it is left alone.
        if (tile->objectName() == focusedName)
            tile->setFocus();
    }
    m_label->setText(_getFinancialYearDisplay());
}
