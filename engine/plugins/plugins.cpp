#include "plugins.h"

#include <QMutex>
#include <QMutexLocker>
#include <utility>
#include <vector>

namespace plugins_detail {
struct Entry {
    QString name;
    std::shared_ptr<void> plugin;
};
struct Registry {
    QMutex mutex;
    std::vector<Entry> entries;
};
Registry &registry() {
    static Registry r;
    return r;
}
} // namespace plugins_detail

void Plugins::store(const QString &name, std::shared_ptr<void> plugin) {
    auto &r = plugins_detail::registry();
    QMutexLocker lock(&r.mutex);
    for (auto &e : r.entries) {
        if (e.name == name) {
            e.plugin = std::move(plugin);
            return;
        }
    }
    r.entries.push_back({name, std::move(plugin)});
}

std::shared_ptr<void> Plugins::lookup(const QString &name) {
    auto &r = plugins_detail::registry();
    QMutexLocker lock(&r.mutex);
    for (const auto &e : r.entries)
        if (e.name == name)
            return e.plugin;
    return nullptr;
}

QStringList Plugins::registeredNames() {
    auto &r = plugins_detail::registry();
    QMutexLocker lock(&r.mutex);
    QStringList names;
    for (const auto &e : r.entries)
        names << e.name;
    return names;
}

void Plugins::clear() {
    std::vector<plugins_detail::Entry> dropped;
    {
        auto &r = plugins_detail::registry();
        QMutexLocker lock(&r.mutex);
        dropped.swap(r.entries);
    }
    // Destroyed outside the lock: a plug-in's destructor may look up another one.
}
