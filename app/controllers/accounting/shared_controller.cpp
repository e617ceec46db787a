#include "controllers/accounting/shared_controller.h"

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"

namespace shared_controller_detail {
QString selectedSchool() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().ChannelID : QString();
}
} // namespace shared_controller_detail

void AccountingSharedController::forgetSchool() {
    ++m_forgets;
    resetState();
    update();
}

void AccountingSharedController::followSchool() {
    m_school = shared_controller_detail::selectedSchool();
    auto *channels = Di::tryFind<ChannelController>();
    if (channels) {
        connect(&channels->selectedChannel, &Notifier::changed, this, &AccountingSharedController::forgetIfSchoolChanged,
                Qt::UniqueConnection);
        // Accounting data only arrives once a school is selected, so that is when the link is due.
        UserController::clearOnSignOut(this, &AccountingSharedController::forgetSchool, {&channels->selectedChannel});
    } else {
        UserController::clearOnSignOut(this, &AccountingSharedController::forgetSchool);
    }
}

void AccountingSharedController::forgetIfSchoolChanged() {
    const QString now = shared_controller_detail::selectedSchool();
    if (now == m_school)
        return;
    m_school = now;
    forgetSchool();
}
