/*
 * Holds a signed-in user at a page until acceptance of the terms has been saved. Two observable
 * flags, accepted and submitting, are the page's whole state: the controls change the flags, and
 * each change runs render(), which sets the controls from them. Continue starts a coroutine that
 * saves the acceptance through the user service, updates the session user and then runs the user
 * controller's check. Logging out starts the sign-out and goes to the login screen. The page can
 * be destroyed while the coroutine waits, so the coroutine checks for that before touching it
 * again.
 */
#include "terms_acceptance_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/user_service.h"
#include "views/terms/terms_dialog.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_small_spinner.h"

namespace terms_acceptance_page_detail {
// Shared by the failure paths of handleContinue(). The colour is an opaque red and the toast is
// set to five seconds.
void termsError(const QString &message) {
    ToastSpec s;
    s.title = QStringLiteral("Error");
    s.message = message;
    s.argb = 0xFFF44336;
    s.durationMs = 5000;
    Toaster::post(s);
}

// A label whose clicks run an action (the parts of the acceptance row).
class TapLabel : public QLabel {
public:
    TapLabel(const QString &text, std::function<void()> onTap, QWidget *parent) : QLabel(text, parent), m_onTap(std::move(onTap)) {}

protected:
    // Acts on release, and only while the pointer is still over the label, so pressing and then
    // dragging away cancels the tap. An empty action is skipped, since calling an empty
    // std::function throws.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Constructed during static initialisation, which is what ties the route name to a function that
// creates a new page. Code that navigates here has to use exactly this string.
const PageRegistry::Add termsPage(QStringLiteral("/termsAcceptance"), [](const RouteCtx &) { return new TermsAcceptancePage(); });
} // namespace terms_acceptance_page_detail

using namespace terms_acceptance_page_detail;

TermsAcceptancePage::TermsAcceptancePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TermsAcceptancePage"));
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    auto *logout = new QPushButton(QStringLiteral("← Log out"), this);
    logout->setObjectName(QStringLiteral("termsLogout"));
    logout->setFlat(true);
    col->addWidget(logout, 0, Qt::AlignLeft);
    // This stretch and the one after the card share the spare height, which centres the welcome
    // text and card while Log out stays at the top.
    col->addStretch();
    auto *welcome = new QLabel(QStringLiteral("Welcome to Quorvale"), this);
    QFont wf = welcome->font();
    wf.setPixelSize(24);
    wf.setBold(true);
    welcome->setFont(wf);
    welcome->setAlignment(Qt::AlignCenter);
    col->addWidget(welcome);
    auto *sub = new QLabel(QStringLiteral("Please review and accept our Terms and Conditions to continue"), this);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    col->addWidget(sub);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("termsCard"));
    card->setStyleSheet(QStringLiteral("#termsCard { background: white; border-radius: 12px; }"));
    card->setMaximumWidth(460);
    auto *ccol = new QVBoxLayout(card);
    auto *row = new QHBoxLayout();
    m_box = new QCheckBox(card);
    m_box->setObjectName(QStringLiteral("termsAcceptBox"));
    row->addWidget(m_box);
    // Flips the flag rather than the box. The change then reaches the box through render(), so a
    // tap on the text and a tap on the box have the same result.
    auto *lead = new TapLabel(QStringLiteral("I accept the "), [this] { accepted.set(!accepted.get()); }, card);
    lead->setObjectName(QStringLiteral("termsAcceptText"));
    row->addWidget(lead);
    // Opening the terms leaves the tick as it is. The underline tag makes QLabel treat this text
    // as rich text.
    auto *link = new TapLabel(QStringLiteral("<u>Terms and Conditions</u>"),
                              [] { fireAndForget(TermsDialog::show(false), QStringLiteral("terms dialog")); }, card);
    link->setObjectName(QStringLiteral("termsLink"));
    link->setStyleSheet(QStringLiteral("color: #3279B6;"));
    link->setCursor(Qt::PointingHandCursor);
    row->addWidget(link);
    row->addStretch();
    ccol->addLayout(row);
    KButtonOptions bo;
    bo.onTap = [this] { fireAndForget(handleContinue(), QStringLiteral("terms acceptance")); };
    bo.height = 44;
    m_continue = new KButton(QStringLiteral("Continue"), bo, card);
    m_continue->setObjectName(QStringLiteral("termsContinue"));
    ccol->addWidget(m_continue);
    // Sits in the same column as the button. render() shows one and hides the other, so the ring
    // takes the button's place during a request.
    m_ring = new KSmallSpinner(20, QColor(0x32, 0x79, 0xB6), card);
    ccol->addWidget(m_ring, 0, Qt::AlignHCenter);
    col->addWidget(card, 0, Qt::AlignHCenter);
    col->addStretch();
    auto *foot = new QLabel(QStringLiteral("By continuing, you agree to our Terms and Conditions"), this);
    foot->setAlignment(Qt::AlignCenter);
    col->addWidget(foot);

    connect(m_box, &QCheckBox::toggled, this, [this](bool on) { accepted.set(on); });
    connect(logout, &QPushButton::clicked, this, [this] { handleLogout(); });
    connect(&accepted, &Notifier::changed, this, &TermsAcceptancePage::render);
    connect(&submitting, &Notifier::changed, this, &TermsAcceptancePage::render);
    // The flags have not changed yet, so no signal has run render(). This call sets the opening
    // state: box clear, Continue disabled, ring hidden.
    render();
}

