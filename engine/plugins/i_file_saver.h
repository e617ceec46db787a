#pragma once
// File saving: asks the user where to save bytes and writes them there.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

struct FileSaveRequest {
    QString suggestedName;        // reduced to a base name by the implementation
    QByteArray bytes;
    QStringList allowedExtensions; // without dots, e.g. {"pdf"}; empty = any
    QString dialogTitle;
};

class IFileSaver {
public:
    static constexpr const char *kPluginName = "FileSaver";
    virtual ~IFileSaver() = default;
    // The path written, or an empty text when the user cancelled. A failed write is a PluginError.
    virtual QCoro::Task<QString> saveFile(FileSaveRequest request) = 0;
};
