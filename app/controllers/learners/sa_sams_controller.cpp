#include "controllers/learners/sa_sams_controller.h"

#include <QPointer>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "services/learners/sasams_service.h"

void SaSamsController::onInit() {
    UserController::clearOnSignOut(this, &SaSamsController::forget, {&selectedReason, &absentReasons});
    ChannelController::onSchoolChanged(this, [this] { forget(); });
}

void SaSamsController::forget() {
    ++m_forgets;
    selectedReason.set(std::nullopt);
    absentReasons.set({});
    update();
}

QCoro::Task<> SaSamsController::fetchSasamsAbsentReasonsDropdown() {
    QPointer<SaSamsController> alive(this);
    const quint64 forgets = m_forgets;
    QList<SasamsAbsentReasonsModel> reasons = co_await SasamsService::fetchSasamsAbsentReasonsDropdown();
    if (!alive || forgets != m_forgets) // the list was for the last school or user
        co_return;
    absentReasons.set(std::move(reasons));
    update();
}
