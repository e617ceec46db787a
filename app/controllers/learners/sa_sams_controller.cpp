#include "controllers/learners/sa_sams_controller.h"

#include <QPointer>

#include "services/learners/sasams_service.h"

QCoro::Task<> SaSamsController::fetchSasamsAbsentReasonsDropdown() {
    QPointer<SaSamsController> alive(this);
    QList<SasamsAbsentReasonsModel> reasons = co_await SasamsService::fetchSasamsAbsentReasonsDropdown();
    if (!alive)
        co_return;
    absentReasons.set(std::move(reasons));
    update();
}
