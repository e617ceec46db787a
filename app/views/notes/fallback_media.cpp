#include "views/notes/fallback_media.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "core/async.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "utils/top_snack_bar.h"
#include "widgets/kit_keyboard.h"
#include "views/notes/note_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/safe_image.h"

QCoro::Task<FallbackMedia::Fetched> FallbackMedia::fetch(QString url) {
    Fetched out;
    // Over https, or http on this machine only: a note's files never cross the network in the clear.
    if (!URLS::isFetchableAddress(url)) {
        out.error = QStringLiteral("not a secure web address");
        co_return out;
    }
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(HttpService::instance().client().get(request),
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    const auto oversize = ReplyLimit::cap(reply.get(), kMaxBytes);
    co_await reply.get();
    if (*oversize) {
        out.tooLarge = true;
        out.error = QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
        co_return out;
    }
    if (reply->error() != QNetworkReply::NoError) {
        out.error = reply->errorString();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        // A 4xx answer is the folder's word that it lacks the file; a broken transfer keeps its 200.
        out.unreachable = code < 400 || code >= 500;
        co_return out;
    }
    out.bytes = reply->readAll();
    if (out.bytes.isEmpty())
        out.error = QStringLiteral("empty reply");
    co_return out;
}

FallbackImage::FallbackImage(QString primary, QString fallback, Qt::AspectRatioMode fit, QString notFoundText, QWidget *parent)
    : QWidget(parent), m_primary(std::move(primary)), m_fallback(std::move(fallback)), m_current(m_primary),
      m_notFound(std::move(notFoundText)), m_fit(fit) {
    setObjectName(QStringLiteral("fallbackImage"));
    setMinimumSize(48, 48);
    auto *l = new QVBoxLayout(this);
    m_text = NoteUi::label(QString(), 11, KitColors::mutedText); // readable on the grey stand-in
    m_text->setObjectName(QStringLiteral("fallbackImageText"));
    m_text->setAlignment(Qt::AlignCenter);
    l->addWidget(m_text);
    setState(State::Loading);
    fireAndForget(load(), QStringLiteral("Note image"));
}

void FallbackImage::setState(State s) {
    m_state = s;
    m_text->setText(s == State::Loading        ? QStringLiteral("…")
                    : s == State::NotFound    ? m_notFound
                    : s == State::Unreachable ? kUnreachableText
                                              : QString());
    m_text->setVisible(s != State::Shown);
    setAccessibleName(s == State::NotFound ? m_notFound : s == State::Unreachable ? kUnreachableText : QStringLiteral("Picture"));
    update();
    Q_EMIT stateChanged(s);
}

QCoro::Task<> FallbackImage::load() {
    QPointer<FallbackImage> alive(this);
    bool unreachable = false; // a folder that gave no answer may hold the picture
    for (;;) {
        const FallbackMedia::Fetched got = co_await FallbackMedia::fetch(m_current);
        if (!alive)
            co_return;
        unreachable = unreachable || got.unreachable;
        QImage image;
        if (got.error.isEmpty()) {
            // Decoded on a worker, reduced to cover the screen: the picture is never drawn larger,
            // and a phone photo held whole took some hundred megabytes a tile (one past the
            // reader's limit did not decode at all and read as not found).
            image = co_await SafeImage::decodeCoveringOffThread(got.bytes, coverBox());
            if (!alive)
                co_return;
        }
        if (!image.isNull()) {
            m_image = image;
            setState(State::Shown);
            co_return;
        }
        if (!m_usedFallback && m_current == m_primary) {
            Console::line(QStringLiteral("⚠️ Primary image failed, trying fallback: ") + m_fallback);
            m_usedFallback = true;
            m_current = m_fallback;
            continue;
        }
        Console::line(QStringLiteral("❌ Both image URLs failed"));
        setState(unreachable ? State::Unreachable : State::NotFound);
        co_return;
    }
}

QSize FallbackImage::coverBox() const {
    const QScreen *shownOn = screen();
    return shownOn ? (QSizeF(shownOn->size()) * shownOn->devicePixelRatio()).toSize() : QSize();
}

void FallbackImage::paintEvent(QPaintEvent *e) {
    QWidget::paintEvent(e);
    QPainter p(this);
    if (m_state != State::Shown) {
        p.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
        return;
    }
    const QSize target = m_image.size().scaled(size(), m_fit);
    const QRect box(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    p.setClipRect(rect());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, m_image);
}

FallbackPdfViewer::FallbackPdfViewer(QString primary, QString fallback, QWidget *parent)
    : QWidget(parent), m_primary(std::move(primary)), m_fallback(std::move(fallback)), m_current(m_primary) {
    setObjectName(QStringLiteral("fallbackPdfViewer"));
    auto *l = new QVBoxLayout(this);
    m_text = NoteUi::label(QString(), 13, Qt::white);
    m_text->setObjectName(QStringLiteral("fallbackPdfText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_pdf = new KPdfPage;
    m_pdf->hide();
    // The words and Retry sit together in the middle while no document is shown.
    l->addStretch();
    l->addWidget(m_text);
    QPushButton *retry = NoteUi::button(QStringLiteral("Retry"), QStringLiteral("fallbackPdfRetry"), QStringLiteral("Retry loading the PDF"));
    connect(retry, &QPushButton::clicked, this, [this] {
        // Retry hides while the PDF is asked for again: the keyboard waits on the viewer (it went
        // on to Back, which the next Space pressed) and comes back to what the answer shows.
        if (m_retry->hasFocus())
            KitKeyboard::parkOn(this);
        // Both folders are asked again, from the first.
        m_usedFallback = false;
        m_current = m_primary;
        setState(State::Loading);
        fireAndForget(load(), QStringLiteral("Note PDF"));
    });
    m_retry = retry;
    l->addWidget(retry, 0, Qt::AlignHCenter);
    l->addStretch();
    l->addWidget(m_pdf, 1);
    setState(State::Loading);
    fireAndForget(load(), QStringLiteral("Note PDF"));
}

void FallbackPdfViewer::setState(State s) {
    m_state = s;
    m_text->setText(s == State::Loading        ? QStringLiteral("Loading…")
                    : s == State::NotFound    ? QStringLiteral("PDF not found")
                    : s == State::Unreachable ? kUnreachableText
                                              : QString());
    m_text->setVisible(s != State::Shown);
    m_retry->setVisible(s == State::Unreachable);
    m_pdf->setVisible(s == State::Shown);
    if (s != State::Loading && window()->focusWidget() == this && KitKeyboard::parkedAfterPress(this)) {
        KitKeyboard::clearParked(this);
        if (s == State::Unreachable)
            m_retry->setFocus(Qt::OtherFocusReason);
        else if (auto *view = m_pdf->findChild<QAbstractScrollArea *>(); view && s == State::Shown)
            view->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT stateChanged(s);
}

QCoro::Task<> FallbackPdfViewer::load() {
    QPointer<FallbackPdfViewer> alive(this);
    bool unreachable = false; // a folder that gave no answer may hold the PDF
    for (;;) {
        const FallbackMedia::Fetched got = co_await FallbackMedia::fetch(m_current);
        if (!alive)
            co_return;
        unreachable = unreachable || got.unreachable;
        QString error = got.error;
        if (error.isEmpty() && !m_pdf->setDocument(got.bytes, QUrl(m_current).fileName()))
            error = QStringLiteral("not a readable PDF");
        if (error.isEmpty()) {
            setState(State::Shown);
            if (m_usedFallback) {
                Console::line(QStringLiteral("✅ PDF loaded from fallback URL: ") + m_current);
                TopSnackBar::warning(QStringLiteral("PDF"), QStringLiteral("PDF loaded from News folder"), 2000);
            } else {
                Console::line(QStringLiteral("✅ PDF loaded successfully: %1 pages").arg(m_pdf->pageCount()));
            }
            co_return;
        }
        if (got.tooLarge) {
            // It was found: "not found" would be wrong, and the other folder holds another file.
            Console::line(QStringLiteral("❌ PDF not opened: ") + error);
            setState(State::NotFound);
            m_text->setText(kTooLargeText);
            TopSnackBar::error(QStringLiteral("Error"), kTooLargeText, 3000);
            Q_EMIT notFound();
            co_return;
        }
        if (!m_usedFallback) {
            Console::line(QStringLiteral("⚠️ Primary PDF failed (") + error + QStringLiteral("), trying fallback: ") + m_fallback);
            m_usedFallback = true;
            m_current = m_fallback;
            continue;
        }
        if (unreachable) {
            // Not known to be missing: the page stays, with Retry.
            Console::line(QStringLiteral("❌ PDF could not be loaded: ") + error);
            setState(State::Unreachable);
            co_return;
        }
        Console::line(QStringLiteral("❌ Both PDF URLs failed: ") + error);
        setState(State::NotFound);
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("PDF not found in Notes or News folders"), 3000);
        Q_EMIT notFound();
        co_return;
    }
}
