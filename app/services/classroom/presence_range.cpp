/*
 * Reads the school's position out of a channel profile, measures how far a fix lies from it and
 * words the outcome. The optional distance that distanceTo gives is what the range check and most
 * of the texts take, and an empty one stands for "unknown", which never counts as within range.
 * Nothing is stored between calls, so each result depends on its arguments alone.
 */
#include "presence_range.h"

#include <QLocale>
#include <cmath>

#include "models/channels/channel_info_model.h"

PresenceRange::SchoolPosition PresenceRange::schoolPosition(const ChannelInfoModel &profile) {
    SchoolPosition p;
    p.latitude = degrees(profile.sh_lat, 90);
    p.longitude = degrees(profile.sh_long, 180);
    p.radiusMeters = profile.signin_radius > 0 ? profile.signin_radius : kDefaultRadiusMeters;
    return p;
}

double PresenceRange::degrees(const QString &text, double limit) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > limit)
        return 0;
    return v;
}

double PresenceRange::haversineMeters(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double a = std::pow(std::sin(dLat / 2), 2) + std::pow(std::sin(dLon / 2), 2) * std::cos(lat1 * rad) * std::cos(lat2 * rad);
    // Rounding can lift the sum just above 1 for points on opposite sides of the globe, where asin
    // would give NaN; min prevents that. One degree of latitude comes to about 111,319 m.
    return 2 * kEarthRadiusMeters * std::asin(std::sqrt(std::min(1.0, a)));
}

std::optional<double> PresenceRange::distanceTo(const SchoolPosition &school, double latitude, double longitude) {
    if (!school.known() || !std::isfinite(latitude) || !std::isfinite(longitude))
        return std::nullopt;
    const double d = haversineMeters(latitude, longitude, school.latitude, school.longitude);
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

bool PresenceRange::withinRange(std::optional<double> distance, int radiusMeters) {
    return distance && *distance <= double(radiusMeters);
}

QString PresenceRange::shortDistance(double meters) {
    if (meters < 1000)
        return QString::number(meters, 'f', 0) + QStringLiteral(" m");
    return QString::number(meters / 1000.0, 'f', 1) + QStringLiteral(" km");
}

QString PresenceRange::boxDistance(std::optional<double> meters) {
    return meters ? shortDistance(*meters) + QStringLiteral(" from school") : QString();
}

QString PresenceRange::rangeLine(std::optional<double> meters, int radiusMeters) {
    return (withinRange(meters, radiusMeters) ? QStringLiteral("Within sign-in range (") : QStringLiteral("Outside sign-in range (")) +
           boxDistance(meters) + QStringLiteral(")");
}

QString PresenceRange::refusalMessage(std::optional<double> meters, int radiusMeters) {
    return QStringLiteral("You are ") + (meters ? shortDistance(*meters) : QStringLiteral("unknown distance")) +
           QStringLiteral(" from school. Required: within ") + QString::number(radiusMeters) + QStringLiteral("m.");
}

QString PresenceRange::coordinateText(double degrees) {
    QString t = QString::number(degrees, 'g', QLocale::FloatingPointShortest);
    // Only a plain whole number gets the suffix: -26 becomes "-26.0", while "1e-05" stays as it
    // is, since "1e-05.0" would not read back as a number.
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')) && !t.contains(QLatin1String("inf")) &&
        !t.contains(QLatin1String("nan")))
        t += QStringLiteral(".0");
    return t;
}
