#include "widgets/safe_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <QNetworkRequest>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <stdexcept>

#include "core/async.h"
#include "core/reply_limit.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/image_utils.h"
#include "utils/network/exit_safe_client.h"

namespace safe_image_detail {
SafeImage::AddressResolver &addressResolver() {
    static SafeImage::AddressResolver r;
    return r;
}

DiskImageCache *&cacheOverride() {
    static DiskImageCache *c = nullptr;
    return c;
}

DiskImageCache &pictureCache() { return cacheOverride() ? *cacheOverride() : DefaultCacheManager::instance(); }

QNetworkAccessManager &client() {
    static QPointer<QNetworkAccessManager> nam;
    return exitSafeClient(nam);
}

bool isWebAddress(const QUrl &url) {
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Sets the reader to decode at `size` when given (one side 0 keeps the ratio), turned upright. The
// size is the upright picture's; the reader takes it in the stored orientation.
void prepare(QImageReader &reader, QSize size) {
    reader.setAutoTransform(true);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize natural = reader.size();
    if (turned)
        natural.transpose();
    if (size.width() > 0 || size.height() > 0) {
        if (natural.isValid() && natural.width() > 0 && natural.height() > 0) {
            if (size.width() <= 0)
                size.setWidth(qMax(1, qRound(natural.width() * size.height() / double(natural.height()))));
            if (size.height() <= 0)
                size.setHeight(qMax(1, qRound(natural.height() * size.width() / double(natural.width()))));
        }
        if (size.width() > 0 && size.height() > 0)
            reader.setScaledSize(turned ? size.transposed() : size);
    }
}

// Sets the reader to reduce a picture larger than `box` (device pixels; a side 0 bounds nothing)
// to the smallest size that still covers it, the ratio kept; a smaller one keeps its size. A
// photo shown in a small box is never held whole, and one past what the reader holds at all
// (a 48-megapixel phone photo) still shows: without a box (a picture at its own size, a viewer
// that zooms it) such a photo alone is reduced, to what the reader holds.
void reduceToCover(QImageReader &reader, QSize box) {
    reader.setAutoTransform(true);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize natural = reader.size();
    if (turned)
        natural.transpose();
    if (!natural.isValid() || natural.isEmpty())
        return;
    double factor = 0;
    if (box.width() > 0)
        factor = box.width() / double(natural.width());
    if (box.height() > 0)
        factor = qMax(factor, box.height() / double(natural.height()));
    if (factor <= 0 || factor > 1)
        factor = 1;
    // The reader first decodes the picture at a whole fraction of its size (1/2, 1/3, ...) at or
    // above the one asked for, and refuses one past its limit (four bytes a pixel, as a colour
    // photo is held): the fraction is made small enough.
    bool limited = false;
    if (const double limitPixels = QImageReader::allocationLimit() * 1024.0 * 1024.0 / 4; limitPixels > 0) {
        const double pixels = double(natural.width()) * natural.height();
        int n = qMax(1, int(std::floor(1 / factor + 1e-9)));
        while (pixels / (double(n) * n) > limitPixels)
            ++n;
        limited = 1.0 / n < factor;
        factor = qMin(factor, 1.0 / n);
    }
    if (factor >= 1)
        return;
    // Rounded up to still cover the box, down to stay within the reader's limit.
    const auto side = [&](int n) { return qMax(1, limited ? int(n * factor) : qCeil(n * factor)); };
    const QSize reduced(side(natural.width()), side(natural.height()));
    reader.setScaledSize(turned ? reduced.transposed() : reduced);
}

// Decodes picture bytes, at `size` when given. `format` (a file's suffix) makes the reader take that
// format's decoder at once; otherwise every image-format plug-in is loaded to ask whether it knows
// the bytes.
QPixmap decode(QIODevice *device, QSize size, const QByteArray &format = {}) {
    QImageReader reader(device, format);
    if (!format.isEmpty())
        reader.setAutoDetectImageFormat(false);
    prepare(reader, size);
    return QPixmap::fromImageReader(&reader);
}

// The same for bytes, as an image (any thread may decode one); without a size, reduced to cover
// `box`.
QImage decodeImage(QByteArray bytes, QSize size, QSize box) {
    QBuffer buf(&bytes);
    if (!buf.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buf);
    if (size.width() > 0 || size.height() > 0)
        prepare(reader, size);
    else
        reduceToCover(reader, box);
    return reader.read();
}

// The box a view shows its picture in, in device pixels (a side that bounds nothing: 0). A side the
// view does not fix is as wide or high as the layout makes it: where the picture is fitted to cover
// or fill the box, it counts as the largest screen's, so the picture is never drawn enlarged.
QSize shownBox(const SafeImageView &view) {
    const SafeImageOptions &o = view.options();
    if (!o.width && !o.height)
        return {};
    const qreal dpr = qMax<qreal>(1, view.devicePixelRatioF());
    QSize screen(0, 0);
    if (o.fit && *o.fit != Qt::KeepAspectRatio)
        for (const QScreen *s : QGuiApplication::screens())
            screen = screen.expandedTo(s->size());
    return QSize(qCeil(o.width ? *o.width * dpr : screen.width() * dpr), qCeil(o.height ? *o.height * dpr : screen.height() * dpr));
}

QWidget *defaultErrorDisplay() {
    auto *w = new QWidget;
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(MaterialIcons::label(MaterialIcons::brokenImage, 24, KitColors::grey400, w), 0, Qt::AlignCenter);
    w->setObjectName(QStringLiteral("safeImageError"));
    return w;
}

QCoro::Task<> fetchInto(QPointer<SafeImageView> view, QUrl url, bool viaCache) {
    // A cached picture that does not decode (an error page kept by an older version) is dropped
    // and fetched once more.
    for (bool again = viaCache; ; again = false) {
        QByteArray bytes;
        QString error;
        try {
            if (!isWebAddress(url) && addressResolver()) {
                const auto resolve = addressResolver();
                url = QUrl(co_await resolve(url.toString()));
            }
            if (viaCache) {
                bytes = co_await pictureCache().getFile(url);
            } else {
                if (!URLS::isFetchableAddress(url.toString()))
                    throw std::runtime_error("unsupported image address");
                QNetworkRequest req(url);
                req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
                HttpService::instance().limitTransfer(req); // a stalled host ends as the error display
                // Deleted later: a reply ended by its time-out finishes inside its own timer's handler.
                std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(client().get(req),
                                                                               [](QNetworkReply *r) { r->deleteLater(); });
                const auto oversize = ReplyLimit::cap(reply.get(), DiskImageCache::kMaxPictureBytes);
                if (view)
                    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, view.data(),
                                     [v = view.data()](qint64 received, qint64 total) {
                                         Q_EMIT v->loadProgress(received, std::max<qint64>(0, total));
                                     });
                co_await reply.get();
                if (*oversize)
                    throw std::runtime_error(
                        QStringLiteral("image larger than %1 bytes").arg(DiskImageCache::kMaxPictureBytes).toStdString());
                if (reply->error() != QNetworkReply::NoError) {
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    throw std::runtime_error(QStringLiteral("image download failed (Status: %1)").arg(status).toStdString());
                }
                bytes = reply->readAll();
            }
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!view)
            co_return;
        if (error.isEmpty()) {
            // Decoded on a worker: a phone photo takes a tenth of a second or more, and a feed shows
            // several at once (a picture in the disk cache arrives without a wait of its own).
            const QSize decodeSize(view->options().cacheWidth, view->options().cacheHeight);
            const QImage picture = co_await QtConcurrent::run(QThreadPool::globalInstance(), &decodeImage, std::move(bytes), decodeSize,
                                                              shownBox(*view));
            if (!view)
                co_return;
            const QPixmap pm = QPixmap::fromImage(picture);
            if (!pm.isNull()) {
                view->setPicture(pm, viaCache);
                co_return;
            }
            if (again && pictureCache().removeFile(url))
                continue;
            error = QStringLiteral("undecodable image");
        }
        view->setFailed(error);
        co_return;
    }
}
} // namespace safe_image_detail


