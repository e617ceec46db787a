#pragma once
// The module's entry, called by the host once per run on the UI thread.
#include <QStringList>
#include <functional>

class QWidget;

struct AppHostContext {
    QWidget *window = nullptr;   // the main window; the module puts its root inside it
    QStringList arguments;       // command-line arguments, unchanged (not read by the module)
    // The window is shown once the module's first frame is drawn. A module whose start-up must finish
    // some steps before that frame calls holdFirstFrame() inside the entry and releaseFirstFrame()
    // later, once. Both are set by the host and stay valid for the whole run.
    std::function<void()> holdFirstFrame;
    std::function<void()> releaseFirstFrame;
};

extern "C" {
// Returns 0 when the module started. The name is resolved by the host with dlsym.
int quorvale_app_main(AppHostContext *context);
}
