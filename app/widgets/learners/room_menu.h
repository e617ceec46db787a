#pragma once
// The room picker of the timetable editors: a pop-up menu of the school's rooms at a slot.
#include <QList>
#include <QPoint>
#include <functional>

#include "models/learners/classes_model.h"

class QMenu;
class QWidget;

namespace RoomMenu {
// Sorted by name in plain character order (a room without a name counts as "").
QList<ClassLokaal> sorted(QList<ClassLokaal> rooms);
// One 36-high item per room, "Unknown" for a room without a name, shown at `globalPos`;
// `chosen` runs with the room picked. The menu deletes itself once closed.
QMenu *popup(QWidget *owner, const QList<ClassLokaal> &rooms, QPoint globalPos, std::function<void(const ClassLokaal &)> chosen);
} // namespace RoomMenu
