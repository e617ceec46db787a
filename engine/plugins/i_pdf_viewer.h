#pragma once
// PDF viewing: shows a PDF document to the user.
#include <QString>
#include <qcoro/qcorotask.h>

class IPdfViewer {
public:
    static constexpr const char *kPluginName = "PdfViewer";
    virtual ~IPdfViewer() = default;
    // Whether documents can be shown inside the program's own window.
    virtual bool canEmbed() const = 0;
    // Opens a local PDF file for viewing; false when nothing could show it.
    virtual QCoro::Task<bool> openDocument(QString filePath) = 0;
};
