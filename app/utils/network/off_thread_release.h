#pragma once
// Gives a large buffer back on a worker: the pages of tens of megabytes (a form's text, its body)
// hold the thread that frees them for milliseconds each, the window's thread too.
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace OffThreadRelease {
// Buffers of this size or more are worth the hand-over.
constexpr qsizetype kFrom = 1024 * 1024;

template <class T>
void release(T value) {
    // Freed inside the task, wherever the task itself is deleted afterwards.
    static_cast<void>(QtConcurrent::run([held = std::move(value)]() mutable { T gone = std::move(held); }));
}
} // namespace OffThreadRelease
