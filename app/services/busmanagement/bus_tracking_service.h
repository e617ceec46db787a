#pragma once
// The buses now in transit ("bus_getCurrentTrips"). Never fails: a refusal, an unreadable reply
// or an error is no trips.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/busmanagement/bus_trip_model.h"

class BusTrackingService {
public:
    // "sid", plus "trip_date" when given and "learner_id" when above 0; no failure pop-up.
    static QCoro::Task<QList<BusTripModel>> getCurrentTrips(qint64 schoolId, qint64 learnerId = 0, QString tripDate = {});
};
