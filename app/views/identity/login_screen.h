#pragma once
// The sign-in screen: Google and Microsoft sign-in, e-mail and password, "Forgot password" and
// "Create Account" pop-ups, the terms link and the version. It keeps no session state: it checks
// that the input is present and hands it to the session controller.
#include <QWidget>
#include <qcoro/qcorotask.h>

class KTextController;
class KTextField;
class QScrollArea;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);

    KTextController *emailController() const { return m_email; }
    KTextController *passwordController() const { return m_password; }

    QCoro::Task<> signIn();
    // The two pop-ups (mode 0: password reset, mode 1: account request); they share the
    // screen's e-mail controller.
    QCoro::Task<> openForgotPassword();
    QCoro::Task<> openCreateAccount();

private:
    QCoro::Task<> popupLoginScreen(QString title, int mode);
    void scrollToFields();

    KTextController *m_email;
    KTextController *m_password;
    KTextController *m_name;
    KTextController *m_surname;
    KTextField *m_emailField = nullptr;
    KTextField *m_passwordField = nullptr;
    QScrollArea *m_scroll = nullptr;
};
