#pragma once
// Loads one of the program's modules (a library in data/ beside the executable) and finds its entry.
#include <QString>

class ModuleLoader {
public:
    // <executable's folder>/data/<fileName>
    static QString pathInDataFolder(const QString &fileName);

    // `what` names the module in the error texts ("the application module ... is missing").
    explicit ModuleLoader(QString what) : m_what(std::move(what)) {}

    // False with errorText() set when the file cannot be loaded or has no entry called `entryName`.
    // The module stays loaded for the rest of the process: widgets and objects it created may
    // outlive any unload point.
    bool load(const QString &path, const char *entryName);
    void *entry() const { return m_entry; }
    const QString &errorText() const { return m_error; }

private:
    QString m_what;
    void *m_handle = nullptr;
    void *m_entry = nullptr;
    QString m_error;
};
