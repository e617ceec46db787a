/*
 * Lists the app's languages, fetches their text files and records what is held. downloadLanguage
 * asks the gateway for one language and passes the reply to processLanguageFile, which checks it,
 * writes the file, then adds the code to the downloaded list and saves its version. Those records
 * live in KvStore and the texts in a folder beside it, and a language counts as downloaded only
 * when list and file agree. checkForUpdates reads the backend's language list and does not
 * download anything.
 */
#include "services/settings/language_download_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#include "core/clock.h"
#include "core/console.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"

namespace language_download_service_detail {
// Languages that count as available without a download although not built in.
bool alwaysAvailable(const QString &code) { return code == QLatin1String("af") || code == QLatin1String("zu"); }

// A text comes back without quotes; any other value as its JSON text, so the number 5 gives "5".
QString jsonText(const Json &v) {
    if (v.is_string())
        return v.get<QString>();
    return dumpJsonText(v);
}

CallOptions quietOptions() {
    CallOptions o;
    o.showLoadingIndicator = false;
    o.succeededMappingKey.clear(); // the handlers read the whole reply
    return o;
}
} // namespace language_download_service_detail

// Only "en" is marked built in; "af" and "zu" pass through alwaysAvailable, and the others, such
// as "xh", need a downloaded file.
const QList<LanguageMetadata> &LanguageDownloadService::builtInLanguages() {
    static const QList<LanguageMetadata> list{
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("🇺🇸"), 40000, true},
        {QStringLiteral("af"), QStringLiteral("Afrikaans"), QStringLiteral("Afrikaans"), QStringLiteral("🇿🇦"), 39000, false},
        {QStringLiteral("zu"), QStringLiteral("Zulu"), QStringLiteral("IsiZulu"), QStringLiteral("🇿🇦"), 40000, false},
        {QStringLiteral("xh"), QStringLiteral("Xhosa"), QStringLiteral("IsiXhosa"), QStringLiteral("🇿🇦"), 40000, false},
        {QStringLiteral("st"), QStringLiteral("Sesotho"), QStringLiteral("Sesotho"), QStringLiteral("🇿🇦"), 35000, false},
        {QStringLiteral("tn"), QStringLiteral("Setswana"), QStringLiteral("Setswana"), QStringLiteral("🇧🇼"), 35000, false},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français"), QStringLiteral("🇫🇷"), 42000, false},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("Português"), QStringLiteral("🇵🇹"), 41000, false},
    };
    return list;
}

QString LanguageDownloadService::languageFolder() {
    const QString folder = QFileInfo(KvStore::folder()).absoluteFilePath() + QStringLiteral("/languages");
    // Made on each call, so a folder deleted while the app runs is there again for the next write;
    // mkpath does nothing when it exists.
    QDir().mkpath(folder);
    return folder;
}

QString LanguageDownloadService::languageFile(const QString &code) {
    // Codes come from our own list or the backend: keep only letters so no code can leave the folder.
    QString safe;
    // Only ASCII letters and digits pass: "pt-BR" gives app_ptBR.arb, and "../zu" gives app_zu.arb
    // inside the folder.
    for (QChar c : code)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            safe += c;
    return languageFolder() + QStringLiteral("/app_") + safe + QStringLiteral(".arb");
}

QCoro::Task<bool> LanguageDownloadService::isLanguageDownloaded(QString code) {
    try {
        for (const auto &l : builtInLanguages())
            if (l.code == code && l.isBuiltIn)
                co_return true;
        if (language_download_service_detail::alwaysAvailable(code))
            co_return true;
        // The file matters only for languages that are neither built in nor counted as available.
        co_return hasLanguageFile(code);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error checking language %1: %2").arg(code, QString::fromUtf8(e.what())));
        co_return false;
    }
}

QCoro::Task<bool> LanguageDownloadService::needsUpdate(QString code) {
    try {
        const bool present = co_await isLanguageDownloaded(code);
        Q_UNUSED(present);
    } catch (...) {
    }
    co_return false;
}

