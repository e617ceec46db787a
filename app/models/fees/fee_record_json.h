#pragma once
// The written form several fee records share: their toJson leaves out every key whose value is
// null, so a record sends only the fields that hold a value.
#include "core/json.h"

namespace FeeRecordJson {
// Removes the keys of a map whose values are null (anything but a map is left as it is).
void dropNulls(Json &map);
} // namespace FeeRecordJson
