#include "provider_icon_painters.h"

#include <QPainter>
#include <QPainterPath>

namespace provider_icon_painters_detail {
// A segment of the ring around (24, 24) between the radii 11 and 20, from `start` through
// `sweep` degrees (counter-clockwise from three o'clock).
QPainterPath ringSegment(qreal start, qreal sweep) {
    const QRectF outer(4, 4, 40, 40);
    const QRectF inner(13, 13, 22, 22);
    QPainterPath path;
    path.arcMoveTo(outer, start);
    path.arcTo(outer, start, sweep);
    path.arcTo(inner, start + sweep, -sweep);
    path.closeSubpath();
    return path;
}
} // namespace provider_icon_painters_detail

void GoogleIconPainter::paint(QPainter &p, const QSizeF &size) {
    using namespace provider_icon_painters_detail;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 48.0, size.height() / 48.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFEA4335)); // red, upper arc
    p.drawPath(ringSegment(40, 110));
    // Blue, the right arc with the crossbar: one area. Added to the arc's path, the crossbar's
    // overlap with the arc counted twice and was left open, a notch in the mark.
    QPainterPath bar;
    bar.addRect(QRectF(24, 19.5, 20, 9));
    p.setBrush(QColor::fromRgba(0xFF4285F4));
    p.drawPath(ringSegment(-45, 45).united(bar));
    p.setBrush(QColor::fromRgba(0xFFFBBC05)); // yellow, left arc
    p.drawPath(ringSegment(150, 65));
    p.setBrush(QColor::fromRgba(0xFF34A853)); // green, lower arc
    p.drawPath(ringSegment(215, 100));
    p.restore();
}

void MicrosoftIconPainter::paint(QPainter &p, const QSizeF &size) {
    const qreal w = size.width();
    const qreal s = 0.45 * w;
    p.save();
    p.fillRect(QRectF(0, 0, s, s), QColor::fromRgba(0xFFF35325));
    p.fillRect(QRectF(0.55 * w, 0, s, s), QColor::fromRgba(0xFF81BC06));
    p.fillRect(QRectF(0, 0.55 * w, s, s), QColor::fromRgba(0xFF05A6F0));
    p.fillRect(QRectF(0.55 * w, 0.55 * w, s, s), QColor::fromRgba(0xFFFFBA08));
    p.restore();
}

ProviderMark::ProviderMark(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) { setFixedSize(18, 18); }

void ProviderMark::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_kind == Kind::Google)
        GoogleIconPainter::paint(p, size());
    else
        MicrosoftIconPainter::paint(p, size());
}
