#include "user_service.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/secret_mask.h"
#include "stores/kv_store.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

namespace user_service_detail {
// What the sign-in callbacks hand back to the operation.
struct LoginOutcome {
    std::optional<UserModel> user;
    QString error;
};

bool isZeroNumber(const Json &v) { return v.is_number() && v.get<double>() == 0.0; }

LoginOutcome readLoginValue(const Json &value, const std::function<bool()> &wanted) {
    using S = UserService;
    if (value.is_null() || isZeroNumber(value))
        return {std::nullopt, QString::fromLatin1(S::kWrongCredentials)};
    if (value.is_array() && value.empty())
        return {std::nullopt, QString::fromLatin1(S::kWrongCredentials)};
    if (value.is_object()) {
        const Json &success = TypeUtil::field(value, "success");
        if (success.is_boolean() && !success.get<bool>()) {
            const Json &desc = TypeUtil::field(value, "desc");
            return {std::nullopt, desc.is_null() ? QString::fromLatin1(S::kRefused) : TypeUtil::textForm(desc)};
        }
    }
    const Json *record = nullptr;
    if (value.is_object())
        record = &value;
    else if (value.is_array() && value.front().is_object())
        record = &value.front();
    if (!record) {
        Console::line(QStringLiteral("UserService.loginUser: unexpected reply of kind ") + TypeUtil::typeName(value));
        return {std::nullopt, QString::fromLatin1(S::kWrongCredentials)};
    }
    UserModel user = UserModel::fromJson(*record);
    // A record without an ID is no user: the caller ends quietly, and the stored user stays.
    if (!user.hasValidId())
        return {user, {}};
    // Without a session token no later call could be made for this user.
    if (user.token.isEmpty()) {
        Console::line(QStringLiteral("UserService.loginUser: the reply carries no session token"));
        return {std::nullopt, QString::fromLatin1(S::kRefused)};
    }
    if (wanted && !wanted()) {
        Console::line(QStringLiteral("UserService.loginUser: reply arrived after the sign-in was given up; nothing stored"));
        return {std::nullopt, QStringLiteral("Login API call timed out")};
    }
    KvStore &store = KvStore::instance();
    store.setString(QStringLiteral("USER_MODEL"), dumpJsonText(user.toJson()));
    if (!TypeUtil::field(*record, "token").is_null())
        store.setString(QStringLiteral("TOKEN"), user.token); // read from "token" first
    Console::line(QStringLiteral("✅ UserService.loginUser: signed in user ") + user.id);
    return {user, {}};
}
// The message of a sign-in that failed on the way, from how it failed: the gateway's own text (an
// address, a status line, a proxy's whole page) is for the console, and a "500" found in it (a port,
// a page's style) said nothing of the server.
LoginOutcome loginFailed(const GatewayReply &reply, const std::function<bool()> &wanted) {
    if (wanted && !wanted())
        return {std::nullopt, QStringLiteral("Login API call timed out")};
    KvStore::instance().removeKeys({QStringLiteral("TOKEN"), QStringLiteral("USER_MODEL"), QStringLiteral("LAST_LOGIN")});
    Console::line(QStringLiteral("❌ UserService.loginUser failed on the way: ") + HttpService::maskSecrets(reply.error));
    if (ReplyText::isServerError(reply))
        return {std::nullopt, QString::fromLatin1(UserService::kServerError)};
    if (reply.status > 0)
        return {std::nullopt, QString::fromLatin1(UserService::kRefused)};
    return {std::nullopt, QString::fromLatin1(UserService::kUnreachable)};
}

// The backend's yes or no; nothing when the reply does not say.
std::optional<bool> termsAnswerOf(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const Json &v = TypeUtil::field(value, "hasAcceptedTerms");
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string())
        return v.get<std::string>() == "1";
    if (v.is_number())
        return v.get<double>() == 1.0;
    return std::nullopt;
}

bool isRefusal(const Json &value) {
    const Json &success = TypeUtil::field(value, "success");
    return success.is_boolean() && !success.get<bool>();
}

CallOptions quiet() {
    CallOptions o;
    o.showLoadingIndicator = false;
    o.shouldShowPopup = false;
    return o;
}
} // namespace user_service_detail

