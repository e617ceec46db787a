#pragma once
// Saving a school document to the device's download folder, a phone facility. The desktop has no
// such storage folder: the download fails with a console note and a red "Download Error" bar.
#include <QString>
#include <qcoro/qcorotask.h>

namespace DocumentDownloadHelper {
// True when the document was saved; on this desktop always false.
QCoro::Task<bool> downloadDocument(QString url);
} // namespace DocumentDownloadHelper
