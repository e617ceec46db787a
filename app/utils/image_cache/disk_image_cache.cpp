#include "utils/image_cache/disk_image_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <stdexcept>

#include "core/checked_redirect_client.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/reply_limit.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/network/exit_safe_client.h"
#include "utils/network/reply_finished.h"
#include "utils/urls.h"

struct DiskImageCache::Writer {
    std::mutex lock;
    quint64 done = 0; // the number of the last job carried out
};

struct DiskImageCache::Entry {
    QString file;
    qint64 validTillMs = 0;
    qint64 touchedMs = 0;
};

namespace disk_image_cache_detail {
QString &root() {
    static QString r;
    return r;
}
QList<QPointer<DiskImageCache>> &all() {
    static QList<QPointer<DiskImageCache>> list;
    return list;
}
bool isCredentialParamName(const QString &name) {
    const QString n = name.toLower();
    static const char *const exact[] = {"key", "sig", "auth", "jwt", "sid_token"};
    for (const char *w : exact)
        if (n == QLatin1String(w))
            return true;
    static const char *const parts[] = {"token", "password", "passwd", "secret", "session", "apikey", "api_key",
                                        "signature", "credential", "authorization"};
    for (const char *w : parts)
        if (n.contains(QLatin1String(w)))
            return true;
    return false;
}
} // namespace disk_image_cache_detail

DiskImageCache::DiskImageCache(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_nam(std::make_unique<CheckedRedirectClient>()),
      m_entries(std::make_unique<QMap<QString, Entry>>()), m_writer(std::make_shared<Writer>()) {
    disk_image_cache_detail::all().append(this);
}

DiskImageCache::~DiskImageCache() {
    disk_image_cache_detail::all().removeAll(this);
    if (m_savePending)
        saveIndex();
    m_lastWrite.waitForFinished(); // the next cache of this name reads the index as it was left
}

void DiskImageCache::setRootFolder(const QString &path) { disk_image_cache_detail::root() = path; }

QString DiskImageCache::rootFolder() {
    if (!disk_image_cache_detail::root().isEmpty())
        return disk_image_cache_detail::root();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

QString DiskImageCache::folder() const { return rootFolder() + QLatin1Char('/') + m_config.key; }
QString DiskImageCache::indexPath() const { return rootFolder() + QLatin1Char('/') + m_config.key + QStringLiteral(".json"); }

QString DiskImageCache::cacheKeyFor(const QUrl &url) {
    QUrl u = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (u.hasQuery()) {
        QUrlQuery q(u);
        QUrlQuery kept;
        for (const auto &item : q.queryItems(QUrl::FullyEncoded))
            if (!disk_image_cache_detail::isCredentialParamName(QUrl::fromPercentEncoding(item.first.toUtf8())))
                kept.addQueryItem(item.first, item.second);
        u.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
        if (kept.isEmpty())
            u.setQuery(QString());
    }
    return u.toString(QUrl::FullyEncoded);
}

bool DiskImageCache::carriesCredentials(const QUrl &url) {
    if (!url.userInfo().isEmpty())
        return true;
    const QUrlQuery q(url);
    for (const auto &item : q.queryItems(QUrl::FullyDecoded))
        if (disk_image_cache_detail::isCredentialParamName(item.first))
            return true;
    return false;
}

void DiskImageCache::loadIndex() {
    if (m_loaded)
        return;
    m_loaded = true;
    readIndex();
    // A picture the index does not name (the program ended before the index was written, a part
    // file cut off by a crash, an index that no longer reads) would never be evicted nor served:
    // it goes now, so the folder holds no more than the index allows.
    QSet<QString> named;
    for (const Entry &e : std::as_const(*m_entries))
        named.insert(e.file);
    const QDir dir(folder());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!named.contains(name))
            QFile::remove(dir.filePath(name));
}

void DiskImageCache::readIndex() {
    QFile f(indexPath());
    if (!f.open(QIODevice::ReadOnly))
        return;
    auto parsed = tryParseJson(f.readAll());
    if (!parsed || !parsed->is_object())
        return;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const Json &v = it.value();
        // An entry of another shape is skipped: one bad entry must not stop every picture loading.
        if (!v.is_object() || !v.contains("file") || !v["file"].is_string())
            continue;
        const Json validTill = v.value("validTill", Json(0));
        const Json touched = v.value("touched", Json(0));
        if (!validTill.is_number() || !touched.is_number())
            continue;
        Entry e;
        e.file = v["file"].get<QString>();
        e.validTillMs = validTill.get<qint64>();
        e.touchedMs = touched.get<qint64>();
        // A stored name is only ever a bare file name of this cache.
        if (e.file.contains(QLatin1Char('/')) || e.file.contains(QLatin1String("..")))
            continue;
        m_entries->insert(QString::fromStdString(it.key()), e);
    }
}

