#pragma once
// The titled snack bars of the identity screens: green or red with white text, or tinted.
#include <QString>

namespace IdentitySnacks {
void show(bool success, const QString &title, const QString &message, bool top = false, int durationMs = 3000);
// Light red with dark red text, or light orange with dark orange text; always at the top.
enum class Tint { Error, Caution };
void tinted(const QString &title, const QString &message, Tint tint, int durationMs);
} // namespace IdentitySnacks
