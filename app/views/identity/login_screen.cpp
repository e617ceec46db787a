/*
 * Builds one scrolling sign-in page and starts its requests as coroutines. Typed text lives in
 * four controllers owned by the page; the e-mail one also feeds both pop-ups, so an address typed
 * on the page is already there when a pop-up opens. A press passes the required-field check, marks
 * its button busy, waits for UserController and frees the button; a successful sign-in refreshes
 * the channels before that. The page, a pop-up or a button can be destroyed during a wait, so code
 * that runs after one goes through QPointer guards, not members.
 */
#include "login_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/settings/version_manager.h"
#include "views/identity/social_sign_in_buttons.h"
#include "views/settings/terms_dialog.h"
#include "widgets/buttons/k_button.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "widgets/static/logo_plate.h"
#include "widgets/text/k_info_text.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/relabel_on_language.h"

namespace login_screen_detail {
// Picks the wording at the moment of the call and returns a finished string, so a text that must
// follow a language switch has to be asked for again. The literals hold UTF-8.
QString tr3(const char *en, const char *af, const char *zu) {
    return KitEnv::localized(QString::fromUtf8(en), QString::fromUtf8(af), QString::fromUtf8(zu));
}

// A centred text that reacts to a tap: a link reached with Tab and pressed with Enter or Space.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString &text, std::function<void()> onTap, QWidget *parent) : QLabel(text, parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Hands over the member, not the parameter: onTap was already moved from in the
        // initialiser list and may be empty by now.
        KitAccessibility::setPressable(this, m_onTap, QAccessible::Link);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Null when the field's editor is not a QLineEdit, so a caller that uses the result directly has
// to check it, as showEvent does.
QLineEdit *lineOf(KTextField *f) { return qobject_cast<QLineEdit *>(f->editor()); }

// The product logo, at most 200 high, in true colours under the dark-mode inversion.
QWidget *logoImage() {
    SafeImageOptions o;
    o.fit = Qt::KeepAspectRatio;
    auto *logo = SafeImage::asset(QStringLiteral("assets/images/2024Logo.png"), o);
    logo->setObjectName(QStringLiteral("loginLogo"));
    logo->setAccessibleName(QStringLiteral("Quorvale"));
    KitAccessibility::setRole(logo, QAccessible::Graphic);
    logo->setMaximumHeight(200);
    // The plate, not the image, goes to the caller: it has no parent yet and gets one when it is
    // added to a layout.
    auto *plate = LogoPlate::around(logo);
    plate->setObjectName(QStringLiteral("loginLogoPlate"));
    return plate;
}

// A bold text that reacts to a tap, for the row under the e-mail block.
KInfoText *boldLink(const QString &text, Qt::Alignment alignment, std::function<void()> onTap, QWidget *parent) {
    KInfoTextOptions o;
    o.fontWeight = 700;
    o.alignment = alignment;
    o.onTap = std::move(onTap);
    return new KInfoText(text, o, parent);
}

// The guard is taken by value so that it lives in the coroutine's frame. If the label is destroyed
// while the version is being read, the guard turns null and the answer is dropped.
QCoro::Task<> showVersion(QPointer<QLabel> label) {
    const QString version = co_await VersionManager::getVersion();
    if (label)
        label->setText(QStringLiteral("V ") + version);
}

QWidget *buildLogin(const RouteCtx &) { return new LoginScreen(); }
// Two route names share one builder. It ignores the route's arguments and returns a new screen
// without a parent on each call, so neither route can open the page in a different state.
const PageRegistry::Add loginPage(QStringLiteral("/loginScreen"), buildLogin);
const PageRegistry::Add onboardingPage(QStringLiteral("/OnboardingNewUser"), buildLogin);
} // namespace login_screen_detail

