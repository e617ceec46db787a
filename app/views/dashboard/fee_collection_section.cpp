/*
 * Builds the fee block from one JSON object held in m_data: a summary card and a status card in
 * one row, with the grade bars below. setData stores new data and, when it calls for a redraw,
 * rebuild clears the column and asks summary, status and byGrade for fresh widgets. Values that do
 * not read travel as empty optionals up to the point of drawing, where they become a dash, so they
 * are never mixed up with a real zero. Taps on the rows and bars go through tap to the callback
 * given to the constructor.
 */
#include "fee_collection_section.h"

#include <QLabel>
#include <QVBoxLayout>
#include <iterator>

#include "models/dashboard/section_values.h"
#include "utils/money/money_format.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/layout_reset.h"

namespace fee_collection_section_detail {
const QColor kBlue(0x2196F3), kGreen(0x4CAF50), kOrange(0xFF9800), kRed(0xF44336), kDarkRed(0xC62828);

// An amount of the figures: absent is 0; one that is there but does not read, or is too large to
// hold, is none and shows a dash (taken as 0 it said nothing was expected, collected or owed).
std::optional<Money> amountAt(const Json &map, const char *key) { return Money::shown(SectionValues::at(map, key)); }
// The totals ask for 2 decimals and the grade bars for 0. The dash stands for an amount that could
// not be read, while a real zero is formatted like other amounts.
QString shown(const std::optional<Money> &amount, int decimals) {
    return amount ? MoneyFormat{.space = false, .decimals = decimals}.format(*amount) : QStringLiteral("\u2014");
}
} // namespace fee_collection_section_detail

FeeCollectionSection::FeeCollectionSection(std::function<void(const QString &)> onDrillDown, QWidget *parent)
    : QWidget(parent), m_onDrillDown(std::move(onDrillDown)), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("feeCollection"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // Runs with m_data still an empty object, so the cards stand from the start. m_column must be
    // set by then, which the initialiser list sees to.
    rebuild();
}

void FeeCollectionSection::setData(const Json &data) {
    // takeData gets the stored data and the built flag along with the new data, and its answer
    // alone decides whether the widgets are replaced.
    if (DashboardParts::takeData(data, m_data, m_built))
        rebuild();
}

bool FeeCollectionSection::cardsSideBySide() const { return m_cards && m_cards->sideBySide(); }

std::optional<double> FeeCollectionSection::collectionRate(const Json &data) {
    using fee_collection_section_detail::amountAt;
    const std::optional<Money> expected = amountAt(data, "total_expected");
    const std::optional<Money> collected = amountAt(data, "total_collected");
    if (!expected || !collected)
        return std::nullopt;
    // Worked in cents: 150000 collected of 200000 expected gives 75.0, and 250000 of 200000 gives
    // 125.0, as nothing caps the rate at 100. An expected total of zero or below gives 0.0 instead
    // of a division.
    return expected->cents() > 0 ? double(collected->cents()) / double(expected->cents()) * 100.0 : 0.0;
}

void FeeCollectionSection::tap(const QString &key) const {
    // The callback is copied before the call, so the function object lives until it returns even
    // if the handler deletes this section. An empty callback makes a tap do nothing.
    const auto f = m_onDrillDown;
    if (f)
        f(key);
}

void FeeCollectionSection::rebuild() {
    m_built = true;
    LayoutReset::clear(m_column);
    m_column->addWidget(DashboardParts::text(QStringLiteral("Monitor school fee collection and outstanding payments"), this,
                                             QStringLiteral("color: #757575;")));
    // The former row left with the cleared column, so m_cards has to point at the new one from
    // here on; cardsSideBySide reads it.
    m_cards = new DashboardRow(900, this);
    m_cards->add(summary());
    m_cards->add(status());
    m_column->addWidget(m_cards);
    m_column->addWidget(byGrade());
}

QWidget *FeeCollectionSection::summary() {
    using namespace fee_collection_section_detail;
    const std::optional<double> rate = collectionRate(m_data);
    QFrame *c = DashboardParts::card(this, QStringLiteral("collectionSummary"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("payments"), QStringLiteral("Collection Summary"), kGreen, c));
    auto *rateRow = new QHBoxLayout;
    rateRow->addWidget(DashboardParts::bigNumber(rate ? SectionValues::oneDecimalPercent(*rate) + QLatin1Char('%') : QStringLiteral("\u2014"),
                                                 QColor(0x1B5E20), c, QStringLiteral("collectionRate")),
                       0, Qt::AlignBottom);
    rateRow->addWidget(DashboardParts::text(rate ? QStringLiteral("Collected") : QStringLiteral("Collected (a total could not be read)"), c,
                                            QStringLiteral("color: #757575;")),
                       1, Qt::AlignBottom);
    v->addLayout(rateRow);
    // The bar takes a fraction, so a rate of 75.0 becomes 0.75. An unknown rate and a rate of 0
    // both draw an empty bar, and the colour tells them apart: grey is kept for the unknown one.
    auto *bar = new DashboardBar(rate ? *rate / 100.0 : 0.0, rate ? SectionValues::collectionRateColor(*rate) : QColor(0x9E9E9E), c, 6);
    bar->setObjectName(QStringLiteral("collectionRateBar"));
    v->addWidget(bar);
    const struct {
        const char *label;
        const char *key;
        QColor color;
        const char *drill;
    } rows[] = {{"Total Expected", "total_expected", kBlue, "expected"},
                {"Total Collected", "total_collected", kGreen, "collected"},
                {"Total Outstanding", "total_outstanding", kOrange, "outstanding"}};
    for (const auto &r : rows) {
        // The drill word names the row and is what tap hands back; it is not the JSON key. The
        // click handler holds its own copy, because the rows array is gone once this method
        // returns.
        const QString drill = QString::fromLatin1(r.drill);
        v->addWidget(DashboardParts::dotRow(c, QStringLiteral("row_") + drill, QString::fromLatin1(r.label),
                                            shown(amountAt(m_data, r.key), 2), r.color, true,
                                            [this, drill] { tap(drill); }));
    }
    v->addStretch();
    return c;
}

