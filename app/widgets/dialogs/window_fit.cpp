/*
 * Runs a sizing callback at construction, then filters the widget's events to find its visible
 * host window and filters that window as well, so each resize runs the callback again.
 */
#include "widgets/dialogs/window_fit.h"

#include <QEvent>
#include <QWidget>

#include "widgets/dialogs/k_popup.h"

WindowFit::WindowFit(QWidget *widget, std::function<void(QSize)> fit)
    : QObject(widget), m_widget(widget), m_fit(std::move(fit)) {
    widget->installEventFilter(this);
    m_fit(KPopup::screenSize());
}

void WindowFit::refit() { m_fit(m_window ? m_window->size() : KPopup::screenSize()); }

bool WindowFit::eventFilter(QObject *o, QEvent *e) {
    if (o == m_widget && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)) {
        // The window it is shown in (not a frame it waits in before that frame is shown).
        QWidget *w = m_widget->window();
        if (w != m_widget && w->isVisible() && w != m_window) {
            // The old window's filter goes first; otherwise its events would still be delivered
            // here after the widget had moved.
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = w;
            m_window->installEventFilter(this);
            m_fit(m_window->size());
        }
    } else if (o == m_window && e->type() == QEvent::Resize) {
        m_fit(m_window->size());
    }
    return QObject::eventFilter(o, e);
}
