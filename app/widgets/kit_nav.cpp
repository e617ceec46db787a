#include "widgets/kit_nav.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "core/async.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"

namespace kit_nav_detail {
// Watches the entry that covers a page waiting to act; when it is hidden (closed, or covered in
// turn) the page is looked at again. Owned by the page, so it goes with it.
class WhenUncovered : public QObject {
public:
    WhenUncovered(QWidget *page, QWidget *cover, std::function<void()> act) : QObject(page), m_page(page), m_act(std::move(act)) {
        cover->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            deleteLater();
            // Queued: the navigator is still closing or placing entries.
            if (QWidget *page = m_page)
                QMetaObject::invokeMethod(page, [p = m_page, act = m_act] { KitNav::whenOnTop(p, act); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_page;
    std::function<void()> m_act;
};
} // namespace kit_nav_detail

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
    QWidget *cover = Navigator::instance().topWidget();
    if (cover && cover != inside && !cover->isAncestorOf(inside))
        new kit_nav_detail::WhenUncovered(inside, cover, std::move(act));
}

void replaceWhenOnTop(QWidget *inside, const QString &route, RouteArgs args) {
    whenOnTop(inside, [route, args] { fireAndForget(AppNavigation::offNamed(route, args), route); });
}
} // namespace KitNav
