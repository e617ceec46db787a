#pragma once
// Web Mercator arithmetic of slippy tile maps: latitude/longitude to world pixels at a zoom (256
// pixels per tile) and back, and the tile that holds a point.
#include <QHashFunctions>
#include <QPointF>

struct GeoPoint {
    double lat = 0;
    double lng = 0;
    bool operator==(const GeoPoint &) const = default;
};

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey &) const = default;
};
inline size_t qHash(const TileKey &k, size_t seed = 0) { return qHashMulti(seed, k.z, k.x, k.y); }

namespace WebMercator {
constexpr int kTileSize = 256;
constexpr double kMaxLatitude = 85.05112878;
// World pixel of a point at a (possibly fractional) zoom: x grows east, y grows south.
QPointF project(const GeoPoint &p, double zoom);
GeoPoint unproject(const QPointF &world, double zoom);
double worldSize(double zoom);
} // namespace WebMercator
