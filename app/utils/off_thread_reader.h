#pragma once
// Reading a large reply value into records on a worker thread, so the window's thread gets only
// the finished records. Readers must be plain functions of the value (no controllers, no
// widgets); their console lines are safe from any thread.
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "core/json.h"

namespace OffThreadReader {
// Lists from this many items on are read on a worker: the one rule for every reader, whether the
// list is the value, lies under its "data" (isLarge) or elsewhere (the read taking a count).
constexpr size_t kLargeListItems = 500;
constexpr bool isLargeList(size_t items) { return items >= kLargeListItems; }
bool isLarge(const Json &value);

// The one worker that parses large replies, reads them into records and frees them. On one
// thread the allocator reuses the memory a reply freed for the next one; spread over the pool,
// every thread grows its own heap and the freed memory stays resident.
QThreadPool *pool();

namespace detail {
template <class R>
QCoro::Task<R> ready(R value) {
    co_return value;
}
// The result is taken out of the future, not copied from it: a copy would leave a list shared with
// the future's store, and a value that is not shared (a Json) copied whole on the window's thread.
template <class R>
QCoro::Task<R> finish(QFuture<R> reading) {
    co_await QFuture<void>(reading); // rethrows what the reader threw
    co_return reading.takeResult();
}
} // namespace detail

// Not itself a coroutine: GCC 12 copies a coroutine's by-value parameters into its frame, and a
// large value must be moved to the worker, never copied on the window's thread.
template <class R>
QCoro::Task<R> read(Json value, R (*reader)(const Json &)) {
    if (!isLarge(value))
        return detail::ready(reader(value));
    QFuture<R> reading = QtConcurrent::run(pool(), [v = std::move(value), reader] { return reader(v); });
    return detail::finish(std::move(reading));
}

// The same for a reader that keeps the value it was given (moved to it, never copied); the reader
// may carry what it needs besides (a lambda's captures).
template <class F>
auto read(Json value, F reader) -> QCoro::Task<std::decay_t<std::invoke_result_t<F &, Json &&>>> {
    using R = std::decay_t<std::invoke_result_t<F &, Json &&>>;
    if (!isLarge(value))
        return detail::ready<R>(reader(std::move(value)));
    QFuture<R> reading =
        QtConcurrent::run(pool(), [v = std::move(value), reader = std::move(reader)]() mutable { return reader(std::move(v)); });
    return detail::finish(std::move(reading));
}

// The same for a value whose list lies elsewhere (under another key, or read apart from it by the
// gateway): `items` is that list's length. The reader may be any function of the value.
template <class V, class F>
auto read(V value, size_t items, F reader) -> QCoro::Task<std::decay_t<std::invoke_result_t<const F &, const V &>>> {
    using R = std::decay_t<std::invoke_result_t<const F &, const V &>>;
    if (!isLargeList(items))
        return detail::ready<R>(reader(value));
    QFuture<R> reading = QtConcurrent::run(pool(), [v = std::move(value), reader = std::move(reader)] { return reader(v); });
    return detail::finish(std::move(reading));
}
} // namespace OffThreadReader
