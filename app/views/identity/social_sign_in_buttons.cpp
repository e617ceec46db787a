/*
 * Draws the provider buttons by hand and runs a sign-in as a coroutine behind each. A click goes
 * to handleTap(), which raises signingIn and starts run(); run() awaits the user controller, then
 * calls the success callback or posts an error bar, and lowers the flag again. That flag is the
 * shared state: it blocks further taps, drives the ring's timer and picks the text that is painted
 * and read out. The button may be destroyed while run() is waiting, so members are touched
 * afterwards only once it is known to be alive.
 */
#include "social_sign_in_buttons.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "views/identity/provider_icon_painters.h"
#include "widgets/kit_env.h"
#include "widgets/static/k_divider.h"
#include "widgets/kit_keyboard.h"
#include "widgets/utils/relabel_on_language.h"

namespace social_sign_in_buttons_detail {
void errorSnack(const QString &message) {
    const QString title = KitEnv::localized(QStringLiteral("Error"), QStringLiteral("Fout"), QStringLiteral("Iphutha"));
    Toaster::post({title, message, 0xFFF44336, ToastRequest::Position::Bottom, 5000});
}
} // namespace social_sign_in_buttons_detail

SocialSignInButton::SocialSignInButton(Provider provider, std::function<void()> onSuccess, QWidget *parent)
    : QAbstractButton(parent), m_provider(provider), m_onSuccess(std::move(onSuccess)) {
    KitKeyboard::ensureInstalled();
    setObjectName(provider == Provider::Google ? QStringLiteral("googleSignInButton") : QStringLiteral("microsoftSignInButton"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    setMaximumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &SocialSignInButton::handleTap);
    // The ring moves 30 degrees every 50 ms, a full turn in 12 steps or 600 ms. The timer is only
    // created here; it runs just while signingIn is true, so an idle button does not repaint.
    auto *spin = new QTimer(this);
    spin->setInterval(50);
    connect(spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    // The label is painted; assistive technology reads it as the button's name.
    setAccessibleName(label());
    connect(&signingIn, &Notifier::changed, this, [this, spin] {
        setAccessibleName(label());
        signingIn.get() ? spin->start() : spin->stop();
        setCursor(signingIn.get() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    });
    // The painted label follows a language switch at its next paint; its name follows it too.
    relabelOnLanguageChange(this, [this] {
        setAccessibleName(label());
        update();
    });
}

// Worked out afresh on each call, from the flag, the provider and the current language. Painting
// and the accessible name both use it, so the two cannot differ in wording.
QString SocialSignInButton::label() const {
    if (signingIn.get())
        return KitEnv::localized(QStringLiteral("Signing in..."), QStringLiteral("Meld aan..."), QStringLiteral("Kuyangena..."));
    if (m_provider == Provider::Google)
        return KitEnv::localized(QStringLiteral("Continue with Google"), QStringLiteral("Gaan voort met Google"),
                                 QStringLiteral("Qhubeka nge-Google"));
    return KitEnv::localized(QStringLiteral("Continue with Microsoft"), QStringLiteral("Gaan voort met Microsoft"),
                             QStringLiteral("Qhubeka nge-Microsoft"));
}

// The button stays enabled during a sign-in and clicks still arrive, so this check is what stops a
// second run. The flag goes up before run() starts, because run() lowers it at its end.
void SocialSignInButton::handleTap() {
    if (signingIn.get())
        return;
    signingIn.set(true);
    fireAndForget(run(), QStringLiteral("social sign-in"));
}

QCoro::Task<> SocialSignInButton::run() {
    // Becomes null when the button is destroyed during the await, for instance when its page
    // closes. The provider is copied to a local for the same reason: the catch block can read it
    // without touching the button.
    QPointer<SocialSignInButton> alive(this);
    const bool google = m_provider == Provider::Google;
    try {
        auto &users = Di::find<UserController>();
        // The count is taken before the sign-in and compared after it. With 2 before and 3 after,
        // a failure has already been shown and no bar is added; still 2 means nobody has told the
        // user, so one is posted here.
        const quint64 told = users.signInFailuresShown();
        const bool ok = google ? co_await users.loginWithGoogle() : co_await users.loginWithMicrosoft();
        if (!alive)
            co_return;
        if (ok) {
            // The callback runs inside the try, so a std::exception it throws is reported as a
            // sign-in error as well. It may also close the page holding this button, which is why
            // alive is tested again before the flag is lowered.
            if (m_onSuccess)
                m_onSuccess();
        } else if (Di::find<UserController>().signInFailuresShown() != told) {
            // The backend's answer ("Login Failed" and why) is on show: a second bar would only
            // say less.
        } else if (google) {
            social_sign_in_buttons_detail::errorSnack(KitEnv::localized(QStringLiteral("Failed to sign in with Google. Please try again."),
                                         QStringLiteral("Kon nie met Google aanmeld nie. Probeer asseblief weer."),
                                         QStringLiteral("Yehlulekile ukungena nge-Google. Sicela uzame futhi.")));
        } else {
            social_sign_in_buttons_detail::errorSnack(KitEnv::localized(QStringLiteral("Failed to sign in with Microsoft. Please try again."),
                                         QStringLiteral("Kon nie met Microsoft aanmeld nie. Probeer asseblief weer."),
                                         QStringLiteral("Yehluleka ukungena nge-Microsoft. Sicela uzame futhi.")));
        }
    } catch (const std::exception &e) {
        Console::line((google ? QStringLiteral("Error in Google sign-in: ") : QStringLiteral("Error in Microsoft sign-in: ")) +
                      QString::fromUtf8(e.what()));
        social_sign_in_buttons_detail::errorSnack(KitEnv::localized(QStringLiteral("An error occurred during sign in. Please try again."),
                                     QStringLiteral("'n Fout het voorgekom tydens aanmelding. Probeer asseblief weer."),
                                     QStringLiteral("Iphutha lenzeke ngesikhathi ungena. Sicela uzame futhi.")));
    }
    // Reached after success, failure and a caught exception alike, so a living button always
    // becomes tappable again.
    if (alive)
        signingIn.set(false);
}

QSize SocialSignInButton::sizeHint() const { return QSize(320, 48); }

void SocialSignInButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The extra pixel left free at the bottom is where the shadow shows: it is the same box moved
    // down by 1 and painted first, so the white face covers the rest.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 18)); // faint shadow
    p.drawRoundedRect(box.translated(0, 1), 8, 8);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.drawRoundedRect(box, 8, 8);

    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    const QString text = label();
    const qreal textW = QFontMetricsF(f).horizontalAdvance(text);
    // Icon, 8-px gap and text are centred as one group. At a width of 320 with a text 150 wide,
    // the total is 176, the icon starts at 72 and ends at 90, and the text starts at 98.
    const qreal total = 18 + 8 + textW;
    const qreal x0 = (width() - total) / 2.0;
    const QRectF icon(x0, (height() - 18) / 2.0, 18, 18);
    if (signingIn.get()) {
        p.setPen(QPen(QColor(0x32, 0x79, 0xB6), 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negative start
        // makes the ring turn clockwise. The span is three quarters of a circle; the open quarter
        // makes the turning visible.
        p.drawArc(icon.adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    } else {
        // The icon painters are given a size but no position, so the origin is moved to the icon's
        // corner. Without the restore, the text below would be shifted by the same amount.
        p.save();
        p.translate(icon.topLeft());
        if (m_provider == Provider::Google)
            GoogleIconPainter::paint(p, icon.size());
        else
            MicrosoftIconPainter::paint(p, icon.size());
        p.restore();
    }
    p.setPen(QColor(0x21, 0x21, 0x21));
    p.drawText(QRectF(icon.right() + 8, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Each button gets its own copy of the callback and has its own signingIn, so a running sign-in
// blocks taps on its own button and not on the other.
QWidget *socialMediaButtons(std::function<void()> onSuccess, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    col->addWidget(new GoogleSignInButton(onSuccess, w));
    col->addWidget(new MicrosoftSignInButton(onSuccess, w));
    col->addWidget(new KDivider(QColor(), w));
    return w;
}
