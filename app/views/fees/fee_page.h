#pragma once
// What the parents' fee screens share around their content: the spinner view shown while the first load runs, the switch between the loading, error and data
// views, the round refresh button, the first load once the page is up, and the reading of a list
// with its log lines.
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class KButton;
class QRect;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace FeePage {
// A centred "Loading" spinner `top` pixels down.
QWidget *loadingView(int top);
// The loading view while `loading` and nothing is shown yet, else the error view when there is an
// error, else the data view.
void showView(QStackedWidget *views, QWidget *loadingView, QWidget *errorView, QWidget *dataView, bool loadingFirst, bool failed);
// A borderless blue refresh icon button `width` wide, named "Refresh".
KButton *refreshButton(int width, const QString &objectName, std::function<void()> onTap);
// Runs `load` once the page's constructor is over (never once the page has gone).
void loadSoon(QWidget *page, std::function<void()> load);
// Scrolls `page` so that `area` (in its content's coordinates) is in view with `margin` pixels
// around it, and clear of the `bottomInset` pixels at the view's bottom that something floats over.
void keepInView(QScrollArea *page, const QRect &area, int margin, int bottomInset);
// The list `call` reads; nothing when it failed. `loadedLine` (with %1 for the count) or
// `errorPrefix` and the failure go to the fee log.
QCoro::Task<std::optional<Json>> readList(QCoro::Task<Json> call, QString loadedLine, QString errorPrefix);
} // namespace FeePage
