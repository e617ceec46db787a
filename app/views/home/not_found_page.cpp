/*
 * Shows the page for an unknown route: a header, a sliding logo, a title, a message and a sign-out
 * button, plus a button to reset the terms acceptance when a user is signed in. The header frame
 * fills the page through the layout, while the content lies over it in a body without one.
 * placeLogo() positions that body, the logo and the text column by hand; it runs on a page resize,
 * on a header move or resize and on each animation step.
 */
#include "not_found_page.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "core/toaster.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/style/app_style.h"

namespace not_found_page_detail {
// Alpha comes first, so the leading FF means opaque. QColor::name() leaves alpha out: kInk becomes
// "#2f3640" in the style sheets below.
constexpr quint32 kInk = 0xFF2F3640;
constexpr quint32 kButtonBlue = 0xFF3279B6;
constexpr quint32 kOrange = 0xFFFF9800;
} // namespace not_found_page_detail

NotFoundPage::NotFoundPage(QWidget *parent) : QWidget(parent) {
    using namespace not_found_page_detail;
    setObjectName(QStringLiteral("notFoundPage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CustomAppBarOptions o;
    // The empty title keeps its row: the left action is the page's way to the sign-in screen.
    o.keepTitleRow = true;
    o.leftActionName = QStringLiteral("Go to sign-in");
    o.leftActionFunction = [] {
        fireAndForget(Navigator::instance().toNamed(QStringLiteral("/loginScreen")), QStringLiteral("Go to sign-in"));
    };
    // The frame fills the page; with an empty title it shows only its header block, and the
    // page's own content lies over the rest of it, below that block.
    m_bar = new CustomAppBar(QString(), o, this);
    layout->addWidget(m_bar, 1);
    // The header can change its height without a resize of the page, and the body starts at its
    // lower edge, so its events are watched too.
    if (QWidget *header = m_bar->headerBlock())
        header->installEventFilter(this);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("notFoundBody"));
    // Has to lie above the frame, which covers the whole page and would otherwise hide the logo
    // and take the clicks meant for the buttons.
    m_body->raise();

    KNetworkFadeImageOptions io;
    io.fit = Qt::KeepAspectRatio;
    io.radius = 0;
    m_logo = new KNetworkFadeImage(QString::fromLatin1(kLogoPath), io, m_body);
    m_logo->setObjectName(QStringLiteral("notFoundLogo"));

    // The column lays out its own children, but its place in the body comes from placeLogo(),
    // which reads the height from its size hint.
    m_column = new QWidget(m_body);
    auto *col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_title = new QLabel(QString::fromLatin1(kTitle), m_column);
    m_title->setObjectName(QStringLiteral("notFoundTitle"));
    // The kit's condensed title face stands in for Anton, which the system does not have.
    AppFonts::ensureLoaded();
    QFont tf(AppFonts::titleFamily());
    tf.setPixelSize(50);
    tf.setBold(true);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_title->setFont(tf);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kInk).name()));
    col->addWidget(m_title);

    m_message = new QLabel(QString::fromLatin1(kMessage), m_column);
    m_message->setObjectName(QStringLiteral("notFoundMessage"));
    QFont mf = font();
    mf.setPixelSize(30);
    m_message->setFont(mf);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kInk).name()));
    col->addWidget(m_message);
    col->addSpacing(16);

    KButtonOptions bo;
    bo.color = QColor::fromRgba(kButtonBlue);
    // Signs out rather than opening a route itself; with no user controller a tap does nothing.
    bo.onTap = [] {
        if (auto *users = Di::tryFind<UserController>())
            fireAndForget(users->logOutUser(), QStringLiteral("Sign-out"));
    };
    m_login = new KButton(QString::fromLatin1(kLoginLabel), bo, m_column);
    m_login->setObjectName(QStringLiteral("notFoundLogin"));
    col->addWidget(m_login);
    col->addSpacing(8);

    auto *users = Di::tryFind<UserController>();
    // Decided once, while the page is built: a session that begins later does not add the button
    // to an open page.
    if (users && users->sessionUser.get().hasValidId()) {
        KButtonOptions ro;
        ro.color = QColor::fromRgba(kButtonBlue);
        ro.onTap = [] { NotFoundPage::resetTermsAcceptance(); };
        m_resetTerms = new KButton(QString::fromUtf8(kResetTermsLabel), ro, m_column);
        m_resetTerms->setObjectName(QStringLiteral("notFoundResetTerms"));
        col->addWidget(m_resetTerms);
    }

    // The logo slides back and forth for as long as the page lives.
    m_anim = new QVariantAnimation(this);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(3000);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this] { placeLogo(); });
    // Turns round at each end instead of looping, so the logo does not jump: 0 to 1 in 3 seconds,
    // then 1 to 0 in 3 more.
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        m_anim->setDirection(m_anim->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                              : QAbstractAnimation::Forward);
        m_anim->start();
    });
    // Comes last because a value change calls placeLogo(), which uses the logo and the column.
    m_anim->start();
}

