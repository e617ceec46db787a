#pragma once
#include "desktop_opener.h"
#include "plugins/i_pdf_viewer.h"

// No in-window PDF view in this build: a local PDF file is opened in the desktop's viewer.
class LinuxPdfViewer : public IPdfViewer {
public:
    explicit LinuxPdfViewer(DesktopOpener opener = systemDesktopOpener()) : m_open(std::move(opener)) {}
    bool canEmbed() const override { return false; }
    QCoro::Task<bool> openDocument(QString filePath) override;

private:
    DesktopOpener m_open;
};
