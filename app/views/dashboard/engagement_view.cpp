/*
 * Draws the engagement section as a parent card and a role card from four entries of the merged
 * statistics. setStats copies those four entries and compares them with the copy drawn last, so a
 * change elsewhere in the statistics leaves the cards alone. rebuild reads only that stored copy,
 * empties the column and lays out both cards anew; the constructor runs it once, so the section
 * has its cards before data comes.
 */
#include "engagement_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

EngagementView::EngagementView(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("engagementStats"));
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void EngagementView::setStats(const Json &stats) {
    Json keys = Json::object();
    for (const char *k : {"active_parents", "total_parents", "parent_app_adoption_rate", "users_by_role"})
        keys[k] = SectionValues::at(stats, k);
    // The constructor has already built the cards, but m_keys is then still an empty object, while
    // keys holds four entries. The first call therefore differs and redraws, whatever the
    // statistics hold.
    if (m_built && keys == m_keys)
        return;
    // Stored before rebuild, which takes no argument and reads m_keys.
    m_keys = keys;
    rebuild();
}

// A role that is not a JSON string matches none of the three names and falls through to the person
// icon, as does a near miss such as "teachers".
QString EngagementView::iconNameForRole(const Json &role) {
    const QString r = role.is_string() ? role.get<QString>().toLower() : QString();
    if (r == QLatin1String("teacher"))
        return QStringLiteral("school");
    if (r == QLatin1String("parent"))
        return QStringLiteral("family_restroom");
    if (r == QLatin1String("admin"))
        return QStringLiteral("admin_panel_settings");
    return QStringLiteral("person");
}

void EngagementView::rebuild() {
    using SectionValues::textAt;
    m_built = true;
    LayoutReset::clear(m_column);
    auto *row = new DashboardRow(0, this, {1, 2});
    QFrame *p = DashboardParts::card(row, QStringLiteral("parentEngagement"));
    DashboardParts::column(p)->addWidget(DashboardParts::text(QStringLiteral("Parent Engagement"), p, QStringLiteral("font-weight: 700;")));
    DashboardParts::column(p)->addWidget(DashboardParts::statLine(
        p, QStringLiteral("Active Parents"),
        textAt(m_keys, "active_parents", QStringLiteral("0")) + QStringLiteral(" / ") + textAt(m_keys, "total_parents", QStringLiteral("0")),
        QColor(0x303F9F)));
    // The rate is the reply's own figure with a percent sign added. It is not worked out from the
    // two counts above, so the two lines need not agree.
    DashboardParts::column(p)->addWidget(DashboardParts::statLine(
        p, QStringLiteral("Adoption Rate"), textAt(m_keys, "parent_app_adoption_rate", QStringLiteral("0")) + QLatin1Char('%'),
        QColor(0x00796B)));
    DashboardParts::column(p)->addStretch();
    QFrame *r = DashboardParts::card(row, QStringLiteral("usersByRole"));
    auto *rv = DashboardParts::column(r);
    rv->addWidget(DashboardParts::text(QStringLiteral("Users by Role"), r, QStringLiteral("font-weight: 700;")));
    // A figure lacking in a role line falls back to the word null, not to 0 as on the parent card:
    // 3 active users without a total read "Active: 3 / null".
    const QString null = QStringLiteral("null");
    for (const Json &entry : SectionValues::listAt(m_keys, "users_by_role")) {
        auto *line = new QWidget(r);
        line->setObjectName(QStringLiteral("roleLine"));
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        QLabel *icon = MaterialIcons::label(MaterialIcons::byName(iconNameForRole(SectionValues::at(entry, "role"))), 22,
                                            QColor(0x303F9F), line);
        icon->setObjectName(QStringLiteral("roleIcon"));
        // The label shows a glyph only, so the icon's name is kept on it as a property. It comes
        // from the same call that chose the glyph, and the two must stay in step.
        icon->setProperty("iconName", iconNameForRole(SectionValues::at(entry, "role")));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::text(textAt(entry, "role", QStringLiteral("Unknown")), line, QStringLiteral("font-weight: 600;"),
                                              QStringLiteral("roleTitle")));
        texts->addWidget(DashboardParts::text(QStringLiteral("Active: ") + textAt(entry, "active_users", null) + QStringLiteral(" / ") +
                                                  textAt(entry, "total_users", null),
                                              line, QStringLiteral("color: #757575;"), QStringLiteral("roleSubtitle")));
        // The stretch gives the texts all spare width, which pushes the rate to the line's far
        // end.
        h->addLayout(texts, 1);
        h->addWidget(DashboardParts::text(textAt(entry, "adoption_rate", null) + QLatin1Char('%'), line, QStringLiteral("font-weight: 700;"),
                                          QStringLiteral("roleRate")));
        rv->addWidget(line);
    }
    rv->addStretch();
    row->add(p);
    row->add(r);
    m_column->addWidget(row);
}
