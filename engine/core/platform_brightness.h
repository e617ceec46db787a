#pragma once
// The desktop's light or dark appearance as the host reads it (the settings portal); the
// application follows it in the System display mode. Unknown counts as light.
#include "core/rx.h"

namespace PlatformBrightness {
// The current appearance; subscribe to its `changed` to follow the desktop.
Rx<bool> &dark();
} // namespace PlatformBrightness
