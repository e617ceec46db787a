/*
 * Puts a splash picture into the window, keeps it at the window's size, and removes it after the
 * navigator has a route. show() names the picture and handOver() finds it by that name among the
 * window's direct children, so show() has to run first; without a picture handOver() does nothing.
 */
#include "startup_splash.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/navigator.h"
#include "views/home/splash_view.h"

namespace startup_splash_detail {
constexpr const char *kName = "startupSplash";
// Longer than the first page's fade, so the page is whole before the picture beneath it goes.
constexpr int kLeaveAfterMs = 600;

// Keeps the picture the size of the window.
class Cover : public QObject {
public:
    // Owned by the picture, so the filter on the window ends with it.
    Cover(QWidget *window, QWidget *picture) : QObject(picture), m_picture(picture) { window->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Resize && m_picture)
            m_picture->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> m_picture;
};
} // namespace startup_splash_detail

void StartupSplash::show(QWidget *window, QWidget *picture) {
    const bool given = picture && picture->parentWidget() == window;
    if (!given)
        picture = new SplashView(window);
    picture->setObjectName(QString::fromLatin1(startup_splash_detail::kName));
    picture->setGeometry(window->rect());
    new startup_splash_detail::Cover(window, picture);
    // A new picture goes beneath its siblings; a given one keeps its place in the stack.
    if (!given)
        picture->lower();
    picture->show();
}

void StartupSplash::handOver(QWidget *window) {
    QPointer<QWidget> picture = window->findChild<QWidget *>(QString::fromLatin1(startup_splash_detail::kName), Qt::FindDirectChildrenOnly);
    if (!picture)
        return;
    auto leave = [picture] {
        if (picture)
            QTimer::singleShot(startup_splash_detail::kLeaveAfterMs, picture.data(), &QObject::deleteLater);
    };
    if (!Navigator::instance().currentRoute().isEmpty()) {
        leave();
        return;
    }
    // Child of the picture, so the connection ends if the picture goes first; otherwise it is
    // dropped after the first route that is not empty.
    auto *once = new QObject(picture);
    QObject::connect(&Navigator::instance(), &Navigator::routeChanged, once, [once, leave](const QString &route) {
        if (route.isEmpty())
            return;
        leave();
        once->deleteLater();
    });
}