// The controllers are children of the screen and not of the fields, so the text typed in a pop-up
// outlives the pop-up and is there when it is opened again.
LoginScreen::LoginScreen(QWidget *parent)
    : QWidget(parent), m_email(new KTextController({}, this)), m_password(new KTextController({}, this)),
      m_name(new KTextController({}, this)), m_surname(new KTextController({}, this)) {
    setObjectName(QStringLiteral("LoginScreen"));
    // The selectors name two objects, so the fields, buttons and labels inside them do not take on
    // the grey background.
    setStyleSheet(QStringLiteral("#LoginScreen, #loginColumn { background: #CBD0D6; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The page follows the width of the viewport and scrolls only when it is taller. The column
    // inside stops at 500: in a wider window the rest becomes empty space on both sides.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control; the list follows
    outer->addWidget(m_scroll);
    auto *page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("loginColumn"));
    auto *center = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(500);
    center->addWidget(column);
    auto *col = new QVBoxLayout(column);

    // Empty until the running version is known, then "V " and the version the rest of the
    // program reports.
    auto *version = new QLabel(column);
    version->setObjectName(QStringLiteral("loginVersion"));
    // Not waited for: the constructor goes on, and the label is filled in whenever the version
    // arrives.
    fireAndForget(login_screen_detail::showVersion(version), QStringLiteral("sign-in version"));
    version->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 500;").arg(KitColors::mutedText.name()));
    col->addWidget(version, 0, Qt::AlignRight);
    col->addWidget(login_screen_detail::logoImage());
    // The callback captures nothing, so it does not depend on this screen still existing when it
    // runs.
    col->addWidget(socialMediaButtons([] { AppNavigation::toNamed(QStringLiteral("/SwitchChannels")); }, column));

    auto *block = new QWidget(column);
    block->setMaximumWidth(400);
    auto *bcol = new QVBoxLayout(block);
    bcol->setContentsMargins(0, 8, 0, 8);
    auto *heading = new QLabel(block);
    textInLanguage(heading, [] { return login_screen_detail::tr3("Sign in with email", "Meld aan met e-pos", "Ngena nge-imeyili"); });
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    bcol->addWidget(heading);
    KTextFieldOptions eo;
    eo.controller = m_email;
    eo.hintText = emailHint();
    eo.keyboardType = KInputKind::Email;
    m_emailField = new KTextField(emailLabel(), eo, block);
    m_emailField->setObjectName(QStringLiteral("loginEmail"));
    bcol->addWidget(m_emailField);
    KTextFieldOptions po;
    po.controller = m_password;
    po.hintText = passwordHint();
    po.keyboardType = KInputKind::Text;
    po.masked = true;
    m_passwordField = new KTextField(passwordLabel(), po, block);
    m_passwordField->setObjectName(QStringLiteral("loginPassword"));
    bcol->addWidget(m_passwordField);
    KButtonOptions so;
    // Capturing this is enough, as the button is a descendant of the screen. The waiting happens
    // in the member coroutine, which does not need the closure to stay alive.
    so.onTap = [this] { fireAndForget(signIn(), QStringLiteral("sign-in")); };
    so.mainAction = true;
    m_signInButton = new KButton(signInText(), so, block);
    m_signInButton->setObjectName(QStringLiteral("loginSignIn"));
    bcol->addWidget(m_signInButton);
    // Up to 400 wide, centred in the column.
    auto *blockRow = new QHBoxLayout();
    blockRow->setContentsMargins(0, 0, 0, 0);
    // With stretches of 1, 1000 and 1 the block gets nearly all the width until it reaches its
    // maximum. In a row of 480 it stops at 400 and about 40 is left on each side; in a row of 300
    // it fills almost the whole row.
    blockRow->addStretch(1);
    blockRow->addWidget(block, 1000);
    blockRow->addStretch(1);
    col->addLayout(blockRow);

    auto *links = new QHBoxLayout();
    auto *forgot = login_screen_detail::boldLink(QStringLiteral("Forgot password"), Qt::AlignLeft | Qt::AlignVCenter,
                            [this] { fireAndForget(openForgotPassword(), QStringLiteral("forgot password")); }, column);
    forgot->setObjectName(QStringLiteral("loginForgotPassword"));
    auto *create = login_screen_detail::boldLink(QStringLiteral("Create Account"), Qt::AlignRight | Qt::AlignVCenter,
                            [this] { fireAndForget(openCreateAccount(), QStringLiteral("create account")); }, column);
    create->setObjectName(QStringLiteral("loginCreateAccount"));
    links->addWidget(forgot);
    links->addStretch();
    links->addWidget(create);
    col->addLayout(links);

    auto *mission = new QLabel(column);
    textInLanguage(mission, [] {
        return login_screen_detail::tr3("Quorvale aims to convert paper-based administration to paperless.",
                                        "Quorvale is daarop gemik om papier-gebaseerde administrasie na papierloos te omskep.",
                                        "I-Quorvale ihlose ukuguqula ukuphathwa kwamaphepha kube yipaperless.");
    });
    mission->setWordWrap(true);
    mission->setAlignment(Qt::AlignCenter);
    col->addWidget(mission);
    // Created empty because textInLanguage supplies the wording; it is given a function, so the
    // text can be asked for again in another language.
    auto *terms = new login_screen_detail::LinkLabel(QString(), [] { fireAndForget(TermsDialog::show(true), QStringLiteral("terms dialog")); }, column);
    textInLanguage(terms, [] { return login_screen_detail::tr3("Terms and Conditions", "Bepalings en Voorwaardes", "Imigomo Nemibandela"); });
    terms->setObjectName(QStringLiteral("loginTerms"));
    terms->setAlignment(Qt::AlignCenter);
    col->addWidget(terms);
    col->addStretch();
    // Comes after the page has its layout, which QScrollArea needs in order to size and show the
    // page. The scroll area owns the page from here on.
    m_scroll->setWidget(page);

    // A language switch rewords the fields and the button; what was typed stays.
    relabelOnLanguageChange(this, [this] {
        m_emailField->setTexts(emailLabel(), emailHint());
        m_passwordField->setTexts(passwordLabel(), passwordHint());
        m_signInButton->setText(signInText());
    });

    // Every non-empty change queues its own scroll 100 ms later; clearing the field queues none.
    // The pop-ups write to the same controller, so typing an address there moves the page behind
    // them too.
    connect(m_email, &KTextController::textChanged, this, [this](const QString &t) {
        if (!t.isEmpty())
            Clock::singleShot(100, this, [this] { scrollToFields(); });
    });
}

// These five functions serve both the constructor and the language switch, so the first wording
// and the later ones cannot drift apart.
QString LoginScreen::emailLabel() { return login_screen_detail::tr3("Email", "E-pos", "I-imeyili"); }
QString LoginScreen::emailHint() { return login_screen_detail::tr3("Enter your email", "Voer jou e-pos in", "Faka i-imeyili yakho"); }
QString LoginScreen::passwordLabel() { return login_screen_detail::tr3("Password", "Wagwoord", "Iphasiwedi"); }
QString LoginScreen::passwordHint() {
    return login_screen_detail::tr3("Enter your password", "Voer jou wagwoord in", "Faka iphasiwedi yakho");
}
QString LoginScreen::signInText() { return login_screen_detail::tr3("Sign in", "Meld aan", "Ngena"); }

void LoginScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (m_focusPlaced)
        return;
    // Set before the timer is queued, not inside it, so a second show event in the meantime does
    // not queue another attempt. Later shows leave the focus alone.
    m_focusPlaced = true;
    // The first time the screen shows, typing goes to the e-mail field, unless the user has already
    // put the focus somewhere on it. Left to the next turn: the navigator gives the page itself
    // the focus once the page is in place.
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        // Null when no widget of the program has the focus; both checks below then let the e-mail
        // field take it. Focus on the screen itself, the scroll area or its viewport does not
        // count as the user's choice either.
        QWidget *now = QApplication::focusWidget();
        if (now && now != self && self->isAncestorOf(now) && now != self->m_scroll && now != self->m_scroll->viewport())
            return;
        // Only focus in the same window stops the move. When it is in a separate window, the
        // e-mail field is still chosen and receives typing once this window becomes active.
        if (now && now != self && !self->isAncestorOf(now) && now->window() == self->window())
            return; // a pop-up or another page holds it
        if (auto *line = login_screen_detail::lineOf(self->m_emailField))
            line->setFocus(Qt::OtherFocusReason);
    });
}

