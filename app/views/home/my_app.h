#pragma once
// The root of the user interface, inside the host's main window: title, route table with "/" as
// the initial route, the 300 ms fade, language, fixed text scale and the app-wide layers. On its
// first build it registers the core controllers and starts the silent session check; after the
// first frame it makes sure the run begins on "/SplashScreen".
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/rx.h"
#include "nav/route.h"

class DebugOverlay;
class DarkModeOverlay;

class MyApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Quorvale";
    static constexpr const char *kInitialRoute = "/";

    // Builds the root into the window and opens the initial route. Once per run.
    static MyApp *start(QWidget *window);
    // True once the root's first build has run.
    static bool rootStarted();
    // The root widget in the window, or null before start (for overlays that lie over every page).
    static MyApp *root();

    // The first supported locale ("en", "af", "zu") with the device's language; English otherwise.
    static QLocale resolveLocale(const std::optional<QLocale> &device);
    // The language in force: the chosen one, or the device's resolved.
    static QLocale effectiveLocale();

    // A route's page; a page that fails to build gives the error page instead.
    static QWidget *buildPage(const RouteCtx &ctx);

    QWidget *pageHost() const { return m_pageHost; }
    DebugOverlay *debugOverlay() const { return m_debug; }
    DarkModeOverlay *darkModeOverlay() const { return m_dark; }

    // Tests: forgets the root and its first-build flag.
    static void resetForTests();

    ~MyApp() override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    explicit MyApp(QWidget *window);
    void firstBuild();
    void initHook();
    void wireHooks();
    void applyLocale();

    QPointer<QWidget> m_window;
    DebugOverlay *m_debug = nullptr;
    DarkModeOverlay *m_dark = nullptr;
    QWidget *m_pageHost = nullptr;
    Notifier m_refreshRequests;
};
