/*
 * Loads the gym membership, packages, visits and member searches through AccessControlService and
 * holds the results in Rx fields for the pages. A read notes m_session before its await, and a
 * reply that returns after clearForSignOut has raised that counter leaves the held data alone.
 * Reading the user's own membership leads on to gymPackages when it is neither active nor pending.
 * The writes hand back the service's outcome and change none of the held data, so a page that
 * needs the new state reads it again.
 */
#include "controllers/activities/access_control_controller.h"

#include <QPointer>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "core/async.h"
#include "services/activities/access_control_service.h"
#include "utils/distinct_labels.h"

void AccessControlController::onInit() {
    UserController::clearOnSignOut(this, &AccessControlController::clearForSignOut, {&member, &packages, &visits, &members});
    // Memberships, packages and visits belong to one school (the gateway sends its SID).
    ChannelController::onSchoolChanged(this, [this] { clearForSignOut(); });
}

void AccessControlController::clearForSignOut() {
    // Both counters go up before the fields are emptied: the reads compare m_session after their
    // await, and a search also compares m_membersAsked, so a reply asked for earlier can't refill
    // what is cleared here.
    ++m_session;
    ++m_membersAsked;
    m_memberRead = false;
    visitsReadFailed = false;
    packagesRead = false;
    packagesReadFailed = false;
    member.set(AccessControlModel::fromJson(Json::object()));
    packages.set({});
    visits.set({});
    members.set({});
}

QString AccessControlController::userId() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->sessionUser.get().id : QString();
}

