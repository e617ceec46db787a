#pragma once
// The school's SA-SAMS absence reasons for the absence screens, and the reason the user picked.
// Registered at start-up for the whole run; found with Di::find<SaSamsController>().
#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/learners/sasams_absent_reasons_model.h"

class SaSamsController : public Controller {
    Q_OBJECT
public:
    Rx<std::optional<SasamsAbsentReasonsModel>> selectedReason;
    Rx<QList<SasamsAbsentReasonsModel>> absentReasons;

    // The last read got no usable answer (no reply, a server error): the list is unknown, not empty.
    Rx<bool> reasonsFailed{false};

    // Replaces absentReasons with the backend's list (an empty one when the request failed, with
    // reasonsFailed raised).
    QCoro::Task<> fetchSasamsAbsentReasonsDropdown();
    void setSelectedReason(const SasamsAbsentReasonsModel &reason) { selectedReason.set(reason); }

    void onInit() override;
    // The list and the pick belong to one user at one school: both go at a sign-out and at a
    // school change (the next screen then loads the new school's list), with any reply still out.
    void forget();

private:
    quint64 m_forgets = 0;
};
