#include "identity_snacks.h"

#include "core/toaster.h"

void IdentitySnacks::show(bool success, const QString &title, const QString &message, bool top, int durationMs) {
    Toaster::post({.title = title, .message = message, .argb = success ? 0xFF4CAF50 : 0xFFF44336,
                   .position = top ? ToastRequest::Position::Top : ToastRequest::Position::Bottom, .durationMs = durationMs,
                   .textArgb = 0xFFFFFFFF});
}

void IdentitySnacks::tinted(const QString &title, const QString &message, Tint tint, int durationMs) {
    ToastRequest t;
    t.title = title;
    t.message = message;
    t.argb = tint == Tint::Error ? 0xFFFFCDD2 : 0xFFFFE0B2;
    // Dark enough to read at 4.5:1 on its tint (the brighter #E65100 read at 3:1 on the orange).
    t.textArgb = tint == Tint::Error ? 0xFFB71C1C : 0xFFA33F00;
    t.position = ToastRequest::Position::Top;
    t.durationMs = durationMs;
    Toaster::post(t);
}

void IdentitySnacks::progress(const QString &title, const QString &message, int durationMs) {
    ToastRequest t;
    t.title = title;
    t.message = message;
    t.argb = 0xFF1976D2; // the darker blue: white reads on it at 4.6:1
    t.textArgb = 0xFFFFFFFF;
    t.position = ToastRequest::Position::Top;
    t.durationMs = durationMs;
    t.busy = true;
    Toaster::post(t);
}