SafeImageView::SafeImageView(SafeImageOptions options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    setObjectName(QStringLiteral("safeImage"));
    if (m_o.width)
        setFixedWidth(*m_o.width);
    if (m_o.height)
        setFixedHeight(*m_o.height);
    SafeImage::guard(this);
}

void SafeImageView::setOverlay(QWidget *w) {
    delete m_overlay;
    m_overlay = w;
    if (m_overlay) {
        m_overlay->setParent(this);
        m_overlay->setGeometry(rect());
        m_overlay->show();
    }
}

void SafeImageView::setLoading() {
    m_state = State::Loading;
    m_error.clear();
    m_pixmap = QPixmap();
    setOverlay(m_o.loadingBuilder ? m_o.loadingBuilder() : nullptr);
    update();
    Q_EMIT stateChanged(m_state);
}

void SafeImageView::setPicture(const QPixmap &pixmap, bool fadeIn) {
    m_pixmap = pixmap;
    if (m_o.color.isValid() && !m_pixmap.isNull()) {
        QImage img = m_pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        p.setCompositionMode(m_o.colorBlendMode);
        p.fillRect(img.rect(), m_o.color);
        p.end();
        m_pixmap = QPixmap::fromImage(img);
    }
    m_state = State::Shown;
    m_error.clear();
    setOverlay(nullptr);
    updateGeometry();
    m_opacity = 1;
    if (fadeIn)
        ImageUtils::fadeIn(this, m_opacity, 500);
    update();
    Q_EMIT stateChanged(m_state);
}

