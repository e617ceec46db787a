/*
 * Runs tasks detached, logging their exceptions, or against a deadline, where task and timer race
 * to fire one shared latch.
 */
#include "async.h"

#include "clock.h"

namespace async_detail {
// Parameters are by value because the coroutine can outlive the call that started it.
QCoro::Task<> guardTask(QCoro::Task<> task, QString label) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        Console::line(label + ": " + QString::fromUtf8(e.what()));
    } catch (...) {
        Console::line(label + ": unknown error");
    }
}

QCoro::Task<> waitLatch(Latch *latch, int ms) {
    // The latch may outlive this wait (the task runs on), so the timer only fires it once.
    ClockTimer *timer = Clock::createTimer(nullptr, ms, true);
    QObject::connect(timer, &ClockTimer::timeout, latch, [latch] { latch->fire(); });
    timer->start();
    co_await qCoro(latch, &Latch::fired);
    timer->stop();
    timer->deleteLater();
}
} // namespace async_detail

void fireAndForget(QCoro::Task<> task, const QString &label) { async_detail::guardTask(std::move(task), label); }

QCoro::Task<bool> withTimeout(QCoro::Task<> task, int ms) {
    auto s = std::make_shared<async_detail::Shared<void>>();
    async_detail::runInto<void>(std::move(task), s);
    // A task that ended without suspending has already fired the latch, which emits only once:
    // waiting now would never wake, even at the deadline.
    if (!s->finished)
        co_await async_detail::waitLatch(&s->latch, ms);
    // Timer and task wake the wait alike; this flag tells which it was.
    if (!s->finished)
        co_return false;
    if (s->error)
        std::rethrow_exception(s->error);
    co_return true;
}
