#pragma once
// The buses now in transit ("bus_getCurrentTrips"). A refusal or a reply of another shape is no
// trips (the backend refuses when none run); nothing when no answer came or on an error, so a
// parent is not told that no bus is running when the trips could not be read.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/busmanagement/bus_trip_model.h"

class BusTrackingService {
public:
    // "sid", plus "trip_date" when given and "learner_id" when above 0; no failure pop-up.
    static QCoro::Task<std::optional<QList<BusTripModel>>> getCurrentTrips(qint64 schoolId, qint64 learnerId = 0, QString tripDate = {});
};
