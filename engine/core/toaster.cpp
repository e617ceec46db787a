#include "toaster.h"

#include "console.h"

namespace toaster_detail {
Toaster *g_toaster = nullptr;
}

void Toaster::install(Toaster *toaster) { toaster_detail::g_toaster = toaster; }
Toaster *Toaster::installed() { return toaster_detail::g_toaster; }

void Toaster::dismissAll() {
    if (toaster_detail::g_toaster)
        toaster_detail::g_toaster->cancelAll();
}

void Toaster::post(const ToastRequest &toast) {
    if (!toaster_detail::g_toaster) {
        Console::line(QStringLiteral("Error showing snackbar: no messenger registered"));
        return;
    }
    try {
        toaster_detail::g_toaster->show(toast);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error showing snackbar: ") + QString::fromUtf8(e.what()));
    }
}
