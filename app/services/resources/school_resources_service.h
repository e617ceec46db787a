#pragma once
// Links to a school's shared resources on the backend.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class SchoolResourcesService {
public:
    // The address of the school's documents folder ("getDriveLink"); nothing when the call fails
    // or the reply carries no "drive_url". Quiet: no loading indicator, no reply popup.
    static QCoro::Task<std::optional<QString>> getDriveUrl(QString schoolId);
};
