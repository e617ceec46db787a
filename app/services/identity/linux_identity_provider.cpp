/*
 * Signs a user in with Google through the system browser and returns the account's tokens with the
 * e-mail and name read from the ID token. signIn sorts the providers; signInWithGoogle sets up the
 * flow and a loopback listener, opens the browser and sleeps on a latch. Signals from the flow, a
 * failed browser launch or the time limit fire that latch, and the code after it reads `settled`,
 * `failure` and `refused` to tell these apart. An empty result means cancelled or timed out; other
 * failures throw PluginError.
 */
#include "linux_identity_provider.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <memory>

#include "core/async.h"
#include "core/console.h"
#include "core/settings.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "utils/platform_utils.h"

namespace linux_identity_provider_detail {
// Opens the sign-in page; a desktop that cannot open it (no browser for https) ends the wait at
// once instead of after the whole browser time.
QCoro::Task<> openSignInPage(QUrl url, std::shared_ptr<bool> refused, QPointer<async_detail::Latch> done) {
    // Runs detached and may outlive the sign-in that started it, so the flag is shared and the
    // latch is held by a pointer that turns null when the latch is gone.
    const bool opened = co_await PlatformUtils::openExternally(url);
    if (opened)
        co_return;
    *refused = true;
    if (done)
        done->fire();
}
const char *const kGoogleAuthUrl = "https://accounts.google.com/o/oauth2/v2/auth";
const char *const kGoogleTokenUrl = "https://oauth2.googleapis.com/token";

// The URL alphabet without padding, so the text can stand in a query as it is.
QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace linux_identity_provider_detail

bool LinuxIdentityProvider::supports(const QString &providerId) const {
    // A client id of blanks only counts as not set.
    if (providerId == QLatin1String(kGoogle))
        return !Settings::get(QStringLiteral("google_client_id")).trimmed().isEmpty();
    return false;
}

QString LinuxIdentityProvider::makeVerifier() {
    // The buffer starts uninitialized and is filled whole as eight 32-bit words, so its size must
    // stay a multiple of 4. 32 bytes become 43 characters, the shortest verifier PKCE allows.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(random.data()),
                                         reinterpret_cast<quint32 *>(random.data() + random.size()));
    return QString::fromLatin1(linux_identity_provider_detail::base64Url(random));
}

