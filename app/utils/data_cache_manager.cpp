#include "utils/data_cache_manager.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <limits>
#include <memory>
#include <qcoro/qcorofuture.h>

#include "core/clock.h"
#include "core/console.h"
#include "stores/kv_store.h"
#include "utils/off_thread_reader.h"
#include "utils/type_util.h"

namespace data_cache_manager_detail {
// The entries being printed on a worker, by key, each with the number of its printing. Whatever
// happens to the key meanwhile (a newer copy, a removal at sign-out) takes the key out or puts a
// newer number in, and the finished printing is then not stored: it would bring back an older
// list, or the last user's.
struct Printing {
    QHash<QString, quint64> latest;
    quint64 next = 0;
};
Printing &printing() {
    static Printing p;
    return p;
}
quint64 startPrinting(const QString &key) {
    const quint64 n = ++printing().next;
    printing().latest.insert(key, n);
    return n;
}
// True when the printing is still the newest word on its key (it is then done with).
bool finishPrinting(const QString &key, quint64 n) {
    auto &latest = printing().latest;
    const auto it = latest.constFind(key);
    if (it == latest.constEnd() || *it != n)
        return false;
    latest.erase(it);
    return true;
}
void overtakePrinting(const QString &key) { printing().latest.remove(key); }

Json entryOf(Json data, const QDateTime &cachedAt, const QString &schoolId, int ttlMinutes, const std::optional<QString> &userId) {
    Json entry = Json::object();
    // Room for all five keys first: a growing ordered map copies its entries, "data" included.
    entry.get_ref<Json::object_t &>().reserve(5);
    entry["data"] = std::move(data);
    entry["cached_at"] = cachedAt.toString(Qt::ISODateWithMs);
    entry["ttl_minutes"] = ttlMinutes;
    entry["school_id"] = schoolId;
    entry["user_id"] = userId ? Json(*userId) : Json();
    return entry;
}

QCoro::Task<> cache(std::shared_ptr<Json> data, QString key, QString schoolId, int ttlMinutes, std::optional<QString> userId) {
    const QDateTime cachedAt = Clock::now();
    if (OffThreadReader::isLarge(*data)) {
        // A large list is printed off the window's thread; this thread only takes the text over.
        auto print = [data, cachedAt, schoolId, ttlMinutes, userId] {
            return DataCacheManager::printEntry(std::move(*data), cachedAt, schoolId, ttlMinutes, userId);
        };
        QFuture<std::shared_ptr<PrintedCacheEntry>> printing = QtConcurrent::run(std::move(print));
        co_await DataCacheManager::storeWhenPrinted(std::move(printing), key);
        co_return;
    }
    try {
        overtakePrinting(key);
        KvStore::instance().setValue(key, dumpJsonText(entryOf(std::move(*data), cachedAt, schoolId, ttlMinutes, userId)));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Could not cache ") + key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}
} // namespace data_cache_manager_detail

std::shared_ptr<PrintedCacheEntry> DataCacheManager::printEntry(Json data, const QDateTime &cachedAt, const QString &schoolId,
                                                                int ttlMinutes, const std::optional<QString> &userId) {
    const QByteArray bytes = dumpJson(data_cache_manager_detail::entryOf(std::move(data), cachedAt, schoolId, ttlMinutes, userId));
    auto out = std::make_shared<PrintedCacheEntry>();
    out->text = Json(std::string(bytes.constData(), size_t(bytes.size())));
    out->stored = dumpJson(out->text);
    return out;
}

QCoro::Task<> DataCacheManager::storeWhenPrinted(QFuture<std::shared_ptr<PrintedCacheEntry>> printing, QString key) {
    const quint64 mine = data_cache_manager_detail::startPrinting(key);
    try {
        const std::shared_ptr<PrintedCacheEntry> entry = co_await printing;
        if (!data_cache_manager_detail::finishPrinting(key, mine))
            co_return; // overtaken by a newer copy or removed meanwhile
        KvStore::instance().setPrintedValue(key, std::move(entry->text), std::move(entry->stored));
    } catch (const std::exception &e) {
        data_cache_manager_detail::finishPrinting(key, mine);
        Console::line(QStringLiteral("⚠️ Could not cache ") + key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Not itself a coroutine: GCC 12 copies a coroutine's by-value parameters into its frame, and a
// large list must not be copied on the window's thread.
QCoro::Task<> DataCacheManager::cacheData(Json data, QString key, QString schoolId, int ttlMinutes, std::optional<QString> userId) {
    return data_cache_manager_detail::cache(std::make_shared<Json>(std::move(data)), std::move(key), std::move(schoolId),
                                            ttlMinutes, std::move(userId));
}

namespace data_cache_manager_detail {
// An entry's stored text, empty when there is none.
QByteArray storedText(const QString &key) {
    const Json stored = KvStore::instance().value(key);
    if (stored.is_null())
        return {};
    return stored.is_string() ? QByteArray::fromStdString(stored.get<std::string>()) : dumpJson(stored);
}

// The entry read from its text, its age as of `now`; none when it is not a cache entry, with
// why in `unreadable` (left empty for an absent entry).
std::optional<CachedDataResult> entryOf(const QByteArray &text, const QDateTime &now, QString *unreadable = nullptr) {
    auto fail = [unreadable](const char *why) {
        if (unreadable)
            *unreadable = QString::fromLatin1(why);
        return std::nullopt;
    };
    try {
        if (text.isEmpty())
            return std::nullopt;
        auto entry = tryParseJson(text);
        if (!entry)
            return fail("not JSON (cut short or damaged)");
        if (!entry->is_object())
            return fail("not an entry");
        const Json &at = TypeUtil::field(*entry, "cached_at");
        const QDateTime cachedAt = at.is_string() ? QDateTime::fromString(jsonString(at), Qt::ISODateWithMs) : QDateTime();
        if (!cachedAt.isValid())
            return fail("no time it was cached");
        CachedDataResult r;
        if (auto data = entry->find("data"); data != entry->end())
            r.data = std::move(*data);
        // Held to int's range rather than cut to its low bits (2^32 + 60 minutes is not an hour).
        r.ttlMinutes = int(std::clamp<qint64>(TypeUtil::toInt(TypeUtil::field(*entry, "ttl_minutes")),
                                              std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        if (const Json &user = TypeUtil::field(*entry, "user_id"); user.is_string())
            r.userId = jsonString(user);
        const qint64 ageMs = cachedAt.msecsTo(now);
        r.ageMinutes = ageMs / 60000; // cut toward zero
        r.isExpired = r.ageMinutes > r.ttlMinutes;
        return r;
    } catch (const std::exception &e) {
        if (unreadable)
            *unreadable = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

// An entry that does not read is dropped, so it is not read (and failed) again at every load;
// unless the key was written anew meanwhile (`text` is what was read).
void dropUnreadable(const QString &key, const QByteArray &text, const QString &why) {
    Console::line(QStringLiteral("Error reading cache for ") + key + QStringLiteral(": ") + why);
    if (printing().latest.contains(key))
        return; // a newer copy is on its way
    try {
        if (storedText(key) == text)
            KvStore::instance().remove(key);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Could not drop ") + key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// From this size on an entry is parsed on the worker.
constexpr qsizetype kLargeEntryBytes = 256 * 1024;

struct ParsedEntry {
    std::optional<CachedDataResult> entry;
    QString unreadable;
};

QCoro::Task<std::optional<CachedDataResult>> parsed(QFuture<ParsedEntry> parsing, QString key, QByteArray text) {
    ParsedEntry p = co_await parsing;
    if (!p.unreadable.isEmpty())
        dropUnreadable(key, text, p.unreadable);
    co_return std::move(p.entry);
}
QCoro::Task<std::optional<CachedDataResult>> ready(std::optional<CachedDataResult> entry) { co_return entry; }
} // namespace data_cache_manager_detail

std::optional<CachedDataResult> DataCacheManager::getCachedData(const QString &key) {
    using namespace data_cache_manager_detail;
    try {
        const QByteArray text = storedText(key);
        QString unreadable;
        std::optional<CachedDataResult> entry = entryOf(text, Clock::now(), &unreadable);
        if (!unreadable.isEmpty())
            dropUnreadable(key, text, unreadable);
        return entry;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reading cache for ") + key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Not itself a coroutine: the text goes to the worker shared, never copied into a coroutine frame.
QCoro::Task<std::optional<CachedDataResult>> DataCacheManager::getCachedDataOffThread(const QString &key) {
    using namespace data_cache_manager_detail;
    QByteArray text;
    try {
        text = storedText(key);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reading cache for ") + key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return ready(std::nullopt);
    }
    const QDateTime now = Clock::now();
    if (text.size() < kLargeEntryBytes) {
        QString unreadable;
        std::optional<CachedDataResult> entry = entryOf(text, now, &unreadable);
        if (!unreadable.isEmpty())
            dropUnreadable(key, text, unreadable);
        return ready(std::move(entry));
    }
    // The worker gets a shared copy of the text (not a deep one), kept to tell a rewritten key.
    auto parse = [text, now] {
        ParsedEntry p;
        p.entry = entryOf(text, now, &p.unreadable);
        return p;
    };
    return parsed(QtConcurrent::run(OffThreadReader::pool(), std::move(parse)), key, text);
}

QCoro::Task<> DataCacheManager::clearCachesByPrefix(QString prefix) {
    removeByPrefix(prefix);
    co_return;
}

void DataCacheManager::removeByPrefix(const QString &prefix) {
    data_cache_manager_detail::printing().latest.removeIf([&prefix](QHash<QString, quint64>::iterator it) { return it.key().startsWith(prefix); });
    KvStore &store = KvStore::instance();
    for (const QString &k : store.keys())
        if (k.startsWith(prefix))
            store.remove(k);
}

void DataCacheManager::removeExpiredByPrefix(const QString &prefix) {
    KvStore &store = KvStore::instance();
    for (const QString &k : store.keys())
        if (k.startsWith(prefix))
            if (const auto cached = getCachedData(k); cached && cached->isExpired)
                store.remove(k);
}

QString CachedDataResult::ageString() const {
    if (ageMinutes < 1)
        return QStringLiteral("Just now");
    if (ageMinutes < 60)
        return QString::number(ageMinutes) + QStringLiteral(" min ago");
    const qint64 hours = ageMinutes / 60;
    const bool days = hours >= 24;
    const qint64 n = days ? hours / 24 : hours;
    return QString::number(n) + (days ? QStringLiteral(" day") : QStringLiteral(" hour")) +
           (n >= 2 ? QStringLiteral("s") : QString()) + QStringLiteral(" ago");
}

std::optional<QString> CachedDataResult::stalenessWarning() const {
    if (ageMinutes * 2 <= ttlMinutes)
        return std::nullopt;
    if (isExpired)
        return QStringLiteral("This data has expired (cached ") + ageString() + QLatin1Char(')');
    return QStringLiteral("This data may be outdated (cached ") + ageString() + QLatin1Char(')');
}
