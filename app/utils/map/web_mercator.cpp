/*
 * Converts between degrees and world pixels with formulas that undo each other at the same zoom,
 * within the clamped latitudes.
 */
#include "utils/map/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace WebMercator {
double worldSize(double zoom) { return kTileSize * std::pow(2.0, zoom); }

// Latitude is clamped because the projection grows without bound towards the poles. At zoom 1 the
// world is 512 pixels wide, and latitude 0, longitude 0 gives (256, 256).
QPointF project(const GeoPoint &p, double zoom) {
    const double size = worldSize(zoom);
    const double lat = std::clamp(p.lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (p.lng + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

GeoPoint unproject(const QPointF &world, double zoom) {
    const double size = worldSize(zoom);
    const double lng = world.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y() / size);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lng};
}
} // namespace WebMercator
