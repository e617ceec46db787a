#pragma once
// Runs a callback once after the first frame of a window that may not be shown yet (the host
// shows the main window only when the start-up lets it). Without a window: at the next turn of
// the event loop.
#include <functional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace FirstFrame {
void after(QWidget *window, std::function<void()> f);
// Completes after the window's next (or first) frame, or after timeoutMs without one.
QCoro::Task<> drawn(QWidget *window, int timeoutMs);
}
