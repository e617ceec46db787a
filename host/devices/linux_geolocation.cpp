/*
 * Answers position queries with a Qt Positioning source created for each call. currentPosition()
 * folds the source's two signals and a time limit into one awaited timer: the first answer is
 * stored in a shared Outcome and makes the timer fire at once, otherwise it runs out. The stored
 * outcome then becomes a GeoPosition or a PluginError.
 */
#include "linux_geolocation.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QTimer>
#include <cmath>
#include <memory>
#include <qcoro/qcorosignal.h>

#include "core/console.h"
#include "plugins/plugin_error.h"

namespace linux_geolocation_detail {
// Written by the first signal that counts and read after the wait; done still false then means
// that no answer came.
struct Outcome {
    bool done = false;
    std::optional<QGeoPositionInfo> info;
    QString error;
};

QString errorText(QGeoPositionInfoSource::Error e, int timeLimitMs) {
    switch (e) {
    case QGeoPositionInfoSource::AccessError: return QStringLiteral("Location access was denied");
    case QGeoPositionInfoSource::ClosedError: return QStringLiteral("The location service closed");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        // Whole seconds, rounded down: 2500 ms reads as 2.
        return QStringLiteral("No position within %1 seconds").arg(timeLimitMs / 1000);
    case QGeoPositionInfoSource::NoError: return QString();
    default: return QStringLiteral("The location source failed");
    }
}
} // namespace linux_geolocation_detail

QCoro::Task<bool> LinuxGeolocation::isLocationServiceEnabled() {
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    // A source without any positioning method counts as off, just like no source.
    co_return source && source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<GeoPosition> LinuxGeolocation::currentPosition(int timeLimitMs) {
    using namespace linux_geolocation_detail;
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (!source)
        throw PluginError(PluginError::kUnavailable, QStringLiteral("No location source is installed on this computer"));
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    auto outcome = std::make_shared<Outcome>();
    auto wake = std::make_unique<QTimer>();
    wake->setSingleShot(true);
    QTimer *w = wake.get();
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, w, [outcome, w](const QGeoPositionInfo &info) {
        if (outcome->done)
            return;
        outcome->done = true;
        outcome->info = info;
        // Restarts the guard timer at zero, so the coroutine resumes from the event loop and not
        // inside the source's own signal, where finishing would destroy the source while it is
        // still emitting.
        w->start(0);
    });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, w, [outcome, w, timeLimitMs](QGeoPositionInfoSource::Error e) {
        if (outcome->done || e == QGeoPositionInfoSource::NoError)
            return;
        outcome->done = true;
        outcome->error = errorText(e, timeLimitMs);
        w->start(0);
    });
    // A guard in case the source never answers at all.
    wake->start(timeLimitMs + 250);
    // Requested after the guard is running: an answer given inside this call sets the timer to
    // zero, and starting the guard afterwards would overwrite that. The extra 250 ms let the
    // source report its own timeout first, for example at 10000 before the guard at 10250.
    source->requestUpdate(timeLimitMs);
    co_await qCoro(w, &QTimer::timeout);
    if (!outcome->done)
        outcome->error = errorText(QGeoPositionInfoSource::UpdateTimeoutError, timeLimitMs);
    // An update can arrive and still be invalid; the error text is empty then, hence the fallback
    // message.
    if (!outcome->info || !outcome->info->isValid()) {
        Console::line(QStringLiteral("📍 No position: ") + outcome->error);
        throw PluginError(PluginError::kFailed, outcome->error.isEmpty() ? QStringLiteral("No valid position") : outcome->error);
    }
    const QGeoCoordinate c = outcome->info->coordinate();
    GeoPosition p;
    p.latitude = c.latitude();
    p.longitude = c.longitude();
    const double accuracy = outcome->info->attribute(QGeoPositionInfo::HorizontalAccuracy);
    // The attribute is NaN when the source gave no accuracy, so 0 here stands for unknown, not for
    // a perfect fix.
    p.accuracyMeters = std::isfinite(accuracy) ? accuracy : 0;
    p.timestampMs = outcome->info->timestamp().toMSecsSinceEpoch();
    co_return p;
}

// Logs the hint and returns false, so the caller knows that no settings window was opened.
QCoro::Task<bool> LinuxGeolocation::openLocationSettings() {
    // Desktops keep location in their own privacy settings; there is no standard way to open them.
    Console::line(QStringLiteral("📍 ") + locationSettingsHint());
    co_return false;
}

QString LinuxGeolocation::locationSettingsHint() const {
    return QStringLiteral("Switch location on in your desktop's privacy settings (Location Services); the GeoClue location "
                          "service must be installed and running.");
}
