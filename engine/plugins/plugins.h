#pragma once
// The registry of platform plug-ins. The host registers one implementation per interface at start;
// features look them up with Plugins::get<IUrlLauncher>() (null when absent). Tests register fakes.
// Each interface names itself with a static kPluginName.
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>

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
    // Names in the order of first registration. Registering an interface again replaces the
    // implementation and keeps its place.
    static QStringList registeredNames();
    // Drops every plug-in (the host does it before the application object goes away).
    static void clear();
    static void resetForTests() { clear(); }

private:
    static void store(const QString &name, std::shared_ptr<void> plugin);
    static std::shared_ptr<void> lookup(const QString &name);
};
