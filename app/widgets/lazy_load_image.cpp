#include "widgets/lazy_load_image.h"

#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>
#include <stdexcept>

#include "core/console.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace lazy_load_image_detail {
DiskImageCache *&cacheOverride() {
    static DiskImageCache *c = nullptr;
    return c;
}

} // namespace lazy_load_image_detail


void LazyLoadImage::setCache(DiskImageCache *cache) { lazy_load_image_detail::cacheOverride() = cache; }

LazyLoadImage::LazyLoadImage(const QString &address, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lazyLoadImage"));
    setFixedSize(200, 100);
    SafeImage::guard(this);
    if (address.trimmed().isEmpty()) {
        showLogo();
        return;
    }
    m_spinner = new QWidget(this);
    m_spinner->setGeometry(rect());
    auto *lay = new QVBoxLayout(m_spinner);
    lay->addWidget(new LoadingIndicator(24, m_spinner), 0, Qt::AlignCenter);
    load(address);
}

void LazyLoadImage::setState(State s) {
    m_state = s;
    if (s != State::Loading) {
        delete m_spinner;
        m_spinner = nullptr;
    }
    update();
    Q_EMIT stateChanged(s);
}

void LazyLoadImage::showLogo() {
    m_pixmap = SafeImage::loadAsset(QString::fromLatin1(kLogoAsset));
    setState(State::Logo);
}

QCoro::Task<> LazyLoadImage::load(QString address) {
    QPointer<LazyLoadImage> alive(this);
    const QUrl url(address);
    DiskImageCache &cache = lazy_load_image_detail::cacheOverride() ? *lazy_load_image_detail::cacheOverride() : LearnerImagesCache::instance();
    // A cached picture that does not decode (an error page kept by an older version) is dropped
    // and fetched once more.
    for (bool again = true; ; again = false) {
        QString error;
        QByteArray bytes;
        try {
            bytes = co_await cache.getFile(url);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!alive)
            co_return;
        QPixmap pm;
        if (error.isEmpty()) {
            // Decoded on a worker (a photo takes a tenth of a second or more, and a list shows several);
            // only the finished picture is turned into a pixmap here.
            // Turned upright and reduced to the box while it is read: a phone photo is neither shown
            // sideways nor held whole (one past what the reader holds would not show at all).
            const qreal dpr = qMax<qreal>(1, devicePixelRatioF());
            const QSize box(qCeil(width() * dpr), qCeil(height() * dpr));
            const QImage picture = co_await SafeImage::decodeCoveringOffThread(std::move(bytes), box);
            if (!alive)
                co_return;
            pm = QPixmap::fromImage(picture);
            if (pm.isNull() && again && cache.removeFile(url))
                continue;
            if (pm.isNull())
                error = QStringLiteral("undecodable image");
        }
        if (!error.isEmpty()) {
            // The address as cached: never with a session token or other credential in it.
            Console::line(QStringLiteral("Error loading image: ") + DiskImageCache::cacheKeyFor(url));
            Console::line(QStringLiteral("Error details: ") + error);
            showLogo();
            co_return;
        }
        m_pixmap = pm;
        setState(State::Shown);
        co_return;
    }
}

void LazyLoadImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_state == State::Loading)
        return;
    if (m_pixmap.isNull()) {
        // The logo is not installed: a quiet grey box in its place.
        p.fillRect(rect(), KitColors::greyBox);
        p.setPen(KitColors::grey400);
        p.setFont(MaterialIcons::font(30));
        p.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::image));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF drawn = m_pixmap.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), m_pixmap,
                 QRectF(QPointF(0, 0), m_pixmap.size()));
}
