/*
 * Compares the backend's hash for each data domain with the last one known and emits
 * domainsChanged for those that differ. onInit fills knownVersions from the store, startPolling
 * starts the timer and checks at once, and each delivered answer updates the map and then the
 * store. Loading must come before the first check, or changes made since the last run would pass
 * as first sightings.
 */
#include "utils/polling/data_version_service.h"

#include <QPointer>

#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "stores/kv_store.h"
#include "utils/connectivity_service.h"
#include "utils/feature_flags.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace data_version_service_detail {
bool flagOn() { return FeatureFlags::isOn(QStringLiteral("change_detection_enabled")); }
} // namespace data_version_service_detail

void DataVersionService::onInit() { loadStoredVersions(); }

void DataVersionService::onClose() {
    if (m_timer)
        m_timer->stop();
}

bool DataVersionService::isPolling() const { return m_timer && m_timer->isActive(); }

void DataVersionService::loadStoredVersions() {
    try {
        // A missing, empty or malformed entry leaves the map as it is; the next answer then sets
        // the baseline without reporting its domains.
        const Json v = KvStore::instance().value(QString::fromLatin1(kStorageKey));
        if (!v.is_string() || v.get_ref<const std::string &>().empty())
            return;
        const auto parsed = tryParseJson(QByteArray::fromStdString(v.get<std::string>()));
        if (!parsed || !parsed->is_object())
            return;
        for (auto it = parsed->begin(); it != parsed->end(); ++it)
            knownVersions.insert(QString::fromStdString(it.key()), TypeUtil::textForm(it.value()));
    } catch (...) {
    }
}

void DataVersionService::startPolling() {
    if (!data_version_service_detail::flagOn())
        return;
    if (!m_timer) {
        m_timer = Clock::createTimer(this, kIntervalMs, false);
        connect(m_timer, &ClockTimer::timeout, this,
                [this] { fireAndForget(checkForChanges(), QStringLiteral("DataVersionService")); });
    }
    // Calling this again starts the interval afresh, and the check below does not wait for the
    // first tick; m_checking keeps it from overlapping one still under way.
    m_timer->stop();
    m_timer->start(kIntervalMs);
    fireAndForget(checkForChanges(), QStringLiteral("DataVersionService"));
}

QCoro::Task<QMap<QString, bool>> DataVersionService::checkForChanges() {
    QMap<QString, bool> changed;
    if (!data_version_service_detail::flagOn())
        co_return changed;
    // Without a registered ConnectivityService the check goes ahead as if online.
    if (auto *c = Di::tryFind<ConnectivityService>(); c && !c->isOnline.get())
        co_return changed;
    // Nobody signed in: there is no one to ask for.
    if (const auto &hooks = HttpService::instance().hooks(); !hooks.token || hooks.token().isEmpty())
        co_return changed;
    // One check at a time: an older answer coming after a newer one would put back the hashes
    // it replaced and report the same change again.
    if (m_checking)
        co_return changed;
    // The service may be destroyed while the request is out, so `alive` is tested before any
    // member is touched after the wait.
    QPointer<DataVersionService> alive(this);
    m_checking = true;
    try {
        CallOptions o;
        o.showLoadingIndicator = false;
        o.shouldShowPopup = false;
        Json params = Json::object();
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("sync_getDataVersions"), o);
        if (!alive)
            co_return changed;
        // Cleared before the early returns below, so an undelivered or malformed answer does not
        // block later checks.
        m_checking = false;
        if (!r.delivered())
            co_return changed;
        const Json &inner = TypeUtil::field(r.value, "data");
        if (!r.value.is_object() || !inner.is_object())
            co_return changed;
        // A domain seen for the first time is recorded but not reported: with {"a": "1"} known, an
        // answer of {"a": "2", "b": "7"} reports only "a" and leaves both in the map.
        for (auto it = inner.begin(); it != inner.end(); ++it) {
            const QString domain = QString::fromStdString(it.key());
            const QString hash = TypeUtil::textForm(it.value());
            auto known = knownVersions.constFind(domain);
            if (known != knownVersions.constEnd() && *known != hash)
                changed.insert(domain, true);
            knownVersions.insert(domain, hash);
        }
        // The whole map is written, not just this answer, so a domain the answer left out keeps
        // its last hash. Saving comes before the signal, so listeners run with map and store
        // already updated.
        Json stored = Json::object();
        for (auto it = knownVersions.constBegin(); it != knownVersions.constEnd(); ++it)
            stored[it.key().toStdString()] = it.value();
        KvStore::instance().setString(QString::fromLatin1(kStorageKey), dumpJsonText(stored));
        if (!changed.isEmpty())
            Q_EMIT domainsChanged(changed.keys());
    } catch (...) {
        if (alive)
            m_checking = false;
    }
    co_return changed;
}