QString LinuxIdentityProvider::challengeOf(const QString &verifier) {
    // The hash covers the verifier's text, not the 32 random bytes behind it, because the server
    // repeats the sum on the text it receives.
    return QString::fromLatin1(linux_identity_provider_detail::base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

IdentityAccount LinuxIdentityProvider::claimsOf(const QString &idToken) {
    IdentityAccount a;
    a.idToken = idToken;
    const QStringList parts = idToken.split(QLatin1Char('.'));
    // A token that cannot be read is no error: the account comes back with the token and without
    // e-mail or name. In "h.p.s" the payload is "p".
    if (parts.size() < 2)
        return a;
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    const auto claims = tryParseJson(payload);
    if (!claims || !claims->is_object())
        return a;
    a.email = jsonString(claims->value("email", Json()));
    a.displayName = jsonString(claims->value("name", Json()));
    return a;
}

QCoro::Task<std::optional<IdentityAccount>> LinuxIdentityProvider::signIn(QString providerId, QStringList scopes) {
    if (providerId == QLatin1String(kGoogle)) {
        if (!supports(providerId))
            throw PluginError(PluginError::kUnsupported, QStringLiteral("Google sign-in has no client id configured"));
        co_return co_await signInWithGoogle(scopes);
    }
    if (providerId == QLatin1String(kMicrosoft))
        throw PluginError(PluginError::kUnsupported,
                          QStringLiteral("Microsoft sign-in needs the cloud identity service, which has no client on this platform"));
    throw PluginError(PluginError::kUnsupported, QStringLiteral("Unknown sign-in provider ") + providerId);
}

QCoro::Task<std::optional<IdentityAccount>> LinuxIdentityProvider::signInWithGoogle(QStringList scopes) {
    // Owned by the coroutine, so a return or a throw destroys the flow and, as its child, the
    // reply handler.
    auto flow = std::make_unique<QOAuth2AuthorizationCodeFlow>();
    // On loopback only, any free port (Qt's port-only form listens on every interface, where anyone
    // on the network could end the sign-in early).
    auto *handler = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, flow.get());
    if (!handler->isListening())
        throw PluginError(PluginError::kFailed, QStringLiteral("Cannot listen on a loopback address for the sign-in reply"));
    flow->setReplyHandler(handler);
    flow->setAuthorizationUrl(QUrl(QString::fromLatin1(linux_identity_provider_detail::kGoogleAuthUrl)));
    flow->setAccessTokenUrl(QUrl(QString::fromLatin1(linux_identity_provider_detail::kGoogleTokenUrl)));
    flow->setClientIdentifier(Settings::get(QStringLiteral("google_client_id")).trimmed());
    const QString secret = Settings::get(QStringLiteral("google_client_secret")).trimmed();
    if (!secret.isEmpty())
        flow->setClientIdentifierSharedKey(secret);
    // These come first because the ID token and the claims read from it depend on them. Duplicates
    // are skipped: asking for "email" and "calendar" gives "openid email profile calendar".
    QStringList all = {QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")};
    for (const QString &s : scopes)
        if (!all.contains(s))
            all << s;
    flow->setScope(all.join(QLatin1Char(' ')));

    const QString verifier = makeVerifier();
    // Both stages must use the same verifier: the first sends its challenge, the second the
    // verifier itself for the server to compare. It is captured by value because the flow keeps
    // this function.
    flow->setModifyParametersFunction([verifier](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *params) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            params->insert(QStringLiteral("code_challenge"), challengeOf(verifier));
            params->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            params->insert(QStringLiteral("prompt"), QStringLiteral("select_account"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            params->insert(QStringLiteral("code_verifier"), verifier);
            // The code arrives percent-encoded from the loopback reply; the token endpoint wants it plain.
            const QString code = params->value(QStringLiteral("code")).toString();
            // "4%2F0A" becomes "4/0A"; left as it is, its percent sign would be encoded once more
            // on the way out. Replaced and not inserted, since a multimap would then hold two
            // codes.
            params->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
        }
    });

    // Also the context object of the connections below. Declared after `flow`, it is destroyed
    // first and takes them with it, so the flow's destruction cannot call lambdas whose captured
    // locals are gone.
    async_detail::Latch done;
    bool settled = false; // the timer fires the latch too
    QString failure;
    bool opened = true;
    // Kept apart from `settled` because the detached launch writes it and may do so after this
    // coroutine's locals are gone.
    const auto refused = std::make_shared<bool>(false);
    QObject::connect(flow.get(), &QAbstractOAuth::authorizeWithBrowser, &done, [&](const QUrl &url) {
        if (!Plugins::get<IUrlLauncher>()) {
            opened = false;
            failure = QStringLiteral("No browser is available for the sign-in");
            settled = true;
            done.fire();
            return;
        }
        fireAndForget(linux_identity_provider_detail::openSignInPage(url, refused, QPointer<async_detail::Latch>(&done)),
                      QStringLiteral("open sign-in page"));
    });
    // Leaves `failure` empty, which is how success is recognized after the wait.
    QObject::connect(flow.get(), &QAbstractOAuth::granted, &done, [&] { settled = true;
            done.fire(); });
    QObject::connect(flow.get(), &QAbstractOAuth2::error, &done,
                     [&](const QString &error, const QString &description, const QUrl &) {
                         // The error code stays in front, as in "access_denied: user said no",
                         // because the test for the user's refusal looks at the start of this
                         // text.
                         failure = error + (description.isEmpty() ? QString() : QStringLiteral(": ") + description);
                         settled = true;
            done.fire();
                     });
    // Without this a failed token exchange would look like a silent browser and use up the whole
    // wait.
    QObject::connect(flow.get(), &QAbstractOAuth::requestFailed, &done, [&](QAbstractOAuth::Error) {
        failure = QStringLiteral("the token request failed");
        settled = true;
            done.fire();
    });

    // Called after the connections are made, since it can emit authorizeWithBrowser before it
    // returns. For the same reason the latch is tested before waiting: with no launcher it has
    // already fired.
    flow->grant();
    if (!done.done)
        co_await async_detail::waitLatch(&done, kBrowserWaitMs);
    // The loopback port is closed once the wait is over, whatever the outcome.
    handler->close();
    // An answer that did arrive wins over a launch reported as failed; the flag counts only if
    // nothing else settled the sign-in.
    if (!settled && *refused) {
        opened = false;
        failure = QStringLiteral("No browser is available for the sign-in");
        settled = true;
    }
    // Reached when the 180,000 ms (three minutes) ran out with neither an answer nor a failed
    // launch.
    if (!settled) {
        Console::line(QStringLiteral("Google sign-in: no answer from the browser in time"));
        co_return std::nullopt; // counts as cancelled
    }
    if (!failure.isEmpty()) {
        // Tested first so that a missing browser is reported as unavailable and not as a failed
        // sign-in.
        if (!opened)
            throw PluginError(PluginError::kUnavailable, failure);
        // "access_denied" is the user's own refusal.
        if (failure.startsWith(QLatin1String("access_denied")))
            co_return std::nullopt;
        throw PluginError(PluginError::kFailed, QStringLiteral("Google sign-in failed: ") + failure);
    }
    // If the reply carries no "id_token", this passes an empty text; claimsOf finds fewer than two
    // parts and the account holds just the access token set below.
    IdentityAccount account = claimsOf(flow->extraTokens().value(QStringLiteral("id_token")).toString());
    account.accessToken = flow->token();
    co_return account;
}

QCoro::Task<> LinuxIdentityProvider::signOut(QString) {
    // Nothing is kept on this machine between sign-ins: each one asks the browser again.
    co_return;
}
