/*
 * Paints a progress ring from the share, colour and text last given to setProgress(), which asks
 * for the repaint.
 */
#include "views/accounting/year_end/progress_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent) {
    setFixedSize(96, 96);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ProgressRing::setProgress(double share, const QColor &color, const QString &text) {
    // NaN would pass through std::clamp unchanged, so a non-finite share becomes 0.
    m_share = std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 0.0;
    m_color = color;
    m_text = text;
    setAccessibleName(QStringLiteral("Year-end progress ") + text);
    update();
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 8;
    const QRectF box = QRectF(rect()).adjusted(pen / 2 + 2, pen / 2 + 2, -pen / 2 - 2, -pen / 2 - 2);
    p.setPen(QPen(QColor(0xEE, 0xEE, 0xEE), pen, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(box);
    if (m_share > 0) {
        p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 is
        // the top, and a share of 0.25 sweeps -1440, a clockwise quarter.
        p.drawArc(box, 90 * 16, -int(std::lround(m_share * 360 * 16)));
    }
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(m_color);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
