#pragma once
// Screen values read by the layout code of several screens: the window's logical size capped at
// 1000, and whether the height counts as compact. Written at start-up and on every build of the
// application root.
#include <QSizeF>

extern double appWidth;
extern double appHeight;
extern bool isCompactHeight;

namespace ScreenValues {
constexpr double kCap = 1000.0;
constexpr double kCompactBelow = 1500.0;
// Sets the three values from a logical size (physical size divided by the pixel ratio).
void update(const QSizeF &logical);
} // namespace ScreenValues