void TermsAcceptancePage::render() {
    // Without the blocker, setChecked() would emit toggled and write back to accepted from within
    // the handler of its own change.
    const QSignalBlocker block(m_box);
    m_box->setChecked(accepted.get());
    // Continue works only with the box ticked and no request running. Ticked and idle shows an
    // enabled button; ticked and submitting hides it and shows the ring.
    m_continue->setDisabledState(!accepted.get() || submitting.get());
    m_continue->setVisible(!submitting.get());
    m_ring->setVisible(submitting.get());
}

// Sign-out is started but not awaited, so the move to the login screen does not wait for it. The
// move also happens when no user controller is registered.
void TermsAcceptancePage::handleLogout() {
    if (auto *users = Di::tryFind<UserController>())
        fireAndForget(users->logOutUser(), QStringLiteral("sign-out"));
    AppNavigation::offAllNamed(QStringLiteral("/loginScreen"));
}

QCoro::Task<> TermsAcceptancePage::handleContinue() {
    // Repeats the button's condition, so a second call during a request returns before it can send
    // another.
    if (!accepted.get() || submitting.get())
        co_return;
    // Becomes null when the page is destroyed, so it must be tested after a co_await before any
    // member is used.
    QPointer<TermsAcceptancePage> alive(this);
    submitting.set(true);
    try {
        auto &users = UserController::to();
        const QString id = users.sessionUser.get().id.isNull() ? QStringLiteral("") : users.sessionUser.get().id;
        // With no user id there is nothing to save against. The message gets two seconds on screen
        // before the logout, and submitting stays true meanwhile, so Continue cannot be pressed.
        if (id.isEmpty()) {
            termsError(QStringLiteral("User session invalid. Please login again."));
            co_await Clock::delay(2000);
            if (alive) {
                handleLogout();
                submitting.set(false);
            }
            co_return;
        }
        const bool ok = co_await UserService::acceptTermsAndConditions(id);
        if (!alive)
            co_return;
        if (ok) {
            // The session changes only after the service has reported success. The storage update
            // is given no user, so the new values have to be in place before it runs.
            users.sessionUser.mutate([](UserModel &u) {
                u.hasAcceptedTerms = true;
                u.termsAcceptedDate = Clock::now().toString(Qt::ISODateWithMs);
            });
            users.updateUserInStorage();
            co_await Clock::delay(100);
            // Set before checkLocal() starts, so that call can already see it.
            users.skipNextTermsCheck = true;
            co_await users.checkLocal(true);
        } else {
            termsError(QStringLiteral("Could not save your acceptance. Please try again or log out and log back in."));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Terms acceptance failed: ") + QString::fromUtf8(e.what()));
        termsError(QStringLiteral("An error occurred. Please try again."));
    }
    // Reached after success, refusal and a caught exception alike, and brings Continue back if the
    // page still exists.
    if (alive)
        submitting.set(false);
}
