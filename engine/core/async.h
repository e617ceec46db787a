#pragma once
// Helpers around QCoro tasks. Tasks start at once; a task object that is dropped keeps running.
#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "console.h"

namespace async_detail {
class Latch : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void fire() {
        if (done)
            return;
        done = true;
        Q_EMIT fired();
    }
Q_SIGNALS:
    void fired();
};

QCoro::Task<> guardTask(QCoro::Task<> task, QString label);

template <class T>
struct Shared {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    Latch latch;
};
template <>
struct Shared<void> {
    std::exception_ptr error;
    bool finished = false;
    Latch latch;
};

template <class T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Shared<T>> s) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            s->value.emplace(co_await std::move(task));
    } catch (...) {
        s->error = std::current_exception();
    }
    s->finished = true;
    s->latch.fire();
}

QCoro::Task<> waitLatch(Latch *latch, int ms);
} // namespace async_detail

// Starts a task without waiting for it; an exception it throws is written as a console line.
void fireAndForget(QCoro::Task<> task, const QString &label);
template <class T>
void fireAndForget(QCoro::Task<T> task, const QString &label) {
    fireAndForget([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), label);
}

// Waits for the task at most ms. On time-out returns nothing but does NOT cancel the task:
// it runs on and may still act when it completes. Exceptions of a task that finished in time
// are rethrown.
template <class T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, int ms) {
    auto s = std::make_shared<async_detail::Shared<T>>();
    async_detail::runInto<T>(std::move(task), s);
    if (!s->finished)
        co_await async_detail::waitLatch(&s->latch, ms);
    if (!s->finished)
        co_return std::nullopt;
    if (s->error)
        std::rethrow_exception(s->error);
    co_return std::move(s->value);
}

// The same for tasks without a value: true when the task finished in time.
QCoro::Task<bool> withTimeout(QCoro::Task<> task, int ms);
