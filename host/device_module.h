#pragma once
// Loads the device module (data/libdevices.so beside the executable), which registers the device
// plug-ins. The host reserves their places at start and loads the module after the first frame;
// a feature that asks for one of them earlier has the module loaded there and then.
#include <QString>
#include <functional>
#include <memory>

class PluginSupplier;
class QObject;
class QThread;

class DeviceModule {
public:
    static constexpr const char *kEntryName = "quorvale_devices_register";
    static QString defaultPath(); // <executable's folder>/data/libdevices.so

    explicit DeviceModule(QString path);
    ~DeviceModule(); // waits for a preload still under way
    DeviceModule(const DeviceModule &) = delete;
    DeviceModule &operator=(const DeviceModule &) = delete;

    // Maps the module and the libraries it needs on a worker thread, so that registering the
    // plug-ins does not hold the window's thread for the loading; then calls `whenLoaded` on
    // `context`'s thread (not at all once `context` is gone). Only the first call does anything.
    void preload(QObject *context, std::function<void()> whenLoaded);
    // Loads the module (waiting for a preload under way) and calls its entry. The plug-ins create
    // their Qt objects only when used, so any thread may do this. A module that cannot be loaded
    // is reported on the console and its plug-ins stay absent: false then, with errorText() set.
    bool registerPlugins();
    const QString &errorText() const { return m_error; }

    // A supplier for Plugins::registerLater that registers this module's plug-ins (once).
    static std::shared_ptr<PluginSupplier> supplier(std::shared_ptr<DeviceModule> module);

private:
    void waitForPreload();

    QString m_path;
    std::unique_ptr<QThread> m_preload;
    QString m_error;
};
