#pragma once
// The school's SA-SAMS absence reasons ("SAMS_getAbsentReasonsDropdown").
#include <QList>
#include <qcoro/qcorotask.h>

#include "models/learners/sasams_absent_reasons_model.h"

class SasamsService {
public:
    // The reasons; an empty list when the request failed, was refused or could not be read.
    static QCoro::Task<QList<SasamsAbsentReasonsModel>> fetchSasamsAbsentReasonsDropdown();
};
