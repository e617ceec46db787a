#pragma once
// The signed-in user's session: sign-in against the backend (every sign-in method ends in
// loginUser), the restore of a stored session at start-up (checkLocal), expiry (30 days, 7 after
// a biometric unlock) and the 24-hour inactivity rule, the background verification and sign-out.
// Registered permanently at start-up; found with Di::find<UserController>().
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/di.h"
#include "core/json.h"
#include "core/keys_in_flight.h"
#include "core/rx.h"
#include "models/identity/cptd_model.h"
#include "models/learners/learners_modal.h"
#include "models/identity/roles_model.h"
#include "models/learners/teachers_model.h"
#include "models/identity/user_model.h"

class KvStore;

class UserController : public Controller {
    Q_OBJECT
public:
    static constexpr int kLoginTimeoutMs = 30000;
    static constexpr int kChannelSetupTimeoutMs = 30000;
    static constexpr int kTermsCheckTimeoutMs = 5000;
    static constexpr int kSessionDays = 30;
    static constexpr int kBiometricSessionDays = 7;
    static constexpr qint64 kInactivityMs = 24LL * 3600 * 1000;

    KvStore &store;
    const QString loginExpirationKey = QStringLiteral("LOGIN_EXPIRATION");
    const QString lastActivityKey = QStringLiteral("LAST_ACTIVITY");
    int restoreAttempts = 0;
    bool skipNextTermsCheck = false;

    Rx<UserModel> sessionUser;
    Rx<QList<RolesModel>> roleRequests;          // role requests of the school (review and request pages)
    Rx<bool> roleRequestsFailed{false};          // the newest page of them was refused or got no answer
    Rx<bool> roleRequestsRead{false};            // roleRequests is what the newest read answered (none on its way)
    Rx<QList<CptdModel>> cptdRecords;            // the last CPTD page or option list loaded
    Rx<QList<CptdModel>> &cptdList = cptdRecords; // the name the CPTD screens use
    Rx<TeachersModel> teacherRecord;
    // The last read of teacherRecord failed (it holds the blank record): the panel offers Retry.
    Rx<bool> teacherRecordFailed{false};
    Rx<LearnersModal> learnerRecord;
    // The last read of learnerRecord failed (it holds the blank record): the panel offers Retry.
    Rx<bool> learnerRecordFailed{false};
    Rx<bool> isLoggedIn{false};
    Rx<bool> isFromOnboarding{true};
    Rx<bool> isOfflineSession{false};
    Rx<UserModel> editedUser;

    UserController();
    ~UserController() override;

    void onInit() override;
    void onClose() override;

    // The stored user ("USER_MODEL", JSON text or object); an empty record when missing or unreadable.
    UserModel sUserModel() const;

    // Restores the session; with `navigate` it also opens the first screen. True when a session
    // is in force afterwards.
    QCoro::Task<bool> checkLocal(bool navigate);
    // Signs in; true when signed in. Failures show the "Login Failed" snack bar, counted by
    // signInFailuresShown() (a caller with a message of its own need not add it).
    QCoro::Task<bool> loginUser(QString email, Json params);
    quint64 signInFailuresShown() const { return m_signInFailuresShown; }
    QCoro::Task<bool> validateAndRefreshUserData();
    QCoro::Task<bool> loginWithGoogle();
    QCoro::Task<bool> loginWithMicrosoft();
    // Signs out and opens the sign-in screen.
    QCoro::Task<> logOutUser();
    // "userPasswordRecoveryV2": password reset or account request; shows its outcome.
    QCoro::Task<bool> sendUserPassword(QString email, QString createAccount = {}, QString name = {}, QString surname = {});
    QCoro::Task<> userDelete();
    QCoro::Task<bool> linkMicrosoftAccount();

    void updateUserInStorage();
    // Stores the signed-in user's changed record and shows it; stays on the current page.
    void updateUserModel(UserModel user);
    QCoro::Task<> updateOnboarding();
    // The teacher record of the selected school's link; only the newest call's reply is kept.
    QCoro::Task<TeachersModel> getTeacherDetails();
    // Another school (or role) was chosen: the teacher and learner records were the last one's,
    // and a reply for them still out does not bring them back.
    void forgetSchoolRecords();
    // The learner record of the selected school's link; only the newest call's reply is kept.
    QCoro::Task<LearnersModal> getLearnerDetails();

