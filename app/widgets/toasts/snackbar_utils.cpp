/*
 * Posts one-line bars to the toaster, at the bottom for three seconds; the two calls with a
 * context drop the message when it is null, the detached one posts regardless.
 */
#include "widgets/toasts/snackbar_utils.h"

#include "core/toaster.h"

namespace snackbar_utils_detail {
// With an empty title, ToastBar builds no title label.
void bar(const QString &message, quint32 argb) { Toaster::post({QString(), message, argb, ToastRequest::Position::Bottom, 3000}); }
void post(QWidget *context, const QString &message, quint32 argb) {
    if (context) // else the screen is gone
        bar(message, argb);
}
} // namespace snackbar_utils_detail

void SnackbarUtils::showErrorSnackbar(QWidget *context, const QString &message) {
    snackbar_utils_detail::post(context, message, kRed);
}
void SnackbarUtils::showSuccessSnackbar(QWidget *context, const QString &message) {
    snackbar_utils_detail::post(context, message, kGreen);
}
void SnackbarUtils::showDetachedSnackbar(const QString &message, bool isError) {
    snackbar_utils_detail::bar(message, isError ? kRed : kGreen);
}
