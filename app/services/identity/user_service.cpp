#include "user_service.h"

#include "core/clock.h"
#include "core/console.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"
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
    const Json &token = TypeUtil::field(*record, "token");
    if (!token.is_null())
        store.setString(QStringLiteral("TOKEN"), UserModel::looseText(token));
    Console::line(QStringLiteral("✅ UserService.loginUser: signed in user ") + user.id);
    return {user, {}};
}
} // namespace user_service_detail

QString UserService::maskedParams(const Json &params) {
    QStringList parts;
    if (params.is_object()) {
        for (auto it = params.begin(); it != params.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            const bool secret = key == QLatin1String("GooglePassword") || key == QLatin1String("GoogleToken") ||
                                key.contains(QLatin1String("token"), Qt::CaseInsensitive) ||
                                key.contains(QLatin1String("password"), Qt::CaseInsensitive);
            parts << key + QStringLiteral(": ") + (secret ? QStringLiteral("***") : TypeUtil::textForm(it.value()));
        }
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QCoro::Task<std::optional<UserModel>> UserService::loginUser(Json params, std::function<bool()> wanted) {
    CallOptions o;
    o.showLoadingIndicator = false;
    o.shouldShowPopup = false;
    o.succeededMappingKey = QStringLiteral("data");
    auto onFail = [wanted](const QString &error) -> user_service_detail::LoginOutcome {
        if (wanted && !wanted())
            return {std::nullopt, QStringLiteral("Login API call timed out")};
        KvStore::instance().removeKeys({QStringLiteral("TOKEN"), QStringLiteral("USER_MODEL"), QStringLiteral("LAST_LOGIN")});
        if (error.contains(QLatin1String("500")))
            return {std::nullopt, QString::fromLatin1(kServerError)};
        return {std::nullopt, error};
    };
    auto onSuccess = [wanted](const Json &value) -> user_service_detail::LoginOutcome { return user_service_detail::readLoginValue(value, wanted); };
    const auto outcome = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("loginUserV2"), o);
    if (!outcome)
        co_return std::nullopt;
    if (!outcome->user) {
        Console::line(QStringLiteral("❌ UserService.loginUser: ") + HttpService::maskSecrets(outcome->error));
        throw LoginFailure(outcome->error);
    }
    co_return outcome->user;
}

QCoro::Task<bool> UserService::checkTermsAcceptanceStatus(QString userId) {
    const auto answer = co_await termsAcceptanceAnswer(std::move(userId));
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<bool>> UserService::termsAcceptanceAnswer(QString userId) {
    CallOptions o;
    o.showLoadingIndicator = false;
    o.shouldShowPopup = false;
    try {
        auto onSuccess = [](const Json &value) -> std::optional<bool> {
            Console::line(QStringLiteral("checkTermsAcceptanceStatus: ") + TypeUtil::textForm(value));
            if (!value.is_object())
                return false;
            const Json &v = TypeUtil::field(value, "hasAcceptedTerms");
            if (v.is_boolean())
                return v.get<bool>();
            if (v.is_string())
                return v.get<std::string>() == "1";
            if (v.is_number())
                return v.get<double>() == 1.0;
            return false;
        };
        auto onFail = [](const QString &error) -> std::optional<bool> {
            Console::line(QStringLiteral("checkTermsAcceptanceStatus failed: ") + error);
            return std::nullopt;
        };
        Json params{{"user_id", userId}};
        const auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("checkTermsAcceptanceStatus"), o);
        co_return r ? *r : std::nullopt;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("checkTermsAcceptanceStatus error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<TeachersModel> UserService::getTeacherDetails(QString teacherId) {
    auto empty = [] {
        try {
            return TeachersModel::fromJson(Json::object());
        } catch (...) {
            return TeachersModel{};
        }
    };
    auto onSuccess = [empty](const Json &value) -> TeachersModel {
        if (value.is_object()) {
            const Json &success = TypeUtil::field(value, "success");
            if (success.is_boolean() && !success.get<bool>()) {
                Console::line(QStringLiteral("getTeacherDetails: API error - ") + TypeUtil::textForm(TypeUtil::field(value, "code")));
                return empty();
            }
            try {
                return TeachersModel::fromJson(value);
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("getTeacherDetails: unreadable record: ") + QString::fromUtf8(e.what()));
                return empty();
            }
        }
        if (!value.is_null())
            Console::line(QStringLiteral("getTeacherDetails: invalid response type: ") + TypeUtil::typeName(value));
        return empty();
    };
    auto onFail = [empty](const QString &) -> TeachersModel { return empty(); };
    Json params{{"TID", teacherId}};
    const auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("getTeacherDetails"));
    co_return r ? *r : empty();
}

QCoro::Task<LearnersModal> UserService::getLearnersDetails(QString learnerId, std::optional<QString> toelatingsNommer) {
    auto empty = [] {
        try {
            return LearnersModal::fromJson(Json::object());
        } catch (...) {
            return LearnersModal{};
        }
    };
    auto onSuccess = [empty](const Json &value) -> LearnersModal {
        if (!value.is_object())
            return empty();
        try {
            return LearnersModal::fromJson(value);
        } catch (...) {
            return empty();
        }
    };
    auto onFail = [empty](const QString &) -> LearnersModal { return empty(); };
    Json params{{"LID", learnerId}, {"toelatingsNommer", toelatingsNommer ? Json(*toelatingsNommer) : Json()}};
    const auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("getLearnerDetails"));
    co_return r ? *r : empty();
}

