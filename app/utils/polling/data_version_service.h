#pragma once
// Watches the backend for changes of its data domains: every 120 s it asks for one version hash
// per domain ("sync_getDataVersions"), reports the domains whose hash changed and keeps the
// hashes across restarts ("data_version_hashes"). Quiet while offline, while nobody is signed in
// or with the remote flag "change_detection_enabled" off.
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/controller.h"

class ClockTimer;

class DataVersionService : public Controller {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 120000;
    static constexpr const char *kStorageKey = "data_version_hashes";

    QMap<QString, QString> knownVersions;

    void startPolling();
    // Domains whose hash changed in this check; none while an earlier check still waits.
    QCoro::Task<QMap<QString, bool>> checkForChanges();
    bool isPolling() const;
    bool isChecking() const { return m_checking; }

    void onInit() override;
    void onClose() override;

Q_SIGNALS:
    void domainsChanged(const QStringList &domains);

private:
    void loadStoredVersions();
    ClockTimer *m_timer = nullptr;
    bool m_checking = false; // a check waits for its answer
};
