#include "services/assessments/cloud_config.h"

#include "core/settings.h"

QString CloudConfig::googleClientId() { return Settings::get(QStringLiteral("google_client_id")).trimmed(); }

QStringList CloudConfig::googleDriveScopes() {
    QStringList out;
    for (const char *key : {"google_drive_file_scope", "google_drive_appdata_scope"}) {
        const QString scope = Settings::get(QString::fromLatin1(key)).trimmed();
        if (!scope.isEmpty())
            out << scope;
    }
    return out;
}

bool CloudConfig::isGoogleConfigured() {
    const QString id = googleClientId();
    return id.contains(QLatin1String(kClientIdDomain)) && !id.startsWith(QLatin1String("YOUR_")) && googleDriveScopes().size() == 2;
}
