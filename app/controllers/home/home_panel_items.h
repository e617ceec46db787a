#pragma once
// The item lists of the parents and learners panels with the school's panel rules applied, and
// the recent-action records the panels keep of opened items.
#include <QList>
#include <optional>

#include "models/home/panel_item_type.h"
#include "models/home/recent_action_model.h"

namespace HomePanelItems {
// The parents panel's items for a school's roleId: the 14 items (less those the rules hide for
// role 3) when its roles ("2,3" split at ",") include "3", "4" or "5"; none for any other role
// (the grid keeps what it had).
std::optional<QList<PanelItemType::PanelItem>> parentsItems(const QString &roleId);
// The learners panel's 18 items, less those the rules hide for role 4.
QList<PanelItemType::PanelItem> learnersItems();
// Whether the school's rules are still being read: until they come the panels show their items
// as loading rather than offer items the rules may hide.
bool rulesPending();
// "parents" or "learner", "_" and the value name; stamped with the engine's clock.
RecentActionModel recentAction(const QString &panelSource, ItemType type, const QString &label);
// Records it when a RecentActionsController is registered.
void track(const QString &panelSource, ItemType type, const QString &label);
// The first position of the action's item in the list; none when no item has that name or the
// list does not offer it.
std::optional<int> positionOf(const RecentActionModel &action, const QList<PanelItemType::PanelItem> &items);
// Whether the list offers the action's item (without positionOf's console line for a name that is
// no item).
bool offers(const RecentActionModel &action, const QList<PanelItemType::PanelItem> &items);
} // namespace HomePanelItems
