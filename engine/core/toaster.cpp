#include "toaster.h"

#include "console.h"

namespace toaster_detail {
Toaster *g_toaster = nullptr;

// A text from outside (a reply's "desc", a status body) can be megabytes: laid out in a wrapped
// label it held the window for seconds. Longer texts are cut before any toaster sees them.
constexpr qsizetype kMaxText = 1000;
bool tooLong(const QString &text) { return text.size() > kMaxText; }
QString shortened(const QString &text) {
    if (!tooLong(text))
        return text;
    const qsizetype n = text[kMaxText - 1].isHighSurrogate() ? kMaxText - 1 : kMaxText;
    return text.left(n) + QChar(0x2026);
}
} // namespace toaster_detail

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
        using namespace toaster_detail;
        if (tooLong(toast.title) || tooLong(toast.message)) {
            ToastRequest cut = toast;
            cut.title = shortened(toast.title);
            cut.message = shortened(toast.message);
            g_toaster->show(cut);
            return;
        }
        g_toaster->show(toast);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error showing snackbar: ") + QString::fromUtf8(e.what()));
    }
}
