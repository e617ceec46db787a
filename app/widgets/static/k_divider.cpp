#include "widgets/static/k_divider.h"

#include <QPainter>

#include "widgets/style/app_style.h"

KDivider::KDivider(QColor color, QWidget *parent)
    : QWidget(parent), m_color(color.isValid() ? color : KitColors::divider) {
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KDivider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(QRect(0, height() / 2 - 1, width(), 2), m_color);
}
