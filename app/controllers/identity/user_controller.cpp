#include "user_controller.h"

#include "utils/image_cache/app_image_cache.h"
#include "utils/image_cache/disk_image_cache.h"

#include <QPointer>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "plugins/i_identity_provider.h"
#include "plugins/plugin_error.h"
#include "services/app_navigation.h"
#include "services/identity/biometric_service.h"
#include "services/identity/social_sign_in_service.h"
#include "services/identity/user_service.h"
#include "stores/kv_store.h"
#include "utils/data_cache_manager.h"
#include "utils/failed_api_tracker.h"
#include "utils/http_service.h"
#include "utils/offline/offline_queue_manager.h"
#include "utils/type_util.h"

namespace user_controller_detail {
const QString kUcToken = QStringLiteral("TOKEN");
const QString kUcUserModel = QStringLiteral("USER_MODEL");
const QString kUcUserEmail = QStringLiteral("USER_EMAIL");
const QString kUcGoogleEmail = QStringLiteral("GOOGLE_EMAIL");
const QString kUcIsGoogle = QStringLiteral("IS_GOOGLE_SIGNIN");
const QString kUcIsMicrosoft = QStringLiteral("IS_MICROSOFT_SIGNIN");
const QString kUcMicrosoftEmail = QStringLiteral("MICROSOFT_EMAIL");
const QString kUcFromOnboarding = QStringLiteral("IS_FROM_ONBOARDING");

// Snack bars of the session: bottom of the window, 5 seconds unless told; text 0 reads on the background.
void sessionSnack(const QString &title, const QString &message, quint32 argb, quint32 textArgb = 0, int ms = 5000) {
    Toaster::post({title, message, argb, ToastRequest::Position::Bottom, ms, false, textArgb});
}
constexpr quint32 kUcLightRed = 0xFFFFCDD2;
constexpr quint32 kUcDarkRed = 0xFFB71C1C; // on the light red: 4.7:1
constexpr quint32 kUcLightAmber = 0xFFFFE0B2;
constexpr quint32 kUcDarkAmber = 0xFF7A3E00; // on the light amber: 6.6:1
constexpr quint32 kUcRed = 0xFFF44336;
constexpr quint32 kUcGreen = 0xFF4CAF50;

// Said at sign-out when the user's offline changes have not reached the backend: nobody else's
// session sends them, so they wait for this user on this computer.
QString unsentAtSignOutText(int n) {
    return n == 1 ? QStringLiteral("1 change saved offline has not been sent. It stays on this computer until you sign in here again.")
                  : QString::number(n) + QStringLiteral(" changes saved offline have not been sent. They stay on this computer until you sign in here again.");
}

QString sessionErrorText(const std::exception &e) {
    QString m = QString::fromUtf8(e.what());
    if (m.startsWith(QLatin1String("Exception: ")))
        m = m.mid(11);
    return m;
}

// The stored user record, JSON text or object.
Json storedUserJson(const KvStore &store) {
    const Json v = store.value(kUcUserModel);
    if (v.is_object())
        return v;
    if (v.is_string()) {
        auto parsed = tryParseJson(QByteArray::fromStdString(v.get<std::string>()));
        if (parsed && parsed->is_object())
            return *parsed;
    }
    return Json();
}

// The id of the stored user record, which outlives its session (empty when there is none).
QString storedUserId(const KvStore &store) {
    const Json stored = storedUserJson(store);
    const Json &id = TypeUtil::field(stored, {"ID", "id"});
    return id.is_null() ? QString() : TypeUtil::textForm(id);
}

// The look-ups kept for offline use whose keys name no user (the school's news, its menus, its
// directory, the chat rooms and each room's messages): they go with the session however it ends
// (also one that expired before the chats were opened this run), or the next user of the computer
// is shown them offline.
void clearSessionCaches() {
    for (const char *prefix : {"parentDashboard_", "menu_", "news_", "learners_list_", "teachers_list_", "CHAT_ROOMS",
                               "chat_messages_room_"})
        DataCacheManager::removeByPrefix(QString::fromLatin1(prefix));
}
} // namespace user_controller_detail

UserController::UserController() : store(KvStore::instance()) {}
UserController::~UserController() = default;


void UserController::onInit() {
    try {
        if (getLoginExpiration())
            updateLastActivity();
        else
            clearLoginData();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error in UserController onInit: ") + QString::fromUtf8(e.what()));
        clearLoginData();
    }
    // No road leads a signed-in user who has not accepted the terms to home or the school picker.
    QPointer<UserController> self(this);
    AppNavigation::setGate([self](const QString &route) { return self ? self->gateRoute(route) : route; });
}

void UserController::onClose() { AppNavigation::setGate({}); }

QString UserController::gateRoute(const QString &route) const {
    static const QStringList blocked = {QStringLiteral("/home"), QStringLiteral("/homeSR"), QStringLiteral("/SwitchChannels")};
    if (!blocked.contains(route))
        return route;
    const UserModel &u = sessionUser.get();
    if (!isLoggedIn.get() || !u.hasValidId() || u.hasAcceptedTerms)
        return route;
    Console::line(QStringLiteral("Terms not accepted: ") + route + QStringLiteral(" held back"));
    if (AppNavigation::currentRoute() == QLatin1String("/termsAcceptance"))
        return QString();
    return QStringLiteral("/termsAcceptance");
}

// ---- stored values ----------------------------------------------------------------------

UserModel UserController::sUserModel() const {
    try {
        const Json j = user_controller_detail::storedUserJson(store);
        return j.is_object() ? UserModel::fromJson(j) : UserModel{};
    } catch (...) {
        return UserModel{};
    }
}

QString UserController::formatStamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

std::optional<QDateTime> UserController::getLoginExpiration() const {
    const Json v = store.value(loginExpirationKey);
    if (v.is_null())
        return std::nullopt;
    auto t = TypeUtil::parseDateTime(v);
    if (!t)
        Console::line(QStringLiteral("Error parsing login expiration: ") + TypeUtil::textForm(v));
    return t;
}

std::optional<QDateTime> UserController::getLastActivity() const {
    const Json v = store.value(lastActivityKey);
    if (v.is_null())
        return std::nullopt;
    auto t = TypeUtil::parseDateTime(v);
    if (!t)
        Console::line(QStringLiteral("Error parsing last activity: ") + TypeUtil::textForm(v));
    return t;
}

void UserController::setLoginExpiration(int days) {
    store.setString(loginExpirationKey, formatStamp(Clock::now().addDays(days)));
    updateLastActivity();
}

