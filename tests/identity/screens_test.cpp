// The road through the real screens: splash, sign-in, terms, handed to the school controller.
#include "sample_session.h"
#include "answers_util.h"
#include "language_switch.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>

#include "core/async.h"
#include "core/di.h"
#include "nav/auth_middleware.h"
#include "nav/route_bindings.h"
#include "plugins/i_identity_provider.h"
#include "plugins/plugin_error.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "routes/not_available_page.h"
#include "services/settings/version_manager.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "accessibility_audit.h"
#include "views/identity/login_screen.h"
#include "views/identity/social_sign_in_buttons.h"
#include "views/home/splash_screen.h"
#include "views/settings/terms_acceptance_page.h"
#include "views/settings/terms_dialog.h"
#include "widgets/kit_modal.h"
#include "widgets/buttons/k_button.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/toasts/form_checks.h"

namespace screens_test_detail {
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
        std::optional<IdentityAccount> copy = account; // `co_return account;` would move the member away
        co_return copy;
    }
    QCoro::Task<> signOut(QString) override { co_return; }
};
} // namespace screens_test_detail

class ScreensTest : public IdentityFixture {
protected:
    void SetUp() override {
        IdentityFixture::SetUp();
        useRealNavigator();
        Navigator::setAnimationsEnabled(false);
        host.resize(900, 700);
        Navigator::instance().setHost(&host);
        installAppRoutes();
        provider = std::make_shared<screens_test_detail::FakeIdentityProvider>();
        Plugins::registerPlugin<IIdentityProvider>(provider);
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
    std::shared_ptr<screens_test_detail::FakeIdentityProvider> provider;
};

TEST_F(ScreensTest, SplashSignInTermsAndHome) {
    scriptSampleSchool(userRecord({{"hasAcceptedTerms", "0"}}));
    backend.reply("acceptTermsAndConditions", Json{{"success", true}, {"data", Json{{"ID", "1001"}}}});
    backend.reply("recordConsent", Json{{"success", true}});
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/loginScreen"; }, testutil::scaledWaitMs(8000))) << route().toStdString();

    auto *login = page<LoginScreen>();
    ASSERT_TRUE(login);
    // Empty fields: one dialog with both lines, nothing sent.
    await(login->signIn());
    EXPECT_EQ(backend.count("loginUserV2"), 0);
    FormChecks::closeDialog();
    login->emailController()->setText("  principal@sample.school ");
    login->passwordController()->setText("sample");
    find<KButton>("loginSignIn")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/termsAcceptance"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    EXPECT_EQ(backend.last("loginUserV2")->field("GoogleEmail"), "principal@sample.school");

    auto *terms = page<TermsAcceptancePage>();
    ASSERT_TRUE(terms);
    auto *cont = find<KButton>("termsContinue");
    EXPECT_FALSE(cont->isEnabled() && !cont->options().disabled && cont->fillColor() == cont->options().color);
    terms->accepted.set(true);
    await(terms->handleContinue(), testutil::scaledWaitMs(15000));
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/home"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    EXPECT_EQ(backend.count("recordConsent"), 2);
    EXPECT_TRUE(Di::find<UserController>().sessionUser.get().hasAcceptedTerms);
    EXPECT_TRUE(UserModel::fromJson(KvStore::instance().value("USER_MODEL")).hasAcceptedTerms);
    EXPECT_EQ(Di::find<ChannelController>().selectedChannel.get().ChannelID, "501");
}

TEST_F(ScreensTest, StoredSessionOpensHomeWithoutSigningIn) {
    storeSession(Clock::now().addDays(3), Clock::now());
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/home"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    EXPECT_EQ(backend.count("loginUserV2"), 0);
}

TEST_F(ScreensTest, SocialButtonsSignInOrReportTheFailure) {
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/loginScreen"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return page<LoginScreen>() != nullptr; }, testutil::scaledWaitMs(8000)))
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
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/SwitchChannels" || route() == "/home"; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(provider->calls, 2);
    const auto req = backend.last("loginUserV2");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("GoogleToken"), "id-tok");
    EXPECT_EQ(req->field("GoogleSurname"), "Last");
    EXPECT_EQ(req->field("loginType"), "google");
    EXPECT_TRUE(KvStore::instance().getBool("IS_GOOGLE_SIGNIN"));

