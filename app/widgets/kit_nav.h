#pragma once
// Replacing navigations for work that ends after a wait (a reply, a timer): replacing the top
// entry then would replace whatever the user opened meanwhile (a dialog over the page, or a page
// they went on to), so these act only for the page that asked.
#include <QString>
#include <functional>

#include "nav/route.h"

class QWidget;

namespace KitNav {
// Whether the top entry of the navigator is the page holding `inside` (no dialog or sheet over it).
bool pageOnTop(const QWidget *inside);
// Runs `act` while the page holding `inside` is the top entry; when something lies over it, once
// that has gone and the page is on top again. Nothing happens when the page leaves the stack first.
void whenOnTop(QWidget *inside, std::function<void()> act);
// whenOnTop with AppNavigation::offNamed(route, args): the page makes way for the named route.
void replaceWhenOnTop(QWidget *inside, const QString &route, RouteArgs args = {});
} // namespace KitNav
