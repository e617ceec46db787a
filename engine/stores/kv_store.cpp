#include "kv_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

#include "core/async.h"
#include "core/console.h"
#include "stores/box_cipher.h"
#include "stores/secret_store.h"

namespace kv_store_detail {
using KeyFetch = async_detail::Shared<QByteArray>;

struct Registry {
    QString folder;
    QHash<QString, KvStore *> stores; // never deleted: stores live for the whole run
    bool interruptNextSave = false;
    std::shared_ptr<KeyFetch> keyFetch; // the data key read in flight, shared by every caller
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
constexpr const char *kSealedField = "$sealed";

bool isSealedWrapper(const Json &v) {
    return v.is_object() && v.size() == 1 && v.contains(kSealedField) && v[kSealedField].is_string();
}

// Binds a sealed value to its store and key: moved elsewhere it does not open.
QByteArray associatedData(const QString &store, const std::string &key) {
    return QByteArrayLiteral("quorvale.kv:") + store.toUtf8() + ':' + QByteArray::fromStdString(key);
}

std::optional<Json> sealValue(const QByteArray &dataKey, const QString &store, const std::string &key, const Json &value) {
    const auto sealed = BoxCipher::seal(dataKey, dumpJson(value), associatedData(store, key));
    if (!sealed)
        return std::nullopt;
    Json wrapper = Json::object();
    wrapper[kSealedField] = sealed->toBase64().toStdString();
    return wrapper;
}

std::optional<Json> openValue(const QByteArray &dataKey, const QString &store, const std::string &key, const Json &wrapper) {
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(wrapper[kSealedField].get_ref<const std::string &>()),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto plain = BoxCipher::open(dataKey, *decoded, associatedData(store, key));
    if (!plain)
        return std::nullopt;
    return tryParseJson(*plain);
}

QCoro::Task<QByteArray> readOrCreateDataKey(bool expectExisting) {
    const QString name = QString::fromLatin1(KvStore::kDataKeyName);
    auto text = co_await SecretStore::read(name);
    // Sealed values exist, so a key should too: ask once more before replacing it for good.
    if (!text && expectExisting)
        text = co_await SecretStore::read(name);
    if (text) {
        const QByteArray key = QByteArray::fromBase64(text->toLatin1());
        if (key.size() == BoxCipher::kKeySize)
            co_return key;
        Console::line(QStringLiteral("⚠️ Key-value store data key in secure storage is unusable; making a new one"));
    } else if (expectExisting) {
        Console::line(QStringLiteral("⚠️ Key-value store data key is missing from secure storage; making a new one"));
    }
    const QByteArray key = BoxCipher::generateKey();
    if (key.isEmpty())
        co_return QByteArray();
    // A key that is not stored would leave everything sealed with it unreadable next run.
    if (!co_await SecretStore::write(name, QString::fromLatin1(key.toBase64())))
        co_return QByteArray();
    co_return key;
}
} // namespace kv_store_detail

KvStore::KvStore(QString name) : m_name(std::move(name)) { load(); }

KvStore &KvStore::instance() { return named(QStringLiteral("storage")); }

KvStore &KvStore::named(const QString &name) {
    if (!kv_store_detail::validName(name))
        throw std::invalid_argument("invalid key-value store name");
    auto &r = kv_store_detail::registry();
    auto it = r.stores.find(name);
    if (it == r.stores.end())
        it = r.stores.insert(name, new KvStore(name));
    return **it;
}

void KvStore::setFolder(const QString &folder) {
    auto &r = kv_store_detail::registry();
    r.folder = folder;
    for (KvStore *s : std::as_const(r.stores))
        s->reload();
}

QString KvStore::folder() {
    auto &r = kv_store_detail::registry();
    if (r.folder.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return r.folder;
}

QString KvStore::filePath() const { return folder() + QLatin1Char('/') + m_name + QStringLiteral(".json"); }

void KvStore::interruptNextSaveForTests() { kv_store_detail::registry().interruptNextSave = true; }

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
    m_sealed.erase(k);
    const bool pending = isSecretKey(key) && !secretsUnlocked();
    if (pending)
        m_pending.insert(key);
    const bool ok = save();
    Q_EMIT changed(key);
    return ok && !pending;
}

bool KvStore::setStringList(const QString &key, const QStringList &value) {
    Json list = Json::array();
    for (const QString &s : value)
        list.push_back(s);
    return setValue(key, list);
}

bool KvStore::remove(const QString &key) {
    const std::string k = key.toStdString();
    m_pending.remove(key);
    const bool wasSealed = m_sealed.erase(k) > 0;
    if (m_data.erase(k) == 0 && !wasSealed)
        return true;
    const bool ok = save();
    Q_EMIT changed(key);
    return ok;
}

bool KvStore::removeKeys(const QStringList &keys) {
    QStringList removed;
    for (const QString &k : keys) {
        m_pending.remove(k);
        m_sealed.erase(k.toStdString());
        if (m_data.erase(k.toStdString()) > 0)
            removed << k;
    }
    const bool ok = save();
    for (const QString &k : std::as_const(removed))
        Q_EMIT changed(k);
    return ok;
}

bool KvStore::clear() {
    const QStringList removed = keys();
    m_data = Json::object();
    m_sealed = Json::object();
    m_pending.clear();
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
    m_sealed = Json::object();
    m_pending.clear();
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
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            if (!kv_store_detail::isSealedWrapper(it.value()))
                m_data[it.key()] = std::move(it.value());
            else if (!secretsUnlocked() || !openSealed(it.key(), it.value()))
                m_sealed[it.key()] = std::move(it.value());
        }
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
    f.setPermissions(kv_store_detail::kOwnerOnly);
    // Secret values go out sealed; while locked, only those already on disk as they were.
    Json out = Json::object();
    bool sealFailed = false;
    for (auto it = m_data.begin(); it != m_data.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (m_pending.contains(key))
            continue;
        if (isSecretKey(key) && secretsUnlocked()) {
            if (auto wrapper = kv_store_detail::sealValue(m_dataKey, m_name, it.key(), it.value())) {
                out[it.key()] = std::move(*wrapper);
            } else {
                sealFailed = true;
                Console::line(QStringLiteral("❌ Key-value store \"%1\" could not seal \"%2\"; left it out of the file")
                                  .arg(m_name, key));
            }
            continue;
        }
        out[it.key()] = it.value();
    }
    for (auto it = m_sealed.begin(); it != m_sealed.end(); ++it)
        if (!out.contains(it.key()))
            out[it.key()] = it.value();
    const QByteArray bytes = dumpJson(out);
    auto &r = kv_store_detail::registry();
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
    QFile::setPermissions(path, kv_store_detail::kOwnerOnly);
    return !sealFailed;
}

