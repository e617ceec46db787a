#pragma once
// The backend actions of the session: sign-in, terms acceptance, password recovery and the
// records linked to the user. Stateless; one gateway call per operation.
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "core/json.h"
#include "models/identity/cptd_model.h"
#include "models/learners/learners_modal.h"
#include "models/identity/roles_model.h"
#include "models/learners/teachers_model.h"
#include "models/identity/user_model.h"

// A sign-in that did not give a user; the message is the text shown to the user.
class LoginFailure : public std::runtime_error {
public:
    explicit LoginFailure(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class UserService {
public:
    static constexpr const char *kWrongCredentials = "Incorrect email or password. Please try again.";
    static constexpr const char *kRefused = "Login failed. Please try again.";
    static constexpr const char *kServerError =
        "Server error during login. Please try again or contact support if the issue persists.";
    static constexpr const char *kUnreachable = "Could not reach the server. Please check your connection and try again.";

    // "loginUserV2" with a copy of the parameters. Stores "USER_MODEL" (and "TOKEN" when the reply
    // has one) and answers the record (a record without an ID is no user); throws LoginFailure
    // with the user's message. `wanted` is asked before anything is stored or removed: a reply the
    // caller gave up on changes nothing.
    static QCoro::Task<std::optional<UserModel>> loginUser(Json params, std::function<bool()> wanted = {});
    // "checkTermsAcceptanceStatus": true only for a clear yes.
    static QCoro::Task<bool> checkTermsAcceptanceStatus(QString userId);
    // The same, but nothing when the backend gave no answer (a failed or refused call, or a reply
    // without the flag, is not a "no").
    static QCoro::Task<std::optional<bool>> termsAcceptanceAnswer(QString userId);
    // "getTeacherDetails" / "getLearnerDetails": the record; none when the call failed, was
    // refused or the record cannot be read.
    static QCoro::Task<std::optional<TeachersModel>> getTeacherDetails(QString teacherId);
    static QCoro::Task<std::optional<LearnersModal>> getLearnersDetails(QString learnerId,
                                                                        std::optional<QString> toelatingsNommer = {});
    // "userPasswordRecoveryV2": sent (the backend answered with a record), not sent, or no reply
    // came after it went out in full, so the e-mail may be on its way. Never queued offline.
    // Refused: the backend said no with its reason, which the gateway has shown.
    enum class PasswordMailSent { Sent, NotSent, Refused, NoReply };
    static QCoro::Task<PasswordMailSent> sendUserPassword(Json params);
    // "acceptTermsAndConditions", then the two consent records: true when the backend confirmed.
    static QCoro::Task<bool> acceptTermsAndConditions(QString userId);
    // "deleteAccount": deleted (the backend confirmed), not deleted, or no reply came after it went
    // out in full, so the account may be gone. Never queued offline.
    // Refused: the backend said no with its reason, which the gateway has shown.
    enum class AccountDeletion { Deleted, NotDeleted, Refused, NoReply };
    static QCoro::Task<AccountDeletion> userDelete(Json params);

    // Role requests. "requestRole" {"SID", "Role", "UID"}: taken, not taken, refused with the
    // backend's reason (which the gateway has shown), no reply came after it went out in full, so
    // the school may have the request, or kept offline to be sent once the connection is back.
    enum class RoleRequestSent { Sent, NotSent, Refused, NoReply, Queued };
    static QCoro::Task<RoleRequestSent> requestRole(Json params);
    // "requestRoleExisting" {"SID", "UID", "Role", "pageIndex", "pageSize", "search"}: the requests
    // and roles of the school; none on failure, on a refusal or when an item cannot be read.
    static QCoro::Task<std::optional<QList<RolesModel>>> requestRoleExisting(Json params);
    // "requestRoleApprove" / "requestRoleDelete" {"uPermissionID"}: taken (or queued offline), not
    // taken, or no reply came after it went out in full, so the decision may have been taken.
    static QCoro::Task<RoleRequestSent> requestRoleApprove(Json params);
    static QCoro::Task<RoleRequestSent> requestRoleDelete(Json params);

    // CPTD. "attendaceCptd" (spelled so): the records of a page; none on failure or when the
    // reply cannot be read. "getOptions" {"search"}: the activity options, likewise.
    static QCoro::Task<std::optional<QList<CptdModel>>> requestCPTDAttendance(Json params);
    static QCoro::Task<std::optional<QList<CptdModel>>> requestCPTDOptions(Json params);
    // "cptdUpdateAttendance" {"ID", "status", "override"}, "cptdReNotify" {"status"}, "addCptd"
    // {"description", "oID", "startDate", "tID"}: true when the backend took it.
    static QCoro::Task<bool> cptdUpdateAttendance(Json params);
    static QCoro::Task<bool> cptdReNotify(Json params);
    static QCoro::Task<bool> addCPTDOptions(Json params);

    // "updateUser" {"ID", "Name", "Surname", "Status", "Geslag", "Cellnr", "Photo", "firebaseToken"}:
    // No on failure, on a refusal and when the reply says "success" false; Refused for a refusal
    // whose words the gateway has shown already; NoReply when it went out in full and no reply
    // came, so the change may have been made; Queued when it was kept offline, to be sent later.
    enum class UserSaved { Yes, No, Refused, NoReply, Queued };
    static QCoro::Task<UserSaved> updateUserService(Json params);

    // The sign-in parameters as a diagnostic line shows them (password, token and e-mail masked).
    static QString maskedParams(const Json &params);

private:
    static QCoro::Task<> recordPopiaConsent(QString consentType);
    // One write whose outcome is a truth value: true when the backend took it (or it is queued).
    static QCoro::Task<bool> postWrite(Json params, QString action);
    // A role write: taken, not taken, or no reply after it went out in full.
    static QCoro::Task<RoleRequestSent> roleWrite(Json params, QString action);
    static QCoro::Task<std::optional<QList<CptdModel>>> cptdList(Json params, QString action);
};
