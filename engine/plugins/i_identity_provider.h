#pragma once
// Outside account sign-in (Google, Microsoft): the provider asks the user for an account in the
// system browser or the platform's own dialog and hands back who signed in with the tokens.
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

struct IdentityAccount {
    QString email;
    QString displayName; // may be empty
    QString idToken;     // may be empty
    QString accessToken; // may be empty
    QString serverAuthCode; // for the backend to exchange; empty unless the provider has a server client
};

class IIdentityProvider {
public:
    static constexpr const char *kPluginName = "IdentityProvider";
    // Provider ids.
    static constexpr const char *kGoogle = "google.com";
    static constexpr const char *kMicrosoft = "microsoft.com";

    virtual ~IIdentityProvider() = default;
    // Whether this build can sign in with the provider at all (configured client, platform support).
    virtual bool supports(const QString &providerId) const = 0;
    // The account, or nothing when the user cancelled. Fails with PluginError when the provider
    // is not supported or the exchange failed.
    virtual QCoro::Task<std::optional<IdentityAccount>> signIn(QString providerId, QStringList scopes) = 0;
    // Forgets the provider's sign-in on this machine (no error when there is none).
    virtual QCoro::Task<> signOut(QString providerId) = 0;
};
