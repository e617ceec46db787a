/*
 * Asks the signed-in user to accept the terms and records the acceptance. Two observable values,
 * accepted and submitting, drive the view: the handlers set them, and render copies them into the
 * check box and Continue. handleContinue sends the acceptance for the session's user, marks and
 * stores the local record, then lets the user controller's checkLocal carry on; a refusal or an
 * error posts a toast and leaves the page ready for another try. Because it waits several times,
 * it checks that the page still exists before touching it and that the session is unchanged before
 * acting for the user.
 */
#include "terms_acceptance_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/identity/user_service.h"
#include "utils/gateway/sent_for.h"
#include "views/settings/terms_dialog.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace terms_acceptance_page_detail {
// The kit's dark blue (blue800): a lighter blue read at under 3:1 on the page and on the card.
const QColor kLinkBlue = QColor::fromRgba(0xFF1565C0);

void termsError(const QString &message) {
    Toaster::post({QStringLiteral("Error"), message, 0xFFF44336, ToastRequest::Position::Bottom, 5000});
}

// A label whose clicks run an action (the parts of the acceptance row).
class TapLabel : public QLabel {
public:
    TapLabel(const QString &text, std::function<void()> onTap, QWidget *parent) : QLabel(text, parent), m_onTap(std::move(onTap)) {}

protected:
    // Acts on release, not on press. The release goes to the label where the press began even if
    // the pointer has left it, so the position test lets the user cancel by sliding off. An empty
    // action is tolerated.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

const PageRegistry::Add termsPage(QStringLiteral("/termsAcceptance"), [](const RouteCtx &) { return new TermsAcceptancePage(); });
} // namespace terms_acceptance_page_detail

TermsAcceptancePage::TermsAcceptancePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TermsAcceptancePage"));
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 16, 24, 24);
    col->setSpacing(0);

    // A text button in the theme's blue: back arrow and "Log out".
    auto *logout = new QPushButton(MaterialIcons::icon(MaterialIcons::arrowBack, terms_acceptance_page_detail::kLinkBlue, 18), QStringLiteral("Log out"), this);
    logout->setObjectName(QStringLiteral("termsLogout"));
    logout->setCursor(Qt::PointingHandCursor);
    logout->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 8px 8px;"
                                         " font-weight: 500; } QPushButton:hover { background: rgba(33,150,243,0.08); }")
                              .arg(terms_acceptance_page_detail::kLinkBlue.name()));
    col->addWidget(logout, 0, Qt::AlignLeft);
    col->addStretch(1);

    SafeImageOptions lo;
    lo.width = 120;
    lo.height = 120;
    lo.fit = Qt::KeepAspectRatio;
    auto *logo = SafeImage::asset(QStringLiteral("assets/images/only_logo_foreground.png"), lo);
    logo->setObjectName(QStringLiteral("termsLogo"));
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(24);

    auto *welcome = new QLabel(QStringLiteral("Welcome to Quorvale"), this);
    QFont wf = welcome->font();
    wf.setPixelSize(24);
    wf.setBold(true);
    welcome->setFont(wf);
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setWordWrap(true);
    col->addWidget(welcome);
    col->addSpacing(12);
    auto *sub = new QLabel(QStringLiteral("Please review and accept our Terms and Conditions to continue"), this);
    QFont sf = sub->font();
    sf.setPixelSize(16);
    sub->setFont(sf);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color: #616161;"));
    col->addWidget(sub);
    col->addSpacing(32);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("termsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#termsCard { background: white; border-radius: 12px; }"));
    card->setMaximumWidth(500);
    auto *ccol = new QVBoxLayout(card);
    ccol->setContentsMargins(16, 16, 16, 16);
    ccol->setSpacing(16);
    auto *row = new QHBoxLayout();
    row->setSpacing(4);
    m_box = new QCheckBox(card);
    m_box->setObjectName(QStringLiteral("termsAcceptBox"));
    // The box has no text of its own and the words beside it are separate labels, so a screen
    // reader needs the name set here.
    m_box->setAccessibleName(QStringLiteral("I accept the Terms and Conditions"));
    row->addWidget(m_box);
    // Inverts the value, not the box; render then ticks or clears the box to match.
    auto *lead = new terms_acceptance_page_detail::TapLabel(QStringLiteral("I accept the "), [this] { accepted.set(!accepted.get()); }, card);
    lead->setObjectName(QStringLiteral("termsAcceptText"));
    row->addWidget(lead);
    auto *link = new terms_acceptance_page_detail::TapLabel(QStringLiteral("<u>Terms and Conditions</u>"),
                              [] { fireAndForget(TermsDialog::show(false), QStringLiteral("terms dialog")); }, card);
    link->setObjectName(QStringLiteral("termsLink"));
    link->setStyleSheet(QStringLiteral("color: %1;").arg(terms_acceptance_page_detail::kLinkBlue.name()));
    link->setCursor(Qt::PointingHandCursor);
    // A link Tab reaches and Enter, Space or a screen reader presses.
    KitAccessibility::setPressable(link, [] { fireAndForget(TermsDialog::show(false), QStringLiteral("terms dialog")); },
                                   QAccessible::Link);
    row->addWidget(link);
    // The rest of the row inverts the box as well.
    auto *rest = new terms_acceptance_page_detail::TapLabel(QString(), [this] { accepted.set(!accepted.get()); }, card);
    rest->setObjectName(QStringLiteral("termsAcceptRest"));
    // This empty label takes up the width left in the row, so a click to the right of the link
    // counts too.
    rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(rest, 1);
    ccol->addLayout(row);
    KButtonOptions bo;
    bo.onTap = [this] { fireAndForget(handleContinue(), QStringLiteral("terms acceptance")); };
    bo.height = 48;
    // While submitting, a small blue ring stands in the greyed button in place of its label.
    bo.ringColor = QColor::fromRgba(0xFF3279B6);
    bo.ringAlone = true;
    m_continue = new KButton(QStringLiteral("Continue"), bo, card);
    m_continue->setObjectName(QStringLiteral("termsContinue"));
    ccol->addWidget(m_continue);
    auto *cardRow = new QHBoxLayout();
    cardRow->addStretch(1);
    // With stretches of 1, 1000 and 1 the card takes nearly the whole row until it reaches its
    // maximum width of 500. In a row 900 wide it gets 500 and about 200 stays free on either side,
    // which centres it.
    cardRow->addWidget(card, 1000);
    cardRow->addStretch(1);
    col->addLayout(cardRow);
    col->addStretch(1);
    col->addSpacing(16);
    auto *foot = new QLabel(QStringLiteral("By continuing, you agree to our Terms and Conditions"), this);
    foot->setAlignment(Qt::AlignCenter);
    foot->setWordWrap(true);
    foot->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
    col->addWidget(foot);

    connect(m_box, &QCheckBox::toggled, this, [this](bool on) { accepted.set(on); });
    connect(logout, &QPushButton::clicked, this, [this] { handleLogout(); });
    connect(&accepted, &Notifier::changed, this, &TermsAcceptancePage::render);
    connect(&submitting, &Notifier::changed, this, &TermsAcceptancePage::render);
    // No signal has fired yet, so this first pass brings the box and Continue in line with the
    // starting values.
    render();
}

