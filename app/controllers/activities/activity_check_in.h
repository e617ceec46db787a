#pragma once
// The rules of the activity check-in pages: which of the school's events run today, and what a
// scanned location code does with the chosen event.
#include <QDateTime>
#include <QList>
#include <QString>

#include "core/json.h"
#include "models/activities/activities_model.h"

namespace ActivityCheckIn {
// The events that start or end today or run across now, in the backend's order. Events without
// both dates are left out; with `since2000` also those whose start or end lies before the year 2000.
QList<ActivitiesModel> todayActivities(const QList<ActivitiesModel> &events, const QDateTime &now, bool since2000);
// "1 activity available today", "2 activities available today".
QString countLine(int count);
// A scanned code checks in when it is the event's location code (case and surrounding blanks ignored).
bool codeMatches(const QString &code, const ActivitiesModel &event);
// The record a check-in adds to the page's recent check-ins.
Json checkInRecord(const QString &admissionNumber, const ActivitiesModel &event, const QString &code);
} // namespace ActivityCheckIn
