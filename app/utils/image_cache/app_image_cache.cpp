#include "utils/image_cache/app_image_cache.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <atomic>
#include <tuple>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "stores/kv_store.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/off_thread_reader.h"
#include "utils/urls.h"
#include "utils/network/exit_safe_client.h"

namespace app_image_cache_detail {
// A lookup in flight: every caller for its path receives the same value or error.
struct Pending {
    async_detail::Latch latch;
    std::optional<QString> value;
    std::exception_ptr error;
    bool done = false;
};

// Room for `more` entries in a map. A map's entries are pairs with a constant key, which a growing
// vector copies whole (thousands of entries held the window some 15 ms): here the values are moved
// and only the keys copied, with room for half as many again.
void makeRoom(Json::object_t &entries, std::size_t more) {
    if (entries.size() + more <= entries.capacity())
        return;
    Json::object_t grown;
    grown.reserve(entries.size() + more + entries.size() / 2 + 64);
    for (auto &entry : entries)
        grown.emplace_back(entry.first, std::move(entry.second));
    entries.swap(grown);
}

// A map of the store held in memory, with where each key is in it.
struct HeldMap {
    Json map = Json::object();
    std::unordered_map<std::string, std::size_t> at;
    // The keys set since the map was read or last stored, in order; unknown after an erase. With
    // them the value the store gives back, and the spare, are brought up to date at the next store
    // instead of copying thousands of entries there (see storeMap).
    std::vector<std::string> changed;
    std::unordered_set<std::string> changedKeys;
    bool changesKnown = true;
    // A copy equal to what the store holds, printed by the store's writer at the last store: once
    // the writer has let it go it is brought up to date and printed at the next.
    std::shared_ptr<Json> spare;

    void index() {
        at.clear();
        std::size_t i = 0;
        for (auto it = map.begin(); it != map.end(); ++it)
            at.emplace(it.key(), i++);
    }
    const Json *find(const std::string &key) const {
        const auto it = at.find(key);
        // Not an object only while it is with the store (see storeMap): a look-up from a listener of the store's.
        return it == at.end() || !map.is_object() ? nullptr : &(map.get_ref<const Json::object_t &>().begin() + std::ptrdiff_t(it->second))->second;
    }
    void set(const std::string &key, Json value) {
        Json::object_t &entries = map.get_ref<Json::object_t &>();
        if (const auto it = at.find(key); it != at.end()) {
            (entries.begin() + std::ptrdiff_t(it->second))->second = std::move(value);
            return;
        }
        makeRoom(entries, 1);
        entries.emplace_back(key, std::move(value)); // a new key goes last, as the store keeps it
        at.emplace(key, entries.size() - 1);
    }
    void noteChanged(const std::string &key) {
        if (changedKeys.insert(key).second)
            changed.push_back(key);
    }
    void forgetChanges(bool known) {
        changed.clear();
        changedKeys.clear();
        changesKnown = known;
    }
};

struct State {
    QHash<QString, QDateTime> lastValidated;
    QHash<QString, std::shared_ptr<Pending>> inFlight;
    QHash<QString, QDateTime> reported;
    int running = 0;
    std::deque<std::shared_ptr<async_detail::Latch>> waiters;
    QPointer<QNetworkAccessManager> client;
    QObject *timerOwner = nullptr;
    quint64 cleared = 0; // clearCache() calls: a lookup that outlives one is not stored
    // The address and metadata maps as the store holds them, read once and written through: a
    // copy of both out of the store for each look-up held the window for a page of pictures. Any
    // other change of either key in the store drops them, to be read again.
    std::optional<HeldMap> urls;
    std::optional<HeldMap> metas;
    bool watching = false;
    bool writing = false; // our own write-through, which changes nothing here
    // The maps being read off the window's thread (see mapsHeld), fired when they are held; and the
    // number of times the held maps were dropped or replaced, which makes a reading begun before old.
    std::shared_ptr<async_detail::Latch> loading;
    quint64 dropped = 0;
    bool writeDue = false; // pictures resolved since the maps were last stored (see storeSoon)
};

State &state() {
    static State s;
    return s;
}

QNetworkAccessManager &client() { return exitSafeClient(state().client); }

// Whole maps the calling thread read out of the store, stored with a copy or copied itself.
thread_local quint64 t_mapCopies = 0;

// Domain of the application's own logos, and the storage service's download host.
constexpr const char *kOwnDomain = "quorvale.app";
constexpr const char *kStorageDownloadHost = "firebasestorage.googleapis.com";

Json readMap(const char *key) {
    ++t_mapCopies;
    const Json v = KvStore::instance().value(QString::fromLatin1(key));
    return v.is_object() ? v : Json::object();
}

void writeMaps();

void watchStore() {
    State &s = state();
    if (s.watching)
        return;
    s.watching = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        State &st = state();
        if (st.writeDue && st.urls && st.metas)
            writeMaps();
    });
    QObject::connect(&KvStore::instance(), &KvStore::changed, [](const QString &key) {
        State &st = state();
        if (!st.writing && (key == QLatin1String(AppImageCache::kUrlKey) || key == QLatin1String(AppImageCache::kMetaKey))) {
            st.urls.reset();
            st.metas.reset();
            ++st.dropped;
        }
    });
}

