#pragma once
// The module's entry, called by the host once per run on the UI thread.
#include <QStringList>

class QWidget;

struct AppHostContext {
    QWidget *window = nullptr;   // the main window; the module puts its root inside it
    QStringList arguments;       // command-line arguments, unchanged (not read by the module)
};

extern "C" {
// Returns 0 when the module started. The name is resolved by the host with dlsym.
int quorvale_app_main(AppHostContext *context);
}
