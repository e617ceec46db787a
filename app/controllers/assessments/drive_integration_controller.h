#pragma once
// The school Drive connection on its settings page: the status as the backend reports it, the
// browser authorisation (only an https address is opened) and the disconnect. While registered it
// reads the status again each time the application becomes active, which is how the page learns
// the outcome of the authorisation in the browser.
#include <QString>
#include <QUrl>
#include <Qt>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "core/rx.h"

enum class DriveStatus { Unknown, Connected, Disconnected };

class DriveIntegrationController : public Controller {
    Q_OBJECT
public:
    Rx<DriveStatus> status{DriveStatus::Unknown};
    // The last status read failed: the status is unknown because it could not be read, not
    // because none was asked for yet.
    Rx<bool> statusUnread{false};
    Rx<QString> email;
    Rx<QString> scope; // held, not shown
    Rx<bool> refreshing{false};
    Rx<bool> connecting{false};
    Rx<bool> disconnecting{false};

    std::optional<int> lastSchoolId() const { return m_lastSchoolId; }
    bool isBusy() const { return refreshing.get() || connecting.get() || disconnecting.get(); }

    // Each never fails outward. Only the newest status read changes the status, and none that
    // was still out when a disconnect was done.
    QCoro::Task<> refreshStatus(int schoolId);
    QCoro::Task<> connect(int schoolId);
    QCoro::Task<> disconnect(int schoolId);

    void onInit() override;
    void onClose() override;
    // Active again: the status of the last school is read again; other states are ignored.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // True for true, a non-zero number, and "1", "true", "yes" in any case with blanks around.
    static bool isTruthy(const Json &value);
    // The authorisation address opens only over https, with a host.
    static bool isOpenableAuthUrl(const QUrl &url);

private:
    std::optional<int> m_lastSchoolId;
    // Status reads asked and disconnects done so far: only the newest read, and none that was out
    // when a disconnect was done, changes the status.
    quint64 m_refreshesAsked = 0;
    quint64 m_disconnectsDone = 0;
};
