#include "first_frame.h"

#include <QTimer>
#include <QWidget>

#include "core/async.h"
#include "ui/after_frame.h"

void FirstFrame::after(QWidget *window, std::function<void()> f) {
    if (!window) {
        QTimer::singleShot(0, [f = std::move(f)] { f(); });
        return;
    }
    // The entry marks the held-back main window, so afterFrame waits for its first paint; a
    // window not marked yet (tests build the root directly) is marked here.
    if (!window->isVisible())
        window->setProperty(kAwaitingFirstFrame, true);
    afterFrame(window, std::move(f));
}

QCoro::Task<> FirstFrame::drawn(QWidget *window, int timeoutMs) {
    auto latch = std::make_shared<async_detail::Latch>();
    after(window, [latch] { latch->fire(); });
    if (!latch->done)
        co_await async_detail::waitLatch(latch.get(), timeoutMs);
}
