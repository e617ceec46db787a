#include "identity_snacks.h"

#include "core/toaster.h"

void IdentitySnacks::show(bool success, const QString &title, const QString &message, bool top, int durationMs) {
    ToastRequest t;
    t.title = title;
    t.message = message;
    t.argb = success ? 0xFF4CAF50 : 0xFFF44336;
    t.textArgb = 0xFFFFFFFF;
    t.position = top ? ToastRequest::Position::Top : ToastRequest::Position::Bottom;
    t.durationMs = durationMs;
    Toaster::post(t);
}
