#include "parents_controller.h"

#include <QPointer>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "core/secret_mask.h"
#include "core/toaster.h"
#include "services/identity/parents_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"

namespace parents_controller_detail {
ParentsController::LinkDialogOpener &opener() {
    static ParentsController::LinkDialogOpener f;
    return f;
}
ParentsController::NagPageOpener &nagOpener() {
    static ParentsController::NagPageOpener f;
    return f;
}
QString idText(const QString &value) { return value.isNull() ? QStringLiteral("null") : value; }

// Whether the parent needs completing, for the school switch: the record reloaded first.
QCoro::Task<bool> incompleteAfterReload() {
    auto *p = Di::tryFind<ParentsController>();
    if (!p)
        co_return false;
    QPointer<ParentsController> alive(p);
    co_await p->fetchParentDetailsWithoutRedirect();
    if (!alive)
        co_return false;
    co_return alive->needsToCompleteDetails();
}
} // namespace parents_controller_detail

ParentsDetailsModel ParentsController::emptyRecord() {
    ParentsDetailsModel m;
    m.learnerNames = QStringList();
    m.Toelatingsnommers = QStringList();
    m.LIDs = QStringList();
    return m;
}

void ParentsController::onInit() {
    if (auto *c = Di::tryFind<ChannelController>())
        c->setParentDetailsCheck(this, [] { return parents_controller_detail::incompleteAfterReload(); });
    ChannelController::onSchoolChanged(this, [this] { forgetSchool(); });
    UserController::clearOnSignOut(this, &ParentsController::clearForSignOut, {&parentRecord});
}

void ParentsController::clearForSignOut() {
    ++m_fetchAsked;
    ++m_session;
    recordUnread.set(false);
    parentRecord.set(emptyRecord());
}

void ParentsController::forgetSchool() {
    ++m_fetchAsked; // a load for the previous school changes nothing when it ends
    recordUnread.set(false);
    parentRecord.set(emptyRecord());
    update();
}

void ParentsController::onClose() {}

void ParentsController::setLinkDialogOpener(LinkDialogOpener opener) { parents_controller_detail::opener() = std::move(opener); }
void ParentsController::setNagPageOpener(NagPageOpener opener) { parents_controller_detail::nagOpener() = std::move(opener); }
ParentsController::LinkDialogOpener ParentsController::linkDialogOpener() { return parents_controller_detail::opener(); }
ParentsController::NagPageOpener ParentsController::nagPageOpener() { return parents_controller_detail::nagOpener(); }

QString ParentsController::parentId() const {
    auto *c = Di::tryFind<ChannelController>();
    return c ? parents_controller_detail::idText(c->selectedChannel.get().linkToUser) : QStringLiteral("null");
}

QString ParentsController::schoolId() const {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().ChannelID : QString();
}

void ParentsController::snack(bool success, const QString &title, const QString &message) {
    Toaster::post({.title = title, .message = message, .argb = success ? 0xFF4CAF50 : 0xFFF44336,
                   .position = ToastRequest::Position::Bottom, .durationMs = 3000, .textArgb = 0xFFFFFFFF});
}

bool ParentsController::needsToCompleteDetails(const ParentsDetailsModel &r) {
    if (r.is_verified == QLatin1String("0"))
        return true;
    for (const QString *v : {&r.email, &r.cell, &r.name, &r.surname, &r.title})
        if (!v->isNull() && v->isEmpty())
            return true;
    return false;
}

bool ParentsController::needsToCompleteDetails() const { return needsToCompleteDetails(parentRecord.get()); }

QCoro::Task<bool> ParentsController::loadParentRecord() {
    QPointer<ParentsController> alive(this);
    const quint64 asked = ++m_fetchAsked;
    const std::optional<QList<ParentsDetailsModel>> list = co_await ParentsService::readParentDetails(parentId());
    if (!alive || asked != m_fetchAsked)
        co_return false; // a newer load or a sign-out meanwhile decides
    recordUnread.set(!list);
    if (!list || list->isEmpty())
        co_return false;
    parentRecord.set(list->first());
    co_return true;
}

QCoro::Task<> ParentsController::fetchParentDetails() {
    QPointer<ParentsController> alive(this);
    try {
        const bool loaded = co_await loadParentRecord();
        if (!alive || !loaded)
            co_return;
        if (needsToCompleteDetails()) {
            if (parentRecord.get().is_verified == QLatin1String("0")) {
                auto open = parents_controller_detail::opener();
                if (open)
                    open(false);
            } else {
                co_await checkAndShowNagScreen();
                if (!alive)
                    co_return;
            }
        }
        update();
    } catch (const std::exception &) {
    }
}

