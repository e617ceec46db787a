/*
 * Holds the absence reasons and the user's pick, and empties both through forget. A fetch notes
 * the forget counter before it waits and stores the reply only if the counter is the same
 * afterwards.
 */
#include "controllers/learners/sa_sams_controller.h"

#include <QPointer>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "services/learners/sasams_service.h"

void SaSamsController::onInit() {
    UserController::clearOnSignOut(this, &SaSamsController::forget, {&selectedReason, &absentReasons, &reasonsFailed});
    ChannelController::onSchoolChanged(this, [this] { forget(); });
}

void SaSamsController::forget() {
    ++m_forgets;
    selectedReason.set(std::nullopt);
    absentReasons.set({});
    reasonsFailed.set(false);
    update();
}

QCoro::Task<> SaSamsController::fetchSasamsAbsentReasonsDropdown() {
    QPointer<SaSamsController> alive(this);
    const quint64 forgets = m_forgets;
    std::optional<QList<SasamsAbsentReasonsModel>> reasons = co_await SasamsService::tryFetchSasamsAbsentReasonsDropdown();
    if (!alive || forgets != m_forgets) // the list was for the last school or user
        co_return;
    // A failed read and a school with no reasons both leave absentReasons empty, so this flag
    // tells them apart.
    reasonsFailed.set(!reasons.has_value());
    absentReasons.set(reasons.value_or(QList<SasamsAbsentReasonsModel>()));
    update();
}
