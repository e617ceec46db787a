#include "plugins.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <atomic>
#include <utility>
#include <vector>

namespace plugins_detail {
struct Entry {
    QString name;
    std::shared_ptr<void> plugin;
    std::shared_ptr<PluginSupplier> supplier; // while the place is only reserved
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

struct PluginSupplier::State {
    std::function<void()> supply;
    // Recursive: a plug-in built by the supply may look up another one of the same group.
    QRecursiveMutex mutex;
    bool running = false;
    std::atomic<bool> done{false};
};

PluginSupplier::PluginSupplier(std::function<void()> supply) : m_state(std::make_unique<State>()) {
    m_state->supply = std::move(supply);
}

PluginSupplier::~PluginSupplier() = default;

void PluginSupplier::run() {
    if (m_state->done.load(std::memory_order_acquire))
        return;
    QMutexLocker lock(&m_state->mutex);
    if (m_state->done.load(std::memory_order_relaxed) || m_state->running)
        return;
    m_state->running = true;
    // Supplied once, whatever happens: a module that cannot be loaded is not tried on every lookup.
    struct Finish {
        State &s;
        ~Finish() {
            s.running = false;
            s.done.store(true, std::memory_order_release);
        }
    } finish{*m_state};
    if (m_state->supply)
        m_state->supply();
}

bool PluginSupplier::hasRun() const { return m_state->done.load(std::memory_order_acquire); }

void Plugins::store(const QString &name, std::shared_ptr<void> plugin) {
    auto &r = plugins_detail::registry();
    QMutexLocker lock(&r.mutex);
    for (auto &e : r.entries) {
        if (e.name == name) {
            e.plugin = std::move(plugin);
            e.supplier.reset();
            return;
        }
    }
    r.entries.push_back({name, std::move(plugin), nullptr});
}

void Plugins::reserve(const QString &name, std::shared_ptr<PluginSupplier> supplier) {
    std::shared_ptr<void> dropped;
    auto &r = plugins_detail::registry();
    QMutexLocker lock(&r.mutex);
    for (auto &e : r.entries) {
        if (e.name == name) {
            // A supplier that has already run has put its plug-in here: it stays.
            if (e.plugin && supplier && supplier->hasRun())
                return;
            dropped.swap(e.plugin);
            e.supplier = std::move(supplier);
            return; // the lock is released before the replaced plug-in goes
        }
    }
    r.entries.push_back({name, nullptr, std::move(supplier)});
}

std::shared_ptr<void> Plugins::lookup(const QString &name) {
    auto &r = plugins_detail::registry();
    std::shared_ptr<PluginSupplier> pending;
    {
        QMutexLocker lock(&r.mutex);
        for (const auto &e : r.entries) {
            if (e.name == name) {
                if (e.plugin || !e.supplier)
                    return e.plugin;
                pending = e.supplier;
                break;
            }
        }
    }
    if (!pending)
        return nullptr;
    // Outside the lock: the supply registers plug-ins itself.
    pending->run();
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
