#pragma once
#include <QObject>
#include <functional>

// Property of a top-level window that is kept hidden until its first frame: while it is true,
// afterFrame waits for that window's first paint.
inline constexpr const char *kAwaitingFirstFrame = "awaitingFirstFrame";

// Calls f once after the next frame of the top-level windows has been drawn (or at the next turn
// of the event loop when nothing is shown), unless ctx is gone by then.
void afterFrame(QObject *ctx, std::function<void()> f);