    // The backend refuses the account: its "Login Failed" bar is the one message, not followed by
    // "Failed to sign in with Google".
    fireAndForget(Navigator::instance().offAllNamed("/loginScreen"), "back to sign-in");
    ASSERT_TRUE(testutil::waitUntil([&] { return page<LoginScreen>() != nullptr; }, testutil::scaledWaitMs(8000)));
    google = find<SocialSignInButton>("googleSignInButton");
    backend.reply("loginUserV2", Json{{"success", false}, {"desc", "This account is not linked to a school"}});
    toaster.shown.clear();
    google->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !google->signingIn.get(); }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(toastTexts(), QStringList{"Login Failed: This account is not linked to a school"}) << toastTexts().join("|").toStdString();
}

TEST_F(ScreensTest, SplashFallbackAndLateRestoreNeverBothNavigate) {
    Clock::setManual(QDateTime::currentDateTime());
    storeSession(Clock::now().addDays(-1), Clock::now()); // expired: the restore re-signs in
    backend.hold("loginUserV2"); // answered only once the restore has been given up
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("loginUserV2") == 1; }, testutil::scaledWaitMs(8000)));
    Clock::advance(SplashScreen::kRestoreLimitMs); // the first restore hangs: stale keys cleared, retry
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/loginScreen"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    // The late reply of the abandoned restore arrives: it neither stores nor navigates.
    backend.release("loginUserV2");
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(route(), "/loginScreen");
    EXPECT_FALSE(KvStore::instance().contains("TOKEN"));
}

// At start the root opens "/" and, after its first frame, replaces it with "/SplashScreen": the
// first splash screen, replaced before its own hand-over began, leaves the session restore to the
// second, so the expired session is renewed once and home opens once.
TEST_F(ScreensTest, AReplacedSplashScreenLeavesTheRestoreToItsSuccessor) {
    storeSession(Clock::now().addDays(-1), Clock::now()); // expired: the restore re-signs in
    startControllers();
    QStringList opened;
    QObject listening; // goes before `opened`: the teardown's navigation must not reach the list
    QObject::connect(&Navigator::instance(), &Navigator::routeChanged, &listening, [&](const QString &r) { opened << r; });
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    fireAndForget(Navigator::instance().offAllNamed("/SplashScreen"), "forced");
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/home"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(route(), "/home");
    EXPECT_EQ(backend.count("loginUserV2"), 1);
    EXPECT_EQ(opened.count("/home"), 1) << opened.join(",").toStdString();
    EXPECT_EQ(opened.count("/loginScreen"), 0) << opened.join(",").toStdString();
}

// The re-sign-in succeeded but the school set-up after it is slow: the renewed session is kept
// (it was cleared, and the user typed the password again) and the set-up opens home when it ends.
TEST_F(ScreensTest, ARenewedSessionWhoseSchoolSetUpIsSlowIsKept) {
    Clock::setManual(QDateTime::currentDateTime());
    storeSession(Clock::now().addDays(-1), Clock::now()); // expired: the restore re-signs in
    backend.hold("getUserChannelV2"); // the school set-up answered only once the splash's limit has passed
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getUserChannelV2") == 1; }, testutil::scaledWaitMs(8000)));
    Clock::advance(SplashScreen::kRestoreLimitMs); // the restore runs past the splash's limit
    backend.release("getUserChannelV2");
    ASSERT_TRUE(testutil::waitUntil([&] { return route() != "/" && !route().isEmpty(); }, testutil::scaledWaitMs(8000))) << route().toStdString();
    EXPECT_NE(route(), "/loginScreen");
    EXPECT_TRUE(KvStore::instance().contains("TOKEN"));
    // The waits the test clock holds (the splash's and home's) run out and end.
    Clock::advance(SplashScreen::kHandOffLimitMs);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_NE(route(), "/loginScreen");
}

