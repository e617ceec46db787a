/*
 * Draws the staff block as one caption line and two rows of cards, all made from the Json held in
 * m_data. New data enters through setData, which redraws only when DashboardParts::takeData says
 * so. A redraw throws the old widgets away and makes every card again, so no card is ever updated
 * in place. The card builders return a finished widget and leave its placing to rebuild. The only
 * pointers to built widgets kept between redraws are the rows in m_groups, which must be renewed
 * together with the column.
 */
#include "staff_performance_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "utils/type_util.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace staff_performance_section_detail {
// These colour the dots of the stat rows; kGrey also colours the Yard Duty heading while that
// feature is off.
const QColor kGreen(0x388E3C), kGrey(0x757575), kPurple(0x7B1FA2), kBlue(0x1976D2);
// The two colours of the trend arrow: kGood at or above the card's threshold, kWarn below it.
const QColor kGood(0x4CAF50), kWarn(0xFF9800);
} // namespace staff_performance_section_detail

// Giving the layout `this` as parent installs it on the section. The first rebuild runs on the
// empty object m_data starts as, so the section has its caption and cards before any data arrives.
StaffPerformanceSection::StaffPerformanceSection(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("staffPerformance"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    rebuild();
}

// m_data and m_built are handed to takeData, and m_data is assigned nowhere else in this class.
// Calling rebuild without going through here would draw the old figures again.
void StaffPerformanceSection::setData(const Json &data) {
    if (DashboardParts::takeData(data, m_data, m_built))
        rebuild();
}

// The first row answers for both, as the two are built with the same 900. The empty check keeps
// first() from being called on a list with no rows.
bool StaffPerformanceSection::groupsSideBySide() const { return !m_groups.isEmpty() && m_groups.first()->sideBySide(); }

// Clears, then fills the column from the top: caption, row of three cards, row of two. The order
// of the add calls is the order on screen.
void StaffPerformanceSection::rebuild() {
    using namespace staff_performance_section_detail;
    m_built = true;
    LayoutReset::clear(m_column);
    // The rows in this list have just been cleared out of the column. Left in, they would stay
    // first in the list, and groupsSideBySide would ask a row that is no longer shown.
    m_groups.clear();
    m_column->addWidget(DashboardParts::text(QStringLiteral("Monitor teacher attendance, engagement, and performance"), this,
                                             QStringLiteral("color: #757575;")));
    auto *first = new DashboardRow(900, this);
    // With a threshold of 90, a rate of 90 gets the rising arrow and 89.5 gets trending_down. App
    // adoption below differs in that a rate under its 70 shows trending_flat.
    first->add(rateCard(QStringLiteral("teacherAttendanceCard"), QStringLiteral("Teacher Attendance"),
                        SectionValues::mapAt(m_data, "attendance"), "rate", 90, "trending_down", QStringLiteral("Present"),
                        "present_count", kGreen, QStringLiteral("Total Records"), "total_records"));
    first->add(rateCard(QStringLiteral("appAdoptionCard"), QStringLiteral("App Adoption"), SectionValues::mapAt(m_data, "app_adoption"),
                        "adoption_rate", 70, "trending_flat", QStringLiteral("Active on App"), "active_users", kPurple,
                        QStringLiteral("Total Teachers"), "total_teachers"));
    // The third place is filled whether yard duty is on or off; only the card's content differs.
    first->add(yardDuty());
    auto *second = new DashboardRow(900, this);
    second->add(classManagement());
    second->add(topPerformers());
    m_groups << first << second;
    m_column->addWidget(first);
    m_column->addWidget(second);
}

// Shared by the attendance, adoption and yard duty cards. The caller passes the data group and the
// names of the keys to read in it, because each group names its rate and counts differently. The
// big number and the arrow both come from the one rate, the two dot rows from the two counts.
QWidget *StaffPerformanceSection::rateCard(const QString &name, const QString &title, const Json &group, const char *rateKey,
                                           double threshold, const char *belowIcon, const QString &firstLabel, const char *firstKey,
                                           const QColor &firstColor, const QString &secondLabel, const char *secondKey) {
    using namespace staff_performance_section_detail;
    const double rate = SectionValues::realAt(group, rateKey);
    // Compares the rate as read, not the text shown: 89.99 against 90 is below, however it is
    // rounded for display. Equal counts as good.
    const bool good = rate >= threshold;
    QFrame *c = DashboardParts::card(this, name);
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::text(title, c, QStringLiteral("font-weight: 700; font-size: 15px;"), QStringLiteral("cardTitle")));
    auto *rateRow = new QHBoxLayout;
    // A rate just short of the whole reads no more than 99.9%: 2,499 of 2,500 present is not all.
    rateRow->addWidget(DashboardParts::bigNumber(SectionValues::oneDecimalPercent(rate) + QLatin1Char('%'), QColor(0x212121), c,
                                                 QStringLiteral("rate")));
    // belowIcon is used only below the threshold; above it every card shows the same rising arrow.
    QLabel *arrow = MaterialIcons::label(DashboardParts::icon(good ? "trending_up" : belowIcon), 26, good ? kGood : kWarn, c);
    arrow->setObjectName(QStringLiteral("trendIcon"));
    // Keeps the outcome on the label itself, so it can be read without comparing icons or colours.
    arrow->setProperty("good", good);
    rateRow->addWidget(arrow);
    rateRow->addStretch();
    v->addLayout(rateRow);
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("statRow"), firstLabel, QString::number(SectionValues::wholeAt(group, firstKey)),
                                        firstColor));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("statRow"), secondLabel,
                                        QString::number(SectionValues::wholeAt(group, secondKey)), kGrey));
    // Takes up the spare height, so the lines stay together at the top when the card is taller
    // than its content.
    v->addStretch();
    return c;
}

