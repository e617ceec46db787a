#pragma once
// "Whoops": the page for a missing page or one that failed to build, with the way back to the
// sign-in screen and, for a signed-in user, a debug reset of the terms acceptance.
#include <QPointer>
#include <QWidget>

class QLabel;
class QVariantAnimation;
class KButton;
class KNetworkFadeImage;
class CustomAppBar;

class NotFoundPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Whoops";
    static constexpr const char *kMessage = "Sorry, something unexpected happend!";
    static constexpr const char *kLoginLabel = "Go To Login";
    static constexpr const char *kResetTermsLabel = "🔧 Debug: Reset Terms Acceptance";
    static constexpr const char *kLogoPath = "/expand_logo_desc.png";

    explicit NotFoundPage(QWidget *parent = nullptr);

    CustomAppBar *appBar() const { return m_bar; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    KButton *loginButton() const { return m_login; }
    KButton *resetTermsButton() const { return m_resetTerms; } // null without a signed-in user
    QVariantAnimation *animation() const { return m_anim; }

    // Sets the user's terms acceptance back to not accepted, stores the user and says so.
    static void resetTermsAcceptance();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeLogo();

    CustomAppBar *m_bar = nullptr;
    QWidget *m_body = nullptr;
    KNetworkFadeImage *m_logo = nullptr;
    QWidget *m_column = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    KButton *m_login = nullptr;
    KButton *m_resetTerms = nullptr;
    QVariantAnimation *m_anim = nullptr;
};