QCoro::Task<> ParentsController::fetchParentDetailsWithoutRedirect() {
    QPointer<ParentsController> alive(this);
    try {
        const bool loaded = co_await loadParentRecord();
        if (!alive || !loaded)
            co_return;
        update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("ParentsController: fetchWithoutRedirect exception: ") + QString::fromUtf8(e.what()));
    }
}

bool ParentsController::completenessSaysComplete(const Json &reply) {
    const Json &data = TypeUtil::field(reply, "data");
    return TypeUtil::toBool(TypeUtil::field(data, "is_complete"));
}

QCoro::Task<bool> ParentsController::checkAndShowNagScreen() {
    QPointer<ParentsController> alive(this);
    try {
        const QString pid = parentId();
        if (pid.isEmpty() || pid == QLatin1String("null") || pid == QLatin1String("0"))
            co_return false;
        const quint64 session = m_session;
        const QString whose = schoolId();
        const Json reply = co_await ParentsService::getParentCompleteness(pid, whose);
        if (!alive || session != m_session || whose != schoolId())
            co_return false; // signed out or another school chosen meanwhile: not this school's profile
        const Json &success = TypeUtil::field(reply, "success");
        const Json &data = TypeUtil::field(reply, "data");
        if (success.is_boolean() && success.get<bool>() && data.is_object() && !completenessSaysComplete(reply)) {
            auto open = parents_controller_detail::nagOpener();
            if (!open)
                co_return false;
            open();
            co_return true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("ParentsController: checkAndShowNagScreen exception: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> ParentsController::parentSelfUpdate(QString cell, QString email, QString idNum, QString name,
                                                      QString surname, QString title) {
    QPointer<ParentsController> alive(this);
    m_selfUpdateNoReply = false;
    m_selfUpdateTold = false;
    m_selfUpdateQueued = false;
    try {
        const QString pid = parentId();
        if (pid.isEmpty() || pid == QLatin1String("null")) {
            m_selfUpdateTold = true;
            snack(false, QStringLiteral("Error"), QStringLiteral("Invalid parent ID."));
            co_return false;
        }
        auto *users = Di::tryFind<UserController>();
        Json params{{"PID", pid},        {"SID", schoolId().isNull() ? QString(QStringLiteral("")) : schoolId()},
                    {"UID", users ? users->sessionUser.get().id : QString()},
                    {"Title", title},    {"Surname", surname}, {"Cell", cell}, {"Name", name}, {"Email", email}};
        if (!idNum.isEmpty())
            params["idNum"] = idNum;
        const quint64 session = m_session;
        const QString whose = schoolId();
        const SentFor sentFor = SentFor::now();
        const Json result = co_await ParentsService::parentSelfUpdate(std::move(params));
        if (!alive || session != m_session)
            co_return false; // signed out meanwhile: the record is no longer this parent's
        Console::line(QStringLiteral("ParentsController: parentSelfUpdate result: ") + dumpJsonText(SecretMask::maskForLog(result)));
        const Json &success = TypeUtil::field(result, "success");
        if (!sentFor.unchanged()) {
            // Another school chosen meanwhile: what became of the last school's record is not
            // told here, by this controller or its caller.
            m_selfUpdateTold = true;
            co_return success.is_boolean() && success.get<bool>();
        }
        if (success.is_boolean() && success.get<bool>()) {
            // Saved. The held record takes the change only while it is still this school's: after
            // a switch it is the next school's (empty until it loads).
            if (whose != schoolId())
                co_return true;
            parentRecord.mutate([&](ParentsDetailsModel &r) {
                r.title = title;
                r.email = email;
                r.name = name;
                r.surname = surname;
                r.cell = cell;
                if (!idNum.isEmpty())
                    r.idNum = idNum;
            });
            update();
            co_return true;
        }
        if (TypeUtil::toBool(TypeUtil::field(result, "queued"))) {
            // On this computer only: the held record keeps what the school has.
            m_selfUpdateQueued = true;
            m_selfUpdateTold = true;
            snack(true, QStringLiteral("Saved offline"), QStringLiteral("Your changes will be sent for review once you are back online."));
            co_return false;
        }
        if (TypeUtil::toBool(TypeUtil::field(result, "noReply"))) {
            m_selfUpdateNoReply = true;
            m_selfUpdateTold = true;
            snack(false, QStringLiteral("No reply"),
                  QStringLiteral("No reply came in time: your changes may have reached the school for review. Please ask "
                                 "the school before sending them again."));
            co_return false;
        }
        // One message for one failure: a reason the gateway has shown is not shown again.
        m_selfUpdateTold = true;
        if (!TypeUtil::toBool(TypeUtil::field(result, "refusalShown"))) {
            const QString desc = TypeUtil::toStr(TypeUtil::field(result, "desc"));
            snack(false, QStringLiteral("Error"), desc.isEmpty() ? QStringLiteral("Failed to submit changes") : desc);
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("ParentsController: parentSelfUpdate exception: ") + QString::fromUtf8(e.what()));
        m_selfUpdateTold = true;
        snack(false, QStringLiteral("Error"), QStringLiteral("An error occurred. Please try again."));
    }
    co_return false;
}

QCoro::Task<bool> ParentsController::updateParentDetails(QString title, QString email, QString name, QString surname,
                                                         QString cell) {
    QPointer<ParentsController> alive(this);
    m_detailsQueued = false;
    try {
        if (title.isEmpty() || email.isEmpty() || name.isEmpty() || surname.isEmpty() || cell.isEmpty()) {
            snack(false, QStringLiteral("Error"), QStringLiteral("All fields are required"));
            co_return false;
        }
        const QString pid = parentId();
        if (pid.isEmpty() || pid == QLatin1String("null")) {
            snack(false, QStringLiteral("Error"), QStringLiteral("Invalid parent ID. Please try again or contact support."));
            co_return false;
        }
        Json params{{"PID", pid},   {"Title", title}, {"Surname", surname}, {"Cell", cell},
                    {"Name", name}, {"Email", email}, {"SID", schoolId().isNull() ? QString(QStringLiteral("")) : schoolId()}};
        const quint64 session = m_session;
        const QString whose = schoolId();
        const SentFor sentFor = SentFor::now();
        const Json answer = co_await ParentsService::updateParentDetails(std::move(params));
        if (!alive || session != m_session)
            co_return false; // signed out meanwhile
        const Json &success = TypeUtil::field(answer, "success");
        // Another school chosen meanwhile: what became of the last school's record is neither told
        // here nor taken into the record held now.
        if (!sentFor.unchanged())
            co_return success.is_boolean() && success.get<bool>();
        const QString desc = TypeUtil::toStr(TypeUtil::field(answer, "desc"));
        if (TypeUtil::toBool(TypeUtil::field(answer, "queued"))) {
            m_detailsQueued = true;
            snack(true, QStringLiteral("Saved offline"), QStringLiteral("Your details will be sent once you are back online."));
            co_return false;
        }
        if (TypeUtil::toBool(TypeUtil::field(answer, "noReply"))) {
            update();
            snack(false, QStringLiteral("No reply"),
                  QStringLiteral("No reply came in time: your details may have been saved. Please check them before saving again."));
            co_return false;
        }
        // One message for one outcome: words the gateway has shown are not said again.
        const bool shown = TypeUtil::toBool(TypeUtil::field(answer, "descShown"));
        if (!(success.is_boolean() && success.get<bool>())) {
            update();
            if (!shown)
                snack(false, QStringLiteral("Error"), desc.isEmpty() ? QStringLiteral("Failed to update parent details") : desc);
            co_return false;
        }
        // Saved. The held record is refreshed only while it is still this school's; a switch or a
        // newer load during the reload decides what is held.
        if (whose == schoolId()) {
            const quint64 asked = ++m_fetchAsked;
            const QList<ParentsDetailsModel> list = co_await ParentsService::getParentDetails(pid);
            if (!alive || session != m_session)
                co_return false;
            if (asked == m_fetchAsked) {
                if (!list.isEmpty()) {
                    parentRecord.set(list.first());
                } else {
                    parentRecord.mutate([&](ParentsDetailsModel &r) {
                        r.title = title;
                        r.email = email;
                        r.name = name;
                        r.surname = surname;
                        r.cell = cell;
                        r.is_verified = QStringLiteral("1");
                    });
                }
            }
        }
        update();
        if (!shown)
            snack(true, QStringLiteral("Success"), desc.isEmpty() ? QStringLiteral("Parent details updated successfully") : desc);
        co_return true;
    } catch (const std::exception &) {
        snack(false, QStringLiteral("Error"), QStringLiteral("An error occurred while updating parent details. Please try again."));
    }
    co_return false;
}
