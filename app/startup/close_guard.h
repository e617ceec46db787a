#pragma once
// Closing the main window while a change is still on its way to the backend asks first: the
// change may not be saved if the program ends before the answer. Writes queued offline are kept
// on disk and are not asked about. So does closing it over a page holding unsaved input
// (UnsavedInput).
#include <functional>

class QWidget;

namespace CloseGuard {
// Watches the window's close; `writesOut` says how many writes are out (the gateway's count when
// empty).
void install(QWidget *window, std::function<int()> writesOut = {});
} // namespace CloseGuard
