#pragma once
#include "plugins/i_file_picker.h"

// Lets the user choose files with the desktop's open dialog (not blocking the event loop).
class LinuxFilePicker : public IFilePicker {
public:
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) override;
    // Describes the chosen paths, with their bytes when asked (see FilePickRequest::maxBytes);
    // throws PluginError when one cannot be read.
    static QList<PickedFile> readPicked(const QStringList &paths, bool withData, qint64 maxBytes = 0);
};