// Both maps, read from the store when not held.
void holdMaps() {
    State &s = state();
    watchStore();
    if (!s.urls || !s.metas) {
        ++s.dropped; // a reading still on a worker is of no more use
        s.urls = HeldMap{readMap(AppImageCache::kUrlKey), {}};
        s.metas = HeldMap{readMap(AppImageCache::kMetaKey), {}};
        s.urls->index();
        s.metas->index();
    }
}

// The maps read on the worker: copied out of the store on the window's thread, thousands of entries
// held it for some 30 ms at the first picture of a run.
struct ReadMaps {
    HeldMap urls;
    HeldMap metas;
};

// Both maps held, read from the store's file and indexed off the window's thread when they are not:
// a look-up that may wait waits here rather than holding the window. One reading at a time serves
// every caller.
QCoro::Task<> mapsHeld() {
    State &s = state();
    watchStore();
    while (!s.urls || !s.metas) {
        if (const std::shared_ptr<async_detail::Latch> running = s.loading) {
            co_await qCoro(running.get(), &async_detail::Latch::fired);
            continue;
        }
        const auto latch = std::make_shared<async_detail::Latch>();
        s.loading = latch;
        const quint64 dropped = s.dropped;
        auto read = std::make_shared<ReadMaps>();
        read->urls.map = co_await KvStore::instance().valueOffThread(QString::fromLatin1(AppImageCache::kUrlKey));
        read->metas.map = co_await KvStore::instance().valueOffThread(QString::fromLatin1(AppImageCache::kMetaKey));
        if (!read->urls.map.is_object())
            read->urls.map = Json::object();
        if (!read->metas.map.is_object())
            read->metas.map = Json::object();
        QFuture<void> indexing = QtConcurrent::run(OffThreadReader::pool(), [read] {
            for (HeldMap *held : {&read->urls, &read->metas}) {
                held->index();
                held->spare = std::make_shared<Json>(held->map);
                makeRoom(held->map.get_ref<Json::object_t &>(), 64);
                makeRoom(held->spare->get_ref<Json::object_t &>(), 64);
            }
        });
        co_await indexing;
        // Dropped, replaced or read at once meanwhile: what was read here is old.
        if (s.dropped == dropped && (!s.urls || !s.metas)) {
            s.urls = std::move(read->urls);
            s.metas = std::move(read->metas);
        }
        if (s.loading == latch)
            s.loading.reset();
        // Given back on the worker: the maps read and not taken are thousands of entries to free.
        OffThreadReader::pool()->start([read = std::move(read)]() mutable { read.reset(); });
        latch->fire();
    }
}

