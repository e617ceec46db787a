#pragma once
// PDF page rendering: pages of a PDF document as images.
#include <QByteArray>
#include <qcoro/qcorotask.h>

struct RenderedPage {
    int width = 0;
    int height = 0;
    QByteArray png;
};

class IPdfRenderer {
public:
    static constexpr const char *kPluginName = "PdfRenderer";
    virtual ~IPdfRenderer() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<int> pageCount(QByteArray pdf) = 0;
    // pageIndex from 0; scale 1 = 72 dpi. Fails with PluginError.
    virtual QCoro::Task<RenderedPage> renderPage(QByteArray pdf, int pageIndex, double scale) = 0;
};
