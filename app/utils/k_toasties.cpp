/*
 * Every toast goes through one helper that posts a request with the 2000 duration and the bottom
 * position; the three public functions supply only a title and a colour beside the caller's
 * message.
 */
#include "utils/k_toasties.h"

#include "core/toaster.h"

namespace k_toasties_detail {
void showToast(const QString &title, const QString &message, quint32 argb) {
    Toaster::post({title, message, argb, ToastRequest::Position::Bottom, 2000});
}
} // namespace k_toasties_detail

void KToasties::successful(const QString &message) { k_toasties_detail::showToast(QStringLiteral("Success"), message, kGreen); }
void KToasties::error(const QString &message) { k_toasties_detail::showToast(QStringLiteral("Error"), message, kRed); }
void KToasties::warning(const QString &message) { k_toasties_detail::showToast(QStringLiteral("Warning"), message, kOrange); }