void UserController::updateLastActivity() { store.setString(lastActivityKey, formatStamp(Clock::now())); }

QString UserController::signedInId() {
    auto *users = Di::tryFind<UserController>();
    return users && users->isLoggedIn.get() ? users->sessionUser.get().id : QString();
}

void UserController::clearLoginData() {
    store.removeKeys({user_controller_detail::kUcToken, loginExpirationKey, lastActivityKey, user_controller_detail::kUcIsMicrosoft, user_controller_detail::kUcMicrosoftEmail});
    // The token must not outlive the session anywhere: the stored user record loses it too.
    const Json raw = store.value(user_controller_detail::kUcUserModel);
    Json j = user_controller_detail::storedUserJson(store);
    if (j.is_object() && (!j.value("Token", Json()).is_null() || j.contains("token"))) {
        j["Token"] = nullptr;
        if (j.contains("token"))
            j.erase("token");
        if (raw.is_string())
            store.setString(user_controller_detail::kUcUserModel, dumpJsonText(j));
        else
            store.setValue(user_controller_detail::kUcUserModel, j);
    }
    if (!sessionUser.get().token.isNull())
        sessionUser.mutate([](UserModel &u) { u.token = QString(); });
    // The teacher and learner records speak for this user and are sent with their writes; a reply
    // still in flight must not bring them back.
    ++m_teacherAsked;
    ++m_learnerAsked;
    ++m_sessionsEnded;
    if (!teacherRecord.get().id.isEmpty())
        teacherRecord.set(TeachersModel());
    teacherRecordFailed.set(false);
    learnerRecordFailed.set(false);
    if (!learnerRecord.get().id.isEmpty())
        learnerRecord.set(LearnersModal());
    user_controller_detail::clearSessionCaches();
    isLoggedIn.set(false);
    emit loginDataCleared();
}

void UserController::forgetSchoolRecords() {
    ++m_teacherAsked;
    ++m_learnerAsked;
    teacherRecord.set(TeachersModel());
    teacherRecordFailed.set(false);
    learnerRecordFailed.set(false);
    learnerRecord.set(LearnersModal());
}

QString UserController::storedEmail() const {
    const auto email = store.string(user_controller_detail::kUcUserEmail);
    if (email)
        return *email;
    return store.getString(user_controller_detail::kUcGoogleEmail);
}

bool UserController::hasSessionInForce() const {
    return isLoggedIn.get() &&
           isSessionValid(sessionUser.get(), store.getString(user_controller_detail::kUcToken), getLoginExpiration(), getLastActivity(), Clock::now());
}

bool UserController::isSessionValid(const UserModel &user, const QString &token, const std::optional<QDateTime> &expiry,
                                    const std::optional<QDateTime> &lastActivity, const QDateTime &now) {
    return user.hasValidId() && !token.isEmpty() && expiry && *expiry > now && lastActivity &&
           *lastActivity > now.addMSecs(-kInactivityMs);
}

Json UserController::reSignInParams(const QString &email, const QString &token) {
    return Json{{"GoogleEmail", email},   {"GoogleToken", token},  {"GooglePassword", "0"}, {"GoogleName", "User"},
                {"GoogleSurname", "Last"}, {"fromWeb", "false"},   {"loginType", "google"},  {"platform", "mobile"}};
}

// ---- restore ----------------------------------------------------------------------------

void UserController::go(bool navigate, int epoch, const QString &route) {
    if (!navigate)
        return;
    if (epoch != m_restoreEpoch) {
        Console::line(QStringLiteral("Restore given up by its starter; not opening ") + route);
        return;
    }
    AppNavigation::offAllNamed(route);
}

bool UserController::storedSignInHeldShut() { return KvStore::instance().heldShut(user_controller_detail::kUcToken); }

bool UserController::giveUp(bool navigate, int epoch) {
    if (navigate && epoch == m_restoreEpoch) {
        // The token read as absent only because it could not be opened this run: the user signs
        // in anew or waits for a run that can open it, so the stored sign-in is not dropped.
        if (storedSignInHeldShut())
            Console::line(QStringLiteral("checkLocal: the stored sign-in stays locked for this run; kept for the next"));
        else
            clearLoginData();
        try {
            go(navigate, epoch, QStringLiteral("/loginScreen"));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("❌ Error navigating to login: ") + QString::fromUtf8(e.what()));
        }
    }
    return false;
}

QCoro::Task<bool> UserController::checkLocal(bool navigate) {
    const int epoch = m_restoreEpoch;
    ++restoreAttempts;
    if (restoreAttempts > 2) {
        restoreAttempts = 0;
        Console::line(QStringLiteral("checkLocal: too many restores without a session; giving up"));
        co_return giveUp(navigate, epoch);
    }
    co_return co_await checkLocalImpl(navigate, epoch);
}

QCoro::Task<bool> UserController::checkLocalImpl(bool navigate, int epoch, QString openedBySignIn) {
    QPointer<UserController> alive(this);
    try {
        store.removeKeys({QStringLiteral("lastRoute"), QStringLiteral("previousRoute"), QStringLiteral("savedRoute")});
        const QString token = store.getString(user_controller_detail::kUcToken);
        sessionUser.set(sUserModel());
        const auto expiry = getLoginExpiration();
        const auto last = getLastActivity();
        const bool valid = isSessionValid(sessionUser.get(), token, expiry, last, Clock::now());
        Console::line(QStringLiteral("checkLocal: user ") + sessionUser.get().id + QStringLiteral(", token ") +
                      (token.isEmpty() ? QStringLiteral("absent") : QStringLiteral("present")) + QStringLiteral(", expires ") +
                      (expiry ? formatStamp(*expiry) : QStringLiteral("-")) + QStringLiteral(", last activity ") +
                      (last ? formatStamp(*last) : QStringLiteral("-")) + QStringLiteral(", valid ") +
                      (valid ? QStringLiteral("yes") : QStringLiteral("no")));
        if (valid)
            co_return co_await validPath(navigate, epoch, openedBySignIn);

        if (navigate && !token.isEmpty() && sessionUser.get().hasValidId()) {
            if (auto *bio = Di::tryFind<BiometricService>(); bio && bio->isBiometricEnabled.get() && bio->isBiometricAvailable.get()) {
                const bool passed = co_await bio->authenticate();
                if (!alive)
                    co_return false;
                if (passed) {
                    setLoginExpiration(kBiometricSessionDays);
                    co_return co_await validPath(navigate, epoch);
                }
            }
        }
        co_return co_await fallbackPath(navigate, epoch, token);
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        Console::line(QStringLiteral("Error in checkLocal: ") + HttpService::maskSecrets(QString::fromUtf8(e.what())));
        isFromOnboarding.set(true);
        store.setBool(user_controller_detail::kUcFromOnboarding, true);
        co_return giveUp(navigate, epoch);
    }
}

