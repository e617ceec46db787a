#pragma once
// Waiting for the program's requests to be answered, rather than for a fixed time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "stand_in_backend.h"
#include "test_util.h"
#include "utils/network/exit_safe_client.h"

namespace testutil {
// Serves events until no request of the program is still out and none has started for a few turns
// of the event loop: every answer has come (or its request gave up) and been taken in. An answer
// taken in may start the next request from a queued call or a short timer, so quiet means quiet
// over a few turns and a few frames' time, not at one look. False when requests were still out at
// the end of the time.
inline bool waitForAnswers(int timeoutMs = scaledWaitMs(10000)) {
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    int quietTurns = 0;
    while (total.elapsed() < timeoutMs) {
        if (exitSafeClientsBusy()) {
            quietTurns = 0;
            quiet.restart();
        } else if (++quietTurns >= 3 && quiet.elapsed() >= 30) {
            return true;
        }
        serveEvents(10);
    }
    // Name what is still out, so a failure under load says which answer never came.
    for (const QString &reply : exitSafeClientsOutstanding())
        std::fprintf(stderr, "waitForAnswers: still out after %d ms: %s\n", timeoutMs, qPrintable(reply));
    for (const QString &action : StandInBackend::heldEverywhere())
        std::fprintf(stderr, "waitForAnswers: reply to %s held, not released\n", qPrintable(action));
    return false;
}

// Serves events until the program is quiet: every answer in and taken in, and the window idle after
// it (drainEvents), again while that starts other requests. False when requests were still out at
// the end of the time. Where a test keeps a reply out on purpose, drainEvents() alone is the wait.
inline bool settle(int timeoutMs = scaledWaitMs(10000)) {
    QElapsedTimer total;
    total.start();
    do {
        if (!waitForAnswers(int(std::max<qint64>(1, timeoutMs - total.elapsed()))))
            return false;
        drainEvents();
    } while (exitSafeClientsBusy() && total.elapsed() < timeoutMs);
    return !exitSafeClientsBusy();
}
} // namespace testutil
