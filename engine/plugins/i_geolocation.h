#pragma once
// Geolocation: the device's current position. Permission to use it goes through IPermissions
// (Permission::Location).
#include <QString>
#include <qcoro/qcorotask.h>

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    double accuracyMeters = 0;
    qint64 timestampMs = 0;
};

class IGeolocation {
public:
    static constexpr const char *kPluginName = "Geolocation";
    virtual ~IGeolocation() = default;
    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    // One fix at the best accuracy the source offers. Fails with PluginError when no position
    // source exists, the source gives no fix within `timeLimitMs`, or it reports an error.
    virtual QCoro::Task<GeoPosition> currentPosition(int timeLimitMs) = 0;
    // Opens the system's location settings where there are such; false when nothing opened.
    virtual QCoro::Task<bool> openLocationSettings() = 0;
    // Where the user switches location on, for when openLocationSettings cannot open anything.
    virtual QString locationSettingsHint() const = 0;
};