// Sets the changed entries (position, key, value) in `target`, a map laid out as the held one was
// before them; false when it is laid out otherwise.
bool bringUpToDate(Json &target, const std::vector<std::tuple<std::size_t, std::string, Json>> &changes) {
    if (!target.is_object())
        target = Json::object(); // the store held none: the map was read as empty
    Json::object_t &entries = target.get_ref<Json::object_t &>();
    std::size_t added = 0;
    for (const auto &change : changes)
        added += std::get<0>(change) >= entries.size() ? 1 : 0;
    makeRoom(entries, added);
    for (const auto &[at, key, value] : changes) {
        if (at < entries.size() && (entries.begin() + std::ptrdiff_t(at))->first == key)
            (entries.begin() + std::ptrdiff_t(at))->second = value;
        else if (at == entries.size())
            entries.emplace_back(key, value);
        else
            return false;
    }
    return true;
}

// Stores a held map under its key. Each store of the maps copied both into the store and again for
// its writer on the window's thread, and freed the value replaced there: some 26 ms for 5,000
// pictures. Now the map itself goes to the store, the value it replaces comes back and, with the
// spare, is brought up to date with the entries set since (a page's worth); the spare is what the
// writer prints. Without the changes known (after an erase) the map is stored as before.
void storeMap(const char *key, HeldMap &held) {
    const QString name = QString::fromLatin1(key);
    if (!held.changesKnown) {
        ++t_mapCopies;
        KvStore::instance().setValue(name, held.map);
        held.spare.reset();
        held.forgetChanges(true);
        return;
    }
    std::vector<std::tuple<std::size_t, std::string, Json>> changes;
    changes.reserve(held.changed.size());
    for (const std::string &k : held.changed)
        if (const auto at = held.at.find(k); at != held.at.end())
            changes.emplace_back(at->second, k, *held.find(k));
    std::sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return std::get<0>(a) < std::get<0>(b); });
    // The writer's last print let go of: the spare is ours alone again (the writer's release is
    // ordered before what follows).
    std::shared_ptr<Json> printed;
    if (held.spare && held.spare.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        if (bringUpToDate(*held.spare, changes))
            printed = std::move(held.spare);
    }
    if (!printed) {
        ++t_mapCopies;
        printed = std::make_shared<Json>(held.map);
    }
    held.spare.reset();
    Json back = KvStore::instance().exchangeValue(name, std::move(held.map), printed);
    if (!bringUpToDate(back, changes)) {
        ++t_mapCopies;
        back = *printed; // laid out otherwise: a copy of what was stored
    }
    held.map = std::move(back);
    held.spare = std::move(printed);
    held.forgetChanges(true);
}

// Stores the maps held (changed in place) under their keys, as they are.
void writeMaps() {
    State &s = state();
    s.writeDue = false;
    s.writing = true;
    storeMap(AppImageCache::kUrlKey, *s.urls);
    storeMap(AppImageCache::kMetaKey, *s.metas);
    s.writing = false;
}

// Stores the maps once a burst of newly resolved pictures is over rather than for each of them:
// each store copied and compared maps of thousands of entries on the window's thread, for every
// picture of a page. Maps dropped meanwhile (another writer of the keys, a sign-out) are not
// written over what is stored now; maps due at the program's end are stored then.
void storeSoon() {
    State &s = state();
    if (s.writeDue)
        return;
    s.writeDue = true;
    Clock::singleShot(AppImageCache::kStoreAfterMs, QCoreApplication::instance(), [] {
        State &st = state();
        if (st.writeDue && st.urls && st.metas)
            writeMaps();
        st.writeDue = false;
    });
}

QDateTime updatedOf(const Json &meta) {
    const Json &u = meta.is_object() && meta.contains("updated") ? meta["updated"] : Json();
    return u.is_string() ? QDateTime::fromString(jsonString(u), Qt::ISODateWithMs) : QDateTime();
}

bool validatedRecently(const QString &path) {
    auto it = state().lastValidated.constFind(path);
    return it != state().lastValidated.constEnd() && it->msecsTo(Clock::now()) < AppImageCache::kValidationMs;
}

