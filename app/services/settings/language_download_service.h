#pragma once
// Language availability and language files: which languages the backend serves (asked at most
// once a day by the language controller) and the download of one language's file into
// <app data>/languages/app_<code>.arb. English, Afrikaans and isiZulu are always available. A
// file is stored and makes its language count as available; the texts shown stay the built-in
// catalogue's.
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/keys_in_flight.h"

struct LanguageMetadata {
    QString code;
    QString name;
    QString nativeName;
    QString flag;
    qint64 fileSize = 40000;
    bool isBuiltIn = false;
};

class LanguageDownloadService {
public:
    static constexpr const char *kDownloadedKey = "DOWNLOADED_LANGUAGES";
    static constexpr const char *kVersionsKey = "LANGUAGE_VERSIONS";
    static constexpr const char *kLastCheckKey = "LAST_VERSION_CHECK";
    static constexpr int kMaxLanguages = 50;
    static constexpr qsizetype kMaxDataChars = 5000000;

    // The languages known without asking the backend (only consulted for isBuiltIn).
    static const QList<LanguageMetadata> &builtInLanguages();

    QCoro::Task<bool> isLanguageDownloaded(QString code);
    // The backend compares versions itself (the version sent with each download); always false.
    QCoro::Task<bool> needsUpdate(QString code);
    // "getAvailableLanguages": the languages the backend serves, by code; empty on any failure.
    QCoro::Task<QHash<QString, LanguageMetadata>> checkForUpdates();
    // "getLanguageFile": fetches and stores one language; true when it is present and current.
    QCoro::Task<bool> downloadLanguage(QString code, std::function<void(const QString &)> onError = {},
                                       std::function<void(double)> onProgress = {});

    // The reading of a "getAvailableLanguages" reply (exposed for tests).
    static QHash<QString, LanguageMetadata> readAvailable(const Json &reply);
    // The language folder and file (the folder is created on the way).
    static QString languageFolder();
    static QString languageFile(const QString &code);
    // Whether a downloaded file of the language is stored.
    static bool hasLanguageFile(const QString &code);

    qint64 localLanguageVersion(const QString &code) const;
    void saveLanguageVersion(const QString &code, std::optional<qint64> version);
    bool isDownloading(const QString &code) const { return m_inProgress.contains(code); }

private:
    QCoro::Task<bool> processLanguageFile(QString code, Json reply, std::function<void(double)> onProgress);
    // The languages whose download runs: one download per language at a time. A language is free
    // again on every way out of its download, also when the service is gone before it ends.
    KeysInFlight<QString> m_inProgress;
};