QCoro::Task<bool> UserController::validPath(bool navigate, int epoch, QString openedBySignIn) {
    restoreAttempts = 0;
    updateLastActivity();
    isLoggedIn.set(true);
    update();
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels) {
        Console::line(QStringLiteral("ChannelController not ready yet"));
        go(navigate, epoch, QStringLiteral("/loginScreen"));
        co_return false;
    }
    const ChannelsModel selected = channels->sSelectedChannels();
    const bool onboarded = !selected.roleId.isEmpty() && selected.roleId != QLatin1String("0");
    isFromOnboarding.set(!onboarded);
    store.setBool(user_controller_detail::kUcFromOnboarding, !onboarded);
    if (navigate) {
        QString route;
        QString label;
        if (!sessionUser.get().hasAcceptedTerms) {
            route = QStringLiteral("/termsAcceptance");
            label = QStringLiteral("Terms Acceptance");
        } else if (onboarded) {
            route = QStringLiteral("/home");
            label = QStringLiteral("Home");
        } else {
            route = QStringLiteral("/SwitchChannels");
            label = QStringLiteral("SwitchChannels");
        }
        try {
            if (route == openedBySignIn) {
                // Opened a moment ago by the sign-in that renewed the session, with the schools
                // and terms answer it fetched: not opened again.
                Console::line(QStringLiteral("checkLocal: ") + route + QStringLiteral(" opened by the renewed sign-in"));
            } else {
                go(navigate, epoch, route);
                if (route == QLatin1String("/home") && epoch == m_restoreEpoch)
                    fireAndForget(backgroundVerifySession(), QStringLiteral("background session verification"));
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("❌ Error navigating to ") + label + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            go(navigate, epoch, QStringLiteral("/loginScreen"));
        }
    }
    co_return true;
}

