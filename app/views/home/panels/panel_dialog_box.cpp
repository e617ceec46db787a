#include "panel_dialog_box.h"

#include <QPainter>
#include <QPainterPath>

PanelDialogBox::PanelDialogBox(QWidget *parent) : QWidget(parent) { setAutoFillBackground(false); }

void PanelDialogBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, Qt::white);
}
