/*
 * Filters the whole application's events and reports input that belongs to the root widget's
 * window to the activity service. It returns false every time, so the events travel on unchanged.
 */
#include "widgets/activity_detector.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "core/di.h"
#include "utils/polling/app_activity_service.h"

ActivityDetector::ActivityDetector(QWidget *root) : QObject(root), m_root(root) {
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool ActivityDetector::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    // The filter is a child of the root and can still be called while the root is being destroyed,
    // when this pointer is already null.
    if (!m_root)
        return false;
    bool inside = false;
    // The window comparison also admits widgets beside the root. A separate dialog window does not
    // match.
    if (auto *w = qobject_cast<QWidget *>(watched))
        inside = w == m_root || m_root->isAncestorOf(w) || w->window() == m_root->window();
    else if (auto *win = qobject_cast<QWindow *>(watched))
        inside = m_root->window()->windowHandle() == win;
    if (inside)
        if (auto *activity = Di::tryFind<AppActivityService>())
            activity->registerActivity();
    return false;
}
