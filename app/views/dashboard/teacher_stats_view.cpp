/*
 * Shows two cards, attendance and app usage, in one row. setStats copies the four values it needs
 * out of a larger statistics object and redraws only when that copy differs from the last one.
 * rebuild reads nothing but the copy in m_keys, so a newly shown value has to be added to the key
 * list in setStats first.
 */
#include "teacher_stats_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/utils/layout_reset.h"

TeacherStatsView::TeacherStatsView(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("teacherStats"));
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Comparing only the picked keys means that a change elsewhere in the statistics does not redraw
// the cards.
void TeacherStatsView::setStats(const Json &stats) {
    Json keys = Json::object();
    for (const char *k : {"teacher_attendance", "active_teachers_on_app", "total_teachers", "teacher_app_adoption_rate"})
        keys[k] = SectionValues::at(stats, k);
    if (m_built && keys == m_keys)
        return;
    m_keys = keys;
    rebuild();
}

// Makes the row and both cards anew on each call; no pointer to them is kept.
void TeacherStatsView::rebuild() {
    using SectionValues::textAt;
    m_built = true;
    LayoutReset::clear(m_column);
    auto *row = new DashboardRow(0, this);
    const Json &attendance = SectionValues::mapAt(m_keys, "teacher_attendance");
    QFrame *a = DashboardParts::card(row, QStringLiteral("teacherAttendance"));
    // Each line fetches the card's column again. A widget has only one layout, so all the lines of
    // a card land in the same one, in call order.
    DashboardParts::column(a)->addWidget(DashboardParts::text(QStringLiteral("Attendance"), a, QStringLiteral("font-weight: 700;")));
    DashboardParts::column(a)->addWidget(DashboardParts::statLine(
        a, QStringLiteral("Teachers Present"), textAt(attendance, "unique_teachers_present", QStringLiteral("0")), QColor(0x388E3C)));
    DashboardParts::column(a)->addWidget(DashboardParts::statLine(a, QStringLiteral("Total Records"),
                                                                  textAt(attendance, "total_records", QStringLiteral("0")), QColor(0x1976D2)));
    QFrame *u = DashboardParts::card(row, QStringLiteral("teacherAppUsage"));
    DashboardParts::column(u)->addWidget(DashboardParts::text(QStringLiteral("App Usage"), u, QStringLiteral("font-weight: 700;")));
    // Two values joined into one text: 12 active out of 40 reads "12 / 40", and each half falls
    // back to "0" by itself.
    DashboardParts::column(u)->addWidget(DashboardParts::statLine(
        u, QStringLiteral("Active on App"),
        textAt(m_keys, "active_teachers_on_app", QStringLiteral("0")) + QStringLiteral(" / ") + textAt(m_keys, "total_teachers", QStringLiteral("0")),
        QColor(0x7B1FA2)));
    // Only the percent sign is added. The rate is not rounded here, and it is not worked out from
    // the two counts above.
    DashboardParts::column(u)->addWidget(DashboardParts::statLine(
        u, QStringLiteral("Adoption Rate"), textAt(m_keys, "teacher_app_adoption_rate", QStringLiteral("0")) + QLatin1Char('%'),
        QColor(0x00796B)));
    row->add(a);
    row->add(u);
    m_column->addWidget(row);
}
