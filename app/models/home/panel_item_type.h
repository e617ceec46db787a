#pragma once
// The items of the home role panels: their values in declared order, the names the panel rules
// and recent actions know them by, their display names (in the app-wide order other panels rely
// on), the items each panel offers and the colours of their tiles.
#include <QList>
#include <QPair>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

enum class ItemType {
    BooksOut,
    DailyActivities,
    TimeTable,
    LearnerNotes,
    Merits,
    SportTimeTable,
    Marks,
    Raport,
    ActivityScan,
    KoshuisEtes,
    GoingHome,
    Absent,
    Calendar,
    Attendance,
    Classes,
    ChatMessages,
    MyForms,
    Elections,
    BusTrips,
    TrackBus,
    SignedOutToday,
    PayFees,
    Bookings,
};

namespace PanelItemType {
// A panel's item: the value's name and its label.
using PanelItem = QPair<QString, QString>;

// All 23 value names in their declared order.
const QStringList &names();
bool isItemType(const QString &name);
QString name(ItemType type);
std::optional<ItemType> fromName(const QString &name);

// Every value with its English display name, in the display order (not the declared one).
const QList<QPair<ItemType, QString>> &itemTypeDisplayNames();
QString displayName(ItemType type);

// The parents panel's 14 items and the learners panel's 18, in grid order, before panel rules.
QList<PanelItem> parentsPanelItems();
QList<PanelItem> learnersPanelItems();

// A tile's look: a Material icon name, the background and the icon colour.
struct TileLook {
    QString icon;
    QRgb background = 0xFFFAFAFA;
    QRgb iconColor = 0xFF757575;
    bool operator==(const TileLook &) const = default;
};
enum class Panel { Parents, Learners };
// The unselected look of an item on a panel; items the panel has no look for are grey.
TileLook look(Panel panel, ItemType type);
// The look as drawn: a selected tile is light blue with the accent colour, whatever the item.
TileLook tileLook(Panel panel, ItemType type, bool selected);
inline constexpr QRgb kAccent = 0xFF3279B6;
inline constexpr QRgb kSelectedBackground = 0xFFBBDEFB;
} // namespace PanelItemType
