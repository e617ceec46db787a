#pragma once
// The host module (data/libhost.so): the start after the executable has drawn the splash. It
// registers the platform plug-ins, loads the application module (data/libapp.so) and calls its
// entry, lets the module's first frame through when the module allows it, and after that frame
// starts the theme watcher and the device module.
#include <QObject>
#include <QPointer>
#include <memory>

#include "app_entry.h"
#include "host_launch.h"
#include "theme_watcher.h"
#include "window_frame.h"

class DeviceModule;

using AppEntry = int (*)(AppHostContext *);

class HostSession : public QObject {
    Q_OBJECT
public:
    explicit HostSession(HostLaunch &launch);
    ~HostSession() override;

    // Registers the plug-ins and calls the module's entry. False when the module did not start: the
    // reason is on the console and the plug-ins are cleared again.
    bool start(AppEntry entry);

    // The module's first frame is let through once its entry has returned and every hold is released:
    // the splash leaves the front (the module's own start-up picture then, if it took it).
    bool revealed() const { return m_revealed; }
    bool hasDrawnModuleFrame() const { return m_frameDrawn; }

Q_SIGNALS:
    void moduleFrameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reveal();
    void markModuleFrame();

    HostLaunch &m_launch;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_splash;
    ThemeWatcher m_theme;
    WindowFrame m_frame;
    std::shared_ptr<DeviceModule> m_devices;
    AppHostContext m_context;
    int m_holds = 0;
    bool m_entryReturned = false;
    bool m_revealed = false;
    bool m_paintSeen = false;
    bool m_frameDrawn = false;
};

// Loads the application module at `appModulePath` and starts a session on `launch` (kept until
// launch.finish runs). Returns 0, or 1 when the module is missing, broken or did not start.
int startHost(HostLaunch &launch, const QString &appModulePath);
