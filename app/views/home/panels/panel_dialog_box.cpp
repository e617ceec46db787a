#include "panel_dialog_box.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/dialogs/k_popup.h"

PanelDialogBox::PanelDialogBox(QWidget *parent) : QWidget(parent) { setAutoFillBackground(false); }

void PanelDialogBox::fitToWindow(std::function<void(QSize)> fit) {
    m_fit = std::move(fit);
    m_fit(KPopup::screenSize());
}

bool PanelDialogBox::event(QEvent *e) {
    // The window it is shown in (not a frame it waits in before that frame is shown).
    QWidget *w = window();
    if (m_fit && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && w != this && w->isVisible() && w != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = w;
        m_window->installEventFilter(this);
        m_fit(m_window->size());
    }
    return QWidget::event(e);
}

bool PanelDialogBox::eventFilter(QObject *o, QEvent *e) {
    if (o == m_window && e->type() == QEvent::Resize && m_fit)
        m_fit(m_window->size());
    return QWidget::eventFilter(o, e);
}

void PanelDialogBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, Qt::white);
}
