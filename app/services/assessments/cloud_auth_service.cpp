#include "services/assessments/cloud_auth_service.h"

#include <QRegularExpression>

#include "core/clock.h"
#include "core/console.h"
#include "plugins/i_identity_provider.h"
#include "plugins/plugin_error.h"
#include "services/assessments/assessment_service.h"
#include "services/assessments/cloud_config.h"
#include "services/identity/social_sign_in_service.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace cloud_auth_service_detail {
// The school the requests go out for now (the gateway adds it to each).
QString selectedSchool() {
    const auto &hook = HttpService::instance().hooks().schoolId;
    return hook ? hook() : QString();
}
// The browser's sign-in can outlast a school switch or a sign-out: its token is saved only for the
// administrator who asked for it, at the school it was asked for.
constexpr const char *kSchoolChanged = "The school was changed during the sign-in. Please connect again.";
constexpr const char *kSignedOut = "You were signed out during the sign-in. Please connect again.";
// Why the token of a finished sign-in is not to be saved (the empty text: it is).
QString notForThisSession(const SentFor &sentFor, const QString &school) {
    if (!sentFor.sameSession())
        return QString::fromLatin1(kSignedOut);
    if (!sentFor.stillHere() || selectedSchool() != school)
        return QString::fromLatin1(kSchoolChanged);
    return QString();
}
void log(const QString &line) { Console::line(QStringLiteral("CloudAuthService: ") + line); }
QString google() { return QString::fromLatin1(IIdentityProvider::kGoogle); }
CloudAuthResult failure(const QString &message) { return CloudAuthResult{false, message, {}}; }
// An error's text without anything that looks like a token.
QString errorText(const std::exception &e) { return HttpService::maskSecrets(QString::fromUtf8(e.what())); }
// What the user reads after "Error: " of a sign-in that failed: what this computer lacks or has
// not set up is said in the sign-in's own words ("No browser is available for the sign-in");
// anything else (an OAuth error code, a network message) in plain words. The whole text is logged.
QString signInFailureText(const std::exception &e) {
    const auto *plugin = dynamic_cast<const PluginError *>(&e);
    if (plugin && (plugin->code() == QLatin1String(PluginError::kUnavailable) || plugin->code() == QLatin1String(PluginError::kUnsupported)))
        return errorText(e).mid(plugin->code().size() + 2);
    return QStringLiteral("Google sign-in could not be completed. Please try again.");
}
} // namespace cloud_auth_service_detail

