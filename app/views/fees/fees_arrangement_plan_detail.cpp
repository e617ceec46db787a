/*
 * Turns one offered plan into a page of dated payments, with an explanatory note and a disabled
 * accept button below them. The constructor computes the schedule once into m_rows and builds the
 * row widgets from it, so rows() returns what the page shows. The static helpers work on the
 * plan's Json and a given day: parseStartDate fixes the first date, addMonths counts the others
 * from it, and rowAmount formats what each row owes. Today's date comes in as an argument, read
 * from Clock in the constructor. The page fetches nothing and does not keep the plan after
 * construction.
 */
#include "views/fees/fees_arrangement_plan_detail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "core/clock.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "views/fees/fee_page.h"
#include "views/fees/fee_screen_readers.h"
#include "views/fees/fees_arrangement_plans.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"

namespace fees_arrangement_plan_detail_detail {
const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kMuted(0x64, 0x74, 0x8B);
// The tint of the instalment the keyboard is on, and the dates' grey in a shade that reads on it
// as on the card's white.
const QColor kFocusFill(0xEF, 0xF6, 0xFF);
// Constants in one file are initialised from top to bottom, so kMuted and kFocusFill must stay
// above this line; moved below it, they would be read before they hold a colour.
const QColor kDate = KitColors::darkenedToRead(kMuted, kFocusFill);
} // namespace fees_arrangement_plan_detail_detail

FeesArrangementPlanDetail::FeesArrangementPlanDetail(Json plan, qint64 invoiceId, QString invoiceNumber, QString schoolName,
                                                     QWidget *parent)
    : QWidget(parent) {
    namespace d = fees_arrangement_plan_detail_detail;
    setObjectName(QStringLiteral("FeesArrangementPlanDetail"));
    // The clock's day matters only when the plan's start date is absent or does not read; the
    // schedule then starts today.
    m_rows = schedule(plan, Clock::now().date());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    const Json &labelValue = TypeUtil::field(plan, "label");
    auto *label = SettingsUi::label(labelValue.is_null() ? QStringLiteral("Payment plan") : FeeScreenReaders::text(labelValue), 22, d::kInk, 800);
    label->setObjectName(QStringLiteral("planDetailLabel"));
    column->addWidget(label);
    column->addWidget(SettingsUi::label(FeesArrangementPlans::invoiceLine(invoiceNumber, invoiceId), 14, KitColors::mutedText)); // on the page's grey, not a card

    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("planSchedule"));
    // Asks Qt to paint the style sheet's background on this plain widget. The rule below selects
    // by object name, which keeps the white fill and rounding off the child widgets; renaming the
    // card means changing the selector too.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#planSchedule { background: white; border-radius: 12px; }"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 14, 16, 14);
    rows->setSpacing(8);
    rows->addWidget(SettingsUi::label(QStringLiteral("Schedule preview"), 15, d::kInk, 700));
    // A fixed English locale keeps the month names in the language of the rest of the page,
    // whatever the system's locale: "05 Mar 2025".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Each row but the first puts a divider above itself, so three rows get two lines. A plan
    // without instalments leaves just the "Schedule preview" title in the card.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i > 0) {
            auto *line = new QFrame(card);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
            rows->addWidget(line);
        }
        const FeeScheduleRow &r = m_rows[i];
        // Each instalment takes the keyboard and the page follows it: the page has no control
        // between its title and the buttons below the schedule, so a long schedule's rows below
        // the window's foot were out of a keyboard's reach. It is said with what it shows.
        auto *rowBox = new QWidget(card);
        rowBox->setObjectName(QStringLiteral("planScheduleRow"));
        rowBox->setFocusPolicy(Qt::StrongFocus);
        rowBox->setAttribute(Qt::WA_StyledBackground);
        rowBox->setStyleSheet(QStringLiteral("#planScheduleRow { border-radius: 8px; } #planScheduleRow:focus { background: %1; }")
                                  .arg(d::kFocusFill.name()));
        auto *row = new QHBoxLayout(rowBox);
        row->setContentsMargins(6, 2, 6, 2);
        auto *left = new QVBoxLayout;
        auto *number = SettingsUi::label(QStringLiteral("Instalment %1").arg(r.number), 14, d::kInk, 600);
        left->addWidget(number);
        auto *when = SettingsUi::label(english.toString(r.date, QStringLiteral("dd MMM yyyy")), 12, d::kDate);
        when->setObjectName(QStringLiteral("planRowDate"));
        left->addWidget(when);
        row->addLayout(left, 1);
        auto *amount = SettingsUi::label(rowAmount(r.amount), 14, d::kInk, 700);
        amount->setObjectName(QStringLiteral("planRowAmount"));
        row->addWidget(amount, 0, Qt::AlignRight | Qt::AlignVCenter);
        // Built from the labels' own text once all three are filled, so what is spoken cannot
        // differ from what is shown, as in "Instalment 1, 31 Jan 2025, R 1,000.00".
        rowBox->setAccessibleName(number->text() + QStringLiteral(", ") + when->text() + QStringLiteral(", ") + amount->text());
        rows->addWidget(rowBox);
    }
    column->addWidget(card);

    auto *info = SettingsUi::label(infoText(schoolName), 13, QColor(0x33, 0x41, 0x55));
    info->setObjectName(QStringLiteral("planInfo"));
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("background: #F1F5F9; border-radius: 10px; padding: 12px; color: #334155;"));
    column->addWidget(info);

    // No action: accepting needs the debit-order mandate flow.
    m_accept = new KButton(QStringLiteral("Coming soon — pending mandate setup"), {.color = QColor(0x94, 0xA3, 0xB8), .height = 48, .icon = 0xe897, .disabled = true});
    m_accept->setObjectName(QStringLiteral("planAccept"));
    m_accept->setAccessibleName(QStringLiteral("Coming soon — pending mandate setup"));
    column->addWidget(m_accept);
    auto *why = new KButton(QStringLiteral("Why is this disabled?"), {.onTap = [this] { showDisabledReason(); }, .color = Qt::transparent,
                                                                      .textColor = QColor(0x23, 0x55, 0x7F), .height = 36}); // app blue darkened: 4.5:1 on the page
    why->setObjectName(QStringLiteral("planWhyDisabled"));
    why->setAccessibleName(QStringLiteral("Why is this disabled?"));
    column->addWidget(why, 0, Qt::AlignHCenter);

    // The content was created without a parent; it is handed to the page frame here, after the
    // last widget has gone into its column.
    AppBarPage::fill(this, QStringLiteral("Plan Details"), content);
}

