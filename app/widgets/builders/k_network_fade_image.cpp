/*
 * Shows a picture from a path, with a spinner while it loads and an error display when it fails.
 * load() turns the path into a URL, fetches the bytes through the disk cache, decodes them for the
 * size on screen and moves the widget through its states; setState() swaps the overlay to match,
 * and paintEvent() draws the picture once the state is Shown. Since the widget can be deleted or
 * given new paths while a load is waiting, the coroutines check a guarded pointer and a generation
 * number after each wait. Growing the widget later decodes again from the kept bytes, without
 * another fetch.
 */
#include "widgets/builders/k_network_fade_image.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/image_utils.h"

namespace k_network_fade_image_detail {
KNetworkFadeImage::Resolver &resolver() {
    static KNetworkFadeImage::Resolver r;
    return r;
}
DiskImageCache *&cacheOverride() {
    static DiskImageCache *c = nullptr;
    return c;
}
} // namespace k_network_fade_image_detail

// The resolver and the cache are shared by all instances and are read during each load, so a
// change does not reload pictures already shown.
void KNetworkFadeImage::setResolver(Resolver r) { k_network_fade_image_detail::resolver() = std::move(r); }
void KNetworkFadeImage::setCache(DiskImageCache *cache) { k_network_fade_image_detail::cacheOverride() = cache; }

// Loading starts here, before a caller can connect to stateChanged, so the first Loading signal
// goes unheard; read the state instead.
KNetworkFadeImage::KNetworkFadeImage(const QString &path, KNetworkFadeImageOptions options, QWidget *parent)
    : QWidget(parent), m_path(path), m_o(std::move(options)) {
    setObjectName(QStringLiteral("kNetworkFadeImage"));
    setMinimumSize(40, 40);
    SafeImage::guard(this);
    load();
}

void KNetworkFadeImage::setPaths(const QString &path, const QString &alternativePath) {
    if (path == m_path && alternativePath == m_o.alternativePath)
        return;
    m_path = path;
    m_o.alternativePath = alternativePath;
    load();
}

// Needs no new decode: paintEvent() sees that the fit differs from m_scaledFit and scales
// m_picture again.
void KNetworkFadeImage::setFit(Qt::AspectRatioMode fit) {
    m_o.fit = fit;
    update();
}

void KNetworkFadeImage::setRadius(qreal radius) {
    m_o.radius = radius;
    update();
}

void KNetworkFadeImage::retry() { load(); }

void KNetworkFadeImage::setState(State s) {
    m_state = s;
    // The old overlay goes first and the pointer is cleared, because Shown has no overlay and a
    // fallback may return null.
    delete m_overlay;
    m_overlay = nullptr;
    if (s == State::Loading || s == State::Resolved) {
        m_overlay = new QWidget(this);
        auto *lay = new QVBoxLayout(m_overlay);
        auto *spinner = new LoadingIndicator(20, m_overlay);
        spinner->setColor(KitColors::grey400);
        lay->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (s == State::Failed) {
        showError(true);
    } else if (s == State::FileFailed) {
        showError(false);
    }
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        fitErrorDisplay();
        m_overlay->show();
    }
    update();
    Q_EMIT stateChanged(s);
}