void NotFoundPage::resetTermsAcceptance() {
    auto *users = Di::tryFind<UserController>();
    if (!users)
        return;
    // Works on a copy and puts it back as a whole. updateUserInStorage() is given no user, so the
    // session has to hold the changed one before the call.
    UserModel user = users->sessionUser.get();
    user.hasAcceptedTerms = false;
    user.termsAcceptedDate = QString();
    users->sessionUser.set(user);
    users->updateUserInStorage();
    Toaster::post({QStringLiteral("Debug"), QStringLiteral("Terms acceptance reset! Restart app to see terms screen."),
                   not_found_page_detail::kOrange, ToastRequest::Position::Bottom, 3000});
}

void NotFoundPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeLogo();
}

bool NotFoundPage::eventFilter(QObject *watched, QEvent *event) {
    if (m_bar && watched == m_bar->headerBlock() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeLogo();
    // The event is not swallowed: the header still handles its own move or resize.
    return QWidget::eventFilter(watched, event);
}

void NotFoundPage::placeLogo() {
    if (!m_body)
        return;
    QWidget *header = m_bar ? m_bar->headerBlock() : nullptr;
    // The header's lower edge in page coordinates; without a header the body starts at the top of
    // the page.
    const int top = header ? header->mapTo(this, QPoint(0, header->height())).y() : 0;
    m_body->setGeometry(0, top, width(), std::max(0, height() - top));
    const int w = m_body->width();
    // The height of the page, not of the body: the logo's distance from the bottom is a share of
    // the whole page.
    const int h = height();
    const double t = m_anim ? m_anim->currentValue().toDouble() : 0.0;
    // From the bottom: the page height divided by 1.5 at one end, by 1.45 at the other.
    const double bottom = h / 1.5 + t * (h / 1.45 - h / 1.5);
    const int colHeight = m_column->sizeHint().height();
    // Keeps 200 pixels free under the column until the body gets too low for that. Example: page
    // 900 high, header ending at 100, column 250 high. The body is 800 and the column starts at
    // 350. The distance from the bottom runs from 600 to about 620, so the logo's height goes from
    // 200 to 179, below the limit of 342.
    const int colTop = std::max(0, m_body->height() - 200 - colHeight);
    // On a low window (600 high) the column reaches up into the logo's place: the logo ends above
    // it rather than under "Whoops".
    const int logoHeight = std::clamp(int(m_body->height() - bottom), 0, std::max(0, colTop - 8));
    // The top edge stays at 0, so the movement comes from the changing height. The margin is 24
    // pixels on each side, and a page narrower than 48 gives width 0 instead of a negative one.
    m_logo->setGeometry(24, 0, std::max(0, w - 48), logoHeight);
    m_column->setGeometry(24, colTop, std::max(0, w - 48), colHeight);
}