void DiskImageCache::scheduleSave() {
    m_savePending = true;
    if (!m_saveTimer) {
        m_saveTimer = Clock::createTimer(this, kIndexSaveDelayMs, true);
        connect(m_saveTimer, &ClockTimer::timeout, this, [this] {
            if (m_savePending)
                saveIndex();
        });
    }
    if (!m_saveTimer->isActive())
        m_saveTimer->start(kIndexSaveDelayMs);
}

// The index is printed here (a few hundred small entries) and written and synced by the worker.
void DiskImageCache::saveIndex() {
    m_savePending = false;
    if (m_saveTimer)
        m_saveTimer->stop();
    Json j = Json::object();
    for (auto it = m_entries->cbegin(); it != m_entries->cend(); ++it) {
        Json e = Json::object();
        e["file"] = it->file;
        e["validTill"] = it->validTillMs;
        e["touched"] = it->touchedMs;
        j[it.key().toStdString()] = e;
    }
    ++m_indexSaves;
    queueIndexJob(dumpJson(j), false);
}

void DiskImageCache::queueIndexJob(QByteArray text, bool remove) {
    const quint64 number = ++m_jobsQueued;
    m_lastWrite = QtConcurrent::run(OffThreadReader::pool(), [writer = m_writer, number, remove, root = rootFolder(),
                                                              path = indexPath(), text = std::move(text)] {
        const std::lock_guard<std::mutex> held(writer->lock);
        if (number <= writer->done)
            return; // a newer write or removal was carried out already
        writer->done = number;
        if (remove) {
            QFile::remove(path);
            return;
        }
        QDir().mkpath(root);
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(text);
        f.commit();
    });
}

int DiskImageCache::fileCount() const { return int(m_entries->size()); }

