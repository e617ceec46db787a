/*
 * Builds the item lists of two home panels and makes and looks up the records of opened items. A
 * record and a list entry are tied by the item's name: recentAction stores it as iconName, and
 * positionOf and offers compare it with each entry's first. Nothing is kept here; controllers are
 * looked up on every call, and without a PanelConfigController the lists come back unfiltered.
 */
#include "home_panel_items.h"

#include <exception>

#include "controllers/home/menu_access.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/home/recent_actions_controller.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"

std::optional<QList<PanelItemType::PanelItem>> HomePanelItems::parentsItems(const QString &roleId) {
    // The home screen gives this panel to whoever is a parent at the school, also with other roles
    // there ("2,3": a teacher whose child is a learner there): they get the same items.
    const QStringList roles = HomeTabs::rolesOf(roleId);
    // Whole roles are compared, so "13" does not count as "3".
    if (!roles.contains(QStringLiteral("3")) && !roles.contains(QStringLiteral("4")) && !roles.contains(QStringLiteral("5")))
        return std::nullopt;
    QList<PanelItemType::PanelItem> items = PanelItemType::parentsPanelItems();
    // Role 3's rules apply even when "4" or "5" was the role that matched.
    if (auto *config = Di::tryFind<PanelConfigController>())
        items = config->filterItems(3, items);
    return items;
}

QList<PanelItemType::PanelItem> HomePanelItems::learnersItems() {
    QList<PanelItemType::PanelItem> items = PanelItemType::learnersPanelItems();
    if (auto *config = Di::tryFind<PanelConfigController>())
        items = config->filterItems(4, items);
    return items;
}

bool HomePanelItems::rulesPending() {
    auto *config = Di::tryFind<PanelConfigController>();
    // Without a controller there are no rules to wait for, so the answer is false.
    return config && config->reading.get();
}

RecentActionModel HomePanelItems::recentAction(const QString &panelSource, ItemType type, const QString &label) {
    RecentActionModel a;
    // Opening the same item again from the same panel gives the same actionId with a newer
    // timestamp.
    a.actionId = panelSource + QLatin1Char('_') + PanelItemType::name(type);
    a.panelSource = panelSource;
    a.label = label;
    a.iconName = PanelItemType::name(type);
    a.timestamp = Clock::now();
    return a;
}

void HomePanelItems::track(const QString &panelSource, ItemType type, const QString &label) {
    try {
        if (auto *recent = Di::tryFind<RecentActionsController>())
            recent->trackAction(recentAction(panelSource, type, label));
    } catch (const std::exception &e) {
        // A failed record is only logged, so it does not stop the caller that is opening the item.
        Console::line(QStringLiteral("Error tracking action: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<int> HomePanelItems::positionOf(const RecentActionModel &action, const QList<PanelItemType::PanelItem> &items) {
    if (!PanelItemType::fromName(action.iconName)) {
        Console::line(QStringLiteral("Error handling recent action: no item named ") + action.iconName);
        return std::nullopt;
    }
    // The position counts within the list passed in: if the rules took out the second of three
    // items, the third is at 1.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].first == action.iconName)
            return i;
    return std::nullopt;
}

bool HomePanelItems::offers(const RecentActionModel &action, const QList<PanelItemType::PanelItem> &items) {
    for (const PanelItemType::PanelItem &item : items)
        if (item.first == action.iconName)
            return true;
    return false;
}