void LoginScreen::scrollToFields() {
    auto *bar = m_scroll->verticalScrollBar();
    // No start value is set, so the movement begins at the bar's position when the animation
    // starts, wherever the user has scrolled to.
    auto *anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // The target is capped by what can be scrolled: with a maximum of 120 it ends at 120, with 900
    // at 200, and with 0, when the whole page fits, nothing moves. A page already scrolled to 350
    // comes back to 200.
    anim->setEndValue(qMin(200, bar->maximum()));
    // The animation deletes itself when it ends; its parent covers the case where the screen goes
    // first.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> LoginScreen::signIn() {
    QPointer<LoginScreen> alive(this);
    // One sign-in at a time: presses while one runs are ignored.
    if (m_signInButton->isBusy())
        co_return;
    // Each editor is paired with the message for its own absence. This runs before the button is
    // marked busy, so a refused form leaves nothing to undo.
    const FormChecks::RequiredFields fields = {
        {login_screen_detail::lineOf(m_emailField), login_screen_detail::tr3("Please enter the email", "Voer asseblief die e-pos in", "Sicela ufake i-imeyili")},
        {login_screen_detail::lineOf(m_passwordField), login_screen_detail::tr3("Please enter the password", "Voer asseblief die wagwoord in", "Sicela ufake iphasiwedi")}};
    if (!FormChecks::errorsValidate(fields, true, this))
        co_return;
    // The address is trimmed but the password is sent exactly as typed, so spaces at its ends
    // count. The password of the e-mail sign-in travels under the key GooglePassword.
    const QString email = m_email->text().trimmed();
    Json params{{"GooglePassword", m_password->text()}};
    QPointer<KButton> button(m_signInButton);
    // Nothing is awaited between the busy test above and this line, so a second press cannot slip
    // in between them.
    button->setBusy(true);
    const bool ok = co_await Di::find<UserController>().loginUser(email, std::move(params));
    // The channels are refreshed only after an accepted sign-in with the screen still there, and
    // only if a ChannelController can be found. The button stays busy through this second wait.
    if (ok && alive)
        if (auto *channels = Di::tryFind<ChannelController>())
            co_await channels->refreshChannels();
    // Reached after success and failure alike. The typed address and password are not cleared
    // here, so the user can correct them and press again.
    if (button)
        button->setBusy(false);
}

