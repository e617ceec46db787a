#include "settings.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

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

void load() {
    auto &s = st();
    if (s.loaded)
        return;
    s.loaded = true;
    s.file.clear();
    QFile f(Settings::filePath());
    if (!f.open(QIODevice::ReadOnly))
        return;
    const auto j = tryParseJson(f.readAll());
    if (!j || !j->is_object())
        return;
    for (auto it = j->begin(); it != j->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (it->is_string())
            s.file.insert(key, QString::fromStdString(it->get<std::string>()));
        else if (!it->is_null())
            s.file.insert(key, QString::fromUtf8(dumpJson(*it)));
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
