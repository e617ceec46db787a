#pragma once
// The device's position through Qt Positioning (on Linux desktops the GeoClue2 position plug-in).
// Most desktops have no fix at all: then the service answers "off" or the fix fails with a
// readable reason, and the location settings cannot be opened from here.
#include "plugins/i_geolocation.h"

class LinuxGeolocation : public IGeolocation {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<GeoPosition> currentPosition(int timeLimitMs) override;
    QCoro::Task<bool> openLocationSettings() override;
    QString locationSettingsHint() const override;
};
