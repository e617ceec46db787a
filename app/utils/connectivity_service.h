#pragma once
// Can the backend be reached right now? Combines the system's network-change notifications
// with a cheap ping of the controller script; one failed ping does not make the backend
// offline, three in a row do, a lost network does at once, and so does a start without one.
// Answers are reused for 30 s.
#include <QDateTime>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"

class ClockTimer;

class ConnectivityService : public Controller {
    Q_OBJECT
public:
    static constexpr int kReuseWindowMs = 30000;
    static constexpr int kFailureThreshold = 3;
    static constexpr int kPingTimeoutMs = 3000;
    static constexpr int kDebounceMs = 2000;

    Rx<bool> isOnline{true};
    Rx<bool> hasNetwork{true};
    int consecutiveFailures = 0;
    std::optional<QDateTime> lastCheckTime;
    bool isChecking = false;


    QCoro::Task<bool> checkConnectivity();
    // A network change from the system: the current connection kinds ("wifi", "ethernet", "none", ...).
    void handleNetworkChange(const QStringList &kinds);

    void onInit() override;
    void onClose() override;

private:
    QCoro::Task<bool> checkServerReachable();
    bool handleFailure();
    void readNetworkAtStart();
    static bool networkIn(const QStringList &kinds);
    void setOffline() { isOnline.set(false); }
    static bool monitoringOn();

    ClockTimer *m_debounce = nullptr;
    std::optional<QStringList> m_lastKinds;
    qint64 m_lastCheckMs = -1;
    quint64 m_networkChanges = 0; // network changes seen: a ping out across one answers for the network before
};
