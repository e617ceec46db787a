#include "device_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <dlfcn.h>

#include "core/console.h"
#include "plugins/plugins.h"

QString DeviceModule::defaultPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libdevices.so");
}

DeviceModule::DeviceModule(QString path) : m_path(std::move(path)) {}

DeviceModule::~DeviceModule() { waitForPreload(); }

void DeviceModule::preload(QObject *context, std::function<void()> whenLoaded) {
    if (m_preload)
        return;
    const QByteArray file = QFile::encodeName(m_path);
    // The handle is not kept: registerPlugins() opens the module again, which then only counts up.
    // Failures are left for registerPlugins() to report.
    m_preload.reset(QThread::create([file] {
        if (QFileInfo::exists(QFile::decodeName(file)))
            dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    }));
    m_preload->setObjectName(QStringLiteral("device module preload"));
    QObject::connect(m_preload.get(), &QThread::finished, context, std::move(whenLoaded), Qt::QueuedConnection);
    m_preload->start();
}

void DeviceModule::waitForPreload() {
    if (m_preload)
        m_preload->wait();
}

bool DeviceModule::registerPlugins() {
    // Loading the module from two threads at once is safe; waiting only saves mapping it twice.
    waitForPreload();
    m_error.clear();
    if (!QFileInfo(m_path).isFile()) {
        m_error = QStringLiteral("the device module %1 is missing").arg(m_path);
    } else {
        dlerror();
        // Never closed: the plug-ins' objects live until the end of the process.
        void *handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *why = dlerror();
            m_error = QStringLiteral("cannot load the device module %1: %2")
                          .arg(m_path, why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
        } else if (void *symbol = dlsym(handle, kEntryName)) {
            const int code = reinterpret_cast<int (*)()>(symbol)();
            if (code != 0)
                m_error = QStringLiteral("the device module %1 could not start (code %2)").arg(m_path).arg(code);
        } else {
            m_error = QStringLiteral("the device module %1 has no entry %2").arg(m_path, QLatin1String(kEntryName));
        }
    }
    if (!m_error.isEmpty()) {
        Console::line(QStringLiteral("Quorvale: ") + m_error + QStringLiteral("; camera, sound, video, position and PDF forms are unavailable"));
        return false;
    }
    return true;
}

std::shared_ptr<PluginSupplier> DeviceModule::supplier(std::shared_ptr<DeviceModule> module) {
    return std::make_shared<PluginSupplier>([module = std::move(module)] { module->registerPlugins(); });
}
