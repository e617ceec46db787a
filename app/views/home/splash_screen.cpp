/*
 * Puts the splash screen on its two routes, connects the controllers' navigation to the Navigator,
 * and runs the start-up hand-over. The constructor waits for the first frame and then starts
 * initializeAndNavigate(), which awaits the ready check, registers the two controllers and runs
 * the session restore under a time limit. A restore that finishes in time has chosen the next page
 * itself; otherwise this screen opens sign-in or home, or tries once more. The screen can be
 * replaced during any wait, so isShown() is asked again after each one before anything is
 * navigated.
 */
#include "splash_screen.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "stores/kv_store.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"

namespace splash_screen_detail {
// Held in a function so that the check is constructed at first use, whatever order the modules'
// static objects are initialised in.
SplashScreen::ReadyCheck &readyCheck() {
    static SplashScreen::ReadyCheck check;
    return check;
}

// The navigator behind the widget-free navigation of the controllers, installed when the module loads.
const bool navigationInstalled = [] {
    // Each hook looks the Navigator up when it is called, so installing them during static
    // initialisation does not create it yet.
    AppNavigation::Backend b;
    b.replaceStack = [](const QString &r, RouteArgs a) { return Navigator::instance().offAllNamed(r, std::move(a)); };
    b.pushRoute = [](const QString &r, RouteArgs a) { return Navigator::instance().toNamed(r, std::move(a)); };
    b.current = [] { return Navigator::instance().currentRoute(); };
    b.replaceRoute = [](const QString &r, RouteArgs a) { return Navigator::instance().offNamed(r, std::move(a)); };
    b.closeTop = [](QVariant result) { Navigator::instance().back(result); };
    AppNavigation::install(b);
    return true;
}();

const PageRegistry::Add rootPage(QStringLiteral("/"), [](const RouteCtx &) { return new SplashScreen(); });
const PageRegistry::Add splashPage(QStringLiteral("/SplashScreen"), [](const RouteCtx &) { return new SplashScreen(); });
} // namespace splash_screen_detail

void SplashScreen::setReadyCheck(ReadyCheck check) { splash_screen_detail::readyCheck() = std::move(check); }

const QStringList &SplashScreen::staleKeys() {
    static const QStringList keys = {QStringLiteral("USER_MODEL"),      QStringLiteral("TOKEN"),
                                     QStringLiteral("LOGIN_EXPIRATION"), QStringLiteral("LAST_ACTIVITY"),
                                     QStringLiteral("SELECTED_CHANNEL"), QStringLiteral("USER_CHANNELS"),
                                     QStringLiteral("JOIN_CHANNELS"),    QStringLiteral("user_channels"),
                                     QStringLiteral("CHANNEL_INFO_MODEL")};
    return keys;
}

void SplashScreen::clearStaleCache() {
    if (UserController::storedSignInHeldShut())
        return;
    KvStore::instance().removeKeys(staleKeys());
}

// Replaced pages are deleted later: a splash screen replaced before its frame came (the root
// replaces "/" with "/SplashScreen" at its first frame) is still there, but its successor does the
// hand-over; two would renew an expired session twice, the first of them then giving up.
bool SplashScreen::isShown(const QPointer<SplashScreen> &screen) {
    // The current page may be the splash itself or a widget that contains it, and both count. A
    // destroyed screen gives false through its null QPointer, so callers can ask without checking
    // first.
    QWidget *top = Navigator::instance().currentPage();
    return screen && top && (top == screen.data() || top->isAncestorOf(screen.data()));
}

SplashScreen::SplashScreen(QWidget *parent) : SplashView(parent) {
    setObjectName(QStringLiteral("SplashScreen"));
    // The callback and the coroutines hold a QPointer because the screen may be deleted before
    // they run or resume.
    QPointer<SplashScreen> self(this);
    afterFrame(this, [self] {
        if (!isShown(self))
            return;
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        fireAndForget(self->initializeAndNavigate(), QStringLiteral("splash hand-over"));
    });
}

void SplashScreen::goToSignIn() { AppNavigation::offAllNamed(QStringLiteral("/loginScreen")); }

// Turns the three ways a restore can end into an Outcome: a result in time is Done, an empty one
// from withTimeout is TimedOut, and an exception is logged and becomes Failed. The limit ends only
// the waiting, so after TimedOut the restore may still be running and the caller has to abandon
// it. If the screen was deleted meanwhile the answer is Failed, which callers do not act on
// because they ask isShown() first.
QCoro::Task<SplashScreen::Outcome> SplashScreen::restoreWithin(int ms) {
    QPointer alive(this);
    try {
        const auto r = co_await withTimeout(Di::find<UserController>().checkLocal(true), ms);
        if (!alive)
            co_return Outcome::Failed;
        co_return r ? Outcome::Done : Outcome::TimedOut;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Session restore failed: ") + QString::fromUtf8(e.what()));
        co_return Outcome::Failed;
    }
}

