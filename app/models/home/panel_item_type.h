#pragma once
// The items of the home role panels, by the names the panel rules and recent actions use.
#include <QString>
#include <QStringList>

namespace PanelItemType {
// All 23 item names in their declared order.
const QStringList &names();
bool isItemType(const QString &name);
} // namespace PanelItemType
