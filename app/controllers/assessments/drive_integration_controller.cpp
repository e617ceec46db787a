#include "controllers/assessments/drive_integration_controller.h"

#include <QGuiApplication>
#include <QPointer>

#include "core/async.h"
#include "core/console.h"
#include "core/toaster.h"
#include "services/assessments/drive_integration_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/platform_utils.h"
#include "utils/type_util.h"

namespace drive_integration_controller_detail {
// Snack bars of the Drive page: at the top, pale red or pale green with dark text.
void snack(const QString &title, const QString &message, bool good) {
    Toaster::post({.title = title, .message = message, .argb = good ? 0xFFC8E6C9 : 0xFFFFCDD2,
                   .position = ToastRequest::Position::Top, .durationMs = 3000, .textArgb = good ? 0xFF2E7D32 : 0xFFC62828});
}
QString text(const Json &map, const char *key) {
    const Json &v = TypeUtil::field(map, key);
    return v.is_null() ? QString() : TypeUtil::toStr(v, QString());
}
// What became of a disconnect, said on whatever screen is shown.
void sayDisconnected() { snack(QStringLiteral("Drive disconnected"), QStringLiteral("Your school Drive connection has been removed."), true); }
void sayDisconnectUnknown() {
    snack(QStringLiteral("No reply came in time"),
          QStringLiteral("Google Drive may have been disconnected. Please check its status before disconnecting it again."), false);
}
void sayDisconnectFailed() { snack(QStringLiteral("Disconnect failed"), QStringLiteral("Could not disconnect Google Drive right now."), false); }
void logError(const char *operation, const std::exception &e) {
    Console::line(QStringLiteral("DriveIntegrationController.") + QString::fromLatin1(operation) + QStringLiteral(" error: ") +
                  QString::fromUtf8(e.what()));
}
} // namespace drive_integration_controller_detail

bool DriveIntegrationController::isTruthy(const Json &value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string()) {
        const QString t = jsonString(value).trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes");
    }
    return false;
}

bool DriveIntegrationController::isOpenableAuthUrl(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void DriveIntegrationController::onInit() {
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this, &DriveIntegrationController::didChangeAppLifecycleState);
}

void DriveIntegrationController::onClose() {
    if (auto *app = QCoreApplication::instance())
        QObject::disconnect(app, nullptr, this, nullptr);
}

void DriveIntegrationController::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !m_lastSchoolId)
        return;
    fireAndForget(refreshStatus(*m_lastSchoolId), QStringLiteral("drive status"));
}

QCoro::Task<> DriveIntegrationController::refreshStatus(int schoolId) {
    namespace d = drive_integration_controller_detail;
    QPointer<DriveIntegrationController> alive(this);
    m_lastSchoolId = schoolId;
    const quint64 asked = ++m_refreshesAsked;
    const quint64 disconnects = m_disconnectsDone;
    // Signed out or another school chosen meanwhile: the answer is the last school's Drive.
    const SentFor sentFor = SentFor::now();
    refreshing.set(true);
    try {
        const Json data = co_await DriveIntegrationService::getStatus(schoolId);
        if (!alive || asked != m_refreshesAsked)
            co_return; // read again meanwhile: the newer read decides (and ends the refreshing)
        if (disconnects != m_disconnectsDone || !sentFor.stillHere()) {
            // Answered before the disconnect was done: it no longer says how the Drive stands.
            refreshing.set(false);
            co_return;
        }
        statusUnread.set(false);
        status.set(isTruthy(TypeUtil::field(data, "connected")) ? DriveStatus::Connected : DriveStatus::Disconnected);
        QString mail = d::text(data, "drive_email");
        if (TypeUtil::field(data, "drive_email").is_null())
            mail = d::text(data, "email");
        email.set(mail);
        scope.set(d::text(data, "scope"));
    } catch (const std::exception &e) {
        if (!alive || asked != m_refreshesAsked)
            co_return;
        if (disconnects != m_disconnectsDone || !sentFor.stillHere()) {
            refreshing.set(false);
            co_return;
        }
        d::logError("refreshStatus", e);
        statusUnread.set(true);
        status.set(DriveStatus::Unknown);
        d::snack(QStringLiteral("Drive status unavailable"), QStringLiteral("Could not check the Drive connection right now."), false);
    }
    refreshing.set(false);
}

QCoro::Task<> DriveIntegrationController::connect(int schoolId) {
    namespace d = drive_integration_controller_detail;
    QPointer<DriveIntegrationController> alive(this);
    m_lastSchoolId = schoolId;
    connecting.set(true);
    // The last school's sign-in is never opened for whoever is signed in, or at whichever school, now.
    const SentFor sentFor = SentFor::now();
    try {
        const QString address = co_await DriveIntegrationService::getAuthUrl(schoolId);
        if (!alive)
            co_return;
        if (!sentFor.stillHere()) {
            connecting.set(false);
            co_return;
        }
        if (address.isEmpty())
            throw std::runtime_error("Drive auth URL was empty");
        const QUrl url(address, QUrl::StrictMode);
        // An address from a reply opens only over https (never a file, a script or a plain http page).
        if (!isOpenableAuthUrl(url))
            throw std::runtime_error("Drive auth URL is not an https address");
        const bool opened = co_await PlatformUtils::openExternally(url);
        if (!alive)
            co_return;
        if (!opened)
            throw std::runtime_error("Could not open Drive auth URL");
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        if (!sentFor.stillHere()) {
            connecting.set(false);
            co_return;
        }
        d::logError("connect", e);
        d::snack(QStringLiteral("Could not open Google Drive"), QStringLiteral("Please try connecting again."), false);
    }
    connecting.set(false);
}

QCoro::Task<> DriveIntegrationController::disconnect(int schoolId) {
    namespace d = drive_integration_controller_detail;
    QPointer<DriveIntegrationController> alive(this);
    m_lastSchoolId = schoolId;
    disconnecting.set(true);
    bool noReply = false;
    // The page may be closed (Back) while the disconnect goes: what became of it is still said,
    // but only to the administrator who sent it, at the school it was for.
    const SentFor sentFor = SentFor::now();
    try {
        co_await DriveIntegrationService::disconnect(schoolId);
        if (!alive) {
            if (sentFor.stillHere())
                d::sayDisconnected();
            co_return;
        }
        ++m_disconnectsDone; // a status read still out was answered before it: that read changes nothing
        email.set(QString());
        scope.set(QString());
        statusUnread.set(false);
        status.set(DriveStatus::Disconnected);
        d::sayDisconnected();
    } catch (const DriveIntegrationService::NoReply &e) {
        if (!alive) {
            if (sentFor.stillHere())
                d::sayDisconnectUnknown();
            co_return;
        }
        // It may have been removed: not told as failed; the status is read again below to show it.
        d::logError("disconnect", e);
        d::sayDisconnectUnknown();
        noReply = true;
    } catch (const std::exception &e) {
        if (!alive) {
            if (sentFor.stillHere())
                d::sayDisconnectFailed();
            co_return;
        }
        d::logError("disconnect", e);
        d::sayDisconnectFailed();
    }
    disconnecting.set(false);
    if (noReply)
        co_await refreshStatus(schoolId);
}
