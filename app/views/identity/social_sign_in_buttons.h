#pragma once
// "Continue with Google" and "Continue with Microsoft": each asks the outside provider for an
// account and hands it to the session's sign-in. While one runs, it shows a ring and
// "Signing in..." and ignores taps.
#include <QAbstractButton>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/rx.h"

class SocialSignInButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Provider { Google, Microsoft };
    SocialSignInButton(Provider provider, std::function<void()> onSuccess, QWidget *parent = nullptr);

    Provider provider() const { return m_provider; }
    Rx<bool> signingIn{false};
    QString label() const;
    // The tap rule: ignored while a sign-in runs.
    void handleTap();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> run();
    Provider m_provider;
    std::function<void()> m_onSuccess;
    int m_angle = 0;
};

class GoogleSignInButton : public SocialSignInButton {
    Q_OBJECT
public:
    explicit GoogleSignInButton(std::function<void()> onSuccess, QWidget *parent = nullptr)
        : SocialSignInButton(Provider::Google, std::move(onSuccess), parent) {}
};

class MicrosoftSignInButton : public SocialSignInButton {
    Q_OBJECT
public:
    explicit MicrosoftSignInButton(std::function<void()> onSuccess, QWidget *parent = nullptr)
        : SocialSignInButton(Provider::Microsoft, std::move(onSuccess), parent) {}
};

// Both buttons one under the other (16-px gaps), then a divider line.
QWidget *socialMediaButtons(std::function<void()> onSuccess, QWidget *parent = nullptr);
