#include "views/media/pdf_screen.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "controllers/activities/school_calendar_sources.h"
#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "services/app_navigation.h"
#include "services/media/form_data_storage.h"
#include "utils/top_snack_bar.h"
#include "utils/urls.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/signature_pad.h"
#include "widgets/buttons/k_button.h"
#include "widgets/documents/k_pdf_page.h"

QString PdfScreen::storageName(const QString &name) {
    return name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

PdfScreen::PdfScreen(QString name, QString folder, bool readOnly, bool download, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_folder(std::move(folder)), m_readOnly(readOnly) {
    setObjectName(QStringLiteral("pdfScreen"));
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    m_status = new QLabel(QStringLiteral("Loading…"));
    m_status->setObjectName(QStringLiteral("pdfStatus"));
    bl->addWidget(m_status);
    m_page = new KPdfPage;
    m_page->setMinimumHeight(420);
    bl->addWidget(m_page, 1);
    QPointer<PdfScreen> self(this);
    if (!m_readOnly) {
        bl->addWidget(new QLabel(QStringLiteral("<b>Signature</b>")));
        m_pad = new SignaturePad;
        m_pad->setObjectName(QStringLiteral("pdfSignature"));
        m_pad->setAccessibleName(QStringLiteral("Signature"));
        m_pad->setMinimumHeight(140);
        bl->addWidget(m_pad);
        KButtonOptions clear;
        clear.color = QColor::fromRgb(0x57607A);
        clear.onTap = [self] {
            if (self)
                self->m_pad->clear();
        };
        auto *clearButton = new KButton(QStringLiteral("Clear"), clear);
        clearButton->setObjectName(QStringLiteral("pdfClearSignature"));
        bl->addWidget(clearButton);
        KButtonOptions send;
        send.color = QColor::fromRgb(0x4CAF50);
        send.onTap = [self] {
            if (self)
                self->send();
        };
        auto *sendButton = new KButton(QStringLiteral("Send"), send);
        sendButton->setObjectName(QStringLiteral("pdfSend"));
        bl->addWidget(sendButton);
    } else if (download) {
        KButtonOptions save;
        save.onTap = [self] {
            if (self)
                self->m_page->save();
        };
        auto *saveButton = new KButton(QStringLiteral("Download"), save);
        saveButton->setObjectName(QStringLiteral("pdfDownload"));
        bl->addWidget(saveButton);
    }
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new CustomAppBar(storageName(m_name), o, this));
    fireAndForget(load(), QStringLiteral("pdf screen"));
}

QCoro::Task<> PdfScreen::load() {
    QPointer<PdfScreen> alive(this);
    if (const std::optional<QByteArray> stored = getFormData(storageName(m_name))) {
        m_bytes = *stored;
    } else {
        auto *channels = Di::tryFind<ChannelController>();
        const QString school = channels ? channels->selectedChannel.get().ChannelID : QString();
        // The name and folder come from replies: each travels as one encoded path segment.
        QString path;
        for (const QString &part : m_folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(part));
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(school));
        QString file = m_name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? m_name : m_name + QStringLiteral(".pdf");
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(file));
        const QString address = URLS::apiBase() + path;
        const SchoolCalendarSources::PlainReply r = co_await SchoolCalendarSources::plainGet(address);
        if (!alive)
            co_return;
        if (r.status == 200 && r.body.startsWith("%PDF"))
            m_bytes = r.body;
    }
    if (m_bytes.isEmpty() || !m_page->setDocument(m_bytes, storageName(m_name) + QStringLiteral(".pdf"))) {
        m_bytes.clear();
        m_status->setText(QStringLiteral("The document could not be loaded."));
        co_return;
    }
    m_status->setText(m_readOnly ? QString() : QStringLiteral("Read the form, sign below and press Send."));
}

QByteArray PdfScreen::signedCopy(const QByteArray &pdf, const QByteArray &signaturePng) {
    QBuffer in;
    in.setData(pdf);
    in.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&in);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(150);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    const QRect target(0, 0, writer.width(), writer.height());
    const int pages = qMax(1, doc.pageCount());
    const QImage signature = QImage::fromData(signaturePng, "PNG");
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        if (doc.pageCount() > 0)
            p.drawImage(target, doc.render(i, target.size()));
        if (i == pages - 1 && !signature.isNull()) {
            const QRect box(target.width() / 2, target.height() - target.height() / 7, target.width() / 2 - 40, target.height() / 8);
            p.drawImage(box, signature.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    p.end();
    return out;
}

bool PdfScreen::send() {
    if (!m_pad || m_pad->isEmpty() || m_bytes.isEmpty()) {
        TopSnackBar::warning(QStringLiteral("Incomplete Form"), QStringLiteral("Please sign the form before sending it."));
        return false;
    }
    const std::optional<QByteArray> png = m_pad->toPngBytes();
    if (!png) {
        TopSnackBar::warning(QStringLiteral("Incomplete Form"), QStringLiteral("Please sign the form before sending it."));
        return false;
    }
    FormDataStorage::instance().store(storageName(m_name), signedCopy(m_bytes, *png));
    TopSnackBar::success(QStringLiteral("Form Submitted"), storageName(m_name) + QStringLiteral(" is signed."));
    AppNavigation::back();
    return true;
}