QDate FeesArrangementPlanDetail::addMonths(QDate date, int k) {
    // Counts months from zero so that the year carries by division. For 30 Nov 2025 and k = 3: t =
    // 10 + 3 = 13, yearShift = 1, month = 13 - 12 + 1 = 2, so February 2026.
    const int t = (date.month() - 1) + k;
    // Integer division rounds towards zero, which would leave a negative t in the wrong year. For
    // January and k = -1, t = -1 gives -((1 + 11) / 12) = -1, and month becomes -1 + 12 + 1 = 12,
    // December of the year before.
    const int yearShift = t >= 0 ? t / 12 : -((-t + 11) / 12); // rounded down
    const int month = t - yearShift * 12 + 1;
    // The target month is built on its 1st, a day each month has, and then asked for its length.
    // 30 Nov 2025 plus three months takes min(30, 28) and gives 28 Feb 2026.
    const QDate first(date.year() + yearShift, month, 1);
    return QDate(first.year(), first.month(), std::min(date.day(), first.daysInMonth()));
}

QDate FeesArrangementPlanDetail::parseStartDate(const Json &plan, QDate today) {
    const Json &value = TypeUtil::field(plan, "start_date");
    if (value.is_null())
        return today;
    // The value goes through text first and is wrapped again, so the date reader gets a string
    // whatever type the field had. A time of day is dropped.
    const auto parsed = FeeScreenReaders::date(Json(FeeScreenReaders::text(value)));
    return parsed ? parsed->date() : today;
}

QList<FeeScheduleRow> FeesArrangementPlanDetail::schedule(const Json &plan, QDate today) {
    QList<FeeScheduleRow> rows;
    const qint64 n = FeeScreenReaders::wholeNumber(TypeUtil::field(plan, "num_instalments"));
    // A plan with no positive count has no rows, and neither its start date nor its amounts are
    // looked at.
    if (n <= 0)
        return rows;
    const QDate start = parseStartDate(plan, today);
    // Both amounts stay optional: one that does not read reaches its rows as "none" and does not
    // turn into zero.
    const std::optional<Money> deposit = FeeScreenReaders::knownAmountStripCommas(TypeUtil::field(plan, "deposit_amount"));
    const std::optional<Money> instalment = FeeScreenReaders::knownAmountStripCommas(TypeUtil::field(plan, "instalment_amount"));
    // Every date is counted from the start, so a start on the 31st returns to the 31st.
    const int count = int(std::min<qint64>(n, 1200));
    // The count covers the deposit too. With 3 instalments from 31 Jan 2025 the rows are 1 on 31
    // Jan with the deposit, then 2 on 28 Feb and 3 on 31 Mar, each with the instalment amount.
    for (int k = 0; k < count; ++k)
        rows.append(FeeScheduleRow{k + 1, addMonths(start, k), k == 0 ? deposit : instalment});
    return rows;
}

QString FeesArrangementPlanDetail::rowAmount(const std::optional<Money> &amount) {
    if (!amount)
        return QStringLiteral("—");
    // The format's spacing is left at its default here, while FeesArrangementPlans::planCurrency
    // turns the blank after the R off.
    MoneyFormat f;
    f.sign = MoneyFormat::Sign::AfterSymbol;
    return f.format(*amount);
}

QString FeesArrangementPlanDetail::infoText(const QString &schoolName) {
    // An empty school name, as when no channel controller was found on opening the plans, reads as
    // "the school".
    return QStringLiteral("If accepted, this arrangement creates a payment plan with ") +
           (schoolName.isEmpty() ? QStringLiteral("the school") : schoolName) +
           QStringLiteral(" for this invoice. Instalments will be debited via Netcash on the dates above. The full schedule and "
                          "terms will be shown for your review before you sign.");
}

void FeesArrangementPlanDetail::showDisabledReason() {
    auto *box = SettingsUi::dialogCard(420);
    box->setObjectName(QStringLiteral("planDisabledReason"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(12);
    column->addWidget(SettingsUi::label(QStringLiteral("Why is this disabled?"), 17, fees_arrangement_plan_detail_detail::kInk, 700));
    auto *text = SettingsUi::label(QStringLiteral("Acceptance flow is in development. The school's finance office can also assist you directly."),
                                   14, QColor(0x33, 0x41, 0x55));
    text->setWordWrap(true);
    column->addWidget(text);
    // The button holds the dialog's box and not the page, and closes the dialog by that pointer.
    auto *ok = new KButton(QStringLiteral("OK"), {.onTap = [box] { KitModal::close(box); }, .width = 90});
    ok->setObjectName(QStringLiteral("planDisabledOk"));
    ok->setAccessibleName(QStringLiteral("OK"));
    column->addWidget(ok, 0, Qt::AlignRight);
    // Showing the dialog is a task that is started and not awaited, so this method returns while
    // the dialog may still be open.
    fireAndForget(KitModal::show(box, {.maxWidth = 440}), QStringLiteral("plan disabled reason"));
}
