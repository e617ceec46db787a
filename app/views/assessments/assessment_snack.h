#pragma once
// The titled snack bars of the upload, scanning and cloud screens: white text on a colour of the
// screen's choosing, at the bottom of the window unless asked for the top.
#include <QColor>
#include <QString>

namespace AssessmentSnack {
inline const QColor kSuccess{0x5C, 0xB7, 0x5C};
inline const QColor kFailure{0xF4, 0x43, 0x36};
inline const QColor kWarning{0xFF, 0x98, 0x00};
inline const QColor kInfo{0x32, 0x79, 0xB6};

void show(const QString &title, const QString &message, const QColor &background, int durationMs = 3000, bool top = false);
inline void success(const QString &title, const QString &message, int durationMs = 3000) {
    show(title, message, kSuccess, durationMs);
}
inline void failure(const QString &title, const QString &message, int durationMs = 3000) {
    show(title, message, kFailure, durationMs);
}
inline void warning(const QString &title, const QString &message, int durationMs = 3000) {
    show(title, message, kWarning, durationMs);
}
} // namespace AssessmentSnack