QString CloudAuthService::expiryText(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime CloudAuthService::parseExpiry(const QString &text) {
    QString t = text.trimmed();
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    // Fractions beyond milliseconds are dropped; Qt reads at most three digits.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    t.replace(fraction, QStringLiteral("\\1"));
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    return dt;
}

QCoro::Task<CloudAuthResult> CloudAuthService::signInWithGoogle() {
    namespace d = cloud_auth_service_detail;
    try {
        if (!CloudConfig::isGoogleConfigured())
            co_return d::failure(QStringLiteral("Google Drive is not configured. Please check cloud_config"));
        d::log(QStringLiteral("Starting Google Sign-In..."));
        const QString school = d::selectedSchool();
        const SentFor sentFor = SentFor::now();
        const auto provider = SocialSignInService::provider();
        const QStringList scopes = CloudConfig::googleDriveScopes();
        const std::optional<IdentityAccount> account = co_await provider->signIn(d::google(), scopes);
        if (!account) {
            d::log(QStringLiteral("User canceled Google Sign-In"));
            co_return d::failure(QStringLiteral("Sign-in canceled"));
        }
        if (const QString why = d::notForThisSession(sentFor, school); !why.isEmpty())
            co_return d::failure(why);
        if (account->accessToken.isEmpty())
            co_return d::failure(QStringLiteral("Failed to retrieve access token"));
        const QString expiry = expiryText(Clock::now().addSecs(kTokenLifetimeSeconds));
        d::log(QStringLiteral("Got access token, saving to backend..."));
        const AssessmentService::Written written =
            co_await AssessmentService::saveCloudAccountOutcome(account->accessToken, account->email, account->serverAuthCode, expiry);
        const std::optional<Json> &reply = written.reply;
        if (AssessmentService::cloudConfirmed(reply)) {
            CloudAuthResult done{true, QStringLiteral("Google Drive connected successfully"), account->email};
            co_return done;
        }
        if (!reply && written.outcomeUnknown) {
            CloudAuthResult unknown{false, QString::fromLatin1(kSaveNoReplyText), {}, true};
            co_return unknown;
        }
        co_return d::failure(ReplyText::messageOr(reply, QStringLiteral("Failed to save connection")));
    } catch (const std::exception &e) {
        d::log(QStringLiteral("Sign-in failed: ") + d::errorText(e));
        co_return d::failure(QStringLiteral("Error: ") + d::signInFailureText(e));
    }
}

QCoro::Task<bool> CloudAuthService::ensureValidGoogleToken() {
    const TokenCheck check = co_await checkGoogleToken();
    co_return check == TokenCheck::Valid;
}

QCoro::Task<CloudAuthService::TokenCheck> CloudAuthService::checkGoogleToken() {
    namespace d = cloud_auth_service_detail;
    try {
        const std::optional<Json> status = co_await AssessmentService::getCloudAccountStatus();
        if (!status)
            co_return TokenCheck::Unchecked;
        const Json &google = TypeUtil::field(*status, "googleDrive");
        if (!google.is_object() || !TypeUtil::toBool(TypeUtil::field(google, "connected")))
            co_return TokenCheck::Invalid;
        const Json &expiresAt = TypeUtil::field(google, "TokenExpiresAt");
        if (expiresAt.is_null())
            co_return TokenCheck::Invalid;
        const QDateTime expiry = parseExpiry(TypeUtil::toStr(expiresAt, QString()));
        if (!expiry.isValid())
            co_return TokenCheck::Invalid;
        const QDateTime now = Clock::now();
        if (now > expiry || now.addSecs(kRefreshMarginSeconds) > expiry) {
            d::log(QStringLiteral("Token expired or expiring soon, refreshing..."));
            const CloudAuthResult refreshed = co_await refreshGoogleToken();
            co_return refreshed.success ? TokenCheck::Valid : TokenCheck::Invalid;
        }
        d::log(QStringLiteral("Token is still valid"));
        co_return TokenCheck::Valid;
    } catch (const std::exception &e) {
        d::log(QStringLiteral("Token check failed: ") + d::errorText(e));
        co_return TokenCheck::Unchecked;
    }
}

// A fresh interactive sign-in first; only its new token replaces the account the backend holds,
// so a cancelled or failed sign-in leaves the connected account as it was.
QCoro::Task<CloudAuthResult> CloudAuthService::refreshGoogleToken() {
    namespace d = cloud_auth_service_detail;
    try {
        const QString school = d::selectedSchool();
        const SentFor sentFor = SentFor::now();
        const auto provider = SocialSignInService::provider();
        co_await provider->signOut(d::google());
        const QStringList scopes = CloudConfig::googleDriveScopes();
        const std::optional<IdentityAccount> account = co_await provider->signIn(d::google(), scopes);
        if (!account) {
            d::log(QStringLiteral("User canceled Google Sign-In"));
            co_return d::failure(QStringLiteral("Token refresh canceled by user"));
        }
        if (const QString why = d::notForThisSession(sentFor, school); !why.isEmpty())
            co_return d::failure(why);
        if (account->accessToken.isEmpty())
            co_return d::failure(QStringLiteral("Failed to get new access token"));
        const QString expiry = expiryText(Clock::now().addSecs(kTokenLifetimeSeconds));
        const std::optional<Json> reply =
            co_await AssessmentService::saveCloudAccount(account->accessToken, account->email, account->serverAuthCode, expiry);
        if (AssessmentService::cloudConfirmed(reply)) {
            d::log(QStringLiteral("Successfully reconnected with fresh token"));
            CloudAuthResult done{true, QStringLiteral("Token refreshed successfully - reconnected automatically"), account->email};
            co_return done;
        }
        co_return d::failure(ReplyText::messageOr(reply, QStringLiteral("Failed to save refreshed token")));
    } catch (const std::exception &e) {
        d::log(QStringLiteral("Token refresh failed: ") + d::errorText(e));
        co_return d::failure(QStringLiteral("Error: ") + d::signInFailureText(e));
    }
}
