#include "splash_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "stores/kv_store.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"

namespace splash_screen_detail {
SplashScreen::ReadyCheck &readyCheck() {
    static SplashScreen::ReadyCheck check;
    return check;
}

QLabel *whiteText(const QString &text, int px, int alphaPercent, QFont::Weight weight, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(alphaPercent * 255 / 100));
    return l;
}

// The white progress ring: 40 by 40 with a 2-pixel stroke.
class SplashRing : public QWidget {
public:
    explicit SplashRing(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("splashProgress"));
        setFixedSize(40, 40);
        auto *timer = new QTimer(this);
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 24) % 360;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// The logo in true colours, or a white rounded box with a school glyph when it cannot be shown.
QWidget *logoWidget() {
    SafeImageOptions o;
    o.width = 80;
    o.height = 80;
    o.fit = Qt::KeepAspectRatio;
    o.errorBuilder = [](const QString &) -> QWidget * {
        auto *box = new QLabel;
        box->setObjectName(QStringLiteral("splashLogoFallback"));
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(QStringLiteral("background: white; border-radius: 10px; color: #0175C2;"));
        box->setFont(KitIcons::font(50));
        box->setText(QString(QChar(0xe80c))); // school
        return box;
    };
    auto *logo = SafeImage::asset(QStringLiteral("assets/images/only_logo.png"), o);
    logo->setObjectName(QStringLiteral("splashLogo"));
    return logo;
}

// The navigator behind the widget-free navigation of the controllers, installed when the module loads.
const bool navigationInstalled = [] {
    AppNavigation::Backend b;
    b.offAllNamed = [](const QString &r, RouteArgs a) { return Navigator::instance().offAllNamed(r, std::move(a)); };
    b.toNamed = [](const QString &r, RouteArgs a) { return Navigator::instance().toNamed(r, std::move(a)); };
    b.currentRoute = [] { return Navigator::instance().currentRoute(); };
    b.offNamed = [](const QString &r, RouteArgs a) { return Navigator::instance().offNamed(r, std::move(a)); };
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

void SplashScreen::clearStaleCache() { KvStore::instance().removeKeys(staleKeys()); }

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SplashScreen"));
    auto *col = new QVBoxLayout(this);
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(splash_screen_detail::logoWidget(), 0, Qt::AlignHCenter);
    col->addSpacing(30);
    auto *name = splash_screen_detail::whiteText(QStringLiteral("Quorvale"), 40, 100, QFont::Bold, this);
    QFont nf = name->font();
    nf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    name->setFont(nf);
    col->addWidget(name);
    col->addSpacing(10);
    col->addWidget(splash_screen_detail::whiteText(QStringLiteral("School Management System"), 18, 95, QFont::Normal, this));
    col->addSpacing(50);
    col->addWidget(new splash_screen_detail::SplashRing(this), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto *loading = splash_screen_detail::whiteText(KitEnv::localized(QStringLiteral("Loading application..."), QStringLiteral("Laai toepassing..."),
                                                QStringLiteral("Kulayisha uhlelo...")),
                              16, 90, QFont::Normal, this);
    loading->setObjectName(QStringLiteral("splashLoadingText"));
    col->addWidget(loading);
    col->addSpacing(10);
    col->addWidget(splash_screen_detail::whiteText(QStringLiteral("v1.9.62+434"), 14, 70, QFont::Light, this));
    col->addStretch();

    QPointer<SplashScreen> self(this);
    afterFrame(this, [self] {
        if (!self)
            return;
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        fireAndForget(self->initializeAndNavigate(), QStringLiteral("splash hand-over"));
    });
}

void SplashScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QColor top = QColor::fromRgba(0xFF0175C2);
    p.fillRect(rect(), top);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top);
    QColor bottom = top;
    bottom.setAlphaF(0.8);
    g.setColorAt(1, bottom);
    p.fillRect(rect(), g);
}

void SplashScreen::goToSignIn() { AppNavigation::offAllNamed(QStringLiteral("/loginScreen")); }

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
        if (!alive)
            co_return;
        if (!Di::isRegistered<UserController>())
            Di::putPermanent<UserController>();
        if (!Di::isRegistered<ChannelController>())
            Di::putPermanent<ChannelController>();

        Outcome first = co_await restoreWithin(kRestoreLimitMs);
        if (!alive || first == Outcome::Done)
            co_return;
        if (first == Outcome::Failed) {
            goToSignIn();
            co_return;
        }
        Console::line(QStringLiteral("Startup timed out"));
        // The late restore must not navigate after this screen has moved on.
        Di::find<UserController>().abandonRunningRestores();
        if (m_hasRetried) {
            goToSignIn();
            co_return;
        }
        m_hasRetried = true;
        clearStaleCache();
        Outcome second = co_await restoreWithin(kRetryLimitMs);
        if (!alive || second == Outcome::Done)
            co_return;
        if (second == Outcome::TimedOut) {
            Console::line(QStringLiteral("Retry also timed out"));
            Di::find<UserController>().abandonRunningRestores();
        }
        goToSignIn();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error during initialization: ") + QString::fromUtf8(e.what()));
        if (!alive)
            co_return;
        if (m_hasRetried) {
            fireAndForget(showRetryDialog(), QStringLiteral("splash retry dialog"));
            co_return;
        }
        m_hasRetried = true;
        clearStaleCache();
        try {
            goToSignIn();
        } catch (const std::exception &e2) {
            Console::line(QStringLiteral("Error during initialization: ") + QString::fromUtf8(e2.what()));
        }
    }
}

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
    o.dismissible = false;
    o.maxWidth = 400;
    const QVariant r = co_await KitModal::show(box, o);
    if (alive && r.toBool())
        co_await initializeAndNavigate();
}
