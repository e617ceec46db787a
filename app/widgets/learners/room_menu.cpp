/*
 * Orders rooms by name and offers them in a menu. popup() keeps the order it is given, so sorting
 * is a separate call made first; it returns at once and the pick arrives later through the
 * callback.
 */
#include "widgets/learners/room_menu.h"

#include <QMenu>
#include <algorithm>

#include "widgets/kit_keyboard.h"

namespace room_menu_detail {
QString nameOf(const ClassLokaal &room) { return room.lokaal.isNull() ? QStringLiteral("") : room.lokaal; }
} // namespace room_menu_detail

namespace RoomMenu {
QList<ClassLokaal> sorted(QList<ClassLokaal> rooms) {
    // Plain order puts "10" before "9"; rooms with equal names keep the order they came in.
    std::stable_sort(rooms.begin(), rooms.end(), [](const ClassLokaal &a, const ClassLokaal &b) {
        return room_menu_detail::nameOf(a) < room_menu_detail::nameOf(b);
    });
    return rooms;
}

QMenu *popup(QWidget *owner, const QList<ClassLokaal> &rooms, QPoint globalPos, std::function<void(const ClassLokaal &)> chosen) {
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("roomMenu"));
    menu->setAccessibleName(QStringLiteral("Choose a room"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 36px; padding: 0 24px 0 16px; }"));
    for (const ClassLokaal &room : rooms) {
        // A room's "&" is shown as written, not taken for a shortcut that would pick the room.
        QAction *a = menu->addAction(KitKeyboard::shownAsWritten(room.lokaal.isNull() ? QStringLiteral("Unknown") : room.lokaal));
        // Both are copied: the pick comes after popup() has returned, when the caller's list may
        // be gone.
        QObject::connect(a, &QAction::triggered, owner, [chosen, room] { chosen(room); });
    }
    menu->popup(globalPos);
    return menu;
}
} // namespace RoomMenu
