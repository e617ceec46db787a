#include "kv_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

#include "core/console.h"

namespace kv_store_detail {
struct Registry {
    QString folder;
    QHash<QString, KvStore *> stores; // never deleted: stores live for the whole run
    bool interruptNextSave = false;
};
Registry &registry() {
    static Registry r;
    return r;
}

bool validName(const QString &name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(name).hasMatch();
}

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace kv_store_detail

using namespace kv_store_detail;

KvStore::KvStore(QString name) : m_name(std::move(name)) { load(); }

KvStore &KvStore::instance() { return named(QStringLiteral("storage")); }

KvStore &KvStore::named(const QString &name) {
    if (!validName(name))
        throw std::invalid_argument("invalid key-value store name");
    auto &r = registry();
    auto it = r.stores.find(name);
    if (it == r.stores.end())
        it = r.stores.insert(name, new KvStore(name));
    return **it;
}

void KvStore::setFolder(const QString &folder) {
    auto &r = registry();
    r.folder = folder;
    for (KvStore *s : std::as_const(r.stores))
        s->reload();
}

QString KvStore::folder() {
    auto &r = registry();
    if (r.folder.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return r.folder;
}

QString KvStore::filePath() const { return folder() + QLatin1Char('/') + m_name + QStringLiteral(".json"); }

void KvStore::interruptNextSaveForTests() { registry().interruptNextSave = true; }

Json KvStore::value(const QString &key) const {
    const auto it = m_data.find(key.toStdString());
    return it == m_data.end() ? Json() : *it;
}

bool KvStore::contains(const QString &key) const { return m_data.contains(key.toStdString()); }

QStringList KvStore::keys() const {
    QStringList out;
    out.reserve(qsizetype(m_data.size()));
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

std::optional<QString> KvStore::string(const QString &key) const {
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

std::optional<bool> KvStore::boolean(const QString &key) const {
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<qint64> KvStore::integer(const QString &key) const {
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<double> KvStore::number(const QString &key) const {
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::optional<QStringList> KvStore::stringList(const QString &key) const {
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &v : *it) {
        if (!v.is_string())
            return std::nullopt;
        out << QString::fromStdString(v.get_ref<const std::string &>());
    }
    return out;
}

bool KvStore::setValue(const QString &key, const Json &value) {
    if (value.is_null())
        return remove(key);
    const std::string k = key.toStdString();
    const auto it = m_data.find(k);
    if (it != m_data.end() && *it == value && it->type() == value.type())
        return true;
    m_data[k] = value;
    const bool ok = save();
    Q_EMIT changed(key);
    return ok;
}

bool KvStore::setStringList(const QString &key, const QStringList &value) {
    Json list = Json::array();
    for (const QString &s : value)
        list.push_back(s);
    return setValue(key, list);
}

bool KvStore::remove(const QString &key) {
    if (m_data.erase(key.toStdString()) == 0)
        return true;
    const bool ok = save();
    Q_EMIT changed(key);
    return ok;
}

bool KvStore::removeKeys(const QStringList &keys) {
    QStringList removed;
    for (const QString &k : keys)
        if (m_data.erase(k.toStdString()) > 0)
            removed << k;
    const bool ok = save();
    for (const QString &k : std::as_const(removed))
        Q_EMIT changed(k);
    return ok;
}

bool KvStore::clear() {
    const QStringList removed = keys();
    m_data = Json::object();
    const bool ok = save();
    for (const QString &k : removed)
        Q_EMIT changed(k);
    return ok;
}

void KvStore::reload() {
    const QStringList before = keys();
    load();
    // Tell listeners about every key that may differ now.
    QStringList touched = before;
    for (const QString &k : keys())
        if (!touched.contains(k))
            touched << k;
    for (const QString &k : std::as_const(touched))
        Q_EMIT changed(k);
}

void KvStore::load() {
    m_data = Json::object();
    const QString path = filePath();
    QFile f(path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        Console::line(QStringLiteral("❌ Key-value store \"%1\" could not be opened: %2").arg(m_name, f.errorString()));
        return;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    auto parsed = tryParseJson(bytes);
    if (parsed && parsed->is_object()) {
        m_data = std::move(*parsed);
        return;
    }
    // Keep the unreadable file for inspection; the next save writes a fresh one.
    const QString aside = path + QStringLiteral(".corrupt");
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        QFile::copy(path, aside);
    Console::line(QStringLiteral("⚠️ Key-value store \"%1\" could not be read; kept it as %2 and started empty")
                      .arg(m_name, QFileInfo(aside).fileName()));
}

bool KvStore::save() {
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        Console::line(QStringLiteral("❌ Key-value store \"%1\" could not be saved: %2").arg(m_name, f.errorString()));
        return false;
    }
    f.setPermissions(kOwnerOnly);
    const QByteArray bytes = dumpJson(m_data);
    auto &r = registry();
    if (r.interruptNextSave) {
        r.interruptNextSave = false;
        f.write(bytes.left(bytes.size() / 2));
        f.cancelWriting();
    } else {
        f.write(bytes);
    }
    if (!f.commit()) {
        Console::line(QStringLiteral("❌ Key-value store \"%1\" could not be saved: %2").arg(m_name, f.errorString()));
        return false;
    }
    QFile::setPermissions(path, kOwnerOnly);
    return true;
}
