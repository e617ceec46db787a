#pragma once
// The module's entry, called by the host once per run on the UI thread.
#include <QStringList>
#include <functional>

class QWidget;

struct AppHostContext {
    QWidget *window = nullptr;   // the main window; the module puts its root inside it
    QStringList arguments;       // command-line arguments, unchanged (not read by the module)
    // The window shows the host's start-up picture until the module's first frame is let through,
    // once the entry has returned. A module whose start-up must finish some steps before that frame
    // calls holdFirstFrame() inside the entry and releaseFirstFrame() later, once. Both are set by
    // the host and stay valid for the whole run.
    std::function<void()> holdFirstFrame;
    std::function<void()> releaseFirstFrame;
    // The start-up picture the window shows in front of all else until the module's first frame is let
    // through (drawn by the host before the module was loaded; null when there is none). The module
    // may keep it as its own start-up picture: it takes it by setting this to null and owns it from
    // then on; the host then puts it beneath the module's widgets when it lets the first frame
    // through. A picture not taken is deleted then.
    QWidget *splash = nullptr;
};

extern "C" {
// Returns 0 when the module started. The name is resolved by the host with dlsym.
int quorvale_app_main(AppHostContext *context);
}
