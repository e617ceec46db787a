/*
 * Tracks two states: whether the device has a network, and whether the backend answers a ping.
 * System reports go through handleNetworkChange(), which records the network at once and, after a
 * debounce, goes offline or pings. checkConnectivity() reuses a recent result or pings, and failed
 * pings are counted before the state turns offline. With monitoring off, checkConnectivity()
 * answers true and network reports no longer touch the online state.
 */
#include "utils/connectivity_service.h"

#include <QNetworkInformation>
#include <QPointer>

#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "plugins/i_connectivity.h"
#include "plugins/plugins.h"
#include "utils/feature_flags.h"
#include "utils/urls.h"


bool ConnectivityService::monitoringOn() { return FeatureFlags::isOn(QStringLiteral("connectivity_monitoring_enabled")); }

QCoro::Task<bool> ConnectivityService::checkConnectivity() {
    if (!monitoringOn())
        co_return true;
    // A negative time means no check has finished yet, so the first call goes on to the ping.
    if (m_lastCheckMs >= 0 && Clock::nowMs() - m_lastCheckMs < kReuseWindowMs)
        co_return isOnline.get();
    co_return co_await checkServerReachable();
}

QCoro::Task<bool> ConnectivityService::checkServerReachable() {
    // One ping at a time: a caller arriving during it gets the last known state without waiting.
    if (isChecking)
        co_return isOnline.get();
    isChecking = true;
    QPointer<ConnectivityService> alive(this);
    bool reachable = false;
    quint64 pingedOn = 0;
    // A ping out while the network changed answers for the network before: lost meanwhile, the
    // loss stands (a reply that left before it must not say online again); another network is
    // pinged again.
    do {
        // Remembers which network this ping belongs to. If the count goes from 3 to 4 during the
        // wait, the loop pings again while a network is there, and otherwise leaves with the
        // counts unequal.
        pingedOn = m_networkChanges;
        try {
            reachable = co_await HostChoice::probeUrl(URLS::keyControllerUrl(), kPingTimeoutMs);
        } catch (...) {
            reachable = false;
        }
        // The service may have been destroyed during the wait; from here on members are used
        // again.
        if (!alive)
            co_return reachable;
    } while (pingedOn != m_networkChanges && hasNetwork.get());
    isChecking = false;
    // Unequal counts here mean the network was lost during the ping, so even a successful reply is
    // dropped.
    if (pingedOn != m_networkChanges) {
        setOffline();
        co_return false;
    }
    if (reachable) {
        consecutiveFailures = 0;
        lastCheckTime = Clock::now();
        m_lastCheckMs = Clock::nowMs();
        isOnline.set(true);
        co_return true;
    }
    co_return handleFailure();
}

bool ConnectivityService::handleFailure() {
    ++consecutiveFailures;
    lastCheckTime = Clock::now();
    m_lastCheckMs = Clock::nowMs();
    // Below the threshold the state stays as it was, so one lost ping does not turn an online
    // service offline.
    if (consecutiveFailures < kFailureThreshold)
        return isOnline.get();
    setOffline();
    return false;
}

// An empty list counts as no network here; readNetworkAtStart() returns before this call when it
// has no kinds.
bool ConnectivityService::networkIn(const QStringList &kinds) {
    return !kinds.contains(QStringLiteral("none")) && !kinds.isEmpty();
}

void ConnectivityService::handleNetworkChange(const QStringList &kinds) {
    // A repeated report must not raise the change count, which would make a running ping start
    // over, nor restart the debounce.
    if (m_lastKinds && *m_lastKinds == kinds)
        return;
    m_lastKinds = kinds;
    ++m_networkChanges;
    const bool network = networkIn(kinds);
    hasNetwork.set(network);
    if (!monitoringOn())
        return;
    if (!m_debounce) {
        m_debounce = Clock::createTimer(this, kDebounceMs, true);
        // Acts on the state at the time the timer fires, not on the report that started it, so a
        // short loss that has already ended does not set offline.
        connect(m_debounce, &ClockTimer::timeout, this, [this] {
            if (!hasNetwork.get()) {
                setOffline();
            } else if (!isOnline.get()) {
                fireAndForget(checkServerReachable(), QStringLiteral("connectivity ping"));
            }
        });
    }
    // Each new change restarts the wait, so a burst of reports leads to one reaction.
    m_debounce->stop();
    m_debounce->start(kDebounceMs);
}

void ConnectivityService::onInit() {
    // The system's reachability reports, where a backend for them exists.
    if (QNetworkInformation::instance() || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            // Any known state but Disconnected is passed on as "ethernet", which here only stands
            // for having a network; moving between two such states is then dropped as a repeat.
            // Unknown changes nothing.
            if (r == QNetworkInformation::Reachability::Disconnected)
                handleNetworkChange({QStringLiteral("none")});
            else if (r != QNetworkInformation::Reachability::Unknown)
                handleNetworkChange({QStringLiteral("ethernet")});
        });
    }
    readNetworkAtStart();
}

// The system reports changes only: a start with no network is offline at once, as losing it is.
void ConnectivityService::readNetworkAtStart() {
    const auto plugin = Plugins::get<IConnectivity>();
    if (!plugin)
        return;
    QStringList kinds;
    for (ConnectionKind k : plugin->current())
        kinds << connectionKindName(k);
    if (kinds.isEmpty())
        return; // not known: counts as connected
    // Stored so that a first system report naming the same kinds is taken as a repeat.
    m_lastKinds = kinds;
    const bool network = networkIn(kinds);
    hasNetwork.set(network);
    if (!network && monitoringOn())
        setOffline();
}

void ConnectivityService::onClose() {
    // The timer exists only after a network change was handled with monitoring on.
    if (m_debounce)
        m_debounce->stop();
    if (auto *info = QNetworkInformation::instance())
        disconnect(info, nullptr, this, nullptr);
}
