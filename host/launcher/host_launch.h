#pragma once
// What the executable hands to the host module (data/libhost.so) once the window's first frame, the
// splash, is on screen. The executable itself needs only Qt Widgets; the host module brings the
// engine (network, storage, secret store) and the platform plug-ins, and loads the application module.
#include <QStringList>
#include <functional>

class QWidget;

struct HostLaunch {
    QWidget *window = nullptr;  // the main window, shown with its first frame drawn
    QWidget *splash = nullptr;  // the splash picture in front of all else in the window (a child of it)
    QStringList arguments;      // the command line, taken before the application object read it
    // QUORVALE_BENCH_FIRST_FRAME=1: the host reports the application module's first frame and quits.
    bool bench = false;
    std::function<qint64()> msSinceStart;
    // Set by the host module: called once the event loop has ended, while the application object
    // still exists.
    std::function<void()> finish;
};

extern "C" {
// Returns 0 when the host and the application module started; otherwise the host has said why on
// the console and the program ends with exit code 1. The name is resolved with dlsym.
int quorvale_host_main(HostLaunch *launch);
}