// A refused reply gives an empty map, while "languages" of the wrong type throws, which
// checkForUpdates catches and logs. When two entries share a code, the later one replaces the
// earlier.
QHash<QString, LanguageMetadata> LanguageDownloadService::readAvailable(const Json &reply) {
    using language_download_service_detail::jsonText;
    QHash<QString, LanguageMetadata> out;
    // Only the JSON value true passes; the text "true" or the number 1 counts as a refusal.
    if (!reply.is_object() || !reply.contains("success") || reply["success"] != Json(true))
        return out;
    // A missing or null list is read as an empty one, not as an error.
    const Json languages = reply.contains("languages") && !reply["languages"].is_null() ? reply["languages"] : Json::array();
    if (!languages.is_array())
        throw std::runtime_error("\"languages\" is not a list");
    const qsizetype count = qsizetype(languages.size());
    if (count > kMaxLanguages)
        Console::line(QStringLiteral("Language list truncated from %1 to %2 entries").arg(count).arg(kMaxLanguages));
    // Bounded by the smaller of the two counts: entries beyond kMaxLanguages are ignored, and a
    // short list is not read past its end.
    for (qsizetype i = 0; i < std::min<qsizetype>(count, kMaxLanguages); ++i) {
        const Json &e = languages[size_t(i)];
        // Caught per entry, so one malformed language costs only itself and the rest are still
        // listed.
        try {
            if (!e.is_object())
                throw std::runtime_error("entry is not a map");
            bool complete = true;
            // A null field counts as missing; without this check jsonText would turn it into the
            // text "null" and show that as a name.
            for (const char *k : {"code", "name", "nativeName", "flag"})
                complete = complete && e.contains(k) && !e[k].is_null();
            if (!complete) {
                Console::line(QStringLiteral("Skipping language entry %1: missing fields").arg(i));
                continue;
            }
            LanguageMetadata m;
            m.code = jsonText(e["code"]);
            if (m.code.isEmpty()) {
                Console::line(QStringLiteral("Skipping language entry %1: empty code").arg(i));
                continue;
            }
            m.name = jsonText(e["name"]);
            m.nativeName = jsonText(e["nativeName"]);
            m.flag = jsonText(e["flag"]);
            // A size sent as a text or a fraction, such as "52000" or 52000.5, is not used; 40000
            // takes its place.
            m.fileSize = e.contains("fileSize") && e["fileSize"].is_number_integer() ? e["fileSize"].get<qint64>() : 40000;
            m.isBuiltIn = e.contains("isBuiltIn") && e["isBuiltIn"] == Json(true);
            out.insert(m.code, m);
        } catch (const std::exception &ex) {
            Console::line(QStringLiteral("Error processing language entry %1").arg(i));
            Console::line(QString::fromUtf8(ex.what()));
        }
    }
    return out;
}