QCoro::Task<> acquire() {
    State &s = state();
    if (s.running < AppImageCache::kMaxConcurrent) {
        ++s.running;
        co_return;
    }
    auto latch = std::make_shared<async_detail::Latch>();
    s.waiters.push_back(latch);
    co_await qCoro(latch.get(), &async_detail::Latch::fired); // the slot is handed over with the signal
}

void release() {
    State &s = state();
    if (!s.waiters.empty()) {
        auto next = s.waiters.front();
        s.waiters.pop_front();
        next->fire();
        return;
    }
    s.running = qMax(0, s.running - 1);
}

// Failures go to a diagnostic hook, at most once per 5 minutes each; it writes nothing here.
void report(const QString &where, const QString &message, std::optional<int> status = std::nullopt) {
    State &s = state();
    const QString key = where + QLatin1Char('-') + message + QLatin1Char('-') + (status ? QString::number(*status) : QStringLiteral("null"));
    const QDateTime now = Clock::now();
    auto it = s.reported.constFind(key);
    if (it != s.reported.constEnd() && it->msecsTo(now) < AppImageCache::kErrorThrottleMs)
        return;
    s.reported.insert(key, now);
    s.reported.removeIf([&](QHash<QString, QDateTime>::iterator e) { return e.value().msecsTo(now) >= AppImageCache::kErrorThrottleMs; });
}

QString fullUrlOf(const QString &path) {
    if (URLS::isWebAddress(path))
        return path;
    return URLS::keyAssets() + QStringLiteral("/images") + path;
}

QString withVersion(const QString &url) {
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("v=") +
           QString::number(Clock::nowMs());
}

struct Head {
    int status = 0;
    Json lastModified;
    Json etag;
};

class HeadTimeout : public std::runtime_error {
public:
    HeadTimeout() : std::runtime_error("Connection timeout") {}
};
class HeadNetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QCoro::Task<Head> head(QString url) {
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(client().head(req), [](QNetworkReply *r) { r->deleteLater(); });
    bool timedOut = false;
    ClockTimer *timer = Clock::createTimer(reply.get(), AppImageCache::kHeadTimeoutMs, true);
    QNetworkReply *raw = reply.get();
    QObject::connect(timer, &ClockTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    timer->start();
    co_await raw;
    timer->stop();
    if (timedOut)
        throw HeadTimeout();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw HeadNetworkError(raw->errorString().toStdString());
    Head h;
    h.status = status.toInt();
    const QByteArray lm = raw->rawHeader("Last-Modified");
    const QByteArray et = raw->rawHeader("ETag");
    h.lastModified = lm.isEmpty() ? Json() : Json(QString::fromLatin1(lm));
    h.etag = et.isEmpty() ? Json() : Json(QString::fromLatin1(et));
    co_return h;
}

QCoro::Task<QString> wait(std::shared_ptr<Pending> p) {
    if (!p->done)
        co_await qCoro(&p->latch, &async_detail::Latch::fired);
    if (p->error)
        std::rethrow_exception(p->error);
    QString value = *p->value; // a copy: every waiter gets it, and co_return moves from what it is given
    co_return value;
}

void finish(const QString &path, const std::shared_ptr<Pending> &p) {
    release();
    auto it = state().inFlight.find(path);
    if (it != state().inFlight.end() && *it == p)
        state().inFlight.erase(it);
    p->done = true;
    p->latch.fire();
}

QCoro::Task<QString> resolveHttp(QString path) {
    const QString full = fullUrlOf(path);
    // Another writer of the maps while this waited (for its turn, for the server) dropped them:
    // read again off the window's thread, which also makes the spare the next store prints.
    co_await mapsHeld();
    std::optional<QString> cached = AppImageCache::getCachedUrl(path);
    if (validatedRecently(path) && cached)
        co_return *cached;
    const quint64 cleared = state().cleared;
    try {
        const Head h = co_await head(full);
        co_await mapsHeld();
        if (h.status == 200) {
            const Json meta{{"type", "http"}, {"lastModified", h.lastModified}, {"etag", h.etag}};
            const bool changed = AppImageCache::hasChanged(path, meta);
            if (!changed && cached)
                co_return *cached;
            const QString result = changed ? withVersion(full) : full;
            // Emptied meanwhile (sign-out, a school switch): the answer is for the page that asked,
            // not kept for the next session or school.
            if (state().cleared == cleared) {
                AppImageCache::cacheUrl(path, result, meta);
                state().lastValidated.insert(path, Clock::now());
            }
            co_return result;
        }
        report(path, QStringLiteral("HEAD request failed"), h.status);
        co_return cached ? *cached : full;
    } catch (const HeadTimeout &) {
        if (cached)
            co_return *cached;
        throw ImageLoadException(QStringLiteral("Connection timeout"));
    } catch (const HeadNetworkError &e) {
        report(path, QString::fromUtf8(e.what()));
        if (cached)
            co_return *cached;
        co_return full;
    }
}
// Cloud-storage addresses have no lookup on this system: only a fresh cached one serves.
QCoro::Task<QString> resolveStorage(QString path) {
    if (auto fresh = AppImageCache::getCachedUrl(path))
        co_return *fresh;
    throw std::runtime_error("Cloud storage download URLs are not available on this system");
}

// One lookup per path at a time, under the concurrency limit: a fresh cached address answers at
// once, a caller asking while a lookup runs waits for it, and a failed lookup falls back to the
// cached address.
QCoro::Task<QString> resolveShared(QString path, QCoro::Task<QString> (*lookup)(QString)) {
    co_await mapsHeld();
    if (auto cached = AppImageCache::getCachedUrl(path); cached && validatedRecently(path))
        co_return *cached;
    if (auto it = state().inFlight.constFind(path); it != state().inFlight.constEnd())
        co_return co_await wait(*it);
    auto pending = std::make_shared<Pending>();
    state().inFlight.insert(path, pending);
    co_await acquire();
    try {
        pending->value = co_await lookup(path);
    } catch (const std::exception &e) {
        if (auto fresh = AppImageCache::getCachedUrl(path)) {
            pending->value = *fresh;
        } else {
            report(path, QString::fromUtf8(e.what()));
            pending->error = std::current_exception();
        }
    }
    finish(path, pending);
    co_return co_await wait(pending);
}
} // namespace app_image_cache_detail

