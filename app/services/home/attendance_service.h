#pragma once
// A learner's attendance history ("getLearnerRollCall").
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/home/attendance_record.h"

class AttendanceService {
public:
    struct Load {
        bool ok = false;
        QList<AttendanceRecord> records; // in reply order
        QString error;                   // "Failed to load attendance data: " and the cause
    };
    // A refusal, a failed call or a reply that cannot be read is a failed load.
    static QCoro::Task<Load> fetchLearnerAttendance(qint64 learnerId, QString schoolId);
};
