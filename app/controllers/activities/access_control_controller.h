#pragma once
// The gym screens' controller: the signed-in user's own membership, the packages offered to the
// user's role, the user's visits and the last member search. Operations never throw; reads that
// fail answer none or an empty list and leave what is held, writes answer the backend's outcome.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/activities/gym_records.h"
#include "models/identity/user_model.h"
#include "services/activities/access_control_service.h"
#include "utils/http_service.h"

class AccessControlController : public Controller {
    Q_OBJECT
public:
    Rx<AccessControlModel> member;
    Rx<QList<GymPackagesModel>> packages;
    Rx<QList<GymVisitsModel>> visits;
    Rx<QList<UserModel>> members;
    // The newest read of the visits failed (or was refused): an empty `visits` then says nothing
    // about the user's visits.
    bool visitsReadFailed = false;
    // The packages offered to the user's role were read since the last sign-out or school switch,
    // and whether the newest read of them failed: an empty `packages` is then no school without
    // packages, and nothing can be applied for until they are read.
    bool packagesRead = false;
    bool packagesReadFailed = false;

    void onInit() override;
    // At sign-out and at a school switch: the user's membership, packages, visits and last search
    // go, and replies still in flight change nothing.
    void clearForSignOut();

    // A membership: without `uid` the user's own, which is kept (and, when the user has none, the
    // packages are loaded). None when it could not be read (no reply, an error status, a record
    // that does not read): the membership held is left as it was and no packages are loaded, so
    // a failed read never offers an active or pending member a new application.
    QCoro::Task<std::optional<AccessControlModel>> fetchGymMember(QString uid = {}, bool getTotalVisits = false);
    // The user's own membership (or the backend's word that there is none) was read since the last
    // sign-out or school switch.
    bool ownMemberRead() const { return m_memberRead; }
    QCoro::Task<QList<GymPackagesModel>> gymPackages();
    // Applies for a package (dates in their default text form).
    QCoro::Task<AccessControlService::GymWrite> applyGymMember(QString packageId, QDateTime endDate, QDateTime startDate);
    // Sends one signed document; refused at once without bytes or member id.
    QCoro::Task<AccessControlService::GymWrite> addPdfsToMember(QString memberId, QString name, QByteArray pdf);
    // The full names of the users matching `search` (kept in members). Only the newest call's
    // reply is kept: a pick is looked up among the suggestions shown.
    QCoro::Task<QStringList> fetchGymMembers(QString search, QString mid = {}, QString uid = {});
    // The same search for a field that can say it could not search: none when it failed.
    QCoro::Task<std::optional<QStringList>> searchGymMembers(QString search, QString mid = {}, QString uid = {});
    // The picker labels of these users, in order: the full name, told apart where two share one.
    static QStringList memberLabels(const QList<UserModel> &users);
    // Records a visit for a member code ("GYM_" + membership id).
    QCoro::Task<AccessControlService::GymWrite> addVisitIn(QString memberCode, QDateTime dateIn);
    // The user's visits ("UID" is added to the map).
    QCoro::Task<QList<GymVisitsModel>> fetchGymVisits(Json params);

    // A date-time in the default text form the backend reads: "2024-03-05 09:00:00.000".
    static QString dateText(const QDateTime &dt);

private:
    static QString userId();

    quint64 m_membersAsked = 0; // calls of fetchGymMembers so far, sign-outs and school switches
    quint64 m_session = 0;      // sign-outs and school switches so far
    bool m_memberRead = false;
};
