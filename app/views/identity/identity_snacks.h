#pragma once
// The titled snack bars of the identity screens: green or red with white text, or tinted.
#include <QString>

namespace IdentitySnacks {
void show(bool success, const QString &title, const QString &message, bool top = false, int durationMs = 3000);
// Blue with white text and a spinning progress mark, at the top: work under way.
void progress(const QString &title, const QString &message, int durationMs);
// Light red with dark red text, or light orange with dark orange text; always at the top.
enum class Tint { Error, Caution };
void tinted(const QString &title, const QString &message, Tint tint, int durationMs);
} // namespace IdentitySnacks
