#pragma once
// Application restart: ends this run and starts the program again with the same arguments.
#include <qcoro/qcorotask.h>

class IRestart {
public:
    static constexpr const char *kPluginName = "Restart";
    virtual ~IRestart() = default;
    // False when the new process could not be started (this run then goes on).
    virtual QCoro::Task<bool> restartApp() = 0;
};
