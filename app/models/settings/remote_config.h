#pragma once
// The backend's application configuration: the lowest version that may run with the forced-update
// texts, named feature flags, and the maintenance switch with its texts.
#include <QMap>
#include <QString>
#include <optional>

#include "core/json.h"

struct RemoteConfig {
    QString minVersion = QStringLiteral("1.0.0");
    QString forceUpdateTitle = QStringLiteral("Update Required");
    QString forceUpdateMessage = QStringLiteral("Please update to continue.");
    QMap<QString, bool> features;
    bool maintenanceEnabled = false;
    QString maintenanceTitle = QStringLiteral("Maintenance");
    QString maintenanceMessage = QStringLiteral("The app is under maintenance.");
    std::optional<QString> estimatedEnd;

    // Reads the document; any scalar is taken in its text form, a feature that is not a JSON
    // boolean is dropped. Throws std::runtime_error when "maintenance" is neither a map nor null.
    static RemoteConfig fromJson(const Json &doc);
};
