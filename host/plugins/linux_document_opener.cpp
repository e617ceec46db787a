#include "linux_document_opener.h"

#include <QFileInfo>

QCoro::Task<bool> LinuxDocumentOpener::openDocument(QString filePath) {
    const QFileInfo info(filePath);
    if (!info.isFile() || !documentSuffixes().contains(info.suffix().toLower()))
        co_return false;
    co_return m_open(QUrl::fromLocalFile(info.absoluteFilePath()));
}
