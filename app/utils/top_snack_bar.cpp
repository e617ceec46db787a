/*
 * Shows a titled toast at the top of the window: show looks up the background and text colour of
 * the kind, fills a ToastRequest with them and the caller's texts and duration, and hands it to
 * Toaster::post.
 */
#include "utils/top_snack_bar.h"

#include "core/toaster.h"

namespace top_snack_bar_detail {
struct Colours {
    quint32 background;
    quint32 text;
};
Colours coloursOf(TopSnackBar::Kind kind) {
    switch (kind) {
    case TopSnackBar::Kind::Success:
        return {0xFFE8F5E9, 0xFF1B5E20};
    case TopSnackBar::Kind::Warning:
        return {0xFFFFF3E0, 0xFFBF360C}; // orange 900 read at 3.5:1 on its light orange
    case TopSnackBar::Kind::Error:
        return {0xFFFFEBEE, 0xFFB71C1C};
    case TopSnackBar::Kind::Info:
        // Info leaves the switch, so the blue pair below also answers for a value outside the
        // enum.
        break;
    }
    return {0xFFE3F2FD, 0xFF0D47A1};
}
} // namespace top_snack_bar_detail

namespace TopSnackBar {
void show(Kind kind, const QString &title, const QString &message, int durationMs, bool infoIcon) {
    const auto colours = top_snack_bar_detail::coloursOf(kind);
    ToastRequest t;
    t.title = title;
    t.message = message;
    t.argb = colours.background;
    t.textArgb = colours.text;
    t.position = ToastRequest::Position::Top;
    t.durationMs = durationMs;
    t.icon = infoIcon ? char16_t(0xe88e) : char16_t(0); // "info"
    Toaster::post(t);
}
} // namespace TopSnackBar