// Failures do not reach the caller as exceptions: a failed call, a refusal and an empty list all
// give an empty map.
QCoro::Task<QHash<QString, LanguageMetadata>> LanguageDownloadService::checkForUpdates() {
    try {
        Json params{{"path", "getAvailableLanguages"}};
        const GatewayReply r = co_await HttpService::instance().send(
            std::move(params), QStringLiteral("getAvailableLanguages"), language_download_service_detail::quietOptions());
        if (!r.delivered()) {
            Console::line(QStringLiteral("Error fetching available languages: ") + r.error);
            co_return {};
        }
        auto result = readAvailable(r.value);
        // The time of the check is saved only when at least one language was read, so a refused or
        // empty reply does not count as a check.
        if (!result.isEmpty())
            KvStore::instance().setString(QString::fromLatin1(kLastCheckKey),
                                          Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        co_return result;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error checking for language updates: ") + QString::fromUtf8(e.what()));
        co_return {};
    }
}

// 0 stands for "no version held" and is also the answer when the stored map is missing, damaged or
// holds something other than a whole number.
qint64 LanguageDownloadService::localLanguageVersion(const QString &code) const {
    try {
        const Json versions = KvStore::instance().value(QString::fromLatin1(kVersionsKey));
        const std::string k = code.toStdString();
        if (versions.is_object() && versions.contains(k) && versions[k].is_number_integer())
            return versions[k].get<qint64>();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reading language version: ") + QString::fromUtf8(e.what()));
    }
    return 0;
}

void LanguageDownloadService::saveLanguageVersion(const QString &code, std::optional<qint64> version) {
    Json versions = KvStore::instance().value(QString::fromLatin1(kVersionsKey));
    // All versions share one stored map, so it is read, changed and written back whole; a value
    // that is not a map is replaced by a new one, dropping what it held.
    if (!versions.is_object())
        versions = Json::object();
    // Without a version from the backend the current time in milliseconds is stored, and the next
    // request for this language sends that number.
    versions[code.toStdString()] = version.value_or(Clock::nowMs());
    KvStore::instance().setValue(QString::fromLatin1(kVersionsKey), versions);
}

QCoro::Task<bool> LanguageDownloadService::downloadLanguage(QString code, std::function<void(const QString &)> onError,
                                                           std::function<void(double)> onProgress) {
    const std::optional<KeysInFlight<QString>::Run> downloading = m_inProgress.start(code);
    // A second call for the same code returns false without calling onError, so false alone does
    // not mean that the download failed. Other languages can download meanwhile.
    if (!downloading) {
        Console::line(QStringLiteral("Download of %1 already in progress").arg(code));
        co_return false;
    }
    auto progress = [onProgress](double p) {
        if (onProgress)
            onProgress(p);
    };
    try {
        progress(0.1);
        // The version held is sent only with its file: without the file an "upToDate" answer
        // would count the download as done while the language is still not available.
        const qint64 held = hasLanguageFile(code) ? localLanguageVersion(code) : 0;
        Json params{{"path", "getLanguageFile"}, {"lang", code}, {"version", held}};
        const GatewayReply r = co_await HttpService::instance().send(
            std::move(params), QStringLiteral("getLanguageFile"), language_download_service_detail::quietOptions());
        if (!r.delivered() || r.refused()) { // a refusal says the backend's own reason
            // A refusal's text comes before a transport error, and each has a fallback so that
            // onError never receives an empty message.
            const QString error = r.refused() ? (r.refusal.isEmpty() ? QStringLiteral("Request refused") : r.refusal)
                                              : (r.error.isEmpty() ? QStringLiteral("Unknown download error") : r.error);
            Console::line(QStringLiteral("Language download failed: ") + error);
            if (onError)
                onError(error);
            co_return false;
        }
        // A bad reply makes this throw; the catch below turns that into onError and false.
        const bool ok = co_await processLanguageFile(code, r.value, onProgress);
        co_return ok;
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        Console::line(QStringLiteral("Error downloading language %1: %2").arg(code, error));
        if (onError)
            onError(error);
        co_return false;
    }
}

// Returns true or throws, never false. Each check on the reply comes before the first write, so a
// rejected reply leaves the earlier file, list entry and version as they were.
QCoro::Task<bool> LanguageDownloadService::processLanguageFile(QString code, Json reply,
                                                              std::function<void(double)> onProgress) {
    auto progress = [onProgress](double p) {
        if (onProgress)
            onProgress(p);
    };
    try {
        const QString text = dumpJsonText(reply);
        Console::line(QStringLiteral("Language reply kind: ") + QString::fromLatin1(reply.type_name()));
        // Only the first 200 characters are logged, since a language file can be very long.
        Console::line(QStringLiteral("Language reply: ") + (text.size() > 200 ? text.left(200) + QStringLiteral("...") : text));
        progress(0.3);
        co_await Clock::delay(100);
        // Nothing is written in this case: the file and version already held stay in use.
        if (reply.is_object() && reply.contains("upToDate") && reply["upToDate"] == Json(true)) {
            progress(1.0);
            co_return true;
        }
        // A map must carry its texts under "data"; without that key the value is null and is
        // rejected next. A reply that is no map is taken whole, only so that the error below can
        // name its type: a list ends as "not a map but array".
        const Json data = reply.is_object() ? (reply.contains("data") ? reply["data"] : Json()) : reply;
        if (data.is_null())
            throw std::runtime_error("No language data received");
        // Texts are keyed: anything else stored would count the language as downloaded, and it
        // would never be fetched again.
        if (!data.is_object())
            throw std::runtime_error(std::string("Language data is not a map but ") + data.type_name());
        if (data.empty())
            throw std::runtime_error("Empty language data received");
        const QByteArray encoded = dumpJson(data);
        // Counted in UTF-16 units after decoding, not in bytes: "Français" is 9 bytes in UTF-8 but
        // counts as 8.
        const qsizetype length = QString::fromUtf8(encoded).size();
        if (length > kMaxDataChars)
            throw std::runtime_error("Language data too large: " + std::to_string(length) + " characters");
        // Checked before anything is stored: a bad reply leaves the language to fetch again.
        std::optional<qint64> version;
        if (reply.is_object() && reply.contains("version") && !reply["version"].is_null()) {
            if (!reply["version"].is_number_integer())
                throw std::runtime_error("version is not a whole number");
            version = reply["version"].get<qint64>();
        }
        progress(0.7);
        co_await Clock::delay(100);

        // QSaveFile writes to a temporary file and replaces the real one at commit, so a failed
        // write keeps the old texts whole.
        QSaveFile file(languageFile(code));
        if (!file.open(QIODevice::WriteOnly) || file.write(encoded) < 0 || !file.commit())
            throw std::runtime_error("cannot write " + file.fileName().toStdString());

        // The list is updated only after the file is in place; the other way round, a failed write
        // would list a language whose new texts were never stored. The contains check keeps a
        // repeated download from adding the code twice.
        QStringList downloaded = KvStore::instance().getStringList(QString::fromLatin1(kDownloadedKey));
        if (!downloaded.contains(code)) {
            downloaded << code;
            KvStore::instance().setStringList(QString::fromLatin1(kDownloadedKey), downloaded);
        }
        // Saved last, so a new version number is never recorded for texts that failed to be
        // written.
        saveLanguageVersion(code, version);
        progress(1.0);
        co_return true;
    } catch (const std::exception &e) {
        // Rethrown with a lead, so the payer of the call, downloadLanguage, passes on a text such
        // as "Error processing language data: Empty language data received".
        throw std::runtime_error(std::string("Error processing language data: ") + e.what());
    }
}

bool LanguageDownloadService::hasLanguageFile(const QString &code) {
    // Both are needed: a listed code whose file was deleted has to be fetched again, and a file
    // without a list entry does not count as downloaded.
    return KvStore::instance().getStringList(QString::fromLatin1(kDownloadedKey)).contains(code) &&
           QFile::exists(languageFile(code));
}
