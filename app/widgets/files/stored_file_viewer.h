#pragma once
// Shows a file kept in the cloud file-storage service: an image in a "File" pop-up with a
// "Download" button; a PDF's bytes are fetched and nothing is shown; any other kind is refused.
#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include "core/rx.h"

namespace StoredFileViewer {
// A stored PDF larger than this is cut off: nothing reads it whole.
constexpr qint64 kMaxPdfBytes = qint64(50) * 1024 * 1024;
// The flag set while a feature's files upload ("File still loading" while set).
void setBusyFlag(Rx<bool> *flag);
// Throws StoredFileError when the file's address cannot be had.
QCoro::Task<> showFirebaseUploadedFile(QString storagePath);
} // namespace StoredFileViewer