QString UserService::maskedParams(const Json &params) {
    QStringList parts;
    if (params.is_object()) {
        const Json masked = SecretMask::maskForLog(params);
        for (auto it = masked.begin(); it != masked.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + TypeUtil::textForm(it.value());
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QCoro::Task<std::optional<UserModel>> UserService::loginUser(Json params, std::function<bool()> wanted) {
    using namespace user_service_detail;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("loginUserV2"), quiet());
    const LoginOutcome outcome = r.delivered() ? readLoginValue(r.value, wanted) : loginFailed(r, wanted);
    if (!outcome.user) {
        Console::line(QStringLiteral("❌ UserService.loginUser: ") + HttpService::maskSecrets(outcome.error));
        throw LoginFailure(outcome.error);
    }
    co_return outcome.user;
}

QCoro::Task<bool> UserService::checkTermsAcceptanceStatus(QString userId) {
    const auto answer = co_await termsAcceptanceAnswer(std::move(userId));
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<bool>> UserService::termsAcceptanceAnswer(QString userId) {
    using namespace user_service_detail;
    Json params{{"user_id", userId}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("checkTermsAcceptanceStatus"), quiet());
    if (!r.delivered() || r.refused()) {
        Console::line(QStringLiteral("checkTermsAcceptanceStatus failed: ") + (r.refused() ? r.refusal : r.error));
        co_return std::nullopt;
    }
    Console::line(QStringLiteral("checkTermsAcceptanceStatus: ") + TypeUtil::textForm(SecretMask::maskForLog(r.value)));
    co_return termsAnswerOf(r.value);
}

QCoro::Task<std::optional<TeachersModel>> UserService::getTeacherDetails(QString teacherId) {
    using namespace user_service_detail;
    Json params{{"TID", teacherId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getTeacherDetails"));
    if (!r.delivered())
        co_return std::nullopt;
    if (!r.value.is_object()) {
        if (!r.value.is_null())
            Console::line(QStringLiteral("getTeacherDetails: invalid response type: ") + TypeUtil::typeName(r.value));
        co_return std::nullopt;
    }
    if (isRefusal(r.value)) {
        Console::line(QStringLiteral("getTeacherDetails: API error - ") + TypeUtil::textForm(TypeUtil::field(r.value, "code")));
        co_return std::nullopt;
    }
    try {
        co_return TeachersModel::fromJson(r.value);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getTeacherDetails: unreadable record: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LearnersModal>> UserService::getLearnersDetails(QString learnerId, std::optional<QString> toelatingsNommer) {
    Json params{{"LID", learnerId}, {"toelatingsNommer", toelatingsNommer ? Json(*toelatingsNommer) : Json()}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerDetails"));
    if (!r.delivered() || !r.value.is_object())
        co_return std::nullopt;
    try {
        co_return LearnersModal::fromJson(r.value);
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

QCoro::Task<UserService::PasswordMailSent> UserService::sendUserPassword(Json params) {
    using namespace user_service_detail;
    // A copy replayed later would reset the password (or open the account) behind the user's back.
    CallOptions o = ServiceHelpers::unqueuedWrite();
    o.succeededMappingKey = QString();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("userPasswordRecoveryV2"), o);
    if (r.delivered() && r.value.is_object() && !isRefusal(r.value))
        co_return PasswordMailSent::Sent;
    if (ReplyText::refusalShown(r))
        co_return PasswordMailSent::Refused;
    co_return r.outcomeUnknown ? PasswordMailSent::NoReply : PasswordMailSent::NotSent;
}

QCoro::Task<bool> UserService::acceptTermsAndConditions(QString userId) {
    const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Json params{{"user_id", userId}, {"accepted_terms", "1"}, {"terms_accepted_date", now}};
    // Not queued offline: the page says the acceptance was not saved, and a copy replayed later
    // would record it without the consents that go with it.
    const SentFor sent = SentFor::now();
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("acceptTermsAndConditions"), ServiceHelpers::unqueuedWrite());
    const bool accepted = r.delivered() && r.value.is_object() &&
                          !TypeUtil::field(r.value, {"ID", "hasAcceptedTerms"}).is_null();
    // The consents go out under the session in force, whose user they are recorded for: once the
    // user who accepted has signed out (another perhaps signed in), none is recorded in anyone's name.
    if (accepted && sent.unchanged()) {
        co_await recordPopiaConsent(QStringLiteral("terms_and_conditions"));
        if (sent.unchanged())
            co_await recordPopiaConsent(QStringLiteral("data_processing"));
    }
    co_return accepted;
}

QCoro::Task<> UserService::recordPopiaConsent(QString consentType) {
    CallOptions o;
    o.shouldShowPopup = false;
    Json params{{"consent_type", consentType}, {"version", "1.0"}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("recordConsent"), o);
    // Only a confirmed answer is "recorded": a refusal or an answer that confirms nothing is not.
    if (r.confirmed())
        Console::line(QStringLiteral("✅ Consent recorded: ") + consentType);
    else if (r.kind == GatewayReply::Kind::Queued)
        Console::line(QStringLiteral("⏳ Consent kept offline, to be recorded later: ") + consentType);
    else
        Console::line(QStringLiteral("❌ Consent not recorded: ") + consentType + QStringLiteral(" - ") +
                      (r.refused() ? r.refusal : r.delivered() ? QStringLiteral("not confirmed") : r.error));
}

QCoro::Task<UserService::AccountDeletion> UserService::userDelete(Json params) {
    // The account goes only when the backend says it went: a deletion kept offline would sign the
    // user out of an account that still exists, and be carried out at their next sign-in.
    CallOptions o;
    o.bypassOfflineQueue = true;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteAccount"), o);
    if (r.confirmed())
        co_return AccountDeletion::Deleted;
    if (ReplyText::refusalShown(r))
        co_return AccountDeletion::Refused;
    co_return !r.delivered() && r.outcomeUnknown ? AccountDeletion::NoReply : AccountDeletion::NotDeleted;
}

// ---- role requests, CPTD and user editing -----------------------------------------------

QCoro::Task<bool> UserService::postWrite(Json params, QString action) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), std::move(action));
    // A refusal ("success" false, shown by the gateway as a toast) is not a success, nor is a reply
    // without a "success" true (an empty body, an error map at status 200).
    co_return r.confirmedOrQueued();
}

QCoro::Task<UserService::RoleRequestSent> UserService::roleWrite(Json params, QString action) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), std::move(action));
    // Kept offline: the stand-in reply says "success", yet the school does not have it.
    if (r.kind == GatewayReply::Kind::Queued)
        co_return RoleRequestSent::Queued;
    if (r.confirmed())
        co_return RoleRequestSent::Sent;
    if (ReplyText::refusalShown(r))
        co_return RoleRequestSent::Refused;
    co_return r.outcomeUnknown ? RoleRequestSent::NoReply : RoleRequestSent::NotSent;
}

QCoro::Task<UserService::RoleRequestSent> UserService::requestRole(Json params) {
    return roleWrite(std::move(params), QStringLiteral("requestRole"));
}

QCoro::Task<UserService::RoleRequestSent> UserService::requestRoleApprove(Json params) {
    return roleWrite(std::move(params), QStringLiteral("requestRoleApprove"));
}

QCoro::Task<UserService::RoleRequestSent> UserService::requestRoleDelete(Json params) {
    return roleWrite(std::move(params), QStringLiteral("requestRoleDelete"));
}

QCoro::Task<bool> UserService::cptdUpdateAttendance(Json params) {
    return postWrite(std::move(params), QStringLiteral("cptdUpdateAttendance"));
}

QCoro::Task<bool> UserService::cptdReNotify(Json params) { return postWrite(std::move(params), QStringLiteral("cptdReNotify")); }

QCoro::Task<bool> UserService::addCPTDOptions(Json params) { return postWrite(std::move(params), QStringLiteral("addCptd")); }

QCoro::Task<std::optional<QList<RolesModel>>> UserService::requestRoleExisting(Json params) {
    const QString action = QStringLiteral("requestRoleExisting");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    // A refusal's empty value is not an empty list, nor is a map with neither "success" nor the list.
    if (!r.accepted() || r.valueMissing)
        co_return std::nullopt;
    if (r.value.is_null())
        co_return QList<RolesModel>();
    const Json &list = r.value.is_object() ? TypeUtil::field(r.value, "data") : r.value;
    if (!list.is_array()) {
        // Requests of another shape (a text, a number, one record) cannot be read: not "no requests".
        Console::line(action + QStringLiteral(": the requests are a ") + TypeUtil::typeName(r.value) + QStringLiteral(", not a list"));
        co_return std::nullopt;
    }
    try {
        QList<RolesModel> roles = readList<RolesModel>(list, action, OnBadItem::Fail);
        ServiceHelpers::dropRepeated(roles, [](const RolesModel &role) { return role.uPermissionID; });
        co_return roles;
    } catch (const std::exception &e) {
        Console::line(action + QStringLiteral(": unreadable reply: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<CptdModel>>> UserService::cptdList(Json params, QString action) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    if (!r.delivered())
        co_return std::nullopt;
    if (r.value.is_null())
        co_return QList<CptdModel>();
    try {
        co_return readList<CptdModel>(r.value, action, OnBadItem::Fail);
    } catch (const std::exception &e) {
        Console::line(action + QStringLiteral(": unreadable reply: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<CptdModel>>> UserService::requestCPTDAttendance(Json params) {
    return cptdList(std::move(params), QStringLiteral("attendaceCptd"));
}

QCoro::Task<std::optional<QList<CptdModel>>> UserService::requestCPTDOptions(Json params) {
    return cptdList(std::move(params), QStringLiteral("getOptions"));
}

QCoro::Task<UserService::UserSaved> UserService::updateUserService(Json params) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateUser"));
    // Kept offline: the stand-in reply says "success", yet the school does not have the change.
    if (r.kind == GatewayReply::Kind::Queued)
        co_return UserSaved::Queued;
    if (!r.delivered() && r.outcomeUnknown)
        co_return UserSaved::NoReply;
    // A refused change is no change, whatever substitute value the gateway handed on; nor is one
    // answered without a "success" true (an empty body, an error map at status 200).
    if (!r.confirmed())
        co_return ReplyText::refusalShown(r) ? UserSaved::Refused : UserSaved::No;
    const Json &success = TypeUtil::field(r.value, "success");
    if (success.is_null())
        co_return UserSaved::Yes;
    const bool saved = success.is_boolean() ? success.get<bool>() : TypeUtil::toBool(success);
    co_return saved ? UserSaved::Yes : UserSaved::No;
}