QCoro::Task<bool> UserService::sendUserPassword(Json params) {
    try {
        CallOptions o;
        o.succeededMappingKey = QString();
        auto onSuccess = [](const Json &value) -> bool {
            if (!value.is_object())
                return false;
            const Json &success = TypeUtil::field(value, "success");
            return !(success.is_boolean() && !success.get<bool>());
        };
        auto onFail = [](const QString &) -> bool { return false; };
        const auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("userPasswordRecoveryV2"), o);
        co_return r.value_or(false);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> UserService::acceptTermsAndConditions(QString userId) {
    bool accepted = false;
    try {
        const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        Json params{{"user_id", userId}, {"accepted_terms", "1"}, {"terms_accepted_date", now}};
        auto onSuccess = [](const Json &value) -> bool {
            if (!value.is_object())
                return false;
            if (!TypeUtil::field(value, "ID").is_null())
                return true;
            return !TypeUtil::field(value, "hasAcceptedTerms").is_null();
        };
        auto onFail = [](const QString &) -> bool { return false; };
        const auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params),
                                                QStringLiteral("acceptTermsAndConditions"));
        accepted = r.value_or(false);
        if (accepted) {
            co_await recordPopiaConsent(QStringLiteral("terms_and_conditions"));
            co_await recordPopiaConsent(QStringLiteral("data_processing"));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("acceptTermsAndConditions error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return accepted;
}

QCoro::Task<> UserService::recordPopiaConsent(QString consentType) {
    try {
        CallOptions o;
        o.shouldShowPopup = false;
        Json params{{"consent_type", consentType}, {"version", "1.0"}};
        const GatewayReply r = co_await generalHttpCall(nullptr, nullptr, std::move(params), QStringLiteral("recordConsent"), o);
        if (r.delivered())
            Console::line(QStringLiteral("✅ Consent recorded: ") + consentType);
        else
            Console::line(QStringLiteral("❌ Consent not recorded: ") + consentType + QStringLiteral(" - ") + r.error);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Consent not recorded: ") + consentType + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> UserService::userDelete(Json params) {
    try {
        const GatewayReply r = co_await generalHttpCall(nullptr, nullptr, std::move(params), QStringLiteral("deleteAccount"));
        // A refusal is not a deletion.
        co_return r.delivered() && !r.refused();
    } catch (...) {
        co_return false;
    }
}

// ---- role requests, CPTD and user editing -----------------------------------------------

QCoro::Task<bool> UserService::postWrite(Json params, QString action) {
    try {
        const GatewayReply r = co_await generalHttpCall(nullptr, nullptr, std::move(params), action);
        // A refusal ("success" false, shown by the gateway as a toast) is not a success.
        co_return r.delivered() && !r.refused();
    } catch (const std::exception &e) {
        Console::line(action + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> UserService::requestRole(Json params) { return postWrite(std::move(params), QStringLiteral("requestRole")); }

QCoro::Task<bool> UserService::requestRoleApprove(Json params) {
    return postWrite(std::move(params), QStringLiteral("requestRoleApprove"));
}

QCoro::Task<bool> UserService::requestRoleDelete(Json params) {
    return postWrite(std::move(params), QStringLiteral("requestRoleDelete"));
}

QCoro::Task<bool> UserService::cptdUpdateAttendance(Json params) {
    return postWrite(std::move(params), QStringLiteral("cptdUpdateAttendance"));
}

QCoro::Task<bool> UserService::cptdReNotify(Json params) { return postWrite(std::move(params), QStringLiteral("cptdReNotify")); }

QCoro::Task<bool> UserService::addCPTDOptions(Json params) { return postWrite(std::move(params), QStringLiteral("addCptd")); }

QCoro::Task<QList<RolesModel>> UserService::requestRoleExisting(Json params) {
    try {
        auto onSuccess = [](const Json &value) -> QList<RolesModel> {
            const Json &list = value.is_object() ? TypeUtil::field(value, "data") : value;
            if (!list.is_array())
                return {};
            try {
                return RolesModel::listFromJson(list);
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("requestRoleExisting: unreadable reply: ") + QString::fromUtf8(e.what()));
                return {};
            }
        };
        auto onFail = [](const QString &) -> QList<RolesModel> { return {}; };
        const auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("requestRoleExisting"));
        co_return r.value_or(QList<RolesModel>{});
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("requestRoleExisting error: ") + QString::fromUtf8(e.what()));
        co_return QList<RolesModel>{};
    }
}

QCoro::Task<QList<CptdModel>> UserService::cptdList(Json params, QString action) {
    try {
        auto onSuccess = [action](const Json &value) -> QList<CptdModel> {
            if (value.is_null())
                return {};
            try {
                return CptdModel::listFromJson(value);
            } catch (const std::exception &e) {
                Console::line(action + QStringLiteral(": unreadable reply: ") + QString::fromUtf8(e.what()));
                return {};
            }
        };
        auto onFail = [](const QString &) -> QList<CptdModel> { return {}; };
        const auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), action);
        co_return r.value_or(QList<CptdModel>{});
    } catch (const std::exception &e) {
        Console::line(action + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        co_return QList<CptdModel>{};
    }
}

QCoro::Task<QList<CptdModel>> UserService::requestCPTDAttendance(Json params) {
    return cptdList(std::move(params), QStringLiteral("attendaceCptd"));
}

QCoro::Task<QList<CptdModel>> UserService::requestCPTDOptions(Json params) {
    return cptdList(std::move(params), QStringLiteral("getOptions"));
}

QCoro::Task<bool> UserService::updateUserService(Json params) {
    try {
        const GatewayReply r = co_await generalHttpCall(nullptr, nullptr, std::move(params), QStringLiteral("updateUser"));
        // A refused change is no change, whatever substitute value the gateway handed on.
        if (!r.delivered() || r.refused())
            co_return false;
        const Json &success = TypeUtil::field(r.value, "success");
        if (success.is_null())
            co_return true;
        co_return success.is_boolean() ? success.get<bool>() : TypeUtil::toBool(success);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("updateUser error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}
