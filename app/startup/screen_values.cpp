/*
 * Caps width and height separately but judges compactness on the uncapped height: 1600 gives
 * appHeight 1000 and not compact.
 */
#include "screen_values.h"

#include <algorithm>

double appWidth = 0;
double appHeight = 0;
bool isCompactHeight = false;

void ScreenValues::update(const QSizeF &logical) {
    appWidth = std::min(logical.width(), kCap);
    appHeight = std::min(logical.height(), kCap);
    isCompactHeight = logical.height() < kCompactBelow;
}
