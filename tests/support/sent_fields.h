#pragma once
// What a request's caller put in, read back from the stand-in backend's record: the fields before
// the gateway's own ("path" first of those), in order, and a text of them for a failure message.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "stand_in_backend.h"

namespace testutil {
using Fields = QList<QPair<QString, QString>>;

// The caller's fields of the request, in the order sent.
Fields ownFields(const StandInRequest &request);
// The same of a request that may not have been sent (none then).
Fields ownFields(const std::optional<StandInRequest> &request);
// The fields as "key=value, key=value".
QString show(const Fields &fields);
} // namespace testutil