void SafeImageView::setFailed(const QString &error) {
    m_state = State::Failed;
    m_error = error;
    m_pixmap = QPixmap();
    setOverlay(m_o.errorBuilder ? m_o.errorBuilder(error) : safe_image_detail::defaultErrorDisplay());
    update();
    Q_EMIT stateChanged(m_state);
}

QSize SafeImageView::sizeHint() const {
    QSize s = m_pixmap.isNull() ? QSize(24, 24) : m_pixmap.deviceIndependentSize().toSize();
    if (m_o.width && !m_o.height && !m_pixmap.isNull())
        s = QSize(*m_o.width, heightForWidth(*m_o.width));
    if (m_o.height && !m_o.width && !m_pixmap.isNull() && m_pixmap.height() > 0)
        s = QSize(qRound(*m_o.height * m_pixmap.width() / double(m_pixmap.height())), *m_o.height);
    if (m_o.width)
        s.setWidth(*m_o.width);
    if (m_o.height)
        s.setHeight(*m_o.height);
    return s;
}

bool SafeImageView::hasHeightForWidth() const { return !m_o.height && !m_pixmap.isNull(); }

int SafeImageView::heightForWidth(int w) const {
    if (m_pixmap.isNull() || m_pixmap.width() <= 0)
        return QWidget::heightForWidth(w);
    return qRound(w * m_pixmap.height() / double(m_pixmap.width()));
}

