#include "widgets/kit_nav.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "core/async.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"

namespace KitNav {
bool pageOnTop(const QWidget *inside) {
    const Navigator &nav = Navigator::instance();
    const QWidget *top = nav.topWidget();
    return inside && top && nav.topKind() == Navigator::EntryKind::Page && (top == inside || top->isAncestorOf(inside));
}

void whenOnTop(QWidget *inside, std::function<void()> act) {
    if (!inside || !act)
        return;
    if (pageOnTop(inside)) {
        act();
        return;
    }
    const QWidget *top = Navigator::instance().topWidget();
    if (top && (top == inside || top->isAncestorOf(inside)))
        return; // inside a dialog or sheet: no page to wait for
    // Once uncovered, the page is looked at again on the next turn of the event loop: the
    // navigator is still closing entries then, and a page that makes way would take its place.
    QPointer<QWidget> page(inside);
    Navigator::instance().whenOnTop(inside, [page, act = std::move(act)] {
        if (page)
            QMetaObject::invokeMethod(page, [page, act] { whenOnTop(page, act); }, Qt::QueuedConnection);
    });
}

void replaceWhenOnTop(QWidget *inside, const QString &route, RouteArgs args) {
    whenOnTop(inside, [route, args] { fireAndForget(AppNavigation::offNamed(route, args), route); });
}
} // namespace KitNav
