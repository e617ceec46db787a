#include "backend_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "core/settings.h"
#include "nav/auth_middleware.h"
#include "nav/route_bindings.h"
#include "plugins/plugins.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "services/assessments/scanner_service.h"
#include "services/dashboard/dashboard_service.h"
#include "services/learners/school_directory.h"
#include "startup/app_errors.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "stores/secret_store.h"
#include "ui/navigator.h"
#include "utils/constants.h"
#include "utils/feature_flags.h"
#include "image_cache_root.h"
#include "test_util.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/offline_write_queue.h"
#include "utils/urls.h"
#include "views/classroom/learner_dialog.h"
#include "views/classroom/mark_absent_opener.h"
#include "views/home/my_app.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/kit_keyboard.h"

namespace backend_test_detail {
// The environment variables that point programs at a home and its folders.
const char *const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};

// A plain function that takes its flag by value, so the coroutine frame holds its own copy. A
// lambda that was itself a coroutine would read its captures through the closure and break if the
// closure went first.
QCoro::Task<bool> answer(bool on) { co_return on; }

// Every global the application keeps, back to its start state.
void resetGlobals() {
    // Runs at both ends of a test: in SetUp against what earlier code in the process left behind,
    // in TearDown against what the test itself left.
    MyApp::resetForTests();
    Navigator::instance().resetForTests();
    RouteBindings::resetForTests();
    AuthMiddleware::resetForTests();
    Di::resetForTests();
    // Objects given to deleteLater() are destroyed at this point instead of waiting for an event
    // loop, so they do not live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Plugins::resetForTests();
    AppErrors::uninstall();
    BoxDb::resetForTests();
    SecretStore::resetForTests();
    URLS::resetForTests();
    Constants::resetForTests();
    SchoolDirectory::resetForTests();
    DashboardService::resetForTests();
    PageFrameEnv::resetForTests();
    // The flag a test supplied is dropped first, so the next call clears the one KitEnv falls back
    // to.
    KitEnv::setBusyFlag(nullptr);
    KitEnv::busyFlag().set(false);
    KitEnv::setLanguageProvider({});
    KitKeyboard::resetForTests();
    KNetworkFadeImage::setResolver({});
    KTextField::setDatePicker({});
    KDatePickers::setTimePicker({});
    FeatureFlags::setReader({});
    IOfflineWriteQueue::setInstance(nullptr);
    MarkAbsentOpener::set({});
    LearnerDialog::resetForTests();
    ScannerServiceFactory::setForTests({});
    Clock::reset();
}
} // namespace backend_test_detail

// Defined here and only declared in the header. The header can hold it through a shared_ptr
// because that keeps its deleter from make_shared, where a unique_ptr would need the full type in
// every fixture's destructor.
struct BackendTest::Saved {
    QList<std::optional<QByteArray>> env;
    GatewayHooks hooks;
    HttpOptions options;
    AppNavigation::Backend navigation;
    PageRegistry::Builders pages;
    std::optional<testutil::ImageCacheRoot> images;
};

