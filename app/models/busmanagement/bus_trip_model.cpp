/*
 * Turns one received trip record into a typed trip and composes the two lines of text that
 * describe it, with substitute wording where a name is empty.
 */
#include "bus_trip_model.h"

#include "models/record_fields.h"
#include "utils/type_util.h"

BusTripModel BusTripModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw RecordError("BusTripModel: not a map");
    BusTripModel t;
    const Json &id = TypeUtil::field(j, "id");
    // Held as the end of the range, an id past 64 bits would name another trip.
    if (TypeUtil::pastInt64(id))
        throw RecordError("BusTripModel: \"id\" is not a whole number within range");
    t.id = TypeUtil::toInt(id);
    t.bus_id = TypeUtil::toStr(TypeUtil::field(j, "bus_id"), QString());
    t.bus_name = TypeUtil::toStr(TypeUtil::field(j, "bus_name"), QString());
    t.driver_name = TypeUtil::toStr(TypeUtil::field(j, "driver_name"), QString());
    t.checked_in_count = TypeUtil::toInt32(TypeUtil::field(j, "checked_in_count"));
    t.total_learners = TypeUtil::toInt32(TypeUtil::field(j, "total_learners"));
    return t;
}

// With no name and bus_id "7" this gives "Bus 7".
QString BusTripModel::title() const { return bus_name.isEmpty() ? QStringLiteral("Bus ") + bus_id : bus_name; }

QString BusTripModel::subtitle() const {
    // The arg calls bind before the +, so only the literal is filled in and a "%1" inside a driver
    // name stays untouched. Counts 12 and 30 with no driver give "Unknown driver - 12/30 on
    // board".
    return (driver_name.isEmpty() ? QStringLiteral("Unknown driver") : driver_name) +
           QStringLiteral(" - %1/%2 on board").arg(checked_in_count).arg(total_learners);
}