// Chooses between a short "Not Enabled" card and the usual rate card, from the `enabled` value in
// the yard_duty group.
QWidget *StaffPerformanceSection::yardDuty() {
    using namespace staff_performance_section_detail;
    const Json &group = SectionValues::mapAt(m_data, "yard_duty");
    const Json &enabled = SectionValues::at(group, "enabled");
    // Off only when the school switched it off (false, 0, "0"); absent or unreadable stays on.
    if (TypeUtil::parseBool(enabled) == false) {
        // Carries the same object name as the rate card returned further down, so a lookup of
        // yardDutyCard finds the card in either state; the yardDutyNotEnabled label tells them
        // apart.
        QFrame *c = DashboardParts::card(this, QStringLiteral("yardDutyCard"), QColor(0xF5F5F5));
        auto *v = DashboardParts::column(c);
        v->addWidget(DashboardParts::heading(DashboardParts::icon("event_busy"), QStringLiteral("Yard Duty"), kGrey, c));
        v->addWidget(DashboardParts::text(QStringLiteral("Not Enabled"), c, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()),
                                          QStringLiteral("yardDutyNotEnabled")));
        v->addStretch();
        return c;
    }
    // The threshold here is 80: a completion rate of 80 shows the rising arrow, 79 the falling
    // one.
    return rateCard(QStringLiteral("yardDutyCard"), QStringLiteral("Yard Duty"), group, "completion_rate", 80, "trending_down",
                    QStringLiteral("Completed"), "completed", kGreen, QStringLiteral("Total Sessions"), "total_sessions");
}

// Laid out by hand instead of through rateCard, since this rate has no threshold or arrow and is
// followed by three counts, not two.
QWidget *StaffPerformanceSection::classManagement() {
    using namespace staff_performance_section_detail;
    const Json &group = SectionValues::mapAt(m_data, "class_management");
    QFrame *c = DashboardParts::card(this, QStringLiteral("classManagementCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::text(QStringLiteral("Class Management"), c, QStringLiteral("font-weight: 700; font-size: 15px;")));
    // The object name `rate` is also used by rateCard, so look it up inside a particular card; a
    // search from the section meets several.
    v->addWidget(DashboardParts::bigNumber(SectionValues::oneDecimalPercent(SectionValues::realAt(group, "engagement_rate")) + QLatin1Char('%'),
                                           QColor(0x212121), c, QStringLiteral("rate")));
    v->addWidget(DashboardParts::text(QStringLiteral("Engagement Rate"), c, QStringLiteral("color: #757575;")));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("statRow"), QStringLiteral("Active Teachers"),
                                        QString::number(SectionValues::wholeAt(group, "active_teachers")), kBlue));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("statRow"), QStringLiteral("Active Classes"),
                                        QString::number(SectionValues::wholeAt(group, "active_classes")), kBlue));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("statRow"), QStringLiteral("Days with Roll Call"),
                                        QString::number(SectionValues::wholeAt(group, "days_with_rollcall")), kGrey));
    v->addStretch();
    return c;
}

// The performers come from the yard_duty group, the same one the Yard Duty card reads, not from a
// group of their own.
QWidget *StaffPerformanceSection::topPerformers() {
    const Json &list = SectionValues::listAt(SectionValues::mapAt(m_data, "yard_duty"), "top_performers");
    QFrame *c = DashboardParts::card(this, QStringLiteral("topPerformersCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::text(QStringLiteral("Top Performers"), c, QStringLiteral("font-weight: 700; font-size: 15px;")));
    // No early return is needed: with an empty list the loop below does nothing and the message is
    // left as the only line.
    if (list.empty())
        v->addWidget(DashboardParts::text(QStringLiteral("No yard duty data available"), c, QStringLiteral("color: #757575;"),
                                          QStringLiteral("noPerformers")));
    // One row per entry, in the order the list has them; nothing here sorts or shortens it.
    for (const Json &item : list) {
        auto *row = new QWidget(c);
        row->setObjectName(QStringLiteral("performer"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->addWidget(MaterialIcons::label(DashboardParts::icon("person"), 18, QColor(0x757575), row));
        h->addWidget(DashboardParts::text(SectionValues::textAt(item, "name", QStringLiteral("Unknown")), row, QString(),
                                          QStringLiteral("performerName")),
                     1);
        // The count is taken as text and the word is joined to it, so 12 reads "12 sessions"; an
        // entry without a count falls back to "0 sessions".
        h->addWidget(DashboardParts::badge(SectionValues::textAt(item, "sessions", QStringLiteral("0")) + QStringLiteral(" sessions"),
                                           QColor(0xE8F5E9), QColor(0x2E7D32), row, QStringLiteral("sessionsPill")));
        v->addWidget(row);
    }
    v->addStretch();
    return c;
}
