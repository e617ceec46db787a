#pragma once
// How much slower this build runs the same test, for the budgets and waits tests give in the
// normal build's terms.
#include <QtGlobal>

namespace testutil {
// How many times longer the window's thread takes over the same work in this build. The sanitizers'
// build (make sanitize) checks every memory access and arithmetic step, and its suite runs beside
// other instrumented test programs: the same list takes a few times as long to build and draw.
// ThreadSanitizer (a build of a few test areas with -fsanitize=thread) records every access for
// the race check and costs more again (pictures answered after another write of the maps held the
// window 44 ms for 5 normally).
#if defined(__SANITIZE_THREAD__) // gcc; clang names both through __has_feature
inline constexpr int kBuildSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kBuildSlowdown = 4;
#elif defined(__has_feature)
inline constexpr int kBuildSlowdown = __has_feature(thread_sanitizer) ? 10 : __has_feature(address_sanitizer) ? 4 : 1;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

// A budget for how long the window's thread may stand still, given for the normal build and held
// by this one: the same in the normal build, scaled in an instrumented one.
constexpr qint64 stallBudgetMs(qint64 normalMs) { return normalMs * kBuildSlowdown; }

// A wall-clock wait given for the normal build (for timers of the program to run, or for something
// not to happen), as long in this build's terms.
constexpr int scaledWaitMs(int normalMs) { return normalMs * kBuildSlowdown; }
} // namespace testutil