    // Role requests. requestRole asks the selected school for a role (empty: none chosen) and, when
    // the backend took it, reloads the user's own requests. After a request for the same school and
    // role that got no reply, the user's own requests are read first: one that reached the school
    // is not asked for twice (AskedAlready), and when they cannot be read nothing is sent (NotChecked).
    // Refused: the backend said no with its reason, which the gateway has shown; NotSent: it did not
    // go through (failed on the way, refused without a reason), which the caller says; Queued: kept
    // offline, to be sent once the connection is back (the school does not have it yet).
    enum class RoleRequestOutcome { Sent, NotSent, Refused, NoReply, AskedAlready, NotChecked, Queued };
    QCoro::Task<RoleRequestOutcome> requestRole(QString roleId);
    // One page of the school's requests and roles; replaces roleRequests. Empty on an error, which
    // leaves roleRequests as it was when they answer the same school, role, user and search, and
    // empties it when they answer another. Only the newest call's reply changes roleRequests:
    // another role's page asked for earlier and answered late is not shown.
    // Page 0 brings the pages after it as well (while each is full, up to maxRoleRequestPages).
    QCoro::Task<QList<RolesModel>> requestRoleExisting(int pageSize, int pageIndex, QString search, QString role = {},
                                                       QString uID = {});
    static constexpr int maxRoleRequestPages = 100;
    // Asks again for the page the newest requestRoleExisting asked for.
    QCoro::Task<> retryRoleRequests();
    // Approve or remove a request; when the backend took it, or no reply came so that it may have,
    // page 0 of that role (or user) reloads, unless other requests (another role's) were asked for
    // meanwhile: those stay. Sent, NotSent, Refused, NoReply or Queued (kept offline: nothing is read
    // again) (AskedAlready, nothing sent, while the same request is deciding).
    QCoro::Task<RoleRequestOutcome> requestRoleApprove(QString uPermissionID, QString role);
    QCoro::Task<RoleRequestOutcome> requestRoleDelete(QString uPermissionID, QString role = {}, QString uID = {});

    // CPTD: one page of records ("0" pending, "1" awaiting evidence, "2" done, empty: all), kept in
    // cptdRecords; empty on an error.
    QCoro::Task<QList<CptdModel>> fetchCPTDAttendance(int pageIndex, QString search, QString status, bool addCount = true,
                                                      QString addExport = {}, QString owner = {});
    QCoro::Task<> cptdUpdateAttendance(QString id, QString status, QString pageTitle, QString override_ = {});
    QCoro::Task<> cptdReNotify();
    // The activity options' descriptions in reply order (the options go to cptdRecords).
    QCoro::Task<QStringList> fetchCPTDOptions(QString search);
    // Adds an activity for the signed-in teacher of the selected school; the form opens afresh.
    QCoro::Task<> addCPTDOptions(QString optionId, QString description, QString startDate);

    // Changes to another user's account; an unset value travels as an empty field.
    struct UserChanges {
        std::optional<QString> Name;
        std::optional<QString> Surname;
        std::optional<QString> Status; // "-1" blocks the account
        std::optional<QString> Geslag;
        std::optional<QString> Cell;
    };
    // Saved when the backend took the change; Refused when it refused it with words the gateway
    // has shown; NoReply when it went out and no reply came, so it may have been made; Queued
    // when it was kept offline, to be sent once the connection is back.
    enum class UserUpdate { Saved, NotSaved, Refused, NoReply, Queued };
    QCoro::Task<UserUpdate> updateUser(QString userId, UserChanges changes = {});

    // Stops restores that are running from navigating (the splash screen gives up on them).
    void abandonRunningRestores() { ++m_restoreEpoch; }
    // Signed in, with a stored session the session rule accepts now.
    bool hasSessionInForce() const;

