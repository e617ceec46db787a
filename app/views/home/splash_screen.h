#pragma once
// The first screen of every run: the product's name and a progress ring while the session
// restore decides where the application opens. It only guards that hand-over: time limits
// (15 s, then one retry of 10 s after clearing the stored sign-in), and the sign-in screen when
// the restore fails.
#include <QPointer>
#include <QWidget>

#include "splash_view.h"
#include <functional>
#include <qcoro/qcorotask.h>

struct RouteCtx;

class SplashScreen : public SplashView {
    Q_OBJECT
public:
    static constexpr int kRestoreLimitMs = 15000;
    static constexpr int kRetryLimitMs = 10000;
    // A session renewed during the restore: how long its school set-up may go on before home opens.
    static constexpr int kHandOffLimitMs = 35000;

    explicit SplashScreen(QWidget *parent = nullptr);

    bool hasRetried() const { return m_hasRetried; }
    // Stored sign-in keys removed when the restore hangs.
    static const QStringList &staleKeys();
    // Removes them, unless the stored sign-in is one this run cannot open (see
    // UserController::storedSignInHeldShut): that one is kept for a later run.
    static void clearStaleCache();

    // What "the web view is ready" waits for (the app shell points it at its own check);
    // by default nothing.
    using ReadyCheck = std::function<QCoro::Task<>()>;
    static void setReadyCheck(ReadyCheck check);

    QCoro::Task<> initializeAndNavigate();

private:
    enum class Outcome { Done, Failed, TimedOut };
    // The screen is there and is the navigator's current page (a dialog over it may be open).
    static bool isShown(const QPointer<SplashScreen> &screen);
    QCoro::Task<Outcome> restoreWithin(int ms);
    void goToSignIn();
    QCoro::Task<> showRetryDialog();

    bool m_hasRetried = false;
};