QByteArray DiskImageCache::cachedFile(const QUrl &url) {
    loadIndex();
    const QString key = cacheKeyFor(url);
    auto it = m_entries->find(key);
    if (it == m_entries->end() || it->validTillMs <= Clock::nowMs())
        return {};
    QFile f(folder() + QLatin1Char('/') + it->file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    it->touchedMs = Clock::nowMs();
    scheduleSave(); // the next run evicts by this use too, not by when the picture came
    return f.readAll();
}

QCoro::Task<QByteArray> DiskImageCache::getFile(QUrl url) {
    // Checked before the cache too: a picture an older version fetched in the clear is not served.
    if (!URLS::isFetchableAddress(url.toString()))
        throw std::runtime_error("unsupported image address");
    QByteArray hit = cachedFile(url);
    if (!hit.isEmpty())
        co_return hit;
    QNetworkRequest req(url);
    for (auto it = m_config.headers.cbegin(); it != m_config.headers.cend(); ++it)
        req.setRawHeader(it.key(), it.value());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    HttpService::instance().limitTransfer(req); // a stalled host ends as a failed download
    QPointer<DiskImageCache> alive(this);
    const quint64 emptied = m_emptied;
    // Deleted later: a reply ended by its time-out finishes inside its own timer's handler.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_nam->get(req), [](QNetworkReply *r) { r->deleteLater(); });
    const auto oversize = ReplyLimit::cap(reply.get(), kMaxPictureBytes);
    // The cache deleted meanwhile (the process-wide ones go with the application) deletes the reply
    // with its client: the wait ends there instead of never.
    bool finished = false;
    finished = co_await replyFinished(reply.get());
    if (!finished) {
        (void)reply.release();
        throw std::runtime_error("image download stopped: the cache was closed");
    }
    if (*oversize)
        throw std::runtime_error(QStringLiteral("image larger than %1 bytes").arg(kMaxPictureBytes).toStdString());
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        throw std::runtime_error(QStringLiteral("image download failed (Status: %1)").arg(status).toStdString());
    }
    QByteArray bytes = reply->readAll();
    // Emptied meanwhile (sign-out): the picture belongs to the session that has ended, so it is
    // handed to the page that asked but not kept for the next one.
    if (!alive || bytes.isEmpty() || emptied != m_emptied)
        co_return bytes;
    // Only a picture is kept: a host's error or maintenance page sent as "200 OK" kept for the
    // stale period would fail the picture, and every retry of it, long after the host is back.
    {
        QBuffer sniff(&bytes);
        sniff.open(QIODevice::ReadOnly);
        if (QImageReader::imageFormat(&sniff).isEmpty())
            co_return bytes;
    }
    const QString key = cacheKeyFor(url);
    const QString name = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    // Written beside its place and renamed into it, without waiting for the disk: a picture lost in
    // a crash is only fetched again.
    const QString path = folder() + QLatin1Char('/') + name;
    QDir().mkpath(folder());
    QFile f(path + QStringLiteral(".part"));
    bool stored = false;
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) {
        f.close();
        QFile::remove(path);
        stored = f.rename(path);
    }
    if (!stored) {
        f.remove();
        co_return bytes;
    }
    const qint64 now = Clock::nowMs();
    loadIndex();
    m_entries->insert(key, Entry{name, now + m_config.stalePeriodSec * 1000, now});
    evict();
    scheduleSave();
    co_return bytes;
}

void DiskImageCache::evict() {
    while (m_entries->size() > m_config.maxFiles) {
        auto oldest = m_entries->begin();
        for (auto it = m_entries->begin(); it != m_entries->end(); ++it)
            if (it->touchedMs < oldest->touchedMs)
                oldest = it;
        QFile::remove(folder() + QLatin1Char('/') + oldest->file);
        m_entries->erase(oldest);
    }
}

void DiskImageCache::emptyCache() {
    ++m_emptied;
    m_entries->clear();
    m_loaded = true;
    m_savePending = false;
    if (m_saveTimer)
        m_saveTimer->stop();
    QDir(folder()).removeRecursively();
    QFile::remove(indexPath());
    // A write of the index still on the worker would land after the removal above: removed again there.
    queueIndexJob({}, true);
}

bool DiskImageCache::removeFile(const QUrl &url) {
    loadIndex();
    auto it = m_entries->find(cacheKeyFor(url));
    if (it == m_entries->end())
        return false;
    QFile::remove(folder() + QLatin1Char('/') + it->file);
    m_entries->erase(it);
    scheduleSave();
    return true;
}

void DiskImageCache::emptyAll() {
    for (auto &c : disk_image_cache_detail::all())
        if (c)
            c->emptyCache();
}

// The process-wide caches go before the application does: each owns a network client whose thread
// must not outlive it.
DiskImageCache &CustomCacheManager::instance() {
    static QPointer<DiskImageCache> c;
    if (!c)
        c = exitSafe(new DiskImageCache({QStringLiteral("customCacheKey"), 86400, 100, {}}));
    return *c;
}

DiskImageCache &LearnerImagesCache::instance() {
    static QPointer<DiskImageCache> c;
    if (!c)
        c = exitSafe(new DiskImageCache({QStringLiteral("learner_images"), 86400, 100, {{"Accept", "image/*"}}}));
    return *c;
}