    // The session rule, for the stored values given.
    static bool isSessionValid(const UserModel &user, const QString &token, const std::optional<QDateTime> &expiry,
                               const std::optional<QDateTime> &lastActivity, const QDateTime &now);
    // Local date-time as the store keeps it ("2025-03-01T14:05:09.123").
    static QString formatStamp(const QDateTime &t);
    // The re-sign-in parameters: the backend renews the session from the stored token.
    static Json reSignInParams(const QString &email, const QString &token);

    std::optional<QDateTime> getLoginExpiration() const;
    std::optional<QDateTime> getLastActivity() const;
    void clearLoginData();
    // True when the stored sign-in is sealed at rest and this run cannot open it (the secure
    // storage gave no answer): it is still good for a later run, so a restore leaves it alone.
    static bool storedSignInHeldShut();

    // Calls (owner->*clear)() on each loginDataCleared, whichever of the two was built first: the
    // link is made now when this controller exists, else at the first change of one of `watched`
    // after it does (the owner's per-user state only arrives through those). Never builds this one.
    // The signed-in user's id; empty while nobody is signed in (the stored record outlives sign-out).
    static QString signedInId();

    template <class C>
    static void clearOnSignOut(C *owner, void (C::*clear)(), std::initializer_list<const Notifier *> watched = {}) {
        auto link = [owner, clear] {
            if (Di::isBuilt<UserController>())
                QObject::connect(&Di::find<UserController>(), &UserController::loginDataCleared, owner, clear,
                                 Qt::UniqueConnection);
        };
        link();
        for (const Notifier *n : watched)
            QObject::connect(n, &Notifier::changed, owner, link);
    }

signals:
    // The stored session was dropped (sign-out, an expired or refused session, a failed sign-in):
    // whatever belongs to the last user must go, even when nobody was signed in this run.
    void loginDataCleared();

private:
    // openedBySignIn: the route a re-sign-in of this restore has just opened (empty: none).
    QCoro::Task<bool> checkLocalImpl(bool navigate, int epoch, QString openedBySignIn = {});
    QCoro::Task<bool> validPath(bool navigate, int epoch, QString openedBySignIn = {});
    QCoro::Task<bool> fallbackPath(bool navigate, int epoch, QString token);
    QCoro::Task<bool> loginUserImpl(QString email, Json params, std::function<bool()> mayAct);
    QCoro::Task<> backgroundVerifySession();
    bool giveUp(bool navigate, int epoch);
    void go(bool navigate, int epoch, const QString &route);
    void setLoginExpiration(int days);
    void updateLastActivity();
    QString storedEmail() const;
    QString gateRoute(const QString &route) const;
    QString selectedSchoolId() const;
    QString selectedLinkToUser() const;

    int m_restoreEpoch = 0;
    QSet<QString> m_roleRequestsUnanswered; // user, school and role of role requests that got no reply
    quint64 m_roleRequestsAsked = 0; // calls of requestRoleExisting so far
    std::function<QCoro::Task<QList<RolesModel>>()> m_roleRequestsAgain; // the newest call, asked again
    std::optional<QString> m_roleRequestsFor; // the query (school, role, user, search) roleRequests answers
    QString m_roleRequestsAskedFor;           // the query of the newest requestRoleExisting
    QString roleRequestsQuery(const QString &role, const QString &uID, const QString &search) const;
    // True when a list of other requests than (role, uID)'s was asked for after the `asked`th call.
    bool otherRequestsAskedSince(quint64 asked, const QString &role, const QString &uID) const;
    QCoro::Task<RoleRequestOutcome> decideRoleRequest(bool approve, QString uPermissionID, QString role, QString uID);
    quint64 m_teacherAsked = 0;      // calls of getTeacherDetails so far, and sign-outs
    quint64 m_learnerAsked = 0;      // calls of getLearnerDetails so far, and sign-outs
    quint64 m_sessionsEnded = 0;     // calls of clearLoginData so far: work of a session stops when it ends
    quint64 m_signInsStarted = 0;    // sign-ins started so far: only the newest may store or end a session
    quint64 m_signInFailuresShown = 0; // "Login Failed" snack bars shown so far
    // One decision per request at a time: Approve then Decline on one card before the list reloads
    // sent both, and the backend's order decided the role.
    KeysInFlight<QString> m_roleDecisions;
};