void TermsAcceptancePage::render() {
    // Without the blocker, setChecked would emit toggled and write back into accepted from within
    // its own change. Continue is off without acceptance and also during a submission, but the
    // ring shows only for the latter.
    const QSignalBlocker block(m_box);
    m_box->setChecked(accepted.get());
    m_continue->setDisabledState(!accepted.get() || submitting.get());
    m_continue->setSpinning(submitting.get());
}

void TermsAcceptancePage::handleLogout() {
    if (auto *users = Di::tryFind<UserController>())
        fireAndForget(users->logOutUser(), QStringLiteral("sign-out"));
    AppNavigation::offAllNamed(QStringLiteral("/loginScreen"));
}

QCoro::Task<> TermsAcceptancePage::handleContinue() {
    // Refuses a second run while one is out. submitting is set before the first wait, so two quick
    // presses cannot both send.
    if (!accepted.get() || submitting.get())
        co_return;
    // The coroutine can outlive the page, so after a wait its members are touched only once this
    // pointer proves to be set.
    QPointer<TermsAcceptancePage> alive(this);
    // Continue goes off while the acceptance is out: the keyboard waits on the page and, when the
    // page stays (a refusal, an error), is back on Continue, so Enter or Space tries again.
    const bool fromKeyboard = m_continue->hasFocus();
    // Done before submitting is set: that disables Continue, and a focused button that is disabled
    // loses the focus to another widget.
    if (fromKeyboard)
        setFocus(Qt::OtherFocusReason);
    submitting.set(true);
    try {
        const QString sessionId = Di::find<UserController>().sessionUser.get().id;
        const QString id = sessionId.isNull() ? QStringLiteral("") : sessionId;
        // A null id was turned into an empty one above, so a missing session ends here and nothing
        // is sent. submitting stays set during the delay, which keeps Continue off until the
        // sign-out.
        if (id.isEmpty()) {
            terms_acceptance_page_detail::termsError(QStringLiteral("User session invalid. Please login again."));
            co_await Clock::delay(2000);
            if (alive) {
                handleLogout();
                submitting.set(false);
            }
            co_return;
        }
        // The answer is this session's: signed out (or another user in) by the time it comes,
        // nobody's record is marked and no screen is opened on its strength.
        const SentFor sent = SentFor::now();
        const bool ok = co_await UserService::acceptTermsAndConditions(id);
        if (!alive)
            co_return;
        // The answer belongs to a session that has ended. The page is only released from its
        // submitting state, without a message.
        if (!sent.unchanged()) {
            submitting.set(false);
            co_return;
        }
        if (ok) {
            // The session controller is found again after every wait: it may have gone meanwhile.
            auto &users = Di::find<UserController>();
            users.sessionUser.mutate([](UserModel &u) {
                u.hasAcceptedTerms = true;
                u.termsAcceptedDate = Clock::now().toString(Qt::ISODateWithMs);
            });
            // Follows the mutation, so the stored copy carries the acceptance too.
            users.updateUserInStorage();
            co_await Clock::delay(100);
            // The delay gave the session another chance to change. A page closed meanwhile does
            // not stop the work: with the session unchanged checkLocal still runs, and alive
            // guards only the page's own state.
            if (!sent.unchanged()) {
                if (alive)
                    submitting.set(false);
                co_return;
            }
            auto &again = Di::find<UserController>();
            // Set before checkLocal starts, so the flag is in place when that call runs.
            again.skipNextTermsCheck = true;
            co_await again.checkLocal(true);
        } else {
            terms_acceptance_page_detail::termsError(QStringLiteral("Could not save your acceptance. Please try again or log out and log back in."));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Terms acceptance failed: ") + QString::fromUtf8(e.what()));
        terms_acceptance_page_detail::termsError(QStringLiteral("An error occurred. Please try again."));
    }
    // checkLocal may have led to another screen and destroyed this page.
    if (!alive)
        co_return;
    // Clearing this runs render, which enables Continue again; a disabled button would not accept
    // the focus given next. The focus goes back only if it is still waiting on the page, so a user
    // who moved it elsewhere is not interrupted.
    submitting.set(false);
    if (fromKeyboard && hasFocus())
        m_continue->setFocus(Qt::OtherFocusReason);
}