void AppImageCache::initialize() {
    using namespace app_image_cache_detail;
    State &s = state();
    if (s.timerOwner)
        return;
    s.timerOwner = new QObject();
    ClockTimer *t = Clock::createTimer(s.timerOwner, kCleanupMs, false);
    QObject::connect(t, &ClockTimer::timeout, [] { cleanup(); });
    t->start();
}

QCoro::Task<QString> AppImageCache::getImageUrl(QString path) {
    using namespace app_image_cache_detail;
    path = URLS::rewriteUrl(path);
    const bool bucket = path.startsWith(QLatin1String("gs://")) ||
                        (path.startsWith(QLatin1String("logos/")) && !path.contains(QLatin1String(kOwnDomain)));
    if (!bucket) {
        if (path.contains(QLatin1String(kStorageDownloadHost)))
            co_return path;
        co_return co_await getHttpUrl(path);
    }
    co_return co_await getFirebaseUrl(path); // this desktop is never a device without the storage client
}

QCoro::Task<QString> AppImageCache::getHttpUrl(QString path) {
    path = URLS::rewriteUrl(path);
    const QString full = app_image_cache_detail::fullUrlOf(path);
    if (full.contains(QLatin1String("?v=")))
        co_return full;
    co_return co_await app_image_cache_detail::resolveShared(path, &app_image_cache_detail::resolveHttp);
}

QCoro::Task<QString> AppImageCache::getFirebaseUrl(QString path) {
    co_return co_await app_image_cache_detail::resolveShared(path, &app_image_cache_detail::resolveStorage);
}

