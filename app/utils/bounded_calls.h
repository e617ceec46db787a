#pragma once
// Runs independent backend calls together, at most a few out at once, and hands back their
// results in the order the calls were given (not the order they came back in). A page that reads
// one record per row no longer pays one round trip per row: on a server 100 ms away, 200 reads
// one after another take 20 s, four at a time 5 s. The bound keeps a long list from flooding the
// school's server and from queueing inside the network layer, where a call's time-out would run
// while it waits for a connection.
//
// `stillWanted`, when given, is asked before each call is started: once it answers false (the
// page has gone, another school was chosen) nothing more is sent, the calls already out finish
// on their own, and the calls never started have no result. A call that throws stops further
// starts too; its exception is rethrown once the calls out have finished.
#include <QList>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace bounded_calls_detail {
template <class T>
struct Run {
    QList<std::function<QCoro::Task<T>()>> calls;
    std::function<bool()> stillWanted;
    QList<std::optional<T>> results;
    qsizetype next = 0;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<> lane(std::shared_ptr<Run<T>> run) {
    while (run->next < run->calls.size() && !run->error) {
        const std::function<bool()> wanted = run->stillWanted;
        if (wanted && !wanted())
            co_return;
        const qsizetype i = run->next++;
        const std::function<QCoro::Task<T>()> call = run->calls[i];
        try {
            T value = co_await call();
            run->results[i].emplace(std::move(value));
        } catch (...) {
            if (!run->error)
                run->error = std::current_exception();
        }
    }
}
} // namespace bounded_calls_detail

namespace BoundedCalls {
// How many reads a page keeps out at once unless it has a reason for another bound.
inline constexpr int kAtOnce = 4;

template <class T>
QCoro::Task<QList<std::optional<T>>> run(QList<std::function<QCoro::Task<T>()>> calls, int atOnce = kAtOnce,
                                         std::function<bool()> stillWanted = {}) {
    auto state = std::make_shared<bounded_calls_detail::Run<T>>();
    state->results.resize(calls.size());
    state->calls = std::move(calls);
    state->stillWanted = std::move(stillWanted);
    const qsizetype lanes = std::min<qsizetype>(std::max(atOnce, 1), state->calls.size());
    // Tasks start at once and run to their first wait, so every lane has its call out before
    // the first is awaited.
    std::vector<QCoro::Task<>> running;
    running.reserve(size_t(lanes));
    for (qsizetype l = 0; l < lanes; ++l)
        running.push_back(bounded_calls_detail::lane<T>(state));
    for (QCoro::Task<> &t : running)
        co_await std::move(t);
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->results);
}
} // namespace BoundedCalls
