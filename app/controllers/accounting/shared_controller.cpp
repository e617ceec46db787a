#include "controllers/accounting/shared_controller.h"

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"

void AccountingSharedController::forgetSchool() {
    ++m_forgets;
    resetState();
    update();
}

void AccountingSharedController::followSchool() {
    ChannelController::onSchoolChanged(this, [this] { forgetSchool(); });
    auto *channels = Di::tryFind<ChannelController>();
    if (channels) {
        // Accounting data only arrives once a school is selected, so that is when the link is due.
        UserController::clearOnSignOut(this, &AccountingSharedController::forgetSchool, {&channels->selectedChannel});
    } else {
        UserController::clearOnSignOut(this, &AccountingSharedController::forgetSchool);
    }
}

