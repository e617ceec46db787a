#include "widgets/builders/shimmer_box.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

ShimmerBox::ShimmerBox(ShimmerBoxOptions options, QWidget *parent) : QWidget(parent), m_o(options) {
    setFixedSize(m_o.width, m_o.height);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase += 0.02;
        if (m_phase > 1.0)
            m_phase = 0;
        update();
    });
}

void ShimmerBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    const qreal w = width();
    const qreal x = -w + m_phase * 3 * w;
    QLinearGradient g(QPointF(x, 0), QPointF(x + w, 0));
    g.setColorAt(0, m_o.baseColor);
    g.setColorAt(0.5, m_o.highlightColor);
    g.setColorAt(1, m_o.baseColor);
    p.fillPath(path, Qt::white);
    p.fillPath(path, g);
}

void ShimmerBox::showEvent(QShowEvent *) { m_timer.start(); }
void ShimmerBox::hideEvent(QHideEvent *) { m_timer.stop(); }
