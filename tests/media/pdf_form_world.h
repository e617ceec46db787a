#pragma once
// What the PDF form tests share: a window with the navigator, the sample form on the stand-in
// backend, the host's PDF document writer and page rendering.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QWidget>

#include "backend_test.h"
#include "pdf_read.h"
#include "controllers/channels/channel_controller.h"
#include "core/di.h"
#include "devices/linux_pdf_document_writer.h"
#include "plugins/plugins.h"
#include "services/media/form_data_storage.h"
#include "ui/navigator.h"

class PdfFormWorld : public BackendTest {
protected:
    static constexpr const char *kFormPath = "/api_web/assets/pdfs/501/Permission.pdf";

    void SetUp() override {
        BackendTest::SetUp();
        FormDataStorage::instance().clear();
        Plugins::registerPlugin<IPdfDocumentWriter>(std::make_shared<LinuxPdfDocumentWriter>());
        auto &channels = Di::putPermanent<ChannelController>();
        ChannelInfoModel info;
        info.ID = QStringLiteral("501");
        channels.channelInfo.set(info);
        showNavigatorOn(window, 900, 700, "home");
        backend.replyRaw(kFormPath, 200, form(), "application/pdf");
    }
    void TearDown() override {
        FormDataStorage::instance().clear();
        BackendTest::TearDown();
    }

    static QByteArray form() {
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/media/permission_slip.pdf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A PNG of the size, filled with the colour.
    static QByteArray png(QSize size, QColor colour = Qt::red) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return out;
    }
    // The first page as Qt PDF renders it, 1 pixel per point, with the form's appearances.
    static QImage render(const QByteArray &pdf) { return testutil::pdfFirstPage(pdf); }
    static int darkPixels(const QImage &page, const QRectF &area) {
        int n = 0;
        const QRect r = area.adjusted(3, 3, -3, -3).toAlignedRect().intersected(page.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    }

    QWidget window;
};
