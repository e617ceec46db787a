#pragma once
// The dependency container: single instances keyed by type and an optional tag.
//
// Four kinds: permanent (never released), plain (released with the scope that registered it),
// lazy (built on first lookup, forgotten with its scope) and lazy with re-creation (built again
// on the next lookup after a release). The first registration of a key wins: a later one returns
// the existing instance and never calls its factory. Controllers get onInit() before put returns
// (lazy: on first lookup) and onClose() when released.
#include <QString>
#include <functional>
#include <stdexcept>
#include <typeindex>
#include <type_traits>

#include "controller.h"

class Di {
public:
    enum class Kind { Permanent, Plain, Lazy, LazyRecreate };

    class NotFound : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    template <class T, class F = std::nullptr_t>
    static T &put(F factory = nullptr, const QString &tag = {}) { return *static_cast<T *>(putImpl<T>(Kind::Plain, std::move(factory), tag)); }

    template <class T, class F = std::nullptr_t>
    static T &putPermanent(F factory = nullptr, const QString &tag = {}) { return *static_cast<T *>(putImpl<T>(Kind::Permanent, std::move(factory), tag)); }

    // Registers without building; `recreate` keeps the factory after a release.
    template <class T, class F = std::nullptr_t>
    static void lazyPut(F factory = nullptr, bool recreate = false, const QString &tag = {}) {
        registerImpl(key<T>(tag), recreate ? Kind::LazyRecreate : Kind::Lazy, makeFactory<T>(std::move(factory)), false);
    }

    // The instance; builds a lazy one. Throws Di::NotFound when the key is not registered.
    template <class T>
    static T &find(const QString &tag = {}) {
        void *p = findImpl(key<T>(tag), true);
        return *static_cast<T *>(p);
    }
    // The instance or null (builds a lazy one).
    template <class T>
    static T *tryFind(const QString &tag = {}) { return static_cast<T *>(findImpl(key<T>(tag), false)); }

    template <class T>
    static bool isRegistered(const QString &tag = {}) { return registered(key<T>(tag)); }
    // True when an instance exists (a lazy registration not yet built answers false).
    template <class T>
    static bool isBuilt(const QString &tag = {}) { return built(key<T>(tag)); }

    // Releases the instance and forgets the registration, permanent ones included.
    template <class T>
    static bool remove(const QString &tag = {}) { return removeImpl(key<T>(tag)); }

    // Scopes: registrations (and first builds of lazy ones) made while a scope is open belong to it.
    // Routes open a scope while they are built and release it when they leave the stack.
    static int openScope();
    static void closeScope(int scope);   // stops attributing; does not release
    static int currentScope();
    static void releaseScope(int scope); // releases plain and lazy registrations of the scope
    class ScopeGuard {
    public:
        explicit ScopeGuard(int scope);
        ~ScopeGuard();
        ScopeGuard(const ScopeGuard &) = delete;
        ScopeGuard &operator=(const ScopeGuard &) = delete;

    private:
        int m_previous;
    };

    static int count();
    static void resetForTests();

    struct Key {
        std::type_index type;
        QString tag;
        const char *name;
        bool operator<(const Key &o) const { return type < o.type || (type == o.type && tag < o.tag); }
    };
    struct Built {
        void *instance = nullptr;
        Controller *controller = nullptr;
        std::function<void()> destroy;
    };
    using Factory = std::function<Built()>;

private:
    template <class T>
    static Key key(const QString &tag) { return Key{std::type_index(typeid(T)), tag, typeid(T).name()}; }

    template <class T, class F>
    static Factory makeFactory(F factory) {
        return [f = std::move(factory)]() mutable -> Built {
            T *obj = nullptr;
            if constexpr (std::is_same_v<F, std::nullptr_t>)
                obj = new T();
            else
                obj = f();
            Built b;
            b.instance = obj;
            if constexpr (std::is_base_of_v<Controller, T>)
                b.controller = obj;
            if constexpr (std::is_base_of_v<QObject, T>)
                b.destroy = [obj] { obj->deleteLater(); };
            else
                b.destroy = [obj] { delete obj; };
            return b;
        };
    }

    template <class T, class F>
    static void *putImpl(Kind kind, F factory, const QString &tag) {
        return registerImpl(key<T>(tag), kind, makeFactory<T>(std::move(factory)), true);
    }

    static void *registerImpl(const Key &k, Kind kind, Factory factory, bool buildNow);
    static void *findImpl(const Key &k, bool throwIfMissing);
    static bool registered(const Key &k);
    static bool built(const Key &k);
    static bool removeImpl(const Key &k);
};
