#pragma once
// Loads the application module (data/libapp.so beside the executable) and finds its entry.
#include <QString>

struct AppHostContext;
using AppEntry = int (*)(AppHostContext *);

class ModuleLoader {
public:
    static constexpr const char *kEntryName = "quorvale_app_main";
    static QString defaultModulePath(); // <executable's folder>/data/libapp.so

    // False with errorText() set when the file cannot be loaded or has no entry. The module stays
    // loaded for the rest of the process: widgets and objects it created may outlive any unload point.
    bool load(const QString &path);
    AppEntry entry() const { return m_entry; }
    const QString &errorText() const { return m_error; }

private:
    void *m_handle = nullptr;
    AppEntry m_entry = nullptr;
    QString m_error;
};
