#pragma once
// The titled snack bars of the identity screens: green or red with white text.
#include <QString>

namespace IdentitySnacks {
void show(bool success, const QString &title, const QString &message, bool top = false, int durationMs = 3000);
} // namespace IdentitySnacks
