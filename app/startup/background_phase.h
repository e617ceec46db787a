#pragma once
// What the start-up moves out of the way of the first frame: caches, the offline queue, the
// remaining controllers, remote configuration, data-version polling, update checks, local
// notifications, push messaging and the permission managers. Each step writes its own line on
// failure and none stops the phase.
#include <QString>
#include <qcoro/qcorotask.h>

namespace BackgroundPhase {
QCoro::Task<> run();
}

class PerformanceOptimizer {
public:
    static void optimizeControllers();
    static void optimizeElectionsSystem();
    static void optimizeNetwork();
    static void optimizeImages();
};
