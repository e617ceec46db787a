#include "linux_pdf_viewer.h"

#include <QFileInfo>

QCoro::Task<bool> LinuxPdfViewer::openDocument(QString filePath) {
    const QFileInfo info(filePath);
    // Only an existing file with the .pdf suffix: the desktop would run anything else it knows how to open.
    if (!info.isFile() || info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        co_return false;
    co_return m_open(QUrl::fromLocalFile(info.absoluteFilePath()));
}
