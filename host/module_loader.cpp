#include "module_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

QString ModuleLoader::defaultModulePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libapp.so");
}

bool ModuleLoader::load(const QString &path) {
    m_entry = nullptr;
    m_error.clear();
    if (!QFileInfo(path).isFile()) {
        m_error = QStringLiteral("the application module %1 is missing").arg(path);
        return false;
    }
    dlerror();
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *why = dlerror();
        m_error = QStringLiteral("cannot load the application module %1: %2")
                      .arg(path, why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
        return false;
    }
    dlerror();
    void *symbol = dlsym(m_handle, kEntryName);
    if (!symbol) {
        m_error = QStringLiteral("the application module %1 has no entry %2").arg(path, QLatin1String(kEntryName));
        return false;
    }
    m_entry = reinterpret_cast<AppEntry>(symbol);
    return true;
}
