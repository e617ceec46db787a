/*
 * Turns each kind of message into a toast request with a fixed title, colour and icon, and sends
 * it through one shared helper to Toaster. No state is kept here: the bars belong to the installed
 * host, which is asked when they are to be listed.
 */
#include "widgets/custom_snack_bar.h"

#include <QColor>

#include "core/toaster.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/toasts/toast_host.h"

namespace custom_snack_bar_detail {
void post(const QString &title, const QString &message, const QColor &bg, char16_t icon) {
    // The colour travels as one number with alpha in its top byte, so the transparency chosen by
    // the callers is kept.
    Toaster::post({.title = title, .message = message, .argb = bg.rgba(), .durationMs = CustomSnackBar::durationMs,
                   .icon = icon, .stacked = true});
}
} // namespace custom_snack_bar_detail

void CustomSnackBar::showError(const QString &message) {
    // fromRgb() makes an opaque colour, so the 0.7 has to be applied afterwards.
    custom_snack_bar_detail::post(QStringLiteral("Error"), message, KitColors::withAlpha(QColor::fromRgb(0xF44336), 0.7),
                                  MaterialIcons::error);
}
void CustomSnackBar::showSuccess(const QString &message) {
    custom_snack_bar_detail::post(QStringLiteral("Success"), message, KitColors::withAlpha(KitColors::green, 0.7),
                                  MaterialIcons::checkCircle);
}
void CustomSnackBar::showInfo(const QString &message) {
    custom_snack_bar_detail::post(QStringLiteral("Information"), message,
                                  KitColors::withAlpha(KitColors::materialBlue, 0.7), MaterialIcons::info);
}
void CustomSnackBar::showWarning(const QString &message) {
    custom_snack_bar_detail::post(QStringLiteral("Warning"), message, KitColors::withAlpha(QColor::fromRgb(0xFFC107), 0.7),
                                  MaterialIcons::warning);
}

QList<QWidget *> CustomSnackBar::visibleBars() {
    // The cast gives null when no host is installed or it is of another type, and the list is then
    // empty.
    auto *host = dynamic_cast<ToastHost *>(Toaster::installed());
    return host ? host->stackedBars() : QList<QWidget *>();
}

void CustomSnackBar::dismissAll() { Toaster::dismissAll(); }