void KvStore::setSecretKeys(const QStringList &keys) {
    m_secretKeys = QSet<QString>(keys.begin(), keys.end());
    // Old plain values of secret keys are sealed at once when the key is at hand.
    if (!secretsUnlocked())
        return;
    for (const QString &k : keys)
        if (m_data.contains(k.toStdString())) {
            save();
            return;
        }
}

QStringList KvStore::secretKeys() const {
    QStringList out(m_secretKeys.begin(), m_secretKeys.end());
    out.sort();
    return out;
}

bool KvStore::hasLockedValues() const { return !m_sealed.empty(); }

bool KvStore::openSealed(const std::string &key, const Json &wrapper) {
    if (auto plain = kv_store_detail::openValue(m_dataKey, m_name, key, wrapper)) {
        m_data[key] = std::move(*plain);
        return true;
    }
    Console::line(QStringLiteral("⚠️ Key-value store \"%1\": sealed value of \"%2\" could not be opened; reading it as absent")
                      .arg(m_name, QString::fromStdString(key)));
    return false;
}

bool KvStore::unlockSecretsWithKey(const QByteArray &key) {
    if (key.size() != BoxCipher::kKeySize)
        return false;
    m_dataKey = key;
    // Anything secret readable before opening is either waiting in memory or plain on disk.
    bool needsSave = !m_pending.isEmpty();
    for (const QString &k : std::as_const(m_secretKeys))
        needsSave = needsSave || m_data.contains(k.toStdString());
    m_pending.clear();

    QStringList opened;
    Json stillSealed = Json::object();
    for (auto it = m_sealed.begin(); it != m_sealed.end(); ++it) {
        if (openSealed(it.key(), it.value()))
            opened << QString::fromStdString(it.key());
        else
            stillSealed[it.key()] = it.value();
    }
    m_sealed = std::move(stillSealed);
    const bool ok = needsSave ? save() : true;
    for (const QString &k : std::as_const(opened))
        Q_EMIT changed(k);
    return ok;
}

QCoro::Task<bool> KvStore::unlockSecrets() {
    QPointer alive(this);
    auto &r = kv_store_detail::registry();
    auto fetch = r.keyFetch;
    if (!fetch || fetch->finished) {
        fetch = std::make_shared<kv_store_detail::KeyFetch>();
        r.keyFetch = fetch;
        async_detail::runInto<QByteArray>(kv_store_detail::readOrCreateDataKey(hasLockedValues()), fetch);
    }
    if (!fetch->finished)
        co_await qCoro(&fetch->latch, &async_detail::Latch::fired);
    if (!alive)
        co_return false;
    const QByteArray key = fetch->value.value_or(QByteArray());
    if (key.isEmpty()) {
        Console::line(QStringLiteral("❌ Key-value store \"%1\": no data key for secret values; they stay in memory for this run")
                          .arg(m_name));
        co_return false;
    }
    co_return unlockSecretsWithKey(key);
}
