#pragma once
// The registry of platform plug-ins. The host registers one implementation per interface at start;
// features look them up with Plugins::get<IUrlLauncher>() (null when absent). Tests register fakes.
// Each interface names itself with a static kPluginName.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <type_traits>

// Registers a group of plug-ins when they are first needed (the host's device plug-ins live in a
// module loaded after the first frame). run() supplies them once; a call from another thread
// meanwhile waits until it is done, a call from inside the supply returns at once.
class PluginSupplier {
public:
    explicit PluginSupplier(std::function<void()> supply);
    ~PluginSupplier();
    void run();
    bool hasRun() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class Plugins {
public:
    // The interface is always named explicitly (registerPlugin<IShare>(impl)), so the stored pointer
    // is the interface's own and get<I>() can hand it back without a dynamic cast.
    template <class I>
    static void registerPlugin(std::type_identity_t<std::shared_ptr<I>> plugin) {
        store(QString::fromLatin1(I::kPluginName), std::static_pointer_cast<void>(std::move(plugin)));
    }
    template <class I>
    static std::shared_ptr<I> get() {
        return std::static_pointer_cast<I>(lookup(QString::fromLatin1(I::kPluginName)));
    }
    // Reserves the interface's place for an implementation `supplier` registers later. The first
    // get<I>() before then runs the supplier there and then, so a caller never sees the plug-in
    // missing because its module is not loaded yet (null only when the supplier registered none).
    template <class I>
    static void registerLater(std::shared_ptr<PluginSupplier> supplier) {
        reserve(QString::fromLatin1(I::kPluginName), std::move(supplier));
    }
    // Names in the order of first registration. Registering an interface again replaces the
    // implementation and keeps its place.
    static QStringList registeredNames();
    // Drops every plug-in (the host does it before the application object goes away).
    static void clear();
    static void resetForTests() { clear(); }

private:
    static void store(const QString &name, std::shared_ptr<void> plugin);
    static void reserve(const QString &name, std::shared_ptr<PluginSupplier> supplier);
    static std::shared_ptr<void> lookup(const QString &name);
};
