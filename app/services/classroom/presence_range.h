#pragma once
// Where a teacher stands against the school's sign-in range: the school's position and range
// from its profile, the great-circle distance to it and the texts the presence screens show.
#include <QString>
#include <optional>

struct ChannelInfoModel;

namespace PresenceRange {
inline constexpr double kEarthRadiusMeters = 6378137.0;
inline constexpr int kDefaultRadiusMeters = 700;

struct SchoolPosition {
    double latitude = 0;
    double longitude = 0;
    int radiusMeters = kDefaultRadiusMeters;
    // A school at 0, 0 has no position: no distance can be measured to it.
    bool known() const { return !(latitude == 0 && longitude == 0); }
};
// From the profile: "sh_lat"/"sh_long" read as decimal degrees (absent, empty or unreadable: 0),
// the range in metres (700 when the profile has none or a value below 1).
SchoolPosition schoolPosition(const ChannelInfoModel &profile);
// Degrees as text, 0 for an absent, empty or unreadable value (and a value off the globe).
double degrees(const QString &text, double limit);

// Haversine distance in metres on a sphere of kEarthRadiusMeters.
double haversineMeters(double lat1, double lon1, double lat2, double lon2);
// The distance from a fix to the school, none when the school has no position or a value is
// not a number.
std::optional<double> distanceTo(const SchoolPosition &school, double latitude, double longitude);
// Within the range: a known distance not greater than the radius.
bool withinRange(std::optional<double> distance, int radiusMeters);

// "412 m" below 1,000 m, "1.2 km" from there on.
QString shortDistance(double meters);
// The location box's distance: shortDistance + " from school", empty without a distance.
QString boxDistance(std::optional<double> meters);
// "Within sign-in range (D)" or "Outside sign-in range (D)".
QString rangeLine(std::optional<double> meters, int radiusMeters);
// The sign-in refusal: "You are D from school. Required: within Rm.".
QString refusalMessage(std::optional<double> meters, int radiusMeters);
// Degrees as the presence record sends them: the shortest text that reads back to the same
// number, whole numbers with ".0".
QString coordinateText(double degrees);
} // namespace PresenceRange
