/*
 * Lays one child inside a painted, rounded box with a shadow; layout and painting both measure the
 * box from the same margin.
 */
#include "widgets/cards/k_rounded_container.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

KRoundedContainer::KRoundedContainer(QWidget *child, KRoundedContainerOptions options, QWidget *parent)
    : QWidget(parent), m_child(child), m_o(std::move(options)) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(m_o.margin + m_o.padding);
    lay->setSpacing(0);
    if (m_child)
        lay->addWidget(m_child);
    // The width counts the padding but not the margin: 300 with margins of 8 fixes the widget at
    // 316.
    if (m_o.width) {
        setFixedWidth(*m_o.width + m_o.margin.left() + m_o.margin.right());
    }
}

QRect KRoundedContainer::boxRect() const { return rect().marginsRemoved(m_o.margin); }

void KRoundedContainer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect());
    // A soft shadow whose depth follows the elevation.
    for (int i = int(std::ceil(m_o.elevation * 2)); i > 0; --i) {
        // Largest layer first; the faint layers overlap towards the box and darken there.
        // Elevation 1 gives two, reaching 2 px below.
        QPainterPath sh;
        sh.addRoundedRect(box.adjusted(-i * 0.5, 0, i * 0.5, i), 8 + i * 0.5, 8 + i * 0.5);
        p.fillPath(sh, QColor(0, 0, 0, 10));
    }
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, m_o.color);
    if (m_o.border) {
        p.setPen(*m_o.border);
        p.drawPath(path);
    }
}