// Failed offers a retry button, FileFailed does not. A fallback from the options replaces the
// whole display in both cases, and the widget takes ownership of what it returns.
void KNetworkFadeImage::showError(bool withRetry) {
    if (m_o.fallback) {
        m_overlay = m_o.fallback();
        if (m_overlay)
            m_overlay->setParent(this);
        return;
    }
    m_overlay = new QWidget(this);
    auto *lay = new QVBoxLayout(m_overlay);
    lay->setContentsMargins(0, 0, 0, 0); // centred by the stretches; margins would crowd small images
    lay->addStretch(1);
    lay->addWidget(MaterialIcons::label(withRetry ? MaterialIcons::image : MaterialIcons::errorOutline, 30,
                                        KitColors::grey400, m_overlay),
                   0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Image not available"), m_overlay);
    text->setObjectName(QStringLiteral("imageNotAvailable"));
    text->setAlignment(Qt::AlignCenter);
    KTextStyle{QString(), KitColors::grey600, 12, 400}.applyTo(text);
    lay->addWidget(text);
    if (withRetry) {
        auto *retry = new QToolButton(m_overlay);
        retry->setObjectName(QStringLiteral("imageRetry"));
        retry->setAccessibleName(QStringLiteral("Retry loading image"));
        retry->setAutoRaise(true);
        retry->setToolTip(QStringLiteral("Retry loading image"));
        retry->setFont(MaterialIcons::font(20));
        retry->setText(MaterialIcons::glyph(MaterialIcons::refresh));
        retry->setStyleSheet(QStringLiteral("QToolButton { color: #757575; border: none; }"));
        connect(retry, &QToolButton::clicked, this, &KNetworkFadeImage::retry);
        lay->addWidget(retry, 0, Qt::AlignHCenter);
    }
    lay->addStretch(1);
}

// A small image (a logo, an avatar) cannot hold the whole error display: what does not fit is left
// out, the words first and then the retry button, rather than drawn clipped over the icon.
void KNetworkFadeImage::fitErrorDisplay() {
    // A fallback widget is left as its maker built it. The spinner overlay gets past this test,
    // but it holds neither of the named children, so nothing in it is hidden.
    if (!m_overlay || m_o.fallback || !m_overlay->layout())
        return;
    QLayout *lay = m_overlay->layout();
    auto *text = m_overlay->findChild<QLabel *>(QStringLiteral("imageNotAvailable"), Qt::FindDirectChildrenOnly);
    auto *retry = m_overlay->findChild<QToolButton *>(QStringLiteral("imageRetry"), Qt::FindDirectChildrenOnly);
    const auto fits = [&] {
        // Hiding a child changes the needed size, so the layout's cached sizes are dropped before
        // each measurement.
        lay->invalidate();
        const QSize need = lay->minimumSize().expandedTo(lay->sizeHint());
        return need.width() <= width() && need.height() <= height();
    };
    // Both parts are shown again before measuring, so that a widget that has grown gets back what
    // it had to leave out.
    for (QWidget *w : {static_cast<QWidget *>(text), static_cast<QWidget *>(retry)})
        if (w)
            w->setVisible(true);
    for (QWidget *w : {static_cast<QWidget *>(text), static_cast<QWidget *>(retry)})
        if (w && !fits())
            w->setVisible(false);
    // isHidden() tells whether the text itself was hidden; isVisible() would also be false while
    // the overlay has not been shown yet. Words that were left out remain readable as the tooltip.
    m_overlay->setToolTip(text && text->isHidden() ? text->text() : QString());
}

QCoro::Task<> KNetworkFadeImage::load() {
    QPointer<KNetworkFadeImage> alive(this);
    // Each load takes a new number; an older one still waiting finds that its number no longer
    // matches and ends without touching the newer load's state.
    const int generation = ++m_generation;
    ++m_loads;
    m_error.clear();
    m_url.clear();
    m_picture = QImage();
    m_bytes.clear();
    m_scaled = QPixmap();
    setState(State::Loading);
    // The alternative path, when set, wins over the main one.
    const QString path = !m_o.alternativePath.isEmpty() ? m_o.alternativePath : m_path;
    try {
        if (path.trimmed().isEmpty())
            throw std::runtime_error("ImageLoadException: No image URL provided");
        QString url;
        if (const Resolver resolve = k_network_fade_image_detail::resolver()) // a copy: the resolver may be replaced meanwhile
            url = co_await resolve(path);
        else
            url = path;
        // alive is tested first, because m_generation can't be read once the widget is gone.
        if (!alive || generation != m_generation)
            co_return;
        m_url = url;
    } catch (const std::exception &e) {
        if (!alive || generation != m_generation)
            co_return;
        const QString what = QString::fromUtf8(e.what());
        // Only messages that start with ImageLoadException are kept as they are; other errors
        // become one general text.
        m_error = what.startsWith(QLatin1String("ImageLoadException")) ? what : QStringLiteral("Failed to load image");
        setState(State::Failed);
        co_return;
    }
    if (m_url.isEmpty()) {
        setState(State::FileFailed);
        co_return;
    }
    setState(State::Resolved);
    try {
        DiskImageCache &cache = k_network_fade_image_detail::cacheOverride() ? *k_network_fade_image_detail::cacheOverride() : CustomCacheManager::instance();
        QByteArray bytes;
        QImage picture;
        QSize box;
        // A cached picture that does not decode (an error page kept by an older version) is
        // dropped and fetched once more.
        for (bool again = true; ; again = false) {
            // At most two rounds: the second runs only if the first picture did not decode and its
            // file was removed from the cache. The box is measured after the fetch, so a layout
            // done during the download counts.
            bytes = co_await cache.getFile(QUrl(m_url));
            if (!alive || generation != m_generation)
                co_return;
            // Decoded on a worker at the size shown: a phone photo decoded whole would stall the window.
            box = shownPixels();
            picture = co_await SafeImage::decodeCoveringOffThread(bytes, box);
            if (!alive || generation != m_generation)
                co_return;
            if (!picture.isNull() || !again || !cache.removeFile(QUrl(m_url)))
                break;
        }
        if (picture.isNull())
            throw std::runtime_error("undecodable image");
        m_picture = picture;
        m_decodedFor = box;
        // A picture that does not cover the box is whole already; a larger box would add nothing.
        const bool reduced = picture.width() >= box.width() && picture.height() >= box.height();
        // Kept bytes mean that a larger decode may be worthwhile. For a box of 200x200, a 300x200
        // picture covers it and the bytes stay; a 150x100 picture does not, so they are dropped
        // and resizing never decodes again.
        m_bytes = reduced ? bytes : QByteArray();
    } catch (const std::exception &) {
        if (!alive || generation != m_generation)
            co_return;
        setState(State::FileFailed);
        co_return;
    }
    setState(State::Shown);
    // Fade the arriving picture in.
    ImageUtils::fadeIn(this, m_opacity, 300);
}

// The widget's size in device pixels, at least 1x1: 100x50 at a ratio of 1.5 gives 150x75.
QSize KNetworkFadeImage::shownPixels() const {
    const qreal dpr = devicePixelRatioF();
    return QSize(qMax(1, qRound(width() * dpr)), qMax(1, qRound(height() * dpr)));
}

// Grown past the size decoded for: decoded again from the kept bytes, the smaller copy shown meanwhile.
QCoro::Task<> KNetworkFadeImage::decodeLarger() {
    QPointer<KNetworkFadeImage> alive(this);
    const int generation = m_generation;
    // Grows each side separately and never shrinks: decoded for 200x100 and now shown at 150x150,
    // the new box is 200x150.
    const QSize box = m_decodedFor.expandedTo(shownPixels());
    // Set before the wait, so that resizes within this box do not start the same decode again.
    m_decodedFor = box;
    const QImage picture = co_await SafeImage::decodeCoveringOffThread(m_bytes, box);
    if (!alive || generation != m_generation || picture.isNull())
        co_return;
    m_picture = picture;
    // The size and fit may be unchanged, so only an empty m_scaled makes paintEvent() scale from
    // the new picture.
    m_scaled = QPixmap();
    if (picture.width() < box.width() || picture.height() < box.height())
        m_bytes.clear();
    update();
}

void KNetworkFadeImage::resizeEvent(QResizeEvent *) {
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        fitErrorDisplay();
    }
    if (m_state == State::Shown && !m_bytes.isEmpty()) {
        const QSize need = shownPixels();
        if (need.width() > m_decodedFor.width() || need.height() > m_decodedFor.height())
            fireAndForget(decodeLarger(), QStringLiteral("network image"));
    }
}

void KNetworkFadeImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_o.radius, m_o.radius);
    p.setClipPath(clip);
    if (m_state != State::Shown) {
        // The grey box is left out behind a fallback, which would otherwise show it through any
        // transparent areas.
        if (!(m_o.fallback && (m_state == State::Failed || m_state == State::FileFailed)))
            p.fillRect(rect(), KitColors::greyBox);
        return;
    }
    // Scaled once per size and fit, not on every frame of the fade.
    const QSize need = shownPixels();
    const qreal dpr = devicePixelRatioF();
    if (m_scaled.isNull() || m_scaledFor != need || m_scaledFit != m_o.fit) {
        m_scaled = QPixmap::fromImage(m_picture.scaled(need, m_o.fit, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
        m_scaledFor = need;
        m_scaledFit = m_o.fit;
        ++m_rescales;
    }
    p.setOpacity(m_opacity);
    const QSize shown = (QSizeF(m_scaled.size()) / dpr).toSize();
    // Centred on both axes, with negative offsets when the picture is larger: 150 wide in a widget
    // of 100 starts at -25, and the clip cuts off both sides evenly.
    p.drawPixmap(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), m_scaled);
}
