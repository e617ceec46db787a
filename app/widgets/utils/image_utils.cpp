/*
 * Builds a fixed square thumbnail whose content is settled when it is made: an icon box for a
 * blank address, otherwise an image view given builders for its loading and error boxes. While the
 * view loads, its progress signal drives the ring found among its children. Apart from that, a
 * small helper animates an opacity value for a widget that paints itself.
 */
#include "widgets/utils/image_utils.h"

#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"

namespace image_utils_detail {
constexpr int kCornerRadius = 12;

// Compared after trimming and with case: " null " counts as no address, "NULL" does not.
bool hasNoAddress(const QString &url) {
    const QString u = url.trimmed();
    return u.isEmpty() || u == QLatin1String("null") || u == QLatin1String("file:///") || u == QLatin1String("/");
}

// The light-grey box, holding either the progress ring or the image icon.
QWidget *greyBox(const QString &objectName, QWidget *content) {
    auto *box = new QWidget;
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one box, so the grey does not spread to the widgets inside it.
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: #F2F2F2; }").arg(objectName));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(content, 0, Qt::AlignCenter);
    return box;
}

QWidget *iconBox() {
    return greyBox(QStringLiteral("networkImagePlaceholder"),
                   MaterialIcons::label(MaterialIcons::image, 40, QColor::fromRgba(0xFF9E9E9E)));
}

QWidget *loadingBox() { return greyBox(QStringLiteral("networkImageLoading"), new LoadingIndicator(24)); }

// The thumbnail's frame: fixed 120 x 120, the left corners cut round.
QWidget *frame(QWidget *parent) {
    const int side = ImageUtils::kThumbnailSide;
    auto *f = new QWidget(parent);
    f->setObjectName(QStringLiteral("networkImage"));
    f->setFixedSize(side, side);
    QPainterPath path;
    const qreal r = kCornerRadius;
    path.moveTo(r, 0);
    path.lineTo(side, 0);
    path.lineTo(side, side);
    path.lineTo(r, side);
    // From the circle's lowest point (270 degrees) clockwise to its leftmost: with side 120 and
    // radius 12 it joins (12, 120) to (0, 108). The second arc joins (0, 12) to (12, 0) the same
    // way.
    path.arcTo(0, side - 2 * r, 2 * r, 2 * r, 270, -90);
    path.lineTo(0, r);
    path.arcTo(0, 0, 2 * r, 2 * r, 180, -90);
    path.closeSubpath();
    // The mask clips the children too, so the picture needs no rounding of its own.
    f->setMask(QRegion(path.toFillPolygon().toPolygon()));
    auto *lay = new QVBoxLayout(f);
    lay->setContentsMargins(0, 0, 0, 0);
    return f;
}
} // namespace image_utils_detail

QWidget *ImageUtils::renderNetworkImage(const QString &url, QWidget *parent) {
    using namespace image_utils_detail;
    QWidget *f = frame(parent);
    if (hasNoAddress(url)) {
        f->layout()->addWidget(iconBox());
        return f;
    }
    SafeImageOptions o;
    o.width = kThumbnailSide;
    o.height = kThumbnailSide;
    o.fit = Qt::KeepAspectRatioByExpanding;
    o.loadingBuilder = [] { return loadingBox(); };
    o.errorBuilder = [](const QString &) { return iconBox(); };
    SafeImageView *view = SafeImage::network(url.trimmed(), std::move(o));
    view->setSmooth(true);
    // The ring fills as the picture arrives once the server has said its size, and turns until then.
    QObject::connect(view, &SafeImageView::loadProgress, view, [view](qint64 received, qint64 total) {
        // Looked up at each report, as the view may hold no ring at that moment. 30 of 120 bytes
        // gives 0.25; a total of 0 or less gives no value.
        if (auto *ring = view->findChild<LoadingIndicator *>())
            ring->setProgress(total > 0 ? std::optional<qreal>(qreal(received) / qreal(total)) : std::nullopt);
    });
    f->layout()->addWidget(view);
    return f;
}

void ImageUtils::fadeIn(QWidget *widget, qreal &opacity, int ms) {
    auto *anim = new QVariantAnimation(widget);
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // Writes through a reference to the caller's variable, which must outlive the animation;
    // `widget` as context ends the calls when it is destroyed.
    QObject::connect(anim, &QVariantAnimation::valueChanged, widget, [widget, &opacity](const QVariant &v) {
        opacity = v.toReal();
        widget->update();
    });
    // Frees the animation when it ends, so repeated fades do not pile up as children of the
    // widget.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
