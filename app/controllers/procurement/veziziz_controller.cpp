#include "controllers/procurement/veziziz_controller.h"

#include <QPointer>

#include "services/procurement/veziziz_service.h"

QCoro::Task<> VezizizController::fetchVezizizAdmin() {
    QPointer<VezizizController> alive(this);
    const std::optional<ChannelSettingsModel> settings = co_await VezizizService::fetchAdminPanelDetails();
    if (!alive)
        co_return;
    if (settings)
        adminPanelSettings.set(*settings);
    update();
}