QCoro::Task<> LoginScreen::openForgotPassword() { co_await popupLoginScreen(QStringLiteral("Forgot Password"), 0); }
QCoro::Task<> LoginScreen::openCreateAccount() { co_await popupLoginScreen(QStringLiteral("Create Account"), 1); }

QCoro::Task<> LoginScreen::popupLoginScreen(QString title, int mode) {
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("loginPopup"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 8, 0, 16);

    // Filled by addField in the order the fields are shown: name, surname and e-mail for mode 1,
    // e-mail alone for mode 0.
    FormChecks::RequiredFields required;
    auto addField = [&](const QString &label, KTextController *ctrl, const QString &name, const QString &message) {
        KTextFieldOptions o;
        o.controller = ctrl;
        o.keyboardType = KInputKind::Text;
        o.required = true;
        auto *f = new KTextField(label, o, box);
        f->setObjectName(name);
        col->addWidget(f);
        required.append({login_screen_detail::lineOf(f), message});
    };
    if (mode == 1) {
        addField(login_screen_detail::tr3("Name", "Naam", "Igama"), m_name, QStringLiteral("popupName"),
                 login_screen_detail::tr3("Please enter the name", "Voer asseblief die naam in", "Sicela ufake igama"));
        addField(login_screen_detail::tr3("Surname", "Van", "Isibongo"), m_surname, QStringLiteral("popupSurname"),
                 login_screen_detail::tr3("Please enter the surname", "Voer asseblief die van in", "Sicela ufake isibongo"));
    }
    addField(QStringLiteral("Email"), m_email, QStringLiteral("popupEmail"), QStringLiteral("Please enter the email"));

    KButtonOptions so;
    so.mainAction = true;
    auto *send = new KButton(QStringLiteral("Send Email"), so, box);
    send->setObjectName(QStringLiteral("popupSendEmail"));
    QPointer<LoginScreen> self(this);
    // Set after construction because the handler needs the button's own pointer. It copies the
    // list of required fields at this point, so a field added further down would not be checked.
    send->setOnTap([self, box, send, required, mode] {
        // The screen is guarded because the handler belongs to the pop-up's button and calls back
        // into the screen; box and send need no guard here, as the button sits inside the box.
        if (!self || !FormChecks::errorsValidate(required, true, box))
            return;
        fireAndForget(self->sendEmailRequest(box, send, mode),
                      mode == 1 ? QStringLiteral("account request") : QStringLiteral("password reset"));
    });
    col->addWidget(send);
    co_await KPopupStateful::popUp(KPopup::popupContentWrapper(box, title));
}

// coroutine-check: allow (after the wait it touches only the pop-up and button through their own guards)
QCoro::Task<> LoginScreen::sendEmailRequest(QWidget *popup, KButton *send, int mode) {
    // The raw pointers become guards before the first wait, since the user can close the pop-up
    // while the request is out.
    QPointer<QWidget> box(popup);
    QPointer<KButton> button(send);
    if (button)
        button->setBusy(true);
    // All input is read before the wait: what is sent is what stood there at the press, and no
    // member is needed once the reply comes.
    const QString email = m_email->text().trimmed();
    const QString name = m_name->text();
    const QString surname = m_surname->text();
    bool ok = false;
    // An account request adds the names and an extra argument to the same controller call that a
    // password reset makes with the address alone.
    if (mode == 1)
        ok = co_await Di::find<UserController>().sendUserPassword(email, QStringLiteral("1"), name, surname);
    else
        ok = co_await Di::find<UserController>().sendUserPassword(email);
    // Freed before the pop-up is closed and also after a refusal, when the pop-up stays open and
    // the button must work again.
    if (button)
        button->setBusy(false);
    if (ok && box)
        KitModal::close(box);
}
