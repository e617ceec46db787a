#include "module_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

QString ModuleLoader::pathInDataFolder(const QString &fileName) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/") + fileName;
}

bool ModuleLoader::load(const QString &path, const char *entryName) {
    m_entry = nullptr;
    m_error.clear();
    if (!QFileInfo(path).isFile()) {
        m_error = QStringLiteral("the %1 %2 is missing").arg(m_what, path);
        return false;
    }
    dlerror();
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *why = dlerror();
        m_error = QStringLiteral("cannot load the %1 %2: %3")
                      .arg(m_what, path, why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
        return false;
    }
    dlerror();
    m_entry = dlsym(m_handle, entryName);
    if (!m_entry) {
        m_error = QStringLiteral("the %1 %2 has no entry %3").arg(m_what, path, QLatin1String(entryName));
        return false;
    }
    return true;
}