QCoro::Task<> SplashScreen::initializeAndNavigate() {
    QPointer<SplashScreen> alive(this);
    try {
        if (auto &check = splash_screen_detail::readyCheck())
            co_await check();
        if (!isShown(alive))
            co_return;
        // The pass can run again from the retry dialog, so controllers that are already registered
        // are kept.
        if (!Di::isRegistered<UserController>())
            Di::putPermanent<UserController>();
        if (!Di::isRegistered<ChannelController>())
            Di::putPermanent<ChannelController>();

        Outcome first = co_await restoreWithin(kRestoreLimitMs);
        // Done needs no navigation here, because the restore has opened its page itself.
        if (!isShown(alive) || first == Outcome::Done)
            co_return;
        // A restore that failed outright is not repeated; only one that ran out of time gets the
        // second attempt.
        if (first == Outcome::Failed) {
            goToSignIn();
            co_return;
        }
        Console::line(QStringLiteral("Startup timed out"));
        // Signed in again meanwhile (a renewed session whose school set-up is slow): the session
        // is kept and the restore opens home itself when the set-up ends (it has its own limit).
        // Clearing it here made the user type the password for a session just renewed.
        if (Di::find<UserController>().hasSessionInForce()) {
            Console::line(QStringLiteral("Startup: signed in; the school set-up is still running"));
            // With the first limit this makes at most 15 + 35 = 50 seconds of restore time before
            // home is opened without waiting for the set-up.
            co_await Clock::delay(kHandOffLimitMs);
            if (!isShown(alive))
                co_return; // the restore opened its page
            Console::line(QStringLiteral("Startup: the school set-up did not end; opening home"));
            // Abandoned before home opens, so that a set-up ending later cannot navigate away from
            // it.
            Di::find<UserController>().abandonRunningRestores();
            fireAndForget(AppNavigation::offAllNamed(QStringLiteral("/home")), QStringLiteral("home"));
            co_return;
        }
        // The late restore must not navigate after this screen has moved on.
        Di::find<UserController>().abandonRunningRestores();
        // Already true here only when the retry dialog started this pass; a timeout then goes
        // straight to sign-in, with no further clearing or second attempt.
        if (m_hasRetried) {
            goToSignIn();
            co_return;
        }
        m_hasRetried = true;
        clearStaleCache();
        // The second attempt runs in the same pass, so a restore that hangs twice takes 15 + 10 =
        // 25 seconds to reach sign-in. It ends there whether it failed or timed out.
        Outcome second = co_await restoreWithin(kRetryLimitMs);
        if (!isShown(alive) || second == Outcome::Done)
            co_return;
        if (second == Outcome::TimedOut) {
            Console::line(QStringLiteral("Retry also timed out"));
            Di::find<UserController>().abandonRunningRestores();
        }
        goToSignIn();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error during initialization: ") + QString::fromUtf8(e.what()));
        if (!isShown(alive))
            co_return;
        // The first unexpected error clears the stored sign-in and opens the sign-in screen. Once
        // the retry has been used, the user is asked instead. A catch block cannot contain
        // co_await, so the dialog is started without waiting for it.
        if (m_hasRetried) {
            fireAndForget(showRetryDialog(), QStringLiteral("splash retry dialog"));
            co_return;
        }
        m_hasRetried = true;
        clearStaleCache();
        // Opening the sign-in screen may be the very step that threw, so a second failure is
        // caught and logged here too.
        try {
            goToSignIn();
        } catch (const std::exception &e2) {
            Console::line(QStringLiteral("Error during initialization: ") + QString::fromUtf8(e2.what()));
        }
    }
}

// Asks the user to start again and, on Retry, runs the whole hand-over once more. m_hasRetried
// stays true, so another exception brings this dialog back rather than the sign-in screen. Closing
// with any value that does not convert to true does nothing more.
QCoro::Task<> SplashScreen::showRetryDialog() {
    QPointer<SplashScreen> alive(this);
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("splashRetryDialog"));
    box->setStyleSheet(QStringLiteral("background: white;"));
    auto *col = new QVBoxLayout(box);
    auto *title = new QLabel(KitEnv::localized(QStringLiteral("Error"), QStringLiteral("Fout"), QStringLiteral("Iphutha")), box);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    col->addWidget(new QLabel(KitEnv::localized(QStringLiteral("Failed to initialize the app. Please try again."),
                                                QStringLiteral("Kon nie die toepassing inisialiseer nie. Probeer asseblief weer."),
                                                QStringLiteral("Kuhlulekile ukuqalisa uhlelo. Sicela uzame futhi.")),
                              box));
    auto *retry = new QPushButton(KitEnv::localized(QStringLiteral("Retry"), QStringLiteral("Probeer Weer"), QStringLiteral("Zama Futhi")), box);
    retry->setObjectName(QStringLiteral("splashRetryButton"));
    retry->setStyleSheet(QStringLiteral("QPushButton { background: #0175C2; color: white; padding: 8px 16px; border-radius: 6px; }"));
    col->addWidget(retry, 0, Qt::AlignRight);
    QObject::connect(retry, &QPushButton::clicked, box, [box] { KitModal::close(box, true); });
    KitModal::Options o;
    // Not dismissible, because the splash behind has nothing to press and would be left standing.
    o.dismissible = false;
    o.maxWidth = 400;
    const QVariant r = co_await KitModal::show(box, o);
    if (alive && r.toBool())
        co_await initializeAndNavigate();
}
