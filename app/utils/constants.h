#pragma once
// Two fixed request values for the direct backend scripts of the raffle and ticket services.
#include <QMap>
#include <QString>
#include <functional>

class Constants {
public:
    // "Content-Type" = "application/x-www-form-urlencoded", "Accept" = "application/json".
    static const QMap<QString, QString> &headers();
    // The active backend host followed by "/api_web", fixed at its first read for the rest of the run.
    static QString apiUrl();

    // The backend host module registers where the active host is read (a host name, or an address
    // with its scheme). Without one the "primary_host" setting is used.
    static void setActiveHostSource(std::function<QString()> source);
    static void resetForTests();
};
