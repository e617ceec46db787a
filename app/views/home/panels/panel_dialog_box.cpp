/*
 * Paints the dialog's white rounded background itself and ties its size to the window through one
 * helper, replaced at each fitToWindow() call.
 */
#include "panel_dialog_box.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/dialogs/window_fit.h"

PanelDialogBox::PanelDialogBox(QWidget *parent) : QWidget(parent) { setAutoFillBackground(false); }

void PanelDialogBox::fitToWindow(std::function<void(QSize)> fit) {
    delete m_fit;
    m_fit = new WindowFit(this, std::move(fit));
}

void PanelDialogBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel to keep the smoothed edge inside.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, Qt::white);
}
