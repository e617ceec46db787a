#pragma once
// The school Drive for gallery and resource uploads, authorised by the backend in the browser:
// its status, the authorisation address and the disconnect. Each call carries "SID" (the school
// id as decimal text) and shows no pop-up of the backend's text.
#include <QString>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class DriveIntegrationService {
public:
    // "drive_getStatus": the data as a map ({"connected": false} when the request failed).
    static QCoro::Task<Json> getStatus(int schoolId);
    // "drive_getAuthUrl": the data's "auth_url", empty when absent or when the request failed.
    static QCoro::Task<QString> getAuthUrl(int schoolId);
    // "drive_disconnect": throws std::runtime_error unless the backend took it; NoReply when it
    // went out and got no reply in time (it may have been done).
    struct NoReply : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    static QCoro::Task<> disconnect(int schoolId);

    // A map stays as it is; anything else is an empty map.
    static Json toMap(const Json &value);
};
