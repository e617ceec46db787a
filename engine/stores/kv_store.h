#pragma once
// The key-value store: one JSON object per store, kept in memory and written to
// <folder>/<name>.json after every change. Values keep their JSON kind across a restart
// (text stays text, an object stays an object, integer, floating point and truth value apart).
//
// Writes are synchronous and atomic (QSaveFile): a failed or interrupted save leaves the old
// file whole. A change whose save failed stays in memory for the run and the call answers
// false; the next change saves everything again. A file that cannot be read is moved
// aside as "<file>.corrupt" and the store starts empty. UI thread only.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/json.h"

class KvStore : public QObject {
    Q_OBJECT
public:
    // The default store ("storage"), created and loaded on first use.
    static KvStore &instance();
    // A further named store (letters, digits, '_' and '-'; e.g. "preferences"). Throws
    // std::invalid_argument for another name.
    static KvStore &named(const QString &name);

    // Folder of every store file; defaults to the app data folder. Changing it makes every
    // existing store read its file from the new folder (tests point it at a temporary folder).
    static void setFolder(const QString &folder);
    static QString folder();

    QString name() const { return m_name; }
    QString filePath() const;

    // Reading. value() answers null when the key is absent.
    Json value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const; // in stored order
    int size() const { return int(m_data.size()); }

    // Typed readers: nothing when the key is absent or holds another kind of value.
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> number(const QString &key) const; // integer or floating point
    std::optional<QStringList> stringList(const QString &key) const;

    QString getString(const QString &key, const QString &fallback = {}) const { return string(key).value_or(fallback); }
    bool getBool(const QString &key, bool fallback = false) const { return boolean(key).value_or(fallback); }
    qint64 getInt(const QString &key, qint64 fallback = 0) const { return integer(key).value_or(fallback); }
    double getDouble(const QString &key, double fallback = 0) const { return number(key).value_or(fallback); }
    QStringList getStringList(const QString &key) const { return stringList(key).value_or(QStringList{}); }

    // Writing. Each answers whether the change reached the disk. Setting null removes the key.
    bool setValue(const QString &key, const Json &value);
    bool setString(const QString &key, const QString &value) { return setValue(key, Json(value)); }
    bool setBool(const QString &key, bool value) { return setValue(key, Json(value)); }
    bool setInt(const QString &key, qint64 value) { return setValue(key, Json(value)); }
    bool setDouble(const QString &key, double value) { return setValue(key, Json(value)); }
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    bool removeKeys(const QStringList &keys); // one save for all of them
    bool clear();

    // Reads the file again, dropping changes that never reached the disk.
    void reload();

    // Tests: the next save stops halfway through writing, as a crash would.
    static void interruptNextSaveForTests();

Q_SIGNALS:
    // A key was set, changed or removed (clear() reports every key it removed).
    void changed(const QString &key);

private:
    explicit KvStore(QString name);
    bool save();
    void load();

    QString m_name;
    Json m_data = Json::object();
};
