#include "views/fees/fee_snack.h"

#include "core/toaster.h"

void FeeSnack::show(Kind kind, const QString &message) {
    ToastRequest t;
    t.title = kind == Kind::Info ? QStringLiteral("Info") : kind == Kind::Success ? QStringLiteral("Success") : QStringLiteral("Error");
    t.message = message;
    const bool error = kind == Kind::Error;
    t.argb = error ? 0xFFFFCDD2 : 0xFFC8E6C9;
    t.textArgb = error ? 0xFFB71C1C : 0xFF1B5E20;
    t.position = ToastRequest::Position::Bottom;
    t.durationMs = 3000;
    t.stacked = true;
    Toaster::post(t);
}

void FeeSnack::showRed(const QString &message) {
    Toaster::post({.message = message, .argb = 0xFFD32F2F, .position = ToastRequest::Position::Bottom, .durationMs = 3000,
                   .textArgb = 0xFFFFFFFF, .stacked = true});
}
