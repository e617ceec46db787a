#include "controllers/procurement/veziziz_controller.h"

#include <QPointer>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "services/learners/school_directory.h"
#include "services/procurement/veziziz_service.h"

namespace veziziz_controller_detail {
// The settings' part of a school switch: the previous school's go, the new school's load without
// holding up the switch (the screens that read them follow their changes).
QCoro::Task<> reloadForSchool(ChannelsModel) {
    if (auto *self = Di::tryFind<VezizizController>()) {
        self->forgetSchool();
        fireAndForget(self->fetchVezizizAdmin(), QStringLiteral("fetchVezizizAdmin"));
    }
    co_return;
}
} // namespace veziziz_controller_detail

void VezizizController::onInit() {
    if (auto *channels = Di::tryFind<ChannelController>())
        channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::AdminPanel, this,
                                      &veziziz_controller_detail::reloadForSchool);
    UserController::clearOnSignOut(this, &VezizizController::forgetSchool, {&adminPanelSettings});
}

void VezizizController::forgetSchool() {
    ++m_forgets;
    m_heldFor.clear();
    adminPanelSettings.set(ChannelSettingsModel{});
}

bool VezizizController::holdsSelectedSchool() const {
    return !m_heldFor.isEmpty() && m_heldFor == SchoolDirectory::selectedSid();
}

QCoro::Task<> VezizizController::fetchVezizizAdmin() {
    QPointer<VezizizController> alive(this);
    const QString sid = SchoolDirectory::selectedSid();
    const quint64 forgets = m_forgets;
    const std::optional<ChannelSettingsModel> settings = co_await VezizizService::fetchAdminPanelDetails();
    if (!alive || forgets != m_forgets || sid != SchoolDirectory::selectedSid())
        co_return;
    if (settings) {
        adminPanelSettings.set(*settings);
        m_heldFor = sid;
    }
    update();
}
