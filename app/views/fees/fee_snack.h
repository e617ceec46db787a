#pragma once
// The fee screens' snack bars: a title ("Info", "Success" or "Error") and the message on a light
// green or light red bar at the bottom of the window, 16 from its edges, for 3 seconds; and the
// plain red bar of the arrangement request.
#include <QString>

namespace FeeSnack {
enum class Kind { Info, Success, Error };
void show(Kind kind, const QString &message);
// A bar without a title on red (shade 700), white text.
void showRed(const QString &message);
} // namespace FeeSnack
