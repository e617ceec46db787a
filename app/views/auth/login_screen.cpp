#include "login_screen.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "controllers/channel_controller.h"
#include "controllers/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "views/auth/social_sign_in_buttons.h"
#include "views/terms/terms_dialog.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_controller.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/toasts/form_checks.h"

namespace login_screen_detail {
QString tr3(const char *en, const char *af, const char *zu) {
    return KitEnv::localized(QString::fromUtf8(en), QString::fromUtf8(af), QString::fromUtf8(zu));
}

class LinkLabel : public QLabel {
public:
    LinkLabel(const QString &text, std::function<void()> onTap, QWidget *parent) : QLabel(text, parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QLineEdit *lineOf(KTextField *f) { return qobject_cast<QLineEdit *>(f->editor()); }

QWidget *logoImage(QWidget *parent) {
    auto *l = new QLabel(parent);
    const QString rel = QStringLiteral("assets/images/2024Logo.png");
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &base : {dir + QStringLiteral("/data/"), dir + QStringLiteral("/"), dir + QStringLiteral("/../")}) {
        QPixmap p;
        if (p.load(base + rel)) {
            l->setPixmap(p.scaledToHeight(qMin(200, p.height()), Qt::SmoothTransformation));
            break;
        }
    }
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget *buildLogin(const RouteCtx &) { return new LoginScreen(); }
const PageRegistry::Add loginPage(QStringLiteral("/loginScreen"), buildLogin);
const PageRegistry::Add onboardingPage(QStringLiteral("/OnboardingNewUser"), buildLogin);
} // namespace login_screen_detail

using namespace login_screen_detail;

LoginScreen::LoginScreen(QWidget *parent)
    : QWidget(parent), m_email(new KTextController({}, this)), m_password(new KTextController({}, this)),
      m_name(new KTextController({}, this)), m_surname(new KTextController({}, this)) {
    setObjectName(QStringLiteral("LoginScreen"));
    setStyleSheet(QStringLiteral("#LoginScreen, #loginColumn { background: #CBD0D6; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);
    auto *page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("loginColumn"));
    auto *center = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(500);
    center->addWidget(column);
    auto *col = new QVBoxLayout(column);

    auto *version = new QLabel(QStringLiteral("V ") + QStringLiteral(QUORVALE_VERSION), column);
    version->setObjectName(QStringLiteral("loginVersion"));
    version->setStyleSheet(QStringLiteral("color: grey; font-size: 16px; font-weight: 500;"));
    col->addWidget(version, 0, Qt::AlignRight);
    col->addWidget(logoImage(column));
    col->addWidget(socialMediaButtons([] { AppNavigation::toNamed(QStringLiteral("/SwitchChannels")); }, column));

    auto *block = new QWidget(column);
    block->setMaximumWidth(400);
    auto *bcol = new QVBoxLayout(block);
    auto *heading = new QLabel(tr3("Sign in with email", "Meld aan met e-pos", "Ngena nge-imeyili"), block);
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    bcol->addWidget(heading);
    KTextFieldOptions eo;
    eo.controller = m_email;
    eo.hintText = tr3("Enter your email", "Voer jou e-pos in", "Faka i-imeyili yakho");
    eo.keyboardType = KInputKind::Email;
    m_emailField = new KTextField(tr3("Email", "E-pos", "I-imeyili"), eo, block);
    m_emailField->setObjectName(QStringLiteral("loginEmail"));
    bcol->addWidget(m_emailField);
    KTextFieldOptions po;
    po.controller = m_password;
    po.hintText = tr3("Enter your password", "Voer jou wagwoord in", "Faka iphasiwedi yakho");
    po.keyboardType = KInputKind::Text;
    po.masked = true;
    m_passwordField = new KTextField(tr3("Password", "Wagwoord", "Iphasiwedi"), po, block);
    m_passwordField->setObjectName(QStringLiteral("loginPassword"));
    bcol->addWidget(m_passwordField);
    KButtonOptions so;
    so.onTap = [this] { fireAndForget(signIn(), QStringLiteral("sign-in")); };
    so.height = 48;
    auto *signInButton = new KButton(tr3("Sign in", "Meld aan", "Ngena"), so, block);
    signInButton->setObjectName(QStringLiteral("loginSignIn"));
    bcol->addWidget(signInButton);
    col->addWidget(block, 0, Qt::AlignHCenter);

    auto *links = new QHBoxLayout();
    auto *forgot = new LinkLabel(QStringLiteral("<b>Forgot password</b>"),
                                 [this] { fireAndForget(openForgotPassword(), QStringLiteral("forgot password")); }, column);
    forgot->setObjectName(QStringLiteral("loginForgotPassword"));
    auto *create = new LinkLabel(QStringLiteral("<b>Create Account</b>"),
                                 [this] { fireAndForget(openCreateAccount(), QStringLiteral("create account")); }, column);
    create->setObjectName(QStringLiteral("loginCreateAccount"));
    links->addWidget(forgot);
    links->addStretch();
    links->addWidget(create);
    col->addLayout(links);

    auto *mission = new QLabel(tr3("Quorvale aims to convert paper-based administration to paperless.",
                                   "Quorvale is daarop gemik om papier-gebaseerde administrasie na papierloos te omskep.",
                                   "I-Quorvale ihlose ukuguqula ukuphathwa kwamaphepha kube yipaperless."),
                               column);
    mission->setWordWrap(true);
    mission->setAlignment(Qt::AlignCenter);
    col->addWidget(mission);
    auto *terms = new LinkLabel(tr3("Terms and Conditions", "Bepalings en Voorwaardes", "Imigomo Nemibandela"),
                                [] { fireAndForget(TermsDialog::show(true), QStringLiteral("terms dialog")); }, column);
    terms->setObjectName(QStringLiteral("loginTerms"));
    terms->setAlignment(Qt::AlignCenter);
    col->addWidget(terms);
    col->addStretch();
    m_scroll->setWidget(page);

    connect(m_email, &KTextController::textChanged, this, [this](const QString &t) {
        if (!t.isEmpty())
            Clock::singleShot(100, this, [this] { scrollToFields(); });
    });
}

void LoginScreen::scrollToFields() {
    auto *bar = m_scroll->verticalScrollBar();
    auto *anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(qMin(200, bar->maximum()));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> LoginScreen::signIn() {
    QPointer<LoginScreen> alive(this);
    const FormChecks::RequiredFields fields = {
        {lineOf(m_emailField), tr3("Please enter the email", "Voer asseblief die e-pos in", "Sicela ufake i-imeyili")},
        {lineOf(m_passwordField), tr3("Please enter the password", "Voer asseblief die wagwoord in", "Sicela ufake iphasiwedi")}};
    if (!FormChecks::errorsValidate(fields, true, this))
        co_return;
    const QString email = m_email->text().trimmed();
    Json params{{"GooglePassword", m_password->text()}};
    const bool ok = co_await UserController::to().loginUser(email, std::move(params));
    if (!ok || !alive)
        co_return;
    if (auto *channels = Di::tryFind<ChannelController>())
        co_await channels->refreshChannels();
}

QCoro::Task<> LoginScreen::openForgotPassword() { co_await popupLoginScreen(QStringLiteral("Forgot Password"), 0); }
QCoro::Task<> LoginScreen::openCreateAccount() { co_await popupLoginScreen(QStringLiteral("Create Account"), 1); }

QCoro::Task<> LoginScreen::popupLoginScreen(QString title, int mode) {
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("loginPopup"));
    box->setStyleSheet(QStringLiteral("#loginPopup { background: white; }"));
    box->setMinimumWidth(360);
    auto *col = new QVBoxLayout(box);
    auto *head = new QHBoxLayout();
    auto *t = new QLabel(title, box);
    QFont tf = t->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    t->setFont(tf);
    head->addWidget(t, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), box);
    close->setObjectName(QStringLiteral("loginPopupClose"));
    close->setFlat(true);
    head->addWidget(close);
    col->addLayout(head);

    FormChecks::RequiredFields required;
    auto addField = [&](const QString &label, KTextController *ctrl, const QString &name, const QString &message) {
        KTextFieldOptions o;
        o.controller = ctrl;
        o.keyboardType = KInputKind::Text;
        o.required = true;
        auto *f = new KTextField(label, o, box);
        f->setObjectName(name);
        col->addWidget(f);
        required.append({lineOf(f), message});
    };
    if (mode == 1) {
        addField(tr3("Name", "Naam", "Igama"), m_name, QStringLiteral("popupName"),
                 tr3("Please enter the name", "Voer asseblief die naam in", "Sicela ufake igama"));
        addField(tr3("Surname", "Van", "Isibongo"), m_surname, QStringLiteral("popupSurname"),
                 tr3("Please enter the surname", "Voer asseblief die van in", "Sicela ufake isibongo"));
    }
    addField(QStringLiteral("Email"), m_email, QStringLiteral("popupEmail"), QStringLiteral("Please enter the email"));

    KButtonOptions so;
    QPointer<LoginScreen> self(this);
    so.onTap = [self, box, required, mode] {
        if (!self || !FormChecks::errorsValidate(required, true, box))
            return;
        auto &users = UserController::to();
        const QString email = self->m_email->text().trimmed();
        if (mode == 1)
            fireAndForget(users.sendUserPassword(email, QStringLiteral("1"), self->m_name->text(), self->m_surname->text()),
                          QStringLiteral("account request"));
        else
            fireAndForget(users.sendUserPassword(email), QStringLiteral("password reset"));
        KitModal::close(box);
    };
    so.height = 44;
    auto *send = new KButton(QStringLiteral("Send Email"), so, box);
    send->setObjectName(QStringLiteral("popupSendEmail"));
    col->addWidget(send);
    connect(close, &QPushButton::clicked, box, [box] { KitModal::close(box); });
    KitModal::Options o;
    o.maxWidth = 500;
    co_await KitModal::show(box, o);
}
