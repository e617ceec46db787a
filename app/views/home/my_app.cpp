/*
 * Builds the root widget of the user interface inside the host window and ties the controllers,
 * the navigator and the widget kit together. start() constructs the root, queues the first-frame
 * check, runs the first build and then opens the initial route; the order counts, because the
 * constructor gives the navigator its route table and firstBuild() its page host. The root
 * pointer, the first-build flag and the toast host sit at file level and can outlast a root. The
 * hooks mostly look their controller up at the moment they are called, so a controller that is
 * absent gives a plain fallback such as false or an empty string.
 */
#include "my_app.h"
#include "views/media/universal_learner_scanner.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include "bindings/init_controllers.h"
#include "controllers/settings/localization_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/home/utils_controller.h"
#include "controllers/channels/channel_controller.h"
#include "utils/image_cache/app_image_cache.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "custom_error.h"
#include "debug_overlay.h"
#include "nav/auth_middleware.h"
#include "not_found_page.h"
#include "routes/app_pages.h"
#include "routes/not_available_page.h"
#include "routes/page_registry.h"
#include "startup/app_errors.h"
#include "startup/first_frame.h"
#include "startup/screen_values.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "widgets/activity_detector.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/kit_env.h"
#include "utils/constants.h"
#include "utils/k_toasties.h"
#include "utils/urls.h"
#include "views/channels/menu_drawer.h"
#include "views/home/drawer_menu_list.h"
#include "views/home/keyboard_back.h"
#include "views/home/mouse_drag_scroll.h"
#include "views/home/splash_screen.h"
#include "widgets/toasts/toast_host.h"
#include "services/settings/app_update_services.h"
#include "services/settings/rating_service.h"
#include "views/settings/settings_dialogs.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/settings/grouped_settings_menu.h"

namespace my_app_detail {
// Empties itself when the window deletes the widget, so a later start() builds a new root instead
// of returning a dangling pointer.
QPointer<MyApp> root;
// Stays true after a root is destroyed: a second root in the same run skips controller
// registration and the session check.
bool started = false;
QPointer<ToastHost> toasts;
} // namespace my_app_detail

bool MyApp::rootStarted() { return my_app_detail::started; }

MyApp *MyApp::root() { return my_app_detail::root.data(); }

// Deleting the two objects empties their QPointers, so the flag alone is cleared by hand. Before
// any start both pointers are null and the deletes do nothing.
void MyApp::resetForTests() {
    delete my_app_detail::root.data();
    delete my_app_detail::toasts.data();
    my_app_detail::started = false;
}

QLocale MyApp::resolveLocale(const std::optional<QLocale> &device) {
    return LocalizationController::resolveLocale(device, LocalizationController::supportedLocales());
}

QLocale MyApp::effectiveLocale() {
    // The constructor applies the language before firstBuild() has run initControllers(), so on a
    // first start the controller may not exist yet and the device's language decides.
    if (auto *l = Di::tryFind<LocalizationController>())
        return l->appliedLocale.get();
    return resolveLocale(LocalizationController::deviceLocale());
}

// No exception from a page builder gets past this method: it is reported with the route's name and
// the user sees the error page.
QWidget *MyApp::buildPage(const RouteCtx &ctx) {
    try {
        QWidget *page = PageRegistry::build(ctx);
        // The registry stands in with its "not available" page for a builder that failed.
        if (page && qobject_cast<NotAvailablePage *>(page) && PageRegistry::has(ctx.builderKey)) {
            delete page;
            return new CustomError();
        }
        return page ? page : new NotFoundPage();
    } catch (const std::exception &e) {
        AppErrors::report(QStringLiteral("Error building %1: %2").arg(ctx.name, QString::fromUtf8(e.what())));
    } catch (...) {
        AppErrors::report(QStringLiteral("Error building ") + ctx.name);
    }
    return new CustomError();
}

// A second call while the root lives returns that root and ignores its `window` argument.
MyApp *MyApp::start(QWidget *window) {
    if (my_app_detail::root)
        return my_app_detail::root;
    auto *app = new MyApp(window);
    // Set before the two steps below, so code they run can already find the widget through root().
    my_app_detail::root = app;
    // Goes before firstBuild() so that the root error handler is in place when the controllers are
    // created.
    app->initHook();
    app->firstBuild();
    // Needs the page host that firstBuild() hands to the navigator.
    fireAndForget(Navigator::instance().offAllNamed(QString::fromLatin1(kInitialRoute)), QStringLiteral("Initial route"));
    return app;
}

