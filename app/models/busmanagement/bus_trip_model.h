#pragma once
// A bus trip in progress, as the home panels' bus picker shows it.
#include <QString>

#include "core/json.h"

struct BusTripModel {
    qint64 id = 0;
    QString bus_id;
    QString bus_name;    // empty when missing
    QString driver_name; // empty when missing
    int checked_in_count = 0;
    int total_learners = 0;

    static BusTripModel fromJson(const Json &j);
    // The bus name, or "Bus " and the bus id when it has none.
    QString title() const;
    // "<driver or Unknown driver> - <checked in>/<total> on board".
    QString subtitle() const;
};