void BackendTest::SetUp() {
    using backend_test_detail::kHomeVariables;
    // A failed assertion leaves SetUp at once and the test body is skipped, but googletest still
    // calls TearDown. m_saved is still null then, which is why TearDown checks it.
    ASSERT_TRUE(home.isValid());
    m_saved = std::make_shared<Saved>();
    for (const char *name : kHomeVariables) {
        // Unset and set-but-empty are kept apart: nullopt leads to qunsetenv later, an empty array
        // to an empty variable. The entries follow the order of kHomeVariables, and TearDown
        // relies on that.
        m_saved->env << (qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", folder(".config").toUtf8());
    qputenv("XDG_DATA_HOME", folder(".local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", folder(".cache").toUtf8());
    qputenv("XDG_STATE_HOME", folder(".local/state").toUtf8());
    Settings::clearOverrides();
    // Has to follow the qputenv calls, so that whatever is looked up under the home is found in
    // the temporary one.
    Settings::reload();

    backend_test_detail::resetGlobals();
    // Taken after the reset, so builders that a test registers later are not part of the snapshot.
    m_saved->pages = PageRegistry::snapshotForTests();
    KvStore::setFolder(folder("kv"));
    KvStore::instance().forgetSecretsForTests();
    KvStore::instance().clear();
    Settings::setOverride(QStringLiteral("secret_backend"), QStringLiteral("file"));
    SecretStore::setFallbackFolder(folder("secrets"));
    SecretStore::resetForTests();
    m_saved->images.emplace(folder("images"));

    ASSERT_TRUE(backend.start());
    // All six hosts lead to the one backend, so a request is recorded there whichever host the
    // code picks. The origin is asked for only after start() has succeeded.
    for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host", "update_feed_host", "address_search_host"})
        Settings::setOverride(QString::fromLatin1(k), backend.origin());
    // Reset a second time because the host settings have changed since resetGlobals() ran.
    URLS::resetForTests();

    Toaster::install(&toaster);
    // Hooks and options are copied before the first change below; a later copy would carry this
    // fixture's lambda into the next test.
    m_saved->hooks = HttpService::instance().hooks();
    m_saved->options = HttpService::instance().options();
    HttpService::instance().hooks().setLoading = [this](bool on) { loadingEvents << on; };
    HttpService::instance().forgetBusyCallsForTests();

    AppNavigation::Backend recorder;
    // The recorders capture this fixture, so they must be uninstalled before it is destroyed. Each
    // adds one entry to routes and one to routeArgs, which keeps the indexes of the two lists in
    // step.
    recorder.replaceStack = [this](const QString &r, RouteArgs args) {
        routeArgs << args.json;
        routes << r;
        current = r;
        return AppNavigation::answered();
    };
    recorder.pushRoute = [this](const QString &r, RouteArgs args) {
        routeArgs << args.json;
        routes << QStringLiteral("push ") + r;
        current = r;
        return AppNavigation::answered();
    };
    recorder.replaceRoute = [this](const QString &r, RouteArgs args) {
        routeArgs << args.json;
        routes << QStringLiteral("replace ") + r;
        current = r;
        return AppNavigation::answered();
    };
    // The null Json keeps the lists aligned, and current stays as it was. Replacing the stack with
    // /a, pushing /b and closing gives "/a", "push /b", "back", with current still "/b".
    recorder.closeTop = [this](QVariant) {
        routes << QStringLiteral("back");
        routeArgs << Json();
    };
    recorder.current = [this] { return current; };
    // install() hands back the backend it replaces, which both TearDown and useRealNavigator()
    // install again.
    m_saved->navigation = AppNavigation::install(recorder);
    AppNavigation::setGate({});

    // Started last, so console lines from the set-up itself are not among those a test searches.
    capture = std::make_unique<Console::Capture>(qEnvironmentVariableIsSet("QUORVALE_TEST_ECHO"));
}

void BackendTest::TearDown() {
    using backend_test_detail::kHomeVariables;
    capture.reset();
    backend_test_detail::resetGlobals();
    if (m_saved) {
        AppNavigation::setGate({});
        AppNavigation::install(m_saved->navigation);
        HttpService::instance().hooks() = m_saved->hooks;
        HttpService::instance().options() = m_saved->options;
        PageRegistry::restoreForTests(m_saved->pages);
    }
    // The installed pointer is to a member of this fixture and would dangle once the fixture is
    // gone.
    Toaster::install(nullptr);
    Settings::clearOverrides();
    URLS::resetForTests();
    backend.stop();
    if (m_saved) {
        for (int i = 0; i < m_saved->env.size(); ++i) {
            if (m_saved->env[i])
                qputenv(kHomeVariables[i], *m_saved->env[i]);
            else
                qunsetenv(kHomeVariables[i]);
        }
    }
    // Read again only now that the environment is restored, so the temporary home's settings do
    // not stay loaded.
    Settings::reload();
    // Lets go of the images folder while it still exists: the home member is removed later, when
    // the fixture is destroyed.
    if (m_saved)
        m_saved->images.reset();
}

GatewayReply BackendTest::send(Json params, QString action, CallOptions options) {
    return await(HttpService::instance().send(std::move(params), std::move(action), std::move(options)));
}

void BackendTest::signIn(const QString &token, const QString &sid, const QString &logo) {
    // The lambdas hold copies, so the arguments may be temporaries. A later signIn() replaces all
    // three hooks, which is how a test changes session while a request is out.
    auto &h = HttpService::instance().hooks();
    h.token = [token] { return token; };
    h.schoolId = [sid] { return sid; };
    h.schoolLogo = [logo] { return logo; };
}

bool BackendTest::consoleHasSecret(const QString &secret) const {
    for (const auto &l : capture->lines())
        if (l.contains(secret))
            return true;
    return false;
}

void BackendTest::setOnline(bool on) {
    HttpService::instance().hooks().connected = [on] { return backend_test_detail::answer(on); };
}

void BackendTest::replyLimitUntilSent(const QString &action, int ms) {
    HttpOptions &options = HttpService::instance().options();
    // With 5000 in force and ms at 300, calls use 300 until a request of this action arrives, and
    // 5000 afterwards. Requests of other actions sent in between get the short limit too.
    const int before = options.receiveTimeoutMs;
    options.receiveTimeoutMs = ms;
    // The write's limit is taken as it is sent, before the backend has it.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&backend, &StandInBackend::requestReceived, &backend, [once, action, before](const StandInRequest &r) {
        if (r.action != action)
            return;
        HttpService::instance().options().receiveTimeoutMs = before;
        // Without this, each later request of the same action would write the old limit over one
        // set since.
        QObject::disconnect(*once);
    });
}

void BackendTest::useRealNavigator() {
    // From here on routes, routeArgs and current no longer change, as the recorder is out of use.
    if (m_saved)
        AppNavigation::install(m_saved->navigation);
}

void BackendTest::showAppOn(QWidget &host, int width, int height) {
    useRealNavigator();
    Navigator::setAnimationsEnabled(false);
    host.resize(width, height);
    host.show();
    Navigator::instance().setHost(&host);
    installAppRoutes();
    AuthMiddleware::redirect(QString());
}

void BackendTest::showNavigatorOn(QWidget &window, int width, int height, const char *firstPage) {
    Navigator::setAnimationsEnabled(false);
    window.resize(width, height);
    Navigator::instance().setHost(&window);
    // Copied into a QString that the page builder captures, so the builder does not depend on the
    // caller's pointer.
    const QString text = QString::fromUtf8(firstPage);
    Navigator::instance().push([text] { return new QLabel(text); });
    window.show();
}

bool BackendTest::pushBlankPage(const char *name) {
    // The push is started without being awaited; the wait below looks at the current page instead.
    // The name pointer is captured as it is and must stay valid until then, as a literal does.
    fireAndForget(Navigator::instance().push([name] {
        auto *p = new QWidget;
        p->setObjectName(QString::fromUtf8(name));
        return p;
    }), "push");
    // Pages are told apart by object name alone, so a name the current page already has would
    // count as arrived at once.
    return testutil::waitUntil([name] { return Navigator::instance().currentPage()->objectName() == QString::fromUtf8(name); });
}

QString BackendTest::folder(const QString &name) const {
    const QString path = home.path() + QLatin1Char('/') + name;
    // Creates missing parents as well, so ".local/share" needs no call for ".local" first, and an
    // existing folder is left alone.
    QDir().mkpath(path);
    return path;
}

QStringList BackendTest::toastTexts() const {
    QStringList out;
    for (const auto &t : toaster.shown)
        out << t.title + QStringLiteral(": ") + t.message;
    return out;
}

QString BackendTest::lastToast() const {
    const QStringList all = toastTexts();
    return all.isEmpty() ? QString() : all.last();
}

QString BackendTest::sent(const QString &action, const QString &field) const {
    const auto r = backend.last(action);
    // The marker separates a request that was never sent from one whose field was empty.
    return r ? r->field(field) : QStringLiteral("<no request>");
}

bool BackendTest::sentField(const QString &action, const QString &field) const {
    const auto r = backend.last(action);
    // False both when no request was sent and when the field was absent; sent() tells the two
    // apart.
    return r && r->hasField(field);
}
