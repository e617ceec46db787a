// The road through the real screens: splash, sign-in, terms, handed to the school controller.
#include "identity_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "core/async.h"
#include "nav/auth_middleware.h"
#include "nav/route_bindings.h"
#include "plugins/i_identity_provider.h"
#include "plugins/plugin_error.h"
#include "routes/app_pages.h"
#include "ui/navigator.h"
#include "views/identity/login_screen.h"
#include "views/identity/social_sign_in_buttons.h"
#include "views/home/splash_screen.h"
#include "views/settings/terms_acceptance_page.h"
#include "views/settings/terms_dialog.h"
#include "widgets/kit_modal.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_controller.h"
#include "widgets/toasts/form_checks.h"

namespace {
class FakeIdentityProvider : public IIdentityProvider {
public:
    bool microsoft = false;
    int calls = 0;
    std::optional<IdentityAccount> account = IdentityAccount{"principal@sample.school", "Thandi M", "id-tok", "acc-tok"};
    bool supports(const QString &id) const override { return id == kGoogle || microsoft; }
    QCoro::Task<std::optional<IdentityAccount>> signIn(QString id, QStringList) override {
        ++calls;
        if (!supports(id))
            throw PluginError(PluginError::kUnsupported, "no client");
        co_await Clock::delay(50);
        co_return account;
    }
    QCoro::Task<> signOut(QString) override { co_return; }
};
} // namespace

class ScreensTest : public IdentityFixture {
protected:
    void SetUp() override {
        IdentityFixture::SetUp();
        AppNavigation::install(previousNav); // the real navigator
        AuthMiddleware::resetForTests();
        Navigator::setAnimationsEnabled(false);
        host.resize(900, 700);
        Navigator::instance().setHost(&host);
        installAppRoutes();
        provider = std::make_shared<FakeIdentityProvider>();
        Plugins::registerPlugin<IIdentityProvider>(provider);
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        RouteBindings::resetForTests();
        AuthMiddleware::resetForTests();
        IdentityFixture::TearDown();
    }
    QString route() const { return Navigator::instance().currentRoute(); }
    template <class T>
    T *page() const { return qobject_cast<T *>(Navigator::instance().currentPage()); }
    template <class T>
    T *find(const char *name) const {
        QWidget *p = Navigator::instance().currentPage();
        return p ? p->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    QWidget host;
    std::shared_ptr<FakeIdentityProvider> provider;
};

TEST_F(ScreensTest, SplashSignInTermsAndHome) {
    scriptSampleSchool(userRecord({{"hasAcceptedTerms", "0"}}));
    backend.reply("acceptTermsAndConditions", Json{{"success", true}, {"data", Json{{"ID", "1001"}}}});
    backend.reply("recordConsent", Json{{"success", true}});
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/loginScreen"; }, 8000)) << route().toStdString();

    auto *login = page<LoginScreen>();
    ASSERT_TRUE(login);
    // Empty fields: one dialog with both lines, nothing sent.
    testutil::await(login->signIn());
    EXPECT_EQ(backend.count("loginUserV2"), 0);
    if (QDialog *d = FormChecks::openDialog())
        d->close();
    login->emailController()->setText("  principal@sample.school ");
    login->passwordController()->setText("sample");
    find<KButton>("loginSignIn")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/termsAcceptance"; }, 8000)) << route().toStdString();
    EXPECT_EQ(backend.last("loginUserV2")->field("GoogleEmail"), "principal@sample.school");

    auto *terms = page<TermsAcceptancePage>();
    ASSERT_TRUE(terms);
    auto *cont = find<KButton>("termsContinue");
    EXPECT_FALSE(cont->isEnabled() && !cont->options().disabled && cont->fillColor() == cont->options().color);
    terms->accepted.set(true);
    testutil::await(terms->handleContinue(), 15000);
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/home"; }, 8000)) << route().toStdString();
    EXPECT_EQ(backend.count("recordConsent"), 2);
    EXPECT_TRUE(UserController::to().sessionUser.get().hasAcceptedTerms);
    EXPECT_TRUE(UserModel::fromJson(KvStore::instance().value("USER_MODEL")).hasAcceptedTerms);
    EXPECT_EQ(ChannelController::to().selectedChannel.get().ChannelID, "501");
}

TEST_F(ScreensTest, StoredSessionOpensHomeWithoutSigningIn) {
    storeSession(Clock::now().addDays(3), Clock::now());
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/home"; }, 8000)) << route().toStdString();
    EXPECT_EQ(backend.count("loginUserV2"), 0);
}

TEST_F(ScreensTest, SocialButtonsSignInOrReportTheFailure) {
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/loginScreen"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return page<LoginScreen>() != nullptr; }, 8000))
        << route().toStdString() << " " << capture->lines().join("\n").toStdString();
    auto *microsoft = find<SocialSignInButton>("microsoftSignInButton");
    microsoft->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !microsoft->signingIn.get(); }));
    ASSERT_FALSE(toaster.shown.isEmpty());
    EXPECT_EQ(toaster.shown.last().message, "Failed to sign in with Microsoft. Please try again.");
    EXPECT_EQ(backend.count("loginUserV2"), 0);

    auto *google = find<SocialSignInButton>("googleSignInButton");
    google->handleTap();
    google->handleTap(); // a second tap while signing in is ignored
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/SwitchChannels" || route() == "/home"; }, 8000));
    EXPECT_EQ(provider->calls, 2);
    const auto req = backend.last("loginUserV2");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("GoogleToken"), "id-tok");
    EXPECT_EQ(req->field("GoogleSurname"), "Last");
    EXPECT_EQ(req->field("loginType"), "google");
    EXPECT_TRUE(KvStore::instance().getBool("IS_GOOGLE_SIGNIN"));
}

