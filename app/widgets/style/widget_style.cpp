#include "widgets/style/widget_style.h"

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionComplex>
#include <cmath>

namespace widget_style_detail {
// The device pixels per logical pixel when a control can be painted in bands that land exactly
// where a direct paint would have put its pixels (a raster device, a whole-pixel translation, a
// whole-number pixel ratio, plain source-over at full opacity); 0 otherwise.
int bandScale(const QStyleOptionComplex *option, const QPainter *painter) {
    if (!painter || !painter->isActive() || !painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster)
        return 0;
    // Where the device's pixels lie: a whole-number scale (the pixel ratio) and a whole-pixel shift.
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return 0;
    if (painter->opacity() < 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return 0;
    const int scale = int(std::lround(t.m11()));
    if (scale < 1 || scale > WidgetStyle::kBandLines || std::abs(t.m11() - scale) > 1e-9)
        return 0;
    if (option->rect.height() * scale <= WidgetStyle::kBandLines || option->rect.width() <= 0)
        return 0;
    return scale;
}
} // namespace widget_style_detail

WidgetStyle::WidgetStyle(const QString &baseKey)
    : QProxyStyle(baseKey), m_overFusion(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

void WidgetStyle::ensureInstalled() {
    if (!qApp || qobject_cast<WidgetStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new WidgetStyle(QApplication::style()->name()));
}

void WidgetStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const {
    const int scale = m_overFusion && control == CC_ScrollBar ? widget_style_detail::bandScale(option, painter) : 0;
    if (scale == 0) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect r = option->rect;
    const int band = kBandLines / scale;
    QImage piece(r.width() * scale, band * scale, QImage::Format_ARGB32_Premultiplied);
    piece.setDevicePixelRatio(scale);
    for (int y = r.top(); y <= r.bottom(); y += band) {
        piece.fill(Qt::transparent);
        {
            QPainter bandPainter(&piece);
            bandPainter.setRenderHints(painter->renderHints());
            bandPainter.setFont(painter->font());
            bandPainter.setLayoutDirection(painter->layoutDirection());
            bandPainter.translate(-r.left(), -y);
            QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        }
        const int lines = std::min(band, r.bottom() + 1 - y);
        painter->drawImage(QRect(r.left(), y, r.width(), lines), piece, QRect(0, 0, r.width() * scale, lines * scale));
    }
}

void WidgetStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const {
    if (!m_overFusion || element != PE_PanelButtonTool || !(option->state & State_AutoRaise)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool down = option->state & (State_Sunken | State_On);
    if (!down && !(option->state & State_MouseOver))
        return;
    // Black at low opacity darkens a white background and a coloured bar alike, and keeps a white
    // icon readable on either.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, down ? 56 : 28));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->restore();
}