QWidget *FeeCollectionSection::status() {
    using namespace fee_collection_section_detail;
    // The third row hands back "outstanding_students", since "outstanding" already belongs to the
    // money total in summary and both reach the same callback.
    const struct {
        const char *label;
        const char *key;
        QColor color;
        const char *drill;
    } rows[] = {{"Paid in Full", "paid_count", kGreen, "paid"},
                {"Partial Payment", "partial_count", kOrange, "partial"},
                {"Outstanding", "outstanding_count", kRed, "outstanding_students"},
                {"Overdue", "overdue_count", kDarkRed, "overdue"}};
    // A count that is there but holds no whole number ("3.5") shows a dash and leaves the total and
    // the shares unknown: added as 0 the total read fewer learners than the school has.
    std::optional<qint64> counts[std::size(rows)];
    // The counts are read in a pass of their own, because each row's share needs the finished
    // total.
    qint64 total = 0;
    bool totalKnown = true;
    for (size_t i = 0; i < std::size(rows); ++i) {
        counts[i] = SectionValues::knownWhole(SectionValues::at(m_data, rows[i].key));
        // A missing number is tested first, so the addition never touches an empty optional. An
        // overflowing sum also makes the total unknown, and total is not read after that. The loop
        // still goes on, so the other rows keep their own counts.
        if (!counts[i] || __builtin_add_overflow(total, *counts[i], &total))
            totalKnown = false;
    }
    QFrame *c = DashboardParts::card(this, QStringLiteral("paymentStatus"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("pie_chart"), QStringLiteral("Payment Status"), kBlue, c));
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(DashboardParts::bigNumber(totalKnown ? QString::number(total) : QStringLiteral("\u2014"), QColor(0x212121), c,
                                                  QStringLiteral("totalStudents")),
                        0, Qt::AlignBottom);
    totalRow->addWidget(DashboardParts::text(QStringLiteral("Total Students"), c, QStringLiteral("color: #757575;")), 1, Qt::AlignBottom);
    v->addLayout(totalRow);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto &r = rows[i];
        const std::optional<qint64> count = counts[i];
        // With counts of 30, 10, 8 and 2 the total is 50 and the first share is 30 / 50, or 60
        // percent. A total below 1 gives 0 instead of a division by zero.
        const QString shareText = !totalKnown ? QStringLiteral("\u2014")
                                              : SectionValues::oneDecimal(total < 1 ? 0.0 : double(count.value_or(0)) / double(total) * 100.0) + QLatin1Char('%');
        const QString drill = QString::fromLatin1(r.drill);
        QPushButton *row = DashboardParts::dotRow(c, QStringLiteral("row_") + drill, QString::fromLatin1(r.label),
                                                  count ? QString::number(*count) : QStringLiteral("\u2014"), r.color, count && *count >= 1,
                                                  [this, drill] { tap(drill); });
        // The cast is unchecked and the position is fixed, so this depends on how dotRow lays out
        // its row: a change of its layout type or of the order of its items has to be followed
        // here.
        auto *h = static_cast<QHBoxLayout *>(row->layout());
        // The share sits after the count, before the chevron.
        h->insertWidget(3, DashboardParts::passive(DashboardParts::text(QStringLiteral("(") + shareText + QStringLiteral(")"),
                                                                        row, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()), QStringLiteral("rowShare"))));
        v->addWidget(row);
    }
    v->addStretch();
    return c;
}

QWidget *FeeCollectionSection::byGrade() {
    using namespace fee_collection_section_detail;
    const Json &list = SectionValues::listAt(m_data, "outstanding_by_grade");
    if (list.empty())
        return DashboardParts::noGradeData(this);
    // The first pass finds the amount that fills a whole bar. It starts at 0, so when no grade has
    // a readable amount above zero it stays 0 and the bars are drawn empty.
    double largest = 0;
    for (const Json &item : list)
        if (const std::optional<Money> m = amountAt(item, "outstanding"))
            largest = std::max(largest, m->toDouble());
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("outstandingByGrade"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(DashboardParts::text(QStringLiteral("Outstanding Fees by Grade"), box, QStringLiteral("font-weight: 700; font-size: 15px;")));
    for (const Json &item : list) {
        const QString grade = SectionValues::textAt(item, "grade", QStringLiteral("Unknown"));
        const std::optional<Money> amount = amountAt(item, "outstanding");
        // With 5000 as the largest amount, a grade owing 2500 fills half its bar. A negative
        // amount is held at 0, and an unreadable one gets an empty bar beside its dash.
        const double fraction = amount && largest > 0 ? std::max(0.0, amount->toDouble() / largest) : 0;
        // The key carries the grade as shown, so entries without a grade share "grade_Unknown".
        const QString key = QStringLiteral("grade_") + grade;
        v->addWidget(DashboardParts::gradeBar(box, grade, shown(amount, 0), fraction, amount && *amount > Money(), kOrange, 90,
                                              [this, key] { tap(key); }));
    }
    return box;
}