QCoro::Task<bool> UserController::fallbackPath(bool navigate, int epoch, QString token) {
    QPointer<UserController> alive(this);
    const bool online = co_await HttpService::isInternetConneced();
    if (!alive)
        co_return false;
    const bool userCached = sessionUser.get().hasValidId();
    const Json channelsValue = store.value(QStringLiteral("user_channels"));
    const bool channelsCached = !channelsValue.is_null() && !TypeUtil::textForm(channelsValue).isEmpty();

    if (!online && userCached && channelsCached && !token.isEmpty()) {
        isLoggedIn.set(true);
        isOfflineSession.set(true);
        update();
        if (navigate) {
            try {
                // The school controller is found again after every wait: it may have gone meanwhile.
                co_await Di::find<ChannelController>().fetchLocal();
                if (!alive)
                    co_return true;
                const ChannelsModel selected = Di::find<ChannelController>().sSelectedChannels();
                if (selected.hasChannelId()) {
                    Console::line(QStringLiteral("📴 OFFLINE: Using cached channel ") + selected.SchoolName);
                    co_await Di::find<ChannelController>().fetchMenu();
                    if (!alive)
                        co_return true;
                    go(navigate, epoch, QStringLiteral("/home"));
                } else if (!Di::find<ChannelController>().userChannels.get().isEmpty()) {
                    go(navigate, epoch, QStringLiteral("/SwitchChannels"));
                } else {
                    go(navigate, epoch, QStringLiteral("/loginScreen"));
                }
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("❌ Offline restore failed: ") + QString::fromUtf8(e.what()));
                try {
                    go(navigate, epoch, QStringLiteral("/loginScreen"));
                } catch (...) {
                }
            }
        }
        co_return true;
    }

    if (online && !token.isEmpty()) {
        try {
            const QString email = storedEmail();
            if (!email.isEmpty()) {
                Console::line(QStringLiteral("🔄 Fetching user data online for email: ***")); // the address stays out of the console
                // Named, not a temporary inside the co_await expression (the compiler mishandles those).
                std::function<bool()> mayAct = [this, alive, epoch] { return alive && epoch == m_restoreEpoch; };
                Json params = reSignInParams(email, token);
                const quint64 navigations = AppNavigation::navigationsMade();
                const bool ok = co_await loginUserImpl(email, std::move(params), std::move(mayAct));
                if (!alive)
                    co_return false;
                // The sign-in's school set-up opens a first screen itself: the restore does not
                // open that same screen (home) a second time.
                const QString opened = AppNavigation::navigationsMade() != navigations ? AppNavigation::currentRoute() : QString();
                if (ok)
                    co_return co_await checkLocalImpl(navigate, epoch, opened);
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("❌ Error fetching user data online: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return giveUp(navigate, epoch);
}

QCoro::Task<> UserController::backgroundVerifySession() {
    QPointer<UserController> alive(this);
    const quint64 session = m_sessionsEnded;
    try {
        const bool online = co_await HttpService::isInternetConneced();
        if (!alive || !online || session != m_sessionsEnded)
            co_return;
        if (skipNextTermsCheck) {
            skipNextTermsCheck = false;
        } else {
            try {
                const QString id = sessionUser.get().id.isNull() ? QStringLiteral("") : sessionUser.get().id;
                const auto answer = co_await withTimeout(UserService::termsAcceptanceAnswer(id), kTermsCheckTimeoutMs);
                if (!alive || session != m_sessionsEnded)
                    co_return; // signed out meanwhile: the answer belongs to a session that has ended
                // A check that failed or took too long keeps the user's current answer: only the
                // backend's own "no" sends a signed-in user back to the terms.
                const bool accepted = (answer && *answer) ? **answer : sessionUser.get().hasAcceptedTerms;
                sessionUser.mutate([accepted](UserModel &u) { u.hasAcceptedTerms = accepted; });
                updateUserInStorage();
                if (!accepted)
                    AppNavigation::offAllNamed(QStringLiteral("/termsAcceptance"));
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("Background terms check failed (non-critical): ") + QString::fromUtf8(e.what()));
            }
        }
        try {
            if (auto *channels = Di::tryFind<ChannelController>())
                co_await channels->refreshChannels();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Background school refresh failed (non-critical): ") + QString::fromUtf8(e.what()));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Background session verification failed (non-critical): ") + QString::fromUtf8(e.what()));
    }
}

// ---- sign-in ----------------------------------------------------------------------------

QCoro::Task<bool> UserController::loginUser(QString email, Json params) {
    return loginUserImpl(std::move(email), std::move(params), {});
}

QCoro::Task<bool> UserController::loginUserImpl(QString email, Json params, std::function<bool()> mayAct) {
    QPointer<UserController> alive(this);
    Json p = params.is_object() ? params : Json::object();
    p["GoogleEmail"] = email.trimmed();
    p["fToken"] = store.getString(QStringLiteral("fToken"));
    Console::line(QStringLiteral("loginUser: ") + UserService::maskedParams(p));

    // Given up on: by the time limit, or by the caller (a restore the splash screen abandoned).
    // Once this sign-in has stored its session, the end of that session (sign-out) stops the rest.
    // A sign-in started after this one (another button, a second restore) replaces it: whichever
    // reply comes first, the account stored is the one asked for last.
    auto abandoned = std::make_shared<bool>(false);
    auto opened = std::make_shared<std::optional<quint64>>();
    const quint64 ticket = ++m_signInsStarted;
    auto newest = [this, alive, ticket] { return alive && ticket == m_signInsStarted; };
    auto wanted = [this, alive, abandoned, opened, mayAct, newest] {
        if (*abandoned || !newest() || (*opened && (!alive || **opened != m_sessionsEnded)))
            return false;
        return !mayAct || mayAct();
    };
    // Whose session the stored record was, read before the sign-in stores its own.
    const QString previousUser = user_controller_detail::storedUserId(store);
    UserModel user;
    try {
        auto reply = co_await withTimeout(UserService::loginUser(p, wanted), kLoginTimeoutMs);
        if (!alive)
            co_return false;
        if (!reply) {
            *abandoned = true;
            throw LoginFailure(QStringLiteral("Login API call timed out"));
        }
        if (!*reply)
            throw LoginFailure(QStringLiteral("Login failed - no user data returned"));
        user = **reply;
        if (!user.hasValidId())
            co_return false;
        if (!wanted())
            co_return false;
        // Another account signed in over a session in force: that session ends first, as at
        // sign-out, so nothing of it (its teacher record, caches, a terms answer still out) passes
        // to this one.
        if (isLoggedIn.get() && sessionUser.get().id != user.id)
            clearLoginData();
        // Pictures on this computer were fetched under the stored user's sessions: a session that
        // ended without a sign-out (expired, or the stored sign-in cleared) left them, and they are
        // not kept for another user (nor when it is not known whose they are).
        if (previousUser.isEmpty() || previousUser != user.id) {
            DiskImageCache::emptyAll();
            AppImageCache::clearCache();
        }
        if (!user.token.isEmpty())
            store.setString(user_controller_detail::kUcToken, user.token);
        sessionUser.set(user);
        store.setString(user_controller_detail::kUcUserModel, dumpJsonText(user.toJson()));
        store.setString(user_controller_detail::kUcUserEmail, email);
        setLoginExpiration(kSessionDays);
        updateLastActivity();
        isLoggedIn.set(true);
        *opened = m_sessionsEnded;
        // A fresh sign-in starts the count of restores without a session anew.
        restoreAttempts = 0;
        update();
    } catch (const LoginFailure &e) {
        if (!newest())
            co_return false; // a later sign-in speaks for itself; this one must not end its session
        if (mayAct && !mayAct())
            co_return false; // its starter has moved on; nothing to tell the user
        Console::line(QStringLiteral("Error in loginUser: ") + e.message());
        clearLoginData();
        ++m_signInFailuresShown;
        user_controller_detail::sessionSnack(QStringLiteral("Login Failed"), e.message(), user_controller_detail::kUcLightRed, user_controller_detail::kUcDarkRed);
        co_return false;
    } catch (const std::exception &e) {
        if (!newest())
            co_return false;
        const QString m = HttpService::maskSecrets(user_controller_detail::sessionErrorText(e));
        Console::line(QStringLiteral("Error in loginUser: ") + m);
        clearLoginData();
        ++m_signInFailuresShown;
        user_controller_detail::sessionSnack(QStringLiteral("Login Failed"), m, user_controller_detail::kUcLightRed, user_controller_detail::kUcDarkRed);
        co_return false;
    }

    // The channel setup never undoes the sign-in.
    auto goHome = [] {
        try {
            AppNavigation::offAllNamed(QStringLiteral("/home"));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("❌ Error navigating to Home: ") + QString::fromUtf8(e.what()));
        }
    };
    try {
        auto *channels = Di::tryFind<ChannelController>();
        if (!channels)
            throw std::runtime_error("ChannelController not ready yet");
        const bool inTime = co_await withTimeout(channels->onUserLogin(user, wanted), kChannelSetupTimeoutMs);
        if (!alive)
            co_return true;
        if (!inTime) {
            Console::line(QStringLiteral("Channel setup timed out"));
            const bool go = wanted();
            // The set-up goes on and may still refresh the schools, but the user has been given a
            // screen now: what they open from here on is not replaced when it ends.
            *abandoned = true;
            if (go)
                goHome();
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error setting up channels: ") + QString::fromUtf8(e.what()));
        if (wanted())
            goHome();
    }
    co_return true;
}

QCoro::Task<bool> UserController::validateAndRefreshUserData() {
    QPointer alive(this);
    try {
        Console::line(QStringLiteral("validateAndRefreshUserData: user ") + sessionUser.get().id);
        if (sessionUser.get().hasValidId())
            co_return true;
        const QString token = store.getString(user_controller_detail::kUcToken);
        const QString email = storedEmail();
        if (token.isEmpty() || email.isEmpty())
            co_return false;
        co_return co_await loginUser(email, reSignInParams(email, token));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error validating user data: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> UserController::loginWithGoogle() {
    Console::line(QStringLiteral("🔐 loginWithGoogle called"));
    QPointer<UserController> alive(this);
    // A failure here ends no session a sign-in begun meanwhile (by e-mail, during the browser step) opened.
    const quint64 signIns = m_signInsStarted;
    try {
        auto provider = SocialSignInService::provider();
        const auto account = co_await provider->signIn(QString::fromLatin1(IIdentityProvider::kGoogle), {});
        if (!alive || !account)
            co_return false;
        // The backend verifies the account by its ID token; an account without one cannot sign in.
        if (account->idToken.isEmpty())
            co_return false;
        store.setBool(user_controller_detail::kUcIsGoogle, true);
        store.setString(user_controller_detail::kUcGoogleEmail, account->email);
        Json params{{"GoogleEmail", account->email},
                    {"GoogleName", account->displayName.isNull() ? QStringLiteral("") : account->displayName},
                    {"GoogleSurname", "Last"},
                    {"GoogleToken", account->idToken},
                    {"GooglePassword", "0"},
                    {"loginType", "google"},
                    {"platform", "ios"}};
        co_return co_await loginUser(account->email, std::move(params));
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        Console::line(QStringLiteral("Error in Google sign-in: ") + QString::fromUtf8(e.what()));
        if (signIns == m_signInsStarted)
            clearLoginData();
        co_return false;
    }
}

QCoro::Task<bool> UserController::loginWithMicrosoft() {
    QPointer<UserController> alive(this);
    const quint64 signIns = m_signInsStarted; // as for Google: a later sign-in's session is not ended here
    try {
        auto provider = SocialSignInService::provider();
        const QStringList scopes = {QStringLiteral("email"), QStringLiteral("profile"), QStringLiteral("User.Read")};
        const auto account = co_await provider->signIn(QString::fromLatin1(IIdentityProvider::kMicrosoft), scopes);
        if (!alive)
            co_return false;
        if (!account || account->email.isEmpty() || (account->idToken.isEmpty() && account->accessToken.isEmpty())) {
            if (signIns == m_signInsStarted)
                clearLoginData();
            co_return false;
        }
        Json params{{"GoogleEmail", account->email},
                    {"GoogleName", account->displayName.isNull() ? QStringLiteral("") : account->displayName},
                    {"GoogleSurname", "Last"},
                    {"GoogleToken", account->idToken.isEmpty() ? account->accessToken : account->idToken},
                    {"GooglePassword", "0"},
                    {"loginType", "microsoft"}};
        const bool ok = co_await loginUser(account->email, std::move(params));
        if (!alive)
            co_return false;
        if (ok) {
            store.setBool(user_controller_detail::kUcIsMicrosoft, true);
            store.setString(user_controller_detail::kUcMicrosoftEmail, account->email);
        }
        co_return ok;
    } catch (const PluginError &e) {
        if (!alive)
            co_return false;
        Console::line(QStringLiteral("Microsoft sign-in failed: ") + e.code() + QStringLiteral(" ") + QString::fromUtf8(e.what()));
        if (signIns == m_signInsStarted)
            clearLoginData();
        co_return false;
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        Console::line(QStringLiteral("Error in Microsoft sign-in: ") + QString::fromUtf8(e.what()));
        if (signIns == m_signInsStarted)
            clearLoginData();
        co_return false;
    }
}

QCoro::Task<> UserController::logOutUser() {
    QPointer<UserController> alive(this);
    const bool wasGoogle = store.getBool(user_controller_detail::kUcIsGoogle, false);
    // Counted while the user is still the queue's owner, once what the queue holds is known (a
    // write being stored, a box another hand wrote read again on a worker); the records stay.
    int unsent = 0;
    if (auto *queue = Di::tryFind<OfflineQueueManager>()) {
        unsent = co_await queue->countUnsent();
        if (!alive)
            co_return;
    }
    clearLoginData();
    try {
        if (auto *tracker = Di::tryFind<FailedApiTracker>())
            tracker->clearAll();
        // Pictures fetched under this session stay with it.
        DiskImageCache::emptyAll();
        AppImageCache::clearCache();
        // The session's cached look-ups went with clearLoginData above.
        if (wasGoogle)
            co_await SocialSignInService::provider()->signOut(QString::fromLatin1(IIdentityProvider::kGoogle));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Sign-out clean-up: ") + QString::fromUtf8(e.what()));
    }
    if (!alive)
        co_return;
    try {
        AppNavigation::offAllNamed(QStringLiteral("/loginScreen"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Sign-out navigation: ") + QString::fromUtf8(e.what()));
    }
    if (unsent > 0)
        user_controller_detail::sessionSnack(QStringLiteral("Offline changes not sent"), user_controller_detail::unsentAtSignOutText(unsent),
                                             user_controller_detail::kUcLightAmber, user_controller_detail::kUcDarkAmber, 8000);
}

QCoro::Task<bool> UserController::sendUserPassword(QString email, QString createAccount, QString name, QString surname) {
    QPointer<UserController> alive(this);
    try {
        if (email.isEmpty()) {
            user_controller_detail::sessionSnack(QStringLiteral("Error"), QStringLiteral("Email address is required"), user_controller_detail::kUcRed);
            co_return false;
        }
        auto orEmpty = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
        Json params{{"Email", email},
                    {"Name", orEmpty(name)},
                    {"Surname", orEmpty(surname)},
                    {"createAccount", orEmpty(createAccount)},
                    {"sendEmail", "1"},
                    {"welcomeEmail", "1"}};
        // The same action serves both roads; each says what was asked for.
        const bool newAccount = createAccount == QLatin1String("1");
        const UserService::PasswordMailSent sent = co_await UserService::sendUserPassword(std::move(params));
        const bool ok = sent == UserService::PasswordMailSent::Sent;
        // No reply: it may have been done, and asking again would send a second e-mail (a second
        // new password).
        if (sent == UserService::PasswordMailSent::NoReply)
            user_controller_detail::sessionSnack(QStringLiteral("Error"),
                         newAccount ? QStringLiteral("No reply came in time: the account may have been created. Please check your "
                                                     "email before trying again.")
                                    : QStringLiteral("No reply came in time: the password may have been reset. Please check your "
                                                     "email before asking again."),
                         user_controller_detail::kUcRed);
        else if (ok)
            user_controller_detail::sessionSnack(QStringLiteral("Success"),
                         newAccount ? QStringLiteral("Account created successfully. Please check your email for login details.")
                                    : QStringLiteral("Password reset. Please check your email for login details."),
                         user_controller_detail::kUcGreen);
        else if (sent != UserService::PasswordMailSent::Refused) // a reason the gateway has shown is said once
            user_controller_detail::sessionSnack(QStringLiteral("Error"),
                         newAccount ? QStringLiteral("Failed to create account. Please try again.")
                                    : QStringLiteral("Failed to reset password. Please try again."),
                         user_controller_detail::kUcRed);
        if (alive)
            update();
        co_return ok;
    } catch (...) {
        user_controller_detail::sessionSnack(QStringLiteral("Error"), QStringLiteral("An unexpected error occurred. Please try again."), user_controller_detail::kUcRed);
        co_return false;
    }
}

QCoro::Task<> UserController::userDelete() {
    QPointer<UserController> alive(this);
    const quint64 session = m_sessionsEnded;
    try {
        Json params{{"id", sessionUser.get().id}};
        const UserService::AccountDeletion deleted = co_await UserService::userDelete(std::move(params));
        if (!alive)
            co_return;
        // Its user signed out meanwhile: the session in force now (another user's) is not ended,
        // nor told of an account that is not theirs.
        if (session != m_sessionsEnded)
            co_return;
        if (deleted == UserService::AccountDeletion::Deleted)
            co_await logOutUser();
        else if (deleted == UserService::AccountDeletion::NoReply)
            // Not "not deleted": the account may be gone, and Yes pressed again would be refused.
            user_controller_detail::sessionSnack(QStringLiteral("No reply"),
                                                 QStringLiteral("No reply came in time: your account may have been deleted. Please "
                                                                "check before deleting it again."),
                                                 user_controller_detail::kUcLightAmber, user_controller_detail::kUcDarkAmber, 8000);
        else if (deleted == UserService::AccountDeletion::NotDeleted)
            // Failed on the way, or refused without a reason: said, or Yes seemed to do nothing.
            user_controller_detail::sessionSnack(QStringLiteral("Error"),
                                                 QStringLiteral("Your account could not be deleted. Please try again."),
                                                 user_controller_detail::kUcRed);
    } catch (...) {
    }
    if (alive)
        update();
}

QCoro::Task<bool> UserController::linkMicrosoftAccount() {
    // Account linking needs the cloud identity service, which has no client on this platform.
    Console::line(QStringLiteral("Error linking Microsoft account: the cloud identity service is not available on this platform"));
    co_return false;
}

// ---- user record ------------------------------------------------------------------------

void UserController::updateUserInStorage() {
    store.setValue(user_controller_detail::kUcUserModel, sessionUser.get().toJson());
    update();
}

void UserController::updateUserModel(UserModel user) {
    // A change to the signed-in user's own record (a display preference): the pages showing it
    // follow sessionUser. The sign-in hand-off is not run again, since it opens its first screen
    // over the page the user is on.
    store.setValue(user_controller_detail::kUcUserModel, user.toJson());
    store.setString(QStringLiteral("LAST_LOGIN"), Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    sessionUser.set(user);
    update();
}

QCoro::Task<> UserController::updateOnboarding() {
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels || channels->selectedChannel.get().roleId.isNull())
        co_return;
    isFromOnboarding.set(false);
    store.setBool(user_controller_detail::kUcFromOnboarding, false);
}

QCoro::Task<TeachersModel> UserController::getTeacherDetails() {
    QPointer<UserController> alive(this);
    const quint64 asked = ++m_teacherAsked;
    try {
        if (!teacherRecord.get().id.isEmpty()) {
            teacherRecord.notify();
            update();
            co_return teacherRecord.get();
        }
        auto *channels = Di::tryFind<ChannelController>();
        const QString link = channels ? channels->selectedChannel.get().linkToUser : QString();
        if (link.isEmpty() || link == QLatin1String("0")) {
            Console::line(QStringLiteral("getTeacherDetails: No valid teacher ID linked (linkToUser: ") + link + QStringLiteral(")"));
            co_return TeachersModel{};
        }
        const std::optional<TeachersModel> reply = co_await UserService::getTeacherDetails(link);
        TeachersModel t = reply ? *reply : TeachersModel::fromJson(Json::object()); // none: the blank record
        if (!alive || asked != m_teacherAsked)
            co_return t; // a newer call (another school chosen meanwhile) decides
        teacherRecordFailed.set(!reply);
        teacherRecord.set(t);
        update();
        co_return t;
    } catch (...) {
        co_return TeachersModel{};
    }
}

QCoro::Task<LearnersModal> UserController::getLearnerDetails() {
    QPointer<UserController> alive(this);
    const quint64 asked = ++m_learnerAsked;
    try {
        auto *channels = Di::tryFind<ChannelController>();
        const QString link = channels ? channels->selectedChannel.get().linkToUser : QString();
        if (link.isNull())
            co_return LearnersModal{};
        const std::optional<LearnersModal> reply = co_await UserService::getLearnersDetails(link);
        LearnersModal l = reply ? *reply : LearnersModal::fromJson(Json::object()); // none: the blank record
        if (!alive || asked != m_learnerAsked)
            co_return l; // a newer call or a sign-out meanwhile decides
        learnerRecordFailed.set(!reply);
        learnerRecord.set(l);
        update();
        co_return l;
    } catch (...) {
        co_return LearnersModal{};
    }
}

// ---- role requests ----------------------------------------------------------------------

QString UserController::selectedSchoolId() const {
    auto *channels = Di::tryFind<ChannelController>();
    const QString sid = channels ? channels->selectedChannel.get().ChannelID : QString();
    return sid.isNull() ? QStringLiteral("") : sid;
}

QString UserController::selectedLinkToUser() const {
    auto *channels = Di::tryFind<ChannelController>();
    const QString link = channels ? channels->selectedChannel.get().linkToUser : QString();
    return link.isNull() ? QStringLiteral("") : link;
}

QCoro::Task<UserController::RoleRequestOutcome> UserController::requestRole(QString roleId) {
    QPointer<UserController> alive(this);
    try {
        const QString uid = sessionUser.get().id.isNull() ? QStringLiteral("") : sessionUser.get().id;
        const QString sid = selectedSchoolId();
        const QString role = roleId.isNull() ? QStringLiteral("") : roleId;
        const QString unanswered = QStringList{uid, sid, role}.join(QChar(0x1F));
        if (m_roleRequestsUnanswered.contains(unanswered)) {
            // The last request for this role got no reply: the school may have it already.
            Json query{{"SID", sid}, {"UID", uid}, {"Role", ""}, {"pageIndex", 0}, {"pageSize", 10}, {"search", ""}};
            const std::optional<QList<RolesModel>> mine = co_await UserService::requestRoleExisting(std::move(query));
            if (!alive)
                co_return RoleRequestOutcome::NotChecked;
            if (!mine)
                co_return RoleRequestOutcome::NotChecked;
            m_roleRequestsUnanswered.remove(unanswered);
            for (const RolesModel &r : *mine)
                if (r.RoleID == role && (r.UID.isEmpty() || r.UID == uid))
                    co_return RoleRequestOutcome::AskedAlready;
        }
        Json params{{"SID", sid}, {"Role", role}, {"UID", uid}};
        const UserService::RoleRequestSent sent = co_await UserService::requestRole(std::move(params));
        if (!alive)
            co_return RoleRequestOutcome::NotSent;
        if (sent == UserService::RoleRequestSent::NoReply) {
            m_roleRequestsUnanswered.insert(unanswered);
            co_return RoleRequestOutcome::NoReply;
        }
        if (sent == UserService::RoleRequestSent::Refused)
            co_return RoleRequestOutcome::Refused;
        if (sent == UserService::RoleRequestSent::Queued)
            co_return RoleRequestOutcome::Queued;
        if (sent != UserService::RoleRequestSent::Sent)
            co_return RoleRequestOutcome::NotSent;
        update();
        co_await requestRoleExisting(10, 0, QStringLiteral(""), QStringLiteral(""), uid);
        co_return RoleRequestOutcome::Sent;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("requestRole error: ") + QString::fromUtf8(e.what()));
    }
    co_return RoleRequestOutcome::NotSent;
}

QCoro::Task<QList<RolesModel>> UserController::requestRoleExisting(int pageSize, int pageIndex, QString search, QString role,
                                                                   QString uID) {
    QPointer<UserController> alive(this);
    try {
        auto orEmpty = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
        const QString sid = selectedSchoolId();
        Json params{{"SID", sid},                {"UID", orEmpty(uID)},       {"Role", orEmpty(role)},
                    {"pageIndex", pageIndex},    {"pageSize", pageSize},      {"search", orEmpty(search)}};
        const quint64 asked = ++m_roleRequestsAsked;
        m_roleRequestsAgain = [this, pageSize, pageIndex, search, role, uID] {
            return requestRoleExisting(pageSize, pageIndex, search, role, uID);
        };
        // Which requests these are: a page of them may be shown for the same query only.
        const QString query = roleRequestsQuery(role, uID, search);
        m_roleRequestsAskedFor = query;
        roleRequestsRead.set(false);
        const auto reply = co_await UserService::requestRoleExisting(std::move(params));
        // Still the newest ask, and for the school chosen now: another school's reply (list or
        // failure) is not shown on this school's pages.
        const bool stillAsked = alive && asked == m_roleRequestsAsked && roleRequestsQuery(role, uID, search) == query;
        if (!reply) {
            // Failed or refused: the pages say it could not be loaded. The held list stays when it
            // answers the same query; another role's (or user's, or school's) would read as this one's.
            if (stillAsked) {
                if (m_roleRequestsFor && *m_roleRequestsFor != query) {
                    m_roleRequestsFor.reset();
                    roleRequests.set({});
                }
                roleRequestsFailed.set(true);
                update();
            }
            co_return QList<RolesModel>{};
        }
        QList<RolesModel> list = *reply;
        if (!stillAsked)
            co_return list; // a newer role, page or school was chosen meanwhile: its reply decides
        // From the first page on, the pages after it are read too while each comes back full: the
        // lists show every request, not the first page's alone. A page that adds none ends it (a
        // backend that ignores the page index).
        bool laterPageFailed = false;
        if (pageIndex == 0 && pageSize > 0) {
            QSet<QString> seen;
            for (const RolesModel &r : list)
                seen.insert(r.uPermissionID);
            qsizetype last = list.size();
            for (int next = 1; last >= pageSize && next < maxRoleRequestPages; ++next) {
                Json more{{"SID", sid},                {"UID", orEmpty(uID)},  {"Role", orEmpty(role)},
                          {"pageIndex", next},         {"pageSize", pageSize}, {"search", orEmpty(search)}};
                const auto page = co_await UserService::requestRoleExisting(std::move(more));
                // Another school chosen meanwhile (or a newer list asked for): not this one's to show.
                if (!alive || asked != m_roleRequestsAsked || roleRequestsQuery(role, uID, search) != query)
                    co_return list;
                if (!page) {
                    laterPageFailed = true;
                    break;
                }
                last = page->size();
                qsizetype added = 0;
                for (const RolesModel &r : *page)
                    if (r.uPermissionID.isEmpty() || !seen.contains(r.uPermissionID)) {
                        seen.insert(r.uPermissionID);
                        list.append(r);
                        ++added;
                    }
                if (added == 0)
                    break;
            }
        }
        m_roleRequestsFor = query;
        // A later page not read: those read are shown, with the failure and Retry above them.
        roleRequestsFailed.set(laterPageFailed);
        roleRequests.set(list);
        roleRequestsRead.set(true); // after the list: an empty one is "none" only once it is the answer
        update();
        co_return list;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("requestRoleExisting error: ") + QString::fromUtf8(e.what()));
        co_return QList<RolesModel>{};
    }
}

QString UserController::roleRequestsQuery(const QString &role, const QString &uID, const QString &search) const {
    return QStringList{selectedSchoolId(), role.isNull() ? QStringLiteral("") : role, uID.isNull() ? QStringLiteral("") : uID,
                       search.isNull() ? QStringLiteral("") : search}
        .join(QChar(0x1F));
}

bool UserController::otherRequestsAskedSince(quint64 asked, const QString &role, const QString &uID) const {
    return m_roleRequestsAsked != asked && m_roleRequestsAskedFor != roleRequestsQuery(role, uID, QStringLiteral(""));
}

QCoro::Task<> UserController::retryRoleRequests() {
    QPointer<UserController> alive(this);
    if (!m_roleRequestsAgain)
        co_return;
    const auto again = m_roleRequestsAgain;
    co_await again();
}

QCoro::Task<UserController::RoleRequestOutcome> UserController::requestRoleApprove(QString uPermissionID, QString role) {
    return decideRoleRequest(true, std::move(uPermissionID), std::move(role), QStringLiteral(""));
}

QCoro::Task<UserController::RoleRequestOutcome> UserController::requestRoleDelete(QString uPermissionID, QString role, QString uID) {
    return decideRoleRequest(false, std::move(uPermissionID), std::move(role), std::move(uID));
}

QCoro::Task<UserController::RoleRequestOutcome> UserController::decideRoleRequest(bool approve, QString uPermissionID, QString role,
                                                                                  QString uID) {
    QPointer<UserController> alive(this);
    const auto deciding = m_roleDecisions.start(uPermissionID);
    if (!deciding)
        co_return RoleRequestOutcome::AskedAlready; // a decision on this request is out: nothing sent
    try {
        Json params{{"uPermissionID", uPermissionID.isNull() ? QStringLiteral("") : uPermissionID}};
        const quint64 asked = m_roleRequestsAsked;
        QCoro::Task<UserService::RoleRequestSent> sending =
            approve ? UserService::requestRoleApprove(std::move(params)) : UserService::requestRoleDelete(std::move(params));
        const UserService::RoleRequestSent sent = co_await std::move(sending);
        if (!alive)
            co_return RoleRequestOutcome::NotSent;
        // Taken, or perhaps taken (no reply): the list is read again, so a decided request leaves
        // it rather than being offered for a second decision. Another role's requests chosen while
        // the decision was out stay on show, not replaced by this role's under the other's name.
        const bool taken = sent == UserService::RoleRequestSent::Sent || sent == UserService::RoleRequestSent::NoReply;
        if (taken && !otherRequestsAskedSince(asked, role, uID)) {
            if (sent == UserService::RoleRequestSent::Sent) {
                roleRequestsRead.set(false);
                roleRequests.set({});
            }
            co_await requestRoleExisting(10, 0, QStringLiteral(""), role, uID);
            if (!alive)
                co_return RoleRequestOutcome::NotSent;
        }
        update();
        if (sent == UserService::RoleRequestSent::NoReply)
            co_return RoleRequestOutcome::NoReply;
        if (sent == UserService::RoleRequestSent::Refused)
            co_return RoleRequestOutcome::Refused;
        if (sent == UserService::RoleRequestSent::Queued)
            co_return RoleRequestOutcome::Queued;
        co_return sent == UserService::RoleRequestSent::Sent ? RoleRequestOutcome::Sent : RoleRequestOutcome::NotSent;
    } catch (const std::exception &e) {
        Console::line((approve ? QStringLiteral("requestRoleApprove error: ") : QStringLiteral("requestRoleDelete error: ")) +
                      QString::fromUtf8(e.what()));
    }
    co_return RoleRequestOutcome::NotSent;
}

// ---- CPTD -------------------------------------------------------------------------------

QCoro::Task<QList<CptdModel>> UserController::fetchCPTDAttendance(int pageIndex, QString search, QString status, bool addCount,
                                                                  QString addExport, QString owner) {
    QPointer<UserController> alive(this);
    try {
        auto orEmpty = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
        Json params{{"search", orEmpty(search)}, {"pageIndex", pageIndex}, {"status", orEmpty(status)},
                    {"owner", orEmpty(owner)},   {"addCount", addCount ? "1" : "0"}, {"addExport", orEmpty(addExport)}};
        const auto reply = co_await UserService::requestCPTDAttendance(std::move(params));
        QList<CptdModel> list = reply.value_or(QList<CptdModel>());
        if (alive)
            cptdRecords.set(list);
        co_return list;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchCPTDAttendance error: ") + QString::fromUtf8(e.what()));
        co_return QList<CptdModel>{};
    }
}

QCoro::Task<> UserController::cptdUpdateAttendance(QString id, QString status, QString pageTitle, QString override_) {
    QPointer<UserController> alive(this);
    try {
        auto orEmpty = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
        Json params{{"ID", orEmpty(id)}, {"status", orEmpty(status)}, {"override", orEmpty(override_)}};
        const bool ok = co_await UserService::cptdUpdateAttendance(std::move(params));
        if (!alive || !ok)
            co_return;
        if (!pageTitle.isEmpty())
            if (auto *misc = Di::tryFind<MiscellaneousController>())
                misc->pagesToRefresh.mutate([pageTitle](QStringList &l) { l.append(pageTitle); });
        update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("cptdUpdateAttendance error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> UserController::cptdReNotify() {
    QPointer<UserController> alive(this);
    try {
        Json params{{"status", "1"}};
        const bool ok = co_await UserService::cptdReNotify(std::move(params));
        if (alive && ok)
            update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("cptdReNotify error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QStringList> UserController::fetchCPTDOptions(QString search) {
    QPointer<UserController> alive(this);
    try {
        Json params{{"search", search.isNull() ? QStringLiteral("") : search}};
        const auto reply = co_await UserService::requestCPTDOptions(std::move(params));
        const QList<CptdModel> options = reply.value_or(QList<CptdModel>());
        if (alive)
            cptdRecords.set(options);
        QStringList out;
        for (const CptdModel &o : options)
            out << (o.description.isNull() ? QStringLiteral("") : o.description);
        co_return out;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchCPTDOptions error: ") + QString::fromUtf8(e.what()));
        co_return QStringList{QStringLiteral("")};
    }
}

QCoro::Task<> UserController::addCPTDOptions(QString optionId, QString description, QString startDate) {
    QPointer<UserController> alive(this);
    try {
        auto orEmpty = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
        Json params{{"description", orEmpty(description)},
                    {"oID", orEmpty(optionId)},
                    {"startDate", orEmpty(startDate)},
                    {"tID", selectedLinkToUser()}};
        const bool ok = co_await UserService::addCPTDOptions(std::move(params));
        if (!alive)
            co_return;
        if (ok)
            AppNavigation::offNamed(QStringLiteral("/addCPTD"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("addCPTDOptions error: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        update();
}

// ---- user editing -----------------------------------------------------------------------

QCoro::Task<UserController::UserUpdate> UserController::updateUser(QString userId, UserChanges changes) {
    QPointer<UserController> alive(this);
    try {
        auto given = [](const std::optional<QString> &v) { return v ? Json(v->isNull() ? QStringLiteral("") : *v) : Json(); };
        Json params{{"ID", userId.isNull() ? QStringLiteral("") : userId},
                    {"Name", given(changes.Name)},
                    {"Surname", given(changes.Surname)},
                    {"Status", given(changes.Status)},
                    {"Geslag", given(changes.Geslag)},
                    {"Cellnr", given(changes.Cell)},
                    {"Photo", nullptr},
                    {"firebaseToken", nullptr}};
        const UserService::UserSaved saved = co_await UserService::updateUserService(std::move(params));
        if (!alive)
            co_return UserUpdate::NotSaved;
        if (saved != UserService::UserSaved::Yes)
            Console::line(QStringLiteral("updateUser: the backend did not confirm the change for user ") + userId);
        update();
        if (saved == UserService::UserSaved::NoReply)
            co_return UserUpdate::NoReply;
        if (saved == UserService::UserSaved::Queued)
            co_return UserUpdate::Queued;
        if (saved == UserService::UserSaved::Refused)
            co_return UserUpdate::Refused;
        co_return saved == UserService::UserSaved::Yes ? UserUpdate::Saved : UserUpdate::NotSaved;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("updateUser error: ") + QString::fromUtf8(e.what()));
    }
    co_return UserUpdate::NotSaved;
}
