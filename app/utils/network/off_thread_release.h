#pragma once
// Gives a large buffer back on a worker: the pages of tens of megabytes (a form's text, its body)
// hold the thread that frees them for milliseconds each, the window's thread too. Freed on the
// large replies' one worker, whose heap takes the memory back for the next large value.
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "utils/off_thread_reader.h"

namespace OffThreadRelease {
// Buffers of this size or more are worth the hand-over.
constexpr qsizetype kFrom = 1024 * 1024;

// Values handed over so far, by every thread (tests tell by it that a value went to be freed).
quint64 handedOver();
namespace detail {
void countHandedOver();
}

template <class T>
void release(T value) {
    detail::countHandedOver();
    // Freed inside the task, wherever the task itself is deleted afterwards.
    static_cast<void>(QtConcurrent::run(OffThreadReader::pool(), [held = std::move(value)]() mutable { T gone = std::move(held); }));
}
} // namespace OffThreadRelease