// An invalid QDateTime gives an empty string here, so a caller that needs a date sent must check
// it first.
QString AccessControlController::dateText(const QDateTime &dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QCoro::Task<std::optional<AccessControlModel>> AccessControlController::fetchGymMember(QString uid, bool getTotalVisits) {
    // The controller can be destroyed while the coroutine waits. The QPointer then turns null, and
    // no member may be touched after the await until it has been checked.
    QPointer<AccessControlController> alive(this);
    const bool own = uid.isEmpty();
    Json params{{"addTotalVisits", getTotalVisits ? "1" : "0"}};
    const QString who = own ? userId() : uid;
    const quint64 session = m_session;
    const std::optional<AccessControlModel> loaded = co_await AccessControlService::fetchGymMember(who, std::move(params));
    if (!alive || session != m_session)
        co_return loaded; // signed out meanwhile
    // Another person's membership goes only to the caller. Storing it would show it as the
    // signed-in user's own.
    if (own && loaded) {
        m_memberRead = true;
        member.set(*loaded);
        // Started without waiting, so the caller gets the membership at once and the packages
        // arrive later through their own update().
        if (!loaded->isActive() && !loaded->isPending())
            fireAndForget(gymPackages(), QStringLiteral("AccessControlController.gymPackages"));
    }
    update();
    co_return loaded;
}

QCoro::Task<QList<GymPackagesModel>> AccessControlController::gymPackages() {
    QPointer<AccessControlController> alive(this);
    auto *channels = Di::tryFind<ChannelController>();
    const QString role = channels ? channels->selectedChannel.get().roleId : QString();
    const quint64 session = m_session;
    const std::optional<QList<GymPackagesModel>> loaded = co_await AccessControlService::gymPackages(role);
    if (!alive || session != m_session)
        co_return QList<GymPackagesModel>{};
    // A failed read after a good one leaves packagesRead true and the earlier packages in place,
    // so both flags can be true together.
    packagesReadFailed = !loaded;
    if (!loaded) {
        update();
        co_return QList<GymPackagesModel>{};
    }
    packagesRead = true;
    packages.set(*loaded);
    update();
    co_return *loaded;
}

QCoro::Task<AccessControlService::GymWrite> AccessControlController::applyGymMember(QString packageId, QDateTime endDate, QDateTime startDate) {
    QPointer<AccessControlController> alive(this);
    auto *users = Di::tryFind<UserController>();
    const QString lid = users ? users->learnerRecord.get().id : QString();
    Json params{{"end_date", dateText(endDate)},
                {"start_date", dateText(startDate)},
                {"PID", packageId},
                {"UID", userId()},
                {"LID", lid.isNull() ? QStringLiteral("") : lid}};
    const AccessControlService::GymWrite out = co_await AccessControlService::applyGymMember(std::move(params));
    if (alive)
        update();
    co_return out;
}

QCoro::Task<AccessControlService::GymWrite> AccessControlController::addPdfsToMember(QString memberId, QString name, QByteArray pdf) {
    QPointer<AccessControlController> alive(this);
    // Checked before anything is sent: the caller gets an outcome carrying only this message, and
    // the service isn't called.
    if (pdf.isEmpty() || memberId.isEmpty()) {
        AccessControlService::GymWrite none;
        none.message = QStringLiteral("No signed document or member to send it for");
        co_return none;
    }
    const AccessControlService::GymWrite out = co_await AccessControlService::addPdfsToMember(name, pdf, memberId);
    if (alive)
        update();
    co_return out;
}

QStringList AccessControlController::memberLabels(const QList<UserModel> &users) {
    QList<DistinctLabels::Entry> entries;
    entries.reserve(users.size());
    for (const UserModel &u : users)
        entries.append({u.fullName, u.email});
    return DistinctLabels::of(entries);
}

QCoro::Task<QStringList> AccessControlController::fetchGymMembers(QString search, QString mid, QString uid) {
    QPointer<AccessControlController> alive(this);
    std::optional<QStringList> found = co_await searchGymMembers(std::move(search), std::move(mid), std::move(uid));
    // A failed search and one without matches both end as an empty list here; searchGymMembers
    // keeps them apart.
    co_return found.value_or(QStringList{});
}

QCoro::Task<std::optional<QStringList>> AccessControlController::searchGymMembers(QString search, QString mid, QString uid) {
    QPointer<AccessControlController> alive(this);
    Json params{{"search", search}, {"UID", uid}, {"MID", mid}};
    const quint64 asked = ++m_membersAsked;
    const quint64 session = m_session;
    const std::optional<QList<UserModel>> loaded = co_await AccessControlService::gymMembers(std::move(params));
    if (!alive)
        co_return QStringList{};
    // Signed out or at another school since: the last school's members are no answer here (the
    // search says it failed, and Try again asks the school chosen now).
    if (!loaded || session != m_session)
        co_return std::nullopt;
    const QStringList names = memberLabels(*loaded);
    // If search 1 is answered after search 2 was asked, 1 differs from 2: its caller still gets
    // the names, but members waits for reply 2, even if that one fails.
    if (asked != m_membersAsked)
        co_return names; // a newer text was asked for meanwhile: its reply decides
    members.set(*loaded);
    update();
    co_return names;
}

QCoro::Task<AccessControlService::GymWrite> AccessControlController::addVisitIn(QString memberCode, QDateTime dateIn) {
    QPointer<AccessControlController> alive(this);
    Json params{{"MID", memberCode}, {"date_in", dateText(dateIn)}};
    const AccessControlService::GymWrite out = co_await AccessControlService::addVisitIn(std::move(params));
    if (alive)
        update();
    co_return out;
}

QCoro::Task<QList<GymVisitsModel>> AccessControlController::fetchGymVisits(Json params) {
    QPointer<AccessControlController> alive(this);
    // Set here after the caller's own entries, so a "UID" already in the map is replaced by the
    // signed-in user's id.
    params["UID"] = userId();
    const quint64 session = m_session;
    const std::optional<QList<GymVisitsModel>> loaded = co_await AccessControlService::gymVisits(std::move(params));
    if (!alive || session != m_session)
        co_return QList<GymVisitsModel>{};
    visitsReadFailed = !loaded;
    if (!loaded) {
        update();
        co_return QList<GymVisitsModel>{};
    }
    visits.set(*loaded);
    update();
    co_return *loaded;
}
