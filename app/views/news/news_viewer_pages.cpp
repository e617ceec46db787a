#include "news_viewer_pages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "core/async.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "utils/news/news_rich_text.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/safe_image.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"

NewsImageViewerPage::NewsImageViewerPage(const QString &url, QWidget *parent) : QWidget(parent), m_url(url) {
    setObjectName(QStringLiteral("newsImageViewer"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget#newsImageViewer { background: black; }"));
    setFocusPolicy(Qt::StrongFocus);
    // The page takes the keyboard (zoom, pan, back): a screen reader says what it is and its keys.
    setAccessibleName(QStringLiteral("Picture viewer"));
    setAccessibleDescription(QStringLiteral("Plus and minus zoom in and out, the arrow keys move the picture, Escape goes back"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("newsImageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, Qt::white));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [] { Navigator::instance().back(); });
    col->addWidget(back, 0, Qt::AlignLeft);
    m_area = new QScrollArea(this);
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setStyleSheet(QStringLiteral("background: black; border: none;"));
    m_area->setWidgetResizable(true);
    m_picture = SafeImage::cachedNetwork(
        url, Qt::KeepAspectRatio, [] { return static_cast<QWidget *>(new QLabel(QStringLiteral("…"))); },
        [](const QString &) {
            auto *w = new QLabel(QStringLiteral("Failed to load image"));
            w->setObjectName(QStringLiteral("newsImageError"));
            w->setAlignment(Qt::AlignCenter);
            w->setStyleSheet(QStringLiteral("color: #bbbbbb;"));
            return static_cast<QWidget *>(w);
        });
    m_picture->setAccessibleName(QStringLiteral("Picture"));
    m_area->setWidget(m_picture);
    col->addWidget(m_area, 1);
}

void NewsImageViewerPage::zoomBy(double factor) {
    m_zoom = qBound(1.0, m_zoom * factor, 8.0);
    applyZoom();
}

void NewsImageViewerPage::applyZoom() {
    // At 1 the picture fits the page; above it, it grows and the area scrolls (pans).
    m_area->setWidgetResizable(m_zoom <= 1.0);
    if (m_zoom > 1.0)
        m_picture->resize((m_area->viewport()->size() * m_zoom));
}

void NewsImageViewerPage::wheelEvent(QWheelEvent *e) {
    if (e->modifiers() & Qt::ControlModifier) {
        zoomBy(e->angleDelta().y() > 0 ? 1.25 : 0.8);
        e->accept();
        return;
    }
    QWidget::wheelEvent(e);
}

void NewsImageViewerPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal)
        zoomBy(1.25);
    else if (e->key() == Qt::Key_Minus)
        zoomBy(0.8);
    else if (e->key() == Qt::Key_Escape)
        Navigator::instance().back();
    else if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)
        // A picture zoomed in pans with the keys too, not with the mouse alone.
        m_area->horizontalScrollBar()->triggerAction(e->key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                              : QAbstractSlider::SliderSingleStepAdd);
    else if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)
        m_area->verticalScrollBar()->triggerAction(e->key() == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                                          : QAbstractSlider::SliderSingleStepAdd);
    else
        QWidget::keyPressEvent(e);
}

NewsPdfViewerPage::NewsPdfViewerPage(const QString &url, QWidget *parent) : QWidget(parent), m_url(url) {
    setObjectName(QStringLiteral("newsPdfViewer"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new PlainAppBar(QStringLiteral("PDF Viewer"), true, {}, this));
    m_status = new QLabel(QStringLiteral("Loading…"), this);
    m_status->setObjectName(QStringLiteral("newsPdfStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    col->addWidget(m_status);
    // A document that could not be fetched or read is said so with Retry, not left at the words alone.
    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("newsPdfLoadFailed");
    failed.retryName = QStringLiteral("newsPdfRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading the document");
    failed.icon = true;
    failed.fill = true;
    QPointer self(this);
    failed.onRetry = [self] {
        if (!self)
            return;
        self->m_failed->hide();
        self->m_status->setText(QStringLiteral("Loading…"));
        self->m_status->show();
        fireAndForget(self->load(), QStringLiteral("PDF"));
    };
    m_failed = new LoadFailedView(QStringLiteral("Failed to load the document."), failed, this);
    m_failed->hide();
    col->addWidget(m_failed, 1);
    m_pdf = new KPdfPage(this);
    m_pdf->hide();
    col->addWidget(m_pdf, 1);
    fireAndForget(load(), QStringLiteral("PDF"));
}

QCoro::Task<> NewsPdfViewerPage::load() {
    QPointer alive(this);
    // Over https, or http on this machine only: never across the network in the clear.
    if (!URLS::isFetchableAddress(m_url)) {
        m_status->setText(QStringLiteral("This document cannot be opened."));
        co_return;
    }
    const QUrl url(m_url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    // Deleted later, not here: a reply cut off at the size limit ends inside its abort(), which goes on
    // using the reply after this task has resumed and returned.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(HttpService::instance().client().get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    const auto oversize = ReplyLimit::cap(reply.get(), kMaxDocumentBytes);
    co_await reply.get();
    if (!alive)
        co_return;
    if (*oversize) {
        // Retry would only fetch it again.
        Console::line(QStringLiteral("PDF larger than ") + QString::number(kMaxDocumentBytes) + QStringLiteral(" bytes, not opened"));
        m_status->setText(QStringLiteral("This document is too large to open here."));
        co_return;
    }
    const QByteArray bytes = reply->readAll();
    const auto showFailed = [this] {
        m_status->hide();
        m_failed->show();
    };
    if (reply->error() != QNetworkReply::NoError) {
        Console::line(QStringLiteral("PDF could not be fetched: ") + reply->errorString());
        showFailed();
        co_return;
    }
    const QString name = url.fileName().isEmpty() ? QStringLiteral("document.pdf") : url.fileName();
    if (!m_pdf->setDocument(bytes, name)) {
        showFailed();
        co_return;
    }
    m_status->hide();
    m_pdf->show();
}
