#pragma once
#include "desktop_opener.h"
#include "plugins/i_document_opener.h"

// Hands an existing document file of a known kind to the desktop (xdg-open through Qt).
class LinuxDocumentOpener : public IDocumentOpener {
public:
    explicit LinuxDocumentOpener(DesktopOpener opener = systemDesktopOpener()) : m_open(std::move(opener)) {}
    QCoro::Task<bool> openDocument(QString filePath) override;

private:
    DesktopOpener m_open;
};
