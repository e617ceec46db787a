#include "widgets/kit_nav.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "core/async.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"

namespace kit_nav_detail {
// Watches the entry that covers a page waiting to be replaced; when it is hidden (closed, or
// covered in turn) the page is looked at again. Owned by the page, so it goes with it.
class ReplaceWhenUncovered : public QObject {
public:
    ReplaceWhenUncovered(QWidget *page, QWidget *cover, QString route, RouteArgs args)
        : QObject(page), m_page(page), m_route(std::move(route)), m_args(std::move(args)) {
        cover->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            deleteLater();
            // Queued: the navigator is still closing or placing entries.
            if (QWidget *page = m_page)
                QMetaObject::invokeMethod(
                    page, [p = m_page, r = m_route, a = m_args] { KitNav::replaceWhenOnTop(p, r, a); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_page;
    QString m_route;
    RouteArgs m_args;
};
} // namespace kit_nav_detail

namespace KitNav {
bool pageOnTop(const QWidget *inside) {
    const Navigator &nav = Navigator::instance();
    const QWidget *top = nav.topWidget();
    return inside && top && nav.topKind() == Navigator::EntryKind::Page && (top == inside || top->isAncestorOf(inside));
}

void replaceWhenOnTop(QWidget *inside, const QString &route, RouteArgs args) {
    if (!inside)
        return;
    if (pageOnTop(inside)) {
        fireAndForget(AppNavigation::offNamed(route, std::move(args)), route);
        return;
    }
    QWidget *cover = Navigator::instance().topWidget();
    if (cover && cover != inside && !cover->isAncestorOf(inside))
        new kit_nav_detail::ReplaceWhenUncovered(inside, cover, route, std::move(args));
}
} // namespace KitNav
