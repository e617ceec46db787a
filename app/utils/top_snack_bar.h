#pragma once
// Titled snack bars at the top of the window in four kinds, each a light background with dark
// text of one hue: success (green), warning (orange), error (red), information (blue). 3 s unless
// a duration is given. Callable from code without a screen (through the toast facade).
#include <QString>

namespace TopSnackBar {
enum class Kind { Success, Warning, Error, Info };
void show(Kind kind, const QString &title, const QString &message, int durationMs = 3000, bool infoIcon = false);
inline void success(const QString &title, const QString &message, int durationMs = 3000) {
    show(Kind::Success, title, message, durationMs);
}
inline void warning(const QString &title, const QString &message, int durationMs = 3000) {
    show(Kind::Warning, title, message, durationMs);
}
inline void error(const QString &title, const QString &message, int durationMs = 3000) {
    show(Kind::Error, title, message, durationMs);
}
inline void info(const QString &title, const QString &message, int durationMs = 3000) {
    show(Kind::Info, title, message, durationMs);
}
} // namespace TopSnackBar