// The splash's time limits clear the stored sign-in before their retry, but not one this run cannot
// open (the secure storage gave no answer): a later run can still open that one.
TEST_F(ScreensTest, SplashTimeLimitsKeepASignInLockedForTheRun) {
    SecretStore::FakeService keyring;
    storeSealedSession(keyring, Clock::now().addDays(10), Clock::now());
    keyring.answer = SecretStore::FakeService::Answer::NoAnswerInTime;
    EXPECT_FALSE(startRunWith(keyring));
    const Json before = storedRows();
    Clock::setManual(QDateTime::currentDateTime());
    // Both restores hang on the connectivity check.
    HttpService::instance().hooks().connected = []() -> QCoro::Task<bool> {
        co_await Clock::delay(60000);
        co_return true;
    };
    auto restores = [this] { return int(std::count_if(capture->lines().cbegin(), capture->lines().cend(),
                                                       [](const QString &l) { return l.startsWith("checkLocal: user"); })); };
    startControllers();
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return restores() == 1; }, testutil::scaledWaitMs(8000)));
    Clock::advance(SplashScreen::kRestoreLimitMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return restores() == 2; }, testutil::scaledWaitMs(8000)));
    Clock::advance(SplashScreen::kRetryLimitMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/loginScreen"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    // The abandoned restores end late and give up without navigating or clearing.
    Clock::advance(60000);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(route(), "/loginScreen");
    const Json after = storedRows();
    for (const char *k : {"TOKEN", "USER_MODEL", "LOGIN_EXPIRATION", "SELECTED_CHANNEL"}) {
        EXPECT_TRUE(after.contains(k)) << k;
        EXPECT_EQ(after.value(k, Json()), before.value(k, Json())) << k;
    }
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

namespace screens_test_detail {
// The name a test knows a focused control by: its own object name or that of the nearest named
// ancestor (a text field's editor is known by its field).
QString focusName(QWidget *w) {
    for (QWidget *a = w; a; a = a->parentWidget())
        if (qobject_cast<KTextField *>(a))
            return a->objectName();
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            return w->objectName();
    return {};
}
} // namespace screens_test_detail

class SignInKeyboardTest : public ScreensTest {
protected:
    LoginScreen *openSignIn() {
        startControllers();
        host.show();
        QApplication::setActiveWindow(&host);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        fireAndForget(Navigator::instance().offAllNamed("/loginScreen"), "open");
        testutil::waitOrEnd([&] { return page<LoginScreen>() != nullptr; }, "the sign-in screen", testutil::scaledWaitMs(8000));
        return page<LoginScreen>();
    }
    QLineEdit *editor(const char *field) const { return qobject_cast<QLineEdit *>(find<KTextField>(field)->editor()); }
};

// The version line over the sign-in lies on the page's grey-blue background: it reads there.
TEST_F(SignInKeyboardTest, TheVersionLineReadsOnThePage) {
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    QCoreApplication::processEvents();
    auto *version = find<QLabel>("loginVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(testutil::faintTexts(&host, version->parentWidget()).join("\n").toStdString(), "");
}

// The corner shows "V " and the version the program reports (its package information), the same
// as the profile's, not a number fixed when the screen was built.
TEST_F(SignInKeyboardTest, TheVersionLineShowsTheReportedVersion) {
    VersionManager::resetForTests();
    VersionManager::setPackageInfoReader([] { return PackageInfo{"3.1.4", "7"}; });
    const auto restore = qScopeGuard([] { VersionManager::resetForTests(); });
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    auto *version = find<QLabel>("loginVersion");
    ASSERT_TRUE(version);
    EXPECT_TRUE(testutil::waitUntil([&] { return version->text() == "V 3.1.4"; })) << version->text().toStdString();
}

// A new user starts typing at once: the screen opens with the focus in the e-mail field.
// A language switch made while the sign-in screen is open rewords its heading, fields and button
// at once; the e-mail typed and the keyboard focus stay.
TEST_F(SignInKeyboardTest, AnOpenSignInFollowsALanguageSwitch) {
    LocalizationController &loc = testutil::switchableLanguage();
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    ASSERT_TRUE(testutil::waitUntil([&] { return editor("loginEmail")->hasFocus(); }));
    QTest::keyClicks(editor("loginEmail"), "parent@sample.school");
    const auto shown = [login] {
        QStringList out;
        for (QLabel *l : login->findChildren<QLabel *>())
            if (l->isVisibleTo(login))
                out << l->text();
        return out;
    };
    const struct {
        QLocale::Language language;
        const char *heading, *emailLabel, *passwordShown, *signIn, *terms, *google, *microsoft;
    } cases[] = {
        {QLocale::Afrikaans, "Meld aan met e-pos", "E-pos", "Wagwoord", "Meld aan", "Bepalings en Voorwaardes", "Gaan voort met Google",
         "Gaan voort met Microsoft"},
        {QLocale::Zulu, "Ngena nge-imeyili", "I-imeyili", "Iphasiwedi", "Ngena", "Imigomo Nemibandela", "Qhubeka nge-Google",
         "Qhubeka nge-Microsoft"},
        {QLocale::English, "Sign in with email", "Email", "Password", "Sign in", "Terms and Conditions", "Continue with Google",
         "Continue with Microsoft"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heading);
        loc.appliedLocale.set(QLocale(c.language));
        EXPECT_TRUE(shown().contains(c.heading)) << shown().join(" | ").toStdString();
        EXPECT_TRUE(shown().contains(c.terms)) << shown().join(" | ").toStdString();
        EXPECT_EQ(find<KTextField>("loginEmail")->findChild<QLabel *>("label")->text(), QString::fromUtf8(c.emailLabel));
        EXPECT_EQ(editor("loginEmail")->accessibleName(), QString::fromUtf8(c.emailLabel));
        // The empty password field shows its label where the text goes.
        EXPECT_EQ(editor("loginPassword")->placeholderText(), QString::fromUtf8(c.passwordShown));
        EXPECT_EQ(find<KButton>("loginSignIn")->text(), c.signIn);
        // The painted social buttons are said in the new language too.
        EXPECT_EQ(find<QWidget>("googleSignInButton")->accessibleName(), c.google);
        EXPECT_EQ(find<QWidget>("microsoftSignInButton")->accessibleName(), c.microsoft);
        EXPECT_EQ(login->emailController()->text(), "parent@sample.school");
        EXPECT_TRUE(editor("loginEmail")->hasFocus());
    }
}

TEST_F(SignInKeyboardTest, TypingStartsInTheEmailField) {
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    ASSERT_TRUE(testutil::waitUntil([&] { return editor("loginEmail")->hasFocus(); }))
        << screens_test_detail::focusName(QApplication::focusWidget()).toStdString();
    QTest::keyClicks(QApplication::focusWidget(), "parent@sample.school");
    EXPECT_EQ(login->emailController()->text(), "parent@sample.school");
}

TEST_F(SignInKeyboardTest, TabFollowsTheScreenAndEnterSignsIn) {
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    // Tab and Shift+Tab go through the controls in the order they stand on the screen. The keys go
    // to the window's own focus: the application has none while the window is not yet the active
    // one (a loaded machine).
    QWidget *window = login->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    find<QWidget>("googleSignInButton")->setFocus(Qt::TabFocusReason);
    const QStringList order = {"microsoftSignInButton", "loginEmail",         "loginPassword", "loginSignIn",
                               "loginForgotPassword",   "loginCreateAccount", "loginTerms",    "googleSignInButton"};
    QStringList seen;
    for (int i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(window->focusWidget());
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        seen << screens_test_detail::focusName(window->focusWidget());
    }
    EXPECT_EQ(seen.join(" "), order.join(" "));
    EXPECT_TRUE(KitKeyboard::focusRingShown());
    ASSERT_TRUE(window->focusWidget());
    QTest::keyClick(window->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(screens_test_detail::focusName(window->focusWidget()), "loginTerms");

    // Enter in the e-mail field moves to the password; Enter there signs in.
    editor("loginEmail")->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(editor("loginEmail"), "principal@sample.school");
    QTest::keyClick(editor("loginEmail"), Qt::Key_Return);
    EXPECT_TRUE(editor("loginPassword")->hasFocus());
    EXPECT_EQ(backend.count("loginUserV2"), 0);
    QTest::keyClicks(editor("loginPassword"), "sample");
    // Held before the press: the hand-off after the sign-in may close the page while the wait below
    // still polls (a loaded machine).
    QPointer<KButton> button(login->signInButton());
    QTest::keyClick(editor("loginPassword"), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("loginUserV2") == 1; }));
    EXPECT_EQ(backend.last("loginUserV2")->field("GooglePassword"), "sample");
    // The sign-in runs to its end (the hand-off navigates) before the next test.
    EXPECT_TRUE(testutil::waitUntil([&] { return !button || !button->isBusy(); }, testutil::scaledWaitMs(8000)));
}

TEST_F(SignInKeyboardTest, EmptyFieldsAreCalmUntilTheCheckWhichOpensTheKitDialog) {
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    const QColor red = QColor::fromRgba(0xFFA51A10);
    EXPECT_NE(find<KTextField>("loginEmail")->titleColor(), red);
    EXPECT_NE(find<KTextField>("loginPassword")->titleColor(), red);
    find<KButton>("loginSignIn")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(find<KButton>("loginSignIn"), Qt::Key_Return);
    ASSERT_TRUE(FormChecks::openDialog());
    EXPECT_FALSE(FormChecks::openDialog()->isWindow());
    EXPECT_TRUE(KitModal::openContents().contains(FormChecks::openDialog()));
    EXPECT_EQ(find<KTextField>("loginEmail")->titleColor(), red);
    EXPECT_EQ(backend.count("loginUserV2"), 0);
    // Escape closes it and gives the keyboard to the first empty field (not back to the button),
    // which says why it was refused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); }));
    QWidget *email = find<KTextField>("loginEmail")->editor();
    EXPECT_TRUE(email->hasFocus());
    EXPECT_EQ(email->accessibleDescription(), "Please enter the email");
}

TEST_F(SignInKeyboardTest, ASlowSignInTakesThreePressesAsOneRequestAndOneMessage) {
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    backend.reply("loginUserV2", Json{{"success", false}, {"desc", "Incorrect email or password. Please try again."}});
    backend.hold("loginUserV2"); // the sign-in stays out until the presses are done
    login->emailController()->setText("principal@sample.school");
    login->passwordController()->setText("wrong");
    auto *button = login->signInButton();
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->isBusy()) << i;
        EXPECT_TRUE(button->showsBusy()) << i;
        // Presses a moment apart, the first one's sign-in out at the backend.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("loginUserV2") >= 1; })) << i;
        testutil::serveEvents(100);
    }
    backend.release("loginUserV2");
    ASSERT_TRUE(testutil::waitUntil([&] { return !button->isBusy(); }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("loginUserV2"), 1);
    ASSERT_EQ(toaster.shown.size(), 1) << toastTexts().join(" | ").toStdString();
    const ToastRequest &failed = toaster.shown.front();
    EXPECT_EQ(failed.title, "Login Failed");
    EXPECT_EQ(failed.message, "Incorrect email or password. Please try again.");
    // Dark red on light red, readable.
    EXPECT_EQ(failed.textArgb, 0xFFB71C1Cu);
    EXPECT_GE(KitColors::contrastRatio(QColor::fromRgba(failed.textArgb), QColor::fromRgba(failed.argb)), 4.5);
    // The fields keep their text for another try.
    EXPECT_EQ(login->passwordController()->text(), "wrong");
}