MyApp::MyApp(QWidget *window) : QWidget(window), m_window(window) {
    setObjectName(QStringLiteral("myApp"));
    // Taken from the window, because this widget has not been laid out yet; resizeEvent() later
    // replaces it with the root's own size.
    ScreenValues::update(QSizeF(window->size()));
    window->setWindowTitle(QString::fromLatin1(kTitle));
    // A window that comes with a layout keeps it, margins included, and the root is added to it.
    if (!window->layout()) {
        auto *l = new QVBoxLayout(window);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    window->layout()->addWidget(this);

    // Text scale fixed at 1: sizes in pixels, whatever the desktop's text size.
    QFont f(QStringLiteral("Noto Sans"));
    f.setPixelSize(14);
    setFont(f);

    installAppRoutes();
    // A page meant for another role of the school is refused before its binding and its page are
    // set up: either would load and send.
    Navigator::instance().setRoutes(&appPages(), &MyApp::buildPage, &permissionNeededPage);
    Navigator::instance().setErrorPage([] { return new CustomError(); });
    Navigator::instance().setDefaultTransition(Transition::Fade, 300);
    applyLocale();
}

// Both pointers lead to objects the hooks do not own; refreshRequests points into this very widget
// and would dangle. The other hooks capture nothing from the root, so they may stay set.
MyApp::~MyApp() {
    auto &h = PageFrameEnv::hooks();
    h.refreshRequests = nullptr;
    h.languageChanged = nullptr;
}

void MyApp::initHook() {
    AppErrors::installRootHandler();
    FirstFrame::after(m_window, [] {
        Navigator &nav = Navigator::instance();
        const QString route = nav.currentRoute();
        Console::line(QStringLiteral("🔍 Current route on app init: ") + route);
        const QString splash = AuthMiddleware::splashRoute;
        // Example: start() asked for "/". If that is still the current route after the first
        // frame, the splash route replaces it; if a redirect has already led to the splash route,
        // nothing more happens.
        if (route != splash) {
            Console::line(QStringLiteral("🔄 Forcing navigation from ") + route + QStringLiteral(" to ") + splash);
            fireAndForget(nav.offAllNamed(splash), QStringLiteral("Forced navigation"));
        }
    });
}

void MyApp::firstBuild() {
    if (!my_app_detail::started) {
        my_app_detail::started = true;
        // Set once per run, so it captures the window's guarded pointer by value and not `this`,
        // which a later root would replace.
        setReloadScheduler([w = m_window](std::function<void()> f) { FirstFrame::after(w, std::move(f)); });
        // Has to precede the session check and wireHooks(), as both look up controllers and skip
        // what they do not find.
        initControllers();
        if (auto *users = Di::tryFind<UserController>())
            fireAndForget(users->checkLocal(false), QStringLiteral("Session check"));
    }
    // The snack-bar host of the window (toasts and titled snack bars of every subsystem).
    if (!my_app_detail::toasts)
        my_app_detail::toasts = new ToastHost(m_window);
    wireHooks();

    // The app-wide layers, outside in: fixed text scale (this), activity detection (app activity
    // service), dark-mode colour inversion (display settings), the debug overlay, the pages.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    new ActivityDetector(this);
    // Built from the inside out: the page host goes into the debug overlay, that into the
    // dark-mode layer, and just the outermost one is added to the layout.
    m_pageHost = new QWidget();
    m_pageHost->setObjectName(QStringLiteral("pageHost"));
    m_debug = new DebugOverlay(m_pageHost);
    m_dark = new DarkModeOverlay(m_debug, m_window, this);
    layout->addWidget(m_dark);
    Navigator::instance().setHost(m_pageHost);
    KeyboardBack::install(this);
    // Scrollables follow a mouse drag as they follow a finger.
    MouseDragScroll::install(this);
}

// Runs from the constructor and again on each change of the applied locale. The default serves
// QLocale objects created afterwards; setLocale() passes the language down to child widgets that
// have none of their own.
void MyApp::applyLocale() {
    const QLocale l = effectiveLocale();
    QLocale::setDefault(l);
    setLocale(l);
}

void MyApp::wireHooks() {
    // Image addresses resolved for one school are not reused for the next.
    if (auto *channels = Di::tryFind<ChannelController>())
        channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::ImageCache, channels,
                                      [](ChannelsModel) -> QCoro::Task<> {
                                          AppImageCache::clearCache();
                                          co_return;
                                      });
    // The kit's busy flag is the app-wide one.
    if (auto *misc = Di::tryFind<MiscellaneousController>()) {
        KitEnv::setBusyFlag(&misc->isLoading);
        // The kit holds a pointer into the controller, so it is dropped when the controller goes.
        // The connection has no link to the root and works even after the root is gone.
        connect(misc, &QObject::destroyed, [] { KitEnv::setBusyFlag(nullptr); });
        // Both kinds of request end in one notifier. It says that something is due;
        // takeRefreshList and takePageRefresh then tell what.
        connect(&misc->refreshList, &Notifier::changed, &m_refreshRequests, &Notifier::notify);
        connect(&misc->pagesToRefresh, &Notifier::changed, &m_refreshRequests, &Notifier::notify);
    }
    if (auto *loc = Di::tryFind<LocalizationController>())
        connect(&loc->appliedLocale, &Notifier::changed, this, &MyApp::applyLocale);
    // Asked afresh on each call, so a change of language needs no new wiring. A language other
    // than the two listed, French for instance, counts as English.
    KitEnv::setLanguageProvider([] {
        switch (effectiveLocale().language()) {
        case QLocale::Afrikaans: return KitEnv::Language::Afrikaans;
        case QLocale::Zulu: return KitEnv::Language::Zulu;
        default: return KitEnv::Language::English;
        }
    });

    auto &h = PageFrameEnv::hooks();
    h.menuIconsMode = [] {
        auto *u = Di::tryFind<UtilsController>();
        return u && u->isMenuIconsMode.get();
    };
    // Reads and clears in one step: the first caller gets true and the next gets false until the
    // flag is set again.
    h.takeRefreshList = [] {
        auto *m = Di::tryFind<MiscellaneousController>();
        if (!m || !m->refreshList.get())
            return false;
        m->refreshList.set(false);
        return true;
    };
    // Takes one title out of the list and leaves the rest. With "A", "B", "A" waiting, asking for
    // "A" returns true and leaves "B"; asking for "A" again returns false.
    h.takePageRefresh = [](const QString &title) {
        auto *m = Di::tryFind<MiscellaneousController>();
        if (!m || !m->pagesToRefresh.get().contains(title))
            return false;
        m->pagesToRefresh.mutate([&](QStringList &l) { l.removeAll(title); });
        return true;
    };
    h.refreshRequests = &m_refreshRequests;
    if (auto *loc = Di::tryFind<LocalizationController>())
        h.languageChanged = &loc->appliedLocale;
    // From here on, hooks guarded by a null check keep a function set earlier, by a previous root
    // for example. The hooks above are overwritten for each new root.
    if (!h.scanLearner)
        h.scanLearner = [](std::function<void(const QString &)> onScanned) {
            UniversalLearnerScanner::openForSearch(std::move(onScanned));
        };
    if (!h.settingsMenu)
        h.settingsMenu = [](std::function<void()> logOutPressed, QWidget *parent) -> QWidget * {
            return new GroupedSettingsMenu(std::move(logOutPressed), parent);
        };
    // The settings area's dialogs for services without widgets.
    RatingService::setDialogPresenter([] { return SettingsDialogs::askForRating(); });
    DesktopUpdateService::setPresenter(
        [](const UpdateInfo &u) { fireAndForget(SettingsDialogs::offerUpdate(u), QStringLiteral("Update offer")); });
    // The drawer's school header.
    if (!h.drawerHeader)
        h.drawerHeader = [](QWidget *parent) -> QWidget * { return new MenuDrawer({}, true, parent); };
    // The drawer's list of the school's menu.
    if (!h.drawerMenu)
        h.drawerMenu = [](QWidget *parent) -> QWidget * { return new DrawerMenuList(parent); };
    if (!h.orgType)
        h.orgType = [] {
            auto *c = Di::tryFind<ChannelController>();
            return c ? c->selectedChannel.get().org_type : QString();
        };
    if (!h.userEmail)
        h.userEmail = [] {
            auto *u = Di::tryFind<UserController>();
            return u ? u->sessionUser.get().email : QString();
        };
    // The developer panel is not in this version: its drawer entry opens the notice any page not
    // built opens, rather than closing the drawer and doing nothing.
    if (!h.developerPanel)
        h.developerPanel = []() -> QWidget * { return new NotAvailablePage(QStringLiteral("/developerPanel")); };
    if (!h.logOutUser)
        h.logOutUser = [] {
            if (auto *u = Di::tryFind<UserController>())
                fireAndForget(u->logOutUser(), QStringLiteral("Sign-out"));
        };

    // The kit's addresses follow the active host.
    Constants::setActiveHostSource([] { return URLS::activeDomain(); });
    // The splash screen waits for the web view to be marked ready.
    SplashScreen::setReadyCheck([]() -> QCoro::Task<> {
        // Without the controller the coroutine ends at once, so the splash screen is not held up.
        if (auto *m = Di::tryFind<MiscellaneousController>())
            co_await m->checkWebview();
    });
    // The first redirect of the start-up guard marks the web view ready.
    AuthMiddleware::setFirstRedirectCallback([] {
        // Started without waiting, so the redirect goes on while the check runs.
        if (auto *m = Di::tryFind<MiscellaneousController>())
            fireAndForget(m->checkWebview(), QStringLiteral("checkWebview"));
    });
}

void MyApp::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    ScreenValues::update(QSizeF(e->size()));
}
