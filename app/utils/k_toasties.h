#pragma once
// The titled toasts every feature uses: "Success" (green), "Error" (red), "Warning" (orange),
// 2 s at the bottom of the main window. Callable from any code; nothing happens visibly before
// the window has installed its toaster.
#include <QString>

namespace KToasties {
constexpr quint32 kGreen = 0xE666BB6A;  // green 400 at alpha 230
constexpr quint32 kRed = 0xE6EF5350;    // red 400 at alpha 230
constexpr quint32 kOrange = 0xE6FFA726; // orange 400 at alpha 230
void successful(const QString &message);
void error(const QString &message);
void warning(const QString &message);
} // namespace KToasties
