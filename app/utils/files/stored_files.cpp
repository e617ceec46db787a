#include "utils/files/stored_files.h"

#include "core/clock.h"
#include "core/console.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"
#include "utils/files/upload_to_server.h"
#include "utils/k_toasties.h"
#include "utils/platform_utils.h"

namespace stored_files_detail {
Json readMap(const char *key) {
    const Json v = KvStore::instance().value(QString::fromLatin1(key));
    return v.is_object() ? v : Json::object();
}
} // namespace stored_files_detail

std::optional<QString> FirebaseUrlCache::getCachedUrl(const QString &storagePath) {
    using namespace stored_files_detail;
    const Json urls = readMap("FIREBASE_URL_CACHE");
    const Json metas = readMap("FIREBASE_METADATA_CACHE");
    const std::string key = storagePath.toStdString();
    if (!urls.contains(key) || !metas.contains(key) || !urls[key].is_string() || !metas[key].is_object())
        return std::nullopt;
    const Json &updated = metas[key].contains("updated") ? metas[key]["updated"] : Json();
    const QDateTime t = updated.is_string() ? QDateTime::fromString(jsonString(updated), Qt::ISODateWithMs) : QDateTime();
    if (!t.isValid() || t.msecsTo(Clock::now()) >= kFreshMs)
        return std::nullopt;
    return jsonString(urls[key]);
}

QCoro::Task<QString> StoredFiles::getDownloadedLink(QString storagePath) {
    if (auto cached = FirebaseUrlCache::getCachedUrl(storagePath))
        co_return *cached;
    throw StoredFileError(QStringLiteral("Cloud storage download URLs are not available on this system"));
}

QCoro::Task<> StoredFiles::launchInBrowser(QUrl url, QString urlString) {
    if (!urlString.isEmpty()) {
        url = QUrl(urlString, QUrl::StrictMode);
        if (!url.isValid())
            throw StoredFileError(QStringLiteral("Invalid URL: ") + urlString);
    }
    if (url.isEmpty())
        throw StoredFileError(QStringLiteral("No URL provided"));
    const bool ok = co_await PlatformUtils::openExternally(url);
    if (!ok)
        throw StoredFileError(QStringLiteral("Could not launch ") + url.toString());
}

QCoro::Task<std::optional<PickedFile>> StoredFiles::pickFile() {
    static const QStringList accepted = {"png", "jpg", "jpeg", "webp"};
    QList<PickedFile> files;
    if (auto picker = Plugins::get<IFilePicker>()) {
        FilePickRequest r;
        r.allowedExtensions = accepted;
        r.withData = true;
        try {
            files = co_await picker->pickFiles(r);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("File picker failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (files.isEmpty()) {
        KToasties::error(QStringLiteral("No Content selected"));
        co_return std::nullopt;
    }
    const PickedFile &f = files.first();
    if (!Uploads::hasAcceptedExtension(f.name, accepted)) {
        KToasties::error(QStringLiteral("Content selected is not allowed"));
        co_return std::nullopt;
    }
    co_return f;
}

StoredFiles::FileKind StoredFiles::kindOf(const QString &url) {
    if (url.contains(QLatin1String(".png")) || url.contains(QLatin1String(".jpg")) || url.contains(QLatin1String(".jpeg")))
        return FileKind::Image;
    if (url.contains(QLatin1String(".pdf")))
        return FileKind::Pdf;
    return FileKind::Unsupported;
}

std::optional<QString> StoredFiles::downloadLinkOf(const QString &url) {
    QString rest = url;
    const QString host = QString::fromLatin1(kStorageDownloadHost);
    rest.remove(QStringLiteral("https://") + host);
    rest.remove(host);
    const QStringList pieces = rest.split(QLatin1Char('?'));
    if (pieces.size() < 2)
        return std::nullopt;
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(host);
    link.setPath(pieces[0]);
    link.setQuery(pieces[1]);
    return link.toString();
}
