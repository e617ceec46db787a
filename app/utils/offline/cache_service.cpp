#include "utils/offline/cache_service.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "stores/box_db.h"
#include "stores/secret_store.h"
#include "utils/polling/event_polling_service.h"
#include "utils/offline/offline_queue_manager.h"

namespace cache_service_detail {
std::function<CacheService::Active()> &activeProvider() {
    static std::function<CacheService::Active()> p;
    return p;
}
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }
} // namespace cache_service_detail

struct CacheService::PendingInit {
    async_detail::Latch latch;
    std::exception_ptr error;
    bool done = false;
};

const QStringList &CacheService::domains() {
    static const QStringList list = {"cache_school",     "cache_klas",          "cache_leerders",
                                     "cache_timetable",  "cache_attendance_view", "cache_marks",
                                     "cache_notices",    "cache_fee_balance",   "cache_report_card"};
    return list;
}

void CacheService::setActiveProvider(std::function<Active()> provider) { cache_service_detail::activeProvider() = std::move(provider); }

CacheService::Active CacheService::active() const {
    try {
        if (cache_service_detail::activeProvider())
            return cache_service_detail::activeProvider()();
        const QueueOwner o = OfflineQueueManager::currentOwner();
        return {o.schoolId, o.userId};
    } catch (...) {
        return {};
    }
}

// coroutine-check: allow (after an await only the shared pending state is used)
QCoro::Task<> CacheService::init() {
    if (m_ready)
        co_return;
    if (auto pending = m_pending) {
        if (!pending->done)
            co_await qCoro(&pending->latch, &async_detail::Latch::fired);
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return;
    }
    auto pending = std::make_shared<PendingInit>();
    m_pending = pending;
    co_await runInit(pending);
    if (pending->error)
        std::rethrow_exception(pending->error);
}

QCoro::Task<> CacheService::runInit(std::shared_ptr<PendingInit> pending) {
    QPointer<CacheService> alive(this);
    try {
        QByteArray key = co_await getOrCreateEncryptionKey();
        if (!alive)
            throw std::runtime_error("CacheService closed");
        m_key = std::move(key);
        BoxOptions o;
        o.encryptionKey = m_key;
        m_meta = BoxDb::openBox(QString::fromLatin1(kMetaBox), o);
        runMigrations();
        m_ready = true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ CacheService init failed: ") + cache_service_detail::what(e) + QLatin1Char('\n'));
        pending->error = std::current_exception();
        if (alive && m_pending == pending)
            m_pending.reset(); // a later call starts afresh
    }
    pending->done = true;
    pending->latch.fire();
}

// Without an answer from the secure storage the cache stays closed for the run: a new key would
// leave every box sealed with the stored one unreadable once the storage answers again.
// coroutine-check: allow (no member is used after an await)
QCoro::Task<QByteArray> CacheService::getOrCreateEncryptionKey() {
    const bool boxesExist = BoxDb::boxExists(QString::fromLatin1(kMetaBox));
    const SecretStore::StoredKey stored =
        co_await SecretStore::readOrCreateKey(QString::fromLatin1(kKeyName), QStringLiteral("Cache key"), boxesExist);
    if (stored.noAnswer)
        throw std::runtime_error("the cache key could not be read: the secure storage gave no answer");
    if (stored.key.isEmpty())
        throw std::runtime_error("the cache key could not be made and stored");
    co_return stored.key;
}

void CacheService::runMigrations() {
    const Json v = m_meta->get(QStringLiteral("cache_schema_version"));
    if (v.is_number_integer() && v.get<qint64>() == kSchemaVersion)
        return;
    if (v.is_number_integer() && v.get<qint64>() > kSchemaVersion) {
        Console::line(QStringLiteral("⚠️ Cache schema v") + QString::number(v.get<qint64>()) +
                      QStringLiteral(" is newer than runtime v") + QString::number(kSchemaVersion) + QStringLiteral(" — wiping"));
        wipeDomains();
    }
    // Not recorded (a file that cannot be written), it is looked at again next start; the cache
    // still opens, so what it holds is read.
    try {
        m_meta->put(QStringLiteral("cache_schema_version"), kSchemaVersion);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Cache schema version not recorded: ") + cache_service_detail::what(e));
    }
}

std::shared_ptr<Box> CacheService::openBox(const QString &name) {
    if (!domains().contains(name) && name != QLatin1String(kMetaBox))
        throw std::invalid_argument(("Unknown cache domain: " + name).toStdString());
    auto it = m_boxes.find(name);
    if (it != m_boxes.end() && *it && (*it)->isOpen())
        return *it;
    BoxOptions o;
    o.encryptionKey = m_key;
    auto box = BoxDb::openBox(name, o);
    m_boxes.insert(name, box);
    return box;
}

void CacheService::wipeDomains() {
    try {
        for (const QString &d : domains()) {
            auto it = m_boxes.find(d);
            if (it != m_boxes.end() && *it && (*it)->isOpen())
                (*it)->clear();
            else if (BoxDb::boxExists(d))
                BoxDb::deleteBoxFromDisk(d);
        }
        lastWrite.set({});
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("CacheService.wipe() error: ") + cache_service_detail::what(e));
    }
}

void CacheService::wipe() {
    if (m_ready)
        wipeDomains();
}

void CacheService::invalidateDomain(const QString &domain) {
    const Active a = active();
    if (!m_ready || a.schoolId.isEmpty() || a.userId.isEmpty() || a.userId == QLatin1String("0"))
        return;
    try {
        auto box = openBox(domain);
        const QString prefix = a.schoolId + QLatin1Char(':') + a.userId + QLatin1Char(':');
        QList<BoxKey> doomed;
        for (const BoxKey &k : box->keys())
            if (k.isText() && k.text().startsWith(prefix))
                doomed.append(k);
        if (doomed.isEmpty())
            return;
        box->removeAll(doomed);
        Console::line(QStringLiteral("CacheService.invalidateDomain(") + domain + QStringLiteral(") cleared ") +
                      QString::number(doomed.size()) + QStringLiteral(" entries for sid=") + a.schoolId +
                      QStringLiteral(" uid=") + a.userId);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("CacheService.invalidateDomain(") + domain + QStringLiteral(") error: ") + cache_service_detail::what(e));
    }
}

void CacheService::onClose() {
    for (auto &b : m_boxes)
        if (b && b->isOpen())
            b->close();
    m_boxes.clear();
    if (m_meta && m_meta->isOpen())
        m_meta->close();
    m_ready = false;
}

void CacheRefreshService::onInit() {
    auto *polling = Di::tryFind<EventPollingService>();
    if (!polling || !Di::isRegistered<CacheService>())
        return;
    const std::pair<const char *, QStringList> table[] = {
        {"news", {"cache_notices"}},
        {"attendance", {"cache_attendance_view"}},
        {"learner", {"cache_leerders"}},
        {"timetable", {"cache_timetable"}},
        {"report", {"cache_report_card", "cache_marks"}}};
    for (const auto &[type, doms] : table) {
        const QStringList targets = doms;
        polling->on(QString::fromLatin1(type), [targets](const QList<RealtimeEvent> &) {
            if (auto *cache = Di::tryFind<CacheService>())
                for (const QString &d : targets)
                    cache->invalidateDomain(d);
        });
    }
}
