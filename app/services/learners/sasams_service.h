#pragma once
// The school's SA-SAMS absence reasons ("SAMS_getAbsentReasonsDropdown").
#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/sasams_absent_reasons_model.h"

class SasamsService {
public:
    // The reasons; an empty list when the request failed, was refused or could not be read.
    static QCoro::Task<QList<SasamsAbsentReasonsModel>> fetchSasamsAbsentReasonsDropdown();
    // The same, telling a failed request (none: no reply, an error status, a body that is no
    // JSON) from a list the backend sent; its refusal is its word that there are none (empty).
    static QCoro::Task<std::optional<QList<SasamsAbsentReasonsModel>>> tryFetchSasamsAbsentReasonsDropdown();
};
