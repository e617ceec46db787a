#include "widgets/toasts/snackbar_utils.h"

#include "core/toaster.h"

namespace snackbar_utils_detail {
void post(QWidget *context, const QString &message, quint32 argb) {
    if (!context)
        return; // the screen is gone
    Toaster::post({QString(), message, argb, ToastRequest::Position::Bottom, 3000});
}
} // namespace snackbar_utils_detail

void SnackbarUtils::showErrorSnackbar(QWidget *context, const QString &message) {
    snackbar_utils_detail::post(context, message, kRed);
}
void SnackbarUtils::showSuccessSnackbar(QWidget *context, const QString &message) {
    snackbar_utils_detail::post(context, message, kGreen);
}
void SnackbarUtils::showDetachedSnackbar(const QString &message, bool isError) {
    Toaster::post({QString(), message, isError ? kRed : kGreen, ToastRequest::Position::Bottom, 3000});
}