void SafeImageView::resizeEvent(QResizeEvent *) {
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

void SafeImageView::paintEvent(QPaintEvent *) {
    if (m_state != State::Shown || m_pixmap.isNull())
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    const QSizeF box = size();
    const QSizeF natural = m_pixmap.deviceIndependentSize();
    QSizeF drawn = natural;
    if (!m_o.fit) {
        if (natural.width() > box.width() || natural.height() > box.height())
            drawn = natural.scaled(box, Qt::KeepAspectRatio);
    } else {
        drawn = natural.scaled(box, *m_o.fit);
    }
    const QRectF target(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    p.setClipRect(rect());
    p.drawPixmap(target, m_pixmap, QRectF(QPointF(0, 0), m_pixmap.size()));
}

QPixmap SafeImage::loadAsset(const QString &path, QSize decodeSize) {
    QStringList candidates;
    // A packed picture does not change while the program runs, and a card shows its placeholder
    // once for every card: it is decoded once per size. A file named by an absolute path may be
    // replaced (a picked photo), so it is read every time.
    QString key;
    if (QFileInfo(path).isAbsolute()) {
        candidates << path;
    } else {
        key = QStringLiteral("asset:%1:%2x%3").arg(path).arg(decodeSize.width()).arg(decodeSize.height());
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        candidates << QStringLiteral(":/") + path;
        const QString dir = QCoreApplication::applicationDirPath();
        for (const QString &base : {dir + QStringLiteral("/data/"), dir + QStringLiteral("/"), dir + QStringLiteral("/../")})
            candidates << base + path;
    }
    for (const QString &file : std::as_const(candidates)) {
        QFile f(file);
        if (!f.exists() || !f.open(QIODevice::ReadOnly))
            continue;
        QPixmap pm = safe_image_detail::decode(&f, decodeSize, QFileInfo(file).suffix().toLower().toLatin1());
        // A file whose name does not say what it holds is read by its content.
        if (pm.isNull() && f.seek(0))
            pm = safe_image_detail::decode(&f, decodeSize);
        if (!pm.isNull()) {
            if (!key.isEmpty())
                QPixmapCache::insert(key, pm);
            return pm;
        }
    }
    return {};
}

QImage SafeImage::decodeCovering(QByteArray bytes, QSize box) {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && !natural.isEmpty() && !box.isEmpty()) {
        // The reduced size is set before the picture is turned upright.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize reduced = natural.scaled(turned ? box.transposed() : box, Qt::KeepAspectRatioByExpanding);
        if (reduced.width() < natural.width() && reduced.height() < natural.height())
            reader.setScaledSize(reduced);
    }
    return reader.read();
}

QCoro::Task<QImage> SafeImage::decodeCoveringOffThread(QByteArray bytes, QSize box) {
    co_return co_await QtConcurrent::run(QThreadPool::globalInstance(), &SafeImage::decodeCovering, std::move(bytes), box);
}

SafeImageView *SafeImage::asset(const QString &path, SafeImageOptions options) {
    auto *view = new SafeImageView(std::move(options));
    view->setObjectName(QStringLiteral("safeImageAsset"));
    const QPixmap pm = loadAsset(path, QSize(view->options().cacheWidth, view->options().cacheHeight));
    if (pm.isNull())
        view->setFailed(QStringLiteral("Unable to load asset: ") + path);
    else
        view->setPicture(pm);
    return view;
}

void SafeImage::setAddressResolver(AddressResolver resolver) { safe_image_detail::addressResolver() = std::move(resolver); }

SafeImageView *SafeImage::network(const QString &url, SafeImageOptions options) {
    auto *view = new SafeImageView(std::move(options));
    view->setObjectName(QStringLiteral("safeImageNetwork"));
    view->setLoading();
    fireAndForget(safe_image_detail::fetchInto(view, QUrl(url), false), QStringLiteral("network image"));
    return view;
}

SafeImageView *SafeImage::cachedNetwork(const QString &url, Qt::AspectRatioMode fit, std::function<QWidget *()> placeholder,
                                        std::function<QWidget *(const QString &error)> errorBuilder,
                                        std::optional<int> width, std::optional<int> height) {
    SafeImageOptions o;
    o.width = width;
    o.height = height;
    o.fit = fit;
    o.loadingBuilder = std::move(placeholder);
    o.errorBuilder = std::move(errorBuilder);
    auto *view = new SafeImageView(std::move(o));
    view->setObjectName(QStringLiteral("safeImageCached"));
    view->setSmooth(true);
    view->setLoading();
    fireAndForget(safe_image_detail::fetchInto(view, QUrl(url), true), QStringLiteral("cached image"));
    return view;
}

QWidget *SafeImage::guard(QWidget *part) {
    if (part)
        part->setProperty(kTrueColoursProperty, true);
    return part;
}

bool SafeImage::isGuarded(const QWidget *part) {
    for (const QWidget *w = part; w; w = w->parentWidget())
        if (w->property(kTrueColoursProperty).toBool())
            return true;
    return false;
}

bool SafeImage::drawnInverted(const QWidget *paintedIn) {
    bool inverted = false;
    for (const QWidget *w = paintedIn; w; w = w->parentWidget())
        if (auto *e = qobject_cast<InvertEffect *>(w->graphicsEffect()); e && e->isEnabled())
            inverted = !inverted;
    return inverted;
}

QColor SafeImage::trueColourIn(const QColor &colour, const QWidget *paintedIn) {
    if (!drawnInverted(paintedIn))
        return colour;
    return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue(), colour.alpha());
}

QPixmap SafeImage::trueColoursIn(const QPixmap &photo, const QWidget *paintedIn) {
    if (!drawnInverted(paintedIn) || photo.isNull())
        return photo;
    // Rows repaint on every hover and scroll: the inverted copy is kept while the photo is.
    const QString key = QStringLiteral("trueColours:%1").arg(photo.cacheKey());
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    QImage image = photo.toImage().convertToFormat(QImage::Format_ARGB32);
    InvertEffect::invert(image);
    out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(photo.devicePixelRatio());
    QPixmapCache::insert(key, out);
    return out;
}

void SafeImage::setCache(DiskImageCache *cache) { safe_image_detail::cacheOverride() = cache; }
