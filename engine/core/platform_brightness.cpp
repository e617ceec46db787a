/*
 * Keeps one process-wide light or dark flag, created on first use.
 */
#include "core/platform_brightness.h"

Rx<bool> &PlatformBrightness::dark() {
    static Rx<bool> *value = new Rx<bool>(false);
    return *value;
}
