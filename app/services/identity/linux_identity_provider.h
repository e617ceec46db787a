#pragma once
// Outside account sign-in on this desktop. Google: OAuth 2 authorization code with PKCE in the
// system browser, answered on a loopback address (the client id, and the secret Google gives
// desktop clients, are the settings "google_client_id" and "google_client_secret"; without a
// client id Google is not supported). Microsoft sign-in goes through the cloud identity
// service, which has no client on this platform: never supported here.
#include <QString>

#include "plugins/i_identity_provider.h"

class LinuxIdentityProvider : public IIdentityProvider {
public:
    static constexpr int kBrowserWaitMs = 180000; // the user has this long to finish in the browser

    bool supports(const QString &providerId) const override;
    QCoro::Task<std::optional<IdentityAccount>> signIn(QString providerId, QStringList scopes) override;
    QCoro::Task<> signOut(QString providerId) override;

    // The e-mail and name claims of an ID token's payload (no signature check: the backend
    // verifies the token it is given).
    static IdentityAccount claimsOf(const QString &idToken);
    // PKCE pair: a random verifier and its S256 challenge.
    static QString makeVerifier();
    static QString challengeOf(const QString &verifier);

private:
    QCoro::Task<std::optional<IdentityAccount>> signInWithGoogle(QStringList scopes);
};
