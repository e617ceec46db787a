#pragma once
// File selection: lets the user choose files from disk, optionally with their bytes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

struct FilePickRequest {
    QStringList allowedExtensions; // without dots, as written; empty = any
    bool allowMultiple = false;
    bool withData = true;          // read the bytes of each chosen file
    // With withData: a file larger than this on disk is not read (its bytes stay empty, size is
    // its size on disk), and no more than this plus one byte is read of any file. 0 = no limit.
    qint64 maxBytes = 0;
    QString dialogTitle;
};

struct PickedFile {
    QString name;   // base name with extension
    QString path;
    qint64 size = 0;
    QByteArray bytes; // empty unless withData, and when the file is over maxBytes
};

class IFilePicker {
public:
    static constexpr const char *kPluginName = "FilePicker";
    virtual ~IFilePicker() = default;
    // The chosen files; empty when the user cancelled. Unreadable files are a PluginError.
    virtual QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) = 0;
};
