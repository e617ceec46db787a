#pragma once
// Geolocation: the device's current position.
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
    // Fails with PluginError when no position source exists or it gives no fix.
    virtual QCoro::Task<GeoPosition> currentPosition() = 0;
};