TEST_F(ScreensTest, SplashFallbackAndLateRestoreNeverBothNavigate) {
    Clock::setManual(QDateTime::currentDateTime());
    storeSession(Clock::now().addDays(-1), Clock::now()); // expired: the restore re-signs in
    backend.delay("loginUserV2", 400);
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("loginUserV2") == 1; }, 8000));
    Clock::advance(SplashScreen::kRestoreLimitMs); // the first restore hangs: stale keys cleared, retry
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/loginScreen"; }, 8000)) << route().toStdString();
    // The late reply of the abandoned restore arrives: it neither stores nor navigates.
    testutil::waitUntil([] { return false; }, 900);
    EXPECT_EQ(route(), "/loginScreen");
    EXPECT_FALSE(KvStore::instance().contains("TOKEN"));
}

TEST_F(ScreensTest, TermsRowTogglesAndTheTermsDialogFillsItsShareOfTheWindow) {
    startControllers();
    fireAndForget(Navigator::instance().push([] { return new TermsAcceptancePage(); }), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return page<TermsAcceptancePage>() != nullptr; }));
    auto *terms = page<TermsAcceptancePage>();
    host.show();
    // The words and the free end of the row invert the box; the link opens the dialog only.
    for (const char *part : {"termsAcceptText", "termsAcceptRest"}) {
        auto *w = find<QWidget>(part);
        ASSERT_TRUE(w) << part;
        const bool before = terms->accepted.get();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, w->height() / 2));
        EXPECT_NE(terms->accepted.get(), before) << part;
    }
    const bool before = terms->accepted.get();
    auto *link = find<QWidget>("termsLink");
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<TermsDialog>() != nullptr; }));
    EXPECT_EQ(terms->accepted.get(), before);
    auto *dialog = KitModal::top<TermsDialog>();
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->isVisible() && dialog->width() > 0; }));
    const QRect inHost(dialog->mapTo(&host, QPoint(0, 0)), dialog->size());
    EXPECT_EQ(dialog->size(), QSize(810, 560));
    EXPECT_TRUE(QRect(QPoint(0, 0), host.size()).contains(inHost)) << inHost.x() << "," << inHost.y();
    // A tap outside leaves it open on this page; the close icon closes it.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(KitModal::top<TermsDialog>(), dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("termsDialogCloseIcon"), Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<TermsDialog>() == nullptr; }));
}