std::optional<QString> AppImageCache::getCachedUrl(const QString &path) {
    using namespace app_image_cache_detail;
    holdMaps();
    const std::string key = path.toStdString();
    const Json *url = state().urls->find(key);
    const Json *meta = state().metas->find(key);
    if (!url || !meta || !url->is_string())
        return std::nullopt;
    const QDateTime updated = updatedOf(*meta);
    if (!updated.isValid() || updated.msecsTo(Clock::now()) >= kFreshMs)
        return std::nullopt;
    return URLS::rewriteUrl(jsonString(*url));
}

void AppImageCache::cacheUrl(const QString &path, const QString &url, const Json &metadata) {
    using namespace app_image_cache_detail;
    // The map is stored in the clear: an address signed for one user is resolved afresh instead.
    if (DiskImageCache::carriesCredentials(QUrl(path)) || DiskImageCache::carriesCredentials(QUrl(url)))
        return;
    holdMaps();
    State &s = state();
    const std::string key = path.toStdString();
    s.urls->set(key, Json(url));
    s.urls->noteChanged(key);
    s.metas->noteChanged(key);
    Json meta{{"updated", Clock::now().toString(Qt::ISODateWithMs)}};
    if (metadata.is_object())
        for (auto it = metadata.begin(); it != metadata.end(); ++it)
            meta[it.key()] = it.value();
    s.metas->set(key, std::move(meta));
    storeSoon();
}

bool AppImageCache::hasChanged(const QString &path, const Json &metadata) {
    using namespace app_image_cache_detail;
    if (validatedRecently(path))
        return false;
    state().lastValidated.insert(path, Clock::now());
    holdMaps();
    const Json *found = state().metas->find(path.toStdString());
    if (!found || !found->is_object())
        return true;
    const Json &stored = *found;
    auto differs = [&](const char *field) {
        const Json a = stored.contains(field) ? stored[field] : Json();
        const Json b = metadata.is_object() && metadata.contains(field) ? metadata[field] : Json();
        return a != b;
    };
    if (metadata.value("type", Json()) == Json("firebase"))
        return differs("generation") || differs("md5Hash");
    return differs("lastModified") || differs("etag");
}

void AppImageCache::clearCache() {
    using namespace app_image_cache_detail;
    try {
        state().urls = HeldMap{};
        state().metas = HeldMap{};
        ++state().dropped;
        writeMaps();
        state().lastValidated.clear();
        state().inFlight.clear();
        ++state().cleared;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AppImageCache.clearCache error: ") + QString::fromUtf8(e.what()));
    }
}

void AppImageCache::cleanup() {
    using namespace app_image_cache_detail;
    try {
        holdMaps();
        Json &urls = state().urls->map;
        Json &metas = state().metas->map;
        const QDateTime now = Clock::now();
        QList<std::string> old;
        for (auto it = metas.begin(); it != metas.end(); ++it) {
            const QDateTime u = updatedOf(it.value());
            if (u.isValid() && u.msecsTo(now) > kFreshMs)
                old.append(it.key());
        }
        for (const auto &k : old) {
            urls.erase(k);
            metas.erase(k);
        }
        if (!old.isEmpty()) {
            state().urls->forgetChanges(false);
            state().metas->forgetChanges(false);
        }
        state().urls->index();
        state().metas->index();
        writeMaps();
        state().lastValidated.removeIf([&](QHash<QString, QDateTime>::iterator e) { return e.value().msecsTo(now) > kFreshMs; });
    } catch (const std::exception &e) {
        report(QStringLiteral("cache"), QStringLiteral("Error cleaning up cache: ") + QString::fromUtf8(e.what()));
    }
}

quint64 AppImageCache::mapCopiesOnThisThread() { return app_image_cache_detail::t_mapCopies; }

int AppImageCache::running() { return app_image_cache_detail::state().running; }

void AppImageCache::resetForTests() {
    using namespace app_image_cache_detail;
    State &s = state();
    s.lastValidated.clear();
    s.inFlight.clear();
    s.reported.clear();
    s.running = 0;
    s.waiters.clear();
    s.urls.reset();
    s.metas.reset();
    ++s.dropped;
    s.writeDue = false;
    s.loading.reset();
    delete s.timerOwner;
    s.timerOwner = nullptr;
}
