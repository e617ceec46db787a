/*
 * Keeps one process-wide table from key to factory and instance, which the typed templates of the
 * header reach through void pointers. Registering stamps an entry with the current scope number,
 * and a lookup builds the instance if there is none yet. Releasing takes entries or instances out
 * of the table first and only then runs onClose and the destroyer, so callbacks can use the table
 * again.
 */
#include "di.h"

#include <map>

namespace di_detail {
struct Entry {
    Di::Kind kind;
    Di::Factory factory;
    Di::Built built;
    int scope = 0;
};

struct Registry {
    std::map<Di::Key, Entry> entries;
    int nextScope = 1;
    int current = 0;
};

Registry &reg() {
    static Registry r;
    return r;
}

// Empties the entry before any callback runs, so a nested release of the same entry finds nothing
// to do. An entry never built is skipped.
void releaseInstance(Entry &e) {
    Di::Built b = std::exchange(e.built, {});
    if (!b.instance)
        return;
    if (b.controller)
        b.controller->onClose();
    if (b.destroy)
        b.destroy();
}

// The factory may register other keys meanwhile: inserting into a std::map leaves references such
// as e valid.
void *build(Entry &e) {
    e.built = e.factory();
    // onInit runs after the entry holds the instance, so a controller that looks itself up in onInit finds itself.
    if (e.built.controller)
        e.built.controller->onInit();
    return e.built.instance;
}
} // namespace di_detail

void *Di::registerImpl(const Key &k, Kind kind, Factory factory, bool buildNow) {
    auto &r = di_detail::reg();
    auto it = r.entries.find(k);
    if (it == r.entries.end()) {
        // Permanent entries get scope 0, which releaseScope refuses.
        di_detail::Entry e{kind, std::move(factory), {}, kind == Kind::Permanent ? 0 : r.current};
        it = r.entries.emplace(k, std::move(e)).first;
    }
    if (!buildNow)
        return it->second.built.instance;
    // Also reached when put meets an earlier lazy registration: that one's factory builds the
    // instance, and the new factory is dropped.
    if (!it->second.built.instance)
        return di_detail::build(it->second);
    return it->second.built.instance;
}

void *Di::findImpl(const Key &k, bool throwIfMissing) {
    auto &r = di_detail::reg();
    auto it = r.entries.find(k);
    if (it == r.entries.end()) {
        if (throwIfMissing)
            throw NotFound(std::string("Di: no registration for ") + k.name +
                           (k.tag.isEmpty() ? std::string() : " tag " + k.tag.toStdString()));
        return nullptr;
    }
    if (!it->second.built.instance) {
        // A lazy registration made globally but first built inside a route stays global.
        return di_detail::build(it->second);
    }
    return it->second.built.instance;
}

bool Di::registered(const Key &k) { return di_detail::reg().entries.count(k) > 0; }

bool Di::built(const Key &k) {
    auto it = di_detail::reg().entries.find(k);
    return it != di_detail::reg().entries.end() && it->second.built.instance;
}

bool Di::removeImpl(const Key &k) {
    auto &r = di_detail::reg();
    auto it = r.entries.find(k);
    if (it == r.entries.end())
        return false;
    di_detail::Entry e = std::move(it->second);
    r.entries.erase(it);
    di_detail::releaseInstance(e);
    return true;
}

// Only hands out a number; a ScopeGuard makes it current.
int Di::openScope() { return di_detail::reg().nextScope++; }
void Di::closeScope(int scope) {
    if (di_detail::reg().current == scope)
        di_detail::reg().current = 0;
}
int Di::currentScope() { return di_detail::reg().current; }

void Di::releaseScope(int scope) {
    if (scope == 0)
        return;
    auto &r = di_detail::reg();
    std::vector<di_detail::Entry> released;
    for (auto it = r.entries.begin(); it != r.entries.end();) {
        di_detail::Entry &e = it->second;
        if (e.scope != scope || e.kind == Kind::Permanent) {
            ++it;
            continue;
        }
        // The entry keeps its scope number, so an instance built later goes with another release
        // of that same scope.
        if (e.kind == Kind::LazyRecreate) {
            // Keeps the factory; the next lookup builds a fresh instance.
            di_detail::Entry copy{e.kind, {}, std::exchange(e.built, {}), 0};
            released.push_back(std::move(copy));
            ++it;
        } else {
            released.push_back(std::move(e));
            it = r.entries.erase(it);
        }
    }
    // onClose may look up other instances, so release after the table is consistent again.
    for (auto &e : released)
        di_detail::releaseInstance(e);
}

// Guards nest: with 0 current, guards for 1 and then 2 restore 1 and then 0.
Di::ScopeGuard::ScopeGuard(int scope) : m_previous(di_detail::reg().current) { di_detail::reg().current = scope; }
Di::ScopeGuard::~ScopeGuard() { di_detail::reg().current = m_previous; }

int Di::count() { return int(di_detail::reg().entries.size()); }

void Di::resetForTests() {
    auto &r = di_detail::reg();
    std::map<Key, di_detail::Entry> all;
    // Lookups made from onClose see an empty table. nextScope runs on, so old scope numbers are
    // not handed out again.
    all.swap(r.entries);
    r.current = 0;
    for (auto &[k, e] : all)
        di_detail::releaseInstance(e);
}