TEST_F(SignInKeyboardTest, EmailRequestsAreOneAtATimeAndSayWhatWasAskedFor) {
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    backend.reply("userPasswordRecoveryV2", Json{{"success", true}, {"desc", ""}});
    backend.hold("userPasswordRecoveryV2"); // answered only once it has been pressed again
    login->emailController()->setText("principal@sample.school");
    fireAndForget(login->openForgotPassword(), "forgot password");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QWidget *popup = Navigator::instance().topWidget();
    auto *send = popup->findChild<KButton *>("popupSendEmail");
    ASSERT_TRUE(send);
    // The focus starts in the pop-up's field; Enter there sends, and further presses wait.
    auto *field = qobject_cast<QLineEdit *>(popup->findChild<KTextField *>("popupEmail")->editor());
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(send->isBusy());
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Return);
    backend.release("userPasswordRecoveryV2");
    ASSERT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(backend.count("userPasswordRecoveryV2"), 1);
    EXPECT_EQ(backend.last("userPasswordRecoveryV2")->field("createAccount"), "");
    EXPECT_TRUE(toastTexts().contains("Success: Password reset. Please check your email for login details."))
        << toastTexts().join(" | ").toStdString();

    // Each road says what was asked for, on success and on failure; with no reply in time the
    // e-mail may be on its way, and asking again would send a second one.
    struct Row {
        const char *createAccount;
        bool accepted;
        const char *shown;
        int delayMs = 0;
        const char *reason = ""; // the refusal's own words, shown by the gateway
    };
    const Row rows[] = {
        {"", true, "Success: Password reset. Please check your email for login details."},
        {"", false, "Error: Failed to reset password. Please try again."},
        {"1", true, "Success: Account created successfully. Please check your email for login details."},
        {"1", false, "Error: Failed to create account. Please try again."},
        {"", false, "Error: No reply came in time: the password may have been reset. Please check your email before asking again.", 2000},
        {"1", false, "Error: No reply came in time: the account may have been created. Please check your email before trying again.", 2000},
        // The school's reason is said once, not followed by the road's own words.
        {"", false, "Error: No account uses this email", 0, "No account uses this email"},
        {"1", false, "Error: This email has an account", 0, "This email has an account"},
    };
    for (const Row &r : rows) {
        backend.delay("userPasswordRecoveryV2", r.delayMs);
        if (r.delayMs) { // the answers that come in time do so however slowly the machine runs
            replyLimitUntilSent("userPasswordRecoveryV2");
        }
        backend.reply("userPasswordRecoveryV2", Json{{"success", true}, {"desc", ""}});
        if (!r.accepted && r.delayMs == 0)
            backend.reply("userPasswordRecoveryV2", Json{{"success", false}, {"desc", r.reason}});
        toaster.shown.clear();
        auto &users = Di::find<UserController>();
        EXPECT_EQ(testutil::await(users.sendUserPassword("a@b.c", r.createAccount, "Ann", "Lee")), r.accepted);
        EXPECT_TRUE(toastTexts().contains(QString::fromUtf8(r.shown))) << r.shown << " | " << toastTexts().join(" | ").toStdString();
        if (*r.reason) {
            EXPECT_EQ(toastTexts(), QStringList{QString::fromUtf8(r.shown)});
        }
    }
}

