#include "settings.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include "console.h"
#include "json.h"

namespace settings_detail {
struct SettingsState {
    bool loaded = false;
    QHash<QString, QString> file;
    QHash<QString, QString> overrides;
};
SettingsState &st() {
    static SettingsState s;
    return s;
}

// The file is the deployer's: what cannot be taken from it is said on the console, so that a
// run on the built-in hosts is not mistaken for one on the hosts it names.
void load() {
    auto &s = st();
    if (s.loaded)
        return;
    s.loaded = true;
    s.file.clear();
    const QString path = Settings::filePath();
    QFile f(path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        Console::line(QStringLiteral("⚠️ Settings file %1 could not be read (%2); the built-in settings are used")
                          .arg(path, f.errorString()));
        return;
    }
    const QByteArray bytes = f.readAll();
    if (bytes.trimmed().isEmpty())
        return; // an empty file sets nothing
    const auto j = tryParseJson(bytes);
    if (!j || !j->is_object()) {
        Console::line(QStringLiteral("⚠️ Settings file %1 is not a JSON object of settings (%2); the built-in settings are used")
                          .arg(path, j ? QStringLiteral("a JSON ") + QString::fromLatin1(j->type_name())
                                       : QStringLiteral("not JSON: cut short or damaged")));
        return;
    }
    for (auto it = j->begin(); it != j->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (it->is_string())
            s.file.insert(key, QString::fromStdString(it->get<std::string>()));
        else if (it->is_number() || it->is_boolean())
            s.file.insert(key, QString::fromUtf8(dumpJson(*it)));
        else if (!it->is_null())
            // A list or an object printed as text would be taken for a host or an address.
            Console::line(QStringLiteral("⚠️ Settings file %1: \"%2\" is a JSON %3, not a text; its built-in value is used")
                              .arg(path, key, QString::fromLatin1(it->type_name())));
    }
}
} // namespace settings_detail

QString Settings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/settings.json";
}

QString Settings::get(const QString &key, const QString &fallback) {
    auto &s = settings_detail::st();
    if (auto it = s.overrides.constFind(key); it != s.overrides.cend())
        return *it;
    const QByteArray env = qgetenv(("QUORVALE_" + key.toUpper()).toUtf8().constData());
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    settings_detail::load();
    return s.file.value(key, fallback);
}

void Settings::setOverride(const QString &key, const QString &value) {
    if (value.isEmpty())
        settings_detail::st().overrides.remove(key);
    else
        settings_detail::st().overrides.insert(key, value);
}

void Settings::clearOverrides() { settings_detail::st().overrides.clear(); }

void Settings::reload() { settings_detail::st().loaded = false; }
