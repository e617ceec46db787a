#pragma once
#include <QObject>
#include <functional>

// Calls f once after the next frame of the top-level windows has been drawn (or at the next turn
// of the event loop when nothing is shown), unless ctx is gone by then.
void afterFrame(QObject *ctx, std::function<void()> f);