TEST_F(SignInKeyboardTest, AScreenReaderFindsEveryControlNamedAndEachLinkOpensItsPopUp) {
    KitAccessibility::ensureInstalled(); // as the application entry does before it builds anything
    auto *login = openSignIn();
    ASSERT_TRUE(login);
    EXPECT_EQ(testutil::accessibilityProblems(login).join("\n").toStdString(), "");
    EXPECT_EQ(testutil::accessibleControls(login),
              QStringList({"Button: Continue with Google", "Button: Continue with Microsoft", "EditableText: Email",
                           "EditableText: Password", "Button: Sign in", "Link: Forgot password", "Link: Create Account",
                           "Link: Terms and Conditions"}));

    // Tab reaches each link; Enter (or the screen reader's press) opens its pop-up, named by its title.
    struct Row {
        const char *link;
        bool byKeyboard;
        const char *dialog;
    };
    for (const Row &r : {Row{"loginForgotPassword", true, "Forgot Password"}, Row{"loginCreateAccount", true, "Create Account"},
                         Row{"loginTerms", true, "Terms and Conditions"}, Row{"loginForgotPassword", false, "Forgot Password"}}) {
        auto *link = find<QWidget>(r.link);
        ASSERT_TRUE(link) << r.link;
        find<QWidget>("loginSignIn")->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 4 && QApplication::focusWidget() != link; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), link) << r.link;
        EXPECT_TRUE(KitKeyboard::focusRingShown()) << r.link; // the link wears the focus mark
        if (r.byKeyboard)
            QTest::keyClick(link, Qt::Key_Return);
        else
            QAccessible::queryAccessibleInterface(link)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); })) << r.link;
        QWidget *frame = Navigator::instance().topWidget();
        while (frame && !frame->inherits("OverlayFrame"))
            frame = frame->parentWidget();
        ASSERT_TRUE(frame) << r.link;
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(frame);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog) << r.link;
        EXPECT_EQ(dialog->text(QAccessible::Name), r.dialog) << r.link;
        EXPECT_EQ(testutil::accessibilityProblems(frame).join("\n").toStdString(), "") << r.link;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); })) << r.link;
    }
}

