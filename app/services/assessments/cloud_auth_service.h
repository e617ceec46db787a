#pragma once
// Connects the school's Google Drive for assessment files: a Google sign-in with the two Drive
// scopes through the identity-provider plug-in (system browser, loopback answer, PKCE), whose
// access token and server code go straight to the backend; nothing of them is kept or logged
// here. A token close to its end is replaced by a fresh sign-in, never through a token endpoint,
// and the backend's account is replaced only once the new token is in hand.
#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"

struct CloudAuthResult {
    bool success = false;
    QString message;
    QString email; // a successful sign-in's account
    // The account went to the backend and no reply came in time: it may have been saved.
    bool outcomeUnknown = false;
};

class CloudAuthService {
public:
    static constexpr int kTokenLifetimeSeconds = 3600;
    static constexpr int kRefreshMarginSeconds = 300;
    static constexpr const char *kSaveNoReplyText = "No reply came in time: Google Drive may have been connected. Please check "
                                                    "its status before connecting it again.";

    // Never fails outward.
    static QCoro::Task<CloudAuthResult> signInWithGoogle();
    // True when the backend holds a token that is usable for 5 more minutes, after a fresh sign-in
    // when it was not. Never fails outward.
    static QCoro::Task<bool> ensureValidGoogleToken();
    // The same check, telling a token that is not usable from an account that could not be read
    // (refused, a server error, no answer): the latter says nothing of the token.
    enum class TokenCheck { Valid, Invalid, Unchecked };
    static QCoro::Task<TokenCheck> checkGoogleToken();

    // ISO 8601 local time without a zone, with milliseconds ("2025-03-14T10:26:53.120").
    static QString expiryText(const QDateTime &time);
    // An expiry as the backend hands it back; invalid when it does not read.
    static QDateTime parseExpiry(const QString &text);

private:
    static QCoro::Task<CloudAuthResult> refreshGoogleToken();
};
