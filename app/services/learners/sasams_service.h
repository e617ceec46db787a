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
    // The same, telling a failed or refused request (none) from a list the backend sent.
    static QCoro::Task<std::optional<QList<SasamsAbsentReasonsModel>>> tryFetchSasamsAbsentReasonsDropdown();
};