TEST_F(ScreensTest, NotAvailablePageOffersBackOrSignOutAndSignOutWorks) {
    storeSession(Clock::now().addDays(3), Clock::now());
    startControllers();
    PageRegistry::remove("/home"); // the home page is built now: stand in for a page that is not
    fireAndForget(Navigator::instance().offAllNamed("/"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/home"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    auto *root = page<NotAvailablePage>();
    ASSERT_TRUE(root) << "the home page is built now: pick another page not built yet";
    host.show();
    EXPECT_FALSE(root->backButton()->isVisible());
    EXPECT_TRUE(root->logOutButton()->isVisible());

    // With a page below it, the way out is Back.
    fireAndForget(Navigator::instance().push([] { return new NotAvailablePage("later"); }), "push");
    ASSERT_TRUE(testutil::waitUntil([&] { return page<NotAvailablePage>() != root; }));
    auto *above = page<NotAvailablePage>();
    EXPECT_TRUE(above->backButton()->isVisible());
    EXPECT_FALSE(above->logOutButton()->isVisible());
    QTest::mouseClick(above->backButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return page<NotAvailablePage>() == root; }));

    QTest::mouseClick(root->logOutButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return route() == "/loginScreen"; }, testutil::scaledWaitMs(8000))) << route().toStdString();
    EXPECT_FALSE(KvStore::instance().contains("TOKEN"));
}
