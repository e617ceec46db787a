#pragma once
// The sign-in screen: Google and Microsoft sign-in, e-mail and password, "Forgot password" and
// "Create Account" pop-ups, the terms link and the version. It keeps no session state: it checks
// that the input is present and hands it to the session controller.
#include <QWidget>
#include <qcoro/qcorotask.h>

class KButton;
class KTextController;
class KTextField;
class QScrollArea;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);

    KTextController *emailController() const { return m_email; }
    KTextController *passwordController() const { return m_password; }
    KButton *signInButton() const { return m_signInButton; }

    QCoro::Task<> signIn();
    // The two pop-ups (mode 0: password reset, mode 1: account request); they share the
    // screen's e-mail controller.
    QCoro::Task<> openForgotPassword();
    QCoro::Task<> openCreateAccount();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QCoro::Task<> popupLoginScreen(QString title, int mode);
    // The pop-up's request; its button stays busy until the reply, and the pop-up closes once the
    // request was accepted (it stays open with its input after a failure).
    QCoro::Task<> sendEmailRequest(QWidget *popup, KButton *send, int mode);
    void scrollToFields();
    // The texts that a language switch rewords, in the language in force.
    static QString emailLabel();
    static QString emailHint();
    static QString passwordLabel();
    static QString passwordHint();
    static QString signInText();

    KTextController *m_email;
    KTextController *m_password;
    KTextController *m_name;
    KTextController *m_surname;
    KTextField *m_emailField = nullptr;
    KTextField *m_passwordField = nullptr;
    KButton *m_signInButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_focusPlaced = false;
};
